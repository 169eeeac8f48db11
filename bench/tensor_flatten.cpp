// Flattens the tensor monomial A x with A a dense n x n coefficient matrix
// and x an n x 1 tensor variable whose element variables are registered, as
// the scalar conversion flattens a tensor constraint. One size per process so
// the peak RSS belongs to that size:
//   tensor_flatten [n]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/algebra/Flatten.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Var.h"

int main(int argc, char** argv) {
  const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000;

  auto x = std::make_shared<core::NDVar>(std::vector<uint64_t>{n, 1});
  x->setName("x");
  for (uint64_t k = 0; k < n; ++k) {
    const std::string key = "x@@" + std::to_string(k);
    x->setElement(std::make_shared<core::Var>(key), key);
  }
  auto a = std::make_shared<core::TermMatrix>(core::makeShape({n, n}));
  for (std::size_t i = 0; i < a->cells.size(); ++i) a->cells[i]->setConstant(1.0 + static_cast<double>(i % 7));
  core::NDMonoPtr mono = core::makeNDMono(core::TF_NONE);
  mono->setCoef(a, true);
  mono->addFactor(x);
  auto e = std::make_shared<core::NDExpr>();
  e->addMono(mono);

  const long baseKb = bench::peakRssKb();
  bench::Timer timer;
  core::TermMatrixPtr m = core::flattenExpr(e);
  const double seconds = timer.seconds();
  const long peakKb = bench::peakRssKb();

  uint64_t nonzeros = 0;
  for (const auto& cell : m->cells) nonzeros += static_cast<uint64_t>(cell->numMonos());
  if (m->cells.size() != n || nonzeros != n * n) {
    std::fprintf(stderr, "tensor_flatten: %zu cells, %llu nonzeros\n", m->cells.size(),
                 static_cast<unsigned long long>(nonzeros));
    return 1;
  }
  std::printf("tensor_flatten n=%llu nonzeros=%llu time=%.3fs per_nonzero=%.1fns peak_rss=%ldKB "
              "bytes_per_nonzero=%.1f\n",
              static_cast<unsigned long long>(n), static_cast<unsigned long long>(nonzeros), seconds,
              seconds / static_cast<double>(nonzeros) * 1e9, peakKb,
              (peakKb - baseKb) * 1024.0 / static_cast<double>(nonzeros));
  return 0;
}
