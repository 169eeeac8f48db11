// Set iteration, building and lookup. One case per process so that the peak
// RSS belongs to that case:
//   sets_iter product A B   iterate the product of two list sets of A and B
//                           numbers through the loop protocol
//   sets_iter listset N     build a list set of N distinct numbers from a
//                           list (duplicate check on), then look each up
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/values/Elem.h"
#include "Core/values/List.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetList.h"
#include "Core/values/SetProd.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace {

// Builds a list of n number elements with values i * 0.5, reserving both the items and itemKinds
// up front; every value is distinct, so n = 4 gives 0, 0.5, 1 and 1.5.
core::ListPtr numbers(int64_t n) {
  auto list = std::make_shared<core::List>();
  list->reserve(static_cast<std::size_t>(n));
  list->itemKinds.reserve(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) list->add(core::List::Elems, core::makeNumberElem(i * 0.5));
  return list;
}

// Builds both list sets before baseKb is taken, so the bytes per member count only what the
// product and its iteration add on top of them.
int product(int64_t a, int64_t b) {
  core::Workspace ws("bench");
  auto sa = core::SetList::fromElems(ws, numbers(a), 2);
  auto sb = core::SetList::fromElems(ws, numbers(b), 2);
  const long baseKb = bench::peakRssKb();
  core::SetProd prod(sa, sb);

  bench::Timer timer;
  int64_t visited = 0;
  double sum = 0;
  // A null pattern iterates the whole product; the loop ends when the iterator reaches end or when
  // tuple() yields null.
  auto it = prod.begin(nullptr);
  auto e = prod.end(nullptr);
  for (; *it != *e; it->next()) {
    core::TuplePtr t = it->tuple();
    if (!t) break;
    // Element 1 of each tuple comes from sb; the sum is printed as the checksum.
    sum += t->elems()[1]->getNumber();
    ++visited;
  }
  const double seconds = timer.seconds();
  // A tuple() that yields null before end leaves visited below prod.count, and the run fails with
  // 1.
  if (visited != prod.count) {
    std::fprintf(stderr, "sets_iter: visited %lld of %lld\n", static_cast<long long>(visited),
                 static_cast<long long>(prod.count));
    return 1;
  }
  std::printf(
      "sets_iter product %lldx%lld members=%lld iterate=%.3fs (%.1f ns/member) peak_rss=%ldKB "
      "bytes_per_member=%.2f checksum=%g\n",
      static_cast<long long>(a), static_cast<long long>(b), static_cast<long long>(visited),
      seconds, seconds * 1e9 / static_cast<double>(visited), bench::peakRssKb(),
      (bench::peakRssKb() - baseKb) * 1024.0 / static_cast<double>(visited), sum);
  return 0;
}

// Builds the source list before baseKb is taken, so setKb is the peak growth caused by building
// the set alone.
int listSet(int64_t n) {
  core::Workspace ws("bench");
  auto list = numbers(n);
  const long baseKb = bench::peakRssKb();

  bench::Timer buildTimer;
  auto set = core::SetList::fromElems(ws, list, 2);
  const double buildSeconds = buildTimer.seconds();
  const long setKb = bench::peakRssKb() - baseKb;

  // The one-element probe is reused: set(0, ...) swaps its element on each pass, and a hit counts
  // only at the list's position, e.g. i = 3 probes 1.5 and expects index 3.
  auto probe = core::makeEmptyTuple(1);
  bench::Timer findTimer;
  int64_t found = 0;
  for (int64_t i = 0; i < n; ++i) {
    probe->set(0, core::makeNumberElem(i * 0.5));
    found += set->indexOf(*probe, 0) == i;
  }
  const double findSeconds = findTimer.seconds();
  // Checks the member count too, since found alone cannot reveal extra members.
  if (found != n || set->count != n) {
    std::fprintf(stderr, "sets_iter: found %lld of %lld\n", static_cast<long long>(found),
                 static_cast<long long>(n));
    return 1;
  }
  std::printf(
      "sets_iter listset members=%lld build=%.3fs (%.1f ns/member) lookups=%.3fs (%.1f "
      "ns/lookup) peak_rss=%ldKB bytes_per_member=%.1f\n",
      static_cast<long long>(n), buildSeconds, buildSeconds * 1e9 / static_cast<double>(n),
      findSeconds, findSeconds * 1e9 / static_cast<double>(n), bench::peakRssKb(),
      setKb * 1024.0 / static_cast<double>(n));
  return 0;
}

}  // namespace

// Both modes default to sizes when arguments are missing; an unknown mode prints usage and returns
// 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "product";
  if (mode == "product") {
    const int64_t a = argc > 2 ? std::atoll(argv[2]) : 1000;
    const int64_t b = argc > 3 ? std::atoll(argv[3]) : 1000;
    return product(a, b);
  }
  if (mode == "listset") return listSet(argc > 2 ? std::atoll(argv[2]) : 1000000);
  std::fprintf(stderr, "usage: sets_iter product A B | listset N\n");
  return 2;
}
