// The public interface at scale, through libqiro.so and include/ alone.
// With n from the command line it evaluates the model of bench/model_text
//   set I := 1 .. n;  var x[I] >= 0;  var y[I] >= 0;  var z[I] >= 0;
//   subto c{i in I}: x[i] + y[i] + z[i] >= i mod 7 + 1;
//   minimize o: sum {i in I} (x[i] + 2*y[i] + 3*z[i]);
// through QIRO::eval (6n nonzeros), takes getVariables() (3n handles) and
// reads value and lb of each, takes getConstraints() (n handles) and reads
// body of each, fixes and unfixes x through its symbol handle, and makes
// 1000 models. Prints seconds, microseconds per nonzero or handle and the
// peak RSS after each step:
//   api_build [n]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "qiro/qiro.h"

namespace {

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* step, long n, double seconds, double count, const char* unit) {
  std::printf("api_build n=%ld %-14s %.3fs %.3fus/%s peak_rss=%ldKB\n", n, step, seconds,
              seconds / count * 1e6, unit, peakRssKb());
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  try {
    qiro::QIRO model("bench");
    model.eval("set I := 1 .. " + std::to_string(n) +
               "; var x[I] >= 0; var y[I] >= 0; var z[I] >= 0;");
    auto start = std::chrono::steady_clock::now();
    model.eval("subto c{i in I}: x[i] + y[i] + z[i] >= i mod 7 + 1;"
               "minimize o: sum {i in I} (x[i] + 2*y[i] + 3*z[i]);");
    report("eval", n, since(start), 6.0 * static_cast<double>(n), "nonzero");

    start = std::chrono::steady_clock::now();
    double sum = 0;
    {
      const std::vector<qiro::Variable> vars = model.getVariables();
      for (const qiro::Variable& v : vars) sum += v.value() + v.lb();
      if (static_cast<long>(vars.size()) != 3 * n) {
        std::fprintf(stderr, "api_build: %zu variables, expected %ld\n", vars.size(), 3 * n);
        return 1;
      }
    }
    report("variables", n, since(start), 3.0 * static_cast<double>(n), "handle");

    start = std::chrono::steady_clock::now();
    {
      const std::vector<qiro::Constraint> cons = model.getConstraints();
      for (const qiro::Constraint& c : cons) sum += c.body();
      if (static_cast<long>(cons.size()) != n) {
        std::fprintf(stderr, "api_build: %zu constraints, expected %ld\n", cons.size(), n);
        return 1;
      }
    }
    report("constraints", n, since(start), static_cast<double>(n), "handle");

    start = std::chrono::steady_clock::now();
    qiro::Variable x = model.getVariable("x");
    x.fix(1.0);
    x.unfix();
    report("fix_unfix", n, since(start), 2.0 * static_cast<double>(n), "instance");

    const long before = peakRssKb();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      qiro::QIRO fresh;
    }
    const double seconds = since(start);
    std::printf("api_build construct x1000 %.3fs %.3fms/model peak_rss=%ldKB (+%ldKB)\n", seconds,
                seconds, peakRssKb(), peakRssKb() - before);
    std::printf("api_build checksum %g\n", sum);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "api_build: %s\n", e.what());
    return 1;
  }
  return 0;
}
