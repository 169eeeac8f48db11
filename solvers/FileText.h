#pragma once
// The whole text of a model file, as the solver programs' readers take it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace pelmora {

// Reads the file at path into text; false with "cannot read PATH: REASON"
// in error when it cannot be opened or read.
inline bool readFileText(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    text.append(buffer, got);
  const bool failed = std::ferror(in) != 0;
  const int code = errno;
  std::fclose(in);
  if (failed) error = "cannot read " + path + ": " + std::strerror(code);
  return !failed;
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
