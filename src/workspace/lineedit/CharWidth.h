#pragma once
// UTF-8 decoding and terminal column widths for the line editor.
#include <cstddef>
#include <span>
#include <string_view>

namespace lineedit {

// One character of a UTF-8 text: its code point and its length in bytes. A
// byte that starts no complete, well-formed sequence (a stray continuation
// byte, a cut or overlong sequence, a surrogate, a code point past U+10FFFF)
// is a character of one byte with valid false.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The character that begins at text[pos]; pos < text.size().
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

// Length of the sequence a byte starts: 1 for ASCII, 2 to 4 for a lead byte,
// 0 for a continuation byte or a byte that never starts a sequence.
std::size_t utf8SequenceLength(unsigned char lead);

// Whether a code point is a control character (C0, DEL or C1).
bool isControl(char32_t code);

// Whether a code point changes how the text around it is shown: bidi
// controls and marks, characters without width that are no marks (zero
// width space and joiners, word joiner, byte order mark), line and
// paragraph separators.
bool changesLayout(char32_t code);

// Columns a printable code point takes on a terminal: 0 for combining marks
// and format characters, 2 for East Asian wide and fullwidth characters, 1
// for the others.
int charWidth(char32_t code);

namespace detail {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint ranges (CharWidthTable.cpp, made by scripts/charwidth).
extern const std::span<const CodeRange> zeroWidthRanges;
extern const std::span<const CodeRange> doubleWidthRanges;

}  // namespace detail
}  // namespace lineedit
