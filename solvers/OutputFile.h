#pragma once
// The solution file a solver program writes, opened so that the name it is
// given decides what is written: a symbolic link at that name is never
// followed, and only a regular file (or none) is written over; and written
// whole or not at all: a write that fails leaves no part of a solution.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "FileText.h"

namespace pelmora {

// Opens PATH for writing, created or emptied; -1 with the reason in reason
// when it is a symbolic link, not a regular file or cannot be opened.
inline int openOutput(const std::string& path, std::string& reason) {
  // Not emptied before it is known to be a regular file; without blocking,
  // so that a FIFO nobody reads is refused rather than waited on.
  // In the directory the model was read from (openInDirectory).
  const int fd =
      openInDirectory(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP)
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

// Writes size bytes of data through fd; 0, or the errno of the write that
// failed.
inline int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Copies what the file of descriptor from holds, from its start, through
// fd; 0, or the errno of the read or write that failed.
inline int copyAll(int from, int fd) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (const int error = writeAll(fd, buffer, static_cast<std::size_t>(n))) return error;
    at += n;
  }
}

// Ends the solution file at path written through fd (openOutput's): its
// data is synced to the disk and fd closed. When that fails, or error (the
// errno of an earlier write) says a write failed, the file is emptied and
// its name removed while it still names that file, so that no part of a
// solution is left; the reason is returned. Empty when the file is whole.
inline std::string closeOutput(int fd, const std::string& path, int error) {
  if (error == 0 && ::fdatasync(fd) != 0 && errno != EINVAL) error = errno;
  struct stat opened {};
  const bool known = ::fstat(fd, &opened) == 0;
  // Emptied first: a name given to the file meanwhile keeps nothing of it.
  if (error != 0) {
    const int emptied = ::ftruncate(fd, 0);
    (void)emptied;
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return "";
  struct stat named {};
  const InDirectory at = inDirectoryOf(path);
  if (known && at.dir >= 0 &&
      ::fstatat(at.dir, at.leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
    ::unlinkat(at.dir, at.leaf.c_str(), 0);
  return std::strerror(error);
}

}  // namespace pelmora
