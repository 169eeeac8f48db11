/*
 * Works out the bend of an expression from the bends of its parts. Sums join bends through sumOf,
 * and functions and powers count only on affine arguments. The quadratic part is packed into a
 * lower-triangle column form over the columns it uses, then passed to curvature() once as given
 * and once negated. rowFits and objectiveFits then match the resulting bend against a row's bounds
 * or the objective's sense.
 */
#include "Composition.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "Convexity.h"
#include "NlRead.h"

namespace pelmora {

namespace {

bool affine(const Polynomial& p) {
  return !p.nonlinear && p.quadratic.empty() && p.absolute.empty();
}

bool convexOrAffine(Bend b) { return b == Bend::kAffine || b == Bend::kConvex; }
bool concaveOrAffine(Bend b) { return b == Bend::kAffine || b == Bend::kConcave; }

// The bend of the quadratic terms: their Hessian over the columns they
// hold, semidefinite (convex) or its negation (concave).
Bend quadraticBend(const std::vector<QuadraticTerm>& terms) {
  if (terms.empty()) return Bend::kAffine;
  std::unordered_map<int, int> place;
  for (const QuadraticTerm& t : terms) {
    // Each column gets the next free position the first time it appears, so positions run 0..n-1
    // with no gaps.
    place.emplace(t.row, static_cast<int>(place.size()));
    place.emplace(t.col, static_cast<int>(place.size()));
  }
  const int n = static_cast<int>(place.size());
  // The lower triangle by columns of the places given.
  std::vector<int> count(n + 1, 0);
  for (const QuadraticTerm& t : terms) {
    const int i = place[t.row], j = place[t.col];
    // An entry is filed under its smaller position as its column, with the larger one as its row;
    // the prefix sums below turn these counts into column starts.
    ++count[std::min(i, j) + 1];
  }
  for (int j = 0; j < n; ++j) count[j + 1] += count[j];
  std::vector<int> start = count, index(count[n]);
  std::vector<double> value(count[n]);
  std::vector<int> next(count.begin(), count.end() - 1);
  for (const QuadraticTerm& t : terms) {
    const int i = place[t.row], j = place[t.col];
    const int at = next[std::min(i, j)]++;
    index[at] = std::max(i, j);
    // A term c x_i^2 puts 2c on the Hessian's diagonal, so 3x^2 stores 6; a cross term c x_i x_j
    // stores c.
    value[at] = t.row == t.col ? 2.0 * t.coef : t.coef;
  }
  if (curvature(n, start, index, value) == Curvature::kSemidefinite) return Bend::kConvex;
  // Negating tests whether the negated Hessian is semidefinite, which makes the part concave;
  // failing both tests gives kUnknown.
  for (double& v : value) v = -v;
  if (curvature(n, start, index, value) == Curvature::kSemidefinite) return Bend::kConcave;
  return Bend::kUnknown;
}

}  // namespace

Bend flipped(Bend b) {
  switch (b) {
    case Bend::kConvex:
      return Bend::kConcave;
    case Bend::kConcave:
      return Bend::kConvex;
    default:
      return b;
  }
}

Bend sumOf(Bend a, Bend b) {
  if (a == Bend::kAffine) return b;
  if (b == Bend::kAffine) return a;
  // Convex plus concave, or anything with kUnknown, gives kUnknown.
  return a == b ? a : Bend::kUnknown;
}

Bend functionBend(long op, const Polynomial& arg) {
  if (!affine(arg)) return Bend::kUnknown;
  switch (op) {
    case 44:  // exp
      return Bend::kConvex;
    case 39:  // sqrt
    case 42:  // log10
    case 43:  // log
      return Bend::kConcave;
    default:
      return Bend::kUnknown;
  }
}

Bend powerBend(const Polynomial& base, double e) {
  if (!affine(base)) return Bend::kUnknown;
  // An even whole power of an affine argument.
  if (e >= 2 && e <= 1e15 && std::floor(e) == e && std::fmod(e, 2.0) == 0.0)
    return Bend::kConvex;
  return Bend::kUnknown;
}

Bend bendOf(const Polynomial& p) {
  Bend b = p.nonlinear ? p.rest : Bend::kAffine;
  if (b == Bend::kUnknown) return b;
  for (const AbsoluteTerm& t : p.absolute) {
    b = sumOf(b, t.coef > 0 ? Bend::kConvex : Bend::kConcave);
    if (b == Bend::kUnknown) return b;
  }
  // A bend already known from squares as written takes the place of the Hessian test.
  if (p.squares == Bend::kConvex || p.squares == Bend::kConcave) return sumOf(b, p.squares);
  return sumOf(b, quadraticBend(p.quadratic));
}

bool rowFits(Bend b, bool hasLower, bool hasUpper) {
  // A row with only an upper bound needs a convex or affine body; a row with both bounds needs an
  // affine one.
  return (!hasUpper || convexOrAffine(b)) && (!hasLower || concaveOrAffine(b));
}

bool objectiveFits(Bend b, bool maximise) {
  return maximise ? concaveOrAffine(b) : convexOrAffine(b);
}

}  // namespace pelmora
