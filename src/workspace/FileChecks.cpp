#include "workspace/FileChecks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

// What a file that is not regular is, for a message; nullptr for a regular
// file (and a symbolic link, which lstat shows).
const char* kindOf(mode_t mode) {
  if (S_ISREG(mode) || S_ISLNK(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

using ReadFiles = std::vector<std::pair<FileIdentity, std::string>>;

// Refuses, with code and "cannot VERB 'PATH': ...", a file that is not
// regular or that is one of readFiles.
void refuse(const struct stat& st, const std::string& path, const char* verb, int code,
            const ReadFiles& readFiles) {
  if (const char* kind = kindOf(st.st_mode))
    throw Exception(code, std::string("cannot ") + verb + " '" + path + "': it is " + kind);
  const FileIdentity id{st.st_dev, st.st_ino};
  for (const auto& [file, name] : readFiles)
    if (file == id)
      throw Exception(code,
                      std::string("cannot ") + verb + " '" + path + "': it is the model file " + name);
}

// Clears O_NONBLOCK of an open descriptor.
void blockingAgain(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

bool fileIdentity(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

FileLock::~FileLock() { release(); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FileLock::release() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::FILE* openRegularForReading(const std::string& path) {
  checkFileName(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw Exception(IOReadError, "can not open the file '" + path + "'");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Exception(IOReadError, "cannot read '" + path + "': it is " +
                                     (kindOf(st.st_mode) ? kindOf(st.st_mode) : "not a regular file"));
  }
  blockingAgain(fd);
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) {
    ::close(fd);
    throw Exception(IOReadError, "can not open the file '" + path + "'");
  }
  return file;
}

std::FILE* openCheckedForWriting(const std::string& path, const ReadFiles& readFiles,
                                 FileLock* lock) {
  checkFileName(path);
  // Looked at first, so that a FIFO is never opened and the message says
  // what is there; looked at again once open, in case it changed.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) refuse(st, path, "write", IOWriteError, readFiles);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(errno));
  try {
    if (::fstat(fd, &st) != 0)
      throw Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(errno));
    refuse(st, path, "write", IOWriteError, readFiles);
    if (lock != nullptr) {
      // Another run holds the file: wait for it, unless a Ctrl-C comes.
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
          throw Exception(IOWriteError, "cannot lock '" + path + "': " + std::strerror(errno));
        if (takeInterrupt()) throw Exception(InterruptedError, "interrupted");
      }
      const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (held < 0)
        throw Exception(IOWriteError, "cannot lock '" + path + "': " + std::strerror(errno));
      *lock = FileLock(held);
    }
    if (::ftruncate(fd, 0) != 0)
      throw Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(errno));
  } catch (...) {
    ::close(fd);
    throw;
  }
  blockingAgain(fd);
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    throw Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(error));
  }
  return file;
}

void removeChecked(const std::string& path, const ReadFiles& readFiles) {
  checkFileName(path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  refuse(st, path, "remove", IOWriteError, readFiles);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw Exception(IOWriteError, "cannot remove '" + path + "': " + std::strerror(errno));
}

}  // namespace core
