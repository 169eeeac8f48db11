#pragma once
// Linear models with real-valued random data, shared by the benchmark drivers
// (store_build, write_nl, write_mps_lp) and by the round-trip corpus. Real
// coefficients need their full 15-17 significant digits in a file, and
// scattered columns make the record chains jump through memory, as the
// matrices of real models do; a banded matrix of small integers measures
// neither.
//
// The generator is a fixed splitmix64 stream, so every driver, size and
// platform builds the same model for the same seed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

namespace benchmodels {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi), with all 53 bits of the fraction drawn.
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1.0p-53;
  }
  // Uniform in 0..n-1.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

 private:
  uint64_t state_;
};

// n continuous variables x0..x{n-1} in [0, u] with u real in [1, 100].
inline std::vector<core::VarPtr> randomVars(core::ModelStore& store, int n, Random& rng) {
  std::vector<core::VarPtr> x;
  x.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x.push_back(store.addVar("x" + std::to_string(i), core::Var::Continuous,
                             {core::Bound::Finite, 0.0},
                             {core::Bound::Finite, rng.uniform(1.0, 100.0)}, 0, 0));
  return x;
}

// rows rows c0..c{rows-1}: sum of k distinct random columns with real
// coefficients in [-10, 10) <= a real right-hand side in [1, 100).
inline void randomRows(core::Workspace& ws, const std::vector<core::VarPtr>& x, int rows, int k,
                       Random& rng) {
  core::ModelStore& store = ws.store();
  const auto n = static_cast<uint32_t>(x.size());
  std::vector<uint32_t> cols(static_cast<std::size_t>(k));
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < k; ++j) {
      bool repeated;
      do {
        cols[j] = rng.below(n);
        repeated = false;
        for (int p = 0; p < j; ++p) repeated = repeated || cols[p] == cols[j];
      } while (repeated);
    }
    auto body = std::make_shared<core::Term>();
    for (int j = 0; j < k; ++j) body->addVarMono(x[cols[j]], rng.uniform(-10.0, 10.0), MF_PRODUCT);
    store.addCons(ws, "c" + std::to_string(i), 2, 0, body, 0, rng.uniform(1.0, 100.0));
  }
}

// The objective "cost": minimize the sum of the variables with real
// coefficients in [-1, 1).
inline void randomObjective(core::ModelStore& store, const std::vector<core::VarPtr>& x,
                            Random& rng) {
  auto goal = std::make_shared<core::Term>();
  for (const auto& v : x) goal->addVarMono(v, rng.uniform(-1.0, 1.0), MF_PRODUCT);
  store.addObj("cost", goal)->sense = 0;
}

// The benchmark model: n variables and n rows of k nonzeros as above, with
// the objective when withObjective is set.
inline void randomLinearModel(core::Workspace& ws, int n, int k, bool withObjective,
                              uint64_t seed = 1) {
  Random rng(seed);
  const auto x = randomVars(ws.store(), n, rng);
  randomRows(ws, x, n, k, rng);
  if (withObjective) randomObjective(ws.store(), x, rng);
}

}  // namespace benchmodels
