// Certificates of unbounded and infeasible models (Certificates.h): the
// exact checks of rays and Farkas combinations on the model's doubles, their
// repair in rational arithmetic where an engine's vector misses by
// rounding, and the linear programs that search for them.

#include "Certificates.h"

#include <gmpxx.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "HighsHandle.h"

namespace pelmora {

namespace {

// Components of a ray or a Farkas combination below this fraction of the
// largest are taken as 0 before the check (which is exact on what is left).
constexpr double kTiny = 1e-12;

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

// Why d is no improving ray, checked exactly (Sum holds the sums, exact
// or saying they are not); empty when it is one.
template <class Sum, class V>
std::string exactRayFailure(const Problem& p, const V& d) {
  const int n = p.cols();
  const double sigma = p.maximise ? -1.0 : 1.0;
  Sum gain;
  for (int j = 0; j < n; ++j) {
    if (d[j] > 0 && std::isfinite(p.colUpper[j]))
      return "column " + columnName(p, j) + " rises along the ray to its upper bound";
    if (d[j] < 0 && std::isfinite(p.colLower[j]))
      return "column " + columnName(p, j) + " falls along the ray to its lower bound";
    gain.addProduct(sigma * p.cost[j], d[j]);
  }
  if (!gain.exact() || gain.sign() >= 0) return "the objective does not improve along the ray";
  std::vector<Sum> v(p.rows());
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
  if (!p.squares.empty()) {
    // Each square as written stays constant: its form does not move.
    for (const Problem::Square& q : p.squares) {
      Sum moved;
      for (std::size_t t = 0; t < q.cols.size(); ++t) moved.addProduct(q.coefs[t], d[q.cols[t]]);
      if (!moved.exact() || moved.sign() != 0)
        return "the quadratic part of the objective changes along the ray (a square over column " +
               columnName(p, q.cols.front()) + ")";
    }
    return "";
  }
  std::vector<Sum> qd(n);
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
template <class Sum, class V>
std::string exactFarkasFailure(const Problem& p, const V& y) {
  Sum rowLow, rowHigh, colLow, colHigh;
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
    Sum g;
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
  const auto below = [](const Sum& a, const Sum& b) {  // a < b, exactly
    Sum difference = b;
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

// ---- Repair in rational arithmetic ----------------------------------------

// The value of a finite number of the model as a rational: the double
// itself, or (decimal) the shortest decimal that reads back as it, which is
// the number a model's text wrote (0.3 for the double nearest 3/10).
mpq_class rationalOf(double v, bool decimal) {
  if (!decimal) return mpq_class(v);
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  mpz_class digits = 0;
  long exponent = 0;
  bool negative = false, fraction = false;
  for (const char* c = text; c < end; ++c) {
    if (*c == '-') {
      negative = true;
    } else if (*c == '.') {
      fraction = true;
    } else if (*c == 'e') {
      // The text has no terminating zero: the exponent is read up to its
      // end, its sign '+' skipped (from_chars takes only '-').
      const char* e = c + 1;
      if (e < end && *e == '+') ++e;
      long power = 0;
      std::from_chars(e, end, power);
      exponent += power;
      break;
    } else {
      digits = digits * 10 + (*c - '0');
      if (fraction) --exponent;
    }
  }
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::labs(exponent)));
  mpq_class q = exponent >= 0 ? mpq_class(digits * power) : mpq_class(digits, power);
  q.canonicalize();
  return negative ? mpq_class(-q) : q;
}

// A sum of the model's numbers times a certificate's rational components,
// held exactly; the numbers read as rationalOf does.
template <bool Decimal>
class RationalSum {
 public:
  void addProduct(double data, const mpq_class& v) {
    if (!std::isfinite(data)) {
      exact_ = false;
      return;
    }
    if (data == 0 || sgn(v) == 0) return;
    if (!sum_) sum_.emplace();
    *sum_ += rationalOf(data, Decimal) * v;
  }
  void addProduct(const mpq_class& v, double data) { addProduct(data, v); }
  // Adds s times the number.
  void addScaled(const RationalSum& s, double data) {
    exact_ = exact_ && s.exact_;
    if (s.sum_) addProduct(data, *s.sum_);
  }
  bool exact() const { return exact_; }
  int sign() const { return sum_ ? sgn(*sum_) : 0; }

 private:
  std::optional<mpq_class> sum_;  // none: 0 (a sum of no terms costs no allocation)
  bool exact_ = true;
};

// A certificate in rationals, held on its support only: every other
// component is 0.
class Sparse {
 public:
  explicit Sparse(int size) : at_(size, -1) {}
  void set(int i, mpq_class v) {
    at_[i] = static_cast<int>(values_.size());
    values_.push_back(std::move(v));
  }
  const mpq_class& operator[](int i) const { return at_[i] < 0 ? zero_ : values_[at_[i]]; }
  bool empty() const { return values_.empty(); }

 private:
  std::vector<int> at_;
  std::vector<mpq_class> values_;
  mpq_class zero_;
};

// Equations over a certificate's support: terms (unknown, coefficient).
using Equation = std::vector<std::pair<int, double>>;

// A repair solves systems of at most this many unknowns and equations (the
// support of an engine's certificate is mostly small; elimination in
// rationals grows with the cube of the size and the length of the numbers).
constexpr std::size_t kRepairUnknowns = 120, kRepairEquations = 480;
// The work a repair may do: the updates of its elimination, each weighed by
// the bits of the pivot row's longest entry (64 at least), about 5 ns each.
// On doubles the numbers grow by about 115 bits per pivot: a dense system of
// 60 unknowns takes 2 s, one of 119 half a minute, and each of the four
// tries of a combination as long. This stops a solve after about 0.05 s (a
// dense system of some 20 unknowns on doubles; on short decimals, whose
// numbers grow slowly, far more).
constexpr double kRepairWork = 1e7;

// The solution of the equations (each = 0) nearest to z0 in the sense of an
// elimination: the unknowns left free keep z0's values exactly, the others
// are what the equations make of them. Empty when it is zero, or the
// system is beyond the limits (its size, or the work its elimination
// takes).
std::vector<mpq_class> solvedNear(const std::vector<Equation>& equations,
                                  const std::vector<double>& z0, bool decimal) {
  const std::size_t k = z0.size(), m = equations.size();
  if (k == 0 || k > kRepairUnknowns || m > kRepairEquations) return {};
  std::vector<std::vector<mpq_class>> a(m, std::vector<mpq_class>(k));
  for (std::size_t r = 0; r < m; ++r)
    for (const auto& [j, v] : equations[r]) {
      if (!std::isfinite(v)) return {};
      a[r][j] += rationalOf(v, decimal);
    }
  // Unknowns of small magnitude are taken as pivots first: the largest
  // components of z0 stay as they are.
  std::vector<std::size_t> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return std::fabs(z0[x]) < std::fabs(z0[y]);
  });
  std::vector<long> pivotRow(k, -1);
  std::size_t rank = 0;
  double work = 0;
  for (const std::size_t c : order) {
    if (rank == m) break;
    std::size_t r = rank;
    while (r < m && sgn(a[r][c]) == 0) ++r;
    if (r == m) continue;
    std::swap(a[r], a[rank]);
    const mpq_class pivot = a[rank][c];
    std::size_t entries = 0, bits = 64, hit = 0;
    for (mpq_class& e : a[rank])
      if (sgn(e) != 0) {
        e /= pivot;
        ++entries;
        bits = std::max(bits, mpz_sizeinbase(e.get_num_mpz_t(), 2) +
                                  mpz_sizeinbase(e.get_den_mpz_t(), 2));
      }
    for (std::size_t o = 0; o < m; ++o)
      if (o != rank && sgn(a[o][c]) != 0) ++hit;
    work += static_cast<double>(hit) * static_cast<double>(entries) * static_cast<double>(bits);
    if (work > kRepairWork) return {};
    for (std::size_t o = 0; o < m; ++o) {
      if (o == rank || sgn(a[o][c]) == 0) continue;
      const mpq_class f = a[o][c];
      for (std::size_t j = 0; j < k; ++j)
        if (sgn(a[rank][j]) != 0) a[o][j] -= f * a[rank][j];
    }
    pivotRow[c] = static_cast<long>(rank++);
  }
  std::vector<mpq_class> z(k);
  bool any = false;
  for (std::size_t j = 0; j < k; ++j)
    if (pivotRow[j] < 0) {
      z[j] = mpq_class(z0[j]);
      any = any || z0[j] != 0;
    }
  if (!any) return {};
  for (std::size_t j = 0; j < k; ++j) {
    if (pivotRow[j] < 0) continue;
    const std::vector<mpq_class>& row = a[pivotRow[j]];
    for (std::size_t f = 0; f < k; ++f)
      if (pivotRow[f] < 0 && sgn(row[f]) != 0) z[j] -= row[f] * z[f];
  }
  return z;
}

// The largest magnitude of v.
double largestOf(const std::vector<double>& v) {
  double largest = 0;
  for (const double e : v) largest = std::max(largest, std::fabs(e));
  return largest;
}

// Terms below this fraction of a sum's terms count as what rounding left
// of 0: a row that far from moving along a ray is kept where it is, a
// column whose terms in a combination leave that little cancels.
constexpr long double kLeft = 1e-9L;

// A ray made exact from the engine's direction d: its support (the columns
// it moves, each the way its bounds allow) kept, the rows it moves by no
// more than rounding (and the rows with two bounds) kept where they are,
// and the quadratic part constant, solved exactly. Empty when that leaves
// nothing.
Sparse repairedRay(const Problem& p, const std::vector<double>& d, bool decimal) {
  const double largest = largestOf(d);
  std::vector<int> support, at(p.cols(), -1);
  std::vector<double> z0;
  for (int j = 0; j < p.cols(); ++j) {
    if (!(std::fabs(d[j]) > kTiny * largest)) continue;
    if (d[j] > 0 ? std::isfinite(p.colUpper[j]) : std::isfinite(p.colLower[j])) continue;
    at[j] = static_cast<int>(support.size());
    support.push_back(j);
    z0.push_back(d[j]);
    if (support.size() > kRepairUnknowns) return Sparse(0);
  }
  std::vector<Equation> rows(p.rows());
  std::vector<long double> moved(p.rows(), 0.0L), size(p.rows(), 0.0L);
  for (const int j : support)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const int i = p.index[k];
      rows[i].push_back({at[j], p.value[k]});
      moved[i] += static_cast<long double>(p.value[k]) * d[j];
      size[i] += std::fabs(static_cast<long double>(p.value[k]) * d[j]);
    }
  std::vector<Equation> equations;
  for (int i = 0; i < p.rows(); ++i) {
    if (rows[i].empty()) continue;
    const bool lower = std::isfinite(p.rowLower[i]), upper = std::isfinite(p.rowUpper[i]);
    if (!lower && !upper) continue;
    if ((lower && upper) || std::fabs(moved[i]) <= kLeft * size[i] || (lower && moved[i] < 0) ||
        (upper && moved[i] > 0))
      equations.push_back(std::move(rows[i]));
  }
  if (!p.qStart.empty() && !p.squares.empty()) {
    // The forms of the squares as written, each kept where it is.
    for (const Problem::Square& q : p.squares) {
      Equation e;
      for (std::size_t t = 0; t < q.cols.size(); ++t)
        if (at[q.cols[t]] >= 0) e.push_back({at[q.cols[t]], q.coefs[t]});
      if (!e.empty()) equations.push_back(std::move(e));
    }
  } else if (!p.qStart.empty()) {
    std::vector<Equation> q(p.cols());
    for (int j = 0; j < p.cols(); ++j)
      for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
        const int i = p.qIndex[k];
        if (at[j] >= 0) q[i].push_back({at[j], p.qValue[k]});
        if (i != j && at[i] >= 0) q[j].push_back({at[i], p.qValue[k]});
      }
    for (Equation& e : q)
      if (!e.empty()) equations.push_back(std::move(e));
  }
  std::vector<mpq_class> z = solvedNear(equations, z0, decimal);
  Sparse ray(z.empty() ? 0 : p.cols());
  for (std::size_t s = 0; s < z.size(); ++s)
    if (sgn(z[s]) != 0) ray.set(support[s], std::move(z[s]));
  return ray;
}

// A Farkas combination made exact from the engine's y, taken with the sign
// given: its support (the rows it uses, each on a side with a bound) kept,
// and the columns whose combined coefficient must be 0 (no bound on the
// side its sign takes, or what is left of it is rounding) cancelled
// exactly. Empty when that leaves nothing.
Sparse repairedFarkas(const Problem& p, const std::vector<double>& y, double sign, bool decimal) {
  // Each multiplier weighs what it takes of its row: times the row's
  // largest entry (a row times 1e-10 has a multiplier 1e10 times larger).
  std::vector<double> weight(p.rows(), 0.0);
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k)
      weight[p.index[k]] = std::max(weight[p.index[k]], std::fabs(p.value[k]));
  for (int i = 0; i < p.rows(); ++i) weight[i] *= std::fabs(y[i]);
  const double largest = largestOf(weight);
  std::vector<int> support, at(p.rows(), -1);
  std::vector<double> z0;
  for (int i = 0; i < p.rows(); ++i) {
    const double v = sign * y[i];
    if (!(weight[i] > kTiny * largest)) continue;
    if (!std::isfinite(v > 0 ? p.rowLower[i] : p.rowUpper[i])) continue;
    at[i] = static_cast<int>(support.size());
    support.push_back(i);
    z0.push_back(v);
    if (support.size() > kRepairUnknowns) return Sparse(0);
  }
  std::vector<Equation> equations;
  for (int j = 0; j < p.cols(); ++j) {
    Equation e;
    long double g = 0, size = 0;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const int s = at[p.index[k]];
      if (s < 0) continue;
      e.push_back({s, p.value[k]});
      g += static_cast<long double>(p.value[k]) * z0[s];
      size += std::fabs(static_cast<long double>(p.value[k]) * z0[s]);
    }
    if (e.empty()) continue;
    // The proof takes the columns' upper bounds where g > 0, lower ones
    // where g < 0.
    if (std::fabs(g) <= kLeft * size || !std::isfinite(g > 0 ? p.colUpper[j] : p.colLower[j]))
      equations.push_back(std::move(e));
  }
  std::vector<mpq_class> z = solvedNear(equations, z0, decimal);
  Sparse combination(z.empty() ? 0 : p.rows());
  for (std::size_t s = 0; s < z.size(); ++s)
    if (sgn(z[s]) != 0) combination.set(support[s], std::move(z[s]));
  return combination;
}

// Whether v is finite and not all zero: a certificate to check at all.
bool checkable(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double e) { return std::isfinite(e); }) &&
         largestOf(v) > 0;
}

}  // namespace

std::string rayFailure(const Problem& p, const std::vector<double>& ray) {
  if (static_cast<int>(ray.size()) != p.cols()) return "no ray";
  const std::string why = certificateFailure(ray, "the ray", [&](const std::vector<double>& d) {
    return exactRayFailure<ExactSum>(p, d);
  });
  if (why.empty() || !checkable(ray)) return why;
  // The engine's direction misses by rounding: the exact ray near it, on
  // the model's doubles, else on the decimals its text wrote.
  if (const Sparse d = repairedRay(p, ray, false);
      !d.empty() && exactRayFailure<RationalSum<false>>(p, d).empty())
    return "";
  if (const Sparse d = repairedRay(p, ray, true);
      !d.empty() && exactRayFailure<RationalSum<true>>(p, d).empty())
    return "";
  return why;
}

std::string farkasFailure(const Problem& p, const std::vector<double>& y) {
  if (static_cast<int>(y.size()) != p.rows()) return "no Farkas ray";
  const std::string why = certificateFailure(y, "the Farkas ray", [&](const std::vector<double>& c) {
    return exactFarkasFailure<ExactSum>(p, c);
  });
  if (why.empty() || !checkable(y)) return why;
  // As for rays; the engine's combination may come with either sign.
  for (const bool decimal : {false, true})
    for (const double sign : {1.0, -1.0}) {
      const Sparse c = repairedFarkas(p, y, sign, decimal);
      if (c.empty()) continue;
      if (decimal ? exactFarkasFailure<RationalSum<true>>(p, c).empty()
                  : exactFarkasFailure<RationalSum<false>>(p, c).empty())
        return "";
    }
  return why;
}

std::vector<double> unboundedRay(const Problem& p, const Settings& s) {
  if (pastDeadline(s)) return {};
  const int n = p.cols();
  const double sign = p.maximise ? -1.0 : 1.0;
  // The rows of the program, by rows: the problem's rows with a finite
  // bound, then the rows of Q (whole, from its lower triangle).
  std::vector<std::vector<std::pair<int, double>>> rows(p.rows());
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) rows[p.index[k]].push_back({j, p.value[k]});
  std::vector<double> lo, hi;
  std::vector<std::vector<std::pair<int, double>>> kept;
  for (int i = 0; i < p.rows(); ++i) {
    const bool below = std::isfinite(p.rowLower[i]), above = std::isfinite(p.rowUpper[i]);
    if (!below && !above) continue;
    kept.push_back(std::move(rows[i]));
    lo.push_back(below ? 0.0 : -INFINITY);
    hi.push_back(above ? 0.0 : INFINITY);
  }
  if (!p.qStart.empty() && !p.squares.empty()) {
    // The forms of the squares as written, each kept constant.
    for (const Problem::Square& q : p.squares) {
      std::vector<std::pair<int, double>> row;
      for (std::size_t t = 0; t < q.cols.size(); ++t) row.push_back({q.cols[t], q.coefs[t]});
      kept.push_back(std::move(row));
      lo.push_back(0.0);
      hi.push_back(0.0);
    }
  } else if (!p.qStart.empty()) {
    std::vector<std::vector<std::pair<int, double>>> q(n);
    for (int j = 0; j < n; ++j)
      for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
        const int i = p.qIndex[k];
        q[i].push_back({j, p.qValue[k]});
        if (i != j) q[j].push_back({i, p.qValue[k]});
      }
    for (auto& row : q)
      if (!row.empty()) {
        kept.push_back(std::move(row));
        lo.push_back(0.0);
        hi.push_back(0.0);
      }
  }
  // Each row times the power of two that brings its largest entry to
  // [1, 2): its sides are 0 or none, so its directions are the same, and
  // HiGHS's tolerances see a row written times 1e-10 as the row itself.
  std::vector<HighsInt> start{0}, index;
  std::vector<double> value;
  for (const auto& row : kept) {
    double most = 0;
    for (const auto& [j, v] : row) most = std::max(most, std::fabs(v));
    const int unit = most > 0 && std::isfinite(most) ? std::clamp(-std::ilogb(most), -1000, 1000) : 0;
    for (const auto& [j, v] : row) index.push_back(j), value.push_back(std::ldexp(v, unit));
    start.push_back(static_cast<HighsInt>(index.size()));
  }
  // The costs by a power of two that brings the largest to [1, 2): the
  // directions are the same, and HiGHS's tolerances see costs of 1e-13
  // (with costs that small as they are, 0 would be its optimum).
  double largestCost = 0;
  for (int j = 0; j < n; ++j) largestCost = std::max(largestCost, std::fabs(p.cost[j]));
  const double costLift =
      largestCost > 0 && std::isfinite(largestCost)
          ? std::ldexp(1.0, std::clamp(-std::ilogb(largestCost), -1000, 1000))
          : 1.0;
  std::vector<double> cost(n), colLo(n), colHi(n);
  for (int j = 0; j < n; ++j) {
    cost[j] = sign * p.cost[j] * costLift;
    colLo[j] = std::isfinite(p.colLower[j]) ? 0.0 : -1.0;
    colHi[j] = std::isfinite(p.colUpper[j]) ? 0.0 : 1.0;
  }
  Highs h;
  Highs_setBoolOptionValue(h.get(), "output_flag", 0);
  if (s.timeLimit > 0) Highs_setDoubleOptionValue(h.get(), "time_limit", timeLeft(s));
  const int m = static_cast<int>(kept.size());
  if (Highs_passLp(h.get(), n, m, static_cast<HighsInt>(index.size()), kHighsMatrixFormatRowwise,
                   kHighsObjSenseMinimize, 0.0, cost.data(), colLo.data(), colHi.data(), lo.data(),
                   hi.data(), start.data(), index.data(), value.data()) == kHighsStatusError)
    return {};
  Highs_run(h.get());
  if (Highs_getModelStatus(h.get()) != kHighsModelStatusOptimal) return {};
  std::vector<double> d(n);
  Highs_getSolution(h.get(), d.data(), nullptr, nullptr, nullptr);
  return d;
}

std::vector<double> farkasCombination(const Problem& p, const Settings& s) {
  if (pastDeadline(s)) return {};
  const int n = p.cols(), m = p.rows();
  // Each row taken times the power of two that brings its largest entry to
  // between 1 and 2 (its multiplier brought back after), so that a row
  // times 1e-10 weighs in the program as the row itself.
  std::vector<int> unit(m, 0);
  {
    std::vector<double> most(m, 0.0);
    for (int k = 0; k < p.start[n]; ++k)
      most[p.index[k]] = std::max(most[p.index[k]], std::fabs(p.value[k]));
    for (int i = 0; i < m; ++i)
      if (most[i] > 0 && std::isfinite(most[i])) unit[i] = -std::ilogb(most[i]);
  }
  // The program's columns: y+ (rows with a lower bound), y- (rows with an
  // upper one), g+ (columns with an upper bound), g- (with a lower one),
  // then the gap t.
  std::vector<double> cost, lo, hi;
  std::vector<int> plus(m, -1), minus(m, -1), gPlus(n, -1), gMinus(n, -1);
  const auto column = [&](std::vector<int>& at, int k) {
    at[k] = static_cast<int>(cost.size());
    cost.push_back(0.0);
    lo.push_back(0.0);
    hi.push_back(INFINITY);
  };
  for (int i = 0; i < m; ++i) {
    if (std::isfinite(p.rowLower[i])) column(plus, i);
    if (std::isfinite(p.rowUpper[i])) column(minus, i);
  }
  for (int j = 0; j < n; ++j) {
    if (std::isfinite(p.colUpper[j])) column(gPlus, j);
    if (std::isfinite(p.colLower[j])) column(gMinus, j);
  }
  for (int i = 0; i < m; ++i)
    for (const int at : {plus[i], minus[i]})
      if (at >= 0) cost[at] = 1.0;
  // The rows of the program, row-wise: each column's combined coefficient
  // (y+ - y-)'A_j - g+ + g- = 0, or beyond the margin; the gap.
  std::vector<HighsInt> start{0}, index;
  std::vector<double> value, rowLo, rowHi;
  const auto entry = [&](int at, double v) {
    if (at >= 0 && v != 0) index.push_back(at), value.push_back(v);
  };
  const auto endRow = [&](double l, double h) {
    rowLo.push_back(l);
    rowHi.push_back(h);
    start.push_back(static_cast<HighsInt>(index.size()));
  };
  for (int j = 0; j < n; ++j) {
    double largest = 0;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const double a = std::ldexp(p.value[k], unit[p.index[k]]);
      entry(plus[p.index[k]], a);
      entry(minus[p.index[k]], -a);
      largest = std::max(largest, std::fabs(a));
    }
    entry(gPlus[j], -1.0);
    entry(gMinus[j], 1.0);
    const bool upper = std::isfinite(p.colUpper[j]), lower = std::isfinite(p.colLower[j]);
    const double margin = std::max(1e-6, 1e-5 * largest);
    if (lower && !upper) endRow(-INFINITY, -margin);
    else if (upper && !lower) endRow(margin, INFINITY);
    else endRow(0.0, 0.0);
  }
  // rowLow - colHigh >= 1: y+'L - y-'U - g+'u + g-'l >= 1.
  for (int i = 0; i < m; ++i) {
    entry(plus[i], std::ldexp(p.rowLower[i], unit[i]));
    entry(minus[i], -std::ldexp(p.rowUpper[i], unit[i]));
  }
  for (int j = 0; j < n; ++j) {
    entry(gPlus[j], -p.colUpper[j]);
    entry(gMinus[j], p.colLower[j]);
  }
  endRow(1.0, INFINITY);
  Highs h;
  Highs_setBoolOptionValue(h.get(), "output_flag", 0);
  Highs_setDoubleOptionValue(h.get(), "small_matrix_value", kEngineSmall);
  if (s.timeLimit > 0) Highs_setDoubleOptionValue(h.get(), "time_limit", timeLeft(s));
  const int cols = static_cast<int>(cost.size()), rows = static_cast<int>(rowLo.size());
  if (Highs_passLp(h.get(), cols, rows, static_cast<HighsInt>(index.size()),
                   kHighsMatrixFormatRowwise, kHighsObjSenseMinimize, 0.0, cost.data(), lo.data(),
                   hi.data(), rowLo.data(), rowHi.data(), start.data(), index.data(),
                   value.data()) == kHighsStatusError)
    return {};
  Highs_run(h.get());
  if (Highs_getModelStatus(h.get()) != kHighsModelStatusOptimal) return {};
  std::vector<double> x(cols);
  Highs_getSolution(h.get(), x.data(), nullptr, nullptr, nullptr);
  std::vector<double> y(m, 0.0);
  for (int i = 0; i < m; ++i)
    y[i] = std::ldexp((plus[i] >= 0 ? x[plus[i]] : 0.0) - (minus[i] >= 0 ? x[minus[i]] : 0.0),
                      unit[i]);
  return y;
}

}  // namespace pelmora
