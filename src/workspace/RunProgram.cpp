// Starting an outside program without a shell and waiting for it.
#include "workspace/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

extern char** environ;

namespace core {

namespace {

// The signals on which a running program is stopped.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// The first stop signal that came while a program ran; 0 when none did.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}

bool ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// The caller's signal state while a program runs: SIGQUIT ignored, the stop
// signals caught, and SIGCHLD and the stop signals blocked on this thread
// (they are taken only while it waits); restored when it goes out of scope.
class SignalGuard {
 public:
  SignalGuard() {
    stopSignal = 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no restart: a wait returns at once
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    for (int i = 0; i < kStopSignalCount; ++i) {
      sigaction(kStopSignals[i], nullptr, &saved_[i]);
      if (ignored(saved_[i])) continue;
      caught_[i] = sigaction(kStopSignals[i], &stop, nullptr) == 0;
      sigaddset(&block, kStopSignals[i]);
    }
    pthread_sigmask(SIG_BLOCK, &block, &savedMask_);
    waitMask_ = savedMask_;
    sigaddset(&waitMask_, SIGCHLD);
  }
  ~SignalGuard() {
    sigaction(SIGQUIT, &savedQuit_, nullptr);
    for (int i = 0; i < kStopSignalCount; ++i)
      if (caught_[i]) sigaction(kStopSignals[i], &saved_[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  const sigset_t& savedMask() const noexcept { return savedMask_; }
  // The mask while waiting: the caller's, with SIGCHLD blocked.
  const sigset_t& waitMask() const noexcept { return waitMask_; }
  // The signals the program must get back at their default disposition:
  // those the caller did not ignore itself.
  sigset_t toDefault() const {
    sigset_t set;
    sigemptyset(&set);
    if (!ignored(savedQuit_)) sigaddset(&set, SIGQUIT);
    for (int i = 0; i < kStopSignalCount; ++i)
      if (!ignored(saved_[i])) sigaddset(&set, kStopSignals[i]);
    return set;
  }

 private:
  struct sigaction savedQuit_ {};
  struct sigaction saved_[kStopSignalCount]{};
  bool caught_[kStopSignalCount]{};
  sigset_t savedMask_{};
  sigset_t waitMask_{};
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

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// How long a stopped program's group has to end before it is killed.
constexpr double kStopGrace = 3.0;

// Waits for the program pid, the leader of its own process group, to end,
// and reaps it. A stop signal that comes meanwhile is sent on to the group,
// and SIGKILL follows after kStopGrace seconds; once the program has ended,
// what is left of a stopped group is killed too.
void waitFor(pid_t pid, const SignalGuard& signals, ProgramResult& result) {
  // Where the system has one, a descriptor that becomes readable when the
  // program ends; without one the wait looks every few milliseconds.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  double killAt = 0;
  bool killed = false;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      result.reason = std::strerror(errno);
      break;
    }
    if (info.si_pid == pid) break;
    if (result.stoppedOn == 0 && stopSignal != 0) {
      result.stoppedOn = stopSignal;
      ::kill(-pid, result.stoppedOn);
      killAt = now() + kStopGrace;
    } else if (result.stoppedOn != 0 && !killed && now() >= killAt) {
      ::kill(-pid, SIGKILL);
      killed = true;
    }
    // A stop signal taken by another thread of the process is seen at the
    // latest when the timeout ends.
    const long millis = result.stoppedOn != 0 || pidfd < 0 ? 20 : 250;
    const timespec timeout{0, millis * 1000000L};
    pollfd ended{pidfd, POLLIN, 0};
    ::ppoll(pidfd >= 0 ? &ended : nullptr, pidfd >= 0 ? 1 : 0, &timeout, &signals.waitMask());
  }
  if (pidfd >= 0) ::close(pidfd);
  if (result.stoppedOn != 0) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (result.reason.empty()) result.reason = std::strerror(errno);
      return;
    }
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

ProgramResult spawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                           bool showOutput) {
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
  if (error == 0) error = posix_spawnattr_setpgroup(&setup.attr_, 0);
  if (error == 0)
    error = posix_spawnattr_setflags(
        &setup.attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  if (error == 0)
    error = posix_spawn(&pid, path.c_str(), &setup.actions_, &setup.attr_, args.data(), environ);
  if (error != 0) {
    result.reason = std::strerror(error);
    return result;
  }
  result.started = true;
  waitFor(pid, signals, result);
  return result;
}

}  // namespace

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& argv,
                         bool showOutput) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const ProgramResult result = spawnAndWait(path, argv, showOutput);
  // The caller's handling of the signal, now that its program is gone.
  if (result.stoppedOn == SIGTERM || result.stoppedOn == SIGHUP) {
    std::fflush(nullptr);
    std::raise(result.stoppedOn);
  }
  return result;
}

}  // namespace core
