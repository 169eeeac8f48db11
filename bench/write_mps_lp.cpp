// Writes the store_build model (n variables, n rows of 3 nonzeros with
// real-valued random coefficients over random columns, RandomModels.h) as MPS
// or LP into a temporary file. One format and size per process, so the
// peak RSS belongs to that write:
//   write_mps_lp mps|lp [n]
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Core/model/LpWriter.h"
#include "Core/model/ModelStore.h"
#include "Core/model/MpsWriter.h"
#include "RandomModels.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const std::string format = argc > 1 ? argv[1] : "mps";
  const int n = argc > 2 ? std::atoi(argv[2]) : 100000;
  if (format != "mps" && format != "lp") {
    std::fprintf(stderr, "usage: write_mps_lp mps|lp [n]\n");
    return 2;
  }
  auto ws = std::make_unique<core::Workspace>("bench");
  core::ModelStore& store = ws->store();
  benchmodels::randomLinearModel(*ws, n, 3, false);
  const double nz = 3.0 * n;
  const long beforeKb = bench::peakRssKb();

  std::FILE* f = std::tmpfile();
  if (!f) {
    std::perror("tmpfile");
    return 1;
  }
  bench::Timer timer;
  if (format == "mps")
    core::writeMps(store, f, "");
  else
    core::writeLp(store, f, 0, "");
  std::fflush(f);
  const double seconds = timer.seconds();
  const long bytes = std::ftell(f);
  std::fclose(f);
  const long peakKb = bench::peakRssKb();
  std::printf(
      "write_mps_lp format=%s rows=%d nonzeros=%.0f time=%.3fs per_nonzero=%.3fus "
      "peak_rss=%ldKB write_rss=%ldKB file_bytes_per_nonzero=%.1f\n",
      format.c_str(), n, nz, seconds, seconds / nz * 1e6, peakKb, peakKb - beforeKb,
      static_cast<double>(bytes) / nz);
  return 0;
}
