#pragma once
// The optimum of a convex quadratic problem on the active set of an answer
// that a regularised method left a little off: one Newton step on the
// optimality conditions, in long double, with the columns at their bounds
// and the rows at theirs held there. What it gives is only a candidate: the
// verdict step judges it as any other answer.

#include <optional>
#include <vector>

#include "Verdict.h"

namespace pelmora {

// Active sets larger than this (free columns and tight rows) are not
// polished: the step solves a dense system of that size.
constexpr int kPolishLimit = 400;

// Solves M z = r in place (M dense, n by n, rows of M), by Gaussian
// elimination with complete pivoting; an unknown whose pivot is negligible
// is 0 (the system is singular along it). False when what is left of r
// there is not negligible too.
bool solveDense(std::vector<long double>& m, std::vector<long double>& r, int n,
                std::vector<long double>& z);

// The point and duals of one exact step from answer (a point with its row
// duals) on its active set; nothing when the set is too large or the step
// leaves the model's bounds.
std::optional<Answer> polished(const Problem& p, const Answer& answer);

}  // namespace pelmora
