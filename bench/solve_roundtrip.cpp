// A solve round trip through a solver program that only reads the model and
// writes its start point back (the test build of pelmoraampl, nosolve=1):
//   solve_roundtrip N SOLVER   N variables in [0, 1], N - 1 rows
//                               x[i] + x[i+1] <= 1, maximise their sum
// Prints the time of the .nl write, of the program's run from start to exit
// and of reading its solution, the peak RSS, and the bare start cost of a
// program that exits at once (/bin/true, the mean of 20 runs).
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
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "workspace/RunProgram.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const int n = argc > 2 ? std::atoi(argv[1]) : 0;
  if (n < 2) {
    std::fprintf(stderr, "usage: solve_roundtrip N SOLVER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qiro-solve-" + std::to_string(getpid()));
  fs::create_directories(dir / "solvers");
  fs::create_symlink(fs::absolute(argv[2]), dir / "solvers" / "pelmoraampl");

  auto ws = std::make_unique<core::Workspace>((dir / "bench").string());
  ws->setOption("solver", "pelmora");
  ws->setOption("solver_path", (dir / "solvers").string());
  ws->setOption("solver_options", "nosolve=1");
  ws->setOption("solver_output", "0");
  core::ModelStore& store = ws->store();
  const core::Bound lb{core::Bound::Finite, 0};
  const core::Bound ub{core::Bound::Finite, 1};
  std::vector<core::VarPtr> vars;
  vars.reserve(n);
  auto objective = std::make_shared<core::Term>();
  for (int i = 0; i < n; ++i) {
    vars.push_back(store.addVar("x@@[" + std::to_string(i) + "]", core::Var::Continuous, lb, ub,
                                0, 0));
    objective->addVarMono(vars.back(), 1, MF_PRODUCT);
  }
  for (int i = 0; i + 1 < n; ++i) {
    auto row = std::make_shared<core::Term>();
    row->addVarMono(vars[i], 1, MF_PRODUCT);
    row->addVarMono(vars[i + 1], 1, MF_PRODUCT);
    store.addCons(*ws, "c@@[" + std::to_string(i) + "]", 2, 0, row, 0.0, 1.0);
  }
  store.addObj("o", objective)->sense = 1;

  bench::Timer write;
  ws->write("", "nl");
  const double writeSeconds = write.seconds();
  bench::Timer run;
  ws->runSolver();
  const double runAndRead = run.seconds();
  bench::Timer read;
  ws->readSolution();
  const double readSeconds = read.seconds();

  bench::Timer bare;
  for (int i = 0; i < 20; ++i) core::runProgram("/bin/true", {"true"}, false);
  const double bareSeconds = bare.seconds() / 20;

  std::printf(
      "solve_roundtrip n=%d: write %.3f s, run %.3f s, read %.3f s, peak RSS %.1f MB; "
      "bare start %.2f ms\n",
      n, writeSeconds, runAndRead - readSeconds, readSeconds, bench::peakRssKb() / 1024.0,
      bareSeconds * 1e3);
  ws.reset();
  fs::remove_all(dir);
  return 0;
}
