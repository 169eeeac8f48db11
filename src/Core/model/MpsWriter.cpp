#include "Core/model/MpsWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
#include "Core/model/NameTable.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/values/Tuple.h"
#include "Core/model/Prefetch.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/model/WrittenModel.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

constexpr std::string_view kObjRow = "OBJROW";
// The longest name written: glpsol refuses names of 255 characters and
// more, and cbc stops with a crash on names of about 160; names of up to 128
// characters every reader takes.
constexpr std::size_t kMaxNameLength = 128;

// Whether name is one of the words, compared without regard to case; the
// words are in lower case.
template <std::size_t N>
bool isWordOf(std::string_view name, const std::string_view (&words)[N]) {
  for (std::string_view word : words) {
    if (word.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < word.size(); ++i) {
      const char c = name[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == word[i];
    }
    if (same) return true;
  }
  return false;
}

// Names a reader would take for a section word or for one of the fixed
// names of the file (the readers compare some of them without regard to
// case): rows and columns of these names get the "@@" suffix.
bool isReservedName(std::string_view name) {
  static constexpr std::string_view kReserved[] = {
      "name",    "objsense", "rows",     "columns",  "rhs",     "ranges", "bounds",
      "sos",     "endata",   "objrow",   "rng",      "bound",   "marker", "quadobj",
      "qmatrix", "qsection", "qcmatrix", "csection"};
  if (name.size() < 3 || name.size() > 8) return false;
  // The words are letters alone.
  for (char c : name)
    if (static_cast<unsigned char>((c | 0x20) - 'a') > 'z' - 'a') return false;
  return isWordOf(name, kReserved);
}

// Whether a name must be changed before it is written: reserved or too long.
bool unwritableName(const std::string& name) {
  return name.size() > kMaxNameLength || isReservedName(name);
}

constexpr std::array<bool, 256> kMpsNameChars = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (char c : std::string_view("!#$%&()/,.;?_{}|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool isMpsNameChar(unsigned char c) { return kMpsNameChars[c]; }

// The n characters from name copied to out, every one outside the MPS name
// characters as "_"; answers whether one was.
inline bool filterInto(char* out, const char* name, std::size_t n) {
  bool replaced = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = name[i];
    const bool plain = kMpsNameChars[static_cast<unsigned char>(c)];
    out[i] = plain ? c : '_';
    replaced |= !plain;
  }
  return replaced;
}

[[noreturn]] void refuse(const char* what, const char* kind, const std::string& name) {
  throw Exception(UnsupportedOperationError,
                  fmt::format("MPS does not support the {} of {} '{}'", what, kind, name));
}

[[noreturn]] void refuseEmptyName(std::string_view name) {
  throw Exception(IOWriteError,
                  "mps writer error when generate name, related name: " + std::string(name));
}

// The parts of an objective or constraint that MPS cannot hold. Records of
// auxiliary variables are only looked for when the store has such variables.
template <class Entity, class Record>
void checkParts(const Entity& e, const RecordLink<Record>& head, const char* kind, bool anyAux) {
  if (!e.quadTerms().empty()) refuse("quadratic part", kind, e.name);
  if ((e.nonlinear() && e.nonlinear()->numMonos() > 0) ||
      (anyAux && hasNonlinearPart(nullptr, head.get())))
    refuse("nonlinear part", kind, e.name);
}

// name with "@@" and the index in hexadecimal appended, cut first when the
// result would be too long.
void appendSuffix(std::string& name, int index) {
  const std::string suffix = fmt::format("@@{:x}", static_cast<uint32_t>(index));
  if (name.size() + suffix.size() > kMaxNameLength) name.resize(kMaxNameLength - suffix.size());
  name += suffix;
}

// Gives reserved and overlong names, and the second and later holders of a
// name, the "@@" and index suffix.
template <class T>
void makeUnique(NameTable<T>& table, const std::vector<std::size_t>& positions,
                std::unordered_set<std::string>& used) {
  for (std::size_t pos : positions) {
    if (!unwritableName(table.name(pos)) && used.insert(table.name(pos)).second) continue;
    std::string name = table.name(pos);
    do appendSuffix(name, table.entity(pos).index);
    while (!used.insert(name).second);
    table.setName(pos, std::move(name));
  }
}

bool isIntegral(double x) { return std::ceil(x) == std::floor(x); }

// Whether the bound lines of a discrete column carry no integer type (LI, UI
// or BV): such a column stands between integer markers in COLUMNS.
bool needsIntMarker(const ColumnBounds& b) {
  if (b.vclass != Var::Integer && b.vclass != Var::Binary) return false;
  if (b.kind == 0) return true;
  return b.kind == 4 && isIntegral(b.lb);
}

void writeMarker(FileBuffer& out, const char* which) {
  out.put("    MARKER    'MARKER'  '");
  out.put(which);
  out.put("'\n");
}

// " %c%c %-8s  %-8s": the start every data line shares.
void putMpsFields(FileBuffer& out, char type1, char type2, std::string_view field1,
                  std::string_view field2) {
  out.put(' ');
  out.put(type1);
  out.put(type2);
  out.put(' ');
  out.putPadded(field1, 8);
  out.put("  ");
  out.putPadded(field2, 8);
}

void writeBounds(FileBuffer& out, const Var& v, const std::string& col) {
  const ColumnBounds b = columnBounds(v);
  const int t = b.vclass;
  const char lowType = t == Var::Integer ? 'I' : 'O';
  const char upType = t == Var::Integer ? 'I' : 'P';
  switch (b.kind) {
    case 4:
      if ((t == Var::Integer || t == Var::Binary) && !isIntegral(b.lb)) {
        char num[64];
        num[formatGeneral(num, b.lb, 12, false)] = '\0';
        std::fprintf(stderr,
                     "Warning: var value is fixed to %s(non-integral) but declared as "
                     "integer/binary.\n",
                     num);
        writeMpsLine(out, 'L', 'I', "BOUND", col, b.lb);
        writeMpsLine(out, 'U', 'I', "BOUND", col, b.ub);
      } else {
        writeMpsLine(out, 'F', 'X', "BOUND", col, b.lb);
      }
      break;
    case 3:
      // A binary column has the bounds [0, 1] (columnBounds).
      if (t == Var::Binary) {
        writeMpsLine(out, 'B', 'V', "BOUND", col, 1);
      } else {
        writeMpsLine(out, 'L', lowType, "BOUND", col, b.lb);
        writeMpsLine(out, 'U', upType, "BOUND", col, b.ub);
      }
      break;
    case 1:
      writeMpsLine(out, 'L', lowType, "BOUND", col, b.lb);
      writeMpsLine2(out, 'P', 'L', "BOUND", col);
      break;
    case 2:
      writeMpsLine2(out, 'M', 'I', "BOUND", col);
      writeMpsLine(out, 'U', upType, "BOUND", col, b.ub);
      break;
    default:
      writeMpsLine2(out, 'M', 'I', "BOUND", col);
      writeMpsLine2(out, 'P', 'L', "BOUND", col);
      break;
  }
}

// The width written on the RANGES line of the E row lb <= body <= ub: the
// readers take the row as [lb, lb + width], so the width is chosen (among
// the doubles next to ub - lb) to make lb + width give ub exactly.
double rangeWidth(double lb, double ub) {
  double width = ub - lb;
  for (int step = 0; step < 4 && lb + width != ub; ++step)
    width = std::nextafter(width, lb + width < ub ? DBL_MAX : -DBL_MAX);
  return lb + width == ub ? width : ub - lb;
}

}  // namespace

bool filterMpsName(std::string& out, std::string_view name, std::size_t maxLength) {
  const std::size_t n = std::min(maxLength, name.size());
  out.resize(n);
  return filterInto(out.data(), name.data(), n);
}

const std::string& makeMpsName(std::string& out, std::string_view name) {
  filterMpsName(out, name, name.size());
  if (!out.empty()) {
    const auto twin = out.find("__");
    if (twin != std::string::npos) out.erase(twin, 2);
    for (char& c : out)
      if (c == ',') c = '_';
    if (!out.empty() && out.back() == '_') out.pop_back();
  }
  // Blanks were already replaced by the filter. A name that is nothing but
  // underscores or commas would leave an empty field behind.
  if (out.empty()) refuseEmptyName(name);
  return out;
}

namespace {

// Words the LP readers take for a section or a keyword wherever a name may
// stand (compared without regard to case).
bool isLpKeyword(std::string_view name) {
  static constexpr std::string_view kKeywords[] = {
      "min",      "minimize", "minimise", "minimum", "max",      "maximize", "maximise",
      "maximum",  "st",       "s.t.",     "st.",     "subject",  "such",     "bound",
      "bounds",   "general",  "generals", "gen",     "integer",  "integers", "binary",
      "binaries", "bin",      "semi",     "semis",   "sos",      "end",      "free",
      "inf",      "infinity"};
  if (name.size() < 2 || name.size() > 8) return false;
  // The first letters of the keywords, in either case.
  switch (name[0] | 0x20) {
    case 'b': case 'e': case 'f': case 'g': case 'i': case 'm': case 's':
      break;
    default:
      return false;
  }
  // The keywords are made of letters and periods.
  for (char c : name) {
    const char lower = static_cast<char>(c | 0x20);
    if (!(lower >= 'a' && lower <= 'z') && c != '.') return false;
  }
  return isWordOf(name, kKeywords);
}

// "@@" and the index in hexadecimal, what makes a changed name unique,
// written at out (10 bytes, past the end of a shorter text); answers its
// length.
std::size_t putIndexSuffix(char* out, int index) {
  const auto n = static_cast<uint32_t>(index);
  const auto digits = static_cast<unsigned>((std::bit_width(n | 1u) + 3) / 4);
  // The eight nibbles of n spread over the bytes of a word, the last one in
  // the lowest byte, each turned into its digit ('0' to '9', 'a' to 'f').
  uint64_t x = n;
  x = ((x << 16) | x) & 0x0000FFFF0000FFFFull;
  x = ((x << 8) | x) & 0x00FF00FF00FF00FFull;
  x = ((x << 4) | x) & 0x0F0F0F0F0F0F0F0Full;
  const uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
  // In memory order the first digit comes first; the leading zeros are
  // shifted out.
  x = __builtin_bswap64(x) >> (8 * (8 - digits));
  out[0] = '@';
  out[1] = '@';
  std::memcpy(out + 2, &x, 8);
  return 2 + digits;
}

// The readers take a word that begins with a digit or a period for a number.
bool startsLikeNumber(std::string_view name) {
  return !name.empty() && ((name[0] >= '0' && name[0] <= '9') || name[0] == '.');
}

}  // namespace

std::string columnText(const Var& v) {
  if (v.key() == v.name) return fmt::format("`{}`", v.displayName());
  // The name it was made with as the model text writes it: x[3], not x@@[3].
  std::string made = v.key();
  if (const std::size_t at = made.find("@@"); at != std::string::npos && at > 0) {
    made.erase(at);
    if (v.indexTuple) made += v.indexTuple->toString(1, true);
  }
  return fmt::format("`{}` (made as `{}`)", v.name, made);
}

void refuseSharedColumnNames(const NameMap<Var>& vars, const std::vector<const Var*>& renamed,
                             const char* file) {
  std::unordered_map<std::string_view, const Var*> taken;
  const auto refuse = [file](const Var& a, const Var& b) {
    throw Exception(ValueError,
                    fmt::format("variables {} and {} have one name: in {} they would be "
                                "one column; give one of them a name no other variable has",
                                columnText(a), columnText(b), file));
  };
  for (const Var* v : renamed) {
    if (const auto [at, fresh] = taken.emplace(v->name, v); !fresh) refuse(*at->second, *v);
    const auto other = vars.find(v->name);
    if (other != vars.end() && other->second.get() != v && other->second->key() == other->second->name)
      refuse(*other->second, *v);
  }
}

bool keepsLpName(int limit, std::string_view name, int index) {
  if (index == -1 || name.empty() || static_cast<long>(name.size()) >= limit ||
      startsLikeNumber(name))
    return false;
  for (char c : name)
    if (!isMpsNameChar(static_cast<unsigned char>(c))) return false;
  return !isLpKeyword(name);
}

std::size_t putLpName(char* out, int limit, std::string_view name, int index,
                      const NameChangeReport* report) {
  // A name that would be read as a number keeps its characters behind "_".
  const std::size_t prefix = startsLikeNumber(name) ? 1 : 0;
  out[0] = '_';
  char* const text = out + prefix;
  if (static_cast<long>(name.size()) >= limit) {
    char suffix[16];
    const std::size_t suffixLength = putIndexSuffix(suffix, index);
    const long keep = static_cast<long>(limit) - static_cast<long>(suffixLength) - 1 -
                      static_cast<long>(prefix);
    const std::size_t n = keep > 0 ? static_cast<std::size_t>(keep) : 0;
    if (n == 0) refuseEmptyName(name);
    filterInto(text, name.data(), n);
    std::memcpy(text + n, suffix, suffixLength);
    return prefix + n + suffixLength;
  }
  const std::size_t n = name.size();
  const bool replaced = filterInto(text, name.data(), n);
  if (!replaced && n != 0 && prefix == 0 && !isLpKeyword(name)) return n;
  if (replaced && report && *report) (*report)(name, std::string(text, n));
  if (n == 0) refuseEmptyName(name);
  return prefix + n + putIndexSuffix(text + n, index);
}

void cleanName(std::string& out, int limit, std::string_view name, int index,
               const NameChangeReport* report) {
  out.clear();
  if (index == -1) {
    bool seenMarker = false, quoted = false;
    for (char c : name) {
      if (static_cast<long>(out.size()) >= static_cast<long>(limit) - 6) break;
      if (c == '#' || c == '$') {
        if (!seenMarker) {
          out += '[';
        } else {
          if (quoted) out += '"';
          out += ',';
        }
        seenMarker = true;
        quoted = c == '$';
        if (quoted) out += '"';
      } else {
        out += c;
      }
    }
    if (static_cast<long>(out.size()) < static_cast<long>(limit) - 2) {
      if (quoted) out += '"';
      if (seenMarker) out += ']';
    }
    return;
  }
  out.resize(name.size() + kLpNameExtra);
  out.resize(putLpName(out.data(), limit, name, index, report));
}

void writeMpsLine(FileBuffer& out, char type1, char type2, std::string_view field1,
                  std::string_view field2, double value) {
  putMpsFields(out, type1, type2, field1, field2);
  out.put("  ");
  out.putNumber(value, 12, false);
  out.put('\n');
}

void writeMpsLine2(FileBuffer& out, char type1, char type2, std::string_view field1,
                   std::string_view field2) {
  putMpsFields(out, type1, type2, field1, field2);
  out.put('\n');
}

void writeMps(const ModelStore& store, std::FILE* file, const std::string& header,
              MpsColumnNames* columns) {
  // Everything the file cannot hold is found before the first byte.
  NameTable<Var> cols(store.variables, [](std::string& out, const Var& v) {
    makeMpsName(out, v.name);
  });
  RecordCounts counts;
  bool anyAux = false;
  std::vector<const Var*> renamedVars;  // through their handles
  for (std::size_t pos = 0; pos < cols.size(); ++pos) {
    cols.prefetchAhead(pos);
    const Var& v = cols.entity(pos);
    counts.add(v);
    anyAux = anyAux || v.isAuxiliary();
    checkColumnNumbers(v);
    if (&v.key() != &v.name && v.key() != v.name) renamedVars.push_back(&v);
  }
  if (!renamedVars.empty()) refuseSharedColumnNames(store.variables, renamedVars, "an MPS file");
  for (const auto& [key, o] : store.objectives) {
    counts.add(*o);
    checkParts(*o, o->nzHead, "objective", anyAux);
    checkObjectiveNumbers(*o);
  }

  NameTable<Cons> rows(store.constraints, [](std::string& out, const Cons& c) {
    makeMpsName(out, c.name);
  });
  std::vector<std::size_t> written;  // positions of the rows that are written
  written.reserve(rows.size());
  bool rowsRenamed = false;
  // Dropped rows keep their records in the columns' chains.
  bool anyDropped = false;
  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    rows.prefetchAhead(pos);
    const Cons& c = rows.entity(pos);
    counts.add(c);
    anyDropped = anyDropped || c.dropped();
    if (!isWrittenRow(c)) continue;
    checkParts(c, c.nzHead, "constraint", anyAux);
    if (c.indicatorVar()) refuse("indicator", "constraint", c.name);
    checkRowNumbers(c);
    if (c.sense < Cons::Lower || c.sense > Cons::Equal)
      throw Exception(UnsupportedOperationError,
                      fmt::format("MPS has no row type for the sense {} of constraint '{}'",
                                  c.sense, c.name));
    // The readers take any range row for [lower, upper]: an empty range
    // would become a feasible one.
    if (writtenSense(c) == Cons::Range && c.lb > c.ub)
      throw Exception(UnsupportedOperationError,
                      fmt::format("MPS cannot hold the range of constraint '{}': its lower "
                                  "bound {} is above its upper bound {}",
                                  c.name, c.lb, c.ub));
    rowsRenamed = rowsRenamed || rows.renamed(pos) || unwritableName(rows.name(pos));
    written.push_back(pos);
  }
  // COLUMNS walks the store's variables: a record of any other variable
  // would be lost. Unless the counts tell that there is none, each record
  // is looked at.
  const bool ownRecords = counts.agree(store);
  if (!ownRecords) {
    for (const auto& [key, o] : store.objectives)
      for (const NonzeroObj* r = o->nzHead; r; r = r->nextInObj) cols.position(r->var);
    for (std::size_t pos : written)
      for (const Nonzero* r = rows.entity(pos).nzHead; r; r = r->nextInCons)
        cols.position(r->var);
  }
  if (rowsRenamed) {
    std::unordered_set<std::string> used;
    used.reserve(written.size());
    makeUnique(rows, written, used);
  }

  bool colsRenamed = false;
  for (std::size_t pos = 0; pos < cols.size(); ++pos)
    colsRenamed = cols.renamed(pos) || unwritableName(cols.name(pos)) || colsRenamed;
  if (colsRenamed) {
    std::vector<std::size_t> all(cols.size());
    for (std::size_t pos = 0; pos < all.size(); ++pos) all[pos] = pos;
    std::unordered_set<std::string> used;
    used.reserve(all.size());
    makeUnique(cols, all, used);
  }
  for (const auto& [key, s] : store.sosets) {
    for (const auto& m : s->members) {
      cols.position(m.var.get());
      refuseNaN(m.weight, "weight", "special ordered set", s->name);
    }
  }

  FileBuffer out(file);
  // The first line tells qiro's solvers that a number here is one: 1e30 is
  // a bound, only the largest double on the side it bounds is none.
  out.put("* written by qiro\n");
  if (!header.empty()) out.put(header);
  out.put("NAME          ");
  out.putPadded(oneWordText(store.name), 8, true);
  out.put('\n');
  if (store.objectives.size() > 1) {
    out.flush();
    throw Exception(IOWriteError, "MPS does not support multiple objectives");
  }
  const Obj* obj = store.objectives.empty() ? nullptr : store.objectives.begin()->second.get();

  out.put("OBJSENSE\n");
  out.put(obj && obj->sense != 1 ? "    MIN\n" : "    MAX\n");

  out.put("ROWS\n");
  writeMpsLine2(out, 'N', ' ', kObjRow, "");
  for (std::size_t pos : written) {
    const int sense = writtenSense(rows.entity(pos));
    const char type = sense == Cons::Lower ? 'G' : sense == Cons::Upper ? 'L' : 'E';
    writeMpsLine2(out, type, ' ', rows.name(pos), "");
  }

  out.put("COLUMNS\n");
  // The chains of a block of columns are walked side by side, one record of
  // each per round: the records lie scattered over the model, and fetching
  // those of many chains at once hides most of the wait for each.
  constexpr std::size_t kBlock = 32;
  std::array<std::vector<const Nonzero*>, kBlock> chains;
  std::array<const Nonzero*, kBlock> next{};
  bool inMarker = false;
  // Fetched ahead: the variables two blocks on, the first records of the
  // chains one block on.
  auto fetchAhead = [&](std::size_t first) {
    for (std::size_t pos = first + 2 * kBlock; pos < std::min(first + 3 * kBlock, cols.size());
         ++pos) {
      prefetch(&cols.entity(pos));
      prefetch(&cols.entity(pos).consNzHead);
    }
    for (std::size_t pos = first + kBlock; pos < std::min(first + 2 * kBlock, cols.size()); ++pos)
      prefetch(cols.entity(pos).consNzHead);
  };
  for (std::size_t first = 0; first < cols.size(); first += kBlock) {
    const std::size_t count = std::min(kBlock, cols.size() - first);
    fetchAhead(first);
    for (std::size_t i = 0; i < count; ++i) {
      chains[i].clear();
      next[i] = cols.entity(first + i).consNzHead;
    }
    for (bool more = true; more;) {
      more = false;
      for (std::size_t i = 0; i < count; ++i) {
        const Nonzero* r = next[i];
        if (!r) continue;
        chains[i].push_back(r);
        prefetchString(r->cons->name);
        next[i] = r->nextInVar;
        if (next[i]) {
          prefetch(next[i]);
          more = true;
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Var& v = cols.entity(first + i);
      const std::string& col = cols.name(first + i);
      const bool marker = needsIntMarker(columnBounds(v));
      if (marker != inMarker) {
        writeMarker(out, marker ? "INTORG" : "INTEND");
        inMarker = marker;
      }
      const double objCoef = v.objCoef();
      if (objCoef != 0.0) writeMpsLine(out, ' ', ' ', col, kObjRow, objCoef);
      // Every record of a store's variable then belongs to a written row,
      // unless its row was dropped; the row keeps its own name unless some
      // row was renamed.
      bool anyLine = objCoef != 0.0;
      for (const Nonzero* r : chains[i]) {
        if (anyDropped && r->cons->dropped()) continue;
        writeMpsLine(out, ' ', ' ', col,
                     rowsRenamed || !ownRecords ? rows.nameOf(r->cons) : r->cons->name, r->coef);
        anyLine = true;
      }
      if (!anyLine) writeMpsLine(out, ' ', ' ', col, kObjRow, 0.0);
    }
  }
  if (inMarker) writeMarker(out, "INTEND");
  const bool constantColumn = obj && obj->constant != 0.0;
  if (constantColumn) writeMpsLine(out, ' ', ' ', kConstantColumn, kObjRow, obj->constant);

  out.put("RHS\n");
  bool anyRange = false;
  for (std::size_t pos : written) {
    const Cons& c = rows.entity(pos);
    const int sense = writtenSense(c);
    anyRange = anyRange || sense == Cons::Range;
    const double rhs = sense == Cons::Lower || sense == Cons::Range ? c.lb : c.ub;
    if (rhs != 0.0) writeMpsLine(out, ' ', ' ', "RHS", rows.name(pos), rhs);
  }

  if (anyRange) {
    out.put("RANGES\n");
    for (std::size_t pos : written) {
      const Cons& c = rows.entity(pos);
      if (writtenSense(c) == Cons::Range)
        writeMpsLine(out, ' ', ' ', "RNG", rows.name(pos), rangeWidth(c.lb, c.ub));
    }
  }

  out.put("BOUNDS\n");
  for (std::size_t pos = 0; pos < cols.size(); ++pos)
    writeBounds(out, cols.entity(pos), cols.name(pos));
  if (constantColumn) writeMpsLine(out, 'F', 'X', "BOUND", kConstantColumn, 1);

  if (store.hasSOS()) {
    out.put("SOS\n");
    for (const auto& [key, s] : store.sosets) {
      writeMpsLine2(out, 'S', s->sosType == 1 ? '1' : '2', oneWordText(s->name), "");
      for (const auto& m : s->members)
        writeMpsLine(out, ' ', ' ', "", cols.nameOf(m.var.get()), m.weight);
    }
  }
  out.put("ENDATA\n");
  if (columns) {
    columns->clear();
    columns->reserve(cols.size());
    std::size_t pos = 0;
    for (const auto& [key, v] : store.variables) columns->emplace_back(v, cols.name(pos++));
  }
}

}  // namespace core
