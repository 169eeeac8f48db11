#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "workspace/FileChecks.h"

namespace core {

// The lines of a solution file, read one at a time. Each line loses its
// line end and then one carriage return before it, so that files with CRLF
// line ends read like the others.
class SolutionLines {
 public:
  // Opens path for reading (relative to dir when it is open: see
  // openRegularForReading); IOReadError "can not open the file 'PATH'" when
  // that fails. With notBefore, only a file of the user's own made since
  // then is read (checkOwnNewFile).
  explicit SolutionLines(const std::string& path, const Directory& dir = Directory(),
                         const struct timespec* notBefore = nullptr);
  ~SolutionLines();
  SolutionLines(const SolutionLines&) = delete;
  SolutionLines& operator=(const SolutionLines&) = delete;

  // Reads the next line into line; false, with line empty, at the end of
  // the file.
  bool next(std::string& line);
  // Whether the line read last ended with a line end (the last line of a
  // file may not).
  bool terminated() const noexcept { return terminated_; }
  // The number of lines read so far: the 1-based number of the line read
  // last.
  unsigned long long lineNumber() const noexcept { return lineNumber_; }
  // Reads and drops up to count lines.
  void skip(unsigned long long count);
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  bool terminated_ = false;
  unsigned long long lineNumber_ = 0;
};

}  // namespace core
