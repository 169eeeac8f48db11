#pragma once
// Standard output of the solver programs. The solvers' libraries talk on it
// whatever their log level: StdoutAside sends it elsewhere for one scope,
// into the given file or nowhere. restoreStdout sends it back for good,
// from any thread (the watchdog's message must be seen while a solve has
// it aside). quit ends a program that cannot go on.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace pelmora {

namespace stdout_detail {
// The lock over the swaps of standard output; a copy of it as the program
// got it, made by the first aside and never closed; whether it was
// restored for good.
inline std::mutex& lock() {
  static std::mutex m;
  return m;
}
inline int& original() {
  static int fd = -1;
  return fd;
}
inline bool& restored() {
  static bool done = false;
  return done;
}
}  // namespace stdout_detail

class StdoutAside {
 public:
  explicit StdoutAside(std::FILE* into = nullptr) {
    std::lock_guard hold(stdout_detail::lock());
    if (stdout_detail::restored()) return;
    std::fflush(stdout);
    if (stdout_detail::original() < 0) stdout_detail::original() = dup(STDOUT_FILENO);
    saved_ = dup(STDOUT_FILENO);
    const int target = into ? dup(fileno(into)) : open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);
  }
  ~StdoutAside() {
    std::lock_guard hold(stdout_detail::lock());
    std::fflush(stdout);
    if (saved_ < 0) return;
    if (!stdout_detail::restored()) dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutAside(const StdoutAside&) = delete;
  StdoutAside& operator=(const StdoutAside&) = delete;

 private:
  int saved_ = -1;
};

// Sends standard output back to where the program got it, whatever asides
// are in force; asides made or ended later leave it there.
inline void restoreStdout() {
  std::lock_guard hold(stdout_detail::lock());
  std::fflush(stdout);  // what was written aside stays aside
  stdout_detail::restored() = true;
  if (stdout_detail::original() >= 0) dup2(stdout_detail::original(), STDOUT_FILENO);
}

// Writes "PROGRAM: MESSAGE" on standard error, after what standard output
// holds, and ends the program with status 1.
[[noreturn]] inline void quit(const char* program, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(1);
}

}  // namespace pelmora
