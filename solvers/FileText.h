#pragma once
// The whole text of a model file, as the solver programs' readers take it.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

}  // namespace pelmora
