#pragma once
#include <cstddef>
#include <deque>
#include <string>

namespace lineedit {

// The lines offered for recall, oldest first, at most maxLen of them. Nothing
// here ever writes a file.
class History {
 public:
  static constexpr std::size_t kDefaultMaxLen = 100;
  // How much of a history file load reads (its end) and the longest line it
  // takes: a huge file starts the editor as quickly as a small one.
  static constexpr std::size_t kTailBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 10;

  // Appends a line unless it equals the newest entry; the oldest entries go
  // when there are more than maxLen.
  void add(std::string line);

  // Adds one entry per line of the file, as add does (the line end and a
  // "\r" before it are dropped; a last line without a line end counts). Only
  // the last maxLen lines of the file's last kTailBytes are taken (a line
  // that begins before them is not), and no line longer than kMaxLineBytes.
  // A file that is missing or cannot be read, and anything but a regular
  // file (a FIFO, a device), adds nothing and reports nothing.
  void load(const std::string& path);

  // A smaller length drops the oldest entries at once.
  void setMaxLen(std::size_t maxLen);
  std::size_t maxLen() const noexcept { return maxLen_; }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  // The k-th newest entry (0 is the newest); k < size().
  const std::string& newest(std::size_t k) const { return entries_[entries_.size() - 1 - k]; }
  const std::deque<std::string>& entries() const noexcept { return entries_; }

 private:
  void trim();

  std::deque<std::string> entries_;
  std::size_t maxLen_ = kDefaultMaxLen;
};

}  // namespace lineedit
