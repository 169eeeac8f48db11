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

namespace {

// Links r in front of the variable chain that starts at head.
template <class Record>
void linkInVar(Record* r, Record*& head) noexcept {
  r->prevInVar = nullptr;
  r->nextInVar = head;
  if (head) head->prevInVar = r;
  head = r;
}

// Unlinks r from its variable's chain; an emptied chain belongs to no pool.
template <class Record>
void unlinkFromVar(Record* r, Record*& head, int32_t& count, uint32_t& chainPool) noexcept {
  if (r->prevInVar) {
    r->prevInVar->nextInVar = r->nextInVar;
  } else {
    head = r->nextInVar;
  }
  if (r->nextInVar) r->nextInVar->prevInVar = r->prevInVar;
  --count;
  if (!head) chainPool = 0;
}

// Unlinks r from the forward chain that starts at head (walking to its
// predecessor unless it is the head).
template <class Record>
void unlinkFromOwner(Record* r, Record*& head, Record* Record::*next) noexcept {
  if (head == r) {
    head = r->*next;
    return;
  }
  Record* p = head;
  while (p->*next != r) p = p->*next;
  p->*next = r->*next;
}

}  // namespace

Nonzero* NonzeroPool::add(const VarPtr& v, Cons& c, double k) {
  hold(v, v->consNzPool);
  Nonzero* r = take();
  r->var = v.get();
  r->coef = k;
  linkInVar(r, v->consNzHead);
  ++v->consNzCount;
  r->cons = &c;
  r->nextInCons = c.nzHead;
  c.nzHead = r;
  ++c.nzCount;
  return r;
}

void NonzeroPool::remove(Nonzero* r) noexcept {
  Var& v = *r->var;
  unlinkFromVar(r, v.consNzHead, v.consNzCount, v.consNzPool);
  Cons& c = *r->cons;
  unlinkFromOwner(r, c.nzHead, &Nonzero::nextInCons);
  --c.nzCount;
  r->cons = nullptr;
  r->nextInCons = nullptr;
  give(r);
}

void NonzeroPool::removeAll(Cons& c) noexcept {
  while (Nonzero* r = c.nzHead) {
    c.nzHead = r->nextInCons;
    Var& v = *r->var;
    unlinkFromVar(r, v.consNzHead, v.consNzCount, v.consNzPool);
    r->cons = nullptr;
    r->nextInCons = nullptr;
    give(r);
  }
  c.nzCount = 0;
}

void NonzeroPool::leaveChain(Var& v) noexcept {
  for (Nonzero* r = v.consNzHead; r;) {
    Nonzero* next = r->nextInVar;
    if (r->cons->pool.get() == this) unlinkFromVar(r, v.consNzHead, v.consNzCount, v.consNzPool);
    r = next;
  }
}

NonzeroObj* NonzeroObjPool::add(const VarPtr& v, Obj& o, double k) {
  hold(v, v->objNzPool);
  NonzeroObj* r = take();
  r->var = v.get();
  r->coef = k;
  linkInVar(r, v->objNzHead);
  ++v->objNzCount;
  r->obj = &o;
  r->nextInObj = o.nzHead;
  o.nzHead = r;
  ++o.nzCount;
  return r;
}

void NonzeroObjPool::remove(NonzeroObj* r) noexcept {
  Var& v = *r->var;
  unlinkFromVar(r, v.objNzHead, v.objNzCount, v.objNzPool);
  Obj& o = *r->obj;
  unlinkFromOwner(r, o.nzHead, &NonzeroObj::nextInObj);
  --o.nzCount;
  r->obj = nullptr;
  r->nextInObj = nullptr;
  give(r);
}

void NonzeroObjPool::removeAll(Obj& o) noexcept {
  while (NonzeroObj* r = o.nzHead) {
    o.nzHead = r->nextInObj;
    Var& v = *r->var;
    unlinkFromVar(r, v.objNzHead, v.objNzCount, v.objNzPool);
    r->obj = nullptr;
    r->nextInObj = nullptr;
    give(r);
  }
  o.nzCount = 0;
}

void NonzeroObjPool::leaveChain(Var& v) noexcept {
  for (NonzeroObj* r = v.objNzHead; r;) {
    NonzeroObj* next = r->nextInVar;
    if (r->obj->pool.get() == this) unlinkFromVar(r, v.objNzHead, v.objNzCount, v.objNzPool);
    r = next;
  }
}

}  // namespace core
