#pragma once
// The whole text of a model file, as the solver programs' readers take it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace pelmora {

// The directory of path, opened once for the run and then kept open, and
// the last component of path: every file of a solve (the model, the names
// files beside it, the solution) is opened relative to that descriptor, so
// that all of them lie in the directory that was opened first, whatever is
// renamed or linked on the way to it meanwhile. dir is -1, errno set, when
// the directory cannot be opened.
struct InDirectory {
  int dir;
  std::string leaf;
};
inline InDirectory inDirectoryOf(const std::string& path) {
  static std::string openedName;
  static int opened = -1;
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (opened >= 0 && directory == openedName) return {opened, leaf};
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {-1, leaf};
  if (opened >= 0) ::close(opened);
  opened = fd;
  openedName = directory;
  return {fd, leaf};
}

// Opens path relative to the directory inDirectoryOf keeps, never through
// a symbolic link at its last component; -1, errno set, when it cannot.
inline int openInDirectory(const std::string& path, int flags, mode_t mode = 0) {
  const InDirectory at = inDirectoryOf(path);
  if (at.dir < 0) return -1;
  return ::openat(at.dir, at.leaf.c_str(), flags | O_NOFOLLOW, mode);
}

// What the mode of a file that is not a regular one says it is.
inline const char* fileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
  if (S_ISSOCK(mode)) return "it is a socket";
  return "it is not a regular file";
}

// Reads the regular file at path (opened by openInDirectory) into text, no more than the size it has
// when opened; false with "cannot read PATH: REASON" in error when it
// cannot be opened or read, or is anything but a regular file (a FIFO or
// a device is opened without waiting and refused, never read). With
// identity, the device and inode of what was read.
inline bool readFileText(const std::string& path, std::string& text, std::string& error,
                         struct stat* identity = nullptr) {
  text.clear();
  const auto fail = [&](const std::string& reason) {
    error = "cannot read " + path + ": " + reason;
    return false;
  };
  const int fd = openInDirectory(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(std::strerror(code));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(fileKind(st.st_mode));
  }
  if (identity != nullptr) *identity = st;
  // Reads wait for the disk again, as for any file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(fd);
    return fail(std::strerror(code));
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > text.max_size()) {
    ::close(fd);
    return fail("it is too large to hold in memory");
  }
  try {
    text.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return fail("it is too large to hold in memory");
  }
  // A file that grows meanwhile is read up to its size at the open; one
  // that shrinks, to its end.
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      text.clear();
      return fail(std::strerror(code));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return true;
}

// The line of text that starts at pos, without its line end ("\n" or
// "\r\n"); pos moves past it. The caller checks pos < text.size() first.
inline std::string_view takeLine(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace pelmora
