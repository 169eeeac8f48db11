// The cost of parameter data written in model text, one statement of n
// entries, one size per process:
//   param_data inline n   param p[I] := <1> v1, <2> v2, ...;  over I := 1 .. n
//   param_data table n    param : a b := then n rows of two numbers
// The statement's text is made first; the figures are the time from text to
// stored entries per entry, the peak RSS, the RSS still held after the
// statement (its tree and parser values released) against the RSS before it,
// the same after the allocator has given back what it can (malloc_trim: the
// freed tree leaves pages that live entries share), and the heap bytes still
// in use per entry (the entries, their tuples and the symbol's index).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <malloc.h>

#include "BenchUtil.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "inline";
  const long n = argc > 2 ? std::atol(argv[2]) : 100000;
  const bool table = std::strcmp(mode, "table") == 0;
  auto ws = std::make_unique<core::Workspace>("bench");

  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 24);
  if (table) {
    text = "param : a b :=\n";
    for (long i = 0; i < n; ++i) text += std::to_string(i % 97) + " " + std::to_string(i % 89) + "\n";
    text += ";";
  } else {
    ws->eval("set I := 1 .. " + std::to_string(n) + ";");
    text = "param p[I] := ";
    for (long i = 1; i <= n; ++i) {
      if (i > 1) text += ", ";
      text += "<" + std::to_string(i) + "> " + std::to_string(i % 97);
    }
    text += ";";
  }

  const long beforeKb = bench::currentRssKb();
  const std::size_t usedBefore = mallinfo2().uordblks;
  bench::Timer timer;
  ws->eval(text);
  const double seconds = timer.seconds();
  const long peakKb = bench::peakRssKb();
  std::string().swap(text);
  const long heldKb = bench::currentRssKb() - beforeKb;
  malloc_trim(0);
  const long trimmedKb = bench::currentRssKb() - beforeKb;
  const double liveBytes = static_cast<double>(mallinfo2().uordblks - usedBefore) / static_cast<double>(n);

  const core::SymbolPtr p = ws->symbols().find(table ? "b" : "p");
  if (!p || static_cast<long>(p->entries().size()) != n) {
    std::fprintf(stderr, "param_data: %s n=%ld stored %zu entries\n", mode, n,
                 p ? p->entries().size() : 0);
    return 1;
  }
  std::printf(
      "param_data %s entries=%ld time=%.3fs per_entry=%.3fus peak_rss=%ldKB held_rss=%ldKB "
      "held_rss_trimmed=%ldKB live_bytes_per_entry=%.0f\n",
      mode, n, seconds, seconds / static_cast<double>(n) * 1e6, peakKb, heldKb, trimmedKb, liveBytes);
  return 0;
}
