#pragma once
// Handles on the variables of a model.

#include <cstdint>
#include <memory>
#include <string>

#include "qiro/export.h"
#include "qiro/iterator.h"
#include "qiro/tuple.h"
#include "qiro/types.h"

namespace core {
class Symbol;
class Var;
}  // namespace core

namespace qiro {

// A handle on a variable symbol (all its instances), on one variable, or on
// both for a scalar symbol. The setters change the model's variable, seen by
// every handle on it and by later writes and solves.
class QIRO_EXPORT Variable {
 public:
  using iterator = HandleIterator<Variable>;

  // TypeError "symbol is null" or "symbol type not variable" (a variable or
  // solved-variable symbol is needed). A scalar symbol gives a handle that
  // also holds its variable, when it has one.
  explicit Variable(const std::shared_ptr<core::Symbol>& symbol);
  // TypeError "var is null".
  explicit Variable(const std::shared_ptr<core::Var>& instance);
  // Copies share the symbol and the instance. Copies, moves and the
  // destructor are the implicit inline ones (the instance is released
  // before the symbol); a moved-from handle holds nothing.

  // Lookups as Constraint's, with the variable's messages.
  Variable get(const Tuple& tuple) const;
  Variable get(uint64_t position) const;
  std::unique_ptr<Variable> get_ptr(int position);
  uint64_t numInstances() const;
  // The display name: x[2] for the instance of x at 2.
  std::string name() const;
  std::string toString() const;
  iterator begin() const;
  iterator end() const;

  void _check_valid() const;
  void _check_sym_inner_valid() const;
  void _check_var_inner_valid() const;

  // Values of the instance.
  double value() const;
  var::Integrality integrality() const;
  double init() const;
  double init0() const;
  double lb() const;
  double ub() const;
  double lb0() const;
  double ub0() const;
  double lb1() const;
  double ub1() const;
  double lb2() const;
  double ub2() const;
  double lrc() const;
  double urc() const;
  double rc() const;
  double dual() const;
  int defeqn() const;
  // "in" ("none" for the other two) when a constraint, objective or
  // special ordered set holds the variable, else "unused".
  std::string astatus() const;
  std::string sstatus() const;
  std::string status() const;
  // A new tuple holding copies of the variable's index elements (the
  // variable's own tuple files it in its symbol); empty without an index.
  Tuple index() const;

  // Setters of the instance; each returns this handle. lb and ub refuse
  // NaN (an infinity is no bound), setValue and init NaN and the
  // infinities, with ValueError naming the member; the variable is left
  // unchanged.
  Variable& setValue(double value);
  // The start value; the first start value stays.
  Variable& init(double value);
  Variable& lb(double value);
  Variable& ub(double value);
  // The stored name; the model store keeps filing the variable under its
  // old name.
  Variable& name(const std::string& text);

  // On an instance handle the variable, on a symbol handle every instance
  // the symbol holds now, in order. fix(v) refuses NaN and the infinities
  // before it changes anything.
  Variable& fix(double value);
  // Fixes at the start value.
  Variable& fix();
  Variable& unfix();

 private:
  std::shared_ptr<core::Symbol> symbol;
  std::shared_ptr<core::Var> instance;
};

}  // namespace qiro
