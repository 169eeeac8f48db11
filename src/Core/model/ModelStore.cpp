#include "Core/model/ModelStore.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/LpWriter.h"
#include "Core/model/ModelWriter.h"
#include "Core/model/MpsWriter.h"
#include "Core/model/NlWriter.h"
#include "Core/model/Obj.h"
#include "Core/model/Prefetch.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "Core/values/HashIndex.h"
#include "qiro/verbose.h"

namespace core {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void throwNoVariable(const char* what,
                                                           const std::string& name) {
  throw Exception(ValueError, fmt::format("{} {}: a monomial has no variable to stand on", what, name));
}

// Whether x is NaN or infinite, tested without a branch so that the walks
// over a body can gather it for every monomial and look once at the end.
inline bool nonFinite(double x) { return !(std::fabs(x) <= DBL_MAX); }

// A coefficient (or function operand) of a body that is NaN or infinite
// makes no model: refused, naming the entity.
[[noreturn, gnu::cold, gnu::noinline]] void throwNonFinite(const Term::MonoList& monos,
                                                          const char* what,
                                                          const std::string& name) {
  const Mono* culprit = nullptr;
  for (const auto& m : monos) {
    if (nonFinite(m->coef) && (!culprit || (std::isnan(m->coef) && !std::isnan(culprit->coef))))
      culprit = m.get();
  }
  const bool quadratic = culprit && culprit->fun == MF_PRODUCT && culprit->numVars() == 2;
  throw Exception(ValueError,
                  fmt::format("{} '{}' has {} {}coefficient", what, name,
                              culprit && std::isnan(culprit->coef) ? "a NaN" : "an infinite",
                              quadratic ? "quadratic " : ""));
}

// Like monomials each of a finite coefficient may sum beyond the largest
// double when they are merged: refused as a coefficient that is not finite,
// naming the variables whose terms overflowed.
[[noreturn, gnu::cold, gnu::noinline]] void throwMergedOverflow(const std::string& vars,
                                                               const char* what,
                                                               const std::string& name) {
  throw Exception(ValueError,
                  fmt::format("{} '{}' has an infinite coefficient: its terms in {} add up "
                              "beyond the largest number",
                              what, name, vars));
}

// The variables of a monomial as a product, for a message.
std::string factorNames(const Mono& m) {
  std::string vars;
  for (const auto& v : m.factors) {
    if (!vars.empty()) vars += '*';
    vars += v ? v->displayName() : std::string("?");
  }
  return vars;
}

// Whether a monomial has at least one variable, and no empty one.
bool hasFactors(const Mono& m) {
  bool ok = !m.factors.empty();
  for (const auto& v : m.factors) ok = ok && v;
  return ok;
}

// Checks a monomial of a body as checkFactors does; answers its variable
// when it is a coefficient times one variable, else null.
// A coefficient that is not a finite number is noted in nonFiniteSeen.
inline const Var* soleVar(const Mono& m, const char* what, const std::string& name,
                          bool& nonFiniteSeen) {
  if (!hasFactors(m)) throwNoVariable(what, name);
  nonFiniteSeen |= nonFinite(m.coef);
  return m.fun == MF_PRODUCT && m.factors.size() == 1 ? m.factors[0].get() : nullptr;
}

// Every monomial of a body needs at least one variable, and no empty one.
// Answers whether each monomial is a coefficient times one variable.
bool checkFactors(const Term& t, const char* what, const std::string& name) {
  bool linear = true;
  for (const auto& m : t.monos()) {
    if (!hasFactors(*m)) throwNoVariable(what, name);
    linear = linear && m->fun == MF_PRODUCT && m->factors.size() == 1;
  }
  return linear;
}

int32_t truncPriority(double p) {
  if (!(p > -2147483649.0 && p < 2147483648.0))
    throw Exception(ValueError, fmt::format("priority {} is out of range", p));
  return static_cast<int32_t>(p);
}

// The value of a bound, infinite kinds as the largest double.
double boundValueOf(const Bound& b) noexcept {
  if (b.kind == Bound::PlusInf) return DBL_MAX;
  if (b.kind == Bound::MinusInf) return -DBL_MAX;
  return b.value;
}

bool isIndicator(const Mono& m) { return m.fun == MF_IND_ONE || m.fun == MF_IND_ZERO; }

// Degree at most 2 and only product or indicator kinds: the body fits in
// records, quadratic terms and an indicator.
bool fitsLinearParts(const std::vector<MonoView>& view) {
  for (const auto& item : view)
    if (item.mono->numVars() > 2 || item.mono->fun > MF_IND_ZERO) return false;
  return true;
}

// The merged view of a body at a level: from the body itself when it is
// small, otherwise from its simplified copy, which is then kept in t.
void viewOf(const TermPtr& body, int level, std::vector<MonoView>& view, TermPtr& t) {
  if (!body->mergedView(level, view)) {
    t = body->simplify(level);
    t->mergedView(3, view);
  }
}

thread_local std::vector<MonoView> tlView;

// Whether simplify at this level merges like monomials (levels 2 and 3 keep
// them apart), so that a body simplified at it has each variable once among
// its linear monomials.
bool mergesAlike(int level) { return level != 2 && level != 3; }

// Scratch kept from one body to the next holds at most this many entries;
// more is let go after the body, so that one long body does not hold its
// memory for the rest of the run.
constexpr std::size_t kScratchKept = 1 << 14;

template <class T>
void releaseLarge(std::vector<T>& scratch) {
  if (scratch.capacity() > kScratchKept) {
    std::vector<T>().swap(scratch);
  } else {
    scratch.clear();
  }
}

// What the walk over a long body's variables in their address order found.
enum class RunCheck { Distinct, NotDistinct, Unordered };

// checkFactors and, while the body is linear, whether its monomials name
// every variable once, judged from the order of their addresses: the store
// makes variables at rising addresses within each region of its memory, so
// a body over a list of variables in the order made (or its reverse) is a
// few runs of strictly rising (falling) addresses. Runs whose address
// ranges do not overlap name distinct variables, found without a table.
// More runs than such a body has (on average 16 monomials or more each, and
// at most kMaxRuns) end the walk early: Unordered. A walk to the end
// refuses a coefficient that is not a finite number.
RunCheck linearDistinctByRuns(const Term::MonoList& monos, const char* what,
                              const std::string& name) {
  constexpr std::size_t kMaxRuns = 256;
  struct Range {
    uintptr_t low;
    uintptr_t high;
  };
  Range ranges[kMaxRuns];
  std::size_t count = 0;
  const std::size_t n = monos.size();
  const std::size_t maxRuns = std::min(kMaxRuns, 2 + n / 16);
  uintptr_t low = 0, high = 0, last = 0;
  int direction = 0;  // of the current run: 0 while it has one variable
  bool started = false;
  bool checking = true;  // linear, and no variable repeated so far
  bool nonFiniteSeen = false;
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) prefetch(monos[i + kAhead].get());
    const Var* v = soleVar(*monos[i], what, name, nonFiniteSeen);
    if (!checking) continue;
    if (!v) {
      checking = false;
      continue;
    }
    const auto a = reinterpret_cast<uintptr_t>(v);
    if (!started) {
      started = true;
    } else if (a > last && direction >= 0) {
      direction = 1;
    } else if (a < last && direction <= 0) {
      direction = -1;
    } else if (a == last) {
      checking = false;
      continue;
    } else {
      if (count + 1 == maxRuns) return RunCheck::Unordered;
      ranges[count++] = Range{low, high};
      direction = 0;
    }
    if (direction == 0) low = high = a;
    low = std::min(low, a);
    high = std::max(high, a);
    last = a;
  }
  if (nonFiniteSeen) throwNonFinite(monos, what, name);
  if (!checking) return RunCheck::NotDistinct;
  if (!started) return RunCheck::Distinct;
  ranges[count++] = Range{low, high};
  std::sort(ranges, ranges + count, [](const Range& x, const Range& y) { return x.low < y.low; });
  for (std::size_t k = 1; k < count; ++k)
    if (ranges[k].low <= ranges[k - 1].high) return RunCheck::Unordered;
  return RunCheck::Distinct;
}

// Numbers the long bodies whose variables longLinearDistinct marks, from 1
// (0 is no body). After 2^32 bodies the numbers come round again: a
// variable still marked from a body so long ago is taken for a repeat,
// which only sends the body the way of bodies with repeats (merged first,
// to the same records).
std::atomic<uint32_t> lastBodyNumber{0};

uint32_t nextBodyNumber() noexcept {
  uint32_t k = lastBodyNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  if (k == 0) k = lastBodyNumber.fetch_add(1, std::memory_order_relaxed) + 1;
  return k;
}

// checkFactors and, while the body is linear, whether its monomials (each a
// coefficient times one variable) name every variable once, for a long body.
// Such a body is its own merged view, less its zero coefficients at a level
// that merges. Bodies whose variables come in a few ordered runs are judged
// by linearDistinctByRuns; any other in one more walk over its monomials
// that marks each variable with the body's number (Var::bodyMark): a
// variable found marked with it already is a repeat. The marks take no
// memory of their own, and the variables are about to be reached anyway, to
// link their records.
bool longLinearDistinct(const Term::MonoList& monos, const char* what, const std::string& name) {
  const RunCheck byRuns = linearDistinctByRuns(monos, what, name);
  if (byRuns != RunCheck::Unordered) return byRuns == RunCheck::Distinct;
  const std::size_t n = monos.size();
  const uint32_t body = nextBodyNumber();
  // The variables lie anywhere: the mark of a variable is fetched kAhead
  // monomials before it is looked at, the monomial twice as far.
  constexpr std::size_t kAhead = 8;
  bool checking = true;  // linear, and each variable once so far
  bool nonFiniteSeen = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Var* v = soleVar(*monos[i], what, name, nonFiniteSeen);
    if (!checking) continue;
    if (!v) {
      checking = false;
      continue;
    }
    if (i + 2 * kAhead < n) prefetch(monos[i + 2 * kAhead].get());
    if (i + kAhead < n) {
      const Mono& ahead = *monos[i + kAhead];
      if (!ahead.factors.empty())
        if (const Var* w = ahead.factors.begin()->get()) prefetchForWrite(&w->bodyMark);
    }
    if (v->bodyMark == body) {
      checking = false;
      continue;
    }
    v->bodyMark = body;
  }
  if (nonFiniteSeen) throwNonFinite(monos, what, name);
  return checking;
}

// checkFactors, then whether the body is linear with distinct variables: a
// long body as longLinearDistinct, a short one in one walk over its
// monomials.
bool linearDistinct(const Term& t, const char* what, const std::string& name) {
  const Term::MonoList& monos = t.monos();
  const std::size_t n = monos.size();
  if (n > Term::kSmallTerm) return longLinearDistinct(monos, what, name);
  const Var* seen[Term::kSmallTerm];
  bool linear = true;
  bool distinct = true;
  bool nonFiniteSeen = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Var* v = soleVar(*monos[i], what, name, nonFiniteSeen);
    if (!linear) continue;
    if (!v) {
      linear = false;
      continue;
    }
    for (std::size_t j = 0; j < i; ++j) distinct = distinct && seen[j] != v;
    seen[i] = v;
  }
  if (nonFiniteSeen) throwNonFinite(monos, what, name);
  return linear && distinct;
}

// The records of a short body (at most Term::kSmallTerm monomials) that is
// linear over distinct variables, read in the walk that checks it.
struct ShortRow {
  RowEntry entries[Term::kSmallTerm];
  std::size_t count = 0;
};

// linearDistinct for a short body, in one walk that also notes the records
// the body makes: each monomial's variable and coefficient, less those of
// coefficient 0 when dropZeros (as linkDistinct leaves them out). The row
// is complete only when the answer is true.
bool shortLinearDistinct(const Term::MonoList& monos, bool dropZeros, const char* what,
                         const std::string& name, ShortRow& row) {
  const std::size_t n = monos.size();
  const Var* seen[Term::kSmallTerm];
  bool linear = true;
  bool distinct = true;
  bool nonFiniteSeen = false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Mono& m = *monos[i];
    nonFiniteSeen |= nonFinite(m.coef);
    if (m.factors.size() != 1 || m.fun != MF_PRODUCT) {
      // checkFactors' test, for any other monomial.
      if (!hasFactors(m)) throwNoVariable(what, name);
      linear = false;
      continue;
    }
    const VarPtr& factor = m.factors[0];
    const Var* v = factor.get();
    if (!v) throwNoVariable(what, name);
    if (!linear) continue;
    for (std::size_t j = 0; j < i; ++j) distinct = distinct && seen[j] != v;
    seen[i] = v;
    row.entries[count] = RowEntry{&factor, m.coef};
    count += m.coef != 0.0 || !dropZeros;
  }
  if (nonFiniteSeen) throwNonFinite(monos, what, name);
  row.count = count;
  return linear && distinct;
}

// Links one record per entry of a sequence of n, in its order: at(i) gives
// the variable (null for an entry that makes no record) and coefficient of
// entry i, add(variable, coefficient) links a record. Linking touches each
// variable's chain head (head), scattered over the model: it is fetched
// kAhead entries before it is linked. (The record a link displaces is not
// written then: see RecordPool::noteBackLink.)
template <class Record, class At, class Add>
void linkInOrder(std::size_t n, Record Var::*head, const At& at, const Add& add) {
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < std::min(n, kAhead); ++i)
    if (const VarPtr* v = at(i).first) prefetch(&((**v).*head));
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      if (const VarPtr* v = at(i + kAhead).first) prefetch(&((**v).*head));
    const auto [v, coef] = at(i);
    if (v) add(*v, coef);
  }
}

using RecordEntry = std::pair<const VarPtr*, double>;

// The record a monomial of a body of distinct variables makes: none for a
// coefficient 0 that is dropped.
RecordEntry distinctEntry(const Mono& m, bool dropZeros) {
  if (dropZeros && m.coef == 0.0) return RecordEntry{nullptr, 0.0};
  return RecordEntry{&m.factors[0], m.coef};
}

// A body of distinct variables each times a coefficient, linked straight
// from its monomials; a level that merges drops the zero coefficients, as
// its merged view does. A short body's variables are at hand (its monomials
// have just taken their shared counts): its records are linked without
// fetching ahead.
template <class Record, class Add>
void linkDistinct(const Term& body, int level, Record Var::*head, const Add& add) {
  const Term::MonoList& monos = body.monos();
  const bool dropZeros = mergesAlike(level);
  const auto at = [&](std::size_t i) { return distinctEntry(*monos[i], dropZeros); };
  if (monos.size() <= Term::kSmallTerm) {
    for (std::size_t i = 0; i < monos.size(); ++i) {
      const auto [v, coef] = at(i);
      if (v) add(*v, coef);
    }
    return;
  }
  linkInOrder(monos.size(), head, at, add);
}

// linkDistinct for a body the caller hands over, which it leaves without
// monomials: they go a chunk at a time once their records are made, and
// with them the memory they took, so that a long body and its records are
// not held at once.
template <class Record, class Add>
void linkTaking(Term& body, int level, Record Var::*head, const Add& add) {
  constexpr std::size_t kChunk = std::size_t{1} << 14;
  Term::MonoList& monos = body.monos();
  const std::size_t n = monos.size();
  if (n <= kChunk) {
    linkDistinct(body, level, head, add);
    return;
  }
  const bool dropZeros = mergesAlike(level);
  for (std::size_t start = 0; start < n; start += kChunk) {
    const std::size_t count = std::min(kChunk, n - start);
    linkInOrder(
        count, head, [&](std::size_t i) { return distinctEntry(*monos[start + i], dropZeros); },
        add);
    const Mono* first = monos[start].get();
    for (std::size_t i = start; i < start + count; ++i) monos[i].reset();
    releaseMonoMemory(first, count);
  }
  monos.clear();
}

// bound - k, where an infinite bound stays infinite unless k is NaN (which
// then reaches the bound, where the writers refuse it by the row's name).
double shiftedBound(double bound, double k) {
  if (std::fabs(bound) >= DBL_MAX && !std::isnan(k)) return bound;
  return bound - k;
}

// The linear records of a new constraint or objective at a level that
// keeps like monomials apart, merged as its monomials come (a repeated
// variable adds to its record, a sum of exactly 0 removes it, a later one
// makes a new record) and linked only at the end, in the order made, so that
// every chain lists them newest first as if each had been linked at once. A
// short body is searched item by item, a long one through a table by
// variable; merging a dense row thus costs linear time.
class BodyRecords {
 public:
  void reset(std::size_t expected) {
    items_.clear();
    overflowed_ = nullptr;
    useTable_ = expected > Term::kSmallTerm;
    if (useTable_) {
      std::size_t capacity = 16;
      while (capacity < 2 * expected) capacity <<= 1;
      table_.assign(capacity, 0);
    }
  }

  void merge(const VarPtr& v, double k) {
    if (!useTable_) {
      for (Item& item : items_) {
        if (item.live && item.var->get() == v.get()) {
          mergeInto(item, k);
          return;
        }
      }
      items_.push_back({&v, k, true});
      return;
    }
    const std::size_t mask = table_.size() - 1;
    const uint64_t h = (reinterpret_cast<uintptr_t>(v.get()) >> 4) * 0x9e3779b97f4a7c15ull;
    std::size_t i = static_cast<std::size_t>(h ^ (h >> 32)) & mask;
    for (; table_[i] != 0; i = (i + 1) & mask) {
      Item& item = items_[table_[i] - 1];
      if (item.var->get() != v.get()) continue;
      if (item.live) {
        mergeInto(item, k);
        return;
      }
      break;  // removed before: a new record takes the slot
    }
    table_[i] = static_cast<uint32_t>(items_.size() + 1);
    items_.push_back({&v, k, true});
  }

  // Calls f(variable, coefficient) for every record left, in the order made;
  // head is the chain of the variables the records go into. The scratch is
  // then cleared (and let go when large).
  template <class Record, class F>
  void link(Record Var::*head, F f) {
    linkInOrder(items_.size(), head,
                [this](std::size_t i) {
                  const Item& item = items_[i];
                  return item.live ? RecordEntry{item.var, item.coef} : RecordEntry{nullptr, 0.0};
                },
                f);
    releaseLarge(items_);
    if (useTable_) releaseLarge(table_);
  }

  // The variable of the first record whose merged coefficient is no longer
  // finite, or null.
  const VarPtr* overflowed() const noexcept { return overflowed_; }

 private:
  struct Item {
    const VarPtr* var;
    double coef;
    bool live;
  };

  void mergeInto(Item& item, double k) {
    const double s = item.coef + k;
    if (nonFinite(s) && !overflowed_) [[unlikely]]
      overflowed_ = item.var;
    if (s == 0.0) {
      item.live = false;
    } else {
      item.coef = s;
    }
  }

  std::vector<Item> items_;
  std::vector<uint32_t> table_;
  bool useTable_ = false;
  const VarPtr* overflowed_ = nullptr;
};

thread_local BodyRecords tlRecords;

}  // namespace

ModelStore::ModelStore(const std::string& name)
    : name(name),
      entities_(EntityPool::create(true)),
      consPool_(PoolRef<NonzeroPool>::make()),
      objPool_(PoolRef<NonzeroObjPool>::make()) {
  objPool_->setStoreVars(&variables);
}

namespace {

// When every constraint (objective) holding records of a pool dies with the
// store, the records are released with the pool's blocks instead of one by
// one: the pool is marked released, so that its dying owners let their
// chains go without unlinking. The variables the pool holds itself forget
// their chains here; those of the store's map when the map lets them go
// (settleChain).
template <class Pool, class Record>
void releaseRecords(Pool& pool, Record Var::*varHead, int32_t Var::*varCount,
                    uint32_t Var::*varPool) {
  const uint32_t id = pool.id();
  pool.releaseHolders([&](Var& v) {
    if (v.*varPool == id) {
      v.*varHead = nullptr;
      v.*varCount = 0;
      v.*varPool = 0;
    } else if (v.*varPool == Pool::kMixedChain) {
      pool.leaveChain(v);
    }
  });
  pool.markReleased();
}

// Releases the records when the owners about to die with the store, counted
// beforehand, are all there are. Answers whether the pool was released;
// otherwise nothing changes here, and each owner unlinks its records as it
// dies.
template <class Entity, class Pool, class Record>
bool releaseInBulk(const NameMap<Entity>& owners, const PoolRef<Pool>& pool,
                   Record Var::*varHead, int32_t Var::*varCount, uint32_t Var::*varPool) {
  const std::size_t dying = owners.countMade([&](const auto& entry) {
    const auto& e = entry.second;
    return e && e.use_count() == 1 && e->pool == pool;
  });
  if (pool.use_count() != 1 + static_cast<long>(dying)) return false;
  releaseRecords(*pool, varHead, varCount, varPool);
  return true;
}

// The same decided after the owners were let go, their records' release
// deferred meanwhile (RecordPool::startDeferring): the pool is released
// when no owner of its records is left besides the store; otherwise the
// records of the owners gone are unlinked.
template <class Pool, class Record>
bool releaseDeferred(const PoolRef<Pool>& pool, Record Var::*varHead,
                     int32_t Var::*varCount, uint32_t Var::*varPool) {
  if (pool.use_count() != 1) {
    pool->removeDeferred();
    return false;
  }
  pool->endDeferring();
  releaseRecords(*pool, varHead, varCount, varPool);
  return true;
}

// What becomes of the chain of a variable the store lets go (by teardown or
// replacement) when the chain is, or shares, the pool's records. A released
// pool's records are gone: a variable that lives on forgets them. Otherwise
// records of kept constraints still name the variable: the pool holds it.
// survives: something besides the store holds the variable.
template <class Pool, class Record>
void settleChain(const VarPtr& v, Pool& pool, bool released, bool survives,
                 Record Var::*varHead, int32_t Var::*varCount, uint32_t Var::*varPool) {
  uint32_t& owner = (*v).*varPool;
  if (owner != pool.id() && owner != Pool::kMixedChain) return;
  if (!((*v).*varHead)) {
    owner = 0;
  } else if (!released) {
    pool.holdVar(v);
  } else if (!survives) {
    // Only this store held it, so no other pool's record names it.
  } else if (owner == Pool::kMixedChain) {
    pool.leaveChain(*v);
  } else {
    (*v).*varHead = nullptr;
    (*v).*varCount = 0;
    owner = 0;
  }
}

}  // namespace

ModelStore::~ModelStore() {
  // The entities dying below give their slots back only to be counted; the
  // pool is closed after them, and the last slot (here or wherever an entity
  // is kept) frees it.
  {
    EntityPool::Draining draining(entities_.get());
    release();
  }
  entities_.reset();
}

void ModelStore::release() noexcept {
  // From here on the variables of the objective records are the pool's or
  // no one's: the map lets them go.
  objPool_->setStoreVars(nullptr);
  const bool objReleased =
      releaseInBulk(objectives, objPool_, &Var::objNzHead, &Var::objNzCount, &Var::objNzPool);
  objectives.clear();
  sosets.clear();
  // Whether every constraint holding records dies with the store shows once
  // they are let go: meanwhile the release of their records waits. Without
  // room to note the waiting chains, they are counted beforehand.
  bool deferred = true;
  try {
    consPool_->startDeferring();
  } catch (const std::bad_alloc&) {
    deferred = false;
  }
  bool consReleased =
      !deferred && releaseInBulk(constraints, consPool_, &Var::consNzHead, &Var::consNzCount,
                                 &Var::consNzPool);
  // The blocks of rare fields of the constraints dying here are let go
  // with the variables, below, not with their constraints: the variables
  // their quadratic terms hold are then released near their own turn,
  // while their memory is at hand, instead of being fetched once for the
  // terms and once more for the map. (Without room to keep a block, it
  // goes with its constraint.) The constraints are fetched as far ahead as
  // a clear of two levels does; the levels fetch nothing, as nothing a
  // constraint points to is read here.
  std::vector<Cons::ExtraPtr> extras;
  constraints.clear<2>([&](const ConsPtr& c) {
    if (c && c.use_count() == 1 && c->hasExtra()) {
      try {
        // Room for one block per constraint, most of it never touched: the
        // list does not grow by copies into fresh memory.
        if (extras.capacity() == 0) extras.reserve(constraints.size());
        extras.push_back(c->takeExtra());
      } catch (const std::bad_alloc&) {
      }
    }
  }, [](const Cons&, int) {});
  if (deferred)
    consReleased = releaseDeferred(consPool_, &Var::consNzHead, &Var::consNzCount, &Var::consNzPool);
  // One visit per variable: its chains are settled as the map lets it go.
  // The blocks kept above go in the order they were made, spread evenly
  // over the variables (a row's terms mostly name variables made shortly
  // before it), the next ones fetched ahead. A variable that a block still
  // to go names is settled as one that lives on; a variable only blocks
  // hold dies with the last of them.
  const std::size_t taken = extras.size(), vars = variables.size();
  std::size_t next = 0, pace = 0;
  constexpr std::size_t kExtraAhead = 8;
  const auto releaseExtra = [&] {
    if (next + 2 * kExtraAhead < taken) Cons::fetchExtraAhead(extras[next + 2 * kExtraAhead].get(), 0);
    if (next + kExtraAhead < taken) Cons::fetchExtraAhead(extras[next + kExtraAhead].get(), 1);
    extras[next++].reset();
  };
  variables.clear([&](const VarPtr& v) {
    for (pace += taken; pace >= vars && next < taken; pace -= vars) releaseExtra();
    if (!v) return;
    const bool survives = v.use_count() > 1;
    settleChain(v, *consPool_, consReleased, survives, &Var::consNzHead, &Var::consNzCount,
                &Var::consNzPool);
    settleChain(v, *objPool_, objReleased, survives, &Var::objNzHead, &Var::objNzCount,
                &Var::objNzPool);
  });
  while (next < taken) releaseExtra();
}

VarPtr ModelStore::makeVar(const std::string& n) {
  const uint64_t h = variables.prepare(n);
  VarPtr v = newVar(n);
  enterVar(v, h);
  return v;
}

VarPtr ModelStore::newVar(const std::string& n) {
  auto v = entities_->make<Var>(n);
  v->madeByStore = true;
  // The map holds the variable: the pools need not.
  v->consNzPool = consPool_->id();
  v->objNzPool = objPool_->id();
  return v;
}

void ModelStore::enterVar(const VarPtr& v, uint64_t h) {
  const std::string& n = v->name;
  auto [it, inserted] = variables.try_emplace_hashed(h, n, v);
  if (inserted) {
    // The new entry holds v already.
    v->index = static_cast<int32_t>(variables.size() - 1);
    return;
  }
  if (const VarPtr& old = it->second) {
    v->index = old->index;
    settleChain(old, *consPool_, false, true, &Var::consNzHead, &Var::consNzCount,
                &Var::consNzPool);
    settleChain(old, *objPool_, false, true, &Var::objNzHead, &Var::objNzCount, &Var::objNzPool);
  }
  it->second = v;
}

std::shared_ptr<const SymbolRegistry> ModelStore::symbolsOf(const Cons& c) noexcept {
  if (!c.madeByStore) return nullptr;
  const auto owner = std::static_pointer_cast<const Owner>(EntityPool::ownerOf(&c));
  if (!owner) return nullptr;
  return std::shared_ptr<const SymbolRegistry>(owner, owner->symbols);
}

std::shared_ptr<ModelStore> ModelStore::storeOf(const Var& v) noexcept {
  if (!v.madeByStore) return nullptr;
  const auto owner = std::static_pointer_cast<const Owner>(EntityPool::ownerOf(&v));
  if (!owner) return nullptr;
  return std::shared_ptr<ModelStore>(owner, owner->store);
}

void ModelStore::renameVar(Var& v, std::string text) {
  if (text != v.name) {
    // The variable that has the name: the one the map files under it, unless
    // it was renamed away, or one renamed to it.
    const Var* holder = nullptr;
    if (const auto it = variables.find(text);
        it != variables.end() && it->second && it->second.get() != &v && it->second->name == text)
      holder = it->second.get();
    if (holder == nullptr && renamedVars_ > 0)
      for (std::size_t pos = 0; pos < variables.size() && holder == nullptr; ++pos) {
        const Var& other = variables.atPosition(pos);
        if (&other != &v && other.name == text && &other.key() != &other.name) holder = &other;
      }
    if (holder != nullptr)
      throw Exception(ValueError,
                      fmt::format("name: variable {} cannot be named \"{}\": variable {} has that "
                                  "name, and a file names a column by its variable's name; give "
                                  "it a name no other variable has",
                                  columnText(v), text, columnText(*holder)));
  }
  if (&v.key() == &v.name) ++renamedVars_;
  v.rename(std::move(text));
}

ConsPtr ModelStore::makeCons(const std::string& n) { return makeCons(n, constraints.prepare(n)); }

ConsPtr ModelStore::makeCons(const std::string& n, uint64_t h) {
  ConsPtr c = entities_->make<Cons>(n);
  c->madeByStore = true;
  enterCons(ConsPtr(c), h);
  return c;
}

void ModelStore::enterCons(ConsPtr c, uint64_t h) {
  Cons& cons = *c;
  auto [it, inserted] = constraints.try_emplace_hashed(h, cons.name, std::move(c));
  if (inserted) {
    // The new entry holds the constraint already.
    cons.index = static_cast<int32_t>(constraints.size() - 1);
    lastCons_ = constraints.size() - 1;
    return;
  }
  // c was left as it was.
  lastCons_ = SIZE_MAX;
  cons.index = it->second->index;
  it->second->unlinkRecords();
  it->second = std::move(c);
}

ObjPtr ModelStore::makeObj(const std::string& n) {
  const uint64_t h = objectives.prepare(n);
  auto o = entities_->make<Obj>(n);
  auto [it, inserted] = objectives.try_emplace_hashed(h, n, o);
  if (inserted) {
    o->index = static_cast<int32_t>(objectives.size() - 1);
  } else {
    o->index = it->second->index;
    it->second->unlinkRecords();
  }
  it->second = o;
  return o;
}

SOSetPtr ModelStore::makeSOS(const std::string& n, int32_t sosType, int32_t priority) {
  auto s = std::make_shared<SOSet>(n, sosType, priority);
  sosets.insert_or_assign(s);
  return s;
}

VarPtr ModelStore::addVar(const std::string& n, int32_t vclass, const Bound& lower,
                          const Bound& upper, double priority, double start) {
  const int32_t prio = truncPriority(priority);
  // The variable is set up while the name's table slot is fetched, then
  // entered.
  const uint64_t h = variables.prepare(n);
  VarPtr v = newVar(n);
  // A new variable has neither bound, so both are taken as given (values at
  // or beyond the largest double, and NaN, become infinite; -0 becomes 0),
  // and its kind is settled once.
  Var& var = *v;
  var.vclass = static_cast<int8_t>(vclass);
  const double lo = boundValueOf(lower), up = boundValueOf(upper);
  var.lb = lo > -DBL_MAX ? lo + 0.0 : -DBL_MAX;
  var.ub = up < DBL_MAX ? up + 0.0 : DBL_MAX;
  var.updateBoundKind();
  var.setInit(start);
  // prio is priority truncated, so they differ just when priority is not
  // integral.
  if (priority != static_cast<double>(prio)) {
    if (verbose > 0) std::fputs("Warning: variable priority has to be integral\n", stderr);
  }
  var.setPriority(prio);
  enterVar(v, h);
  return v;
}

Nonzero* ModelStore::findNonzero(const Cons& c, const Var& v) const noexcept {
  if (v.consNzCount > c.nzCount) {
    for (Nonzero* r = c.nzHead; r; r = r->nextInCons)
      if (r->var == &v) return r;
  } else {
    for (Nonzero* r = v.consNzHead; r; r = r->nextInVar)
      if (r->cons == &c) return r;
  }
  return nullptr;
}

Nonzero* ModelStore::addNonzero(const VarPtr& v, Cons& c, double coef) {
  if (!c.pool) {
    c.pool = consPool_;
  } else if (c.pool != consPool_) {
    throw Exception(LogicError, "constraint " + c.name + " belongs to another model store");
  }
  return consPool_->add(v, c, coef);
}

void ModelStore::removeNonzero(Nonzero* r) noexcept { r->cons->pool->remove(r); }

NonzeroObj* ModelStore::addNonzeroObj(Obj& o, const VarPtr& v, double coef) {
  if (!o.pool) {
    o.pool = objPool_;
  } else if (o.pool != objPool_) {
    throw Exception(LogicError, "objective " + o.name + " belongs to another model store");
  }
  return objPool_->add(v, o, coef);
}

void ModelStore::removeNonzeroObj(NonzeroObj* r) noexcept { r->obj->pool->remove(r); }

namespace {

// The linear records of a merged view (each variable once), in its order;
// isRecord(m) tells whether a monomial of the view makes a record.
template <class Record, class IsRecord, class Add>
void linkView(const std::vector<MonoView>& view, Record Var::*head, const IsRecord& isRecord,
              const Add& add) {
  linkInOrder(view.size(), head,
              [&](std::size_t i) {
                const Mono& m = *view[i].mono;
                return isRecord(m) ? RecordEntry{&m.factors[0], view[i].coef}
                                   : RecordEntry{nullptr, 0.0};
              },
              add);
}

// The same for the monomials of a merged term.
template <class Record, class IsRecord, class Add>
void linkMonos(const Term& t, Record Var::*head, const IsRecord& isRecord, const Add& add) {
  const Term::MonoList& monos = t.monos();
  linkInOrder(monos.size(), head,
              [&](std::size_t i) {
                const Mono& m = *monos[i];
                return isRecord(m) ? RecordEntry{&m.factors[0], m.coef} : RecordEntry{nullptr, 0.0};
              },
              add);
}

// A monomial of a nonlinear body that goes into a record.
bool isRecordMono(const Mono& m) {
  return m.numVars() == 1 && m.fun == MF_PRODUCT && !m.factors[0]->isAuxiliary();
}

// Before the row of a body that is not linear over distinct variables is
// made: at a level that merges like monomials, its merged view (linear
// parts) or simplified term; otherwise its records, merged aside here.
// Monomials each of a finite coefficient may sum beyond the largest double
// as they merge: the body is refused then, naming the entity.
void mergeBeforeRow(const std::vector<MonoView>& view, const TermPtr& t, bool linearParts,
                    bool unique, BodyRecords& records, const char* what, const std::string& name) {
  if (unique) {
    if (linearParts) {
      for (const auto& item : view)
        if (nonFinite(item.coef)) [[unlikely]]
          throwMergedOverflow(factorNames(*item.mono), what, name);
    } else {
      for (const auto& m : t->monos())
        if (nonFinite(m->coef)) [[unlikely]]
          throwMergedOverflow(factorNames(*m), what, name);
    }
    return;
  }
  if (linearParts) {
    records.reset(view.size());
    for (const auto& item : view) {
      const Mono& m = *item.mono;
      if (!isIndicator(m) && m.numVars() == 1) records.merge(m.factors[0], item.coef);
    }
  } else {
    records.reset(static_cast<std::size_t>(t->numMonos()));
    for (const auto& m : t->monos())
      if (!isIndicator(*m) && isRecordMono(*m)) records.merge(m->factors[0], m->coef);
  }
  if (const VarPtr* v = records.overflowed()) [[unlikely]]
    throwMergedOverflow((*v)->displayName(), what, name);
}

}  // namespace

// Inline in addCons, its one caller.
[[gnu::always_inline]] inline ConsPtr ModelStore::newCons(const std::string& n, int boundType,
                                                          uint32_t attrs, double k, double lb,
                                                          double ub) {
  // A constant of the body moves into the bounds (infinite bounds stay), on
  // every path: body + k >= lb is body >= lb - k.
  if (k != 0.0) {
    lb = shiftedBound(lb, k);
    ub = shiftedBound(ub, k);
  }
  // The constraint is set up while the name's table slot is fetched, then
  // entered by the caller.
  ConsPtr c = entities_->make<Cons>(n);
  c->madeByStore = true;
  if (boundType == 1) {
    c->setLb(lb);
  } else if (boundType == 2) {
    c->setUb(ub);
  } else {
    c->setLb(lb);
    c->setUb(ub);
  }
  c->addAttrs(attrs);
  return c;
}

int ModelStore::addCons(Workspace& ws, const std::string& n, int boundType, uint32_t attrs,
                        const TermPtr& body, double lb, double ub) {
  if (!body) throw Exception(ValueError, "constraint " + n + " has no body");
  if (boundType < 1 || boundType > 4)
    throw Exception(ValueError, fmt::format("constraint {}: unknown bound type {}", n, boundType));
  // The name's table slot is fetched while the body is looked at.
  const uint64_t h = constraints.prepare(n);
  const int level = presolveMode_;
  // A body of distinct variables needs no merged view: its records come
  // straight from it; a short one's are noted as it is checked.
  const Term::MonoList& monos = body->monos();
  const bool isShort = monos.size() <= Term::kSmallTerm;
  ShortRow row;
  const bool distinct = isShort ? shortLinearDistinct(monos, mergesAlike(level), "constraint", n, row)
                                : longLinearDistinct(monos, "constraint", n);
  // A NaN bound (or body constant, which moves into the bounds) makes no
  // row; an infinite bound is no bound.
  const bool nanConstant = std::isnan(body->constant());
  if (boundType != 2 && (nanConstant || std::isnan(lb))) [[unlikely]]
    throw Exception(ValueError, fmt::format("constraint '{}' has a NaN lower bound", n));
  if (boundType != 1 && (nanConstant || std::isnan(ub))) [[unlikely]]
    throw Exception(ValueError, fmt::format("constraint '{}' has a NaN upper bound", n));
  if (distinct && isShort) {
    // The map holds the new constraint from here on.
    ConsPtr made = newCons(n, boundType, attrs, body->constant(), lb, ub);
    Cons& c = *made;
    enterCons(std::move(made), h);
    if (row.count == 0) return c.checkStartValue(ws);
    c.pool = consPool_;
    consPool_->addAll(c, row.entries, row.count);
    // checkStartValue answers 0 at the first record of a variable that is
    // not integer: most rows are settled here, without the call.
    bool integer = true;
    for (std::size_t i = 0; i < row.count; ++i)
      integer = integer && (**row.entries[i].var).vclass == Var::Integer;
    return integer ? c.checkStartValue(ws) : 0;
  }
  std::vector<MonoView>& view = tlView;
  TermPtr t;
  bool linearParts = true;
  // At a level that merges, the view (or simplified term) has each variable
  // once: its records are linked from it. Otherwise they are merged aside
  // first (BodyRecords).
  const bool unique = mergesAlike(level);
  BodyRecords& records = tlRecords;
  if (!distinct) {
    viewOf(body, level, view, t);
    linearParts = fitsLinearParts(view);
    if (!linearParts && !t) t = body->simplify(level);
    mergeBeforeRow(view, t, linearParts, unique, records, "constraint", n);
  }
  ConsPtr c = newCons(n, boundType, attrs, t ? t->constant() : body->constant(), lb, ub);
  enterCons(c, h);

  const auto add = [&](const VarPtr& v, double coef) { addNonzero(v, *c, coef); };
  if (distinct) {
    linkDistinct(*body, level, &Var::consNzHead, add);
    return c->checkStartValue(ws);
  }
  if (linearParts) {
    std::size_t quads = 0;
    for (const auto& item : view) quads += !isIndicator(*item.mono) && item.mono->numVars() == 2;
    // The quadratic terms live with the store's entities, in the slot of
    // the constraint's block of rare fields.
    if (quads > 0) c->makeExtraIn(*entities_, quads);
    for (const auto& item : view) {
      const Mono& m = *item.mono;
      if (isIndicator(m)) {
        c->setIndicator(m.factors[0], m.fun == MF_IND_ONE);
      } else if (m.numVars() != 1) {
        c->addQuadTerm(m.factors[0], m.factors[1], item.coef);
      }
    }
    if (unique) {
      linkView(view, &Var::consNzHead,
               [](const Mono& m) { return !isIndicator(m) && m.numVars() == 1; }, add);
    }
  } else {
    c->setNonlinear(std::make_shared<Term>());
    for (const auto& m : t->monos()) {
      if (isIndicator(*m)) {
        c->setIndicator(m->factors[0], m->fun == MF_IND_ONE);
      } else if (!isRecordMono(*m)) {
        for (const VarPtr& f : m->factors) f->used = true;
        c->nonlinear()->appendMono(m);
      }
    }
    if (unique) linkMonos(*t, &Var::consNzHead, isRecordMono, add);
  }
  if (!unique) records.link(&Var::consNzHead, add);
  releaseLarge(view);
  return c->checkStartValue(ws);
}

ObjPtr ModelStore::addObj(const std::string& n, const TermPtr& body) {
  return addObjFrom(n, body, false);
}

ObjPtr ModelStore::addObj(const std::string& n, TermPtr&& body) {
  const TermPtr taken = std::move(body);
  return addObjFrom(n, taken, taken.use_count() == 1);
}

ObjPtr ModelStore::addObjFrom(const std::string& n, const TermPtr& body, bool take) {
  if (!body) throw Exception(ValueError, "objective " + n + " has no body");
  const bool distinct = linearDistinct(*body, "objective", n);
  if (nonFinite(body->constant())) [[unlikely]]
    throw Exception(ValueError, fmt::format("objective '{}' has {} constant", n,
                                            std::isnan(body->constant()) ? "a NaN" : "an infinite"));
  const int level = presolveMode_;
  std::vector<MonoView>& view = tlView;
  TermPtr t;
  bool linearParts = true;
  const bool unique = mergesAlike(level);
  BodyRecords& records = tlRecords;
  if (!distinct) {
    viewOf(body, level, view, t);
    for (const auto& item : view)
      if (isIndicator(*item.mono)) throw Exception(FatalError, "indicator not allowed");
    linearParts = fitsLinearParts(view);
    if (!linearParts && !t) t = body->simplify(level);
    mergeBeforeRow(view, t, linearParts, unique, records, "objective", n);
  }

  ObjPtr o = makeObj(n);
  if (body->constant() != 0.0) o->constant = body->constant();

  const auto add = [&](const VarPtr& v, double coef) { addNonzeroObj(*o, v, coef); };
  if (distinct) {
    if (take) {
      linkTaking(*body, level, &Var::objNzHead, add);
    } else {
      linkDistinct(*body, level, &Var::objNzHead, add);
    }
    return o;
  }
  if (linearParts) {
    for (const auto& item : view) {
      const Mono& m = *item.mono;
      if (m.numVars() != 1) o->addQuadTerm(m.factors[0], m.factors[1], item.coef);
    }
    if (unique)
      linkView(view, &Var::objNzHead, [](const Mono& m) { return m.numVars() == 1; }, add);
  } else {
    // The constant lives in o->constant only.
    o->setNonlinear(std::make_shared<Term>());
    for (const auto& m : t->monos()) {
      if (!isRecordMono(*m)) {
        for (const VarPtr& f : m->factors) f->used = true;
        o->nonlinear()->appendMono(m);
      }
    }
    if (unique) linkMonos(*t, &Var::objNzHead, isRecordMono, add);
  }
  if (!unique) records.link(&Var::objNzHead, add);
  releaseLarge(view);
  return o;
}

int ModelStore::addSOS(const std::string& n, int sosType, const TermPtr& term, double priority) {
  if (!term) throw Exception(ValueError, "special ordered set " + n + " has no members");
  checkFactors(*term, "special ordered set", n);  // any kind of monomial
  SOSetPtr s = makeSOS(n, sosType, truncPriority(priority));
  HashIndex weights(HashIndex::NumberKind, static_cast<uint32_t>(term->numMonos()));
  bool repeated = false;
  for (const auto& m : term->monos()) {
    const double w = m->coef;
    if (weights.containsNumber(w)) repeated = true;
    weights.insertNumber(w);
    s->addMember(m->factors[0], w);
  }
  return (repeated ? 1 : 0) + (std::fmod(priority, 1.0) != 0.0 ? 2 : 0);
}

void ModelStore::setSolveResult(SolveResultPtr result) {
  for (const auto& [n, o] : objectives) o->solveResult = result;
  solveResult_ = std::move(result);
}

ObjPtr ModelStore::addZeroObjective() {
  ObjPtr o = addObj("_QIRO_default_zero_obj", std::make_shared<Term>());
  o->sense = 0;
  return o;
}

namespace {

// Gives the entities of a map the indexes 0..n-1 in the order of their
// current indexes (equal indexes keep the map's name order).
template <class Map>
void renumber(const Map& map) {
  // Indexes that already are 0..n-1, each once (as the store makes them),
  // would all be given again: nothing to sort.
  const std::size_t n = map.size();
  std::vector<bool> seen(n, false);
  bool same = true;
  map.forEachMade([&](const auto& entry) {
    const int64_t i = entry.second->index;
    if (!same || i < 0 || static_cast<std::size_t>(i) >= n || seen[i]) {
      same = false;
    } else {
      seen[i] = true;
    }
  });
  if (same) return;
  std::vector<typename Map::mapped_type::element_type*> order;
  order.reserve(map.size());
  for (const auto& [key, entity] : map) order.push_back(entity.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->index < b->index; });
  for (std::size_t i = 0; i < order.size(); ++i) order[i]->index = static_cast<int32_t>(i);
}

}  // namespace

void ModelStore::addZeroObjectiveIfEmpty(bool tell) {
  if (constraints.size() + objectives.size() != 0) return;
  if (tell)
    std::fputs("Warning: Empty objective and constraint(maybe after presolve), add zero "
               "objective as default.\n",
               stderr);
  addZeroObjective();
}

int32_t ModelStore::prepareWrite() {
  renumber(variables);
  renumber(constraints);
  renumber(objectives);
  return static_cast<int32_t>(constraints.size() + objectives.size());
}

void ModelStore::write(std::FILE* file, int code, const std::string& header,
                       std::vector<std::pair<VarPtr, std::string>>* columns,
                       const NameChangeReport* report) {
  switch (code) {
    case 0:
      prepareWrite();
      writeLp(*this, file, code, header, report);
      return;
    case 2:
      prepareWrite();
      writeMps(*this, file, header, columns);
      return;
    case 5:
      addZeroObjectiveIfEmpty(true);
      writeNl(*this, file);
      return;
    case 7:
      prepareWrite();
      writeFlat(file, *this);
      return;
    default:
      throw Exception(FatalError, fmt::format("unknown model file format code {}", code));
  }
}

bool ModelStore::hasCons(const std::string& n) const { return constraints.count(n) != 0; }

bool ModelStore::hasObj(const std::string& n) const { return objectives.count(n) != 0; }

ConsPtr ModelStore::findCons(const std::string& n) const {
  if (const ConsPtr* last = constraints.madeAt(lastCons_, n)) return *last;
  const auto it = constraints.find(n);
  return it == constraints.end() ? ConsPtr() : it->second;
}

ObjPtr ModelStore::findObj(const std::string& n) const {
  const auto it = objectives.find(n);
  return it == objectives.end() ? ObjPtr() : it->second;
}

VarPtr ModelStore::findVarByIndex(int32_t index) const {
  for (const auto& [n, v] : variables)
    if (v->index == index) return v;
  return VarPtr();
}

int ModelStore::maxNameLength(int formatCode) {
  switch (formatCode) {
    case 0: return 17;
    case 1: return 4096;
    case 2: return 9;
    case 3: return 17;
    case 4: case 5: case 6: return 256;
    default:
      throw Exception(ValueError, fmt::format("unknown model format code {}", formatCode));
  }
}

bool ModelStore::byVarIndex(const std::pair<std::string, VarPtr>& a,
                            const std::pair<std::string, VarPtr>& b) noexcept {
  return a.second->index < b.second->index;
}

bool ModelStore::byConsIndex(const std::pair<std::string, ConsPtr>& a,
                             const std::pair<std::string, ConsPtr>& b) noexcept {
  return a.second->index < b.second->index;
}

bool ModelStore::byObjIndex(const std::pair<std::string, ObjPtr>& a,
                            const std::pair<std::string, ObjPtr>& b) noexcept {
  return a.second->index < b.second->index;
}

}  // namespace core
