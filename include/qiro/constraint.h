#pragma once
// Handles on the constraints of a model.

#include <cstdint>
#include <memory>
#include <string>

#include "qiro/export.h"
#include "qiro/iterator.h"
#include "qiro/tuple.h"

namespace core {
class Symbol;
class Cons;
}  // namespace core

namespace qiro {

// A handle on a constraint symbol (all its instances), on one constraint, or
// on both when the symbol holds exactly one instance. It shares ownership of
// what it stands for, so it stays usable after the model is gone.
class QIRO_EXPORT Constraint {
 public:
  using iterator = HandleIterator<Constraint>;

  // TypeError "symbol is null" or "symbol type not Constraint". A symbol
  // with exactly one instance gives a handle that also holds it.
  explicit Constraint(const std::shared_ptr<core::Symbol>& symbol);
  // TypeError "var is null".
  explicit Constraint(const std::shared_ptr<core::Cons>& instance);
  // Copies share the symbol and the instance. Copies, moves and the
  // destructor are the implicit inline ones (the instance is released
  // before the symbol); a moved-from handle holds nothing.

  // The instance of that index tuple: IndexError without a symbol or when
  // no instance has the tuple.
  Constraint get(const Tuple& tuple) const;
  // The instance at that position (creation order): IndexError without a
  // symbol, std::out_of_range at or past the count.
  Constraint get(uint64_t position) const;
  // get by position, the position widened with its sign, on the heap.
  std::unique_ptr<Constraint> get_ptr(int position);
  uint64_t numInstances() const;
  std::string name() const;
  std::string toString() const;
  iterator begin() const;
  iterator end() const;

  // ValueError when the handle holds nothing, no symbol or no instance.
  void _check_valid() const;
  void _check_sym_inner_valid() const;
  void _check_cons_inner_valid() const;

  // Values of the instance.
  double body() const;
  double value() const;
  std::string expr() const;
  double lb() const;
  double ub() const;
  double lbs() const;
  double ubs() const;
  double lslack() const;
  double uslack() const;
  double slack() const;
  // The dual value the last solve's solver gave the row, in the solver's
  // sign convention; ValueError naming the row and why when it gave none
  // (no solve yet, a model with integer variables, a solve through an MPS
  // file, a failed solve) and for a constraint presolve made bounds.
  double dual() const;
  double dinit() const;
  double dinit0() const;
  // Always raise, NotImplementedError "unsupported number suffix for
  // constraint" (after the instance checks): a solve reads one dual per
  // row (dual()), none for each of its sides.
  double ldual() const;
  double udual() const;
  std::string sstatus() const;
  std::string status() const;

  // "in" on every handle.
  std::string mstatus() const;
  // Whether the instance is a row of a logical constraint (a condition on
  // variables, relations joined by or, a !=), kept as big-M or indicator
  // rows; false for a plain relation. ValueError without an instance.
  bool isLogical() const;
  // 0: no constraint defines a variable.
  int defvar() const;
  // Takes the instance, or every instance the symbol holds now, out of the
  // model: the next write and solve leave it out (a .nl file keeps it as a
  // row without bounds), until restore() puts it back. Dropping twice or
  // restoring what is in the model changes nothing.
  void drop();
  void restore();
  // Stores value as the instance's dual (what dual() reads until the next
  // solve gives its own); ValueError for NaN and the infinities. Returns
  // the handle itself.
  Constraint& setDual(double value);

 private:
  std::shared_ptr<core::Symbol> symbol;
  std::shared_ptr<core::Cons> instance;
};

}  // namespace qiro
