#pragma once
// The proof of Ipopt's answers to a nonlinear model in the model's own
// units. Ipopt's tolerances are absolute and its point a claim: a convex
// model's claimed optimum is moved along each column whose derivative
// still improves the objective (alone, or with columns that keep the
// linear rows it pushes where they are), and where such a move gains more
// than noise against the objective's own value the point is not
// stationary: it is moved on toward the bounds that end the move, or the
// move is followed without end as a ray. Columns without a bound that ran
// far while the objective still improves are followed as rays too.

#include <vector>

#include "Problem.h"

namespace pelmora::nl {

// A move of a convex model's claimed optimum x (of the model read whole)
// that improves the objective by more than 1e-8 of its value while the
// bounds and rows hold as well as at x (1e-6 of it for a column moved to a
// bound nearer than its size): x is not stationary. Empty when no such
// move is found.
std::vector<double> stationarityMove(const std::vector<double>& x);

// Settles a point where columns ran away while the objective still
// improves along them, or (in a convex model's claimed optimum) where
// columns are not stationary. For a convex model the ray that moves them
// is followed to 1024 times as far: where every point meets the model and
// the objective improves at every step, no less at the last than half as
// much as at the first (so it is not closing in on a finite value), the
// model is unbounded (300). Otherwise the answer is a failure naming the
// column that went farthest.
void settleRunaway(Result& r);

}  // namespace pelmora::nl
