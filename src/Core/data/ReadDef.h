#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Core/Forward.h"

namespace core {

// One read parameter of a read statement: skip and use carry a count,
// comment and match a text.
class RPar {
 public:
  enum Kind : int32_t { Skip = 1, Use = 2, Comment = 3, Match = 4 };
  using Value = std::variant<std::monostate, std::string, int32_t>;

  RPar(int32_t kind, int32_t count) : kind_(kind), value_(count) {}
  RPar(int32_t kind, std::string text) : kind_(kind), value_(std::move(text)) {}

  int32_t kind() const noexcept { return kind_; }
  const Value& value() const noexcept { return value_; }

 private:
  int32_t kind_;
  Value value_;
};

// A read definition: the data file as written, the read template and the
// line filters of its read parameters.
class RDef {
 public:
  RDef(std::string fileName, std::string readTemplate)
      : fileName_(std::move(fileName)), readTemplate_(std::move(readTemplate)) {}

  // Candidate lines passed over before the first one used.
  int32_t skip() const noexcept { return skip_; }
  // Lines to use; -1 for all.
  int32_t use() const noexcept { return use_; }
  // Comment characters: a line is cut at the first of them.
  const std::string& comment() const noexcept { return comment_; }
  // The pattern a line must contain; empty for every line.
  const std::string& match() const noexcept { return match_; }
  const std::string& fileName() const noexcept { return fileName_; }
  const std::string& readTemplate() const noexcept { return readTemplate_; }

  // Sets the field of the parameter's kind, replacing an earlier value; a
  // parameter of another kind, or one whose value does not fit its kind,
  // changes nothing.
  void apply(const RPar& par);

 private:
  int32_t skip_ = 0;
  int32_t use_ = -1;
  std::string comment_;
  std::string match_;
  std::string fileName_;
  std::string readTemplate_;
};

// A read template taken apart: per field, in template order, its 0-based
// column and its type ('n' number, 's' string).
struct ReadTemplate {
  static constexpr int32_t kMaxFields = 65536;

  std::vector<int32_t> columns;
  std::vector<char> types;
  // No value field: every line gives tuples.
  bool tuplesOnly = false;
  // One of "n+", "s+", "<n+>", "<s+>": every field of a line is used.
  bool allFields = false;
  // The largest 0-based column used (kMaxFields - 1 for the "+" forms).
  int32_t largestColumn = 0;

  int32_t fieldCount() const noexcept { return static_cast<int32_t>(columns.size()); }
  // The fields that make a line's tuple: all of them without a value field,
  // else all but the last.
  int32_t tupleWidth() const noexcept { return tuplesOnly ? fieldCount() : fieldCount() - 1; }
};

// Parses a read template into out (cleared first) and returns its field
// count. Errors are raised at node:
// - RuntimeError "not a valid read template": "<" and ">" unbalanced or
//   repeated, or a "+" form other than "n+", "s+", "<n+>", "<s+>";
// - RuntimeError "invalid read template, only one field allowed": no field,
//   or several, without brackets;
// - RuntimeError "invalid read template, not enough fields": brackets with
//   no field, or a value template of one field;
// - IOReadError "invalid read template syntax": a field that is not a
//   number followed by a character;
// - ValueError "invalid field number N": a column outside 1..65536;
// - TypeError "invalid field type C": a type other than 'n' and 's'.
int32_t parseReadTemplate(const CodeNode& node, const std::string& text, ReadTemplate& out);

}  // namespace core
