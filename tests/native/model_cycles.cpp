// Heap held by models made and dropped one after another: a program that
// builds a model per request must not grow with the number of requests.
// Makes 80,000 models in turn, each from model text and a data frame, reads
// them through handles and drops them, and fails when the heap in use
// (mallinfo2) after the last lies more than 1 MB above where it stood after
// the first 1,000. With "fresh", every model names its variables, its row
// and its objective anew (four names never read before, as a service that
// makes names such as x_<uuid> does): their memory must go with the model.
// With "reload", one model is given a frame of 10,000 rows COUNT times (a
// service refreshing its data): the heap after the
// last may lie no more than 20 bytes a row above where it stood after the
// second.
//   model_cycles [COUNT] [fresh|reload]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "qiro/qiro.h"

namespace {

constexpr const char* kModel =
    "param c[I] := <\"a\"> 2, <\"b\"> 3, <\"c\"> 4;\n"
    "var x[i in I] >= 0 <= cap[i];\n"
    "var y >= 0;\n"
    "minimize cost: sum {i in I} c[i] * x[i] + y;\n"
    "subto need {i in I}: x[i] + y >= 1;\n";

// One request: a model from a frame and text, read through its handles.
double oneModel() {
  qiro::QIRO model("request");
  qiro::DataFrame frame;
  frame.setHeaders({"I", "cap"}).setIndexColumns({0});
  frame.addRow({std::string("a"), 5.0}).addRow({std::string("b"), 6.0}).addRow({std::string("c"), 7.0});
  model.setData(frame);
  model.eval(kModel);
  double sum = 0;
  for (const qiro::Variable& x : model.getVariable("x")) sum += x.ub();
  for (const qiro::Constraint& row : model.getConstraints()) sum += row.lb();
  return sum;
}

// A model whose four names are new: a hex tag of i, 32 digits. A handle on
// its objective outlives the model object and is read after it is gone.
double freshModel(long i) {
  char tag[40];
  std::snprintf(tag, sizeof tag, "%016lx%016lx", static_cast<unsigned long>(i) * 0x9e3779b97f4a7c15ul,
                static_cast<unsigned long>(i));
  const std::string x = std::string("x_") + tag, y = std::string("y_") + tag;
  qiro::Objective cost = [&] {
    qiro::QIRO model("request");
    model.eval("var " + x + " >= 0 <= 5;\nvar " + y + " >= 2;\nsubto c_" + tag + ": " + x + " + " +
               y + " >= 1;\nminimize o_" + tag + ": " + x + " + 2 * " + y + ";\n");
    double lower = 0;
    for (const qiro::Variable& v : model.getVariables()) lower += v.lb();
    if (lower != 2) throw std::runtime_error("the bounds read back wrong");
    return model.getObjective(std::string("o_") + tag);
  }();
  return cost.numInstances() + cost.name().size();
}

// Blocks in use, those the allocator maps on their own included.
std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// One model given the same frame count times, its keys texts and its
// values changed each time; 0 when the heap stayed flat.
int reloads(long count) {
  constexpr long kRows = 10000;
  qiro::QIRO model("reload");
  std::size_t start = 0;
  for (long i = 1; i <= count; ++i) {
    qiro::DataFrame frame;
    frame.setHeaders({"K", "cap"}).setIndexColumns({0});
    for (long r = 0; r < kRows; ++r)
      frame.addRow({std::string("k") + std::to_string(r), static_cast<double>((r + i) % 7)});
    model.setData(frame);
    if (i == 1) model.eval("param rows := card(K);\n");
    if (i == 2) start = heapInUse();
  }
  const std::size_t end = heapInUse();
  std::printf("heap in use after 2 reloads: %zu bytes; after %ld: %zu bytes\n", start, count, end);
  if (count >= 2 && end > start + 20 * kRows) {
    std::fprintf(stderr, "the heap grew by %zu bytes over %ld reloads of %ld rows\n", end - start,
                 count - 2, kRows);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 80000;
  const bool fresh = argc > 2 && std::string(argv[2]) == "fresh";
  try {
    if (argc > 2 && std::string(argv[2]) == "reload") return reloads(count);
    std::size_t start = 0;
    for (long i = 1; i <= count; ++i) {
      if (fresh ? freshModel(i) != 1 + 34 : oneModel() != 5 + 6 + 7 + 3 * 1) {
        std::fprintf(stderr, "model %ld read back wrong values\n", i);
        return 1;
      }
      if (i == 1000) start = heapInUse();
    }
    const std::size_t end = heapInUse();
    std::printf("heap in use after 1000 models: %zu bytes; after %ld: %zu bytes\n", start, count,
                end);
    if (count >= 1000 && end > start + (std::size_t{1} << 20)) {
      std::fprintf(stderr, "the heap grew by %zu bytes over %ld models\n", end - start,
                   count - 1000);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
