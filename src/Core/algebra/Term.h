#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/Mono.h"
#include "Core/model/Bound.h"
#include "Core/model/HugePages.h"

namespace core {

// A monomial as a merge sees it: the first of a group of like monomials and
// the merged coefficient.
struct MonoView {
  const Mono* mono;
  double coef;
};

// The scalar expression of the model: a constant plus a list of shared
// monomials in insertion order. Nothing sorts the list; merging keeps the
// position of the first of several like monomials.
class Term : public std::enable_shared_from_this<Term> {
 public:
  // A list long enough to be mapped on its own (an objective over every
  // variable) grows in huge pages.
  using MonoList = std::vector<MonoPtr, HugePageAllocator<MonoPtr>>;

  // Terms up to this many monomials merge by a linear scan instead of a hash
  // index; the result is the same.
  static constexpr std::size_t kSmallTerm = 8;

  Term() = default;
  explicit Term(double constant) : constant_(constant) {}
  // Leaves its list's first allocation to the calling thread's next term
  // (see takeFirstList).
  ~Term();
  Term(const Term&) = default;
  Term(Term&&) = default;
  Term& operator=(const Term&) = default;
  Term& operator=(Term&&) = default;

  // Same constant, every monomial cloned (variables shared), same order.
  TermPtr clone() const;

  double& constant() noexcept { return constant_; }
  double constant() const noexcept { return constant_; }
  void setConstant(double v) noexcept { constant_ = v; }
  void addConstant(double v) noexcept { constant_ += v; }
  void subConstant(double v) noexcept { constant_ -= v; }

  int64_t numMonos() const noexcept { return static_cast<int64_t>(monos_.size()); }
  MonoList& monos() noexcept { return monos_; }
  const MonoList& monos() const noexcept { return monos_; }

  // Appends the monomial coef * var with the given kind.
  void addVarMono(const VarPtr& var, double coef, MFun fun);
  // Appends the monomial itself (shared).
  void appendMono(MonoPtr m) {
    if (monos_.size() == monos_.capacity()) makeRoom();
    monos_.push_back(std::move(m));
  }

  // In place: constants added; other's monomials moved to the end (other keeps
  // its constant) or, with copy, cloned. Adding a term to itself works on a
  // snapshot of it.
  void add(const TermPtr& other, bool copy);
  // add, then this term (which must be owned by a shared pointer).
  TermPtr plus(const TermPtr& other, bool copy);
  // In place: without copy other's monomials are negated and shared by both
  // terms; with copy negated clones are appended.
  void subtract(const TermPtr& other, bool copy);
  // k = 0 (either sign) removes every monomial.
  void scale(double k);

  static TermPtr sum(const Term& a, const Term& b);
  static TermPtr difference(const Term& a, const Term& b);
  // All monomial products, then the scaled copies, merged at level 0.
  static TermPtr product(const Term& a, const Term& b);
  static TermPtr sum(const TermPtr& a, const TermPtr& b) { return sum(*a, *b); }
  static TermPtr difference(const TermPtr& a, const TermPtr& b) { return difference(*a, *b); }
  static TermPtr product(const TermPtr& a, const TermPtr& b) { return product(*a, *b); }

  // Level 3: this term itself. Level 2: a clone. Level 1: like linear
  // monomials merged. Any other level: like monomials of the same kind merged
  // where the coefficient is a multiplier. Levels 0 and 1 drop monomials whose
  // multiplier is exactly 0. This term is unchanged.
  TermPtr simplify(int level) const;
  // The monomials simplify(level) would keep with their coefficients, in
  // its order, without building a term. Answers true.
  bool mergedView(int level, std::vector<MonoView>& out) const;

  // A clone of a whose first monomial becomes the indicator mark (kind 1 for
  // flag true, 2 for false), with copies of b's monomials and b's constant.
  static TermPtr makeConditional(const Term& a, const Term& b, bool flag);

  int32_t degree() const noexcept;
  bool isLinear() const noexcept;
  bool isSingleVar() const noexcept;
  bool isPolynomial() const noexcept;
  bool allVarsInteger() const;
  // Bounds of a linear term from its variables' bounds: an infinite lower
  // bound is kind 2 (-DBL_MAX), an infinite upper bound kind 1 (+DBL_MAX).
  Bound lowerBound() const;
  Bound upperBound() const;

  // Over the monomials' coefficients only.
  uint32_t hash() const noexcept;

  // Mode 0: a single monomial of coefficient 1 prints as that monomial in
  // mode 1; modes 1 and 2: the first monomial in that mode; otherwise the
  // limited text. The flag changes nothing.
  std::string toString(int mode = 0, bool flag = false) const;
  // Every monomial below 16 of them, else the first three, " ... " and the
  // last; then the constant.
  std::string toStringLimited() const;

  // The value at the variables' current values.
  double value() const;
  double valueAt(int depth) const;

 private:
  // The list's first allocation holds this many monomials: a term built one
  // monomial at a time, mostly short, then allocates once instead of at
  // every doubling from 1.
  static constexpr std::size_t kFirstCapacity = 4;

  // Gives the list its first allocation: the one a term of the calling
  // thread left when it died, if there is one (a caller building many short
  // terms one after the other then allocates none), else a fresh one.
  void takeFirstList();
  // Before a monomial is appended to a full list: its first allocation
  // (takeFirstList), or room for more (growFull).
  void makeRoom() {
    if (monos_.capacity() == 0) {
      takeFirstList();
    } else {
      growFull();
    }
  }
  // A list about to be mapped on its own takes room for kMappedGrowth times
  // its monomials. Mapped room takes memory only where it is written, so the
  // room ahead costs nothing until used, while each doubling would move
  // every monomial into fresh pages. Any other list is left to grow as a
  // vector does.
  void growFull();
  static constexpr std::size_t kMappedGrowth = 8;

  // How far addVarMono fetches ahead along a run of variables at a fixed
  // step, for steps up to kMaxRunStep bytes, once a term has kRunFrom
  // monomials (a shorter one is mostly a row, whose next variables are
  // anywhere, or not made yet).
  static constexpr std::size_t kRunFrom = 256;
  static constexpr intptr_t kRunAhead = 16;
  static constexpr intptr_t kMaxRunStep = 1024;

  // Room for more monomials after the current ones, growing the list
  // geometrically.
  void reserveFor(std::size_t more);
  // Room for n monomials in a list without an allocation: a short term
  // takes its first allocation (takeFirstList), a longer one room for all n
  // at once, so that neither allocates again while they are appended.
  void startList(std::size_t n);

  void mergeInPlace(int level);
  // Moves other's monomials to the end of this term's, in their order;
  // other is left without monomials.
  void moveMonosFrom(Term& other);

  double constant_ = 0.0;
  MonoList monos_;
};

// Fills a term anew in place, for a holder that makes a short term at
// every evaluation: the term's previous monomials are reused in order, each
// one that nothing else holds taking the kind, factors and coefficient of
// the next monomial appended (one held elsewhere is left to its holders and
// replaced by a new one). Until done() the previous monomials not reused
// yet stay after the appended ones; done() drops them, after which appends
// go to the end.
class TermRefill {
 public:
  // Starts over with the constant.
  TermRefill(Term& t, double constant) noexcept : term_(t) { t.setConstant(constant); }
  TermRefill(const TermRefill&) = delete;
  TermRefill& operator=(const TermRefill&) = delete;

  // Appends a monomial of m's kind and factors with the coefficient coef.
  // m must not be one of the term's previous monomials not reused yet.
  void append(const Mono& m, double coef) {
    Term::MonoList& monos = term_.monos();
    if (filled_ < monos.size() && monos[filled_].use_count() == 1) {
      Mono& slot = *monos[filled_];
      slot.fun = m.fun;
      slot.coef = coef;
      if (slot.factors.size() == 1 && m.factors.size() == 1) {
        slot.factors[0] = m.factors[0];
      } else {
        slot.factors = m.factors;
      }
    } else {
      place(m, coef);
    }
    ++filled_;
  }
  // Appends the monomial coef * var, as a reference to var scaled by coef
  // gives it.
  void appendVar(const VarPtr& var, double coef) {
    Term::MonoList& monos = term_.monos();
    if (filled_ < monos.size() && monos[filled_].use_count() == 1 &&
        monos[filled_]->factors.size() == 1) {
      Mono& slot = *monos[filled_];
      slot.fun = MF_PRODUCT;
      slot.coef = coef;
      slot.factors[0] = var;
    } else {
      placeVar(var, coef);
    }
    ++filled_;
  }
  // Appends m itself, which its holder gives up: m then holds the previous
  // monomial at that place, or nothing when there is none.
  void take(MonoPtr& m) {
    Term::MonoList& monos = term_.monos();
    if (filled_ < monos.size()) {
      monos[filled_].swap(m);
    } else {
      term_.appendMono(std::move(m));
    }
    ++filled_;
  }
  // Drops the previous monomials not reused.
  void done() {
    if (filled_ < term_.monos().size()) dropRest();
  }
  // After the term was changed otherwise (once done()): appends go to its end.
  void atEnd() noexcept { filled_ = term_.monos().size(); }
  Term& term() noexcept { return term_; }

 private:
  // A new monomial at position filled_.
  void place(const Mono& m, double coef);
  void placeVar(const VarPtr& var, double coef);
  void dropRest();

  Term& term_;
  std::size_t filled_ = 0;
};

// A new term with the constant and no monomial, as by make_shared, but in a
// slot of the calling thread's monomial pool (see makeMono): the terms of
// one statement come and go by the thousand. Once the thread is ending,
// terms come from the heap.
TermPtr newTerm(double constant = 0.0);

// Sum (modulo 2^32) of the hashes of the terms; 0 for none.
uint32_t hashTerms(const std::vector<TermPtr>& terms);

// Refuses (ValueError) a term that an auxiliary variable stands for when a
// coefficient or its constant is NaN or infinite: the row using the
// variable would hide it. what names the term in the message.
void refuseNonFiniteDefinition(const Term& t, const std::string& what);

}  // namespace core
