// The table of variable values after an .nl write, printed to /dev/null:
//   display_solution N    N variables of one indexed symbol x[i], every
//                         hundredth integer, one row per variable
// Prints the time of the table and the time per row; the model and the
// .nl file are made first and not timed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (n <= 0) {
    std::fprintf(stderr, "usage: display_solution N\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qiro-display-" + std::to_string(getpid()));
  fs::create_directories(dir);

  auto ws = std::make_unique<core::Workspace>((dir / "bench").string());
  core::ModelStore& store = ws->store();
  const core::Bound lb{core::Bound::Finite, 0};
  const core::Bound ub{core::Bound::Finite, 100};
  for (int i = 0; i < n; ++i) {
    const int vclass = i % 100 == 0 ? core::Var::Integer : core::Var::Continuous;
    core::VarPtr v = store.addVar("x@@" + std::to_string(i), vclass, lb, ub, 0, 0);
    v->indexTuple = core::Tuple::fromElems({core::makeNumberElem(i)});
    v->val = vclass == core::Var::Integer ? i % 7 : i * 0.25;
  }
  // An objective, so that the .nl write adds no default one.
  auto objective = std::make_shared<core::Term>();
  objective->addVarMono(store.variables.begin()->second, 1, MF_PRODUCT);
  store.addObj("o", objective);
  ws->write("", "nl");

  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, STDOUT_FILENO);
  close(devnull);
  bench::Timer timer;
  ws->displaySolution();
  const double seconds = timer.seconds();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);

  std::printf("display_solution n=%d: %.3f s, %.1f ns per row\n", n, seconds, seconds * 1e9 / n);
  ws.reset();
  fs::remove_all(dir);
  return 0;
}
