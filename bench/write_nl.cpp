// Writes a model as a .nl file with core::writeNl. One model and size per
// process so the peak RSS belongs to that size:
//   write_nl linear N     the model of store_build: N rows of 3 nonzeros with
//                         real-valued random coefficients over random columns
//   write_nl quadaux N    N quadratic rows with auxiliary-variable records
// Prints the build time, the write time per Jacobian nonzero, the peak RSS
// and the file bytes per nonzero; the file goes to a temporary file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlWriter.h"
#include "Core/model/VarSet.h"
#include "NlBenchModels.h"
#include "RandomModels.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "linear";
  const int n = argc > 2 ? std::atoi(argv[2]) : 100000;
  if (kind != "linear" && kind != "quadaux") {
    std::fprintf(stderr, "usage: write_nl linear|quadaux [n]\n");
    return 2;
  }
  auto ws = std::make_unique<core::Workspace>("bench");
  core::ModelStore& store = ws->store();
  bench::Timer buildTimer;
  if (kind == "linear") {
    benchmodels::randomLinearModel(*ws, n, 3, false);
  } else {
    nlbench::quadAuxModel(*ws, n);
  }
  const double buildSeconds = buildTimer.seconds();
  const long builtKb = bench::peakRssKb();

  std::FILE* f = std::tmpfile();
  if (!f) {
    std::perror("tmpfile");
    return 1;
  }
  bench::Timer timer;
  core::writeNl(store, f);
  std::fflush(f);
  const double seconds = timer.seconds();
  const long bytes = std::ftell(f);
  if (std::ferror(f)) {
    std::fprintf(stderr, "write_nl: write error\n");
    return 1;
  }
  std::fclose(f);

  // Jacobian nonzeros: the row sets of the file.
  double nz = 0;
  for (const auto& [name, c] : store.constraints)
    nz += c->nlKind == 6 ? static_cast<double>(c->varSet()->size()) : c->nzCount;
  const long peakKb = bench::peakRssKb();
  std::printf(
      "write_nl %s rows=%d nonzeros=%.0f build=%.3fs write=%.3fs per_nonzero=%.3fus "
      "peak_rss=%ldKB write_rss=%ldKB file_bytes_per_nonzero=%.1f\n",
      kind.c_str(), n, nz, buildSeconds, seconds, seconds / nz * 1e6, peakKb, peakKb - builtKb,
      static_cast<double>(bytes) / nz);
  return 0;
}
