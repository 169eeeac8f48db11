#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/model/Suffix.h"
#include "Core/model/Nonzero.h"

namespace core {

class EntityPool;

// A scalar constraint: lb/ub around a body made of coefficient records
// (linear), quadratic terms and a nonlinear term. Made only by the model
// store.
class Cons {
 public:
  // sense codes
  enum Sense : int8_t { Free = 0, Lower = 1, Upper = 2, Range = 3, Equal = 4, NotEqual = 5,
                        Logical = 6 };

  explicit Cons(const std::string& name) : name(name) {}
  explicit Cons(std::string&& name) : name(std::move(name)) {}
  // Unlinks the records first, so that no variable chain points at them.
  ~Cons();
  Cons(const Cons&) = delete;
  Cons& operator=(const Cons&) = delete;

  // A row made for a logical constraint (a condition on variables, a
  // relation joined by or, a !=), as a big-M or an indicator row.
  static constexpr uint8_t kLogicalRow = 0x40;
  // A row taken out of the model (drop): the writers leave it out, or write
  // it without bounds, until it is put back.
  static constexpr uint8_t kDroppedRow = 0x80;
  bool isLogicalRow() const noexcept {
    return (attrs & kLogicalRow) != 0 || indicatorVar() != nullptr || sense == Logical;
  }
  bool dropped() const noexcept { return (attrs & kDroppedRow) != 0; }
  // Drops or restores the constraint and every row it stands for.
  void setDropped(bool d) noexcept {
    attrs = static_cast<uint8_t>(d ? attrs | kDroppedRow : attrs & ~kDroppedRow);
    if (extra_ && extra_->rows)
      for (const ConsPtr& row : *extra_->rows) row->setDropped(d);
  }
  // The rows the model made for a logical constraint (big-M or indicator
  // rows), which its entry stands for; empty for a row of the model. A
  // constraint with such rows is logical.
  const std::vector<ConsPtr>& logicalRows() const noexcept {
    return extra_ && extra_->rows ? *extra_->rows : kNoRows;
  }
  void addLogicalRow(ConsPtr row);
  // Set a bound and the sense that follows from it; infinities are stored as
  // the largest finite double of their sign.
  void setLb(double x) noexcept;
  void setUb(double x) noexcept;
  // The attribute bits of a declaration (see attrs); bits above the lowest
  // eight are not kept.
  void addAttrs(uint32_t bits) noexcept { attrs = static_cast<uint8_t>(attrs | (bits & 0xffu)); }
  void setIndicator(const VarPtr& v, bool value);
  void addQuadTerm(const VarPtr& a, const VarPtr& b, double coef);
  // Makes room for n more quadratic terms.
  void reserveQuadTerms(std::size_t n);
  // Makes the block of rare fields (see below) in a slot of pool, the
  // store's that made the constraint, with room for quads quadratic terms,
  // unless there is a block: on the store's thread, for a constraint about
  // to take quads terms (more than kMostSlotQuads go to the heap). The terms
  // then go with the block, without a heap block of their own.
  void makeExtraIn(EntityPool& pool, std::size_t quads);

  // Quadratic terms, records and the nonlinear term at the current values.
  double bodyValue() const;
  // Nonzero (after one line on stderr) when the integer start values violate
  // a linear constraint and the limiter allows message 215.
  int checkStartValue(Workspace& ws) const;

  // The bounds by the sense: -DBL_MAX / DBL_MAX for an open side.
  double lowerBound() const noexcept;
  double upperBound() const noexcept;

  std::string exprString() const;
  std::string toString() const;

  // Builds or extends varSet (see VarSet).
  void collectVars(bool nonlinearOnly);

  // Removes every record of this constraint from both chains.
  void unlinkRecords() noexcept;

  // Suffixes: by name (UnknownError for a name that is no suffix) and by
  // code within each class (NotImplementedError for a refused code).
  SuffixValue getSuffix(const std::string& name) const;
  bool getBoolSuffix(int32_t code) const;
  double getNumberSuffix(int32_t code) const;
  std::string getStringSuffix(int32_t code) const;

  // The fields few constraints set live in a block made on their first
  // write; without one they read as their defaults.
  const VarPtr& indicatorVar() const noexcept { return extra_ ? extra_->indicatorVar : kNoVar; }
  QuadTerms quadTerms() const noexcept {
    return extra_ ? QuadTerms(extra_->quads, extra_->quadCount) : QuadTerms();
  }
  const TermPtr& nonlinear() const noexcept { return extra_ ? extra_->nonlinear : kNoTerm; }
  void setNonlinear(TermPtr t);
  // The variables collectVars found, or null.
  const VarSetPtr& varSet() const noexcept { return extra_ ? extra_->varSet : kNoVarSet; }
  void resetVarSet() noexcept {
    if (extra_) extra_->varSet.reset();
  }
  // Starts varSet afresh with room for n variables: the writers' call, on
  // the store's thread (the set of a constraint whose block of rare fields
  // lies in the store's pool is made there too).
  void startVarSet(std::size_t n);
  double init() const noexcept { return extra_ ? extra_->init : 0.0; }
  // The dual value a solver gave, or the mark of why there is none (see
  // NoDual) in its place.
  double dual() const noexcept { return extra_ ? extra_->dual : kNoDual; }
  void setDual(double d) {
    if (!sameBits(d, kNoDual) || extra_) extra().dual = d;
  }
  // The mark of a constraint no solve has given a dual value (yet).
  static constexpr double kNoDual = 7e21;
  // Why a constraint has no dual value: no solve has given it one (the mark
  // kNoDual), the last solve was of a model with integer variables, went
  // through an MPS file (whose text solution holds none), or gave none for
  // this row.
  enum class NoDual : uint8_t { NotSolved, IntegerModel, MpsRoute, NotGiven };
  // The mark of why, to be stored with setDual: a NaN of its own for each
  // reason after a solve.
  static double noDualMark(NoDual why) noexcept;
  // The reason a stored dual stands for; none for a value.
  static std::optional<NoDual> noDualReason(double d) noexcept;
  // The dual value; ValueError naming the constraint and saying why for a
  // constraint without one (and for one presolve made bounds).
  double dualValue() const;
  // The irreducible-infeasible-set code a solver gave; kNoIis when none
  // was computed.
  int32_t iis() const noexcept { return extra_ ? extra_->iis : kNoIis; }
  void setIis(int32_t k) {
    if (k != kNoIis || extra_) extra().iis = k;
  }
  // The vector-mode constraint an entry stands for (its rows are made when
  // the model is written): printed in place of the empty body.
  const NDConPtr& tensor() const noexcept { return extra_ ? extra_->tensor : kNoTensor; }
  void setTensor(NDConPtr c) { extra().tensor = std::move(c); }
  // A vector-mode constraint's values are those of the one scalar row the
  // conversion made of it: raises ValueError naming this constraint when it
  // has made none yet, or one per cell of several cells (model text reads
  // those as a matrix, see cellRows).
  const Cons& tensorCell() const;
  // The rows of a converted vector-mode constraint, one per cell; empty for
  // any other constraint.
  const std::vector<ConsPtr>& cellRows() const noexcept;
  // A message about a row, with the row's name replaced by this
  // constraint's (a vector-mode constraint speaks for its rows).
  std::string aboutThis(std::string message, const Cons& row) const;
  bool isRelax() const noexcept { return extra_ && extra_->is_relax; }
  // Whether presolve may have turned the constraint into variable bounds.
  bool isPresolve() const noexcept { return extra_ && extra_->is_presolve; }
  void setPresolve(bool b) {
    if (b || extra_) extra().is_presolve = b;
  }

 private:
  struct Extra;
  struct ExtraDeleter {
    void operator()(Extra* e) const noexcept;
  };

 public:
  // The block of rare fields, owned apart from a constraint (takeExtra).
  using ExtraPtr = std::unique_ptr<Extra, ExtraDeleter>;

  bool hasExtra() const noexcept { return extra_ != nullptr; }
  // Takes the block of rare fields out of a constraint about to die, so
  // that a store letting many go can release the blocks at a better time;
  // the constraint's fields read as their defaults from then on.
  ExtraPtr takeExtra() noexcept { return std::move(extra_); }

  // For a caller releasing many blocks of rare fields in a row: fetches
  // what the release of block e reads, one level a call, each level reading
  // what the one before fetched: 0 the block with the quadratic terms its
  // slot holds, 1 the variable set and the terms' variables.
  // Prefetches alone, so always inlined (see Prefetch.h).
  [[gnu::always_inline]] static inline void fetchExtraAhead(const Extra* e, int level) noexcept;
  // The same for the constraint's own block, for a caller releasing (or
  // reading) many constraints in a row.
  [[gnu::always_inline]] void fetchReleaseAhead(int level) const noexcept {
    fetchExtraAhead(extra_.get(), level);
  }

  // The record chain and its pool come first, near the shared count: the
  // store's teardown reads them together.
  RecordLink<Nonzero> nzHead;
  // The pool the records come from, set with the first record.
  PoolRef<NonzeroPool> pool;
  int32_t nzCount = 0;
  int32_t index = 0;
  std::string name;
  double lb = 0.0, ub = 0.0;
  // The writer's row number and the small fields share one word, so that
  // the slot of a constraint takes no padding: a model of millions of rows
  // holds millions of these.
  int32_t nlRow = -1;
  // The attribute bits of the declaration: scale 1, separate 2, checkonly
  // 4, indicator 8; and two the model sets itself, kLogicalRow and
  // kDroppedRow.
  uint8_t attrs = 0;
  int8_t sense = Free;
  int8_t nlClass = 4;
  // The writer's kind of body (0, 3 or 6), beside whether a model store
  // made the constraint (in its pool: see ModelStore::symbolsOf) and the
  // value of the indicator variable that switches the constraint on.
  int8_t nlKind : 6 = 0;
  bool madeByStore : 1 = false;
  bool indicatorValue : 1 = true;
  TuplePtr indexTuple;

 private:
  struct Extra {
    double init = 0.0;
    double dual = kNoDual;
    int32_t iis = kNoIis;
    bool is_relax = false;
    bool is_presolve = false;
    // Made in a slot of the store's entity pool, not by new.
    bool pooled = false;
    // The quadratic terms: quadCount made of the quadRoom at quads, which is
    // the room after the block in its slot, or a heap block of its own
    // (quadsApart).
    bool quadsApart = false;
    uint32_t quadCount = 0;
    uint32_t quadRoom = 0;
    QuadTerm* quads = nullptr;
    VarPtr indicatorVar;
    TermPtr nonlinear;
    VarSetPtr varSet;
    NDConPtr tensor;
    // logicalRows: on the entries of logical constraints alone.
    std::unique_ptr<std::vector<ConsPtr>> rows;

    Extra() = default;
    // In a slot with room for room terms after the block.
    explicit Extra(uint32_t room) noexcept
        : pooled(true), quadRoom(room), quads(room ? reinterpret_cast<QuadTerm*>(this + 1) : nullptr) {}
    ~Extra();
    Extra(const Extra&) = delete;
    Extra& operator=(const Extra&) = delete;

    void reserveQuads(std::size_t n);
    void addQuad(const VarPtr& a, const VarPtr& b, double coef);
  };
  static_assert(sizeof(Extra) % alignof(QuadTerm) == 0);
  // Quadratic terms a block's slot holds at most: each count up to this one
  // is a slot size of the pool of its own, and a row of a few squares or
  // products (the common quadratic row) takes one slot.
  static constexpr std::size_t kMostSlotQuads = 4;
  static const VarPtr kNoVar;
  static const TermPtr kNoTerm;
  static const VarSetPtr kNoVarSet;
  static const NDConPtr kNoTensor;
  static const std::vector<ConsPtr> kNoRows;

  Extra& extra();
  static bool sameBits(double a, double b) noexcept {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
  }

  ExtraPtr extra_;
};

void Cons::fetchExtraAhead(const Extra* e, int level) noexcept {
  if (!e) return;
  // At most this many terms' variables: a long row is rare, and past these
  // its release fetches for itself.
  constexpr std::size_t kMostTerms = 8;
  if (level == 0) {
    // The block and the terms its slot holds.
    const char* p = reinterpret_cast<const char*>(e);
    constexpr std::size_t kSlotBytes = sizeof(Extra) + kMostSlotQuads * sizeof(QuadTerm);
    for (std::size_t at = 0; at < kSlotBytes; at += 64) __builtin_prefetch(p + at);
    __builtin_prefetch(p + kSlotBytes - 1);
    return;
  }
  // The release of a variable set reads its first two lines.
  if (const char* set = reinterpret_cast<const char*>(e->varSet.get())) {
    __builtin_prefetch(set, 1);
    __builtin_prefetch(set + 64, 1);
  }
  const std::size_t n = std::min<std::size_t>(e->quadCount, kMostTerms);
  for (std::size_t i = 0; i < n; ++i) {
    const QuadTerm& q = e->quads[i];
    if (q.a) __builtin_prefetch(q.a.get(), 1);
    if (q.b && q.b != q.a) __builtin_prefetch(q.b.get(), 1);
  }
}

}  // namespace core
