#pragma once
// The solvers' libraries talk on standard output whatever their log level;
// this sends it elsewhere for one scope: into the given file, or nowhere.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace pelmora
