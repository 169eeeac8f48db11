// Adds n number entries to a symbol made with a small hint and to one made
// with a fitting hint, then looks every entry up: the even positions, then
// the odd ones, so that each lookup goes through the index (in entry order
// lookups take the symbol's shortcut past it). One case per process:
//   symbols HINT [n]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchUtil.h"
#include "Core/values/Entry.h"
#include "Core/values/HashIndex.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"

int main(int argc, char** argv) {
  const uint32_t hint = argc > 1 ? static_cast<uint32_t>(std::atol(argv[1])) : 100;
  const int32_t n = argc > 2 ? std::atoi(argv[2]) : 1000000;

  std::vector<core::TuplePtr> keys;
  keys.reserve(n);
  for (int32_t i = 0; i < n; ++i) keys.push_back(core::Tuple::fromInts({i, i % 7}));
  const long baseKb = bench::peakRssKb();

  core::Symbol symbol("p", core::NumberType, core::makeSetPseudo(), hint, nullptr);
  bench::Timer addTimer;
  for (int32_t i = 0; i < n; ++i) symbol.addEntry(core::makeNumberEntry(keys[i], i));
  const double addSeconds = addTimer.seconds();
  const long usedKb = bench::peakRssKb() - baseKb;

  bench::Timer findTimer;
  int64_t found = 0;
  for (int32_t first = 0; first < 2; ++first)
    for (int32_t i = first; i < n; i += 2) found += symbol.getEntry(*keys[i])->getNumber() == i;
  const double findSeconds = findTimer.seconds();
  if (found != n) {
    std::fprintf(stderr, "symbols: found %lld of %d\n", static_cast<long long>(found), n);
    return 1;
  }
  std::printf(
      "symbols hint=%-8u entries=%d table=%llu add=%.3fs (%.0f ns/entry) lookup=%.3fs "
      "(%.0f ns/lookup) peak_rss=%ldKB bytes_per_entry=%.1f\n",
      hint, n, static_cast<unsigned long long>(symbol.index().tableSize()), addSeconds,
      addSeconds * 1e9 / n, findSeconds, findSeconds * 1e9 / n, bench::peakRssKb(),
      usedKb * 1024.0 / n);
  return 0;
}
