// Inserts and finds 10^6 number elements in a hash index, once with a hint
// that fits and once with the smallest table. Run one case per process so
// the peak RSS belongs to that case:
//   hash_index fitting|small [records]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "Core/values/Elem.h"
#include "Core/values/HashIndex.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "fitting";
  const uint32_t n = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 1000000u;
  const uint32_t hint = mode == "small" ? 53 : n;

  std::vector<core::ElemPtr> elems;
  elems.reserve(n);
  for (uint32_t i = 0; i < n; ++i) elems.push_back(core::makeNumberElem(i * 0.5));
  const long baseKb = bench::peakRssKb();

  core::HashIndex index(core::HashIndex::ElemKind, hint);
  bench::Timer insertTimer;
  for (uint32_t i = 0; i < n; ++i) index.insertElem(elems[i], i);
  const double insertSeconds = insertTimer.seconds();
  const long indexKb = bench::peakRssKb() - baseKb;

  bench::Timer findTimer;
  uint64_t found = 0;
  for (uint32_t i = 0; i < n; ++i) found += index.findElem(*elems[i]) == static_cast<int64_t>(i);
  const double findSeconds = findTimer.seconds();
  if (found != n) {
    std::fprintf(stderr, "hash_index: found %llu of %u\n", static_cast<unsigned long long>(found), n);
    return 1;
  }
  std::printf(
      "hash_index %-7s records=%u table=%llu insert=%.3fs find=%.3fs peak_rss=%ldKB "
      "index_bytes_per_record=%.1f\n",
      mode.c_str(), n, static_cast<unsigned long long>(index.tableSize()), insertSeconds,
      findSeconds, bench::peakRssKb(), indexKb * 1024.0 / n);
  return 0;
}
