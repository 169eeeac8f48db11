#include "Core/model/MpsWriter.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/FileBuffer.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NameTable.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

constexpr std::string_view kObjRow = "OBJROW";

bool isMpsNameChar(unsigned char c) {
  static const auto table = [] {
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c) t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
    for (char c : std::string_view("!#$%&()/,.;?_{}|~")) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  return table[c];
}

[[noreturn]] void refuse(const char* what, const char* kind, const std::string& name) {
  throw Exception(UnsupportedOperationError,
                  fmt::format("MPS does not support the {} of {} '{}'", what, kind, name));
}

// The parts of an objective or constraint that MPS cannot hold.
template <class Entity, class Record>
void checkParts(const Entity& e, const Record* head, const char* kind) {
  if (!e.quadTerms.empty()) refuse("quadratic part", kind, e.name);
  if (hasNonlinearPart(e.nonlinear.get(), head)) refuse("nonlinear part", kind, e.name);
}

void appendHex(std::string& out, int index) {
  out += "@@";
  out += fmt::format("{:x}", static_cast<uint32_t>(index));
}

// Gives the second and later holders of a name the "@@" and index suffix.
template <class T>
void makeUnique(NameTable<T>& table, const std::vector<std::size_t>& positions,
                std::unordered_set<std::string>& used) {
  for (std::size_t pos : positions) {
    if (used.insert(table.name(pos)).second) continue;
    std::string name = table.name(pos);
    do appendHex(name, table.entity(pos).index);
    while (!used.insert(name).second);
    table.setName(pos, std::move(name));
  }
}

bool isIntegral(double x) { return std::ceil(x) == std::floor(x); }

// Whether the bound lines of a discrete column carry no integer type (LI, UI
// or BV): such a column stands between integer markers in COLUMNS.
bool needsIntMarker(const Var& v) {
  if (v.vclass != Var::Integer && v.vclass != Var::Binary) return false;
  if (v.boundKind == 0) return true;
  return v.boundKind == 4 && isIntegral(v.lb);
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

// Monomials in the nonlinear term, or a record of an auxiliary variable in
// the chain that next walks.
template <class Record>
bool nonlinearPartIn(const Term* nonlinear, const Record* head, Record* Record::*next) {
  if (nonlinear && nonlinear->numMonos() > 0) return true;
  for (const Record* r = head; r; r = r->*next)
    if (r->var->isAuxiliary()) return true;
  return false;
}

void writeBounds(FileBuffer& out, const Var& v, const std::string& col) {
  const int t = v.vclass;
  const char lowType = t == Var::Integer ? 'I' : 'O';
  const char upType = t == Var::Integer ? 'I' : 'P';
  switch (v.boundKind) {
    case 4:
      if ((t == Var::Integer || t == Var::Binary) && !isIntegral(v.lb)) {
        char num[64];
        num[formatGeneral(num, v.lb, 12, false)] = '\0';
        std::fprintf(stderr,
                     "Warning: var value is fixed to %s(non-integral) but declared as "
                     "integer/binary.\n",
                     num);
        writeMpsLine(out, 'L', 'I', "BOUND", col, v.lb);
        writeMpsLine(out, 'U', 'I', "BOUND", col, v.ub);
      } else {
        writeMpsLine(out, 'F', 'X', "BOUND", col, v.lb);
      }
      break;
    case 3:
      if (t == Var::Binary) {
        writeMpsLine(out, 'B', 'V', "BOUND", col, 1);
      } else {
        writeMpsLine(out, 'L', lowType, "BOUND", col, v.lb);
        writeMpsLine(out, 'U', upType, "BOUND", col, v.ub);
      }
      break;
    case 1:
      if (t == Var::Binary)
        writeMpsLine(out, 'B', 'V', "BOUND", col, v.lb);
      else
        writeMpsLine(out, 'L', lowType, "BOUND", col, v.lb);
      writeMpsLine2(out, 'P', 'L', "BOUND", col);
      break;
    case 2:
      writeMpsLine2(out, 'M', 'I', "BOUND", col);
      if (t == Var::Binary)
        writeMpsLine(out, 'B', 'V', "BOUND", col, v.ub);
      else
        writeMpsLine(out, 'U', upType, "BOUND", col, v.ub);
      break;
    default:
      writeMpsLine2(out, 'M', 'I', "BOUND", col);
      writeMpsLine2(out, 'P', 'L', "BOUND", col);
      break;
  }
}

}  // namespace

bool hasNonlinearPart(const Term* nonlinear, const Nonzero* head) {
  return nonlinearPartIn(nonlinear, head, &Nonzero::nextInCons);
}

bool hasNonlinearPart(const Term* nonlinear, const NonzeroObj* head) {
  return nonlinearPartIn(nonlinear, head, &NonzeroObj::nextInObj);
}

bool hasBody(const Cons& c) {
  return c.nzCount > 0 || !c.quadTerms.empty() || (c.nonlinear && c.nonlinear->numMonos() > 0);
}

int writtenSense(const Cons& c) {
  if (c.sense == Cons::Range) {
    if (c.ub == DBL_MAX) return Cons::Lower;
    if (c.lb == -DBL_MAX) return Cons::Upper;
  }
  return c.sense;
}

std::string oneWordText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f) c = '_';
  }
  return out;
}

bool filterMpsName(std::string& out, std::string_view name, std::size_t maxLength) {
  out.assign(name.substr(0, maxLength));
  bool replaced = false;
  for (char& c : out) {
    if (!isMpsNameChar(static_cast<unsigned char>(c))) {
      c = '_';
      replaced = true;
    }
  }
  return replaced;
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
  if (out.empty())
    throw Exception(IOWriteError,
                    "mps writer error when generate name, related name: " + std::string(name));
  return out;
}

void cleanName(std::string& out, int limit, std::string_view name, int index) {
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
  const std::string suffix = fmt::format("@@{:x}", static_cast<uint32_t>(index));
  if (static_cast<long>(name.size()) >= limit) {
    const long keep = static_cast<long>(limit) - static_cast<long>(suffix.size()) - 1;
    filterMpsName(out, name, keep > 0 ? static_cast<std::size_t>(keep) : 0);
  } else {
    const bool replaced = filterMpsName(out, name, name.size());
    if (!replaced && !out.empty()) return;
    if (replaced)
      std::fprintf(stderr, "Warning: mps writer converts invalid name: from [%.*s] to [%s].\n",
                   static_cast<int>(name.size()), name.data(), out.c_str());
  }
  if (out.empty())
    throw Exception(IOWriteError,
                    "mps writer error when generate name, related name: " + std::string(name));
  out += suffix;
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

void writeMps(const ModelStore& store, std::FILE* file, const std::string& header) {
  // Everything the file cannot hold is found before the first byte.
  NameTable<Var> cols(store.variables, [](std::string& out, const Var& v) {
    makeMpsName(out, v.name);
  });
  for (const auto& [key, o] : store.objectives) {
    checkParts(*o, o->nzHead, "objective");
    // COLUMNS walks the store's variables: a record of any other variable
    // would be lost.
    for (const NonzeroObj* r = o->nzHead; r; r = r->nextInObj) cols.position(r->var.get());
  }

  NameTable<Cons> rows(store.constraints, [](std::string& out, const Cons& c) {
    makeMpsName(out, c.name);
  });
  std::vector<std::size_t> written;  // positions of the rows that are written
  written.reserve(rows.size());
  bool rowsRenamed = false;
  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    const Cons& c = rows.entity(pos);
    if (!hasBody(c)) continue;
    checkParts(c, c.nzHead, "constraint");
    if (c.indicatorVar) refuse("indicator", "constraint", c.name);
    for (const Nonzero* r = c.nzHead; r; r = r->nextInCons) cols.position(r->var.get());
    if (c.sense < Cons::Lower || c.sense > Cons::Equal)
      throw Exception(UnsupportedOperationError,
                      fmt::format("MPS has no row type for the sense {} of constraint '{}'",
                                  c.sense, c.name));
    rowsRenamed = rowsRenamed || rows.renamed(pos) || c.name == kObjRow;
    written.push_back(pos);
  }
  if (rowsRenamed) {
    std::unordered_set<std::string> used{std::string(kObjRow)};
    used.reserve(written.size() + 1);
    makeUnique(rows, written, used);
  }

  bool colsRenamed = false;
  for (std::size_t pos = 0; pos < cols.size(); ++pos)
    colsRenamed = cols.renamed(pos) || colsRenamed;
  if (colsRenamed) {
    std::vector<std::size_t> all(cols.size());
    for (std::size_t pos = 0; pos < all.size(); ++pos) all[pos] = pos;
    std::unordered_set<std::string> used;
    used.reserve(all.size());
    makeUnique(cols, all, used);
  }
  for (const auto& [key, s] : store.sosets)
    for (const auto& m : s->members) cols.position(m.var.get());

  FileBuffer out(file);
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
  bool inMarker = false;
  for (std::size_t pos = 0; pos < cols.size(); ++pos) {
    const Var& v = cols.entity(pos);
    const std::string& col = cols.name(pos);
    const bool marker = needsIntMarker(v);
    if (marker != inMarker) {
      writeMarker(out, marker ? "INTORG" : "INTEND");
      inMarker = marker;
    }
    const double objCoef = v.objCoef();
    if (objCoef != 0.0) writeMpsLine(out, ' ', ' ', col, kObjRow, objCoef);
    for (const Nonzero* r = v.consNzHead; r; r = r->nextInVar)
      writeMpsLine(out, ' ', ' ', col, rows.nameOf(r->cons), r->coef);
    if (objCoef == 0.0 && !v.consNzHead) writeMpsLine(out, ' ', ' ', col, kObjRow, 0.0);
  }
  if (inMarker) writeMarker(out, "INTEND");

  out.put("RHS\n");
  if (obj && obj->constant != 0.0) writeMpsLine(out, ' ', ' ', "RHS", kObjRow, -obj->constant);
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
        writeMpsLine(out, ' ', ' ', "RNG", rows.name(pos), c.ub - c.lb);
    }
  }

  out.put("BOUNDS\n");
  for (std::size_t pos = 0; pos < cols.size(); ++pos)
    writeBounds(out, cols.entity(pos), cols.name(pos));

  if (store.hasSOS()) {
    out.put("SOS\n");
    for (const auto& [key, s] : store.sosets) {
      writeMpsLine2(out, 'S', s->sosType == 1 ? '1' : '2', oneWordText(s->name), "");
      for (const auto& m : s->members)
        writeMpsLine(out, ' ', ' ', "", cols.nameOf(m.var.get()), m.weight);
    }
  }
  out.put("ENDATA\n");
}

}  // namespace core
