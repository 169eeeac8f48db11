// Starting an outside program without a shell and waiting for it.
#include "workspace/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <iostream>
#include <mutex>

#include "workspace/Utilities.h"

extern char** environ;

namespace core {

namespace {

// The signals on which a running program is stopped.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];

// The last stop signal that came while programs ran, and how many came:
// a program is stopped when the count moved while it ran. Each stop signal
// is also counted on its own, so that every one that came is passed on to
// the caller once the programs are over.
std::atomic<int> stopSignal{0};
std::atomic<unsigned> stopCount{0};
std::atomic<unsigned> stopsOf[kStopSignalCount]{};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

int stopIndex(int signal) noexcept {
  for (int i = 0; i < kStopSignalCount; ++i)
    if (kStopSignals[i] == signal) return i;
  return -1;
}

extern "C" void onStopSignal(int signal) {
  const int i = stopIndex(signal);
  if (i >= 0) stopsOf[i].fetch_add(1, std::memory_order_relaxed);
  stopSignal.store(signal, std::memory_order_relaxed);
  stopCount.fetch_add(1, std::memory_order_release);
}

bool ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Whether two dispositions are the same: handler, flags and mask.
bool sameAction(const struct sigaction& a, const struct sigaction& b) {
  if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO) || a.sa_flags != b.sa_flags)
    return false;
  if ((a.sa_flags & SA_SIGINFO) != 0 ? a.sa_sigaction != b.sa_sigaction
                                     : a.sa_handler != b.sa_handler)
    return false;
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&a.sa_mask, s) != sigismember(&b.sa_mask, s)) return false;
  return true;
}

bool handles(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

// Sets signal's disposition to action and keeps, in installed, the one in
// force afterwards as the system reports it (which is what a later look
// sees while nobody else changed it); false when it could not be set.
bool install(int signal, const struct sigaction& action, struct sigaction& installed) {
  return sigaction(signal, &action, nullptr) == 0 && sigaction(signal, nullptr, &installed) == 0;
}

// Puts saved back as signal's disposition when the one in force is still
// installed, the library's own; answers whether it did.
bool restoreIfOurs(int signal, const struct sigaction& installed,
                   const struct sigaction& saved) noexcept {
  struct sigaction now {};
  if (sigaction(signal, nullptr, &now) != 0 || !sameAction(now, installed)) return false;
  return sigaction(signal, &saved, nullptr) == 0;
}

// The process's dispositions while programs run, for any number of threads
// running programs at once: the first program to start saves what it finds
// and installs the library's (SIGCHLD at its default, the stop signals
// caught unless they are ignored), the last to end puts back what was saved
// wherever the library's disposition is still in force and passes on the
// stop signals that came meanwhile (passOn). A count under a lock decides
// which is which.
class ProcessSignals {
 public:
  // The dispositions found before the first of the running programs.
  struct Saved {
    struct sigaction child {};
    struct sigaction stop[kStopSignalCount]{};
  };

  // Takes a share; answers the saved dispositions and the count of stop
  // signals so far.
  static Saved acquire(unsigned& stopsSoFar) {
    const std::lock_guard<std::mutex> hold(lock());
    State& s = state();
    if (!s.forkHandled) {
      ::pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild);
      s.forkHandled = true;
    }
    if (s.holders++ == 0) install(s);
    stopsSoFar = stopCount.load(std::memory_order_acquire);
    return s.saved;
  }
  // Notes that a program was stopped on signal: the ones of its kind that
  // came so far are told by the stopped run, when its caller's thread
  // takes that signal (callerMask does not block it). A thread that blocks
  // it leaves it to the others: the signal is passed on to the process
  // all the same.
  static void noteStopped(int signal, const sigset_t& callerMask) {
    const int i = stopIndex(signal);
    if (i < 0 || sigismember(&callerMask, signal) == 1) return;
    const std::lock_guard<std::mutex> hold(lock());
    state().stoppedAt[i] = stopsOf[i].load(std::memory_order_relaxed);
  }
  // Gives the share back; the last share passes the stop signals on.
  static void release() noexcept {
    const std::lock_guard<std::mutex> hold(lock());
    State& s = state();
    if (--s.holders != 0) return;
    restore(s, true);
    passOn(s);
  }

 private:
  struct State {
    int holders = 0;
    Saved saved;
    // The library's dispositions as installed, where installed.
    Saved ours;
    bool childSet = false;
    bool caught[kStopSignalCount]{};
    // Per stop signal, the count of them when the last were passed on, and
    // when a program was last stopped on one.
    unsigned passed[kStopSignalCount]{};
    unsigned stoppedAt[kStopSignalCount]{};
    bool forkHandled = false;
  };
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static State& state() {
    static State s;
    return s;
  }
  static void install(State& s) {
    // An ignored SIGCHLD would reap the program unseen, and a handler may
    // reap it before its status is collected: neither while it runs.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    s.childSet = sigaction(SIGCHLD, nullptr, &s.saved.child) == 0 &&
                 core::install(SIGCHLD, fallback, s.ours.child);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = 0;  // no restart: a wait returns at once
    for (int i = 0; i < kStopSignalCount; ++i) {
      s.passed[i] = s.stoppedAt[i] = stopsOf[i].load(std::memory_order_relaxed);
      s.caught[i] = sigaction(kStopSignals[i], nullptr, &s.saved.stop[i]) == 0 &&
                    !ignored(s.saved.stop[i]) &&
                    core::install(kStopSignals[i], stop, s.ours.stop[i]);
    }
  }
  // Puts back the saved dispositions where the library's are in force;
  // then, when told, what SIGCHLD would have done meanwhile.
  static void restore(State& s, bool tell) noexcept {
    for (int i = 0; i < kStopSignalCount; ++i)
      if (s.caught[i]) restoreIfOurs(kStopSignals[i], s.ours.stop[i], s.saved.stop[i]);
    if (s.childSet && restoreIfOurs(SIGCHLD, s.ours.child, s.saved.child) && tell)
      tellChildren(s.saved.child);
  }
  // With the caller's dispositions back in force: each stop signal that
  // came while the library's were is sent again to the process, once for
  // the signals of a kind that came (the system, too, keeps one of a kind
  // pending), so that none is lost, also one that came after its program
  // had ended. A Ctrl-C that stopped a program is told by that run when
  // its thread takes SIGINT (noteStopped); it is sent again only to a
  // caller that handles SIGINT itself. SIGTERM and SIGHUP are always sent:
  // a caller that does not catch them ends as it would have, after its
  // programs. Sent to the process, not to this thread, the signal goes
  // where it would have gone without the library: to a thread that does
  // not block it, or to this one once its mask is put back; a thread that
  // blocks it for good would otherwise drop it when it ends. What was
  // written goes first, as the signal may end the process at once.
  static void passOn(State& s) noexcept {
    bool flushed = false;
    for (int i = 0; i < kStopSignalCount; ++i) {
      if (!s.caught[i]) continue;
      const unsigned came = stopsOf[i].load(std::memory_order_relaxed);
      if (came == s.passed[i]) continue;
      const bool told = s.stoppedAt[i] == came;
      s.passed[i] = came;
      struct sigaction now {};
      if (kStopSignals[i] == SIGINT && told &&
          (sigaction(SIGINT, nullptr, &now) != 0 || !handles(now)))
        continue;
      if (!flushed) std::fflush(nullptr);
      flushed = true;
      ::kill(::getpid(), kStopSignals[i]);
    }
  }
  // A child forked while programs run (by another thread) runs none of
  // them: it gets the dispositions the process had before them, which the
  // library would otherwise keep in it for good. The lock is held over the
  // fork, so that the child finds the state whole.
  static void beforeFork() noexcept { lock().lock(); }
  static void afterForkInParent() noexcept { lock().unlock(); }
  static void afterForkInChild() noexcept {
    State& s = state();
    if (s.holders > 0) {
      restore(s, false);
      s.holders = 0;
    }
    lock().unlock();
  }
  // What SIGCHLD would have done for the children of the caller that ended
  // while it was at its default (no program of the library is left then).
  static void tellChildren(const struct sigaction& restored) noexcept {
    bool ended = false;
    if (ignored(restored) || (restored.sa_flags & SA_NOCLDWAIT) != 0) {
      while (::waitpid(-1, nullptr, WNOHANG) > 0) ended = true;
    } else {
      siginfo_t info{};
      ended = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    }
    if (ended && handles(restored)) ::kill(::getpid(), SIGCHLD);
  }
};

// The caller's signal state while its program runs: a share of the
// process's dispositions (ProcessSignals), and SIGCHLD and the stop signals
// blocked on this thread (they are taken only while it waits); given back
// when it goes out of scope.
class SignalGuard {
 public:
  SignalGuard() : saved_(ProcessSignals::acquire(stopsAtStart_)) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    for (int i = 0; i < kStopSignalCount; ++i)
      if (!ignored(saved_.stop[i])) sigaddset(&block, kStopSignals[i]);
    pthread_sigmask(SIG_BLOCK, &block, &savedMask_);
    waitMask_ = savedMask_;
    sigaddset(&waitMask_, SIGCHLD);
  }
  ~SignalGuard() {
    ProcessSignals::release();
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
    for (int i = 0; i < kStopSignalCount; ++i)
      if (!ignored(saved_.stop[i])) sigaddset(&set, kStopSignals[i]);
    return set;
  }
  // The stop signal that came since this program started; 0 when none did.
  int stopSince() const noexcept {
    if (stopCount.load(std::memory_order_acquire) == stopsAtStart_) return 0;
    return stopSignal.load(std::memory_order_relaxed);
  }

 private:
  unsigned stopsAtStart_ = 0;
  ProcessSignals::Saved saved_;
  sigset_t savedMask_{};
  sigset_t waitMask_{};
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// How long a stopped program's group has to end before it is killed.
constexpr double kStopGrace = 3.0;

// The program's standard error, read from a pipe as it comes: shown on the
// caller's standard error when asked, and its end kept, from which the last
// line is taken.
class ErrorStream {
 public:
  ErrorStream(int fd, bool show) : fd_(fd), show_(show) {}
  ~ErrorStream() {
    if (fd_ >= 0) ::close(fd_);
  }
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;

  int fd() const noexcept { return fd_; }
  // Reads what is there now, without waiting.
  void take() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // At the end (0) the descriptor is done with; otherwise nothing is
        // there now.
        if (n == 0) {
          ::close(fd_);
          fd_ = -1;
        }
        return;
      }
      if (show_) {
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), stderr);
        std::fflush(stderr);
      }
      tail_.append(buffer, static_cast<std::size_t>(n));
      if (tail_.size() > kKept) tail_.erase(0, tail_.size() - kKept);
    }
  }
  bool open() const noexcept { return fd_ >= 0; }
  // The last line that holds more than blanks, without its line end; empty
  // when there is none.
  std::string lastLine() const {
    std::size_t end = tail_.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return std::string();
    const std::size_t begin = tail_.find_last_of('\n', end);
    std::string line = tail_.substr(begin == std::string::npos ? 0 : begin + 1,
                                    end + 1 - (begin == std::string::npos ? 0 : begin + 1));
    if (line.size() > kLongestLine) line = line.substr(0, kLongestLine) + "...";
    return line;
  }

 private:
  static constexpr std::size_t kKept = 8192;
  static constexpr std::size_t kLongestLine = 1000;
  int fd_;
  bool show_;
  std::string tail_;
};

// Waits for the program pid, the leader of its own process group, to end,
// and reaps it, reading its standard error meanwhile. A stop signal that
// comes meanwhile is sent on to the group, and SIGKILL follows after
// kStopGrace seconds; once the program has ended, what is left of a stopped
// group is killed too.
void waitFor(pid_t pid, const SignalGuard& signals, ErrorStream& errors, ProgramResult& result) {
  // Where the system has one, a descriptor that becomes readable when the
  // program ends; without one the wait looks every few milliseconds.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  double killAt = 0;
  bool killed = false;
  for (;;) {
    if (errors.open()) errors.take();
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
      if (errno == EINTR) continue;
      // Another part of the process waited for it first.
      if (errno == ECHILD) {
        result.statusLost = true;
      } else {
        result.reason = std::strerror(errno);
      }
      break;
    }
    if (info.si_pid == pid) break;
    if (result.stoppedOn == 0 && signals.stopSince() != 0) {
      result.stoppedOn = signals.stopSince();
      ProcessSignals::noteStopped(result.stoppedOn, signals.savedMask());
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
    pollfd watched[2];
    nfds_t count = 0;
    if (pidfd >= 0) watched[count++] = pollfd{pidfd, POLLIN, 0};
    if (errors.open()) watched[count++] = pollfd{errors.fd(), POLLIN, 0};
    ::ppoll(count > 0 ? watched : nullptr, count, &timeout, &signals.waitMask());
  }
  if (pidfd >= 0) ::close(pidfd);
  if (result.statusLost) {
    if (errors.open()) errors.take();
    return;
  }
  if (result.stoppedOn != 0) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    if (errno == ECHILD && result.reason.empty()) {
      result.statusLost = true;
    } else if (result.reason.empty()) {
      result.reason = std::strerror(errno);
    }
    if (errors.open()) errors.take();
    return;
  }
  // What the program wrote last; a child of it that still holds the pipe is
  // not waited for.
  if (errors.open()) errors.take();
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// What the started process does before it becomes the program, all
// prepared beforehand: it shares the caller's memory until then (vfork), so
// it only makes system calls, and writes nothing but failure.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  // The write end of the standard error pipe, at 3 or above.
  int errorFd;
  bool showOutput;
  pid_t parent;
  // Set to their default besides every caught signal.
  sigset_t toDefault;
  // The program's signal mask.
  sigset_t mask;
  // The directory it starts in (-1: the caller's).
  int directory;
  // The error of the step that failed; 0 when the program was started.
  volatile int failure;
};

[[noreturn]] void childFails(ChildPlan& plan) noexcept {
  plan.failure = errno != 0 ? errno : EINVAL;
  ::_exit(127);
}

// Puts /dev/null (opened with flags) at target; false when that fails.
bool devNullAt(int target, int flags) noexcept {
  const int fd = ::open("/dev/null", flags);
  if (fd < 0) return false;
  if (fd == target) return true;
  const bool moved = ::dup2(fd, target) == target;
  ::close(fd);
  return moved;
}

// In the started process: every caught signal back at its default before
// any can come (a handler would run in the caller's memory), the signals
// of plan.toDefault too, a process group of its own, ended with the thread
// that started it (after a check that this thread's process is still there:
// it may have gone between the start and the request), /dev/null as
// standard input (and output unless shown), the pipe as standard error,
// the caller's signal mask, and the program.
[[noreturn]] void startProgram(ChildPlan& plan) noexcept {
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    struct sigaction now {};
    if (::sigaction(s, nullptr, &now) != 0) continue;
    if (handles(now) || sigismember(&plan.toDefault, s) == 1) {
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      sigemptyset(&fallback.sa_mask);
      ::sigaction(s, &fallback, nullptr);
    }
  }
  if (::setpgid(0, 0) != 0) childFails(plan);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFails(plan);
  if (::getppid() != plan.parent) ::_exit(127);
  if (!devNullAt(STDIN_FILENO, O_RDONLY)) childFails(plan);
  if (!plan.showOutput && !devNullAt(STDOUT_FILENO, O_WRONLY)) childFails(plan);
  if (::dup2(plan.errorFd, STDERR_FILENO) != STDERR_FILENO) childFails(plan);
  if (plan.directory >= 0 && ::fchdir(plan.directory) != 0) childFails(plan);
  ::pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  ::execve(plan.path, plan.argv, plan.envp);
  childFails(plan);
}

// Starts the program described by plan; its process id, or -1 with reason
// set.
pid_t start(ChildPlan& plan, std::string& reason) {
  // No handler may run in the started process before it has put the
  // signals back at their defaults: all are blocked over the start.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  plan.failure = 0;
  const pid_t pid = ::vfork();
  if (pid == 0) startProgram(plan);
  const int startError = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    reason = std::strerror(startError);
    return -1;
  }
  if (plan.failure != 0) {
    // It ended without becoming the program.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reason = std::strerror(plan.failure);
    return -1;
  }
  return pid;
}

ProgramResult spawnAndWait(const std::string& path, const std::vector<std::string>& argv,
                           bool showOutput, int directory) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  ProgramResult result;
  // The program's standard error comes through a pipe, so that its last
  // line is known whatever the output setting. Its ends lie above the
  // standard descriptors, which the program's set-up replaces.
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  for (int& end : pipeEnds) {
    if (end > STDERR_FILENO) continue;
    const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(end);
    end = moved;
  }
  ErrorStream errors(pipeEnds[0], showOutput);
  struct WriteEnd {
    int fd;
    ~WriteEnd() {
      if (fd >= 0) ::close(fd);
    }
  } writeEnd{pipeEnds[1]};
  if (errors.fd() < 0 || writeEnd.fd < 0) {
    result.reason = std::strerror(errno);
    return result;
  }
  ::fcntl(errors.fd(), F_SETFL, O_NONBLOCK);
  SignalGuard signals;
  ChildPlan plan{path.c_str(), args.data(), environ, writeEnd.fd, showOutput, ::getpid(),
                 signals.toDefault(), signals.savedMask(), directory, 0};
  const pid_t pid = start(plan, result.reason);
  if (pid < 0) return result;
  result.started = true;
  // Only the program holds the write end now: the pipe ends when it does.
  ::close(writeEnd.fd);
  writeEnd.fd = -1;
  waitFor(pid, signals, errors, result);
  result.lastLine = errors.lastLine();
  return result;
}

}  // namespace

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& argv,
                         bool showOutput, int directory) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  if (directory >= 0 && !path.starts_with('/')) {
    const std::string here = currentDirectory();
    if (here.empty()) {
      ProgramResult result;
      result.reason = "the current directory cannot be determined";
      return result;
    }
    return spawnAndWait(joinPath(here, path), argv, showOutput, directory);
  }
  return spawnAndWait(path, argv, showOutput, directory);
}

}  // namespace core
