// The cost of a model written as text: after
//   set I := 1 .. n;  var x[I] >= 0;  var y[I] >= 0;  var z[I] >= 0;
// evaluates
//   subto c{i in I}: x[i] + y[i] + z[i] >= i mod 7 + 1;
//   minimize o: sum {i in I} (x[i] + 2*y[i] + 3*z[i]);
// through Workspace::eval, checks the rows and the objective, then writes
// the model as .nl to a temporary file. Prints the time per nonzero (3n in
// the rows, 3n in the objective) from model text to the store, the peak RSS
// and the peak RSS the two statements added per nonzero, and the write
// time. One size per process, so the peak RSS belongs to that size:
//   model_text [n]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/ModelWriter.h"
#include "Core/model/Obj.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  try {
    auto ws = std::make_unique<core::Workspace>("bench");
    ws->eval("set I := 1 .. " + std::to_string(n) +
             "; var x[I] >= 0; var y[I] >= 0; var z[I] >= 0;");
    const long baseKb = bench::peakRssKb();
    bench::Timer rowsTimer;
    ws->eval("subto c{i in I}: x[i] + y[i] + z[i] >= i mod 7 + 1;");
    const double rowsSeconds = rowsTimer.seconds();
    bench::Timer objTimer;
    ws->eval("minimize o: sum {i in I} (x[i] + 2*y[i] + 3*z[i]);");
    const double objSeconds = objTimer.seconds();
    const long peakKb = bench::peakRssKb();

    core::ModelStore& store = ws->store();
    const core::ConsPtr last = store.findCons("c_" + std::to_string(n));
    const core::ObjPtr o = store.findObj("o");
    if (static_cast<long>(store.constraints.size()) != n || !last || last->nzCount != 3 ||
        last->lb != static_cast<double>(n % 7 + 1) || !o || o->nzCount != 3 * n ||
        ws->consTable().count() != static_cast<uint64_t>(n)) {
      std::fprintf(stderr, "model_text: n=%ld gave %zu rows\n", n, store.constraints.size());
      return 1;
    }

    std::FILE* f = std::tmpfile();
    if (!f) {
      std::perror("model_text");
      return 1;
    }
    bench::Timer writeTimer;
    core::writeModel(store, f, 5, "");
    std::fflush(f);
    const double writeSeconds = writeTimer.seconds();
    std::fclose(f);

    const double nonzeros = 6.0 * static_cast<double>(n);
    std::printf(
        "model_text rows=%ld nonzeros=%.0f eval=%.3fs (rows %.3fs, objective %.3fs) "
        "per_nonzero=%.3fus peak_rss=%ldKB bytes_per_nonzero=%.1f write_nl=%.3fs\n",
        n, nonzeros, rowsSeconds + objSeconds, rowsSeconds, objSeconds,
        (rowsSeconds + objSeconds) / nonzeros * 1e6, peakKb, (peakKb - baseKb) * 1024.0 / nonzeros,
        writeSeconds);
  } catch (const core::Exception& e) {
    std::fprintf(stderr, "model_text: %s\n", e.what());
    return 1;
  }
  return 0;
}
