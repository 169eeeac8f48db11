#include "Core/model/Cons.h"

#include <cfloat>
#include <cstdio>
#include <sstream>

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
const std::vector<QuadTerm> Cons::kNoQuadTerms;
const TermPtr Cons::kNoTerm;
const VarSetPtr Cons::kNoVarSet;

Cons::~Cons() { unlinkRecords(); }

void Cons::ExtraDeleter::operator()(Extra* e) const noexcept {
  if (e->pooled) {
    EntityPool::destroy(e);
  } else {
    delete e;
  }
}

Cons::Extra& Cons::extra() {
  if (!extra_) extra_.reset(new Extra());
  return *extra_;
}

void Cons::makeExtraIn(EntityPool& pool) {
  if (extra_) return;
  extra_.reset(pool.create<Extra>());
  extra_->pooled = true;
}

void Cons::setNonlinear(TermPtr t) {
  if (t || extra_) extra().nonlinear = std::move(t);
}

void Cons::unlinkRecords() noexcept {
  if (nzHead && !pool->released()) pool->removeAll(*this);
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
  if (sense == Free) {
    sense = Lower;
  } else if (sense != Lower) {
    sense = x != ub ? Range : Equal;
  }
}

void Cons::setUb(double x) noexcept {
  x = finiteBound(x);
  ub = x;
  if (sense == Free) {
    sense = Upper;
  } else if (sense != Upper) {
    sense = x != lb ? Range : Equal;
  }
}

void Cons::setIndicator(const VarPtr& v, bool value) {
  extra().indicatorVar = v;
  indicatorValue = value;
}

void Cons::reserveQuadTerms(std::size_t n) {
  std::vector<QuadTerm>& quads = extra().quadTerms;
  quads.reserve(quads.size() + n);
}

void Cons::addQuadTerm(const VarPtr& a, const VarPtr& b, double coef) {
  extra().quadTerms.push_back({a, b, coef});
  a->used = true;
  b->used = true;
}

double Cons::bodyValue() const {
  const std::vector<QuadTerm>& quadTerms = this->quadTerms();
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
  double sum = 0.0;
  for (const Nonzero* r = nzHead; r; r = r->nextInCons) {
    if (r->var->vclass != Var::Integer) return 0;
    sum += r->var->init * r->coef;
  }
  bool violated = false;
  switch (sense) {
    case Lower: violated = lb > sum; break;
    case Upper: violated = sum > ub; break;
    case Range: violated = sum > ub || lb > sum; break;
    case Equal: violated = !(sum == lb) || !(sum == ub); break;
    default: break;
  }
  if (!violated || !ws.allowMessage(215)) return 0;
  std::ostringstream line;
  line << "Constraint violation for startval: ";
  switch (sense) {
    case Lower: line << "LHS(" << sum << ")" << ">= RHS(" << lb << ")"; break;
    case Upper: line << "LHS(" << sum << ")" << "<= RHS(" << ub << ")"; break;
    case Range: line << "LHS(" << lb << ")" << "<=Sum(" << sum << ")" << "<= RHS(" << ub << ")"; break;
    default: line << "LHS(" << sum << ")" << "== RHS(" << ub << ")"; break;
  }
  line << '\n';
  std::fputs(line.str().c_str(), stderr);
  return 1;
}

std::string Cons::exprString() const {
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

std::string Cons::toString() const {
  std::string e = exprString();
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
      throw Exception(NotImplementedError, "unimplemented print operation for logic constraint");
    default: return e;
  }
}

void Cons::startVarSet(std::size_t n) {
  Extra& e = extra();
  e.varSet = std::make_shared<VarSet>();
  e.varSet->reserve(n);
}

void Cons::collectVars(bool nonlinearOnly) {
  Extra& e = extra();
  if (!e.varSet) e.varSet = std::make_shared<VarSet>();
  collectBodyVars(*e.varSet, nzHead, &Nonzero::nextInCons, e.quadTerms, e.nonlinear.get(),
                  nonlinearOnly);
}

}  // namespace core
