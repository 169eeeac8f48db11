#include "Core/model/LpWriter.h"

#include <string>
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
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

constexpr uint32_t kUserCut = 2;
constexpr uint32_t kLazy = 4;
constexpr int kItemsPerLine = 6;

[[noreturn]] void refuse(const char* kind, const std::string& name) {
  throw Exception(UnsupportedOperationError,
                  fmt::format("LP does not support the nonlinear part of {} '{}'", kind, name));
}

bool hasAuxiliaryPair(const std::vector<QuadTerm>& quads) {
  for (const auto& q : quads)
    if (q.a->isAuxiliary() || q.b->isAuxiliary()) return true;
  return false;
}

// Raises LogicError for a variable of the body that is not the store's.
template <class Record>
void checkVars(const NameTable<Var>& vars, const Record* head, Record* Record::*next,
               const std::vector<QuadTerm>& quads) {
  for (const Record* r = head; r; r = r->*next) vars.position(r->var.get());
  for (const auto& q : quads) {
    vars.position(q.a.get());
    vars.position(q.b.get());
  }
}

// Writes expressions item by item, breaking the line after every sixth.
class LpText {
 public:
  LpText(FileBuffer& out, NameTable<Var>& vars) : out_(out), vars_(vars) {}

  void resetLine() { items_ = 0; }
  bool lineHoldsItems() const { return items_ % kItemsPerLine != 0; }
  void endItem() {
    if (++items_ % kItemsPerLine == 0) out_.put("\n ");
  }

  void constant(double k) {
    out_.put(' ');
    out_.putNumber(k, 15, true);
    endItem();
  }

  // " + x", " - x" or " +2.5 x".
  void linear(double k, const Var* v) {
    coefficient(k);
    out_.put(vars_.nameOf(v));
    endItem();
  }

  // The bracketed quadratic part with every coefficient multiplied by
  // factor; the coefficient stands right before the variables.
  void quadratic(const std::vector<QuadTerm>& quads, double factor) {
    if (lineHoldsItems()) out_.put("\n ");
    out_.put(" + [");
    int pairs = 0;
    for (const auto& q : quads) {
      coefficient(q.coef * factor);
      out_.put(vars_.nameOf(q.a.get()));
      if (q.a == q.b) {
        out_.put("^2");
      } else {
        out_.put(" * ");
        out_.put(vars_.nameOf(q.b.get()));
      }
      if (++pairs % kItemsPerLine == 0) out_.put("\n ");
    }
    out_.put(" ]");
  }

  // The linear and quadratic parts of a constraint.
  void writeLpRow(const Cons& c) {
    resetLine();
    for (const Nonzero* r = c.nzHead; r; r = r->nextInCons) linear(r->coef, r->var.get());
    if (!c.quadTerms.empty()) {
      quadratic(c.quadTerms, 1.0);
      out_.put('\n');
      resetLine();
    }
  }

 private:
  // " + ", " - " or " +2.5 ": the signed coefficient before a variable.
  void coefficient(double k) {
    if (k == 1.0) {
      out_.put(" + ");
    } else if (k == -1.0) {
      out_.put(" - ");
    } else {
      out_.put(' ');
      out_.putNumber(k, 15, true);
      out_.put(' ');
    }
  }

  FileBuffer& out_;
  NameTable<Var>& vars_;
  int items_ = 0;
};

void writeObjective(FileBuffer& out, LpText& text, const Obj& o) {
  out.put(o.sense == 1 ? "Maximize\n" : "Minimize\n");
  out.put(' ');
  out.put(oneWordText(o.name));
  out.put(":\n ");
  text.resetLine();
  if (o.constant != 0.0) text.constant(o.constant);
  for (const NonzeroObj* r = o.nzHead; r; r = r->nextInObj) text.linear(r->coef, r->var.get());
  if (!o.quadTerms.empty()) {
    // The objective's quadratic part is read as half the bracket.
    text.quadratic(o.quadTerms, 2.0);
    out.put(" / 2\n");
    text.resetLine();
  }
  if (text.lineHoldsItems()) out.put('\n');
}

// "x = 1 -> " before a row that holds only when the indicator has its value.
void writeIndicator(FileBuffer& out, const Cons& c, NameTable<Var>& vars) {
  if (!c.indicatorVar) return;
  out.put(vars.nameOf(c.indicatorVar.get()));
  out.put(c.indicatorValue ? " = 1 -> " : " = 0 -> ");
}

// One row: " name<suffix>:", then on the next line the indicator, the row's
// items, the comparison and the right-hand side.
void writeRowLine(FileBuffer& out, LpText& text, const Cons& c, NameTable<Var>& vars,
                  const std::string& name, const char* suffix, const char* comparison,
                  double rhs) {
  out.put(' ');
  out.put(name);
  out.put(suffix);
  out.put(":\n ");
  writeIndicator(out, c, vars);
  text.writeLpRow(c);
  out.put(comparison);
  out.putNumber(rhs, 15, false);
  out.put('\n');
}

void writeConstraint(FileBuffer& out, LpText& text, const Cons& c, const std::string& name,
                     const char* label, NameTable<Var>& vars) {
  switch (writtenSense(c)) {
    case Cons::Range:
      // Two rows, both under the indicator.
      writeRowLine(out, text, c, vars, name, "R", " <= ", c.ub);
      writeRowLine(out, text, c, vars, name, "L", " >= ", c.lb);
      break;
    case Cons::Lower:
      writeRowLine(out, text, c, vars, name, label, " >= ", c.lb);
      break;
    case Cons::Upper:
      writeRowLine(out, text, c, vars, name, label, " <= ", c.ub);
      break;
    default:
      writeRowLine(out, text, c, vars, name, label, " = ", c.ub);
      break;
  }
}

}  // namespace

void writeLp(const ModelStore& store, std::FILE* file, int code, const std::string& header) {
  const int limit = ModelStore::maxNameLength(code);

  // Everything the file cannot hold is found before the first byte.
  if (store.objectives.size() > 1)
    throw Exception(IOWriteError, "LP does not support multiple objectives");
  for (const auto& [key, o] : store.objectives)
    if (hasNonlinearPart(o->nonlinear.get(), o->nzHead) || hasAuxiliaryPair(o->quadTerms))
      refuse("objective", o->name);

  NameTable<Var> vars(store.variables, [limit](std::string& out, const Var& v) {
    cleanName(out, limit, v.name, v.index);
  });
  NameTable<Cons> rows(store.constraints, [limit](std::string& out, const Cons& c) {
    cleanName(out, limit, c.name, c.index);
  });
  for (const auto& [key, o] : store.objectives)
    checkVars(vars, o->nzHead, &NonzeroObj::nextInObj, o->quadTerms);
  std::vector<std::size_t> written;
  written.reserve(rows.size());
  bool anyCut = false, anyLazy = false;
  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    const Cons& c = rows.entity(pos);
    if (!hasBody(c)) continue;
    if (hasNonlinearPart(c.nonlinear.get(), c.nzHead) || hasAuxiliaryPair(c.quadTerms))
      refuse("constraint", c.name);
    if (c.sense < Cons::Lower || c.sense > Cons::Equal)
      throw Exception(UnsupportedOperationError,
                      fmt::format("LP has no row form for the sense {} of constraint '{}'",
                                  c.sense, c.name));
    rows.name(pos);
    if (c.indicatorVar) vars.nameOf(c.indicatorVar.get());
    checkVars(vars, c.nzHead, &Nonzero::nextInCons, c.quadTerms);
    anyCut = anyCut || (c.attrs & kUserCut);
    anyLazy = anyLazy || (c.attrs & kLazy);
    written.push_back(pos);
  }
  bool anyGeneral = false, anyBinary = false;
  for (std::size_t pos = 0; pos < vars.size(); ++pos) {
    const Var& v = vars.entity(pos);
    if (v.isAuxiliary()) continue;
    vars.name(pos);
    anyGeneral = anyGeneral || (v.vclass == Var::Integer && v.boundKind != 4);
    anyBinary = anyBinary || v.vclass == Var::Binary;
  }
  for (const auto& [key, s] : store.sosets)
    for (const auto& m : s->members) vars.nameOf(m.var.get());

  FileBuffer out(file);
  LpText text(out, vars);
  if (!header.empty()) out.put(header);
  out.put("\\Problem name: ");
  out.put(oneWordText(store.name));
  out.put('\n');
  for (const auto& [key, o] : store.objectives) writeObjective(out, text, *o);

  out.put("\nSubject to\n");
  for (std::size_t pos : written) {
    const Cons& c = rows.entity(pos);
    if (!(c.attrs & (kUserCut | kLazy))) writeConstraint(out, text, c, rows.name(pos), "", vars);
  }
  // The rows that carry attribute bit, under their own heading.
  auto writeMarkedRows = [&](const char* heading, uint32_t bit, const char* label) {
    out.put(heading);
    for (std::size_t pos : written) {
      const Cons& c = rows.entity(pos);
      if (c.attrs & bit) writeConstraint(out, text, c, rows.name(pos), label, vars);
    }
  };
  if (anyCut) writeMarkedRows("\nUser Cuts\n", kUserCut, "U");
  if (anyLazy) writeMarkedRows("\nLazy Constraints\n", kLazy, "Z");

  out.put("Bounds\n");
  for (std::size_t pos = 0; pos < vars.size(); ++pos) {
    const Var& v = vars.entity(pos);
    if (v.isAuxiliary()) continue;
    if (v.boundKind == 4) {
      out.put(' ');
      out.put(vars.name(pos));
      out.put(" = ");
      out.putNumber(v.lb, 15, false);
      out.put('\n');
      continue;
    }
    out.put(' ');
    if (v.boundKind == 0 || v.boundKind == 2)
      out.put("-inf");
    else
      out.putNumber(v.lb, 15, false);
    out.put(" <= ");
    out.put(vars.name(pos));
    out.put(" <= ");
    if (v.boundKind == 0 || v.boundKind == 1)
      out.put("+inf");
    else
      out.putNumber(v.ub, 15, false);
    out.put('\n');
  }

  // The names of the variables of one class, one a line, under a heading.
  auto writeClassNames = [&](const char* heading, int32_t vclass) {
    out.put(heading);
    for (std::size_t pos = 0; pos < vars.size(); ++pos) {
      if (vars.entity(pos).vclass != vclass) continue;
      out.put(' ');
      out.put(vars.name(pos));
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
        out.put(vars.nameOf(m.var.get()));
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
