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

  // Appends a line unless it equals the newest entry; the oldest entries go
  // when there are more than maxLen.
  void add(std::string line);

  // Adds one entry per line of the file, as add does (the line end and a
  // "\r" before it are dropped; a last line without a line end counts). Only
  // the last maxLen lines are read. A file that is missing or cannot be read,
  // and anything but a regular file (a FIFO, a device), adds nothing and
  // reports nothing.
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
