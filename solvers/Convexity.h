#pragma once
// Whether a quadratic objective is convex: its Hessian, a symmetric matrix,
// is positive semidefinite. The matrix is scaled to a unit diagonal (where
// its diagonal is positive) and factored as L D L' on each group of columns
// that share entries, pivots in the order of fewest entries; a pivot below
// -1e-9 of the scaled size, or a zero pivot with entries left in its
// column, shows a direction of negative curvature.

#include <vector>

namespace pelmora {

enum class Curvature {
  kSemidefinite,  // positive semidefinite: convex for a minimum
  kIndefinite,    // a direction of negative curvature exists
  kUnknown,       // too large to factor within the work allowed
};

// The matrix by columns as its lower triangle (row index >= column index;
// an index twice in a column adds up), of n columns.
Curvature curvature(int n, const std::vector<int>& start, const std::vector<int>& index,
                    const std::vector<double>& value);

}  // namespace pelmora
