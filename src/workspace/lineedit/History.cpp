#include "workspace/lineedit/History.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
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

// Reads count bytes at offset into out; false when a read fails or the file
// ends before (it shrank meanwhile).
bool readAt(int fd, off_t offset, std::size_t count, std::string& out) {
  out.assign(count, '\0');
  for (std::size_t got = 0; got < count;) {
    const ssize_t n = ::pread(fd, out.data() + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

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
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
  // Only the file's last kTailBytes are read. The byte before them tells
  // whether they start with a whole line; a line cut there is older than
  // anything read and is dropped.
  const std::size_t tail = static_cast<std::size_t>(std::min<off_t>(st.st_size, kTailBytes));
  const off_t from = st.st_size - static_cast<off_t>(tail);
  std::string text;
  if (!readAt(fd.get(), from > 0 ? from - 1 : 0, tail + (from > 0 ? 1 : 0), text)) return;
  std::size_t begin = 0;
  if (from > 0) {
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return;  // one line longer than the tail
    begin = end + 1;
  }
  if (begin == text.size()) return;
  // A line end at the very end of the file ends the last line and does not
  // start an empty one.
  std::size_t size = text.size();
  if (text[size - 1] == '\n') --size;

  // The lines, newest first, as long as the history can hold them: runs of
  // equal lines kept once (add would drop the repeats), lines longer than
  // kMaxLineBytes passed over.
  std::vector<std::string_view> lines;
  const std::string_view all(text.data() + begin, size - begin);
  std::size_t end = all.size();
  for (;;) {
    if (lines.size() >= maxLen_) break;
    const std::size_t brk = end == 0 ? std::string_view::npos : all.rfind('\n', end - 1);
    const std::size_t start = brk == std::string_view::npos ? 0 : brk + 1;
    std::string_view line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= kMaxLineBytes && (lines.empty() || lines.back() != line))
      lines.push_back(line);
    if (brk == std::string_view::npos) break;
    end = brk;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) add(std::string(*it));
}

void History::setMaxLen(std::size_t maxLen) {
  maxLen_ = maxLen;
  trim();
}

void History::trim() {
  while (entries_.size() > maxLen_) entries_.pop_front();
}

}  // namespace lineedit
