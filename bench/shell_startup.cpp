// Start-up of the qiro program, whole processes timed from spawn to exit:
//   shell_startup QIRO [RUNS]
// Three cases of RUNS runs each (200 by default): "qiro -v"; "qiro" reading
// an empty standard input under a HOME without a history file; and the same
// with a history file of 65,535 lines of 80 characters. Prints the median
// and the maximum wall time per run and the median and maximum peak RSS of
// the process, after the bare cost of starting a program (/bin/true).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchUtil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  double ms = 0;
  long rssKb = 0;
};

// Runs argv with standard input, output and error on /dev/null and HOME set
// to home; exits the benchmark when the program fails.
Run runOnce(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("HOME=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back("HOME=" + home);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  bench::Timer timer;
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "shell_startup: cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  Run run{timer.seconds() * 1e3, usage.ru_maxrss};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "shell_startup: %s did not exit with 0\n", argv[0]);
    std::exit(1);
  }
  return run;
}

void report(const char* name, const std::vector<std::string>& args, const std::string& home,
            int runs) {
  std::vector<double> ms;
  std::vector<long> rss;
  for (int i = 0; i < runs; ++i) {
    const Run run = runOnce(args, home);
    ms.push_back(run.ms);
    rss.push_back(run.rssKb);
  }
  std::sort(ms.begin(), ms.end());
  std::sort(rss.begin(), rss.end());
  std::printf("shell_startup %-12s runs=%d median=%.2fms max=%.2fms rss_median=%ldKB rss_max=%ldKB\n",
              name, runs, ms[ms.size() / 2], ms.back(), rss[rss.size() / 2], rss.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_startup QIRO [RUNS]\n");
    return 2;
  }
  const std::string qiro = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
  if (runs < 1) {
    std::fprintf(stderr, "shell_startup: RUNS must be positive\n");
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("qiro-startup-" + std::to_string(getpid()));
  const fs::path empty = dir / "empty", full = dir / "history";
  fs::create_directories(empty);
  fs::create_directories(full);
  {
    std::ofstream history(full / ".qiro.history", std::ios::binary);
    std::string line(80, '-');
    for (int i = 0; i < 65535; ++i) {
      const std::string number = std::to_string(i);
      line.replace(0, number.size(), number);
      history << line << '\n';
    }
  }

  report("bare_process", {"/bin/true"}, empty.string(), runs);
  report("version", {qiro, "-v"}, empty.string(), runs);
  report("empty_input", {qiro}, empty.string(), runs);
  report("history", {qiro}, full.string(), runs);
  fs::remove_all(dir);
  return 0;
}
