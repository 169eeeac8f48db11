#pragma once
// The check every point goes through before it is called a solution, in
// the model's own units: each column within its bounds (1e-6 of their
// size, at least of 1), each row within its bounds at its own size (a row
// times 10^k is judged as the row itself), integer columns whole and the
// special ordered sets kept.

#include <string>
#include <vector>

#include "Problem.h"

namespace pelmora {

// The first bound, row, integrality or set condition the point breaks,
// with by how much; empty when the point meets them all. Each condition has
// a tolerance relative to its own size: 1e-6 times the larger of the bound
// and, for a column, 1; for a row, the sum of the magnitudes of its terms
// at x, at least what its terms move by when each continuous column moves
// by kColumnNoise of its value (of 1 when smaller): a row times 10^k is
// judged as the row itself, and 1e-7*x <= 1e-6 is broken at x = 11.
std::string violation(const Problem& p, const std::vector<double>& x);

// The share of its value (of 1 when smaller) a continuous column's value
// may be off by in the rows' checks: an engine's rounding, well within the
// columns' own tolerance of 1e-6.
constexpr double kColumnNoise = 1e-9;
// The least size a row is judged at, as a size the tolerance of 1e-6
// applies to, from the sum over its continuous columns of |a_j| max(1,
// |x_j|) (derivatives for a nonlinear row).
inline double rowFloor(double weighted) { return kColumnNoise / 1e-6 * weighted; }

// How a value breaks its bounds, as violation words it ("WHAT is V, below
// its lower bound L by D"), with the tolerance of a value of that size (at
// least unit); empty when it lies within them.
std::string boundViolation(const std::string& what, double v, double lo, double hi, double size,
                           double unit = 1.0);
// Whether boundViolation has nothing to say: the check alone, with no words
// made (a point check names only what it reports).
bool withinBounds(double v, double lo, double hi, double size, double unit = 1.0);

// Whether x meets the model as a solution must: with its integer columns
// rounded it meets every condition (violation), and the rounding breaks no
// row that held at x. The first failure, empty when there is none.
std::string pointFailure(const Problem& p, const std::vector<double>& x);

// The integer columns rounded to whole numbers.
std::vector<double> rounded(const Problem& p, std::vector<double> x);

// The first row that holds at x only because an integer column sits off a
// whole number: with those columns rounded it lies further outside its
// bounds than at x, by more than 1e-9 of its size. Empty when there is none.
std::string roundingBreaks(const Problem& p, const std::vector<double>& x);

// Whether x, with its integer columns rounded, meets every condition of the
// problem, and rounding breaks no row.
bool passes(const Problem& p, const std::vector<double>& x);

}  // namespace pelmora
