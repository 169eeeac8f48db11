// The cost of evaluating one short statement through Workspace::eval, and
// whether running it leaves anything behind: after "a = 0;", n calls of
// eval("a = a + 1;") (10^5 by default), timed, with the resident set before
// and after. The workspace keeps every chunk it was given (its statement
// list), so the same n calls of the empty statement ";" give the baseline:
// the growth beyond it would be parser values, names or trees kept.
//   eval_overhead [n]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchUtil.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "workspace/Workspace.h"

namespace {

struct Run {
  double seconds;
  long growthKb;
};

// n evaluations of text after a first round of n / 10 that settles the
// allocator and the interned names.
Run evaluate(core::Workspace& ws, const std::string& text, long n) {
  for (long i = 0; i < n / 10; ++i) ws.eval(text);
  const long beforeKb = bench::currentRssKb();
  bench::Timer timer;
  for (long i = 0; i < n; ++i) ws.eval(text);
  return {timer.seconds(), bench::currentRssKb() - beforeKb};
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  core::Workspace empty("m");
  const Run baseline = evaluate(empty, ";", n);

  core::Workspace ws("m");
  ws.eval("a = 0;");
  const Run run = evaluate(ws, "a = a + 1;", n);
  const double value = ws.parser().findNamedValue("a").value->getNumber();
  if (value != static_cast<double>(n + n / 10)) {
    std::fprintf(stderr, "eval_overhead: a is %g, expected %ld\n", value, n + n / 10);
    return 1;
  }
  std::printf(
      "eval_overhead statements=%ld time=%.3fs (%.2f us/statement) rss_growth=%ldKB "
      "(%.1f bytes/statement); empty statements: %.2f us, %.1f bytes/statement; "
      "kept beyond the chunks: %.1f bytes/statement, hir_values=%zu\n",
      n, run.seconds, run.seconds * 1e6 / n, run.growthKb, run.growthKb * 1024.0 / n,
      baseline.seconds * 1e6 / n, baseline.growthKb * 1024.0 / n,
      (run.growthKb - baseline.growthKb) * 1024.0 / n, ws.parser().hirValues().size());
  return 0;
}
