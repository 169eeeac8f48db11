// The cost of one index tuple of a loop: evaluates
//   s = sum {i in 1..1000, j in 1..N} (i * j mod 7);
// through Workspace::eval for each N given (10, 100 and 1000 by default),
// checks the sum, and prints the time per index tuple, the exponent of
// time against tuples fitted over the runs (1 is linear) and the peak RSS.
//   interp_sum [N ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "workspace/Workspace.h"

namespace {

struct Run {
  double tuples;
  double seconds;
};

// The sum the statement must give, computed directly.
double expectedSum(long n) {
  double s = 0;
  for (long i = 1; i <= 1000; ++i)
    for (long j = 1; j <= n; ++j) s += static_cast<double>((i * j) % 7);
  return s;
}

// Least-squares slope of log(seconds) against log(tuples).
double fittedExponent(const std::vector<Run>& runs) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Run& r : runs) {
    const double x = std::log(r.tuples), y = std::log(r.seconds);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double n = static_cast<double>(runs.size());
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {10, 100, 1000};
  std::vector<Run> runs;
  for (const long n : sizes) {
    core::Workspace ws("m");
    ws.eval("N = " + std::to_string(n) + ";");
    bench::Timer timer;
    ws.eval("s = sum {i in 1..1000, j in 1..N} (i * j mod 7);");
    const double seconds = timer.seconds();
    const double s = ws.parser().findNamedValue("s").value->getNumber();
    if (s != expectedSum(n)) {
      std::fprintf(stderr, "interp_sum: N=%ld gave %.17g, expected %.17g\n", n, s, expectedSum(n));
      return 1;
    }
    const double tuples = 1000.0 * static_cast<double>(n);
    runs.push_back({tuples, seconds});
    std::printf("interp_sum N=%ld tuples=%.0f time=%.3fs (%.1f ns/tuple)\n", n, tuples, seconds,
                seconds * 1e9 / tuples);
  }
  if (runs.size() > 1)
    std::printf("interp_sum fitted exponent=%.3f peak_rss=%ldKB\n", fittedExponent(runs),
                bench::peakRssKb());
  else
    std::printf("interp_sum peak_rss=%ldKB\n", bench::peakRssKb());
  return 0;
}
