// One const data frame loaded into models on several threads at once, each
// thread with models of its own: setData only reads the frame, so every
// model gets the whole table, and the ThreadSanitizer build (scripts/build
// --tsan) finds no race in the frame's readers.
//   shared_frame THREADS MODELS
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "qiro/qiro.h"

namespace {

constexpr int kRows = 50;

// Rows k (1..kRows) with cap k * 10 + 1, the widths of whose texts differ,
// so that reading the frame measures every row.
qiro::DataFrame makeFrame() {
  qiro::DataFrame frame;
  frame.setHeaders({"k", "cap"});
  frame.setIndexColumns({0});
  for (int k = 1; k <= kRows; ++k)
    frame.addRow({qiro::DataElem(static_cast<double>(k)), qiro::DataElem(k * 10.0 + 1)});
  return frame;
}

// Loads the frame into a new model and reads it back through the bounds of
// a variable over its set; answers what is wrong, empty when nothing.
std::string loadOne(const qiro::DataFrame& frame) {
  qiro::QIRO model;
  model.setData(frame);
  model.eval("var x[i in k] <= cap[i];");
  const std::vector<qiro::Variable> vars = model.getVariables();
  if (vars.size() != kRows) return "got " + std::to_string(vars.size()) + " variables";
  double sum = 0;
  for (const qiro::Variable& v : vars) sum += v.ub();
  const double expected = 10.0 * kRows * (kRows + 1) / 2 + kRows;
  if (sum != expected)
    return "the bounds add up to " + std::to_string(sum) + ", not " + std::to_string(expected);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shared_frame THREADS MODELS\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  const int models = std::atoi(argv[2]);
  const qiro::DataFrame frame = makeFrame();
  std::vector<std::string> failures(static_cast<std::size_t>(threads));
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      try {
        for (int i = 0; i < models && failures[t].empty(); ++i) failures[t] = loadOne(frame);
      } catch (const std::exception& e) {
        failures[t] = e.what();
      }
    });
  for (std::thread& t : running) t.join();
  int failed = 0;
  for (int t = 0; t < threads; ++t)
    if (!failures[t].empty()) {
      std::fprintf(stderr, "thread %d: %s\n", t, failures[t].c_str());
      ++failed;
    }
  if (failed != 0) return 1;
  std::printf("%d threads x %d models: every model holds the whole table\n", threads, models);
  return 0;
}
