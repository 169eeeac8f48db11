/*
 * Holds the decisions that the MPS, LP and .nl writers share: which constraints have a body or a
 * nonlinear part, which rows are written and with what sense, the refusal of NaN numbers, and a
 * count check on coefficient records. The record walks follow a chain from its head through a
 * member pointer to the next record, so one template serves both constraint and objective chains.
 */
#include "Core/model/WrittenModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// Monomials in the nonlinear term, or a record of an auxiliary variable in
// the chain that next walks.
template <class Record>
bool nonlinearPartIn(const Term* nonlinear, const std::type_identity_t<Record>* head, RecordLink<Record> Record::*next) {
  // type_identity_t keeps head out of template deduction, so Record is deduced from the member
  // pointer alone.
  if (nonlinear && nonlinear->numMonos() > 0) return true;
  for (const Record* r = head; r; r = r->*next)
    if (r->var->isAuxiliary()) return true;
  return false;
}

template <class Record>
void checkCoefficients(const std::type_identity_t<Record>* head, RecordLink<Record> Record::*next,
                       QuadTerms quads, const char* kind,
                       const std::string& name) {
  for (const Record* r = head; r; r = r->*next) refuseNaN(r->coef, "coefficient", kind, name);
  for (const auto& q : quads) refuseNaN(q.coef, "quadratic coefficient", kind, name);
}

}  // namespace

bool hasNonlinearPart(const Term* nonlinear, const Nonzero* head) {
  return nonlinearPartIn(nonlinear, head, &Nonzero::nextInCons);
}

bool hasNonlinearPart(const Term* nonlinear, const NonzeroObj* head) {
  return nonlinearPartIn(nonlinear, head, &NonzeroObj::nextInObj);
}

bool hasBody(const Cons& c) {
  return c.nzCount > 0 || !c.quadTerms().empty() || (c.nonlinear() && c.nonlinear()->numMonos() > 0);
}

bool admitsZero(const Cons& c) {
  // A NaN bound makes these comparisons false, so the row admits no 0 and is written. For example,
  // a Lower row with lb 2 excludes 0.
  switch (c.sense) {
    case Cons::Lower: return c.lb <= 0.0;
    case Cons::Upper: return c.ub >= 0.0;
    case Cons::Range: return c.lb <= 0.0 && c.ub >= 0.0;
    case Cons::Equal: return c.lb == 0.0;
    default: return true;
  }
}

bool isWrittenRow(const Cons& c) { return !c.dropped() && (hasBody(c) || !admitsZero(c)); }

int writtenSense(const Cons& c) {
  if (c.sense == Cons::Range) {
    // A range of [3, DBL_MAX] is written as a Lower row with bound 3.
    if (c.ub == DBL_MAX) return Cons::Lower;
    if (c.lb == -DBL_MAX) return Cons::Upper;
  }
  return c.sense;
}

std::string oneWordText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes up to the blank, and DEL, become '_'. Bytes of 0x80 and up stay, so UTF-8 text passes
    // unchanged.
    if (u <= ' ' || u == 0x7f) c = '_';
  }
  return out;
}

void refuseNaN(double x, const char* what, const char* kind, const std::string& name) {
  if (std::isnan(x))
    throw Exception(ValueError, fmt::format("{} '{}' has a NaN {}", kind, name, what));
}

void checkColumnNumbers(const Var& v) {
  refuseNaN(v.lb, "lower bound", "variable", v.name);
  refuseNaN(v.ub, "upper bound", "variable", v.name);
}

void checkRowNumbers(const Cons& c) {
  // Only the sides the sense reads are checked: the lb of an Upper row is not.
  if (c.sense != Cons::Upper) refuseNaN(c.lb, "lower bound", "constraint", c.name);
  if (c.sense != Cons::Lower) refuseNaN(c.ub, "upper bound", "constraint", c.name);
  checkCoefficients(c.nzHead, &Nonzero::nextInCons, c.quadTerms(), "constraint", c.name);
}

void checkObjectiveNumbers(const Obj& o) {
  refuseNaN(o.constant, "constant", "objective", o.name);
  checkCoefficients(o.nzHead, &NonzeroObj::nextInObj, o.quadTerms(), "objective", o.name);
}

void RecordCounts::add(const Var& v) noexcept {
  varCons_ += static_cast<uint64_t>(v.consNzCount);
  varObj_ += static_cast<uint64_t>(v.objNzCount);
}

void RecordCounts::add(const Cons& c) noexcept { cons_ += static_cast<uint64_t>(c.nzCount); }

void RecordCounts::add(const Obj& o) noexcept { obj_ += static_cast<uint64_t>(o.nzCount); }

bool RecordCounts::agree(const ModelStore& store) const noexcept {
  // All four totals must match, for each kind: the records linked from variables, those linked
  // from rows, and those the store counts as live.
  return varCons_ == cons_ && cons_ == store.consNzLive() && varObj_ == obj_ &&
         obj_ == store.objNzLive();
}

}  // namespace core
