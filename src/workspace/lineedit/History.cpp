#include "workspace/lineedit/History.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace lineedit {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Hands out the lines of a regular file from the last to the first, so that
// a long file costs only as much as the lines that are kept: it is read in
// blocks from its end. A line end at the very end of the file ends the last
// line and does not start an empty one.
class LinesFromEnd {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  explicit LinesFromEnd(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      done_ = true;
      return;
    }
    start_ = st.st_size;
    if (!fill()) done_ = true;
    if (!done_ && unread_ > 0 && window_[unread_ - 1] == '\n') --unread_;
    if (!done_ && unread_ == 0 && start_ == 0 && window_.empty()) done_ = true;  // empty file
  }

  // The line before the one handed out last; false at the start of the file
  // or when a read fails.
  bool previous(std::string& line) {
    while (!done_) {
      const char* base = window_.data();
      if (const void* end = unread_ ? ::memrchr(base, '\n', unread_) : nullptr) {
        const std::size_t at = static_cast<const char*>(end) - base;
        line.assign(base + at + 1, unread_ - at - 1);
        unread_ = at;
        return true;
      }
      if (start_ == 0) {
        line.assign(base, unread_);
        done_ = true;
        return true;
      }
      if (!fill()) done_ = true;
    }
    return false;
  }

 private:
  // Puts the block before the window in front of what is still unread.
  bool fill() {
    if (start_ == 0) return true;
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(start_, std::max(kBlock, unread_)));
    std::string next(want + unread_, '\0');
    const off_t from = start_ - static_cast<off_t>(want);
    for (std::size_t got = 0; got < want;) {
      const ssize_t n = ::pread(fd_, next.data() + got, want - got, from + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // a read error, or the file shrank meanwhile
      got += static_cast<std::size_t>(n);
    }
    std::memcpy(next.data() + want, window_.data(), unread_);
    window_.swap(next);
    start_ = from;
    unread_ += want;
    return true;
  }

  int fd_;
  off_t start_ = 0;         // file offset of window_[0]
  std::string window_;      // file bytes from start_ on
  std::size_t unread_ = 0;  // bytes of window_ not handed out yet
  bool done_ = false;
};

}  // namespace

void History::add(std::string line) {
  if (!entries_.empty() && entries_.back() == line) return;
  entries_.push_back(std::move(line));
  trim();
}

void History::load(const std::string& path) {
  // Only a regular file is read: a FIFO would block (hence no waiting for a
  // writer at the open) and a device may never end.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  LinesFromEnd reader(fd.get());

  // The newest lines first, runs of equal lines kept once (add would drop
  // the repeats), no more than the history can hold.
  std::vector<std::string> lines;
  std::string line;
  while (lines.size() < maxLen_ && reader.previous(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lines.empty() || lines.back() != line) lines.push_back(std::move(line));
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) add(std::move(*it));
}

void History::setMaxLen(std::size_t maxLen) {
  maxLen_ = maxLen;
  trim();
}

void History::trim() {
  while (entries_.size() > maxLen_) entries_.pop_front();
}

}  // namespace lineedit
