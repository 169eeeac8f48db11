#include "Core/model/Nonzero.h"

#include <cmath>
#include <cstdint>

#include "Core/model/Cons.h"
#include "Core/model/NumberToString.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"

namespace core {

namespace {

// n, -n or coef*n: a coefficient of +-1 is left out when it is integral.
std::string coefTimes(double c, const std::string& n) {
  constexpr double kTwo63 = 9223372036854775808.0;
  const bool integral =
      c >= -kTwo63 && c < kTwo63 && static_cast<double>(static_cast<int64_t>(c)) == c;
  if (integral && c != 0.0) {
    if (std::fabs(c - 1.0) < 1e-15) return n;
    if (std::fabs(c + 1.0) < 1e-15) return "-" + n;
  }
  return numberToString(c, -1, false) + "*" + n;
}

}  // namespace

double Nonzero::value() const { return coef * var->value(); }
std::string Nonzero::toString() const { return coefTimes(coef, var->toString(3)); }

double NonzeroObj::value() const { return coef * var->value(); }
std::string NonzeroObj::toString() const { return coefTimes(coef, var->toString(3)); }

double QuadTerm::value() const { return (a->value() * coef) * b->value(); }
std::string QuadTerm::toString() const {
  return coefTimes(coef, a->toString(3) + "*" + b->toString(3));
}

Nonzero* NonzeroPool::add(const VarPtr& v, Cons& c, double k) {
  Nonzero* r = take();
  r->var = v;
  r->coef = k;
  r->prevInVar = nullptr;
  r->nextInVar = v->consNzHead;
  if (r->nextInVar) r->nextInVar->prevInVar = r;
  v->consNzHead = r;
  ++v->consNzCount;
  r->cons = &c;
  r->prevInCons = nullptr;
  r->nextInCons = c.nzHead;
  if (r->nextInCons) r->nextInCons->prevInCons = r;
  c.nzHead = r;
  ++c.nzCount;
  return r;
}

void NonzeroPool::remove(Nonzero* r) noexcept {
  Var& v = *r->var;
  if (r->prevInVar) {
    r->prevInVar->nextInVar = r->nextInVar;
  } else {
    v.consNzHead = r->nextInVar;
  }
  if (r->nextInVar) r->nextInVar->prevInVar = r->prevInVar;
  --v.consNzCount;
  Cons& c = *r->cons;
  if (r->prevInCons) {
    r->prevInCons->nextInCons = r->nextInCons;
  } else {
    c.nzHead = r->nextInCons;
  }
  if (r->nextInCons) r->nextInCons->prevInCons = r->prevInCons;
  --c.nzCount;
  r->cons = nullptr;
  r->prevInCons = r->nextInCons = nullptr;
  give(r);
}

NonzeroObj* NonzeroObjPool::add(const VarPtr& v, Obj& o, double k) {
  NonzeroObj* r = take();
  r->var = v;
  r->coef = k;
  r->prevInVar = nullptr;
  r->nextInVar = v->objNzHead;
  if (r->nextInVar) r->nextInVar->prevInVar = r;
  v->objNzHead = r;
  ++v->objNzCount;
  r->obj = &o;
  r->prevInObj = nullptr;
  r->nextInObj = o.nzHead;
  if (r->nextInObj) r->nextInObj->prevInObj = r;
  o.nzHead = r;
  ++o.nzCount;
  return r;
}

void NonzeroObjPool::remove(NonzeroObj* r) noexcept {
  Var& v = *r->var;
  if (r->prevInVar) {
    r->prevInVar->nextInVar = r->nextInVar;
  } else {
    v.objNzHead = r->nextInVar;
  }
  if (r->nextInVar) r->nextInVar->prevInVar = r->prevInVar;
  --v.objNzCount;
  Obj& o = *r->obj;
  if (r->prevInObj) {
    r->prevInObj->nextInObj = r->nextInObj;
  } else {
    o.nzHead = r->nextInObj;
  }
  if (r->nextInObj) r->nextInObj->prevInObj = r->prevInObj;
  --o.nzCount;
  r->obj = nullptr;
  r->prevInObj = r->nextInObj = nullptr;
  give(r);
}

}  // namespace core
