#pragma once
// Standard output of the solver programs. The solvers' libraries talk on it
// whatever their log level: StdoutAside sends it elsewhere for one scope,
// into the given file or nowhere. quit ends a program that cannot go on.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelmora {

class StdoutAside {
 public:
  explicit StdoutAside(std::FILE* into = nullptr) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int target = into ? dup(fileno(into)) : open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    if (target >= 0) close(target);
  }
  ~StdoutAside() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutAside(const StdoutAside&) = delete;
  StdoutAside& operator=(const StdoutAside&) = delete;

 private:
  int saved_ = -1;
};

// Writes "PROGRAM: MESSAGE" on standard error, after what standard output
// holds, and ends the program with status 1.
[[noreturn]] inline void quit(const char* program, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  std::exit(1);
}

}  // namespace pelmora
