#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Whether bytes begin like a gzip-compressed file.
bool looksGzip(std::string_view start) noexcept;

// What a line of a text file the readers are given looks like when it
// cannot be text they read (UTF-8, or GBK when asked): for the first line
// gzip-compressed data, a zip archive, UTF-16 or UTF-32 text; for any line
// with anyNul, bytes holding a NUL (without, a NUL is left to the reader:
// model text names it as a character of its line). Empty for a line that
// may be text; a line without a NUL costs one scan for it.
std::string notTextLook(std::string_view line, bool first, bool anyNul = true);

// The message for a file whose line number (from 1) looks as notTextLook
// tells, with what to do about it: "PATH: the file looks like LOOK, not
// UTF-8 text ..." (PATH:LINE after the first line).
std::string notTextMessage(const std::string& path, uint64_t line, const std::string& look);

}  // namespace core
