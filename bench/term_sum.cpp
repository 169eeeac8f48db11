// The cost of a sum over an index set of variable terms: after
//   set I := 1 .. n;  var w[I] >= 0;
// evaluates
//   let s = sum {i in I} 2*w[i];
// through Workspace::eval, checks the n monomials of s, and prints the time
// per monomial (from model text to term), the peak RSS and the peak RSS the
// statement added per monomial. One size per process, so the peak RSS
// belongs to that size:
//   term_sum [n]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  auto ws = std::make_unique<core::Workspace>("bench");
  ws->eval("set I := 1 .. " + std::to_string(n) + "; var w[I] >= 0;");
  const long baseKb = bench::peakRssKb();
  bench::Timer timer;
  ws->eval("let s = sum {i in I} 2*w[i];");
  const double seconds = timer.seconds();
  const long peakKb = bench::peakRssKb();

  const core::CodeNodePtr s = ws->parser().findNamedValue("s").value;
  const core::TermPtr term = s && s->kind() == core::TermKind ? s->getTerm() : nullptr;
  if (!term || term->numMonos() != n || term->monos().back()->coef != 2.0 ||
      term->monos().back()->factors.at(0)->name != "w@@[" + std::to_string(n) + "]") {
    std::fprintf(stderr, "term_sum: n=%ld gave %ld monomials\n", n,
                 term ? static_cast<long>(term->numMonos()) : -1L);
    return 1;
  }
  std::printf("term_sum monos=%ld time=%.3fs per_mono=%.0fns peak_rss=%ldKB bytes_per_mono=%.1f\n",
              n, seconds, seconds / static_cast<double>(n) * 1e9, peakKb,
              (peakKb - baseKb) * 1024.0 / static_cast<double>(n));
  return 0;
}
