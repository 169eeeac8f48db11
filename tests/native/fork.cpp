// A program that forks on one thread while another solves: the child runs
// none of its parent's solves, so it starts with the signal dispositions the
// program had (the defaults here) and SIGTERM ends it, as it would have
// ended the program.
//   fork WORK_DIR
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "qiro/qiro.h"

namespace {

bool atDefault(int signal) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
}

// A solver that takes its time and gives no solution: the solve fails
// after a few seconds, which is all the test needs of it.
std::string slowSolver(const std::string& dir) {
  const std::string path = dir + "/pelmoraampl";
  std::ofstream(path) << "#!/bin/sh\nsleep 4\nexit 1\n";
  chmod(path.c_str(), 0755);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fork WORK_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string solverDir = slowSolver(dir);
  std::thread solving([&] {
    try {
      qiro::QIRO model(dir + "/m");
      model.eval("var x >= 0;\nsubto c: x <= 4;\nmaximize o: x;\n");
      model.setOption(qiro::SOLVER_PATH, solverDir);
      model.setOption(qiro::SOLVER_OUTPUT, 0);
      model.solve();
    } catch (const std::exception&) {
      // The slow solver gives no solution.
    }
  });
  // Until the solve has taken over SIGTERM.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (atDefault(SIGTERM) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (atDefault(SIGTERM)) {
    std::fprintf(stderr, "the solve never took SIGTERM over\n");
    solving.join();
    return 1;
  }

  int report[2];
  if (pipe(report) != 0) return 2;
  const pid_t child = fork();
  if (child == 0) {
    // What the child found, then it waits to be ended (or for SIGALRM,
    // should SIGTERM not end it).
    const char found[2] = {atDefault(SIGINT) ? 'd' : 'c', atDefault(SIGTERM) ? 'd' : 'c'};
    (void)!write(report[1], found, sizeof found);
    alarm(20);
    for (;;) pause();
  }
  close(report[1]);
  char found[2] = {'?', '?'};
  const bool read = ::read(report[0], found, sizeof found) == 2;
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  solving.join();

  int failures = 0;
  if (!read || found[0] != 'd' || found[1] != 'd') {
    std::fprintf(stderr, "the child found SIGINT %s and SIGTERM %s\n",
                 found[0] == 'd' ? "at its default" : "caught",
                 found[1] == 'd' ? "at its default" : "caught");
    ++failures;
  }
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) {
    std::fprintf(stderr, "the child did not end by SIGTERM (status %#x)\n", status);
    ++failures;
  }
  // The parent's solve went on: its dispositions are the program's again.
  if (!atDefault(SIGINT) || !atDefault(SIGTERM)) {
    std::fprintf(stderr, "the parent's dispositions were left changed\n");
    ++failures;
  }
  std::printf("forked child: %s\n", failures == 0 ? "ends by SIGTERM" : "wrong");
  return failures == 0 ? 0 : 1;
}
