#pragma once
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace core {

// Buffered text output of the model writers onto a standard I/O stream. The
// text is collected in memory and handed to the stream in large pieces; the
// destructor hands over what is left, so the lines written before an error
// reach the file as well. Stream errors are not tested here: the caller of a
// writer tests the file afterwards.
class FileBuffer {
 public:
  explicit FileBuffer(std::FILE* file) : file_(file) {}
  ~FileBuffer() { flush(); }
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;

  void put(char c) {
    if (len_ == kChunk) flush();
    buf_[len_++] = c;
  }
  void put(std::string_view s) {
    if (kChunk - len_ < s.size()) {
      putLong(s);
      return;
    }
    std::memcpy(buf_ + len_, s.data(), s.size());
    len_ += s.size();
  }
  // Room for n bytes (at most kRoom) written in place: the caller writes
  // them at the answer, then commits how many it wrote.
  static constexpr std::size_t kRoom = 1 << 12;
  char* room(std::size_t n) {
    if (kChunk - len_ < n) flush();
    return buf_ + len_;
  }
  void commit(std::size_t n) { len_ += n; }
  void putBlanks(std::size_t n);
  // s left-aligned (or right-aligned) in at least width columns.
  void putPadded(std::string_view s, std::size_t width, bool right = false);
  // The number text of the model files (formatNumber).
  void putNumber(double value, int precision, bool plus);
  // The text printf gives for "%d".
  void putInt(long long value);

  void flush();

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  // put of a text that does not fit in what is left of the buffer.
  void putLong(std::string_view s);

  std::FILE* file_;
  std::size_t len_ = 0;
  char buf_[kChunk];
};

// The text printf gives for "%.{precision}g" (and "%+.{precision}g" with
// plus), written into out; answers the length. out holds at least 64 bytes.
std::size_t formatGeneral(char* out, double value, int precision, bool plus);

// The number text of the model files: the text of formatGeneral when it reads
// back as the same double, otherwise the shortest text that does (the
// shortest of std::to_chars, "+" in front of a non-negative value with plus).
// precision is at most 15, so every value that formatGeneral carries exactly
// keeps its text. Infinities and NaN keep the printf text. out holds at least
// 64 bytes (the text is stored in whole words, past its end).
std::size_t formatNumber(char* out, double value, int precision, bool plus);

}  // namespace core
