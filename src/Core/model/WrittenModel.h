#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Forward.h"
#include "Core/model/Var.h"

namespace core {

// What the MPS, LP and .nl writers decide alike, so that the three files of
// one model describe the same model.

// Whether a constraint or objective has a nonlinear part: monomials in its
// nonlinear term, or a linear record of an auxiliary variable.
bool hasNonlinearPart(const Term* nonlinear, const Nonzero* head);
bool hasNonlinearPart(const Term* nonlinear, const NonzeroObj* head);

// Whether a constraint has a body: records, quadratic terms or nonlinear
// monomials.
bool hasBody(const Cons& c);

// Whether the bounds of a constraint of sense 1-4 admit a body of 0 (a NaN
// bound admits nothing); true for any other sense.
bool admitsZero(const Cons& c);

// Whether the MPS and LP writers write the constraint: it has a body, or its
// bounds exclude 0, so that the empty row keeps the model infeasible as the
// .nl file does. (An empty row that admits 0 constrains nothing.) A dropped
// row is not written.
bool isWrittenRow(const Cons& c);

// The sense a constraint is written with: its own, except that a range with
// an infinite side is the one-sided row of its finite side (a range row
// cannot carry an infinite side).
int writtenSense(const Cons& c);

// The column, fixed at 1, whose coefficient is the objective's constant in
// the MPS and LP files: the readers disagree on the objective's right-hand
// side in MPS and refuse or misread a bare number in an LP objective. The
// names written for a model's columns hold "@" only in the "@@" of a
// changed name, so no column of the model has this name.
inline constexpr const char* kConstantColumn = "_const@1";

// text with every control character and blank replaced by "_", so that it
// stays one word on one line of a model file.
std::string oneWordText(std::string_view text);

// The bounds and kind a column is written with. A binary column whose
// bounds are not [0, 1] is written as the integer column of its bounds
// clipped to [0, 1] (every format then holds the same column); any other
// column as it is. kind follows Var::boundKind.
struct ColumnBounds {
  double lb;
  double ub;
  int32_t kind;
  int32_t vclass;
};
inline ColumnBounds columnBounds(const Var& v) {
  if (v.vclass != Var::Binary) return {v.lb, v.ub, v.boundKind, v.vclass};
  const double lb = std::max(v.lb, 0.0);
  const double ub = std::min(v.ub, 1.0);
  if (lb == 0.0 && ub == 1.0) return {lb, ub, 3, Var::Binary};
  return {lb, ub, lb == ub ? 4 : 3, Var::Integer};
}

// Refusals of NaN, raised as ValueError naming the entity, for example
// "constraint 'c' has a NaN coefficient": the bounds of a variable; the
// bounds a constraint's sense uses, its coefficients and quadratic
// coefficients; an objective's constant, coefficients and quadratic
// coefficients.
void checkColumnNumbers(const Var& v);
void checkRowNumbers(const Cons& c);
void checkObjectiveNumbers(const Obj& o);
void refuseNaN(double x, const char* what, const char* kind, const std::string& name);

// Tells whether every coefficient record of the store's constraints and
// objectives belongs to a variable the store holds from counts alone, so
// that a writer need not look at each record: the records of the store's
// variables, of its constraints (objectives) and the records in use must all
// agree. A record of a variable no longer in the store (one replaced by
// name) breaks the agreement; so would records of the store's constraints
// in another store's pool, which the store's own entities never hold. A
// writer adds every variable, constraint and objective of the store on its
// walks over the maps, then asks agree; when it answers false the writer
// looks at each record.
class RecordCounts {
 public:
  void add(const Var& v) noexcept;
  void add(const Cons& c) noexcept;
  void add(const Obj& o) noexcept;
  bool agree(const ModelStore& store) const noexcept;

 private:
  uint64_t varCons_ = 0, varObj_ = 0, cons_ = 0, obj_ = 0;
};

}  // namespace core
