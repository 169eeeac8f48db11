/*
 * Constraint rows keep their coefficient records in a chain from nzHead through nextInCons, and
 * keep their rarer parts in an Extra that is made on first need. Those parts are quadratic terms,
 * the nonlinear term, the indicator, the variable set and the logical rows. An Extra comes either
 * from an entity pool, which can give it inline room for a few quadratic terms, or from the heap,
 * and its deleter frees it the same way. setLb and setUb adjust the sense as bounds arrive. A
 * vector-mode constraint forwards its value and printing to its single row.
 */
#include "Core/model/Cons.h"

#include <fmt/format.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>

#include "Core/algebra/NDCon.h"
#include "Core/algebra/Term.h"
#include "Core/model/Body.h"
#include "Core/model/EntityPool.h"
#include "Core/model/NumberToString.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

namespace core {

const VarPtr Cons::kNoVar;
const TermPtr Cons::kNoTerm;
const VarSetPtr Cons::kNoVarSet;
const NDConPtr Cons::kNoTensor;
const std::vector<ConsPtr> Cons::kNoRows;

// Records are removed from the pool here unless the pool is already released or takes nzHead for a
// deferred removal.
Cons::~Cons() { unlinkRecords(); }

void Cons::ExtraDeleter::operator()(Extra* e) const noexcept {
  // Pooled Extras must go back through the pool, and the others were made with new.
  if (e->pooled) {
    EntityPool::destroy(e);
  } else {
    delete e;
  }
}

Cons::Extra& Cons::extra() {
  // Made on the heap here, while makeExtraIn is the way to place it in a pool.
  if (!extra_) extra_.reset(new Extra());
  return *extra_;
}

void Cons::makeExtraIn(EntityPool& pool, std::size_t quads) {
  // An existing Extra only gains room for quads more terms beyond those it holds.
  if (extra_) {
    extra_->reserveQuads(extra_->quadCount + quads);
    return;
  }
  // If quads exceeds kMostSlotQuads, room is 0, so the Extra gets no inline room and reserveQuads
  // allocates the whole array apart from it.
  const std::size_t room = quads <= kMostSlotQuads ? quads : 0;
  extra_.reset(pool.createWithRoom<Extra>(room * sizeof(QuadTerm), static_cast<uint32_t>(room)));
  if (quads > room) extra_->reserveQuads(quads);
}

Cons::Extra::~Extra() {
  // Only the quadCount live terms are destroyed, and the array is freed only when it lies apart,
  // since inline room belongs to the Extra's own memory.
  std::destroy_n(quads, quadCount);
  if (quadsApart) ::operator delete(quads);
}

void Cons::Extra::reserveQuads(std::size_t n) {
  if (n <= quadRoom) return;
  // quadRoom and quadCount are 32-bit, so a larger request is refused.
  if (n > UINT32_MAX) throw std::length_error("too many quadratic terms");
  auto* moved = static_cast<QuadTerm*>(::operator new(n * sizeof(QuadTerm)));
  // The array is raw storage, so each term is moved by hand and the old one destroyed before the
  // old memory is released.
  for (uint32_t i = 0; i < quadCount; ++i) {
    ::new (moved + i) QuadTerm(std::move(quads[i]));
    quads[i].~QuadTerm();
  }
  if (quadsApart) ::operator delete(quads);
  quads = moved;
  quadRoom = static_cast<uint32_t>(n);
  quadsApart = true;
}

void Cons::Extra::addQuad(const VarPtr& a, const VarPtr& b, double coef) {
  // Room doubles each time it runs out, going 0, 1, 2, 4 and so on, so appends cost amortised
  // constant time.
  if (quadCount == quadRoom) reserveQuads(quadRoom ? 2 * std::size_t{quadRoom} : 1);
  ::new (quads + quadCount) QuadTerm{a, b, coef};
  ++quadCount;
}

void Cons::setNonlinear(TermPtr t) {
  // Clearing a term that was never set does not make an Extra.
  if (t || extra_) extra().nonlinear = std::move(t);
}

void Cons::unlinkRecords() noexcept {
  if (nzHead && !pool->released() && !pool->defer(nzHead)) pool->removeAll(*this);
}

namespace {
// Infinities become the largest finite double, as for variables; NaN stays,
// so that the writers can refuse it by name.
double finiteBound(double x) noexcept {
  if (x > DBL_MAX) return DBL_MAX;
  if (x < -DBL_MAX) return -DBL_MAX;
  return x;
}
}  // namespace

void Cons::setLb(double x) noexcept {
  x = finiteBound(x);
  lb = x;
  // With ub 5 and sense Upper, setLb(5) gives Equal and setLb(2) gives Range, while a Lower sense
  // stays Lower and only replaces lb.
  if (sense == Free) {
    sense = Lower;
  } else if (sense != Lower) {
    sense = x != ub ? Range : Equal;
  }
}

void Cons::setUb(double x) noexcept {
  x = finiteBound(x);
  ub = x;
  // This mirrors setLb: Free becomes Upper, Upper keeps its sense, and any other sense becomes
  // Range or Equal by comparing with lb.
  if (sense == Free) {
    sense = Upper;
  } else if (sense != Upper) {
    sense = x != lb ? Range : Equal;
  }
}

void Cons::setIndicator(const VarPtr& v, bool value) {
  // The Extra is made even when v is null, which clears the indicator.
  if (v) v->used = true;
  extra().indicatorVar = v;
  indicatorValue = value;
}

void Cons::reserveQuadTerms(std::size_t n) {
  Extra& e = extra();
  e.reserveQuads(e.quadCount + n);
}

void Cons::addQuadTerm(const VarPtr& a, const VarPtr& b, double coef) {
  extra().addQuad(a, b, coef);
  a->used = true;
  b->used = true;
}

const std::vector<ConsPtr>& Cons::cellRows() const noexcept {
  // Constraints that are not vector-mode share this empty list.
  static const std::vector<ConsPtr> kNone;
  return tensor() ? tensor()->rows() : kNone;
}

std::string Cons::aboutThis(std::string message, const Cons& row) const {
  // Only the first backquoted mention of the row's name is renamed, so that the message names this
  // constraint.
  const std::string quoted = "`" + row.name + "`";
  if (const std::size_t at = message.find(quoted); at != std::string::npos)
    message.replace(at, quoted.size(), "`" + name + "`");
  return message;
}

const Cons& Cons::tensorCell() const {
  // A single value exists only with exactly one row, and zero or several rows throw ValueError.
  const std::vector<ConsPtr>& rows = cellRows();
  if (rows.empty())
    throw Exception(ValueError,
                    fmt::format("constraint `{}` is a vector-mode constraint: its rows are made "
                                "when the model is written or solved, and it has none yet",
                                name));
  if (rows.size() > 1)
    throw Exception(ValueError,
                    fmt::format("constraint `{}` is a vector-mode constraint of {} rows: each row "
                                "has values of its own, which model text reads as a matrix "
                                "(print {}.val;)",
                                name, rows.size(), name));
  if (!rows.front()) throw Exception(LogicError, "a vector-mode constraint lost its row");
  return *rows.front();
}

double Cons::bodyValue() const {
  if (tensor()) [[unlikely]]
    return tensorCell().bodyValue();
  // The value is the sum of the quadratic terms, the linear records and the nonlinear term.
  const QuadTerms quadTerms = this->quadTerms();
  const TermPtr& nonlinear = this->nonlinear();
  double sum = 0.0;
  for (const auto& q : quadTerms) sum += q.value();
  for (const Nonzero* r = nzHead; r; r = r->nextInCons) sum += r->value();
  if (nonlinear) sum += nonlinear->value();
  return sum;
}

int Cons::checkStartValue(Workspace& ws) const {
  // The start value is the sum over the records only, so a body with further
  // parts cannot be checked.
  if (!quadTerms().empty() || (nonlinear() && nonlinear()->numMonos() > 0)) return 0;
  // Only bodies whose variables are all integers are checked, using each variable's init() times
  // its coefficient; any other variable class ends the check with 0.
  double sum = 0.0;
  for (const Nonzero* r = nzHead; r; r = r->nextInCons) {
    if (r->var->vclass != Var::Integer) return 0;
    sum += r->var->init() * r->coef;
  }
  bool violated = false;
  switch (sense) {
    case Lower: violated = lb > sum; break;
    case Upper: violated = sum > ub; break;
    case Range: violated = sum > ub || lb > sum; break;
    // A NaN sum fails both comparisons and so counts as violated.
    case Equal: violated = !(sum == lb) || !(sum == ub); break;
    default: break;
  }
  // Returns 1 only when a violation is actually printed, and the workspace may suppress message
  // 215.
  if (!violated || !ws.allowMessage(215)) return 0;
  std::ostringstream line;
  line << "Constraint violation for startval: ";
  switch (sense) {
    case Lower: line << "LHS(" << sum << ")" << ">= RHS(" << lb << ")"; break;
    case Upper: line << "LHS(" << sum << ")" << "<= RHS(" << ub << ")"; break;
    case Range: line << "LHS(" << lb << ")" << "<=Sum(" << sum << ")" << "<= RHS(" << ub << ")"; break;
    // Only Equal can reach this branch violated, and it prints ub, which equals lb when both were
    // set through setLb and setUb.
    default: line << "LHS(" << sum << ")" << "== RHS(" << ub << ")"; break;
  }
  line << '\n';
  std::fputs(line.str().c_str(), stderr);
  return 1;
}

std::string Cons::exprString() const {
  if (tensor()) [[unlikely]]
    return tensorCell().exprString();
  // Quadratic parts come first, then the linear records, and the nonlinear term is not printed:
  // pieces "a", "-b" and "c" become "a -b +c".
  std::string out;
  bool first = true;
  for (const auto& q : quadTerms()) {
    appendBodyPiece(out, q.toString(), first);
    first = false;
  }
  for (const Nonzero* r = nzHead; r; r = r->nextInCons) {
    appendBodyPiece(out, r->toString(), first);
    first = false;
  }
  return out;
}

void Cons::addLogicalRow(ConsPtr row) {
  Extra& e = extra();
  if (!e.rows) e.rows = std::make_unique<std::vector<ConsPtr>>();
  e.rows->push_back(std::move(row));
  // toString checks this flag to print the logical rows when the body is empty.
  attrs = static_cast<uint8_t>(attrs | kLogicalRow);
}

std::string Cons::toString() const {
  // A vector-mode constraint: its one row, or its relation as the flat form
  // writes it.
  if (tensor()) {
    if (cellRows().size() == 1 && cellRows().front()) return cellRows().front()->toString();
    if (std::string text = tensor()->toString(); !text.empty()) return text;
  }
  // A vector-mode constraint without a single row or flat text falls through to "(null)", or to
  // the presolve note.
  std::string e = tensor() ? std::string() : exprString();
  // A logical constraint: the rows the model made for it.
  if (e.empty() && (attrs & kLogicalRow) != 0 && !tensor()) {
    const std::vector<ConsPtr>& rows = logicalRows();
    std::string text = "logical constraint of " + std::to_string(rows.size()) +
                       (rows.size() == 1 ? " row: " : " rows: ");
    for (std::size_t i = 0; i < rows.size(); ++i)
      text += (i ? "; " : "") + rows[i]->name + ": " + rows[i]->toString();
    return text;
  }
  if (e.empty()) {
    if (isPresolve()) return "This constraint may have been transformed into variable bound(s) by presolve";
    e = "(null)";
  }
  auto n = [](double x) { return numberToString(x, -1, false); };
  switch (sense) {
    case Free: return "-inf <= " + e + " <= inf";
    case Lower: return e + " >= " + n(lb);
    case Upper: return e + " <= " + n(ub);
    case Range: return n(lb) + " <= " + e + " <= " + n(ub);
    case Equal: return e + " = " + n(lb);
    case NotEqual: return e + " != " + n(lb);
    case Logical:
      // A Logical sense has no printed form and throws.
      throw Exception(NotImplementedError, "unimplemented print operation for logic constraint");
    default: return e;
  }
}

void Cons::startVarSet(std::size_t n) {
  Extra& e = extra();
  // The set comes from the same pool as the Extra while that pool is open, and from the heap
  // otherwise.
  EntityPool* pool = e.pooled ? EntityPool::openPoolOf(&e) : nullptr;
  e.varSet = pool ? pool->make<VarSet>() : std::make_shared<VarSet>();
  e.varSet->reserve(n);
}

void Cons::collectVars(bool nonlinearOnly) {
  Extra& e = extra();
  // Without startVarSet, a heap set is made, and later calls keep adding to the same set.
  if (!e.varSet) e.varSet = std::make_shared<VarSet>();
  collectBodyVars(*e.varSet, nzHead, &Nonzero::nextInCons, quadTerms(), e.nonlinear.get(),
                  nonlinearOnly);
}

}  // namespace core
