// The cost of matrix arithmetic from model text, one case and size per
// process so that the peak RSS belongs to it:
//   matrix_ops literal n   param M := [r_0; ...; r_n-1];  (n x n numbers,
//                          text generated, parse and numeric matrix)
//   matrix_ops product n   c = A * x;  (A an n x n numeric matrix, x(n)
//                          variables: n cells of n monomials)
//   matrix_ops emul n      p = X .* Y;  (X(n, n) and Y(n, n) variables:
//                          n^2 cells of one product each)
// Prints the time of the measured statement, the time per cell, the peak RSS
// and the peak RSS the statement added per cell (cells: n^2 in every case,
// the numbers of the literal, the coefficients of A, the products).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "workspace/Workspace.h"

namespace {

// "[a, b, ...; ...]": n rows of n small integers.
std::string literalText(long n) {
  std::string text = "[";
  text.reserve(static_cast<std::size_t>(n * n * 4));
  for (long i = 0; i < n; ++i) {
    if (i > 0) text += "; ";
    for (long j = 0; j < n; ++j) {
      if (j > 0) text += ", ";
      text += std::to_string((i * n + j) % 97 + 1);
    }
  }
  return text + "]";
}

core::CodeNodePtr valueOf(core::Workspace& ws, const char* name) {
  return ws.parser().findNamedValue(name).value;
}

bool check(core::Workspace& ws, const std::string& which, long n) {
  const double cells = static_cast<double>(n) * static_cast<double>(n);
  if (which == "literal") {
    const core::CodeNodePtr m = valueOf(ws, "M");
    return m && m->kind() == core::NumericMatrixKind && m->getNumericMatrix()->values &&
           static_cast<double>(m->getNumericMatrix()->values->size()) == cells;
  }
  const core::CodeNodePtr r = valueOf(ws, which == "product" ? "c" : "p");
  if (!r || r->kind() != core::TermMatrixKind) return false;
  const core::TermMatrix& m = *r->getTermMatrix();
  if (which == "product")
    return static_cast<long>(m.cells.size()) == n && m.cells.back()->numMonos() == n;
  return static_cast<double>(m.cells.size()) == cells && m.cells.back()->numMonos() == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "literal";
  const long n = argc > 2 ? std::atol(argv[2]) : 1000;
  auto ws = std::make_unique<core::Workspace>("bench");
  const std::string size = std::to_string(n);
  std::string statement;
  if (which == "literal") {
    statement = "param M := " + literalText(n) + ";";
  } else if (which == "product") {
    ws->eval("param A := " + literalText(n) + "; var x(" + size + ");");
    statement = "c = A * x;";
  } else if (which == "emul") {
    ws->eval("var X(" + size + ", " + size + "); var Y(" + size + ", " + size + ");");
    statement = "p = X .* Y;";
  } else {
    std::fprintf(stderr, "usage: matrix_ops literal|product|emul [n]\n");
    return 2;
  }
  const long baseKb = bench::peakRssKb();
  bench::Timer timer;
  ws->eval(statement);
  const double seconds = timer.seconds();
  const long peakKb = bench::peakRssKb();
  if (!check(*ws, which, n)) {
    std::fprintf(stderr, "matrix_ops: %s n=%ld gave an unexpected result\n", which.c_str(), n);
    return 1;
  }
  const double cells = static_cast<double>(n) * static_cast<double>(n);
  std::printf("matrix_ops %s n=%ld cells=%.0f time=%.3fs per_cell=%.0fns peak_rss=%ldKB "
              "bytes_per_cell=%.1f\n",
              which.c_str(), n, cells, seconds, seconds / cells * 1e9, peakKb,
              (peakKb - baseKb) * 1024.0 / cells);
  return 0;
}
