#pragma once
// The solution file a solver program writes, opened so that the name it is
// given decides what is written: a symbolic link at that name is never
// followed, and only a regular file (or none) is written over.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace pelmora {

// Opens PATH for writing, created or emptied; -1 with the reason in reason
// when it is a symbolic link, not a regular file or cannot be opened.
inline int openOutput(const std::string& path, std::string& reason) {
  // Not emptied before it is known to be a regular file; without blocking,
  // so that a FIFO nobody reads is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                                          O_NOCTTY, 0666);
  if (fd < 0) {
    const int error = errno;
    // A link at the name (also one put elsewhere since); not a loop of
    // links in the directories above it.
    struct stat st {};
    if (error == ELOOP && !(::lstat(path.c_str(), &st) != 0 && errno == ELOOP))
      reason = "it is a symbolic link";
    else if (error == ENXIO)
      reason = "it is not a regular file";
    else
      reason = std::strerror(error);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
    ::close(fd);
    return -1;
  }
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, O_WRONLY) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace pelmora
