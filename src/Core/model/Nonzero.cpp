/*
 * Implements the coefficient records that tie a variable to a constraint or an objective: their
 * value and text, and the pooled linking and unlinking of records into two chains at once. Each
 * record sits in its variable's doubly linked chain (prevInVar/nextInVar) and in its owner's
 * forward-only chain (nextInCons or nextInObj). ConsLinks and ObjLinks name the Var and record
 * fields that the shared RecordPool templates use for each kind. Record blocks take their numbers
 * from one process-wide table guarded by a mutex, and each removal calls setPendingBackLinks
 * before it walks any chain.
 */
#include "Core/model/Nonzero.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Core/model/Cons.h"
#include "Core/model/NumberToString.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"

namespace core {

namespace {

// n, -n or coef*n: a coefficient of +-1 is left out when it is integral.
std::string coefTimes(double c, const std::string& n) {
  // 2^63 bounds the range where the int64_t cast is defined; values outside it, and NaN, which
  // fails both comparisons, count as not integral and keep their coefficient.
  constexpr double kTwo63 = 9223372036854775808.0;
  const bool integral =
      c >= -kTwo63 && c < kTwo63 && static_cast<double>(static_cast<int64_t>(c)) == c;
  // Zero is excluded, so a zero coefficient is written as "0*n".
  if (integral && c != 0.0) {
    // c is integral here, so the tolerance matches only exactly 1 or -1: 2 gives "2*x", -1 gives
    // "-x".
    if (std::fabs(c - 1.0) < 1e-15) return n;
    if (std::fabs(c + 1.0) < 1e-15) return "-" + n;
  }
  return numberToString(c, -1, false) + "*" + n;
}

}  // namespace

double Nonzero::value() const { return coef * var->value(); }
// A coefficient other than 1 multiplies the variable as a factor.
std::string Nonzero::toString() const {
  // With coef 1, coefTimes returns just toString(3); with coef -1 it returns "-" followed by
  // factorText.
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
  // Constraint records use the variable's consNz fields and chain through nextInCons, owned by a
  // Cons.
  static RecordLink<Nonzero>& head(Var& v) noexcept { return v.consNzHead; }
  static int32_t& count(Var& v) noexcept { return v.consNzCount; }
  static uint32_t& pool(Var& v) noexcept { return v.consNzPool; }
  static RecordOwner<Cons>& owner(Nonzero& r) noexcept { return r.cons; }
  static RecordLink<Nonzero>& next(Nonzero& r) noexcept { return r.nextInCons; }
};

struct ObjLinks {
  using Record = NonzeroObj;
  using Owner = Obj;
  static RecordLink<NonzeroObj>& head(Var& v) noexcept { return v.objNzHead; }
  static int32_t& count(Var& v) noexcept { return v.objNzCount; }
  static uint32_t& pool(Var& v) noexcept { return v.objNzPool; }
  static RecordOwner<Obj>& owner(NonzeroObj& r) noexcept { return r.obj; }
  static RecordLink<NonzeroObj>& next(NonzeroObj& r) noexcept { return r.nextInObj; }
};

// Unlinks r from its variable's chain; an emptied chain belongs to no pool.
template <class Links, class Record>
void unlinkFromVar(Record* r) noexcept {
  // When r heads the chain, the variable's head moves to r's successor; otherwise the predecessor
  // skips r.
  Var& v = *r->var;
  if (r->prevInVar) {
    r->prevInVar->nextInVar = r->nextInVar;
  } else {
    Links::head(v) = r->nextInVar;
  }
  if (r->nextInVar) r->nextInVar->prevInVar = r->prevInVar;
  --Links::count(v);
  // A pool of 0 makes the next linkNumbered on this variable treat its chain as no pool's own.
  if (!Links::head(v)) Links::pool(v) = 0;
}

// The table of record blocks and what takes and gives its numbers.
struct BlockNumbers {
  std::mutex lock;
  std::vector<uint32_t> free;
  // Numbers start at 1, so 0 is never handed out.
  uint32_t next = 1;
  uint32_t inUse = 0;
  // One number is kept below the table size.
  uint32_t limit = kRecordBlockNumbers - 1;
};

// Never destroyed: pools may let their blocks go while the process ends.
BlockNumbers& blockNumbers() {
  static BlockNumbers* numbers = new BlockNumbers();
  return *numbers;
}

}  // namespace

std::atomic<uintptr_t> RecordBlocks::table_[kRecordBlockNumbers];

uint32_t RecordBlocks::enter() {
  BlockNumbers& b = blockNumbers();
  std::lock_guard<std::mutex> guard(b.lock);
  // With inUse at limit the call throws; the message reports limit times (kRecordBlockSlots - 1)
  // records.
  if (b.inUse >= b.limit)
    throw std::length_error("too many coefficient records in memory at once: more than " +
                            std::to_string(uint64_t{b.limit} * (kRecordBlockSlots - 1)));
  uint32_t n;
  if (!b.free.empty()) {
    n = b.free.back();
    b.free.pop_back();
  } else {
    // inUse < limit < kRecordBlockNumbers: a number is left. The list of
    // free numbers gets room for it now, so that leave need not make any.
    if (b.free.capacity() < b.next) b.free.reserve(std::max<std::size_t>(64, 2 * std::size_t{b.next}));
    n = b.next++;
  }
  ++b.inUse;
  return n;
}

void RecordBlocks::leave(const uint32_t* numbers, std::size_t n) noexcept {
  if (n == 0) return;
  BlockNumbers& b = blockNumbers();
  std::lock_guard<std::mutex> guard(b.lock);
  for (std::size_t i = 0; i < n; ++i) {
    // The table entry is cleared before its number can be handed out again.
    table_[numbers[i]].store(0, std::memory_order_relaxed);
    // The list had room for the number before it was taken (see below).
    b.free.push_back(numbers[i]);
  }
  // leave is noexcept because push_back never needs to allocate here.
  b.inUse -= static_cast<uint32_t>(n);
}

uint32_t RecordBlocks::inUse() noexcept {
  BlockNumbers& b = blockNumbers();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.inUse;
}

void RecordBlocks::setLimit(uint32_t blocks) noexcept {
  BlockNumbers& b = blockNumbers();
  std::lock_guard<std::mutex> guard(b.lock);
  // A limit below the current inUse frees nothing; enter just throws until enough blocks are left.
  b.limit = std::min(blocks, kRecordBlockNumbers - 1);
}

template <class Record>
template <class Links>
[[gnu::always_inline]] inline Record* RecordPool<Record>::linkNumbered(
    const VarPtr& v, typename Links::Owner& owner, double k, uint32_t& ownerNumber) {
  // Read before hold, so it says whether the old head belongs to this pool: if so the back link is
  // noted with noteBackLink, otherwise the old head's prevInVar is set at once.
  const bool ownChain = Links::pool(*v) == id_;
  hold(v, Links::pool(*v));
  const auto [r, number] = take();
  r->var = v.get();
  r->coef = k;
  RecordLink<Record>& head = Links::head(*v);
  r->nextInVar = head;
  if (head) {
    if (ownChain) {
      noteBackLink(head, number);
    } else {
      head->prevInVar.setNumber(number);
    }
  }
  head.setNumber(number);
  ++Links::count(*v);
  // Only the owner's first record makes a new owner number; linkAll passes the same variable, so
  // one number serves every entry.
  if (ownerNumber == 0) ownerNumber = newOwner(&owner);
  Links::owner(*r).setNumber(ownerNumber);
  // New records go in front, so an owner's chain runs from the newest record to the oldest.
  Links::next(*r) = owner.nzHead;
  owner.nzHead.setNumber(number);
  ++owner.nzCount;
  return r;
}

namespace {

// The number of owner, 0 when it has no record yet.
template <class Links>
uint32_t ownerNumberOf(typename Links::Owner& owner) noexcept {
  // An owner with an empty chain has no number; otherwise the head record carries it.
  if (!owner.nzHead) return 0;
  return Links::owner(*owner.nzHead).number();
}

}  // namespace

template <class Record>
template <class Links>
Record* RecordPool<Record>::link(const VarPtr& v, typename Links::Owner& owner, double k) {
  uint32_t ownerNumber = ownerNumberOf<Links>(owner);
  // reserveOwner runs only when the owner gets its first record.
  if (ownerNumber == 0) reserveOwner();
  return linkNumbered<Links>(v, owner, k, ownerNumber);
}

template <class Record>
template <class Links>
void RecordPool<Record>::linkAll(const RowEntry* entries, std::size_t n,
                                 typename Links::Owner& owner) {
  uint32_t ownerNumber = ownerNumberOf<Links>(owner);
  if (ownerNumber == 0) reserveOwner();
  for (std::size_t i = 0; i < n; ++i)
    linkNumbered<Links>(*entries[i].var, owner, entries[i].coef, ownerNumber);
}

template <class Record>
template <class Links>
void RecordPool<Record>::unlink(Record* r) noexcept {
  // Runs before unlinkFromVar reads any prevInVar link.
  setPendingBackLinks();
  unlinkFromVar<Links>(r);
  auto& owner = *Links::owner(*r);
  // The owner's chain runs forward only: find r's predecessor.
  if (owner.nzHead.number() == RecordLink<Record>::numberOf(r)) {
    owner.nzHead = Links::next(*r);
  } else {
    // The predecessor search walks the owner's chain from its head, so its cost grows with the
    // chain's length.
    Record* p = owner.nzHead;
    while (Links::next(*p).get() != r) p = Links::next(*p);
    Links::next(*p) = Links::next(*r);
  }
  --owner.nzCount;
  // The owner's number is dropped once its last record is gone.
  if (!owner.nzHead) dropOwner(Links::owner(*r).number());
  Links::owner(*r).setNumber(0);
  Links::next(*r) = nullptr;
  give(r);
}

template <class Record>
template <class Links>
void RecordPool<Record>::unlinkAll(typename Links::Owner& owner) noexcept {
  setPendingBackLinks();
  // The owner number is read from the first record before the loop clears each record's number.
  if (Record* first = owner.nzHead) dropOwner(Links::owner(*first).number());
  while (Record* r = owner.nzHead) {
    owner.nzHead = Links::next(*r);
    unlinkFromVar<Links>(r);
    Links::owner(*r).setNumber(0);
    Links::next(*r) = nullptr;
    give(r);
  }
  // Reset once here, since the loop does not count down per record.
  owner.nzCount = 0;
}

template <class Record>
template <class Links>
void RecordPool<Record>::leave(Var& v) noexcept {
  setPendingBackLinks();
  for (Record* r = Links::head(v); r;) {
    Record* next = r->nextInVar;
    // Records of other pools stay in v's chain; owner chains are left alone and no record is given
    // back.
    if (this->owns(r)) unlinkFromVar<Links>(r);
    r = next;
  }
}

template <class Record>
template <class Links>
void RecordPool<Record>::unlinkDeferred() noexcept {
  setPendingBackLinks();
  // The heads marked, block by block.
  const std::size_t words = (deferBlocks_ * kRecordBlockSlots + 63) / 64;
  for (std::size_t w = 0; w < words; ++w) {
    // bits &= bits - 1 clears the lowest set bit; countr_zero gives its position, whose quotient
    // by kRecordBlockSlots picks the block and whose remainder picks the slot.
    for (uint64_t bits = deferredHeads_[w]; bits; bits &= bits - 1) {
      const std::size_t bit = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      Record* head = blockBases_[bit / kRecordBlockSlots] + bit % kRecordBlockSlots;
      dropOwner(Links::owner(*head).number());
      while (Record* r = head) {
        head = Links::next(*r);
        unlinkFromVar<Links>(r);
        Links::owner(*r).setNumber(0);
        Links::next(*r) = nullptr;
        give(r);
      }
    }
  }
  // Deferring ends only after every marked chain has been emptied.
  endDeferring();
}

// Constraint pool entry points, each binding the shared templates to ConsLinks.
Nonzero* NonzeroPool::add(const VarPtr& v, Cons& c, double k) { return link<ConsLinks>(v, c, k); }
void NonzeroPool::addAll(Cons& c, const RowEntry* entries, std::size_t n) {
  linkAll<ConsLinks>(entries, n, c);
}
void NonzeroPool::remove(Nonzero* r) noexcept { unlink<ConsLinks>(r); }
void NonzeroPool::removeAll(Cons& c) noexcept { unlinkAll<ConsLinks>(c); }
void NonzeroPool::leaveChain(Var& v) noexcept { leave<ConsLinks>(v); }
void NonzeroPool::removeDeferred() noexcept { unlinkDeferred<ConsLinks>(); }

// Objective pool entry points, bound to ObjLinks.
NonzeroObj* NonzeroObjPool::add(const VarPtr& v, Obj& o, double k) { return link<ObjLinks>(v, o, k); }
void NonzeroObjPool::remove(NonzeroObj* r) noexcept { unlink<ObjLinks>(r); }
void NonzeroObjPool::removeAll(Obj& o) noexcept { unlinkAll<ObjLinks>(o); }
void NonzeroObjPool::leaveChain(Var& v) noexcept { leave<ObjLinks>(v); }

}  // namespace core
