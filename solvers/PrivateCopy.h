#pragma once
// The private copy of a checked model file that pelmoraampl gives the AMPL
// solver library to read (NlSolve.cpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace pelmora {

// A copy of the checked text that only this program can reach: a file in
// a directory of its own (mode 0700) below TMPDIR (or /tmp), named to the
// library through /proc/self/fd and that directory's descriptor, so that
// no one can put another file in its place; its name and directory are
// gone once the library has opened it. The library needs a name that ends
// in ".nl", which a descriptor's own name under /proc does not.
class PrivateCopy {
 public:
  PrivateCopy() = default;
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;
  ~PrivateCopy() { remove(); }

  bool make(std::string_view text, std::string& reason) {
    // Below TMPDIR, or /tmp where TMPDIR takes none.
    const char* tmp = std::getenv("TMPDIR");
    for (const std::string& base : {std::string(tmp != nullptr && tmp[0] == '/' ? tmp : ""),
                                   std::string("/tmp")}) {
      if (base.empty()) continue;
      dir_ = base;
      while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
      dir_ += "/pelmora-XXXXXX";
      if (::mkdtemp(dir_.data()) != nullptr) break;
      dir_.clear();
    }
    if (dir_.empty()) {
      reason = std::string("cannot make a private copy: ") + std::strerror(errno);
      return false;
    }
    dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (dirFd_ < 0 || ::fstat(dirFd_, &st) != 0 || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
      return fail(reason);
    const int fd = ::openat(dirFd_, "m.nl", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0) return fail(reason);
    made_ = true;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return fail(reason);
      }
      done += static_cast<std::size_t>(n);
    }
    if (::fstat(fd, &identity_) != 0 || ::close(fd) != 0) return fail(reason);
    // By the directory's descriptor where /proc shows it; else by its path
    // (a directory of this user, mode 0700, below a directory others
    // cannot rename it in when it is /tmp).
    stub_ = "/proc/self/fd/" + std::to_string(dirFd_) + "/m";
    struct stat seen {};
    if (::stat((stub_ + ".nl").c_str(), &seen) != 0 || !sameFile(seen)) stub_ = dir_ + "/m";
    return true;
  }

  // The stub the library opens the copy by (it adds ".nl").
  const std::string& stub() const { return stub_; }
  bool sameFile(const struct stat& st) const {
    return st.st_dev == identity_.st_dev && st.st_ino == identity_.st_ino;
  }

  // The name and the directory go; an open copy stays readable.
  void remove() {
    if (dirFd_ >= 0) {
      if (made_) ::unlinkat(dirFd_, "m.nl", 0);
      ::close(dirFd_);
      dirFd_ = -1;
    }
    made_ = false;
    if (!dir_.empty()) ::rmdir(dir_.c_str());
    dir_.clear();
  }

 private:
  bool fail(std::string& reason) {
    reason = std::string("cannot make a private copy: ") + std::strerror(errno);
    remove();
    return false;
  }

  std::string dir_, stub_;
  int dirFd_ = -1;
  bool made_ = false;
  struct stat identity_ {};
};

}  // namespace pelmora
