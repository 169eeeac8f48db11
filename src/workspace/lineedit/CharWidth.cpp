/*
 * Decodes UTF-8 one character at a time and classifies code points as controls, layout-changing
 * characters, or widths of 0, 1 or 2 columns. Widths come from binary searches over the sorted
 * range tables, and a malformed byte is returned as one invalid byte.
 */
#include "workspace/lineedit/CharWidth.h"

#include <algorithm>

namespace lineedit {

namespace {

bool inRanges(std::span<const detail::CodeRange> ranges, char32_t code) {
  // upper_bound finds the first range starting above code, so only the range before it can contain
  // code.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), code,
                             [](char32_t c, const detail::CodeRange& r) { return c < r.first; });
  return it != ranges.begin() && code <= std::prev(it)->last;
}

}  // namespace

std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = utf8SequenceLength(lead);
  if (length == 1) return {lead, 1, true};
  if (length == 0 || text.size() - pos < length) return {lead, 1, false};
  // The mask keeps the lead byte's payload bits: for length 3, 0x7F >> 3 is 0x0F.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if ((byte & 0xC0) != 0x80) return {lead, 1, false};
    code = (code << 6) | (byte & 0x3F);
  }
  // Rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so it is invalid.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return {lead, 1, false};
  return {code, length, true};
}

bool isControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

bool changesLayout(char32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) ||
         code == 0xFEFF;
}

int charWidth(char32_t code) {
  if (code < 0x300) return 1;  // ASCII and Latin: no marks, nothing wide
  if (inRanges(detail::zeroWidthRanges, code)) return 0;
  if (inRanges(detail::doubleWidthRanges, code)) return 2;
  return 1;
}

}  // namespace lineedit
