// Converts a vector-mode model to scalar entities: x(n), A x >= b with a
// dense n x n coefficient A, and the objective c'x. One size per process so
// the peak RSS belongs to that size:
//   tensor_convert [n]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchUtil.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/TensorToScalar.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/ModelStore.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

namespace {

// Fills a rows x cols matrix in row-major order, so with cols = 3 cell (1, 2) sits at index 1 * 3
// + 2 = 5.
core::TermMatrixPtr constants(uint64_t rows, uint64_t cols, double (*f)(uint64_t, uint64_t)) {
  auto m = std::make_shared<core::TermMatrix>(core::makeShape({rows, cols}));
  for (uint64_t i = 0; i < rows; ++i)
    for (uint64_t j = 0; j < cols; ++j) m->cells[i * cols + j]->setConstant(f(i, j));
  return m;
}

// Wraps coef times x as an expression holding a single monomial with no flags.
core::NDExprPtr times(const core::TermMatrixPtr& coef, const core::NDVarPtr& x) {
  core::NDMonoPtr m = core::makeNDMono(core::TF_NONE);
  m->setCoef(coef, true);
  m->addFactor(x);
  auto e = std::make_shared<core::NDExpr>();
  e->addMono(m);
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;
  const long baseKb = bench::peakRssKb();
  auto ws = std::make_unique<core::Workspace>("bench");
  core::ModelStore& store = ws->store();
  core::TensorModel& tm = store.tensorModel;

  bench::Timer timer;
  core::NDVarPtr x = tm.addVar("x", std::vector<uint64_t>{n, 1});
  tm.setVarLowerBound("x", 0);
  ws->symbols().addSymbol("x", core::MatrixVarType, core::makeSetPseudo(), 10, nullptr);
  // The cells of A run from 1 to 7 and are never zero, so all n * n cells become coefficients; for
  // i = j = 1, 48 % 7 = 6 gives 7. b runs from 0 to 9 and c from 1 to 3.
  auto a = constants(n, n, [](uint64_t i, uint64_t j) { return 1.0 + double((i * 31 + j * 17) % 7); });
  auto b = constants(n, 1, [](uint64_t i, uint64_t) { return double(i % 10); });
  auto c = constants(1, n, [](uint64_t, uint64_t j) { return 1.0 + double(j % 3); });
  tm.addCon("ax", times(a, x), ">=", nullptr, b);
  tm.setObjective("cx", times(c, x), 0);
  const double build = timer.seconds();
  // Taken after building, so the last printed figure is the peak growth caused by the conversion.
  const long builtKb = bench::currentRssKb();

  bench::Timer convertTimer;
  core::TensorToScalar(&ws->parser()).convert(store);
  const double convert = convertTimer.seconds();
  // The second conversion runs on the already converted store; the check below still requires
  // exactly n rows and n * n records after both runs.
  bench::Timer againTimer;
  core::TensorToScalar(&ws->parser()).convert(store);
  const double again = againTimer.seconds();

  // Counts n * n constraint coefficients plus n objective coefficients, e.g. 1,001,000 for n =
  // 1000.
  const double nz = double(n) * double(n) + double(n);
  if (store.constraints.size() != n || store.variables.size() != n || store.consNzLive() != n * n ||
      store.objNzLive() != n) {
    std::fprintf(stderr, "tensor_convert: %zu rows, %zu variables, %u + %u records\n",
                 store.constraints.size(), store.variables.size(), store.consNzLive(),
                 store.objNzLive());
    return 1;
  }
  const long peakKb = bench::peakRssKb();
  std::printf(
      "tensor_convert n=%llu nonzeros=%.0f build=%.3fs convert=%.3fs per_nonzero=%.3fus "
      "second_convert=%.6fs peak_rss=%ldKB bytes_per_nonzero=%.1f (of which the conversion %.1f)\n",
      static_cast<unsigned long long>(n), nz, build, convert, convert / nz * 1e6, again, peakKb,
      (peakKb - baseKb) * 1024.0 / nz, (peakKb - builtKb) * 1024.0 / nz);
  return 0;
}
