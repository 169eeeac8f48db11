#pragma once
// Handles on the objectives of a model.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qiro/export.h"
#include "qiro/iterator.h"
#include "qiro/tuple.h"
#include "qiro/variable.h"

namespace core {
class Symbol;
class Obj;
}  // namespace core

namespace qiro {

// A handle on an objective symbol (all its instances), on one objective, or
// on both for a scalar symbol.
class QIRO_EXPORT Objective {
 public:
  using iterator = HandleIterator<Objective>;

  // TypeError "symbol is null" or "symbol type not Objective". A scalar
  // symbol gives a handle that also holds its objective, when it has one.
  explicit Objective(const std::shared_ptr<core::Symbol>& symbol);
  // TypeError "var is null".
  explicit Objective(const std::shared_ptr<core::Obj>& instance);
  // Copies share the symbol and the instance. Copies, moves and the
  // destructor are the implicit inline ones (the instance is released
  // before the symbol); a moved-from handle holds nothing.

  // Lookups as Constraint's, with the objective's messages.
  Objective get(const Tuple& tuple) const;
  Objective get(uint64_t position) const;
  std::unique_ptr<Objective> get_ptr(int position);
  uint64_t numInstances() const;
  std::string name() const;
  std::string toString() const;
  iterator begin() const;
  iterator end() const;

  void _check_valid() const;
  void _check_sym_inner_valid() const;
  void _check_obj_inner_valid() const;

  // Members of the instance.
  std::string expr() const;
  double value() const;
  // The solve result of the last solve: its code (0-99 solved, 100-199
  // solved but uncertain, 200-299 infeasible, 300-399 unbounded, 400-499
  // stopped at a limit, 500-599 failure, 500 also for a run that gave no
  // readable result; negative, -1 when the solution named none, unknown);
  // -1 before.
  int exitcode() const;
  // True for a constant objective; says nothing about indexing.
  bool isScalar() const;
  bool minimization() const;
  // The solver's message of that solve; "solver message" before.
  std::string message() const;
  std::string mstatus() const;
  // The word of the code ("solved", "infeasible", "unbounded", "limit",
  // "failure", "unknown"); "solver status" before.
  std::string result() const;
  std::string sstatus() const;
  // An objective cannot be dropped, so there is nothing to put back:
  // NotImplementedError naming the member.
  void restore();
  // One instance handle per variable of the linear part, in the order of
  // the objective's coefficient list.
  std::vector<Variable> xref() const;
  // The set the objective symbol is indexed over, in its text form (as
  // display shows it); the empty text for a scalar objective. ValueError
  // "object must be a symbol entity" on a handle without its symbol.
  std::string getIndexingSets() const;

 private:
  std::shared_ptr<core::Symbol> symbol;
  std::shared_ptr<core::Obj> instance;
};

}  // namespace qiro
