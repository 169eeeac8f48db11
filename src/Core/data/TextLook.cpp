/*
 * Recognizes, from the bytes of a line, input that is not UTF-8 text, and phrases the error for
 * it. notTextLook checks only the first line for known leading signatures and for a UTF-16 pattern
 * without a mark, and checks any line for a NUL byte. Its result is empty when the line may be
 * text; otherwise notTextMessage turns it into a message with advice chosen by the look's prefix.
 */
#include "Core/data/TextLook.h"

#include <fmt/format.h>

#include <cstring>


namespace core {

namespace {

constexpr std::string_view kGzipMagic = "\x1f\x8b";
constexpr std::string_view kZipMagic = "PK\x03\x04";
constexpr std::string_view kUtf16Little = "\xff\xfe";
constexpr std::string_view kUtf16Big = "\xfe\xff";
constexpr std::string_view kUtf32Little("\xff\xfe\0\0", 4);
constexpr std::string_view kUtf32Big("\0\0\xfe\xff", 4);

}  // namespace

bool looksGzip(std::string_view start) noexcept { return start.starts_with(kGzipMagic); }

std::string notTextLook(std::string_view line, bool first, bool anyNul) {
  if (first) {
    if (looksGzip(line)) return "gzip-compressed data";
    if (line.starts_with(kZipMagic)) return "a zip archive (a spreadsheet workbook, say)";
    // The UTF-32 little-endian start begins with the UTF-16 little-endian mark, so UTF-32 must be
    // tested first; in the other order a UTF-32 file would be reported as UTF-16.
    if (line.starts_with(kUtf32Little) || line.starts_with(kUtf32Big)) return "UTF-32 text";
    if (line.starts_with(kUtf16Little) || line.starts_with(kUtf16Big)) return "UTF-16 text";
  }
  const void* nul = std::memchr(line.data(), '\0', line.size());
  if (nul == nullptr) return {};
  // ASCII in UTF-16 without a byte-order mark: every other byte is a NUL.
  if (first && line.size() >= 4 && ((line[1] == '\0' && line[3] == '\0' && line[0] != '\0') ||
                                    (line[0] == '\0' && line[2] == '\0' && line[1] != '\0')))
    return "UTF-16 text";
  // With anyNul false, a NUL that does not fit the first-line UTF-16 pattern is left to the
  // caller.
  if (!anyNul) return {};
  // The position is counted from 1: a NUL as the line's third byte reports byte 3.
  return fmt::format("binary data (a NUL byte at byte {} of the line)",
                     static_cast<const char*>(nul) - line.data() + 1);
}

std::string notTextMessage(const std::string& path, uint64_t line, const std::string& look) {
  std::string note, advice;
  // The advice depends on the look's leading words, so it relies on the exact wording notTextLook
  // returns.
  if (look.starts_with("gzip")) {
    advice = "; a file whose name ends in .gz is read through gzip";
  } else if (look.starts_with("UTF-")) {
    note = " (as a spreadsheet's \"Unicode text\" export writes it)";
    advice = ": save it as UTF-8 (\"CSV UTF-8\")";
  }
  const std::string file = path.empty() ? std::string("the input") : path;
  // A line of 0 or 1 gives just the file name; later lines append :LINE, for example data.csv:7.
  const std::string place = line <= 1 ? file : fmt::format("{}:{}", file, line);
  return fmt::format("{}: the file looks like {}{}, not UTF-8 text{}", place, look, note, advice);
}

}  // namespace core
