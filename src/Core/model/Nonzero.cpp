#include "Core/model/Nonzero.h"

#include <bit>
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
// A coefficient other than 1 multiplies the variable as a factor.
std::string Nonzero::toString() const {
  return coefTimes(coef, coef == 1.0 ? var->toString(3) : var->factorText());
}

double NonzeroObj::value() const { return coef * var->value(); }
std::string NonzeroObj::toString() const {
  return coefTimes(coef, coef == 1.0 ? var->toString(3) : var->factorText());
}

double QuadTerm::value() const { return (a->value() * coef) * b->value(); }
std::string QuadTerm::toString() const {
  return coefTimes(coef, a->factorText() + "*" + b->factorText());
}

namespace {

// The fields one kind of record is chained through.
struct ConsLinks {
  using Record = Nonzero;
  using Owner = Cons;
  static Nonzero*& head(Var& v) noexcept { return v.consNzHead; }
  static int32_t& count(Var& v) noexcept { return v.consNzCount; }
  static uint32_t& pool(Var& v) noexcept { return v.consNzPool; }
  static Cons*& owner(Nonzero& r) noexcept { return r.cons; }
  static Nonzero*& next(Nonzero& r) noexcept { return r.nextInCons; }
};

struct ObjLinks {
  using Record = NonzeroObj;
  using Owner = Obj;
  static NonzeroObj*& head(Var& v) noexcept { return v.objNzHead; }
  static int32_t& count(Var& v) noexcept { return v.objNzCount; }
  static uint32_t& pool(Var& v) noexcept { return v.objNzPool; }
  static Obj*& owner(NonzeroObj& r) noexcept { return r.obj; }
  static NonzeroObj*& next(NonzeroObj& r) noexcept { return r.nextInObj; }
};

// Unlinks r from its variable's chain; an emptied chain belongs to no pool.
template <class Links, class Record>
void unlinkFromVar(Record* r) noexcept {
  Var& v = *r->var;
  if (r->prevInVar) {
    r->prevInVar->nextInVar = r->nextInVar;
  } else {
    Links::head(v) = r->nextInVar;
  }
  if (r->nextInVar) r->nextInVar->prevInVar = r->prevInVar;
  --Links::count(v);
  if (!Links::head(v)) Links::pool(v) = 0;
}

}  // namespace

template <class Record>
template <class Links>
Record* RecordPool<Record>::link(const VarPtr& v, typename Links::Owner& owner, double k) {
  const bool ownChain = Links::pool(*v) == id_;
  hold(v, Links::pool(*v));
  Record* r = take();
  r->var = v.get();
  r->coef = k;
  Record*& head = Links::head(*v);
  r->nextInVar = head;
  if (head) {
    if (ownChain) {
      noteBackLink(r);
    } else {
      head->prevInVar = r;
    }
  }
  head = r;
  ++Links::count(*v);
  Links::owner(*r) = &owner;
  Links::next(*r) = owner.nzHead;
  owner.nzHead = r;
  ++owner.nzCount;
  return r;
}

template <class Record>
template <class Links>
void RecordPool<Record>::linkAll(const RowEntry* entries, std::size_t n,
                                 typename Links::Owner& owner) {
  for (std::size_t i = 0; i < n; ++i) link<Links>(*entries[i].var, owner, entries[i].coef);
}

template <class Record>
template <class Links>
void RecordPool<Record>::unlink(Record* r) noexcept {
  setPendingBackLinks();
  unlinkFromVar<Links>(r);
  auto& owner = *Links::owner(*r);
  // The owner's chain runs forward only: find r's predecessor.
  if (owner.nzHead == r) {
    owner.nzHead = Links::next(*r);
  } else {
    Record* p = owner.nzHead;
    while (Links::next(*p) != r) p = Links::next(*p);
    Links::next(*p) = Links::next(*r);
  }
  --owner.nzCount;
  Links::owner(*r) = nullptr;
  Links::next(*r) = nullptr;
  give(r);
}

template <class Record>
template <class Links>
void RecordPool<Record>::unlinkAll(typename Links::Owner& owner) noexcept {
  setPendingBackLinks();
  while (Record* r = owner.nzHead) {
    owner.nzHead = Links::next(*r);
    unlinkFromVar<Links>(r);
    Links::owner(*r) = nullptr;
    Links::next(*r) = nullptr;
    give(r);
  }
  owner.nzCount = 0;
}

template <class Record>
template <class Links>
void RecordPool<Record>::leave(Var& v) noexcept {
  setPendingBackLinks();
  for (Record* r = Links::head(v); r;) {
    Record* next = r->nextInVar;
    if (this->owns(r)) unlinkFromVar<Links>(r);
    r = next;
  }
}

template <class Record>
template <class Links>
void RecordPool<Record>::unlinkDeferred() noexcept {
  setPendingBackLinks();
  // The heads marked, region by region.
  std::size_t base = 0;
  for (std::size_t i = 0; i < deferRegions_; ++i) {
    Record* const first = regions_[i].first;
    const std::size_t end = base + regions_[i].second / sizeof(Record);
    for (std::size_t w = base / 64; w * 64 < end; ++w) {
      uint64_t bits = deferredHeads_[w];
      // Bits of the regions before and after this one's are theirs.
      if (w * 64 < base) bits &= ~uint64_t{0} << (base % 64);
      if (end - w * 64 < 64) bits &= (uint64_t{1} << (end - w * 64)) - 1;
      for (; bits; bits &= bits - 1) {
        Record* head = first + (w * 64 + static_cast<std::size_t>(std::countr_zero(bits)) - base);
        while (Record* r = head) {
          head = Links::next(*r);
          unlinkFromVar<Links>(r);
          Links::owner(*r) = nullptr;
          Links::next(*r) = nullptr;
          give(r);
        }
      }
    }
    base = end;
  }
  endDeferring();
}

Nonzero* NonzeroPool::add(const VarPtr& v, Cons& c, double k) { return link<ConsLinks>(v, c, k); }
void NonzeroPool::addAll(Cons& c, const RowEntry* entries, std::size_t n) {
  linkAll<ConsLinks>(entries, n, c);
}
void NonzeroPool::remove(Nonzero* r) noexcept { unlink<ConsLinks>(r); }
void NonzeroPool::removeAll(Cons& c) noexcept { unlinkAll<ConsLinks>(c); }
void NonzeroPool::leaveChain(Var& v) noexcept { leave<ConsLinks>(v); }
void NonzeroPool::removeDeferred() noexcept { unlinkDeferred<ConsLinks>(); }

NonzeroObj* NonzeroObjPool::add(const VarPtr& v, Obj& o, double k) { return link<ObjLinks>(v, o, k); }
void NonzeroObjPool::remove(NonzeroObj* r) noexcept { unlink<ObjLinks>(r); }
void NonzeroObjPool::removeAll(Obj& o) noexcept { unlinkAll<ObjLinks>(o); }
void NonzeroObjPool::leaveChain(Var& v) noexcept { leave<ObjLinks>(v); }

}  // namespace core
