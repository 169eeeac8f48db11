#pragma once
// Certificates of unbounded and infeasible models: rays along which the
// objective improves without end, and Farkas combinations of the rows no
// point can meet. Each is checked exactly on the model's doubles before it
// proves anything.

#include <cmath>
#include <string>
#include <vector>

#include "Problem.h"
#include "Words.h"

namespace pelmora {

// A sum of doubles and of products of two doubles held exactly: an
// expansion of doubles that do not overlap, in increasing magnitude, none
// zero (the two-sum and the fused multiply-add leave no rounding). A
// product that overflows, or lies where its rounding error cannot be held
// (below about 1e-290), makes the sum inexact: nothing is decided on it.
class ExactSum {
 public:
  void add(double v) {
    if (!std::isfinite(v)) {
      exact_ = false;
      return;
    }
    if (v == 0) return;
    std::size_t kept = 0;
    double q = v;
    for (const double e : parts_) {
      const double s = q + e;
      const double bv = s - q;
      const double h = (q - (s - bv)) + (e - bv);
      q = s;
      if (h != 0) parts_[kept++] = h;
    }
    parts_.resize(kept);
    if (!std::isfinite(q)) exact_ = false;
    else if (q != 0) parts_.push_back(q);
  }
  void addProduct(double a, double b) {
    if (a == 0 || b == 0) return;
    const double p = a * b;
    if (!std::isfinite(p) || std::fabs(p) < 1e-290) {
      exact_ = false;
      return;
    }
    add(std::fma(a, b, -p));
    add(p);
  }
  // Adds s times f.
  void addScaled(const ExactSum& s, double f) {
    exact_ = exact_ && s.exact_;
    for (const double e : s.parts_) addProduct(e, f);
  }
  bool exact() const { return exact_; }
  // The sum, rounded once its parts are added from the smallest.
  long double value() const {
    long double v = 0;
    for (const double e : parts_) v += e;
    return v;
  }
  // -1, 0 or 1: the sign of the largest part decides.
  int sign() const { return parts_.empty() ? 0 : parts_.back() > 0 ? 1 : -1; }

 private:
  std::vector<double> parts_;
  bool exact_ = true;
};

// Why d is no improving ray of the model (empty when it is one): every
// column's bound and every row's bound keeps holding along d, the quadratic
// part stays constant along it (where the model wrote it as squares, each
// square's form does: Problem::squares), and the linear part improves, each exactly
// on the model's doubles (d itself, or the whole numbers it is a multiple
// of to 1e-9). Where d misses by rounding, the exact ray on its support is
// solved for in rational arithmetic (the rows it must keep where they are
// held exactly), on the model's doubles and else on the decimals they are
// written as (0.3 for the double nearest it), and checked in the same way.
std::string rayFailure(const Problem& p, const std::vector<double>& d);

// Why the combination y of the rows proves nothing (empty when it proves
// the model has no point), exactly on the model's doubles as for rays: a
// column whose terms in it do not cancel exactly counts with its bounds.
// Repaired as rays are: the columns without a bound on the side the
// combination takes them to cancel exactly.
std::string farkasFailure(const Problem& p, const std::vector<double>& y);

// Whether the objective falls without end along a ray from any feasible
// point: a direction d that keeps every finite bound (of the columns and
// the rows) and keeps the quadratic part constant (Qd = 0, or the forms of
// the squares as written constant), along which the
// linear part falls (rises, maximising). Found by a linear program over
// such directions in [-1, 1]^n; empty when none is found. The verdict
// step checks it.
std::vector<double> unboundedRay(const Problem& p, const Settings& s);

// A combination y of the rows that proves the model has no point, found by
// a linear program over such combinations: the rows' bounds, taken on the
// sides y's signs choose, add up to at least 1 more than the columns can
// reach within their bounds (the gap), while each column without a bound
// on one side has a combined coefficient that keeps away from that side by
// a margin (1e-5 of its largest entry, 1e-6 at least: ten times HiGHS's
// tolerance), so that rounding cannot turn it: HiGHS's own rays meet those
// columns at 0 with a residue of either sign. The least such y is taken.
// Empty when none is found. The verdict step checks it.
std::vector<double> farkasCombination(const Problem& p, const Settings& s);

}  // namespace pelmora
