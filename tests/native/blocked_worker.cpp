// A host that solves on a worker thread which blocks SIGTERM and SIGINT,
// while its main thread takes signals: a stop signal sent to the host
// stops the solve and then reaches the host as it would have without the
// library. At its default disposition it ends the host; with a handler
// the handler runs once. Each case runs in a child of its own.
//   blocked_worker WORK_DIR
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "qiro/qiro.h"

namespace {

std::atomic<int> handled{0};

extern "C" void countSignal(int) { handled.fetch_add(1); }

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void (*handlerNow(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// The host: exits 0 when its handler ran once, 3 when the process ran on
// at the default disposition, 4 when the solve never took the signal over,
// 5 when the handler ran another number of times.
[[noreturn]] void host(const std::string& solverDir, const std::string& modelBase, int signal,
                       bool withHandler) {
  struct sigaction action {};
  action.sa_handler = withHandler ? countSignal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  std::thread worker([&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    try {
      qiro::QIRO model(modelBase);
      model.eval("var x >= 0;\nsubto c: x <= 4;\nmaximize o: x;\n");
      model.setOption(qiro::SOLVER_PATH, solverDir);
      model.setOption(qiro::SOLVER_OUTPUT, 0);
      model.solve();
    } catch (const std::exception&) {
      // The stopped solve fails; what counts is what the host gets.
    }
  });
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (handlerNow(signal) == action.sa_handler && Clock::now() < until) sleepMs(5);
  if (handlerNow(signal) == action.sa_handler) {
    worker.join();
    std::_Exit(4);
  }
  ::kill(::getpid(), signal);
  worker.join();
  if (!withHandler) {
    // Time for the signal to end the process, should it be on its way.
    sleepMs(2000);
    std::_Exit(3);
  }
  const auto settled = Clock::now() + std::chrono::seconds(10);
  while (handled.load() == 0 && Clock::now() < settled) sleepMs(5);
  sleepMs(300);
  std::_Exit(handled.load() == 1 ? 0 : 5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blocked_worker WORK_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // A solver that takes its time: the signal stops it.
  const std::string solver = dir + "/pelmoraampl";
  std::ofstream(solver) << "#!/bin/sh\nsleep 30\nexit 1\n";
  chmod(solver.c_str(), 0755);

  int failures = 0;
  for (const int signal : {SIGTERM, SIGINT}) {
    for (const bool withHandler : {false, true}) {
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child == 0) host(dir, dir + "/m", signal, withHandler);
      int status = 0;
      waitpid(child, &status, 0);
      const char* name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
      std::string got;
      if (WIFSIGNALED(status)) {
        got = std::string("ended by ") + strsignal(WTERMSIG(status));
      } else if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
          case 0: got = "handler ran once"; break;
          case 3: got = "ran on"; break;
          case 4: got = "the solve never took the signal over"; break;
          case 5: got = "handler ran another number of times"; break;
          default: got = "exit " + std::to_string(WEXITSTATUS(status));
        }
      }
      const bool right = withHandler ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                                     : WIFSIGNALED(status) && WTERMSIG(status) == signal;
      std::printf("%s %s: %s\n", name, withHandler ? "with a handler" : "at default", got.c_str());
      if (!right) ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
