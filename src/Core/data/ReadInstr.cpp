#include "Core/data/ReadInstr.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "Core/data/CSVReader.h"
#include "Core/data/InputStream.h"
#include "Core/data/LinePattern.h"
#include "Core/data/ReadDef.h"
#include "Core/data/TextLook.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/List.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

namespace core {

CodeNodePtr i_read_new(CodeNodePtr node) {
  std::string fileName = node->evalChildString(0);
  std::string readTemplate = node->children.size() == 2 ? node->evalChildString(1) : "n+";
  node->setRDef(std::make_shared<RDef>(std::move(fileName), std::move(readTemplate)));
  return node;
}

CodeNodePtr i_read_param(CodeNodePtr node) {
  std::shared_ptr<RDef> def = node->evalChildRDef(0);
  const std::shared_ptr<RPar> par = node->evalChildRPar(1);
  def->apply(*par);
  node->setRDef(std::move(def));
  return node;
}

namespace {

// A skip (at least 0) or use (at least 1) count.
CodeNodePtr countParameter(const CodeNodePtr& node, int32_t kind) {
  const char* role = kind == RPar::Skip ? "skip value " : "use value ";
  const double v = node->evalChildNumber(0);
  // Only whole numbers inside the 64-bit range convert and back.
  const bool whole = std::isfinite(v) && std::trunc(v) == v && v >= -0x1p63 && v < 0x1p63;
  if (!whole) {
    std::ostringstream text;
    text << role << v << " is not an integer";
    node->fail(TypeError, text.str());
  }
  const auto n = static_cast<int64_t>(v);
  if (n < (kind == RPar::Skip ? 0 : 1))
    node->fail(ValueError, role + std::to_string(n) + " should be positive");
  if (n > std::numeric_limits<int32_t>::max())
    node->fail(ValueError, role + std::to_string(n) + " is too large");
  node->setRPar(std::make_shared<RPar>(kind, static_cast<int32_t>(n)));
  return node;
}

}  // namespace

CodeNodePtr i_read_skip(CodeNodePtr node) { return countParameter(node, RPar::Skip); }
CodeNodePtr i_read_use(CodeNodePtr node) { return countParameter(node, RPar::Use); }

CodeNodePtr i_read_comment(CodeNodePtr node) {
  node->setRPar(std::make_shared<RPar>(RPar::Comment, node->evalChildString(0)));
  return node;
}

CodeNodePtr i_read_match(CodeNodePtr node) {
  node->setRPar(std::make_shared<RPar>(RPar::Match, node->evalChildString(0)));
  return node;
}

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

bool isWhite(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

bool isFieldSeparator(char c) {
  return c == '\0' || c == '\t' || c == ' ' || c == ',' || c == ':' || c == ';';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number check of data fields: a digit first, or a sign or a point
// followed by a digit or by a point and a digit.
bool looksNumeric(std::string_view s) {
  if (s.empty()) return false;
  if (isDigit(s[0])) return true;
  if (s[0] != '-' && s[0] != '+' && s[0] != '.') return false;
  if (s.size() > 1 && isDigit(s[1])) return true;
  return s.size() > 2 && s[1] == '.' && isDigit(s[2]);
}

// Numbers are read in the C locale whatever the host's LC_NUMERIC.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

struct Converted {
  double value = 0.0;
  // The whole text converted (white space may follow).
  bool converted = false;
  // The value is outside the range of doubles.
  bool outOfRange = false;
};

// strtod of the field's text, which must be a number as a whole: "0x1A" is
// 26, while "12kg" is no number. scratch holds the text with its NUL.
Converted convert(std::string_view text, std::string& scratch) {
  scratch.assign(text);
  char* end = nullptr;
  errno = 0;
  Converted c;
  c.value = strtod_l(scratch.c_str(), &end, cLocale());
  const std::size_t used = static_cast<std::size_t>(end - scratch.c_str());
  c.converted = used != 0 && text.find_first_not_of(kWhiteSpace, used) == std::string_view::npos;
  // A subnormal number sets ERANGE too, and is read.
  c.outOfRange = errno == ERANGE && (std::isinf(c.value) || c.value == 0.0);
  return c;
}

// Splits the effective part of a line into at most limit fields; answers
// their count and whether text was left after the last field taken.
struct Split {
  int32_t count = 0;
  bool truncated = false;
};

Split splitFields(std::string_view line, int32_t limit, std::vector<std::string_view>& fields) {
  const std::size_t end = line.size();
  std::size_t p = 0;
  const auto passWhite = [&] {
    while (p < end && isWhite(line[p])) ++p;
  };
  Split split;
  passWhite();
  while (p < end) {
    if (split.count == limit) {
      split.truncated = true;
      break;
    }
    const std::size_t start = p;
    std::string_view field;
    bool quoted = false;
    while (p < end && !isFieldSeparator(line[p])) {
      if (line[p] == '"') {
        // A quoted field: everything up to the next quote, separators
        // included, or up to the end of the effective part.
        quoted = true;
        const std::size_t close = line.find('"', p + 1);
        const std::size_t stop = close == std::string_view::npos ? end : close;
        field = line.substr(p + 1, stop - p - 1);
        p = stop;
        break;
      }
      ++p;
    }
    if (!quoted) field = line.substr(start, p - start);
    fields[static_cast<std::size_t>(split.count++)] = field;
    if (quoted && p < end) ++p;  // the closing quote
    passWhite();
    // A NUL separates fields as a comma does; left in place it would end
    // every following field before it starts.
    if (p < end && (line[p] == ',' || line[p] == ';' || line[p] == ':' || line[p] == '\0')) ++p;
    passWhite();
  }
  return split;
}

// The data file's path: a relative name is taken beside the model file of
// the statement; an absolute name, a drive-letter name, a one-character name,
// a command and any name in text evaluated directly are used as written.
std::string dataPath(const CodeNode& node, const std::string& name) {
  if (name.starts_with('#') || name.size() < 2 || name[0] == '/' || name[1] == ':') return name;
  if (!node.statement) return name;
  const std::string& file = node.statement->filename();
  // The output of a command lies beside nothing.
  if (file.starts_with('#')) return name;
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return name;
  return file.substr(0, slash + 1) + name;
}

// Carries out one read: the template, the filters, the fields of each line
// and the items they make.
class DataReader {
 public:
  DataReader(CodeNode& node, const RDef& def) : node_(node), def_(def) {
    parseReadTemplate(node, def.readTemplate(), template_);
    if (!def.match().empty()) atNode(node, [&] { pattern_.emplace(def.match()); });
  }

  ListPtr read() {
    Workspace& workspace = workspaceOf(node_);
    path_ = dataPath(node_, def_.fileName());
    InputStream input;
    // A command is model text as written; any other name is a file name,
    // whatever its directory makes it start with.
    const bool command = def_.fileName().starts_with('#');
    atNode(node_, [&] {
      input.open(path_, ".gz", command ? NameOrigin::ModelText : NameOrigin::Host,
                 workspace.pipeInput());
    });
    if (verbose >= 1) std::printf("Reading %s\n", path_.c_str());

    fields_.assign(static_cast<std::size_t>(ReadTemplate::kMaxFields), std::string_view());
    const std::string cut = "\n\r" + def_.comment();
    int32_t skip = def_.skip();
    int32_t use = def_.use();
    bool drained = true;
    std::string line;
    const uint64_t longest = longestLineRoom();
    while (true) {
      bool more = false;
      atNode(node_, [&] { more = input.readLine(line, longest); });
      if (!more) break;
      if (line.size() > longest) {
        ++lineNumber_;
        node_.fail(MemoryError, "line longer than the memory left " + where());
      }
      if (const std::string look = notTextLook(line, lineNumber_ == 0); !look.empty())
        node_.fail(IOReadError, notTextMessage(def_.fileName(), lineNumber_ + 1, look));
      // The byte-order mark some programs put before UTF-8 text.
      if (lineNumber_ == 0 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
      ++lineNumber_;
      const std::size_t end = std::min(line.find_first_of(cut), line.size());
      const std::string_view effective(line.data(), end);
      if (effective.find_first_not_of(kWhiteSpace) == std::string_view::npos) continue;
      if (pattern_ && !matches(line)) continue;
      if (skip > 0) {
        --skip;
        continue;
      }
      const Split split = splitFields(effective, template_.largestColumn + 1, fields_);
      if (template_.allFields) {
        allFieldItems(split);
      } else {
        columnItems(split.count);
      }
      textBytes_ += effective.size();
      checkRoomForRows(input);
      if (use > 0 && --use == 0) {
        drained = false;
        break;
      }
    }
    atNode(node_, [&] { input.close(drained); });

    if (!result_) {
      // No data: one placeholder item, which a parameter takes as absent data.
      result_ = std::make_shared<List>();
      if (template_.tuplesOnly) {
        result_->add(List::Tuples, makeEmptyTuple());
      } else {
        result_->add(List::Entries, makeSetEntry(makeEmptyTuple(), makeSetPseudo()));
      }
    }
    return result_;
  }

 private:
  std::string where() const {
    return "in file: " + def_.fileName() + " line " + std::to_string(lineNumber_);
  }

  bool matches(const std::string& line) const {
    try {
      return pattern_->search(line);
    } catch (const Exception& e) {
      node_.fail(RuntimeError, "match pattern reached a limit (" + e.message() + ") " + where());
    }
  }

  void add(int32_t kind, const List::Item& item) {
    if (!result_) result_ = std::make_shared<List>();
    result_->add(kind, item);
    ++items_;
  }

  // The rows read so far, as the set or parameter they become takes them
  // (a member or entry each, and their texts), must fit in the memory left:
  // a file without end (a FIFO) or larger than the memory, compressed or
  // not, ends with a MemoryError naming the statement, before the allocator
  // fails. A file of known size is judged whole at the rate read so far,
  // unless the read takes only its first rows.
  void checkRoomForRows(const InputStream& input) {
    const uint64_t bytes = items_ * kSetMemberBytes + textBytes_;
    if (!room_) room_.emplace(def_.use() > 0 ? 0 : input.inputBytes());
    atNode(node_, [&] {
      room_->take(bytes - counted_, input.consumed(), [&] {
        return fmt::format("the {} items read from {} up to line {}", items_, def_.fileName(),
                           lineNumber_);
      });
    });
    counted_ = bytes;
  }

  // The element of field k of the line under the template's type at
  // template position i.
  ElemPtr columnElem(int32_t i, int32_t count) {
    const int32_t column = template_.columns[static_cast<std::size_t>(i)];
    if (column >= count) node_.fail(RuntimeError, "not enough fields in data " + where());
    const std::string_view text = fields_[static_cast<std::size_t>(column)];
    if (template_.types[static_cast<std::size_t>(i)] == 's') return makeStringElem(std::string(text));
    const Converted c = looksNumeric(text) ? convert(text, scratch_) : Converted();
    if (!c.converted) {
      node_.fail(RuntimeError, "try to read column " + std::to_string(column + 1) + " [" +
                                   std::string(text) + "] as number " + where());
    }
    if (c.outOfRange) refuseBeyondRange(text, column);
    return makeNumberElem(c.value);
  }

  void columnItems(int32_t count) {
    const int32_t width = template_.tupleWidth();
    auto tuple = Tuple::ofSize(static_cast<std::size_t>(width));
    for (int32_t i = 0; i < width; ++i) tuple->elems()[i] = columnElem(i, count);
    if (template_.tuplesOnly) {
      add(List::Tuples, std::move(tuple));
      return;
    }
    const ElemPtr value = columnElem(width, count);
    if (value->kind() == Elem::String) {
      add(List::Entries, makeStringEntry(tuple, value->getString()));
    } else {
      add(List::Entries, makeNumberEntry(tuple, value->getNumber()));
    }
  }

  void allFieldItems(const Split& split) {
    if (split.truncated) {
      const std::string text = fmt::format("More than {} input fields in line {} of file {}",
                                           ReadTemplate::kMaxFields, lineNumber_, path_);
      warnAt(node_, 213, text.c_str());
    }
    const bool numbers = template_.types[0] == 'n';
    for (int32_t k = 0; k < split.count; ++k) {
      const std::string_view text = fields_[static_cast<std::size_t>(k)];
      if (!numbers) {
        if (template_.tuplesOnly) {
          add(List::Tuples, Tuple::fromElems({makeStringElem(std::string(text))}));
        } else {
          add(List::Entries, makeStringEntry(emptyTuple(), std::string(text)));
        }
        continue;
      }
      const double value = numberField(text);
      if (template_.tuplesOnly) {
        add(List::Tuples, Tuple::fromElems({makeNumberElem(value)}));
      } else {
        add(List::Entries, makeNumberEntry(emptyTuple(), value));
      }
    }
  }

  // A field of the "n+" and "<n+>" forms as a number.
  double numberField(std::string_view text) {
    const std::string shown(text);
    if (!looksNumeric(text) && !template_.tuplesOnly) {
      node_.fail(FatalError,
                 fmt::format("numeric field. read as \"{}\", this is not a number.\n***            "
                             "File \"{}\", line {}",
                             shown, def_.fileName(), lineNumber_));
    }
    const Converted c = looksNumeric(text) ? convert(text, scratch_) : Converted();
    if (!c.converted)
      node_.fail(RuntimeError, "try to read column [" + shown + "] as number " + where());
    if (c.outOfRange) refuseBeyondRange(text, -1);
    return c.value;
  }

  // A number field beyond the range of a double (column from 0, or -1 for
  // a field of the "+" forms), named by the file and line.
  [[noreturn]] void refuseBeyondRange(std::string_view text, int32_t column) {
    const std::string field =
        column >= 0 ? fmt::format("column {}: ", column + 1) : std::string();
    node_.fail(ValueError, fmt::format("{}:{}: {}{}", def_.fileName(), lineNumber_, field,
                                       beyondRangeText(text)));
  }

  const TuplePtr& emptyTuple() {
    if (!emptyTuple_) emptyTuple_ = makeEmptyTuple();
    return emptyTuple_;
  }

  CodeNode& node_;
  const RDef& def_;
  ReadTemplate template_;
  std::optional<LinePattern> pattern_;
  std::string path_;
  int64_t lineNumber_ = 0;
  // The field table: views into the current line, one slot per field.
  std::vector<std::string_view> fields_;
  std::string scratch_;
  TuplePtr emptyTuple_;
  ListPtr result_;
  // What the rows read so far hold: their items, and the text of their lines.
  uint64_t items_ = 0, textBytes_ = 0;
  // What they take, as counted against the memory left so far.
  std::optional<ReadRoom> room_;
  uint64_t counted_ = 0;
};

}  // namespace

CodeNodePtr i_read(CodeNodePtr node) {
  const std::shared_ptr<RDef> def = node->evalChildRDef(0);
  DataReader reader(*node, *def);
  node->setList(reader.read());
  return node;
}

}  // namespace core
