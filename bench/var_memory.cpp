// The memory a declaration of many variables takes, from model text:
//   shaped   var x(n);
//   indexed  set I := 1 .. n; var x[I] >= 0;
// Prints the peak RSS the declaration added per variable beside the figure
// a declaration is checked with against the memory left
// (kBytesPerDeclaredVariable); fails when the measured figure is larger.
// One case per process, so the peak belongs to that case:
//   var_memory shaped|indexed [n]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/data/VarDecl.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "shaped";
  const long n = argc > 2 ? std::atol(argv[2]) : 1000000;
  if ((kind != "shaped" && kind != "indexed") || n <= 0) {
    std::fprintf(stderr, "usage: var_memory shaped|indexed [n]\n");
    return 2;
  }
  try {
    auto ws = std::make_unique<core::Workspace>("bench");
    const std::string count = std::to_string(n);
    if (kind == "indexed") ws->eval("set I := 1 .. " + count + ";");
    const long baseKb = bench::peakRssKb();
    bench::Timer timer;
    ws->eval(kind == "shaped" ? "var x(" + count + ");" : "var x[I] >= 0;");
    const double seconds = timer.seconds();
    const long peakKb = bench::peakRssKb();
    if (static_cast<long>(ws->store().variables.size()) != n) {
      std::fprintf(stderr, "var_memory: %s n=%ld made %zu variables\n", kind.c_str(), n,
                   ws->store().variables.size());
      return 1;
    }
    const double perVariable = (peakKb - baseKb) * 1024.0 / static_cast<double>(n);
    std::printf("var_memory %s variables=%ld eval=%.3fs peak_rss=%ldKB bytes_per_variable=%.0f "
                "checked_with=%llu\n",
                kind.c_str(), n, seconds, peakKb, perVariable,
                static_cast<unsigned long long>(core::kBytesPerDeclaredVariable));
    if (perVariable > static_cast<double>(core::kBytesPerDeclaredVariable)) {
      std::fprintf(stderr, "var_memory: a variable takes more than the check assumes\n");
      return 1;
    }
  } catch (const core::Exception& e) {
    std::fprintf(stderr, "var_memory: %s\n", e.what());
    return 1;
  }
  return 0;
}
