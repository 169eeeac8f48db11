#include "Core/algebra/Term.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "Core/ThreadOwned.h"
#include "Core/model/EntityPool.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// Whether a monomial takes part in merging at this level: only kinds whose
// coefficient is a multiplier, and at level 1 only linear ones.
bool merges(const Mono& m, int level) {
  if (!coefIsMultiplier(m.fun)) return false;
  return level != 1 || m.isLinear();
}

bool like(const Mono& a, const Mono& b) { return a.fun == b.fun && Mono::sameVars(a, b); }

// A monomial whose multiplier is exactly 0 contributes nothing.
bool dropsOut(const Mono& m, double coef) { return coef == 0.0 && coefIsMultiplier(m.fun); }

const Mono& firstMono(const Term::MonoList& monos, const char* what) {
  if (monos.empty()) throw Exception(ValueError, std::string(what) + " needs a term with a monomial");
  return *monos.front();
}

// The like monomials seen so far in a merge of a longer term, found through
// an open-addressed table. An entry holds a position (plus 1; 0 marks a free
// slot) in the caller's list of kept monomials and the high half of the
// monomial's hash, which picks the slot and screens out most unlike
// monomials before their factors are compared.
class MergeTable {
 public:
  explicit MergeTable(std::size_t monos) {
    std::size_t capacity = 16;
    while (capacity < 2 * monos) capacity <<= 1;
    slots_.assign(capacity, Slot{0, 0});
    mask_ = capacity - 1;
  }

  // The high half of the hash of m's kind and factors.
  static uint32_t tagOf(const Mono& m) {
    const uint64_t h = (m.hash() ^ static_cast<uint64_t>(m.fun)) * 0x9e3779b97f4a7c15ull;
    return static_cast<uint32_t>(h >> 32);
  }

  // Starts loading the slot where a search for this tag begins.
  void prefetch(uint32_t tag) const noexcept { __builtin_prefetch(&slots_[tag & mask_]); }

  // The position of a monomial like m (whose tag is tag) entered before,
  // where kept(position) gives the monomial at a position; else m is entered
  // at position next and the answer is -1.
  template <class Kept>
  int64_t findOrEnter(const Mono& m, uint32_t tag, std::size_t next, const Kept& kept) {
    std::size_t i = tag & mask_;
    for (; slots_[i].position != 0; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.tag == tag && like(kept(s.position - 1), m)) return s.position - 1;
    }
    slots_[i] = Slot{static_cast<uint32_t>(next + 1), tag};
    return -1;
  }

 private:
  struct Slot {
    uint32_t position;
    uint32_t tag;
  };
  std::vector<Slot> slots_;
  std::size_t mask_;
};

// How many monomials ahead of a merge scan over a longer term the table slot
// is fetched; the monomial itself is fetched twice as far ahead.
constexpr std::size_t kPrefetchAhead = 8;

// Like coefText with a sign on every finite number.
std::string signedCoefText(double c) {
  if (c == DBL_MAX) return "inf";
  if (c == -DBL_MAX) return "-inf";
  constexpr double kTwo63 = 9223372036854775808.0;
  if (c >= -kTwo63 && c < kTwo63 && static_cast<double>(static_cast<int64_t>(c)) == c)
    return fmt::format("{:+d}", static_cast<int64_t>(c));
  return fmt::format("{:+g}", c);
}

// The first allocation of a monomial list (kFirstCapacity monomials) that
// a dying term of the calling thread left, empty, for the next term: null
// before the thread's first term died, and again once the thread is ending.
struct SpareListTag;
using SpareList = ThreadOwned<Term::MonoList, SpareListTag>;

// Gives an empty list without an allocation its first one (see
// Term::takeFirstList); inline where most short terms get their lists.
[[gnu::always_inline]] inline void firstList(Term::MonoList& monos, std::size_t capacity) {
  Term::MonoList* spare = SpareList::current;
  if (spare && spare->capacity() != 0) {
    monos.swap(*spare);
    return;
  }
  monos.reserve(capacity);
}

}  // namespace

Term::~Term() {
  if (monos_.capacity() != kFirstCapacity) return;
  Term::MonoList* spare = SpareList::current;
  if (!spare && !(spare = SpareList::open())) return;
  if (spare->capacity() != 0) return;
  // The monomials go first, in their order, as with the list itself; one
  // of them may end another term, which then leaves its list here first.
  monos_.clear();
  if (spare->capacity() == 0) spare->swap(monos_);
}

void Term::takeFirstList() { firstList(monos_, kFirstCapacity); }

void Term::growFull() {
  const std::size_t capacity = monos_.capacity();
  if (!mapsOnItsOwn(2 * capacity * sizeof(MonoPtr))) return;
  try {
    monos_.reserve(kMappedGrowth * capacity);
  } catch (const std::bad_alloc&) {
    // Where that much address space is refused, the list doubles.
  }
}

void Term::reserveFor(std::size_t more) {
  const std::size_t need = monos_.size() + more;
  if (need <= monos_.capacity()) return;
  monos_.reserve(std::max(need, 2 * monos_.capacity()));
}

TermPtr newTerm(double constant) {
  EntityPool* pool = currentMonoPool();
  if (!pool && !(pool = threadMonoPool())) return std::make_shared<Term>(constant);
  return pool->make<Term>(constant);
}

void Term::startList(std::size_t n) {
  if (n == 0) return;
  if (n <= kFirstCapacity) {
    takeFirstList();
  } else {
    monos_.reserve(n);
  }
}

TermPtr Term::clone() const {
  TermPtr t = newTerm(constant_);
  t->startList(monos_.size());
  for (const auto& m : monos_) t->monos_.push_back(m->clone());
  return t;
}

void Term::addVarMono(const VarPtr& var, double coef, MFun fun) {
  // A linear monomial mostly ends in a record of a constraint, which links
  // into the variable's chain and then checks the start value by the
  // variable's class: the chain's fields and the class are fetched now.
  // They may lie on two lines.
  if (const Var* v = var.get()) {
    __builtin_prefetch(&v->consNzHead);
    __builtin_prefetch(&v->vclass);
    // A long term over a list of variables in the order they were made
    // (an objective over every variable) steps through their memory at
    // the size of a variable: the one kRunAhead steps on is fetched now (a
    // guess, which may miss; a fetch of any address is harmless).
    if (monos_.size() >= kRunFrom) {
      const Mono* last = monos_.back().get();
      if (last && last->factors.size() == 1) {
        const auto at = reinterpret_cast<uintptr_t>(v);
        const auto step = static_cast<intptr_t>(
            at - reinterpret_cast<uintptr_t>(last->factors.front().get()));
        if (step != 0 && step >= -kMaxRunStep && step <= kMaxRunStep)
          __builtin_prefetch(reinterpret_cast<const void*>(at + static_cast<uintptr_t>(kRunAhead * step)), 1);
      }
    }
  }
  if (monos_.size() == monos_.capacity()) {
    if (monos_.capacity() == 0) {
      firstList(monos_, kFirstCapacity);
    } else {
      growFull();
    }
  }
  // The monomial is made where makeMono makes it, without the call.
  EntityPool* pool = currentMonoPool();
  monos_.push_back(pool ? pool->make<Mono>(coef, var, fun) : makeMono(coef, var, fun));
}

void Term::add(const TermPtr& other, bool copy) {
  if (other.get() == this) {
    const TermPtr snapshot = clone();
    constant_ += snapshot->constant_;
    moveMonosFrom(*snapshot);
    return;
  }
  constant_ += other->constant_;
  if (copy) {
    // Room for the sum only when it does not fit, and then at least twice
    // the list: a long sum built one addend at a time stays linear.
    reserveFor(other->monos_.size());
    for (const auto& m : other->monos_) monos_.push_back(m->clone());
  } else {
    moveMonosFrom(*other);
  }
}

void Term::moveMonosFrom(Term& other) {
  if (monos_.empty()) {
    monos_.swap(other.monos_);
  } else {
    monos_.insert(monos_.end(), std::make_move_iterator(other.monos_.begin()),
                  std::make_move_iterator(other.monos_.end()));
  }
  other.monos_.clear();
}

TermPtr Term::plus(const TermPtr& other, bool copy) {
  TermPtr self = shared_from_this();
  add(other, copy);
  return self;
}

void Term::subtract(const TermPtr& other, bool copy) {
  if (other.get() == this) copy = true;  // negate a snapshot, not the monomials being added
  const double c = other->constant_;
  if (copy) {
    std::vector<MonoPtr> negated;
    negated.reserve(other->monos_.size());
    for (const auto& m : other->monos_) {
      negated.push_back(m->clone());
      negated.back()->negate();
    }
    monos_.insert(monos_.end(), negated.begin(), negated.end());
  } else {
    for (const auto& m : other->monos_) {
      m->negate();
      monos_.push_back(m);
    }
  }
  constant_ -= c;
}

void Term::scale(double k) {
  constant_ *= k;
  if (k == 0.0) {
    monos_.clear();
    return;
  }
  for (const auto& m : monos_) m->scale(k);
}

TermPtr Term::sum(const Term& a, const Term& b) {
  TermPtr r = newTerm(a.constant_ + b.constant_);
  r->startList(a.monos_.size() + b.monos_.size());
  for (const auto& m : a.monos_) r->monos_.push_back(m->clone());
  for (const auto& m : b.monos_) r->monos_.push_back(m->clone());
  return r;
}

TermPtr Term::difference(const Term& a, const Term& b) {
  TermPtr r = newTerm(a.constant_ - b.constant_);
  r->startList(a.monos_.size() + b.monos_.size());
  for (const auto& m : a.monos_) r->monos_.push_back(m->clone());
  for (const auto& m : b.monos_) {
    r->monos_.push_back(m->clone());
    r->monos_.back()->negate();
  }
  return r;
}

TermPtr Term::product(const Term& a, const Term& b) {
  TermPtr r = newTerm();
  r->startList(a.monos_.size() * b.monos_.size() + (b.constant_ == 0.0 ? 0 : a.monos_.size()) +
               (a.constant_ == 0.0 ? 0 : b.monos_.size()));
  for (const auto& p : a.monos_)
    for (const auto& q : b.monos_) r->monos_.push_back(Mono::product(*p, *q));
  if (!(b.constant_ == 0.0)) {
    for (const auto& p : a.monos_) {
      r->monos_.push_back(p->clone());
      r->monos_.back()->scale(b.constant_);
    }
  }
  if (!(a.constant_ == 0.0)) {
    for (const auto& q : b.monos_) {
      r->monos_.push_back(q->clone());
      r->monos_.back()->scale(a.constant_);
    }
  }
  r->constant_ = a.constant_ * b.constant_;
  // r is private to this call, so merging it in place equals simplifying it.
  r->mergeInPlace(0);
  return r;
}

void Term::mergeInPlace(int level) {
  // Kept monomials move down over the merged ones, in their order.
  const std::size_t n = monos_.size();
  std::size_t next = 0;
  const auto keep = [this, &next](std::size_t i) {
    if (i != next) monos_[next] = std::move(monos_[i]);
    ++next;
  };
  if (n <= kSmallTerm) {
    Mono* kept[kSmallTerm];
    std::size_t nKept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      Mono& m = *monos_[i];
      if (merges(m, level)) {
        Mono* found = nullptr;
        for (std::size_t j = 0; j < nKept && !found; ++j)
          if (like(*kept[j], m)) found = kept[j];
        if (found) {
          found->addCoef(m.coef);
          continue;
        }
        kept[nKept++] = &m;
      }
      keep(i);
    }
  } else {
    // Like monomials are of the same kind with the same factors; the first
    // of them keeps its place and takes the others' coefficients.
    MergeTable table(n);
    std::vector<Mono*> kept;
    kept.reserve(n);
    const auto keptAt = [&kept](std::size_t i) -> const Mono& { return *kept[i]; };
    for (std::size_t i = 0; i < n; ++i) {
      Mono& m = *monos_[i];
      if (merges(m, level)) {
        const int64_t found = table.findOrEnter(m, MergeTable::tagOf(m), kept.size(), keptAt);
        if (found >= 0) {
          kept[static_cast<std::size_t>(found)]->addCoef(m.coef);
          continue;
        }
        kept.push_back(&m);
      }
      keep(i);
    }
  }
  monos_.resize(next);
  std::erase_if(monos_, [](const MonoPtr& m) { return dropsOut(*m, m->coef); });
}

TermPtr Term::simplify(int level) const {
  if (level == 3) return std::const_pointer_cast<Term>(shared_from_this());
  TermPtr r = clone();
  if (level != 2) r->mergeInPlace(level);
  return r;
}

bool Term::mergedView(int level, std::vector<MonoView>& out) const {
  out.clear();
  if (level == 2 || level == 3) {
    out.reserve(monos_.size());
    for (const auto& m : monos_) out.push_back({m.get(), m->coef});
    return true;
  }
  if (monos_.size() > kSmallTerm) {
    // Like monomials found through a table of view positions; the first of
    // them keeps its place.
    MergeTable table(monos_.size());
    out.reserve(monos_.size());
    const auto viewAt = [&out](std::size_t i) -> const Mono& { return *out[i].mono; };
    const std::size_t n = monos_.size();
    // The tags of the monomials from i on, by position modulo kPrefetchAhead;
    // 0 for one that does not merge.
    uint32_t tags[kPrefetchAhead];
    const auto fetch = [&](std::size_t j) {
      const Mono& m = *monos_[j];
      const uint32_t tag = merges(m, level) ? MergeTable::tagOf(m) : 0;
      if (tag) table.prefetch(tag);
      tags[j % kPrefetchAhead] = tag;
    };
    for (std::size_t j = 0; j < kPrefetchAhead && j < n; ++j) fetch(j);
    for (std::size_t i = 0; i < n; ++i) {
      const Mono& m = *monos_[i];
      const uint32_t tag = tags[i % kPrefetchAhead];
      if (i + 2 * kPrefetchAhead < n) __builtin_prefetch(monos_[i + 2 * kPrefetchAhead].get());
      if (i + kPrefetchAhead < n) fetch(i + kPrefetchAhead);
      if (merges(m, level)) {
        const int64_t found = table.findOrEnter(m, tag, out.size(), viewAt);
        if (found >= 0) {
          out[static_cast<std::size_t>(found)].coef += m.coef;
          continue;
        }
      }
      out.push_back({&m, m.coef});
    }
    std::erase_if(out, [](const MonoView& v) { return dropsOut(*v.mono, v.coef); });
    return true;
  }
  bool entered[kSmallTerm];
  for (const auto& mp : monos_) {
    const Mono& m = *mp;
    const bool merging = merges(m, level);
    if (merging) {
      bool found = false;
      for (std::size_t j = 0; j < out.size() && !found; ++j) {
        if (entered[j] && like(*out[j].mono, m)) {
          out[j].coef += m.coef;
          found = true;
        }
      }
      if (found) continue;
    }
    entered[out.size()] = merging;
    out.push_back({&m, m.coef});
  }
  std::erase_if(out, [](const MonoView& v) { return dropsOut(*v.mono, v.coef); });
  return true;
}

TermPtr Term::makeConditional(const Term& a, const Term& b, bool flag) {
  firstMono(a.monos_, "a conditional term");
  TermPtr r = a.clone();
  r->monos_.front()->setFun(flag ? MF_IND_ONE : MF_IND_ZERO);
  r->constant_ += b.constant_;
  for (const auto& m : b.monos_) r->monos_.push_back(m->clone());
  return r;
}

int32_t Term::degree() const noexcept {
  std::size_t d = 0;
  for (const auto& m : monos_) d = std::max(d, m->numVars());
  return static_cast<int32_t>(d);
}

bool Term::isLinear() const noexcept {
  for (const auto& m : monos_)
    if (!m->isLinear()) return false;
  return true;
}

bool Term::isSingleVar() const noexcept {
  if (monos_.size() != 1 || constant_ != 0.0) return false;
  const Mono& m = *monos_.front();
  return m.numVars() == 1 && m.fun == MF_PRODUCT && std::fabs(m.coef - 1.0) < 1e-15;
}

bool Term::isPolynomial() const noexcept {
  for (const auto& m : monos_)
    if (m->fun > MF_IND_ZERO) return false;
  return true;
}

namespace {

const Var& firstFactor(const Mono& m, const char* what) {
  if (m.factors.empty() || !m.factors[0])
    throw Exception(ValueError, std::string(what) + " needs a variable in every monomial");
  return *m.factors[0];
}

// lower: the term's lower bound (else its upper bound).
Bound termBound(const Term& t, bool lower) {
  double sum = 0.0;
  for (const auto& mp : t.monos()) {
    const double c = mp->coef;
    const Var& v = firstFactor(*mp, "a term bound");
    const bool takeLower = lower ? !(c < 0) : (c < 0);
    const Bound b = takeLower ? v.lowerBound() : v.upperBound();
    if (b.kind != Bound::Finite)
      return lower ? Bound{Bound::MinusInf, -DBL_MAX} : Bound{Bound::PlusInf, DBL_MAX};
    sum = c * b.value + sum;
  }
  return {Bound::Finite, sum + t.constant()};
}

}  // namespace

bool Term::allVarsInteger() const {
  for (const auto& m : monos_) {
    const int32_t k = firstFactor(*m, "an integrality test").vclass;
    if (k != 1 && k != 2 && k != 3) return false;
  }
  return true;
}

Bound Term::lowerBound() const { return termBound(*this, true); }
Bound Term::upperBound() const { return termBound(*this, false); }

uint32_t Term::hash() const noexcept {
  uint32_t h = 0;
  for (const auto& m : monos_) {
    uint64_t b;
    std::memcpy(&b, &m->coef, sizeof b);
    h += static_cast<uint32_t>(b ^ (b >> 32));
  }
  return h;
}

std::string Term::toString(int mode, bool) const {
  if (mode == 0) {
    if (monos_.size() == 1 && constant_ == 0.0) {
      const double c = monos_.front()->coef;
      if (c != 0.0 && std::fabs(c - 1.0) < 1e-15) return monos_.front()->toString(1);
    }
    return toStringLimited();
  }
  if (mode == 1 || mode == 2) return firstMono(monos_, "a term text in this mode").toString(mode);
  return toStringLimited();
}

std::string Term::toStringLimited() const {
  const std::size_t n = monos_.size();
  const std::size_t shown = n < 16 ? n : 3;
  std::string out;
  auto it = monos_.begin();
  for (std::size_t i = 0; i < shown; ++i, ++it) {
    const std::string t = (*it)->toString(3);
    if (i == 0) {
      out += (!t.empty() && t[0] == '+') ? t.substr(1) : t;
    } else if (t.empty()) {
      out += ' ';
    } else {
      out += t[0] == '-' ? " " : " +";
      out += t;
    }
  }
  if (shown < n) {
    out += " ...  ";
    out += monos_.back()->toString(3);
  }
  const double c = constant_;
  if (out.empty()) {
    out = c == 0.0 ? "0" : coefText(c);
  } else if (c != 0.0) {
    out += ' ';
    out += signedCoefText(c);
  }
  return out;
}

double Term::value() const { return valueAt(0); }

double Term::valueAt(int depth) const {
  double v = constant_;
  for (const auto& m : monos_) v += m->valueAt(depth);
  return v;
}

void TermRefill::place(const Mono& m, double coef) {
  MonoPtr copy = m.clone();
  copy->coef = coef;
  Term::MonoList& monos = term_.monos();
  if (filled_ < monos.size()) {
    monos[filled_] = std::move(copy);
  } else {
    term_.appendMono(std::move(copy));
  }
}

void TermRefill::placeVar(const VarPtr& var, double coef) {
  MonoPtr made = makeMono(coef, var, MF_PRODUCT);
  Term::MonoList& monos = term_.monos();
  if (filled_ < monos.size()) {
    monos[filled_] = std::move(made);
  } else {
    term_.appendMono(std::move(made));
  }
}

void TermRefill::dropRest() {
  Term::MonoList& monos = term_.monos();
  monos.erase(monos.begin() + static_cast<std::ptrdiff_t>(filled_), monos.end());
}

uint32_t hashTerms(const std::vector<TermPtr>& terms) {
  uint32_t sum = 0;
  for (const auto& t : terms) sum += t->hash();
  return sum;
}

void refuseNonFiniteDefinition(const Term& t, const std::string& what) {
  const auto refuse = [&](double x, const char* part) {
    if (!std::isfinite(x))
      throw Exception(ValueError, fmt::format("{} has {} {}", what,
                                              std::isnan(x) ? "a NaN" : "an infinite", part));
  };
  // A coefficient first: 0 times it made the constant NaN.
  for (const auto& m : t.monos()) refuse(m->coef, "coefficient");
  refuse(t.constant(), "constant");
}

}  // namespace core
