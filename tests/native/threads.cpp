// Models made, solved and dropped on several threads at once: every answer
// is the thread's own, and afterwards the process's signal dispositions are
// those it had before (a solve takes them over while its solver runs).
// Run with 2 and with 8 threads, also in the ThreadSanitizer build
// (scripts/build --tsan).
//   threads SOLVER_DIR WORK_DIR THREADS MODELS
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "qiro/qiro.h"

namespace {

extern "C" void onInt(int) {}
extern "C" void onQuit(int) {}

struct Disposition {
  int signal;
  void (*handler)(int);
};

// What the program sets before any solve: one of each kind of disposition.
const Disposition kBefore[] = {
    {SIGINT, onInt}, {SIGTERM, SIG_DFL}, {SIGHUP, SIG_IGN}, {SIGQUIT, onQuit}};

void setDispositions() {
  for (const Disposition& d : kBefore) {
    struct sigaction action {};
    action.sa_handler = d.handler;
    sigemptyset(&action.sa_mask);
    sigaction(d.signal, &action, nullptr);
  }
}

// The signals whose disposition is not what was set; empty when all are.
std::string changedDispositions() {
  std::string changed;
  for (const Disposition& d : kBefore) {
    struct sigaction now {};
    sigaction(d.signal, nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != d.handler)
      changed += std::string(changed.empty() ? "" : ", ") + strsignal(d.signal);
  }
  return changed;
}

// One model of thread t, number i, with names of its own: its optimum is
// 3 * (100 * t + i + 1). The model object is dropped before a handle on
// its objective is read.
double solveOne(const std::string& solverDir, int t, int i) {
  const std::string tag = std::to_string(t) + "_" + std::to_string(i);
  const double cap = 100.0 * t + i + 1;
  qiro::Objective objective = [&] {
    qiro::QIRO model("m" + tag);
    model.eval("var x" + tag + " >= 0;\nsubto cap" + tag + ": x" + tag +
               " <= " + std::to_string(cap) + ";\nmaximize o" + tag + ": 3 * x" + tag + ";\n");
    model.setOption(qiro::SOLVER_PATH, solverDir);
    model.setOption(qiro::SOLVER_OUTPUT, 0);
    model.solve();
    return model.getObjective("o" + tag);
  }();
  return objective.value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: threads SOLVER_DIR WORK_DIR THREADS MODELS\n");
    return 2;
  }
  const std::string solverDir = argv[1];
  const int threads = std::atoi(argv[3]);
  const int models = std::atoi(argv[4]);
  // The solves write their files into the current directory.
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  setDispositions();
  std::atomic<int> wrong{0};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      for (int i = 0; i < models; ++i) {
        try {
          const double value = solveOne(solverDir, t, i);
          const double expected = 3.0 * (100.0 * t + i + 1);
          if (value != expected) {
            std::fprintf(stderr, "thread %d, model %d: %g, not %g\n", t, i, value, expected);
            ++wrong;
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "thread %d, model %d: %s\n", t, i, e.what());
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  const std::string changed = changedDispositions();
  if (!changed.empty()) std::fprintf(stderr, "dispositions left changed: %s\n", changed.c_str());
  std::printf("%d threads, %d models each: %d wrong\n", threads, models, wrong.load());
  return wrong == 0 && changed.empty() ? 0 : 1;
}
