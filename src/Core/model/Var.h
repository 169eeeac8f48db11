#pragma once
#include <bit>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include "Core/Forward.h"
#include "Core/model/Suffix.h"
#include "Core/model/Bound.h"
#include "Core/model/RecordLink.h"

namespace core {

// Deepest nesting of auxiliary-variable definitions that values, texts and
// variable collection follow; deeper nesting (or a definition that refers to
// itself) raises RecursionError instead of exhausting the stack.
constexpr int kMaxDefinitionDepth = 2000;

// A scalar decision variable. Made only by the model store; shared by the
// store's map, entries, monomial factors and handles. Coefficient records
// name it by address, the store's map or their pool keeping it alive (see
// RecordPool); it keeps no pointer to itself, so whoever needs to share a
// variable known by a record asks one of those.
class Var {
 public:
  // Variable kinds, the codes of the public Integrality enumeration.
  enum Class : int8_t { Continuous = 0, Integer = 1, Binary = 2, Implicit = 3, Auxiliary = 4 };

  // The name is copied (or moved) straight into place.
  explicit Var(const std::string& name) : name(name) {}
  explicit Var(std::string&& name) : name(std::move(name)) {}
  ~Var();
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;

  bool hasLowerBound() const noexcept { return lb != -DBL_MAX; }
  bool hasUpperBound() const noexcept { return ub != DBL_MAX; }
  Bound lowerBound() const noexcept;
  Bound upperBound() const noexcept;
  void updateBoundKind() noexcept;
  // Values at or beyond the largest double (and NaN) become infinite.
  void setLb(double x) noexcept;
  void setUb(double x) noexcept;
  // Sets the bound when there is no finite one, when force is set, or when
  // the new value is tighter.
  void tightenLowerBound(const Bound& bound, bool force) noexcept;
  void tightenUpperBound(const Bound& bound, bool force) noexcept;

  // Sets the start value and the first start value (init0).
  void setInit(double x);
  // Sets the start value alone; init0 stays.
  void setStart(double x) {
    if (std::bit_cast<uint64_t>(x) != 0 || extra_) extra().init = x;
  }
  // Fixes lb = ub = x, keeping the bounds from before the first fixAt for
  // unfix.
  void fixAt(double x);
  void fix() { fixAt(init()); }
  void unfix() noexcept;

  // Coefficient of the first record of the objective chain, 0 without one.
  double objCoef() const noexcept;

  bool isAuxiliary() const noexcept { return vclass == Auxiliary; }
  // Whether a constraint, objective or special ordered set holds the
  // variable: through a linear record, or as the used mark says (the other
  // parts of a body, set membership, the definition of an auxiliary
  // variable).
  bool isUsed() const noexcept { return used || consNzCount > 0 || objNzCount > 0; }
  // The current value: an auxiliary variable with a definition is valued by
  // its definition, any other variable by val.
  double value() const;
  double valueAt(int depth) const;

  // The name cut at the first "@@", with the index tuple when there is one.
  std::string displayName() const;
  // Auxiliary with definition: the definition's text. Modes 1 and 2: kind and
  // [lb, ub, val]. Otherwise the display name; an auxiliary variable's name
  // ("@@" and the rest) is shown whole.
  std::string toString(int mode) const;
  // The text in mode 3 as a factor of a product: an auxiliary variable whose
  // definition is a sum of several parts in parentheses.
  std::string factorText() const;

  // Suffixes: by name (UnknownError for a name that is no suffix) and by
  // code within each class (NotImplementedError for a refused code).
  SuffixValue getSuffix(const std::string& name) const;
  bool getBoolSuffix(int32_t code) const;
  double getNumberSuffix(int32_t code) const;
  std::string getStringSuffix(int32_t code) const;

  // The fields few variables set live in a block made on their first write;
  // without one they read as their defaults.
  double lb0() const noexcept { return extra_ ? extra_->lb0 : -DBL_MAX; }
  double ub0() const noexcept { return extra_ ? extra_->ub0 : DBL_MAX; }
  double lb1() const noexcept { return extra_ ? extra_->lb1 : -DBL_MAX; }
  double ub1() const noexcept { return extra_ ? extra_->ub1 : DBL_MAX; }
  double lb2() const noexcept { return extra_ ? extra_->lb2 : -DBL_MAX; }
  double ub2() const noexcept { return extra_ ? extra_->ub2 : DBL_MAX; }
  // The start value (0.0, the default, takes no block: -0.0 does).
  double init() const noexcept { return extra_ ? extra_->init : 0.0; }
  // What init() reads first, for a caller about to read the start values of
  // many variables (to fetch it ahead).
  const void* initLocation() const noexcept { return &extra_; }
  double init0() const noexcept { return extra_ ? extra_->init0 : 0.0; }
  int32_t priority() const noexcept { return extra_ ? extra_->priority : 0; }
  void setPriority(int32_t p) {
    if (p != 0 || extra_) extra().priority = p;
  }
  // The irreducible-infeasible-set code a solver gave; kNoIis when none
  // was computed.
  int32_t iis() const noexcept { return extra_ ? extra_->iis : kNoIis; }
  void setIis(int32_t k) {
    if (k != kNoIis || extra_) extra().iis = k;
  }
  bool isRelax() const noexcept { return extra_ && extra_->is_relax; }
  // Whether a handle set the variable's bounds (lb, ub, fix, unfix), which
  // model text cannot state after the declaration.
  bool boundsByHandle() const noexcept { return extra_ && extra_->boundsByHandle; }
  void noteBoundsByHandle() { extra().boundsByHandle = true; }
  // The term that values an auxiliary variable, or null.
  const TermPtr& definition() const noexcept { return extra_ ? extra_->definition : kNoTerm; }
  void setDefinition(TermPtr t);

  // The name the store's map holds the variable under: the name it was made
  // with, which a rename leaves in place.
  const std::string& key() const noexcept {
    return extra_ && extra_->renamed ? extra_->key : name;
  }
  // Changes name; key() stays.
  void rename(std::string text);

  // The chain heads and counts come first, near the shared count: linking a
  // record reads them right after the caller's term copied the pointer.
  // The constraint chain's head, count and pool (the record pool the chain
  // belongs to, see RecordPool; 0 when empty) lie together with the class,
  // which a new constraint reads to check its start value: one cache line
  // holds them but for few variables.
  RecordLink<Nonzero> consNzHead;
  int32_t consNzCount = 0;
  uint32_t consNzPool = 0;
  int8_t vclass = Continuous;
  int8_t boundKind = 0;
  int8_t nlClass = 9;
  // Set when the variable becomes part of a body other than a linear
  // record (see isUsed); never cleared.
  bool used : 1 = false;
  // Made by a model store, in its pool (see ModelStore::storeOf).
  bool madeByStore : 1 = false;
  int32_t index = 0;
  RecordLink<NonzeroObj> objNzHead;
  int32_t objNzCount = 0;
  uint32_t objNzPool = 0;
  int32_t nlColumn = -1;
  // The number of the last long body the store checked for repeated
  // variables that had this one (see ModelStore.cpp); 0 for none. Scratch of
  // that check only: it changes nothing a caller sees.
  mutable uint32_t bodyMark = 0;
  // Changed through rename only, so that the store's map finds the variable.
  std::string name;
  double lb = -DBL_MAX, ub = DBL_MAX;
  double val = 0.0;
  TuplePtr indexTuple;

 private:
  struct Extra {
    double lb0 = -DBL_MAX, ub0 = DBL_MAX;
    double lb1 = -DBL_MAX, ub1 = DBL_MAX;
    double lb2 = -DBL_MAX, ub2 = DBL_MAX;
    double init = 0.0;
    double init0 = 0.0;
    int32_t priority = 0;
    int32_t iis = kNoIis;
    TermPtr definition;
    // Set by fixAt, cleared by unfix: lb0/ub0 hold the bounds from before.
    bool fixedAt = false;
    bool is_relax = false;
    bool renamed = false;
    bool boundsByHandle = false;
    std::string key;
  };
  static const TermPtr kNoTerm;

  Extra& extra();

  std::unique_ptr<Extra> extra_;
};

}  // namespace core
