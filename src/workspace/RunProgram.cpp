// Starting an outside program without a shell and waiting for it.
#include "workspace/RunProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

extern char** environ;

namespace core {

namespace {

// The caller's signal state while a program runs: SIGINT and SIGQUIT
// ignored, SIGCHLD blocked; restored when it goes out of scope.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    sigprocmask(SIG_BLOCK, &block, &savedMask_);
  }
  ~SignalGuard() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
    sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  const sigset_t& savedMask() const noexcept { return savedMask_; }
  // The signals the program must get back at their default disposition:
  // those the caller did not ignore itself.
  sigset_t toDefault() const {
    sigset_t set;
    sigemptyset(&set);
    if (savedInt_.sa_handler != SIG_IGN) sigaddset(&set, SIGINT);
    if (savedQuit_.sa_handler != SIG_IGN) sigaddset(&set, SIGQUIT);
    return set;
  }

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
  sigset_t savedMask_{};
};

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& argv,
                         bool showOutput) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  ProgramResult result;
  SignalGuard signals;
  SpawnSetup setup;
  int error = posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null",
                                               O_RDONLY, 0);
  if (error == 0 && !showOutput) {
    error = posix_spawn_file_actions_addopen(&setup.actions_, STDOUT_FILENO, "/dev/null",
                                             O_WRONLY, 0);
    if (error == 0)
      error = posix_spawn_file_actions_addopen(&setup.actions_, STDERR_FILENO, "/dev/null",
                                               O_WRONLY, 0);
  }
  const sigset_t toDefault = signals.toDefault();
  if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attr_, &toDefault);
  if (error == 0) error = posix_spawnattr_setsigmask(&setup.attr_, &signals.savedMask());
  if (error == 0)
    error = posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (error == 0)
    error = posix_spawn(&pid, path.c_str(), &setup.actions_, &setup.attr_, args.data(), environ);
  if (error != 0) {
    result.reason = std::strerror(error);
    return result;
  }
  result.started = true;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.reason = std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace core
