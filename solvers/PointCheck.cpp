// The point check (PointCheck.h).

#include "PointCheck.h"

#include <algorithm>
#include <cmath>

#include "HighsRun.h"

namespace pelmora {

namespace {

// How far v lies outside [lo, hi] beyond the tolerance (scale gives its
// size, unit the least size it is judged at); 0 when it lies inside.
// Returns the side through below.
double outside(double v, double lo, double hi, double scale, double unit, bool& below) {
  below = false;
  const auto tol = [&](double bound) {
    return kTolerance * std::max({unit, std::fabs(scale), std::fabs(bound)});
  };
  if (v < lo - tol(lo)) {
    below = true;
    return lo - v;
  }
  if (v > hi + tol(hi)) return v - hi;
  return 0.0;
}

// The least size each row is judged at at x (rowFloor). A term left out of
// what the engine solves (droppedTerms: too small beside its row's largest
// entry to move the row by its tolerance over its column's range) counts by
// that reach: the row is not judged finer than the terms the engine saw.
std::vector<double> rowFloors(const Problem& p, const std::vector<double>& x) {
  std::vector<double> floor(p.rows(), 0.0);
  double least = INFINITY, most = 0.0;
  for (int j = 0; j < p.cols(); ++j) {
    const double unit = p.integer[j] ? 0.0 : std::max(1.0, std::fabs(x[j]));
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const double a = std::fabs(p.value[k]);
      floor[p.index[k]] += a * unit;
      if (a > 0) least = std::min(least, a), most = std::max(most, a);
    }
  }
  for (double& f : floor) f = rowFloor(f);
  // Only a matrix whose entries lie far apart, or are tiny, can have terms
  // left out.
  if (least < 1e-6 * most || least < 1e-6) {
    const Dropped d = droppedTerms(p, smallOf(p, Look{}));
    if (!d.entry.empty()) {
      std::vector<double> reach(p.rows(), 0.0);
      for (int j = 0; j < p.cols(); ++j)
        for (int k = p.start[j]; k < p.start[j + 1]; ++k)
          if (d.entry[k])
            reach[p.index[k]] += std::fabs(p.value[k]) *
                                 std::max(std::fabs(p.colLower[j]), std::fabs(p.colUpper[j]));
      for (int i = 0; i < p.rows(); ++i) floor[i] = std::max(floor[i], reach[i] / kTolerance);
    }
  }
  return floor;
}

std::string outsideText(const std::string& what, double v, double lo, double hi, bool below,
                        double by) {
  return what + " is " + number(v) + ", " + (below ? "below its lower bound " + number(lo)
                                                    : "above its upper bound " + number(hi)) +
         " by " + number(by);
}

}  // namespace

// The integer columns rounded to whole numbers.
std::vector<double> rounded(const Problem& p, std::vector<double> x) {
  for (int j = 0; j < p.cols() && j < static_cast<int>(x.size()); ++j)
    if (p.integer[j]) x[j] = std::round(x[j]);
  return x;
}

// The first row that holds at x only because an integer column sits off a
// whole number: with those columns rounded it lies further outside its
// bounds than at x, by more than 1e-9 of its size. Empty when there is none.
std::string roundingBreaks(const Problem& p, const std::vector<double>& x) {
  const std::vector<double> whole = rounded(p, x);
  std::vector<double> at(p.rows(), 0.0), atWhole(p.rows(), 0.0), size(p.rows(), 0.0);
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const int i = p.index[k];
      at[i] += p.value[k] * x[j];
      atWhole[i] += p.value[k] * whole[j];
      size[i] += std::fabs(p.value[k] * whole[j]);
    }
  const auto beyond = [&](int i, double v) {
    return std::max({0.0, p.rowLower[i] - v, v - p.rowUpper[i]});
  };
  const std::vector<double> unit = rowFloors(p, whole);
  for (int i = 0; i < p.rows(); ++i) {
    const double bound = std::max(std::isfinite(p.rowLower[i]) ? std::fabs(p.rowLower[i]) : 0.0,
                                  std::isfinite(p.rowUpper[i]) ? std::fabs(p.rowUpper[i]) : 0.0);
    const double by = beyond(i, atWhole[i]);
    // 1e-9 of the row's size, at least the rows' floor for the rounding of
    // its continuous columns.
    if (by > beyond(i, at[i]) + std::max(1e-9 * std::max(bound, size[i]), kTolerance * unit[i]))
      return outsideText("row " + rowName(p, i), atWhole[i], p.rowLower[i], p.rowUpper[i],
                         atWhole[i] < p.rowLower[i], by) +
             " with the integer columns rounded";
  }
  return "";
}

// Whether x, with its integer columns rounded, meets every condition of the
// problem, and rounding breaks no row.
bool passes(const Problem& p, const std::vector<double>& x) {
  return violation(p, rounded(p, x)).empty() && roundingBreaks(p, x).empty();
}

bool withinBounds(double v, double lo, double hi, double size, double unit) {
  bool below = false;
  return std::isfinite(v) && !(outside(v, lo, hi, size, unit, below) > 0);
}

std::string boundViolation(const std::string& what, double v, double lo, double hi,
                           double size, double unit) {
  if (!std::isfinite(v)) return what + " is " + number(v);
  bool below = false;
  const double by = outside(v, lo, hi, size, unit, below);
  if (by > 0) return outsideText(what, v, lo, hi, below, by);
  return "";
}

std::string violation(const Problem& p, const std::vector<double>& x) {
  const int n = p.cols();
  if (static_cast<int>(x.size()) != n)
    return "the point has " + std::to_string(x.size()) + " values for " + std::to_string(n) +
           " columns";
  for (int j = 0; j < n; ++j) {
    const auto what = [&] { return "column " + columnName(p, j); };
    if (!withinBounds(x[j], p.colLower[j], p.colUpper[j], 1.0))
      return boundViolation(what(), x[j], p.colLower[j], p.colUpper[j], 1.0);
    if (!p.integer[j]) continue;
    // An integer column meets its bounds within the integrality tolerance,
    // whatever their size (1e-6 of 2e15 would be 2e9 whole numbers).
    if (x[j] < p.colLower[j] - kTolerance || x[j] > p.colUpper[j] + kTolerance) {
      const bool below = x[j] < p.colLower[j];
      return outsideText(what(), x[j], p.colLower[j], p.colUpper[j], below,
                         below ? p.colLower[j] - x[j] : x[j] - p.colUpper[j]);
    }
    if (std::fabs(x[j] - std::round(x[j])) > kTolerance)
      return what() + " is " + number(x[j]) + ", not a whole number (by " +
             number(std::fabs(x[j] - std::round(x[j]))) + ")";
  }
  std::vector<double> a(p.rows(), 0.0), size(p.rows(), 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      a[p.index[k]] += p.value[k] * x[j];
      size[p.index[k]] += std::fabs(p.value[k] * x[j]);
    }
  const std::vector<double> unit = rowFloors(p, x);
  for (int i = 0; i < p.rows(); ++i)
    if (!withinBounds(a[i], p.rowLower[i], p.rowUpper[i], size[i], unit[i]))
      return boundViolation("row " + rowName(p, i), a[i], p.rowLower[i], p.rowUpper[i], size[i],
                            unit[i]);
  for (std::size_t k = 0; k < p.sets.size(); ++k) {
    const SosSet& set = p.sets[k];
    const std::string what = "special ordered set " + setName(p, k);
    // The members in the order of their weights.
    std::vector<std::size_t> order(set.columns.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
      return set.weights[l] < set.weights[r];
    });
    std::vector<std::size_t> nonzero;  // positions in that order
    for (std::size_t i = 0; i < order.size(); ++i)
      if (std::fabs(x[set.columns[order[i]]]) > kTolerance) nonzero.push_back(i);
    const auto col = [&](std::size_t i) { return columnName(p, set.columns[order[i]]); };
    if (set.type == 1 && nonzero.size() > 1)
      return what + " of type 1: columns " + col(nonzero[0]) + " and " + col(nonzero[1]) +
             " are both nonzero";
    if (set.type == 2 && nonzero.size() > 2)
      return what + " of type 2: " + std::to_string(nonzero.size()) + " columns are nonzero";
    if (set.type == 2 && nonzero.size() == 2 && nonzero[1] != nonzero[0] + 1)
      return what + " of type 2: the nonzero columns " + col(nonzero[0]) + " and " +
             col(nonzero[1]) + " are not neighbours";
  }
  return "";
}

std::string pointFailure(const Problem& p, const std::vector<double>& x) {
  const std::string broken = violation(p, rounded(p, x));
  return broken.empty() ? roundingBreaks(p, x) : broken;
}

}  // namespace pelmora
