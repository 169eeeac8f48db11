#include "Core/model/LpWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/FileBuffer.h"
#include "Core/model/ModelStore.h"
#include "Core/model/MpsWriter.h"
#include "Core/model/NameTable.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Prefetch.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/model/WrittenModel.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

constexpr uint32_t kUserCut = 2;
constexpr uint32_t kLazy = 4;
constexpr int kItemsPerLine = 6;
// How many rows ahead of the checks their records are fetched (the
// constraints themselves are fetched further ahead).
constexpr std::size_t kRecordsAhead = 12;

[[noreturn]] void refuse(const char* kind, const std::string& name) {
  throw Exception(UnsupportedOperationError,
                  fmt::format("LP does not support the nonlinear part of {} '{}'", kind, name));
}

bool hasAuxiliaryPair(QuadTerms quads) {
  for (const auto& q : quads)
    if (q.a->isAuxiliary() || q.b->isAuxiliary()) return true;
  return false;
}

// Raises LogicError for a variable of the quadratic terms that is not the
// store's.
void checkQuadVars(MapMembers<Var>& vars, QuadTerms quads) {
  for (const auto& q : quads) {
    vars.check(q.a.get());
    vars.check(q.b.get());
  }
}

// Raises LogicError for a record of a variable that is not the store's.
template <class Record>
void checkRecordVars(MapMembers<Var>& vars, const std::type_identity_t<Record>* head, RecordLink<Record> Record::*next) {
  for (const Record* r = head; r; r = r->*next) vars.check(r->var);
}

// The names of the file, made as they are written: an entity's name is a
// function of its own name and index (cleanName), so that no table of them
// is kept.
class LpNames {
 public:
  explicit LpNames(int limit) : limit_(limit) {}

  // Writes the name of the entity of the given name and index.
  void put(FileBuffer& out, const std::string& name, int index) {
    if (index != -1 && name.size() + kLpNameExtra <= FileBuffer::kRoom) {
      out.commit(putLpName(out.room(name.size() + kLpNameExtra), limit_, name, index));
    } else {
      cleanName(scratch_, limit_, name, index);
      out.put(scratch_);
    }
  }
  template <class T>
  void put(FileBuffer& out, const T& entity) {
    put(out, entity.name, entity.index);
  }

  // Makes the name as the file will have it, before anything is written:
  // raises its error and tells report of its replaced characters. Answers
  // whether it differs from the entity's own name.
  bool check(const std::string& name, int index, const NameChangeReport* report) {
    if (index != -1 && name.size() + kLpNameExtra <= sizeof text_) {
      made_ = putLpName(text_, limit_, name, index, report);
      return made_ != name.size() || name.compare(0, made_, text_, made_) != 0;
    }
    made_ = 0;
    cleanName(scratch_, limit_, name, index, report);
    return scratch_ != name;
  }
  // The name check made, when it made it in place (else empty).
  std::string_view made() const { return {text_, made_}; }

 private:
  int limit_;
  std::string scratch_;
  char text_[256];
  std::size_t made_ = 0;
};

// The n bytes at src copied to dst, n at most kShortCopy, in a few loads
// and stores that read nothing outside them.
constexpr std::size_t kShortCopy = 32;
[[gnu::always_inline]] inline void copyShort(char* dst, const char* src, std::size_t n) {
  if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// The names of the renamed columns, each made once (a column is named in
// every row it is in), found through the column's index: kept one after
// the other in blocks, each behind its length. Kept only while the indexes
// of the columns are distinct and within 0..n-1 (as a write leaves them).
class NameCache {
 public:
  explicit NameCache(std::size_t columns) : at_(columns, kUnseen) {}

  // Notes the column of index, with its name when it was renamed (else
  // empty: the column's own name, or one made when it is written).
  void note(int64_t index, std::string_view renamed, bool own) {
    if (!on_) return;
    if (index < 0 || static_cast<std::size_t>(index) >= at_.size() || at_[index] != kUnseen) {
      drop();
      return;
    }
    at_[index] = own ? kOwn : kMade;
    if (renamed.empty() || renamed.size() > 255) return;
    const std::size_t need = renamed.size() + 1;
    if (blocks_.empty() || kBlock - used_ < need) {
      if (blocks_.size() == kMostBlocks) return;
      // The slack past the end lets a name be copied in whole words.
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock + kSlack));
      std::memset(blocks_.back().get() + kBlock, 0, kSlack);
      used_ = 0;
    }
    char* p = blocks_.back().get() + used_;
    p[0] = static_cast<char>(renamed.size());
    if (renamed.size() <= kShortCopy) {
      copyShort(p + 1, renamed.data(), renamed.size());
    } else {
      std::memcpy(p + 1, renamed.data(), renamed.size());
    }
    at_[index] = static_cast<uint32_t>(((blocks_.size() - 1) << kBlockBits) + used_) + kFirst;
    used_ += need;
  }

  // The name kept for v: its own (own), a renamed one (text), or none. The
  // memory of a text may be read for kSlack bytes from its start.
  static constexpr std::size_t kSlack = kShortCopy;
  enum Kept { kNone, kOwnName, kText };
  [[gnu::always_inline]] Kept find(const Var& v, std::string_view& text) const {
    if (!on_ || v.index < 0 || static_cast<std::size_t>(v.index) >= at_.size()) return kNone;
    const uint32_t at = at_[static_cast<std::size_t>(v.index)];
    if (at == kOwn) return kOwnName;
    if (at < kFirst) return kNone;
    const char* p = blocks_[(at - kFirst) >> kBlockBits].get() + ((at - kFirst) & (kBlock - 1));
    text = std::string_view(p + 1, static_cast<unsigned char>(p[0]));
    return kText;
  }
  // Starts fetching what find reads for v (v's index fetched before).
  [[gnu::always_inline]] void prefetch(const Var& v) const {
    if (on_ && v.index >= 0 && static_cast<std::size_t>(v.index) < at_.size())
      core::prefetch(&at_[static_cast<std::size_t>(v.index)]);
  }

 private:
  void drop() {
    on_ = false;
    std::vector<uint32_t>().swap(at_);
    blocks_.clear();
  }

  static constexpr uint32_t kUnseen = 0, kMade = 1, kOwn = 2, kFirst = 3;
  static constexpr unsigned kBlockBits = 20;
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  static constexpr std::size_t kMostBlocks = (UINT32_MAX - kFirst) >> kBlockBits;
  bool on_ = true;
  std::vector<uint32_t> at_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
};

// The names of the columns: a variable's own name when no variable is
// renamed and every record is a store variable's, otherwise its name in the
// file.
class ColumnNames {
 public:
  ColumnNames(LpNames& names, const NameCache& cache, bool ownNames)
      : names_(names), cache_(cache), ownNames_(ownNames) {}
  void put(FileBuffer& out, const Var* v) {
    if (ownNames_) {
      out.put(v->name);
    } else {
      putFileName(out, *v);
    }
  }
  // The name of v when it has at most kShortCopy bytes; slack tells
  // whether its memory may be read for kShortCopy bytes (a kept text).
  [[gnu::always_inline]] bool shortText(const Var* v, std::string_view& text, bool& slack) const {
    slack = false;
    if (!ownNames_) {
      switch (cache_.find(*v, text)) {
        case NameCache::kText:
          slack = true;
          return text.size() <= kShortCopy;
        case NameCache::kOwnName: break;
        default: return false;
      }
    }
    text = v->name;
    return text.size() <= kShortCopy;
  }
  // Copies a name of shortText to dst, which holds kShortCopy bytes.
  [[gnu::always_inline]] static void copyName(char* dst, std::string_view text, bool slack) {
    if (slack) {
      std::memcpy(dst, text.data(), kShortCopy);
    } else {
      copyShort(dst, text.data(), text.size());
    }
  }
  // The variable's name in the file, whatever the records.
  void putFileName(FileBuffer& out, const Var& v) {
    std::string_view text;
    switch (cache_.find(v, text)) {
      case NameCache::kText: out.put(text); break;
      case NameCache::kOwnName: out.put(v.name); break;
      default: names_.put(out, v); break;
    }
  }
  // Starts fetching what put reads of v; then (some steps later) its name.
  [[gnu::always_inline]] void prefetch(const Var* v) const {
    if (ownNames_) {
      prefetchString(v->name);
    } else {
      core::prefetch(&v->index);
    }
  }
  [[gnu::always_inline]] void prefetchName(const Var* v) const {
    if (!ownNames_) cache_.prefetch(*v);
  }

 private:
  LpNames& names_;
  const NameCache& cache_;
  bool ownNames_;
};

// The number texts of formatNumber at precision 15, kept for the values
// last written (a model repeats its coefficients and right-hand sides),
// each in a slot chosen by its bits and the sign flag.
class NumberTexts {
 public:
  NumberTexts() : slots_(std::make_unique<Slot[]>(kSlots)) {}

  // The text of value written at out, which holds 64 bytes; answers its
  // length.
  [[gnu::always_inline]] std::size_t put(char* out, double value, bool plus) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint64_t key = bits ^ static_cast<uint64_t>(plus);
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    if (slot.length != 0 && slot.bits == bits && slot.plus == plus) {
      std::memcpy(out, slot.text, sizeof slot.text);
      return slot.length;
    }
    const std::size_t n = formatNumber(out, value, 15, plus);
    if (n <= sizeof slot.text) {
      slot.bits = bits;
      slot.plus = plus;
      slot.length = static_cast<uint8_t>(n);
      std::memcpy(slot.text, out, sizeof slot.text);
    }
    return n;
  }

 private:
  static constexpr unsigned kSlotBits = 9;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  struct Slot {
    uint64_t bits = 0;
    bool plus = false;
    uint8_t length = 0;  // 0 for a slot without a text
    char text[30];
  };
  std::unique_ptr<Slot[]> slots_;
};

// Writes expressions item by item, breaking the line after every sixth.
class LpText {
 public:
  LpText(FileBuffer& out, ColumnNames& names) : out_(out), names_(names) {}

  void resetLine() { left_ = kItemsPerLine; }
  // A number (formatNumber at precision 15, without a sign for a positive
  // one) written at p, which holds 64 bytes; answers its length.
  std::size_t numberAt(char* p, double value) { return numbers_.put(p, value, false); }
  bool lineHoldsItems() const { return left_ != kItemsPerLine; }
  void endItem() {
    if (--left_ == 0) {
      out_.put("\n ");
      left_ = kItemsPerLine;
    }
  }

  // " + x", " - x" or " +2.5 x".
  [[gnu::always_inline]] void linear(double k, const Var* v) {
    std::string_view text;
    bool slack;
    if (names_.shortText(v, text, slack)) {
      // Coefficient and name in place.
      char* p = out_.room(kCoefficientRoom + kShortCopy);
      const std::size_t n = coefficientAt(p, k);
      ColumnNames::copyName(p + n, text, slack);
      out_.commit(n + text.size());
    } else {
      coefficient(k);
      names_.put(out_, v);
    }
    endItem();
  }
  void named(double k, const std::string& column) {
    coefficient(k);
    out_.put(column);
    endItem();
  }

  // " +0 x": the item of an expression that has none, which every reader
  // takes (a label without items, or a constant alone, is refused by some).
  void zero(const std::string& column) {
    out_.put(" +0 ");
    out_.put(column);
    endItem();
  }

  // The bracketed quadratic part with every coefficient multiplied by
  // factor; the coefficient stands right before the variables.
  void quadratic(QuadTerms quads, double factor) {
    if (lineHoldsItems()) out_.put("\n ");
    out_.put(" + [");
    int pairs = 0;
    for (const auto& q : quads) {
      const bool square = q.a == q.b;
      std::string_view a, b;
      bool slackA, slackB = false;
      if (names_.shortText(q.a.get(), a, slackA) &&
          (square || names_.shortText(q.b.get(), b, slackB))) {
        // In place.
        char* p = out_.room(kCoefficientRoom + 2 * kShortCopy + 3);
        std::size_t n = coefficientAt(p, q.coef * factor);
        ColumnNames::copyName(p + n, a, slackA);
        n += a.size();
        if (square) {
          std::memcpy(p + n, "^2", 2);
          n += 2;
        } else {
          std::memcpy(p + n, " * ", 3);
          ColumnNames::copyName(p + n + 3, b, slackB);
          n += 3 + b.size();
        }
        out_.commit(n);
      } else {
        coefficient(q.coef * factor);
        names_.put(out_, q.a.get());
        if (square) {
          out_.put("^2");
        } else {
          out_.put(" * ");
          names_.put(out_, q.b.get());
        }
      }
      if (++pairs % kItemsPerLine == 0) out_.put("\n ");
    }
    out_.put(" ]");
  }

  // The linear and quadratic parts of a constraint; " +0 x" for an empty
  // body.
  void writeLpRow(const Cons& c, const std::string& zeroColumn) {
    resetLine();
    for (const Nonzero* r = c.nzHead; r; r = r->nextInCons) linear(r->coef, r->var);
    if (!c.quadTerms().empty()) {
      quadratic(c.quadTerms(), 1.0);
      out_.put('\n');
      resetLine();
    } else if (!c.nzHead) {
      zero(zeroColumn);
    }
  }

 private:
  // coefficient written at p, which holds kCoefficientRoom bytes; answers
  // its length.
  static constexpr std::size_t kCoefficientRoom = 72;
  [[gnu::always_inline]] std::size_t coefficientAt(char* p, double k) {
    if (k == 1.0) {
      std::memcpy(p, " + ", 3);
      return 3;
    }
    if (k == -1.0) {
      std::memcpy(p, " - ", 3);
      return 3;
    }
    p[0] = ' ';
    const std::size_t n = numbers_.put(p + 1, k, true);
    p[n + 1] = ' ';
    return n + 2;
  }
  // " + ", " - " or " +2.5 ": the signed coefficient before a variable.
  void coefficient(double k) {
    if (k == 1.0) {
      out_.put(" + ");
    } else if (k == -1.0) {
      out_.put(" - ");
    } else {
      char* p = out_.room(kCoefficientRoom);
      out_.commit(coefficientAt(p, k));
    }
  }

  FileBuffer& out_;
  ColumnNames& names_;
  NumberTexts numbers_;
  int left_ = kItemsPerLine;  // the items the line still takes
};

void writeObjective(FileBuffer& out, LpText& text, const Obj& o, const std::string& label,
                    const std::string& zeroColumn) {
  out.put(o.sense == 1 ? "Maximize\n" : "Minimize\n");
  out.put(' ');
  out.put(label);
  out.put(":\n ");
  text.resetLine();
  if (o.constant != 0.0) text.named(o.constant, kConstantColumn);
  for (const NonzeroObj* r = o.nzHead; r; r = r->nextInObj) text.linear(r->coef, r->var);
  if (!o.quadTerms().empty()) {
    // The objective's quadratic part is read as half the bracket.
    text.quadratic(o.quadTerms(), 2.0);
    out.put(" / 2\n");
    text.resetLine();
  } else if (!o.nzHead) {
    text.zero(zeroColumn);
  }
  if (text.lineHoldsItems()) out.put('\n');
}

// "x = 1 -> " before a row that holds only when the indicator has its value.
void writeIndicator(FileBuffer& out, const Cons& c, ColumnNames& names) {
  if (!c.indicatorVar()) return;
  names.put(out, c.indicatorVar().get());
  out.put(c.indicatorValue ? " = 1 -> " : " = 0 -> ");
}

// The comparisons of the rows, " <= ", " >= " and " = " (whose storage,
// with its terminating zero, is as long as the others).
constexpr std::size_t kLongestComparison = 4;

// The parts of a row that every line of it repeats.
struct RowText {
  FileBuffer& out;
  LpText& text;
  ColumnNames& names;
  LpNames& rowNames;
  const std::string& zeroColumn;
};

// One row: " name<suffix>:", then on the next line the indicator, the row's
// items, the comparison and the right-hand side.
// The row's name is its own when own.
void writeRowLine(const RowText& t, const Cons& c, bool own, const char* suffix,
                  std::string_view comparison, double rhs) {
  if (own && c.name.size() <= kShortCopy && (suffix[0] == '\0' || suffix[1] == '\0')) {
    // " name<suffix>:\n " in place.
    char* p = t.out.room(kShortCopy + 5);
    p[0] = ' ';
    copyShort(p + 1, c.name.data(), c.name.size());
    std::size_t n = 1 + c.name.size();
    p[n] = suffix[0];
    n += suffix[0] != '\0';
    std::memcpy(p + n, ":\n ", 3);
    t.out.commit(n + 3);
  } else {
    t.out.put(' ');
    if (own) {
      t.out.put(c.name);
    } else {
      t.rowNames.put(t.out, c);
    }
    t.out.put(suffix);
    t.out.put(":\n ");
  }
  writeIndicator(t.out, c, t.names);
  t.text.writeLpRow(c, t.zeroColumn);
  // The comparison, the right-hand side and the end of the line in place.
  char* p = t.out.room(kLongestComparison + 64 + 1);
  std::memcpy(p, comparison.data(), kLongestComparison);
  std::size_t n = comparison.size();
  n += t.text.numberAt(p + n, rhs);
  p[n] = '\n';
  t.out.commit(n + 1);
}

void writeConstraint(const RowText& t, const Cons& c, bool own, const char* label) {
  switch (writtenSense(c)) {
    case Cons::Range:
      // Two rows, both under the indicator.
      writeRowLine(t, c, own, "R", " <= ", c.ub);
      writeRowLine(t, c, own, "L", " >= ", c.lb);
      break;
    case Cons::Lower:
      writeRowLine(t, c, own, label, " >= ", c.lb);
      break;
    case Cons::Upper:
      writeRowLine(t, c, own, label, " <= ", c.ub);
      break;
    default:
      writeRowLine(t, c, own, label, " = ", c.ub);
      break;
  }
}

// Starts fetching what writing a row reads of its constraint, up to its
// last byte (the constraint may straddle three cache lines).
[[gnu::always_inline]] inline void prefetchRow(const Cons& c) {
  prefetch(&c.nzHead);
  prefetchString(c.name);
  prefetch(&c.attrs);
  prefetch(&c.sense);
  prefetch(&c.lb);
  prefetch(reinterpret_cast<const char*>(&c) + sizeof(Cons) - 1);
}

// Starts fetching the class and the index of the variables of the first
// quadratic terms of c (the terms themselves fetched before).
[[gnu::always_inline]] inline void prefetchQuadVars(const Cons& c) {
  constexpr std::size_t kMostTerms = 8;
  const QuadTerms quads = c.quadTerms();
  const std::size_t n = std::min(quads.size(), kMostTerms);
  for (std::size_t i = 0; i < n; ++i) {
    prefetch(&quads[i].a->vclass);
    prefetch(&quads[i].a->index);
    prefetch(&quads[i].b->vclass);
    prefetch(&quads[i].b->index);
  }
}

// The bounds line of v, written in place when its name is a short kept
// text (answers whether it was). Its numbers are text's, as most columns
// share their bounds.
bool writeBoundsInPlace(FileBuffer& out, LpText& numbers, const ColumnNames& columns,
                        const Var& v, const ColumnBounds& b) {
  std::string_view text;
  bool slack;
  if (!columns.shortText(&v, text, slack)) return false;
  // Each number is given 64 bytes, the name kShortCopy.
  char* p = out.room(2 * 64 + kShortCopy + 16);
  std::size_t n = 1;
  p[0] = ' ';
  if (b.kind == 4) {
    ColumnNames::copyName(p + n, text, slack);
    n += text.size();
    std::memcpy(p + n, " = ", 3);
    n += 3;
    n += numbers.numberAt(p + n, b.lb);
  } else {
    if (b.kind == 0 || b.kind == 2) {
      std::memcpy(p + n, "-inf", 4);
      n += 4;
    } else {
      n += numbers.numberAt(p + n, b.lb);
    }
    std::memcpy(p + n, " <= ", 4);
    n += 4;
    ColumnNames::copyName(p + n, text, slack);
    n += text.size();
    std::memcpy(p + n, " <= ", 4);
    n += 4;
    if (b.kind == 0 || b.kind == 1) {
      std::memcpy(p + n, "+inf", 4);
      n += 4;
    } else {
      n += numbers.numberAt(p + n, b.ub);
    }
  }
  p[n++] = '\n';
  out.commit(n);
  return true;
}

// The column of a model without columns that the "+0" items name; it is
// written fixed at 0.
constexpr const char* kZeroColumn = "zero";

}  // namespace

void writeLp(const ModelStore& store, std::FILE* file, int code, const std::string& header,
             const NameChangeReport* report) {
  const int limit = ModelStore::maxNameLength(code);

  // Everything the file cannot hold is found before the first byte.
  if (store.objectives.size() > 1)
    throw Exception(IOWriteError, "LP does not support multiple objectives");

  const NameMap<Var>& vars = store.variables;
  const NameMap<Cons>& rows = store.constraints;
  LpNames names(limit);
  MapMembers<Var> members(vars);
  // The name of an auxiliary variable is made when it is first named (the
  // names of the others are all made first).
  std::unordered_set<const Var*> auxNamed;
  auto nameVar = [&](const Var* v) {
    members.check(v);
    if (v->isAuxiliary() && auxNamed.insert(v).second) names.check(v->name, v->index, report);
  };
  NameCache cache(vars.size());
  RecordCounts counts;
  bool varsRenamed = false, anyAux = false, anyGeneral = false, anyBinary = false;
  std::string zeroColumn;  // the first column, named by the "+0" items
  std::vector<const Var*> renamedVars;  // through their handles
  for (std::size_t pos = 0; pos < vars.size(); ++pos) {
    const Var& v = vars.atPosition(pos);
    vars.fetchPositionAhead(pos);
    counts.add(v);
    if (v.isAuxiliary()) {
      anyAux = true;
      cache.note(v.index, std::string_view(), false);
      continue;
    }
    checkColumnNumbers(v);
    if (&v.key() != &v.name && v.key() != v.name) renamedVars.push_back(&v);
    const bool renamed = names.check(v.name, v.index, report);
    cache.note(v.index, renamed ? names.made() : std::string_view(), !renamed);
    varsRenamed = renamed || varsRenamed;
    if (zeroColumn.empty()) cleanName(zeroColumn, limit, v.name, v.index);
    const int32_t vclass = columnBounds(v).vclass;
    anyGeneral = anyGeneral || vclass == Var::Integer;
    anyBinary = anyBinary || vclass == Var::Binary;
  }
  if (!renamedVars.empty()) refuseSharedColumnNames(vars, renamedVars, "an LP file");
  // A model without columns names a column of its own, fixed at 0.
  const bool zeroPlaceholder = zeroColumn.empty();
  if (zeroPlaceholder) zeroColumn = kZeroColumn;
  // Records of auxiliary variables are only looked for when there are any.
  auto nonlinear = [anyAux](const auto& e) {
    return (e.nonlinear() && e.nonlinear()->numMonos() > 0) ||
           (anyAux && hasNonlinearPart(nullptr, e.nzHead)) || hasAuxiliaryPair(e.quadTerms());
  };
  std::string label;  // of the objective, cleaned like the other names
  for (const auto& [key, o] : store.objectives) {
    counts.add(*o);
    if (nonlinear(*o)) refuse("objective", o->name);
    checkObjectiveNumbers(*o);
    checkQuadVars(members, o->quadTerms());
    cleanName(label, limit, o->name, o->index, report);
  }
  // What a row may be refused for: its parts, its sense and its numbers.
  auto checkRow = [&nonlinear](const Cons& c) {
    if (nonlinear(c)) refuse("constraint", c.name);
    if (c.sense < Cons::Lower || c.sense > Cons::Equal)
      throw Exception(UnsupportedOperationError,
                      fmt::format("LP has no row form for the sense {} of constraint '{}'",
                                  c.sense, c.name));
    checkRowNumbers(c);
  };
  // Those checks read the rows' records: they are walked in the order the
  // rows were made, which is the order of their memory. Should one refuse,
  // the walk by name below raises the refusal of the first row by name.
  bool rowsChecked = false;
  try {
    rows.forEachMade([&](const auto& entry) {
      if (isWrittenRow(*entry.second)) checkRow(*entry.second);
    });
    rowsChecked = true;
  } catch (const Exception&) {
    rowsChecked = false;
  }
  std::vector<const Cons*> written;
  written.reserve(rows.size());
  // Whether each written row keeps its own name.
  std::vector<bool> ownRowName;
  ownRowName.reserve(rows.size());
  bool anyPlain = false, anyCut = false, anyLazy = false;
  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    const Cons& c = rows.atPosition(pos);
    rows.fetchPositionAhead(pos);
    // The checks read past the constraint its records, and its quadratic
    // terms (in its block of rare fields) and their variables: fetched ahead
    // as well, level by level.
    if (pos + kRecordsAhead < rows.size()) {
      const Cons& ahead = rows.atPosition(pos + kRecordsAhead);
      if (!rowsChecked) prefetch(ahead.nzHead);
      ahead.fetchReleaseAhead(0);
    }
    if (pos + kRecordsAhead / 2 < rows.size())
      prefetchQuadVars(rows.atPosition(pos + kRecordsAhead / 2));
    counts.add(c);
    if (!isWrittenRow(c)) continue;
    if (!rowsChecked) checkRow(c);
    // Most rows keep their names, which is told without making them (a
    // name kept has nothing to report).
    ownRowName.push_back(keepsLpName(limit, c.name, c.index) ||
                         !names.check(c.name, c.index, report));
    if (c.indicatorVar()) nameVar(c.indicatorVar().get());
    checkQuadVars(members, c.quadTerms());
    anyPlain = anyPlain || !(c.attrs & (kUserCut | kLazy));
    anyCut = anyCut || (c.attrs & kUserCut);
    anyLazy = anyLazy || (c.attrs & kLazy);
    written.push_back(&c);
  }
  // Unless the counts tell that every record is a store variable's, each
  // record is looked at.
  const bool ownRecords = counts.agree(store);
  if (!ownRecords) {
    for (const auto& [key, o] : store.objectives)
      checkRecordVars(members, o->nzHead, &NonzeroObj::nextInObj);
    for (const Cons* c : written) checkRecordVars(members, c->nzHead, &Nonzero::nextInCons);
  }
  for (const auto& [key, s] : store.sosets) {
    for (const auto& m : s->members) {
      nameVar(m.var.get());
      refuseNaN(m.weight, "weight", "special ordered set", s->name);
    }
  }

  FileBuffer out(file);
  ColumnNames columns(names, cache, ownRecords && !varsRenamed);
  LpText text(out, columns);
  const RowText rowText{out, text, columns, names, zeroColumn};
  if (!header.empty()) out.put(header);
  out.put("\\Problem name: ");
  out.put(oneWordText(store.name));
  out.put('\n');
  for (const auto& [key, o] : store.objectives) writeObjective(out, text, *o, label, zeroColumn);
  if (store.objectives.empty()) {
    // Without an objective some readers refuse the file.
    out.put("Minimize\n ");
    text.resetLine();
    text.zero(zeroColumn);
    out.put('\n');
  }

  out.put("\nSubject to\n");
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Fetch ahead the constraints and the names of the variables of the
    // rows to come.
    if (i + 2 * kPrefetchSteps < written.size()) prefetchRow(*written[i + 2 * kPrefetchSteps]);
    if (i + 3 * kPrefetchSteps / 2 < written.size())
      prefetch(written[i + 3 * kPrefetchSteps / 2]->nzHead);
    if (i + kPrefetchSteps < written.size())
      for (const Nonzero* r = written[i + kPrefetchSteps]->nzHead; r; r = r->nextInCons)
        columns.prefetch(r->var);
    if (i + kPrefetchSteps / 2 < written.size())
      for (const Nonzero* r = written[i + kPrefetchSteps / 2]->nzHead; r; r = r->nextInCons)
        columns.prefetchName(r->var);
    const Cons& c = *written[i];
    if (!(c.attrs & (kUserCut | kLazy))) writeConstraint(rowText, c, ownRowName[i], "");
  }
  // An empty section is refused by some readers: a row that holds always.
  if (!anyPlain) {
    out.put(' ');
    text.resetLine();
    text.zero(zeroColumn);
    out.put(" >= 0\n");
  }
  // The rows that carry attribute bit, under their own heading.
  auto writeMarkedRows = [&](const char* heading, uint32_t bit, const char* label) {
    out.put(heading);
    for (std::size_t i = 0; i < written.size(); ++i)
      if (written[i]->attrs & bit) writeConstraint(rowText, *written[i], ownRowName[i], label);
  };
  if (anyCut) writeMarkedRows("\nUser Cuts\n", kUserCut, "U");
  if (anyLazy) writeMarkedRows("\nLazy Constraints\n", kLazy, "Z");

  out.put("Bounds\n");
  for (std::size_t pos = 0; pos < vars.size(); ++pos) {
    const Var& v = vars.atPosition(pos);
    vars.fetchPositionAhead(pos);
    if (v.isAuxiliary()) continue;
    const ColumnBounds b = columnBounds(v);
    if (writeBoundsInPlace(out, text, columns, v, b)) continue;
    if (b.kind == 4) {
      out.put(' ');
      columns.putFileName(out, v);
      out.put(" = ");
      out.putNumber(b.lb, 15, false);
      out.put('\n');
      continue;
    }
    out.put(' ');
    if (b.kind == 0 || b.kind == 2)
      out.put("-inf");
    else
      out.putNumber(b.lb, 15, false);
    out.put(" <= ");
    columns.putFileName(out, v);
    out.put(" <= ");
    if (b.kind == 0 || b.kind == 1)
      out.put("+inf");
    else
      out.putNumber(b.ub, 15, false);
    out.put('\n');
  }
  if (zeroPlaceholder) {
    out.put(' ');
    out.put(kZeroColumn);
    out.put(" = 0\n");
  }
  for (const auto& [key, o] : store.objectives) {
    if (o->constant == 0.0) continue;
    out.put(' ');
    out.put(kConstantColumn);
    out.put(" = 1\n");
  }

  // The names of the columns written as of one class, one a line, under a
  // heading. Fixed integer columns are listed too: a fractional fixed value
  // keeps the model infeasible.
  auto writeClassNames = [&](const char* heading, int32_t vclass) {
    out.put(heading);
    for (std::size_t pos = 0; pos < vars.size(); ++pos) {
      const Var& v = vars.atPosition(pos);
      vars.fetchPositionAhead(pos);
      if (v.isAuxiliary() || columnBounds(v).vclass != vclass) continue;
      std::string_view text;
      bool slack;
      if (columns.shortText(&v, text, slack)) {
        char* p = out.room(1 + kShortCopy + 1);
        p[0] = ' ';
        ColumnNames::copyName(p + 1, text, slack);
        p[1 + text.size()] = '\n';
        out.commit(text.size() + 2);
        continue;
      }
      out.put(' ');
      columns.putFileName(out, v);
      out.put('\n');
    }
  };
  if (anyGeneral) writeClassNames("General\n", Var::Integer);
  if (anyBinary) writeClassNames("Binaries\n", Var::Binary);

  if (store.hasSOS()) {
    out.put("SOS\n");
    for (const auto& [key, s] : store.sosets) {
      out.put(' ');
      out.put(oneWordText(s->name));
      out.put(s->sosType == 1 ? ":S1:: " : ":S2:: ");
      std::size_t n = 0;
      for (const auto& m : s->members) {
        out.put(' ');
        columns.putFileName(out, *m.var);
        out.put(':');
        out.putNumber(m.weight, 15, false);
        if (++n % kItemsPerLine == 0) out.put('\n');
      }
      if (n % kItemsPerLine != 0 || n == 0) out.put('\n');
    }
  }
  out.put("End\n");
}

}  // namespace core
