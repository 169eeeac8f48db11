// Builds a model of n variables and n rows of 3 nonzeros through addVar and
// addCons, as the model-building statements do: real-valued random
// coefficients, bounds and right-hand sides over random columns
// (RandomModels.h). One size per process so the peak RSS belongs to that
// size:
//   store_build [n]
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Core/model/ModelStore.h"
#include "RandomModels.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const long baseKb = bench::peakRssKb();
  auto ws = std::make_unique<core::Workspace>("bench");
  core::ModelStore& store = ws->store();

  bench::Timer timer;
  benchmodels::Random rng(1);
  const auto vars = benchmodels::randomVars(store, n, rng);
  const double varSeconds = timer.seconds();
  benchmodels::randomRows(*ws, vars, n, 3, rng);
  const double total = timer.seconds();
  const double nz = 3.0 * n;
  if (store.consNzLive() != static_cast<uint32_t>(3 * n)) {
    std::fprintf(stderr, "store_build: %u records, expected %d\n", store.consNzLive(), 3 * n);
    return 1;
  }
  const long peakKb = bench::peakRssKb();
  std::printf(
      "store_build vars=%d rows=%d nonzeros=%.0f vars=%.3fs total=%.3fs per_nonzero=%.3fus "
      "peak_rss=%ldKB bytes_per_nonzero=%.1f\n",
      n, n, nz, varSeconds, total, total / nz * 1e6, peakKb, (peakKb - baseKb) * 1024.0 / nz);
  bench::Timer freeTimer;
  ws.reset();
  std::printf("store_build free=%.3fs\n", freeTimer.seconds());
  return 0;
}
