// Our side of the peer benchmark: builds one model through the C++
// interface, writes it, releases it, and prints one JSON line with the times
// of the three phases (the runner times the whole process itself). The
// release first drops the driver's handles to the variables, also timed on
// its own ("handles"), then ends the store:
//   qiro_peer lqcp|fac|sparse|random|transport N nl|lp|mps|none FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/model/ModelStore.h"
#include "Core/model/ModelWriter.h"
#include "PeerModels.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: qiro_peer lqcp|fac|sparse|random|transport N nl|lp|mps|none FILE\n");
    return 2;
  }
  const std::string model = argv[1];
  const int n = std::atoi(argv[2]);
  const std::string format = argv[3];
  int code = -1;
  if (format == "nl") code = 5;
  if (format == "lp") code = 0;
  if (format == "mps") code = 2;
  if (format != "none" && code < 0) {
    std::fprintf(stderr, "qiro_peer: unknown format %s\n", format.c_str());
    return 2;
  }

  auto ws = std::make_unique<core::Workspace>(model);
  peers::Built built;
  double nonzeros = 0;
  bench::Timer buildTimer;
  if (model == "lqcp") {
    peers::lqcp(*ws, n, built);
    nonzeros = peers::lqcpNonzeros(n);
  } else if (model == "fac") {
    peers::fac(*ws, n, built);
    nonzeros = peers::facNonzeros(n);
  } else if (model == "sparse") {
    peers::sparse(*ws, n, built);
    nonzeros = peers::sparseNonzeros(n);
  } else if (model == "random") {
    peers::randomSparse(*ws, n, built);
    nonzeros = peers::sparseNonzeros(n);
  } else if (model == "transport") {
    peers::transport(*ws, n, built);
    nonzeros = peers::transportNonzeros(n);
  } else {
    std::fprintf(stderr, "qiro_peer: unknown model %s\n", model.c_str());
    return 2;
  }
  const double build = buildTimer.seconds();
  const long buildPeakKb = bench::peakRssKb();

  bench::Timer writeTimer;
  if (code >= 0) {
    std::FILE* f = std::fopen(argv[4], "w");
    if (!f) {
      std::perror(argv[4]);
      return 1;
    }
    try {
      core::writeModel(ws->store(), f, code, "");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qiro_peer: %s\n", e.what());
      return 3;
    }
    if (std::fclose(f) != 0) {
      std::perror(argv[4]);
      return 1;
    }
  }
  const double write = writeTimer.seconds();
  const long peakKb = bench::peakRssKb();

  bench::Timer freeTimer;
  built.vars = {};
  const double handles = freeTimer.seconds();
  ws.reset();
  const double release = freeTimer.seconds();
  std::printf(
      "{\"nonzeros\": %.0f, \"build\": %.6f, \"write\": %.6f, \"free\": %.6f, "
      "\"handles\": %.6f, \"build_peak_kb\": %ld, \"peak_kb\": %ld}\n",
      nonzeros, build, write, release, handles, buildPeakKb, peakKb);
  return 0;
}
