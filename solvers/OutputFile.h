#pragma once
// The solution file a solver program writes: always a new file of its own.
// It is written under a private name beside the name it is given (mode
// 0600, made with O_EXCL, never through a link) and renamed over that name
// only once it is whole, so that no existing file is ever written in place
// (another user's file put at the name is replaced, never written into),
// and a write that fails leaves no part of a solution. What is at the name
// is looked at first: a symbolic link, or anything but a regular file the
// user could write, is refused.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "FileText.h"

namespace pelmora {

// The solution file being written: the descriptor of the new file, its
// private name and the name it takes once whole, both in the directory
// inDirectoryOf keeps.
struct Output {
  int fd = -1;
  std::string path;
  std::string temporary;
};

// The permissions a file made now with 0666 gets: 0666 less the umask,
// read from the process status (which leaves the umask as it is); where
// that cannot be read, set and put back.
inline mode_t newFileMode() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int mask = 0;
    bool known = false;
    while (!known && std::fgets(line, sizeof line, status) != nullptr)
      known = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (known) return 0666 & ~static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return 0666 & ~mask;
}

// Opens a new file for the solution file at path (out); false with the
// reason in reason when something but a regular file is at path (a
// symbolic link: "it is a symbolic link"), the user could not write the
// file there, or no new file can be made beside it.
inline bool openOutput(const std::string& path, Output& out, std::string& reason) {
  out = Output{-1, path, std::string()};
  const InDirectory at = inDirectoryOf(path);
  if (at.dir < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstatat(at.dir, at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      reason = "it is a symbolic link";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      reason = "it is not a regular file";
      return false;
    }
    if (::faccessat(at.dir, at.leaf.c_str(), W_OK, AT_EACCESS) != 0) {
      reason = std::strerror(errno);
      return false;
    }
  }
  // A name of its own beside the file's, tried afresh while one is taken;
  // a name too long to be extended gets a short one.
  const std::string stem = at.leaf.size() + 32 <= NAME_MAX ? at.leaf : std::string("sol");
  for (unsigned attempt = 0;; ++attempt) {
    out.temporary = "." + stem + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(attempt) + ".tmp";
    out.fd = ::openat(at.dir, out.temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (out.fd >= 0) return true;
    if (errno != EEXIST || attempt >= 100) {
      reason = std::strerror(errno);
      out.temporary.clear();
      return false;
    }
  }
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

// Ends the solution file written through out.fd (openOutput's): its data
// is synced to the disk, it is given the permissions of a new file (0666
// less the umask) and renamed over its name. When that fails, or error (the
// errno of an earlier write) says a write failed, the new file is removed
// and what is at the name stays as it was; the reason is returned. Empty
// when the file is whole and in place.
inline std::string closeOutput(Output& out, int error) {
  if (out.fd < 0) return std::strerror(error != 0 ? error : EBADF);
  if (error == 0 && ::fdatasync(out.fd) != 0 && errno != EINVAL) error = errno;
  if (error == 0 && ::fchmod(out.fd, newFileMode()) != 0) error = errno;
  if (::close(out.fd) != 0 && error == 0 && errno != EINTR) error = errno;
  out.fd = -1;
  const InDirectory at = inDirectoryOf(out.path);
  if (at.dir < 0) return std::strerror(error != 0 ? error : errno);
  if (error == 0 && ::renameat(at.dir, out.temporary.c_str(), at.dir, at.leaf.c_str()) != 0)
    error = errno;
  if (error == 0) return "";
  ::unlinkat(at.dir, out.temporary.c_str(), 0);
  return std::strerror(error);
}

}  // namespace pelmora
