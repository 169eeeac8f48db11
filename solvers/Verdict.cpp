// The verdict on an engine's answer (Verdict.h). Every sum of the
// optimality conditions runs in long double over the model's own
// coefficients; each reduced cost is judged against the terms of the data
// it is made of, so a dual of 2e-9 on a row with a coefficient of 1e9
// counts for what it does to a reduced cost (2), not for its own
// smallness. Rays and Farkas combinations are checked exactly.

#include "Verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace pelmora {

namespace {

// A reduced cost of the wrong sign is noise within kDual of the terms of
// the data that make it up (the column's cost and its entries times the
// rows' duals), and within kRound of the column's entries times the
// largest dual (the rounding of the duals an engine computes together).
constexpr long double kDual = 1e-6L;
constexpr long double kRound = 1e-14L;
// A reduced cost that gains no more than this fraction of the objective's
// scale by the data (or of 1, for a smaller scale) before its column meets
// a bound, or its own curvature stops it, is noise: the optimum is proven
// to that fraction (an interior point method leaves a column about 1e-8
// off a bound it does not touch).
constexpr long double kNoise = 1e-8L;
// The duals prove an optimum only where what they leave between the point
// and the rows' bounds is within this fraction of the objective's scale.
constexpr long double kGap = 1e-7L;
// Components of a ray or a Farkas combination below this fraction of the
// largest are taken as 0 before the check (which is exact on what is left).
constexpr double kTiny = 1e-12;
// A column beyond this magnitude with no bound ahead, along which the
// objective still falls at all (by more than this fraction of its terms),
// is no optimum's.
constexpr long double kFarOut = 1e-12L;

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

// (Qz)_j over the whole symmetric Q from its lower triangle, summed
// exactly (its terms far out cancel to what is left of them), with the sum
// of the terms' magnitudes; both empty for a linear objective.
void hessianTimes(const Problem& p, const std::vector<double>& z, std::vector<long double>& out,
                  std::vector<long double>& size) {
  out.clear();
  size.clear();
  if (p.qStart.empty()) return;
  std::vector<ExactSum> sums(p.cols());
  size.assign(p.cols(), 0.0L);
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      const double q = p.qValue[k];
      sums[i].addProduct(q, z[j]);
      size[i] += std::fabs(static_cast<long double>(q) * z[j]);
      if (i != j) {
        sums[j].addProduct(q, z[i]);
        size[j] += std::fabs(static_cast<long double>(q) * z[i]);
      }
    }
  out.resize(p.cols());
  for (int j = 0; j < p.cols(); ++j) out[j] = sums[j].value();
}

// The first fraction p/q of v's continued fraction (|v| <= 1) within tol
// of it (relative), when its q is no more than 1e6; false when there is
// none.
bool smallFraction(long double v, long double tol, long long& p, long long& q) {
  long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  long double rest = v;
  for (int step = 0; step < 40; ++step) {
    const long double whole = std::floor(rest);
    if (std::fabs(whole) > 1e7L) return false;
    const auto a = static_cast<long long>(whole);
    const long long p2 = a * p1 + p0, q2 = a * q1 + q0;
    if (q2 > 1000000) return false;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    if (std::fabs(v - static_cast<long double>(p1) / q1) <= tol * std::fabs(v)) {
      p = p1;
      q = q1;
      return true;
    }
    const long double fraction = rest - whole;
    if (fraction == 0) return false;
    rest = 1 / fraction;
  }
  return false;
}

// What the exact checks are tried on, made of an engine's direction or
// combination v (finite, not all zero): where each component is a small
// fraction of the largest (an engine's answer to rational data), the whole
// numbers in their ratios, the fractions taken within 1e-13, 1e-11 and
// 1e-9 of the components; then the components as they are, divided by the
// largest. Those below kTiny of the largest are 0 in all.
std::vector<std::vector<double>> exactCandidates(const std::vector<double>& v) {
  double largest = 0;
  for (const double e : v) largest = std::max(largest, std::fabs(e));
  std::vector<double> base(v.size(), 0.0);
  for (std::size_t i = 0; i < v.size(); ++i)
    if (std::fabs(v[i]) > kTiny * largest) base[i] = v[i] / largest;
  std::vector<std::vector<double>> out;
  for (const long double tol : {1e-13L, 1e-11L, 1e-9L}) {
    std::vector<long long> top(v.size(), 0), below(v.size(), 1);
    long long common = 1;  // the least common multiple of the denominators
    bool all = true;
    for (std::size_t i = 0; i < v.size() && all; ++i) {
      if (base[i] == 0) continue;
      all = smallFraction(static_cast<long double>(v[i]) / largest, tol, top[i], below[i]);
      if (all) {
        common = common / std::gcd(common, below[i]) * below[i];
        all = common <= (1LL << 40);
      }
    }
    if (!all) continue;
    std::vector<double> whole(v.size(), 0.0);
    for (std::size_t i = 0; i < v.size(); ++i)
      whole[i] = static_cast<double>(top[i] * (common / below[i]));
    if (std::find(out.begin(), out.end(), whole) == out.end()) out.push_back(std::move(whole));
  }
  out.push_back(std::move(base));
  return out;
}

// Why d is no improving ray, checked exactly; empty when it is one.
std::string exactRayFailure(const Problem& p, const std::vector<double>& d) {
  const int n = p.cols();
  const double sigma = p.maximise ? -1.0 : 1.0;
  ExactSum gain;
  for (int j = 0; j < n; ++j) {
    if (d[j] > 0 && std::isfinite(p.colUpper[j]))
      return "column " + columnName(p, j) + " rises along the ray to its upper bound";
    if (d[j] < 0 && std::isfinite(p.colLower[j]))
      return "column " + columnName(p, j) + " falls along the ray to its lower bound";
    gain.addProduct(sigma * p.cost[j], d[j]);
  }
  if (!gain.exact() || gain.sign() >= 0) return "the objective does not improve along the ray";
  std::vector<ExactSum> v(p.rows());
  for (int j = 0; j < n; ++j)
    if (d[j] != 0)
      for (int k = p.start[j]; k < p.start[j + 1]; ++k) v[p.index[k]].addProduct(p.value[k], d[j]);
  for (int i = 0; i < p.rows(); ++i) {
    if (!v[i].exact()) return "row " + rowName(p, i) + " cannot be followed exactly along the ray";
    if (std::isfinite(p.rowLower[i]) && v[i].sign() < 0)
      return "row " + rowName(p, i) + " falls along the ray below its lower bound";
    if (std::isfinite(p.rowUpper[i]) && v[i].sign() > 0)
      return "row " + rowName(p, i) + " rises along the ray above its upper bound";
  }
  if (p.qStart.empty()) return "";
  std::vector<ExactSum> qd(n);
  for (int j = 0; j < n; ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      qd[i].addProduct(p.qValue[k], d[j]);
      if (i != j) qd[j].addProduct(p.qValue[k], d[i]);
    }
  for (int j = 0; j < n; ++j)
    if (!qd[j].exact() || qd[j].sign() != 0)
      return "the quadratic part of the objective changes along the ray (column " +
             columnName(p, j) + ")";
  return "";
}

// Why the combination y of the rows proves nothing, checked exactly; empty
// when it proves the model has no point. y'Ax lies within the bounds the
// rows give it, and within those the columns' bounds give g'x (g = A'y,
// each g_j exact: a column whose terms cancel exactly is left out, one
// whose terms leave anything counts with its bounds); the proof is that the
// two ranges do not meet.
std::string exactFarkasFailure(const Problem& p, const std::vector<double>& y) {
  ExactSum rowLow, rowHigh, colLow, colHigh;
  bool rowLowFinite = true, rowHighFinite = true, colLowFinite = true, colHighFinite = true;
  for (int i = 0; i < p.rows(); ++i) {
    if (y[i] == 0) continue;
    const double toLow = y[i] > 0 ? p.rowLower[i] : p.rowUpper[i];
    const double toHigh = y[i] > 0 ? p.rowUpper[i] : p.rowLower[i];
    if (std::isfinite(toLow)) rowLow.addProduct(y[i], toLow);
    else rowLowFinite = false;
    if (std::isfinite(toHigh)) rowHigh.addProduct(y[i], toHigh);
    else rowHighFinite = false;
  }
  for (int j = 0; j < p.cols(); ++j) {
    ExactSum g;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) g.addProduct(p.value[k], y[p.index[k]]);
    if (!g.exact()) return "column " + columnName(p, j) + " cannot be combined exactly";
    const int sign = g.sign();
    if (sign == 0) continue;
    const double toLow = sign > 0 ? p.colLower[j] : p.colUpper[j];
    const double toHigh = sign > 0 ? p.colUpper[j] : p.colLower[j];
    if (std::isfinite(toLow)) colLow.addScaled(g, toLow);
    else colLowFinite = false;
    if (std::isfinite(toHigh)) colHigh.addScaled(g, toHigh);
    else colHighFinite = false;
  }
  const auto below = [](const ExactSum& a, const ExactSum& b) {  // a < b, exactly
    ExactSum difference = b;
    difference.addScaled(a, -1.0);
    return difference.exact() && difference.sign() > 0;
  };
  if (rowHighFinite && colLowFinite && below(rowHigh, colLow)) return "";
  if (colHighFinite && rowLowFinite && below(colHigh, rowLow)) return "";
  return "the combination of the rows it gives can be met within the columns' bounds";
}

// Why v (a ray or a combination) is no certificate, by check: the first of
// exactCandidates that holds makes it one; else the words on v itself.
template <class Check>
std::string certificateFailure(const std::vector<double>& v, const char* what, Check check) {
  double largest = 0;
  for (const double e : v) {
    if (!std::isfinite(e)) return std::string(what) + " is not finite";
    largest = std::max(largest, std::fabs(e));
  }
  if (largest == 0) return std::string(what) + " is zero";
  std::string why;
  for (const std::vector<double>& c : exactCandidates(v)) {
    why = check(c);
    if (why.empty()) return "";
  }
  return why;
}

}  // namespace

std::string optimalityFailure(const Problem& p, const std::vector<double>& x,
                              const std::vector<double>& y, Improving& found) {
  found = Improving{};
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
  // Each column's own curvature (the diagonal of Q, in the form of a
  // minimum).
  std::vector<long double> curvature(n, 0.0L);
  if (quadratic)
    for (int j = 0; j < n; ++j)
      for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k)
        if (p.qIndex[k] == j) curvature[j] = std::max(0.0L, sigma * p.qValue[k]);
  // The objective's scale by the data, which the value at an optimum is
  // made of: its constant, each cost times its column's finite bounds, the
  // most a cost can gain against its column's own curvature (c^2 / 2q), and
  // the rows' bounds times their duals. Nothing in it grows with the point:
  // a column far out along a ray gains no weight for its distance.
  long double scale = std::fabs(static_cast<long double>(p.offset)), largestDual = 0;
  for (int i = 0; i < m; ++i) largestDual = std::max(largestDual, std::fabs(dual[i]));
  for (int j = 0; j < n; ++j) {
    const long double c = std::fabs(static_cast<long double>(p.cost[j]));
    long double reach = 0;
    for (const double b : {p.colLower[j], p.colUpper[j]})
      if (std::isfinite(b)) reach = std::max(reach, std::fabs(static_cast<long double>(b)));
    scale += c * reach + (curvature[j] > 0 ? c * c / (2 * curvature[j]) : 0);
  }
  for (int i = 0; i < m; ++i) {
    const double b = dual[i] > 0 ? p.rowLower[i] : dual[i] < 0 ? p.rowUpper[i] : 0.0;
    if (std::isfinite(b)) scale += std::fabs(dual[i] * b);
  }
  std::string first;
  for (int j = 0; j < n; ++j) {
    long double d = sigma * static_cast<long double>(p.cost[j]) + (quadratic ? sigma * qx[j] : 0);
    // The terms of the data: the cost and the entries times the duals; the
    // Hessian's terms grow with the point and count only for the rounding.
    long double size = std::fabs(static_cast<long double>(p.cost[j])), entries = 0;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const long double t = static_cast<long double>(p.value[k]) * dual[p.index[k]];
      d -= t;
      size += std::fabs(t);
      entries += std::fabs(static_cast<long double>(p.value[k]));
    }
    const long double tol = kDual * size + kRound * largestDual * entries;
    const bool atLower = at(x[j], p.colLower[j], 0.0L);
    const bool atUpper = at(x[j], p.colUpper[j], 0.0L);
    // d < 0: the objective falls as the column rises; d > 0: as it falls.
    int improving = 0;
    if (d < -tol && !atUpper) improving = 1;
    if (d > tol && !atLower) improving = -1;
    if (improving != 0) {
      // What the column gains before it meets its bound or its own
      // curvature stops it.
      const double bound = improving > 0 ? p.colUpper[j] : p.colLower[j];
      const long double room =
          std::isfinite(bound) ? std::fabs(static_cast<long double>(bound) - x[j]) : INFINITY;
      const long double rate = std::fabs(d), q = curvature[j];
      const long double gain = q > 0 && rate / q <= room ? rate * rate / (2 * q)
                               : std::isfinite(room)     ? rate * room - q * room * room / 2
                                                         : INFINITY;
      if (gain <= kNoise * std::max(1.0L, scale)) improving = 0;
    }
    // A column far out with no bound ahead, along which the objective
    // still falls at all, is no optimum's.
    if (improving == 0 && std::fabs(x[j]) > kIntegerProofLimit) {
      const int out = x[j] > 0 ? 1 : -1;
      const double ahead = out > 0 ? p.colUpper[j] : p.colLower[j];
      if (!std::isfinite(ahead) && d * out < -kFarOut * (size + (quadratic ? qxSize[j] : 0)))
        improving = out;
    }
    if (improving == 0) continue;
    const double ahead = improving > 0 ? p.colUpper[j] : p.colLower[j];
    const bool open = !std::isfinite(ahead);
    if (found.column < 0 || (open && !found.open)) {
      found = Improving{j, improving, open};
      first = "the reduced cost of column " + columnName(p, j) + " is " + number(sigma * d) +
              " at " + number(x[j]) + " (terms of " + number(size) +
              "), so the objective still improves as it " + (improving > 0 ? "rises" : "falls");
    }
    if (open) break;
  }
  if (!first.empty()) return first;
  // What the duals leave between the point and the bounds they hold it at
  // (rows within the point check's tolerance of their bounds, but off
  // them): the objective at the point is within that of the optimum. Rows
  // nearly parallel turn the rounding of a point into much of it.
  long double gap = 0, most = 0;
  int widest = -1;
  for (int i = 0; i < m; ++i) {
    if (dual[i] == 0) continue;
    const double b = dual[i] > 0 ? p.rowLower[i] : p.rowUpper[i];
    const long double part = std::fabs(dual[i] * (activity[i] - b));
    gap += part;
    if (part > most) most = part, widest = i;
  }
  if (gap > kGap * std::max(1.0L, scale))
    return "the duals leave a gap of " + number(gap) + " against the objective's scale of " +
           number(scale) + " (row " + rowName(p, widest) + " lies " +
           number(activity[widest] - (dual[widest] > 0 ? p.rowLower[widest]
                                                         : p.rowUpper[widest])) +
           " off its bound)";
  return "";
}

std::string rayFailure(const Problem& p, const std::vector<double>& ray) {
  if (static_cast<int>(ray.size()) != p.cols()) return "no ray";
  return certificateFailure(ray, "the ray",
                            [&](const std::vector<double>& d) { return exactRayFailure(p, d); });
}

std::string farkasFailure(const Problem& p, const std::vector<double>& y) {
  if (static_cast<int>(y.size()) != p.rows()) return "no Farkas ray";
  return certificateFailure(y, "the Farkas ray", [&](const std::vector<double>& c) {
    return exactFarkasFailure(p, c);
  });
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
  Improving found;
  const std::string why = optimalityFailure(p, a.x, a.y, found);
  if (why.empty()) return decide(0, "optimal", "optimal solution");
  if (found.open) {
    // The column's own direction, with the rows it touches.
    std::vector<double> d(p.cols(), 0.0);
    d[found.column] = found.direction;
    if (rayFailure(p, d).empty()) return decide(300, "unbounded", "unbounded problem");
  }
  again(why);
  v.improving = found;
  return v;
}

}  // namespace pelmora
