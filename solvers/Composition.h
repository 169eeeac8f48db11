#pragma once
// Convexity shown by composition over an expression graph. An expression
// is convex when it is built by these rules alone, concave when its
// negation is:
//
// - a sum of convex parts, and a convex part times a positive number;
// - exp of an affine argument; -log, -log10 and -sqrt of one; an affine
//   argument to an even power; abs of one;
// - a quadratic part whose Hessian is positive semidefinite (Convexity.h).
//
// Anything else (a product of two non-constant parts that is not a
// quadratic, a function the rules do not name, an argument that is not
// affine) is of unknown curvature, though it may well be convex: the rules
// show convexity, they never refute it.

namespace pelmora {

struct Polynomial;

// What the rules show of an expression's curvature.
enum class Bend : unsigned char { kAffine, kConvex, kConcave, kUnknown };

// The bend of b times a negative number.
Bend flipped(Bend b);
// The bend of a sum of parts bent a and b.
Bend sumOf(Bend a, Bend b);

// The bend of the function of operator op (exp, log, log10, sqrt) applied
// to arg, and of base to the constant power e; kUnknown where the rules
// show nothing.
Bend functionBend(long op, const Polynomial& arg);
Bend powerBend(const Polynomial& base, double e);

// The bend of the whole of p: its quadratic part by the Hessian test over
// the columns it holds, its absolute values by their signs, and what its
// terms do not hold (Polynomial::rest).
Bend bendOf(const Polynomial& p);

// Whether a row whose body bends b is convex in the direction its bounds
// hold it: convex under an upper bound, concave over a lower one, affine
// between two.
bool rowFits(Bend b, bool hasLower, bool hasUpper);

// Whether an objective bent b is convex for a minimum (concave for a
// maximum).
bool objectiveFits(Bend b, bool maximise);

}  // namespace pelmora
