#pragma once
#include <cstdint>
#include <vector>

#include "Core/interp/CodeNode.h"
#include "Core/model/Bound.h"

namespace core {

// Variable declarations.
//
// A declared variable is a family of scalar variables in the model store,
// one per member of its index set, or one per cell of its shape, each with
// the entry of its index tuple in a variable symbol (type 6) of the
// workspace; in vector mode a shaped variable is one tensor variable of the
// tensor model instead (symbol type 9). Before a variable is made its final
// bounds pass the checks of its class, in this order (infinite bounds read
// as the largest doubles; the placeholders are lower and upper):
//   binary: both finite and whole, ValueError "binary var cannot assigned
//   with floating-point value"; both 0 or 1, BoundError "binary var bounds
//   out of range. (lo, up)";
//   integer: the finite ones whole, ValueError "integer var cannot
//   assigned with floating-point value";
//   every class: lower <= upper, BoundError "var bounds conflicted. (lo,
//   up)".
// Extents of a dimension list are numbers truncated toward zero (one
// extent n means n x 1); a negative one raises ShapeError "invalid
// variable shape (3,-1)" (the extents as written) and more than 2^31 - 1
// cells the ShapeError of cellCount, both before anything is made. A bound
// list needs a shaped variable in scalar mode written without a
// conditional bound; anywhere else it raises TypeError "bound list needs a
// shaped variable".
//
// A declaration whose variables would take more memory than is left (about
// kBytesPerDeclaredVariable each, against core::memoryRoom) raises
// MemoryError "the N variables of x would take about ... MB, more than the
// ... MB of memory left" before any is made; a vector-mode tensor variable
// is counted by its cells when they become variables, as the model is
// written or solved.

// What one variable of a declaration takes, all told (its entity, name,
// entry and index; bench/var_memory measures it): about 270 bytes, and more
// while the tables grow.
inline constexpr uint64_t kBytesPerDeclaredVariable = 280;

// The value of one bound property: a finite bound from a number, or a
// bound per cell (kind ndbound) from a list in row-major order or from a
// numeric matrix in its storage order. Other values raise the unpositioned
// TypeError "unsupported type on variable bounds".
CodeNodePtr i_bound_new(CodeNodePtr node);

// Appends a finite bound for every number of a nested list, depth first.
// A list of elements must hold numbers (std::bad_variant_access
// otherwise); a list of lists is walked into; an empty list adds nothing;
// any other list raises TypeError "bound value should be numeric number".
void boundValue(const List& list, std::vector<Bound>& out);

// One variable per member of an index set, or one shaped variable: children
// 0 the name, 1 the index set, 2 the class, 3 and 4 the lower and upper
// bound, 5 the priority, 6 the start value, and 7 the dimension list of a
// shaped variable. The bounds, priority and start value are evaluated per
// member with its names bound. Members are named name@@[member] and keep
// the member as their index tuple; cells are named name@@position (row
// major) with their positions as index tuple. A bound list of a shaped
// variable takes one bound per cell, rounded inward for a class other than
// real (ShapeError "variable shape size is not equal to the lower bound
// size", or "... upper bound size", when its length differs).
CodeNodePtr i_newsym_var(CodeNodePtr node);

// Several variables with one set of properties, evaluated once: child 0
// carries the names (the further names first, the first name last), 1 to 5
// the class, bounds, priority and start value. The names are made in that
// order. For a class other than real every bound is rounded inward. A name
// with an index set makes one variable per member as i_newsym_var does, a
// shaped name one per cell (ShapeError "variable's shape is not match to
// the lower bound's shape", or "... to upper bound's shape", for a bound
// list of another length), any other name one variable. Every extent is
// checked before any symbol is made.
CodeNodePtr i_newsym_ndvar(CodeNodePtr node);

// Variables that take only the values of the set of child 7 (children 0
// to 6 as for i_newsym_var, without properties). Each member's variable is
// named name@@member (the short tuple text: y@@1, y@@[1, a]) and keeps the
// member as its index tuple. It gets one binary per value, in the set's
// order, named QIRO_aux_var_mulval_<name>@@ and the member followed by the
// value's number, all in the symbol QIRO_aux_var_mulval_<name>, and two
// rows from the family QIRO_aux_con_mulval_<variable>: the binaries sum to
// 1 (_1), and the values times the binaries minus the variable are 0 (_2).
// Before anything is made: ValueError "empty value set for variable x" and
// TypeError "values of x must be numbers". A family whose first row name is
// taken raises NameError "duplicate auxiliary constraint name 'x'". Above
// verbose 1 the expanded index set's detailed text is printed.
CodeNodePtr i_newsym_mulval_var(CodeNodePtr node);

}  // namespace core
