#include "workspace/FileChecks.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <random>
#include <cstring>
#include <mutex>
#include <utility>

#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

// What a file that is not regular is, for a message; nullptr for a regular
// file.
const char* kindOf(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

using ReadFiles = std::vector<std::pair<FileIdentity, std::string>>;

// The name by which a file of readFiles was read; nullptr for another file.
const std::string* readAs(const struct stat& st, const ReadFiles& readFiles) {
  const FileIdentity id{st.st_dev, st.st_ino};
  for (const auto& [file, name] : readFiles)
    if (file == id) return &name;
  return nullptr;
}

// Refuses, with code and "cannot VERB 'PATH': it is the model file NAME", a
// file of readFiles.
void refuseModelFile(const struct stat& st, const std::string& path, const char* verb, int code,
                     const ReadFiles& readFiles) {
  if (const std::string* name = readAs(st, readFiles))
    throw Exception(code,
                    std::string("cannot ") + verb + " '" + path + "': it is the model file " + *name);
}

// Refuses, with code and "cannot VERB 'PATH': ...", a file that is not
// regular (but a symbolic link, when links pass) or that is one of
// readFiles.
void refuse(const struct stat& st, const std::string& path, const char* verb, int code,
            const ReadFiles& readFiles, bool linksPass = false) {
  if (const char* kind = kindOf(st.st_mode); kind && !(linksPass && S_ISLNK(st.st_mode)))
    throw Exception(code, std::string("cannot ") + verb + " '" + path + "': it is " + kind);
  refuseModelFile(st, path, verb, code, readFiles);
}

// The directory of path, as a message names it: "." for a bare name.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name of 16 hexadecimal digits made from name (FNV-1a), the same in
// every run: stands in for a name too long to be extended.
std::string hashedName(const std::string& name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// prefix + name + suffix, a name for a file of our own beside the file
// name; the hash of name in its place when the whole would be longer than
// a file name may be.
std::string besideName(const std::string& prefix, const std::string& name,
                       const std::string& suffix) {
  if (prefix.size() + name.size() + suffix.size() <= NAME_MAX) return prefix + name + suffix;
  return prefix + hashedName(name) + suffix;
}

// The permissions a file created now with 0666 gets: 0666 less the umask.
// The umask is read from the process status, which leaves it as it is;
// only where that cannot be read is it set and put back, one thread at a
// time.
mode_t createdMode() {
  mode_t mask = 0;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int value = 0;
    while (!known && std::fgets(line, sizeof line, status) != nullptr)
      known = std::sscanf(line, "Umask: %o", &value) == 1;
    std::fclose(status);
    mask = static_cast<mode_t>(value);
  }
  if (!known) {
    static std::mutex masking;
    const std::lock_guard<std::mutex> hold(masking);
    mask = ::umask(077);
    ::umask(mask);
  }
  return 0666 & ~mask;
}

// Clears O_NONBLOCK of an open descriptor.
void blockingAgain(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// The name of the user of uid; its number when it has none.
std::string userName(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

// Refuses, with code and "cannot VERB 'PATH': it belongs to USER", a
// regular file or a FIFO of another user: what is written into it, or put
// in its place, would reach whoever owns it. A device (/dev/null) is the
// system's.
void refuseOthers(const struct stat& st, const std::string& path, const char* verb, int code) {
  if ((S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && st.st_uid != ::geteuid())
    throw Exception(code, std::string("cannot ") + verb + " '" + path + "': it belongs to " +
                              userName(st.st_uid));
}

// The process that holds a lock on the file held, as /proc/locks lists it;
// 0 when none is found there.
long lockHolder(const struct stat& held) {
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  long pid = 0;
  char line[512];
  while (pid == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"
    long holder = 0;
    unsigned int major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*[^:]: %*s %*s %*s %ld %x:%x:%llu", &holder, &major, &minor,
                    &inode) == 4 &&
        inode == held.st_ino && major == ::major(held.st_dev) && minor == ::minor(held.st_dev))
      pid = holder;
  }
  std::fclose(locks);
  return pid;
}

// Takes the exclusive lock on fd (the lock file path, held); a wait of more
// than a second says on standard error who it waits for, then goes on
// waiting, up to a Ctrl-C (InterruptedError "interrupted").
template <typename Fail>
void waitForLock(int fd, const struct stat& held, const std::string& path, const Fail& fail) {
  const auto interrupted = [] {
    if (takeInterrupt()) throw Exception(InterruptedError, "interrupted");
  };
  // Tried at once; then again at short intervals for a second.
  const auto start = std::chrono::steady_clock::now();
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      interrupted();
      continue;
    }
    if (errno != EWOULDBLOCK) throw fail(std::strerror(errno));
    // A Ctrl-C may have come between two tries.
    interrupted();
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) {
      const long pid = lockHolder(held);
      std::fprintf(stderr, "waiting for %s, held by %s\n", path.c_str(),
                   pid > 0 ? ("process " + std::to_string(pid)).c_str() : "another process");
      std::fflush(stderr);
      while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) throw fail(std::strerror(errno));
        interrupted();
      }
      return;
    }
    struct timespec pause {0, 10'000'000};
    if (::nanosleep(&pause, nullptr) != 0) interrupted();
  }
}

}  // namespace

bool fileIdentity(const std::string& path, FileIdentity& id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

Directory::Directory(const std::string& path) : path_(directoryOf(path)) {
  checkFileName(path);
  const auto fail = [&path, this](const std::string& reason) {
    return Exception(IOWriteError,
                     "cannot write '" + path + "': directory " + path_ + " " + reason);
  };
  // O_PATH: a directory the user may write but not list is one too.
  fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno == ENOENT) throw fail("does not exist");
    if (errno == ENOTDIR) throw fail("is not a directory");
    throw fail(std::string("cannot be examined: ") + std::strerror(errno));
  }
}

Directory Directory::tryOpen(const std::string& path) noexcept {
  try {
    return Directory(path);
  } catch (...) {
    return Directory();
  }
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

int Directory::at() const noexcept { return fd_ >= 0 ? fd_ : AT_FDCWD; }

std::string Directory::nameOf(const std::string& file) const {
  if (fd_ < 0) return file;
  return file.substr(file.rfind('/') + 1);
}

bool Directory::holds(const std::string& file) const {
  return fd_ >= 0 && directoryOf(file) == path_;
}

std::pair<int, std::string> Directory::reach(const std::string& path) const {
  if (fd_ < 0 || path.empty()) return {AT_FDCWD, path};
  if (path_ == ".") {
    if (path.front() != '/') return {fd_, path};
    return {AT_FDCWD, path};
  }
  const std::string prefix = path_ == "/" ? path_ : path_ + "/";
  if (path.size() > prefix.size() && path.starts_with(prefix))
    return {fd_, path.substr(prefix.size())};
  return {AT_FDCWD, path};
}

Directory Directory::duplicate() const {
  Directory copy;
  if (fd_ < 0) return copy;
  copy.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy.fd_ >= 0) copy.path_ = path_;
  return copy;
}

void Directory::checkWritable(const std::string& path) const {
  if (fd_ >= 0 && ::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0) return;
  if (fd_ < 0) {
    checkDirectoryFor(path);
    return;
  }
  throw Exception(IOWriteError,
                  "cannot write '" + path + "': directory " + path_ + " is not writable");
}

FileLock::~FileLock() { release(); }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    directory_ = std::move(other.directory_);
    ownFile_ = std::move(other.ownFile_);
    other.fd_ = -1;
  }
  return *this;
}

void FileLock::release() noexcept {
  if (fd_ < 0) return;
  // Removed while the lock is held, and only while the name still leads to
  // it: a run waiting on it then finds it gone and makes a new one.
  if (!ownFile_.empty()) {
    struct stat held {}, named {};
    const int at = directory_.at();
    if (::fstat(fd_, &held) == 0 &&
        ::fstatat(at, ownFile_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino && named.st_size == 0)
      ::unlinkat(at, ownFile_.c_str(), 0);
  }
  ::close(fd_);
  fd_ = -1;
  directory_ = Directory();
  ownFile_.clear();
}

int openForWriting(const std::string& path, int flags, const ReadFiles& readFiles) {
  checkFileName(path);
  // What was there before: a file this open makes is not judged by the
  // permissions the umask gave it.
  struct stat before {};
  const bool existed = ::lstat(path.c_str(), &before) == 0;
  // Another user's file the user could write is told as such, also where
  // the system refuses the open itself (in a sticky directory); one the
  // user could not write is refused by the open, as any such file is.
  if (existed && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
    refuseOthers(before, path, "write", IOWriteError);
  // Emptied only once it is known to be no model file.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                            (flags & ~O_TRUNC),
                        0666);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw Exception(IOWriteError, "cannot write '" + path + "': it is a symbolic link");
    if (error == EACCES || error == EPERM)
      throw Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(error));
    errno = error;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  try {
    refuseModelFile(st, path, "write", IOWriteError, readFiles);
    // A regular file without any write permission is kept, for root too
    // (whom open lets write anything), as a replaced one is.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0 && existed &&
        before.st_ino == st.st_ino && before.st_dev == st.st_dev)
      throw Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(EACCES));
    refuseOthers(st, path, "write", IOWriteError);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if ((flags & O_TRUNC) && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  blockingAgain(fd);
  return fd;
}

FileOutStream::FileOutStream(int fd, const std::string& path)
    : std::ostream(nullptr), buf_(fd, std::ios::out) {
  if (!buf_.is_open()) {
    ::close(fd);
    throw Exception(IOWriteError, "failed to open " + path);
  }
  rdbuf(&buf_);
}

void FileOutStream::close() {
  flush();
  if (buf_.close() == nullptr) setstate(std::ios::badbit);
}

FileLock lockModelName(const std::string& base, const ReadFiles& readFiles,
                       const std::string& written, const Directory* held) {
  Directory directory = held != nullptr && held->holds(written) ? held->duplicate() : Directory();
  if (!directory.isOpen()) directory = Directory(written);
  directory.checkWritable(written);
  const std::string at = base.substr(0, base.rfind('/') + 1);
  const std::string path = at + besideName("", base.substr(at.size()), ".lock");
  checkFileName(path);
  const int dirFd = directory.at();
  const std::string name = directory.nameOf(path);
  // Told as a failure to write the file asked for.
  const auto fail = [&written](const std::string& reason) {
    return Exception(IOWriteError, "cannot write '" + written + "': " + reason);
  };
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  for (;;) {
    // Private: anyone who may open a lock may hold it.
    int fd = ::openat(dirFd, name.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
      fd = ::openat(dirFd, name.c_str(), kFlags);
      // Removed by the run that held it, since: made again.
      if (fd < 0 && errno == ENOENT) continue;
    }
    if (fd < 0) {
      const int error = errno;
      struct stat st {};
      if (error == ELOOP && ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        throw fail("its lock file " + path + " is a symbolic link");
      throw fail(std::strerror(error));
    }
    // Closed by lock until it is handed back.
    FileLock lock(fd);
    struct stat held {};
    if (::fstat(fd, &held) != 0) throw fail(std::strerror(errno));
    if (const char* kind = kindOf(held.st_mode))
      throw fail("its lock file " + path + " is " + kind);
    // Another user's lock could be held for ever: it is not waited on.
    if (held.st_uid != ::geteuid())
      throw fail("its lock file " + path + " belongs to " + userName(held.st_uid));
    // An older lock that others may open is made private (but a file the
    // run reads, which is not the run's to change).
    const bool ownFile = readAs(held, readFiles) == nullptr;
    if ((held.st_mode & 077) != 0 && ownFile && ::fchmod(fd, held.st_mode & 07700) != 0)
      throw fail(std::strerror(errno));
    waitForLock(fd, held, path, fail);
    // The run that held it may have removed it meanwhile: the lock counts
    // only on the file the name leads to.
    struct stat named {};
    if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != held.st_dev || named.st_ino != held.st_ino)
      continue;
    return FileLock(lock.take(), std::move(directory), ownFile ? name : std::string());
  }
}

std::FILE* openRegularForReading(const std::string& path, const Directory& dir) {
  checkFileName(path);
  const std::string name = dir.nameOf(path);
  const int fd = ::openat(dir.at(), name.c_str(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                              (dir.isOpen() ? O_NOFOLLOW : 0));
  if (fd < 0) {
    struct stat st {};
    if (errno == ELOOP && dir.isOpen() &&
        ::fstatat(dir.at(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      throw Exception(IOReadError, "cannot read '" + path + "': it is a symbolic link");
    throw Exception(IOReadError, "can not open the file '" + path + "'");
  }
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

void checkOwnNewFile(int fd, const std::string& path, const struct timespec& notBefore) {
  const auto fail = [&path](const std::string& reason) {
    return Exception(IOReadError, "cannot read '" + path + "': " + reason);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail(std::strerror(errno));
  if (const char* kind = kindOf(st.st_mode)) throw fail(std::string("it is ") + kind);
  if (st.st_uid != ::geteuid()) throw fail("it belongs to " + userName(st.st_uid));
  const auto before = [&notBefore](const struct timespec& t) {
    return t.tv_sec < notBefore.tv_sec ||
           (t.tv_sec == notBefore.tv_sec && t.tv_nsec < notBefore.tv_nsec);
  };
  if (before(st.st_mtim) || before(st.st_ctim)) throw fail("it was made before the solve started");
}

void checkDirectoryFor(const std::string& path) {
  checkFileName(path);
  const std::string dir = directoryOf(path);
  const auto fail = [&path, &dir](const std::string& reason) {
    return Exception(IOWriteError, "cannot write '" + path + "': directory " + dir + " " + reason);
  };
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) throw fail("does not exist");
    if (errno == ENOTDIR) throw fail("is not a directory");
    throw fail(std::string("cannot be examined: ") + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw fail("is not a directory");
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) throw fail("is not writable");
}

std::FILE* openReplacementFor(const Directory& dir, const std::string& path,
                              const ReadFiles& readFiles, std::string& temporary) {
  checkFileName(path);
  const auto fail = [&path](int error) {
    return Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(error));
  };
  const int at = dir.at();
  const std::string name = dir.nameOf(path);
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    refuse(st, path, "write", IOWriteError, readFiles);
    // Only what could be written in place is replaced: a file without a
    // write permission is kept, for root too (which access() lets write
    // anything).
    if ((st.st_mode & 0222) == 0) throw fail(EACCES);
    if (::faccessat(at, name.c_str(), W_OK, AT_EACCESS) != 0) throw fail(errno);
    refuseOthers(st, path, "write", IOWriteError);
  }
  dir.checkWritable(path);
  // A name beside path that nothing has: tried afresh while one is taken.
  // The file is the writer's alone until it is whole (replaceWith gives it
  // its permissions).
  const std::string leaf = path.substr(path.rfind('/') + 1);
  // Named relative to dir; with whole paths when it is not open.
  const std::string prefix = dir.isOpen() ? std::string() : path.substr(0, path.size() - leaf.size());
  if (leaf.size() > NAME_MAX) throw fail(ENAMETOOLONG);
  static std::atomic<uint32_t> serial{std::random_device{}()};
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = prefix + besideName(".", leaf,
                                "." + std::to_string(::getpid()) + "-" +
                                    std::to_string(serial.fetch_add(0x9e3779b9u)) + ".tmp");
    fd = ::openat(at, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      const int error = errno;
      temporary.clear();
      throw fail(error);
    }
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(at, temporary.c_str(), 0);
    temporary.clear();
    throw fail(error);
  }
  return file;
}

void replaceWith(const Directory& dir, const std::string& temporary, const std::string& path) {
  const int at = dir.at();
  const std::string name = dir.nameOf(path);
  const auto fail = [&path, &temporary, at](int error) {
    ::unlinkat(at, temporary.c_str(), 0);
    return Exception(IOWriteError, "cannot write '" + path + "': " + std::strerror(error));
  };
  // The permissions of the user's own regular file it replaces, or those of
  // a new file (also in place of a link, another user's file or the like
  // put there since it was looked at).
  struct stat st {};
  const mode_t mode = ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                          ? st.st_mode & 0777
                          : createdMode();
  const int fd = ::openat(at, temporary.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw fail(errno);
  const bool given = ::fchmod(fd, mode) == 0;
  const int error = errno;
  ::close(fd);
  if (!given) throw fail(error);
  if (::renameat(at, temporary.c_str(), at, name.c_str()) != 0) throw fail(errno);
}

void removeChecked(const Directory& dir, const std::string& path, const ReadFiles& readFiles) {
  checkFileName(path);
  const std::string name = dir.nameOf(path);
  struct stat st {};
  if (::fstatat(dir.at(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  refuse(st, path, "remove", IOWriteError, readFiles, true);
  if (::unlinkat(dir.at(), name.c_str(), 0) != 0 && errno != ENOENT)
    throw Exception(IOWriteError, "cannot remove '" + path + "': " + std::strerror(errno));
}

}  // namespace core
