/*
 * Applies read parameters to a read definition and parses read templates into a ReadTemplate.
 * parseReadTemplate first checks that "<" and ">" are balanced. It then handles the "+" forms,
 * where one field stands for every column of a line. Next come single-field templates without
 * brackets. Last come bracketed templates, where the text after ">" decides whether the final
 * field is a value. parseFields scans column-and-type tokens, calling readColumnAndType for each,
 * and raises errors at the node.
 */
#include "Core/data/ReadDef.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"

namespace core {

void RDef::apply(const RPar& par) {
  // A variant holds one alternative, so at most one of these pointers is non-null; a monostate
  // value leaves both null, and apply then changes nothing.
  const int32_t* count = std::get_if<int32_t>(&par.value());
  const std::string* text = std::get_if<std::string>(&par.value());
  switch (par.kind()) {
    case RPar::Skip:
      if (count) skip_ = *count;
      break;
    case RPar::Use:
      if (count) use_ = *count;
      break;
    case RPar::Comment:
      if (text) comment_ = *text;
      break;
    case RPar::Match:
      if (text) match_ = *text;
      break;
    default:
      break;
  }
}

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

bool isWhite(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }
// Brackets count as separators, so parseFields passes over "<" and ">" as it does over commas.
bool isTemplateSeparator(char c) { return c == ' ' || c == ',' || c == '<' || c == '>'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal integer and then one character that is not white space
// from text at p, as formatted stream input does (leading white space and a
// sign accepted, an integer beyond the 32-bit range refused). False when
// either read fails.
bool readColumnAndType(std::string_view text, std::size_t p, int64_t& column, char& type) {
  while (p < text.size() && isWhite(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || !isDigit(text[p])) return false;
  int64_t value = 0;
  for (; p < text.size() && isDigit(text[p]); ++p) {
    value = value * 10 + (text[p] - '0');
    // Capping at 2^31 rather than INT32_MAX lets "-2147483648" through: it is negated and accepted
    // below, while "2147483648" is refused there.
    if (value > int64_t{1} << 31) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  while (p < text.size() && isWhite(text[p])) ++p;
  // A number with nothing after it has no type letter, so the field is refused.
  if (p >= text.size()) return false;
  column = value;
  type = text[p];
  return true;
}

// The fields of a column template, from the first character that is not a
// separator on.
void parseFields(const CodeNode& node, std::string_view text, ReadTemplate& out) {
  std::size_t p = 0;
  while (p < text.size() && isTemplateSeparator(text[p])) ++p;
  // Text beyond kMaxFields fields is not parsed.
  while (p < text.size() && out.fieldCount() < ReadTemplate::kMaxFields) {
    int64_t column = 0;
    char type = 0;
    if (!readColumnAndType(text, p, column, type)) node.fail(IOReadError, "invalid read template syntax");
    if (column < 1 || column > ReadTemplate::kMaxFields)
      node.fail(ValueError, "invalid field number " + std::to_string(column));
    if (type != 'n' && type != 's') node.fail(TypeError, std::string("invalid field type ") + type);
    // For "<1n,3s>" this gives columns 0 and 2, types 'n' and 's', and largestColumn 2.
    const auto index = static_cast<int32_t>(column - 1);
    out.columns.push_back(index);
    out.types.push_back(type);
    out.largestColumn = std::max(out.largestColumn, index);
    // What follows the type letter up to the next separator is ignored.
    while (p < text.size() && !isTemplateSeparator(text[p])) ++p;
    while (p < text.size() && isTemplateSeparator(text[p])) ++p;
  }
}

}  // namespace

int32_t parseReadTemplate(const CodeNode& node, const std::string& text, ReadTemplate& out) {
  out = ReadTemplate();
  const std::string_view t = text;
  const auto opening = std::count(t.begin(), t.end(), '<');
  const auto closing = std::count(t.begin(), t.end(), '>');
  if (opening > 1 || closing > 1 || opening != closing)
    node.fail(RuntimeError, "not a valid read template");
  const bool brackets = opening == 1;

  // Any "+" anywhere selects the "+" forms, so "1n+" is refused rather than parsed as columns.
  if (t.find('+') != std::string_view::npos) {
    std::string_view form;
    if (t.starts_with('<')) {
      if (t.size() == 4 && t[3] == '>') {
        form = t.substr(1, 2);
        out.tuplesOnly = true;
      }
    } else if (t.size() == 2) {
      form = t;
    }
    if (form != "n+" && form != "s+") node.fail(RuntimeError, "not a valid read template");
    out.allFields = true;
    // Column 0 is a placeholder, because every field of a line is used.
    out.columns.push_back(0);
    out.types.push_back(form[0]);
    // This lets the line splitter take up to kMaxFields fields.
    out.largestColumn = ReadTemplate::kMaxFields - 1;
    return 1;
  }

  if (!brackets) {
    parseFields(node, t, out);
    // For example, "2n" gives one value field and an empty tuple.
    if (out.fieldCount() != 1) node.fail(RuntimeError, "invalid read template, only one field allowed");
    return 1;
  }
  // For "<1n,2n> 3n", text follows ">", so "3n" is the value field and tuplesOnly stays false;
  // parseFields still scans the whole text.
  const std::string_view after = t.substr(t.find('>') + 1);
  out.tuplesOnly = std::all_of(after.begin(), after.end(), isWhite);
  parseFields(node, t, out);
  // A value template needs at least one tuple field besides its value.
  if (out.fieldCount() == 0 || (!out.tuplesOnly && out.fieldCount() == 1))
    node.fail(RuntimeError, "invalid read template, not enough fields");
  return out.fieldCount();
}

}  // namespace core
