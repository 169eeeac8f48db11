#pragma once
// Not-equal relations. The model store has no not-equal constraint: D != c
// over integer variables becomes one auxiliary binary b and the two rows
//   D - M b <= c - 1   and   D - M b >= c + 1 - M,
// so that b = 0 means D <= c - 1 and b = 1 means D >= c + 1. M is
// max(ub - c + 1, c + 1 - lb) for the bounds lb, ub of D, which keeps the
// other row slack in either case.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// Expands D != c (D without constant) for the relation's node; the binary
// and the rows take their names from the registry's generated name of the
// relation. Checks first, in this order, each a ValueError at the node:
// D without monomials, a variable that is not integer, binary or implicit
// integer, a coefficient that is not integral (a fractional one would cut
// off feasible points), D without finite bounds. An integral D never equals
// a fractional c: then nothing is made. Answers whether anything was made;
// the rows made are appended to rows.
bool expandNotEqual(const CodeNode& node, const TermPtr& d, double c, std::vector<ConsPtr>& rows);

// Adds the row body rel rhs named base + suffix + "_" + the store's
// generated-constraint counter, which it advances; the start-value check's
// answer is not used. Returns the row.
ConsPtr addNamedAuxConstraint(Workspace& ws, const std::string& base, const char* suffix,
                           const TermPtr& body, int32_t rel, double rhs, uint32_t bits);

}  // namespace core
