#pragma once
// The optimum of a convex quadratic problem on the active set of an answer
// that a regularised method left a little off: one Newton step on the
// optimality conditions, in long double, with the columns at their bounds
// and the rows at theirs held there. What it gives is only a candidate: the
// verdict step judges it as any other answer.

#include <optional>

#include "Verdict.h"

namespace pelmora {

// Active sets larger than this (free columns and tight rows) are not
// polished: the step solves a dense system of that size.
constexpr int kPolishLimit = 400;

// The point and duals of one exact step from answer (a point with its row
// duals) on its active set; nothing when the set is too large or the step
// leaves the model's bounds.
std::optional<Answer> polished(const Problem& p, const Answer& answer);

}  // namespace pelmora
