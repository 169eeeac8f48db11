// Set algebra and multi-dimensional sets. One case per process so that the
// peak RSS belongs to that case:
//   sets_algebra union|intersect|minus N
//                        two list sets of N numbers overlapping by half,
//                        combined once
//   sets_algebra build A B
//                        a multi-dimensional set built (duplicate check on)
//                        from the A*B 2-tuples of an A x B grid
//   sets_algebra lookup A B
//                        that set, then one whole-tuple lookup per member
//   sets_algebra rows A B
//                        that set, then a loop over (i, .) for every i
// Bytes per member: the growth of the peak RSS while the measured step ran,
// over the members it produced or held; for build also what the finished set
// still holds (growth of the current RSS).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/values/Elem.h"
#include "Core/values/List.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetList.h"
#include "Core/values/SetMulti.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace {

core::SetPtr numberSet(core::Workspace& ws, int64_t first, int64_t n) {
  auto list = std::make_shared<core::List>();
  list->reserve(static_cast<std::size_t>(n));
  list->itemKinds.reserve(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    list->add(core::List::Elems, core::makeNumberElem(static_cast<double>(first + i)));
  return core::makeSet(ws, list, 2);
}

void report(const char* what, int64_t members, double seconds, long baseKb, const char* extra) {
  const long peak = bench::peakRssKb();
  std::printf("sets_algebra %s members=%lld time=%.3fs (%.1f ns/member) peak_rss=%ldKB "
              "bytes_per_member=%.1f%s\n",
              what, static_cast<long long>(members), seconds,
              seconds * 1e9 / static_cast<double>(members), peak,
              (peak - baseKb) * 1024.0 / static_cast<double>(members), extra);
}

int algebra(const std::string& op, int64_t n) {
  core::Workspace ws("bench");
  auto a = numberSet(ws, 0, n);
  auto b = numberSet(ws, n / 2, n);
  const long baseKb = bench::peakRssKb();
  bench::Timer timer;
  core::SetPtr result;
  if (op == "union") result = core::setUnion(ws, a, b);
  else if (op == "intersect") result = core::setIntersect(ws, a, b);
  else result = core::setMinus(ws, a, b);
  const double seconds = timer.seconds();
  const int64_t expected = op == "union" ? n + n / 2 : op == "intersect" ? n - n / 2 : n / 2;
  if (result->count != expected) {
    std::fprintf(stderr, "sets_algebra %s: %lld members, expected %lld\n", op.c_str(),
                 static_cast<long long>(result->count), static_cast<long long>(expected));
    return 1;
  }
  const std::string what = op + " " + std::to_string(n) + "+" + std::to_string(n);
  report(what.c_str(), result->count, seconds, baseKb, "");
  return 0;
}

// The name of row i, "s" and the number.
std::string rowName(int64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "s%lld", static_cast<long long>(i));
  return name;
}

// The grid's tuples (s_i, j) in an order that is not the member order: rows
// interleaved by a stride coprime with A.
core::ListPtr grid(int64_t rows, int64_t columns) {
  auto list = std::make_shared<core::List>();
  list->reserve(static_cast<std::size_t>(rows * columns));
  list->itemKinds.reserve(static_cast<std::size_t>(rows * columns));
  int64_t stride = 7;
  while (rows % stride == 0) ++stride;
  for (int64_t j = 0; j < columns; ++j)
    for (int64_t r = 0; r < rows; ++r) {
      const int64_t i = (r * stride) % rows;
      list->add(core::List::Tuples,
                core::Tuple::fromElems({core::makeStringElem(rowName(i)),
                                        core::makeNumberElem(static_cast<double>(j))}));
    }
  return list;
}

int multi(const std::string& what, int64_t rows, int64_t columns) {
  core::Workspace ws("bench");
  auto list = grid(rows, columns);
  const int64_t n = rows * columns;
  long baseKb = bench::peakRssKb();
  const long heldBaseKb = bench::currentRssKb();
  bench::Timer buildTimer;
  auto set = core::SetMulti::build(ws, list, 2);
  const double buildSeconds = buildTimer.seconds();
  const long heldKb = bench::currentRssKb() - heldBaseKb;
  if (set->count != n) {
    std::fprintf(stderr, "sets_algebra: built %lld of %lld\n", static_cast<long long>(set->count),
                 static_cast<long long>(n));
    return 1;
  }
  const std::string label = what + " " + std::to_string(rows) + "x" + std::to_string(columns);
  if (what == "build") {
    char held[64];
    std::snprintf(held, sizeof held, " held_bytes_per_member=%.1f",
                  heldKb * 1024.0 / static_cast<double>(n));
    report(label.c_str(), n, buildSeconds, baseKb, held);
    return 0;
  }

  baseKb = bench::peakRssKb();
  if (what == "lookup") {
    auto probe = core::makeEmptyTuple(2);
    bench::Timer timer;
    int64_t found = 0;
    for (int64_t i = 0; i < rows; ++i) {
      probe->set(0, core::makeStringElem(rowName(i)));
      for (int64_t j = 0; j < columns; ++j) {
        probe->set(1, core::makeNumberElem(static_cast<double>(j)));
        found += set->indexOf(*probe, 0) >= 0;
      }
    }
    const double seconds = timer.seconds();
    if (found != n) {
      std::fprintf(stderr, "sets_algebra lookup: found %lld of %lld\n",
                   static_cast<long long>(found), static_cast<long long>(n));
      return 1;
    }
    report(label.c_str(), n, seconds, baseKb, "");
    return 0;
  }

  // rows: the loop of an instruction binding i and leaving j free.
  auto pattern = core::Tuple::fromElems({core::makeNumberElem(0), core::makeNameElem("j")});
  bench::Timer timer;
  int64_t visited = 0;
  double sum = 0;
  for (int64_t i = 0; i < rows; ++i) {
    pattern->set(0, core::makeStringElem(rowName(i)));
    auto it = set->begin(pattern);
    auto e = set->end(pattern);
    for (; *it != *e; it->next()) {
      core::TuplePtr t = it->tuple();
      if (!t) break;
      sum += t->elems()[1]->getNumber();
      ++visited;
    }
  }
  const double seconds = timer.seconds();
  if (visited != n) {
    std::fprintf(stderr, "sets_algebra rows: visited %lld of %lld\n",
                 static_cast<long long>(visited), static_cast<long long>(n));
    return 1;
  }
  char extra[64];
  std::snprintf(extra, sizeof extra, " checksum=%g", sum);
  report(label.c_str(), n, seconds, baseKb, extra);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "union";
  if (what == "union" || what == "intersect" || what == "minus")
    return algebra(what, argc > 2 ? std::atoll(argv[2]) : 1000000);
  if (what == "build" || what == "lookup" || what == "rows") {
    const int64_t rows = argc > 2 ? std::atoll(argv[2]) : 1000;
    const int64_t columns = argc > 3 ? std::atoll(argv[3]) : 1000;
    return multi(what, rows, columns);
  }
  std::fprintf(stderr, "usage: sets_algebra union|intersect|minus N | build|lookup|rows A B\n");
  return 2;
}
