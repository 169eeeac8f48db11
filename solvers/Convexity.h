#pragma once
// Whether a quadratic objective is convex: its Hessian, a symmetric matrix,
// is positive semidefinite. Each entry is judged in the units of its own row
// and column: the matrix is scaled to a unit diagonal (D^-1/2 H D^-1/2,
// where its diagonal is positive) and factored as L D L' on each group of
// columns that share entries, pivots in the order of fewest entries; a
// pivot below -1e-9, or a zero pivot with entries left in its column, shows
// a direction of negative curvature. A negative or off-diagonal entry is
// rounding only where it is below 1e-14 of the largest entry of its own row
// and of its own column; a zero diagonal entry beside any other entry makes
// the matrix indefinite.

#include <functional>
#include <vector>

namespace pelmora {

enum class Curvature {
  kSemidefinite,  // positive semidefinite: convex for a minimum
  kIndefinite,    // a direction of negative curvature exists
  kUnknown,       // too large to factor within the work allowed
};

// The matrix by columns as its lower triangle (row index >= column index;
// an index twice in a column adds up), of n columns. stop, when given, is
// asked now and then whether to give up (kUnknown): a time limit.
Curvature curvature(int n, const std::vector<int>& start, const std::vector<int>& index,
                    const std::vector<double>& value, const std::function<bool()>& stop = {});

}  // namespace pelmora
