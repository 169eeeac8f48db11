// The verdict on an engine's answer (Verdict.h). Every sum runs in long
// double over the model's own coefficients; each quantity is judged against
// the size of the terms it is made of, so a dual of 2e-9 on a row with a
// coefficient of 1e9 counts for what it does to a reduced cost (2), not for
// its own smallness.

#include "Verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pelmora {

namespace {

// A reduced cost of the wrong sign is noise within this fraction of the
// terms that make it up.
constexpr long double kDual = 1e-6L;
// A reduced cost that gains no more than this fraction of the objective's
// terms (or of 1, for terms smaller than 1) before its column meets a bound
// is noise: the optimum is proven to that fraction (an interior point
// method leaves a column about 1e-8 off a bound it does not touch).
constexpr long double kNoise = 1e-8L;
// A ray's rows and quadratic part hold within this fraction of their terms
// (the rounding of the sums), and the objective improves by more than
// kRayGain of its terms along it.
constexpr long double kRay = 1e-12L;
constexpr long double kRayGain = 1e-9L;
// A Farkas ray's two sides are apart by more than this fraction of their
// terms.
constexpr long double kFarkas = 1e-9L;

std::string number(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10Lg", v);
  return text;
}

// A magnitude as the messages give it: 1e13, 2.5e11, 123456.
std::string magnitude(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  std::string s = text;
  const auto e = s.find("e+");
  if (e != std::string::npos) {
    std::size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') ++digits;
    s = s.substr(0, e) + "e" + s.substr(digits);
  }
  return s;
}

// Whether v lies at a finite bound b, within the tolerance of the point
// check for a value of that size.
bool at(long double v, double b, long double size) {
  if (!std::isfinite(b)) return false;
  const long double scale = std::max({1.0L, std::fabs(static_cast<long double>(b)), size});
  return std::fabs(v - b) <= 1e-6L * scale;
}

// (Qz)_j over the whole symmetric Q from its lower triangle, with the sum
// of the terms' magnitudes; both empty for a linear objective.
void hessianTimes(const Problem& p, const std::vector<double>& z, std::vector<long double>& out,
                  std::vector<long double>& size) {
  out.clear();
  size.clear();
  if (p.qStart.empty()) return;
  out.assign(p.cols(), 0.0L);
  size.assign(p.cols(), 0.0L);
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      const long double q = p.qValue[k];
      out[i] += q * z[j];
      size[i] += std::fabs(q * z[j]);
      if (i != j) {
        out[j] += q * z[i];
        size[j] += std::fabs(q * z[i]);
      }
    }
}

}  // namespace

std::string optimalityFailure(const Problem& p, const std::vector<double>& x,
                              const std::vector<double>& y, int& openColumn, int& direction) {
  openColumn = -1;
  direction = 0;
  const int n = p.cols(), m = p.rows();
  if (static_cast<int>(y.size()) != m) return "no dual values";
  // In the form of a minimum: costs, Hessian and duals times sigma.
  const long double sigma = p.maximise ? -1.0L : 1.0L;
  std::vector<long double> activity(m, 0.0L), rowSize(m, 0.0L);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const long double t = static_cast<long double>(p.value[k]) * x[j];
      activity[p.index[k]] += t;
      rowSize[p.index[k]] += std::fabs(t);
    }
  // The duals each row's position allows: one of a row off its bounds, or
  // of the sign its bound does not allow, is taken as 0 (what it did to the
  // reduced costs shows below).
  std::vector<long double> dual(m);
  for (int i = 0; i < m; ++i) {
    long double v = sigma * static_cast<long double>(y[i]);
    if (v > 0 && !at(activity[i], p.rowLower[i], rowSize[i])) v = 0;
    if (v < 0 && !at(activity[i], p.rowUpper[i], rowSize[i])) v = 0;
    dual[i] = v;
  }
  std::vector<long double> qx, qxSize;
  hessianTimes(p, x, qx, qxSize);
  const bool quadratic = !qx.empty();
  // The size of the objective's terms at x: a reduced cost that can gain
  // no more than kNoise of it before the column meets its bound is
  // noise (a Hessian term of 2e-15 at a column of 2e-16 in [-12, 6]).
  long double scale = 0;
  for (int j = 0; j < n; ++j)
    scale += std::fabs(static_cast<long double>(p.cost[j]) * x[j]) +
             (quadratic ? 0.5L * qxSize[j] * std::fabs(x[j]) : 0);
  std::string first;
  for (int j = 0; j < n; ++j) {
    long double d = sigma * static_cast<long double>(p.cost[j]) + (quadratic ? sigma * qx[j] : 0);
    long double size = std::fabs(static_cast<long double>(p.cost[j])) + (quadratic ? qxSize[j] : 0);
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const long double t = static_cast<long double>(p.value[k]) * dual[p.index[k]];
      d -= t;
      size += std::fabs(t);
    }
    const long double tol = kDual * size;
    const bool atLower = at(x[j], p.colLower[j], 0.0L);
    const bool atUpper = at(x[j], p.colUpper[j], 0.0L);
    // d < 0: the objective falls as the column rises; d > 0: as it falls.
    int improving = 0;
    if (d < -tol && !atUpper) improving = 1;
    if (d > tol && !atLower) improving = -1;
    if (improving != 0) {
      const double bound = improving > 0 ? p.colUpper[j] : p.colLower[j];
      if (std::isfinite(bound) &&
          std::fabs(d) * std::fabs(static_cast<long double>(bound) - x[j]) <=
              kNoise * std::max(1.0L, scale))
        improving = 0;
    }
    // A column far out with no bound ahead, along which the objective
    // still falls at all, is no optimum's.
    if (improving == 0 && std::fabs(x[j]) > kIntegerProofLimit) {
      const int out = x[j] > 0 ? 1 : -1;
      const double ahead = out > 0 ? p.colUpper[j] : p.colLower[j];
      if (!std::isfinite(ahead) && d * out < -kRay * size) improving = out;
    }
    if (improving == 0) continue;
    const double ahead = improving > 0 ? p.colUpper[j] : p.colLower[j];
    if (!std::isfinite(ahead) && openColumn < 0) {
      openColumn = j;
      direction = improving;
    }
    if (first.empty() || (openColumn == j))
      first = "the reduced cost of column " + columnName(p, j) + " is " +
              number(sigma * d) + " at " + number(x[j]) + " (terms of " + number(size) +
              "), so the objective still improves as it " +
              (improving > 0 ? "rises" : "falls");
    if (openColumn == j) break;
  }
  return first;
}

std::string rayFailure(const Problem& p, const std::vector<double>& ray) {
  const int n = p.cols();
  if (static_cast<int>(ray.size()) != n) return "no ray";
  double largest = 0;
  for (double v : ray) {
    if (!std::isfinite(v)) return "the ray is not finite";
    largest = std::max(largest, std::fabs(v));
  }
  if (largest == 0) return "the ray is zero";
  std::vector<double> d(n);
  for (int j = 0; j < n; ++j)
    d[j] = std::fabs(ray[j]) <= static_cast<double>(kRay) * largest ? 0.0 : ray[j] / largest;
  const long double sigma = p.maximise ? -1.0L : 1.0L;
  long double gain = 0, gainSize = 0;
  for (int j = 0; j < n; ++j) {
    if (d[j] > 0 && std::isfinite(p.colUpper[j]))
      return "column " + columnName(p, j) + " rises along the ray to its upper bound";
    if (d[j] < 0 && std::isfinite(p.colLower[j]))
      return "column " + columnName(p, j) + " falls along the ray to its lower bound";
    const long double t = sigma * static_cast<long double>(p.cost[j]) * d[j];
    gain += t;
    gainSize += std::fabs(t);
  }
  if (!(gain < -kRayGain * gainSize) || !(gain < 0))
    return "the objective does not improve along the ray";
  std::vector<long double> v(p.rows(), 0.0L), size(p.rows(), 0.0L);
  for (int j = 0; j < n; ++j)
    if (d[j] != 0)
      for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
        const long double t = static_cast<long double>(p.value[k]) * d[j];
        v[p.index[k]] += t;
        size[p.index[k]] += std::fabs(t);
      }
  for (int i = 0; i < p.rows(); ++i) {
    if (std::isfinite(p.rowLower[i]) && v[i] < -kRay * size[i])
      return "row " + rowName(p, i) + " falls along the ray below its lower bound";
    if (std::isfinite(p.rowUpper[i]) && v[i] > kRay * size[i])
      return "row " + rowName(p, i) + " rises along the ray above its upper bound";
  }
  std::vector<long double> qd, qdSize;
  hessianTimes(p, d, qd, qdSize);
  for (int j = 0; j < static_cast<int>(qd.size()); ++j)
    if (std::fabs(qd[j]) > kRay * qdSize[j])
      return "the quadratic part of the objective changes along the ray (column " +
             columnName(p, j) + ")";
  return "";
}

std::string farkasFailure(const Problem& p, const std::vector<double>& given) {
  const int n = p.cols(), m = p.rows();
  if (static_cast<int>(given.size()) != m) return "no Farkas ray";
  double largest = 0;
  for (double v : given) {
    if (!std::isfinite(v)) return "the Farkas ray is not finite";
    largest = std::max(largest, std::fabs(v));
  }
  if (largest == 0) return "the Farkas ray is zero";
  std::vector<long double> y(m);
  for (int i = 0; i < m; ++i)
    y[i] = std::fabs(given[i]) <= static_cast<double>(kRay) * largest ? 0.0L
                                                                      : given[i] / largest;
  // y'Ax lies in [rowLow, rowHigh] by the rows' bounds, and in [colLow,
  // colHigh] by the columns' bounds (g = A'y); the ray proves there is no
  // point when the two do not meet.
  long double rowLow = 0, rowHigh = 0, colLow = 0, colHigh = 0, size = 0;
  bool rowLowFinite = true, rowHighFinite = true, colLowFinite = true, colHighFinite = true;
  const auto add = [&](long double c, double lo, double hi, long double& low, long double& high,
                       bool& lowFinite, bool& highFinite) {
    if (c == 0) return;
    const double toLow = c > 0 ? lo : hi, toHigh = c > 0 ? hi : lo;
    if (std::isfinite(toLow)) low += c * toLow, size += std::fabs(c * toLow);
    else lowFinite = false;
    if (std::isfinite(toHigh)) high += c * toHigh, size += std::fabs(c * toHigh);
    else highFinite = false;
  };
  for (int i = 0; i < m; ++i)
    add(y[i], p.rowLower[i], p.rowUpper[i], rowLow, rowHigh, rowLowFinite, rowHighFinite);
  for (int j = 0; j < n; ++j) {
    long double g = 0, gSize = 0;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const long double t = static_cast<long double>(p.value[k]) * y[p.index[k]];
      g += t;
      gSize += std::fabs(t);
    }
    // What is left of terms that cancel is their rounding, not a part of
    // the combination.
    if (std::fabs(g) <= kRay * gSize) g = 0;
    add(g, p.colLower[j], p.colUpper[j], colLow, colHigh, colLowFinite, colHighFinite);
  }
  const long double margin = kFarkas * std::max(1.0L, size);
  if (rowHighFinite && colLowFinite && rowHigh < colLow - margin) return "";
  if (colHighFinite && rowLowFinite && colHigh < rowLow - margin) return "";
  return "the combination of the rows it gives can be met within the columns' bounds";
}

std::string largeIntegers(const Problem& p, const std::vector<double>& x) {
  double largest = 0;
  int which = -1;
  for (int j = 0; j < p.cols(); ++j) {
    if (!p.integer[j]) continue;
    for (double v : {j < static_cast<int>(x.size()) ? x[j] : 0.0, p.colLower[j], p.colUpper[j]})
      if (std::isfinite(v) && std::fabs(v) > largest) {
        largest = std::fabs(v);
        which = j;
      }
  }
  if (largest <= kIntegerProofLimit) return "";
  return "optimality is not proven for integer columns as large as " + magnitude(largest) +
         " (`" + columnName(p, which) + "`)";
}

Verdict verdictOf(const Problem& p, const Answer& a) {
  Verdict v;
  const bool integers = std::any_of(p.integer.begin(), p.integer.end(), [](char c) { return c; });
  const auto decide = [&](int code, const char* status, std::string message) {
    v.again = false;
    v.code = code;
    v.status = status;
    v.message = std::move(message);
    return v;
  };
  const auto again = [&](std::string why) {
    v.again = true;
    v.message = std::move(why);
    return v;
  };
  switch (a.claim) {
    case Answer::kInfeasible: {
      // With integer columns the engine's second look is what there is.
      if (integers) return decide(200, "infeasible", "infeasible problem");
      if (a.farkas.empty()) return again("no Farkas ray");
      const std::string why = farkasFailure(p, a.farkas);
      if (why.empty()) return decide(200, "infeasible", "infeasible problem");
      return again("the Farkas ray does not hold: " + why);
    }
    case Answer::kUnbounded: {
      if (a.x.empty()) return again("no feasible point");
      if (const std::string broken = pointFailure(p, a.x); !broken.empty())
        return again("the point fails the check: " + broken);
      if (a.ray.empty()) return again("no ray");
      const std::string why = rayFailure(p, a.ray);
      if (why.empty()) return decide(300, "unbounded", "unbounded problem");
      return again("the ray does not hold: " + why);
    }
    case Answer::kOptimal:
      break;
  }
  if (a.x.empty()) return again("no point");
  if (const std::string broken = pointFailure(p, a.x); !broken.empty())
    return again("the point fails the check: " + broken);
  if (integers) {
    const std::string large = largeIntegers(p, a.x);
    if (!large.empty())
      return decide(kLargeIntegersCode, "uncertain", "the best point found; " + large);
    return decide(0, "optimal", "optimal solution");
  }
  int column = -1, direction = 0;
  const std::string why = optimalityFailure(p, a.x, a.y, column, direction);
  if (why.empty()) return decide(0, "optimal", "optimal solution");
  if (column >= 0) {
    // The column's own direction, with the rows it touches.
    std::vector<double> d(p.cols(), 0.0);
    d[column] = direction;
    if (rayFailure(p, d).empty()) return decide(300, "unbounded", "unbounded problem");
  }
  return again(why);
}

}  // namespace pelmora
