#pragma once
// The proof that a point of a model without integer columns is optimal:
// the optimality conditions column by column, at the objective's own scale.
// A reduced cost is noise only where what it can still gain over its
// column's room is noise against the objective's value and data (never
// against 1, never against terms that grow with the point); a dual of the
// wrong sign, or of a row off its bound, is taken as 0 and counts by what
// it leaves the columns it touches.

#include <string>
#include <vector>

#include "Problem.h"

namespace pelmora {

// A column along which the objective still improves at a point: its
// direction (1 rising, -1 falling), and whether it has no bound that way.
struct Improving {
  int column = -1;
  int direction = 0;
  bool open = false;
  // A direction the quadratic part is flat along (every column's step,
  // column among them) where the objective still falls; empty when the
  // column moves alone.
  std::vector<double> along;
};

// The failure of the optimality conditions at x with row duals y, empty
// when they hold; found names the column they fail on (one without a bound
// in its improving direction first), else column -1.
std::string optimalityFailure(const Problem& p, const std::vector<double>& x,
                              const std::vector<double>& y, Improving& found);

}  // namespace pelmora
