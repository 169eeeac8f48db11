// The cost of declaring an indexed variable: evaluates
//   set I := 1 .. n;  var x[I] >= 0 <= 1;
// through Workspace::eval, checks the n variables and the n entries of x,
// and prints the time per variable, the peak RSS and the peak RSS the
// declaration added per variable. One size per process, so the peak RSS
// belongs to that size:
//   var_decl [n]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  auto ws = std::make_unique<core::Workspace>("bench");
  ws->eval("set I := 1 .. " + std::to_string(n) + ";");
  const long baseKb = bench::peakRssKb();
  bench::Timer timer;
  ws->eval("var x[I] >= 0 <= 1;");
  const double seconds = timer.seconds();
  const long peakKb = bench::peakRssKb();

  const core::SymbolPtr x = ws->symbols().find("x");
  const auto& vars = ws->store().variables;
  const auto last = vars.find("x@@[" + std::to_string(n) + "]");
  if (!x || static_cast<long>(x->entries().size()) != n || static_cast<long>(vars.size()) != n ||
      last == vars.end() || last->second->lb != 0 || last->second->ub != 1) {
    std::fprintf(stderr, "var_decl: n=%ld made %zu variables\n", n, vars.size());
    return 1;
  }
  std::printf("var_decl vars=%ld time=%.3fs per_var=%.3fus peak_rss=%ldKB bytes_per_var=%.1f\n", n,
              seconds, seconds / static_cast<double>(n) * 1e6, peakKb,
              (peakKb - baseKb) * 1024.0 / static_cast<double>(n));
  return 0;
}
