// Term algebra costs: simplify of one long sum, and many small products.
//   terms [monomials] [products]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Core/algebra/Term.h"
#include "Core/model/Var.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int products = argc > 2 ? std::atoi(argv[2]) : 100000;

  // n/2 distinct variables, each appearing twice: simplify halves the sum.
  std::vector<core::VarPtr> vars;
  for (int i = 0; i < n / 2; ++i) vars.push_back(std::make_shared<core::Var>("x" + std::to_string(i)));
  auto sum = std::make_shared<core::Term>(1.0);
  // Coefficients cycle 1, 2, 3 over i. With n=4 and variables x0 and x1, x0 gets 1 and 3 and x1
  // gets 2 and 1, so simplify should leave x0 with 4 and x1 with 3.
  for (int i = 0; i < n; ++i) sum->addVarMono(vars[i % vars.size()], 1.0 + i % 3, MF_PRODUCT);
  // The baseline is taken after the sum is built, so bytes_per_monomial counts only what simplify
  // added.
  const long baseKb = bench::peakRssKb();
  bench::Timer simplifyTimer;
  core::TermPtr merged = sum->simplify(0);
  const double simplifySeconds = simplifyTimer.seconds();
  // The check requires exactly one monomial per distinct variable after merging.
  if (merged->numMonos() != static_cast<int64_t>(vars.size())) {
    std::fprintf(stderr, "terms: %lld monomials after simplify\n",
                 static_cast<long long>(merged->numMonos()));
    return 1;
  }
  std::printf("terms simplify monomials=%d merged=%lld time=%.3fs per_monomial=%.3fus peak_rss=%ldKB "
              "bytes_per_monomial=%.1f\n",
              n, static_cast<long long>(merged->numMonos()), simplifySeconds,
              simplifySeconds / n * 1e6, bench::peakRssKb(),
              (bench::peakRssKb() - baseKb) * 1024.0 / n);

  // (x_i + 2 y_i + 1) * (y_i - 3): six monomial products, one merge each.
  bench::Timer productTimer;
  // Summing the counts of the results gives the total monomials that are printed.
  int64_t monos = 0;
  for (int i = 0; i < products; ++i) {
    const auto& x = vars[i % vars.size()];
    // y is the next variable in order, so it differs from x whenever there are at least two
    // variables.
    const auto& y = vars[(i + 1) % vars.size()];
    // Both factors are rebuilt on every pass, so each call multiplies the same small shapes.
    core::Term a(1.0), b(-3.0);
    a.addVarMono(x, 1.0, MF_PRODUCT);
    a.addVarMono(y, 2.0, MF_PRODUCT);
    b.addVarMono(y, 1.0, MF_PRODUCT);
    monos += core::Term::product(a, b)->numMonos();
  }
  const double productSeconds = productTimer.seconds();
  std::printf("terms product calls=%d monomials=%lld time=%.3fs per_call=%.3fus peak_rss=%ldKB\n",
              products, static_cast<long long>(monos), productSeconds,
              productSeconds / products * 1e6, bench::peakRssKb());
  return 0;
}
