// The optimality conditions of a point of a linear or convex quadratic
// model (Optimality.h). Every sum runs in long double over the model's own
// coefficients; each reduced cost is judged against the terms of the data
// it is made of, so a dual of 2e-9 on a row with a coefficient of 1e9
// counts for what it does to a reduced cost (2), not for its own
// smallness.

#include "Optimality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Certificates.h"
#include "PointCheck.h"
#include "Polish.h"
#include "Verdict.h"

namespace pelmora {

namespace {

// A reduced cost of the wrong sign is noise within kDual of the terms of
// the data that make it up (the column's cost and its entries times the
// rows' duals), and within kRound of the column's entries times the
// largest dual (the rounding of the duals an engine computes together).
constexpr long double kDual = 1e-6L;
constexpr long double kRound = 1e-14L;
// A reduced cost that gains no more than this fraction of the objective's
// scale by the data before its column meets a bound, or its own curvature
// stops it, is noise: the optimum is proven to that fraction (an interior
// point method leaves a column about 1e-8 off a bound it does not touch).
// Below the scale, a gain is noise only within the rounding of the
// objective's smallest data term (kUnit of it): an objective of 1e-7 is
// judged at its own size, not against 1.
constexpr long double kNoise = 1e-8L;
constexpr long double kUnit = 0x1p-52L;
// The duals prove an optimum only where what they leave between the point
// and the rows' bounds is within this fraction of the objective's scale.
constexpr long double kGap = 1e-7L;
// A column beyond this magnitude with no bound ahead, along which the
// objective still falls at all (by more than this fraction of its terms),
// is no optimum's.
constexpr long double kFarOut = 1e-12L;

std::string number(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10Lg", v);
  return text;
}

// Whether v lies at a finite bound b, within the tolerance of the point
// check for a value of that size (unit: a column's 1, a row's floor).
bool at(long double v, double b, long double size, long double unit = 1.0L) {
  if (!std::isfinite(b)) return false;
  const long double scale = std::max({unit, std::fabs(static_cast<long double>(b)), size});
  return std::fabs(v - b) <= 1e-6L * scale;
}

// (Qz)_j over the whole symmetric Q from its lower triangle, with the sum
// of the terms' magnitudes; both empty for a linear objective. Each sum is
// taken in long double with its rounding carried (within 2^-62 of the
// terms' magnitudes: each product rounded once, the additions' errors kept
// apart), so within 2^-38 of itself; where its terms cancel to less than
// 2^-24 of their magnitudes (terms far out that cancel to what is left of
// them), it is taken again exactly.
void hessianTimes(const Problem& p, const std::vector<double>& z, std::vector<long double>& out,
                  std::vector<long double>& size) {
  out.clear();
  size.clear();
  if (p.qStart.empty()) return;
  const int n = p.cols();
  std::vector<long double> carry(n, 0.0L);
  out.assign(n, 0.0L);
  size.assign(n, 0.0L);
  const auto add = [&](int i, long double a) {
    const long double t = out[i] + a;
    carry[i] += std::fabs(out[i]) >= std::fabs(a) ? (out[i] - t) + a : (a - t) + out[i];
    out[i] = t;
    size[i] += std::fabs(a);
  };
  for (int j = 0; j < n; ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      const long double q = p.qValue[k];
      add(i, q * z[j]);
      if (i != j) add(j, q * z[i]);
    }
  std::vector<char> exact(n, 0);
  bool any = false;
  for (int j = 0; j < n; ++j) {
    out[j] += carry[j];
    if (size[j] != 0 && !(std::fabs(out[j]) >= std::ldexp(size[j], -24) && std::isfinite(size[j])))
      exact[j] = any = true;
  }
  if (!any) return;
  std::vector<ExactSum> sums(n);
  for (int j = 0; j < n; ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      if (exact[i]) sums[i].addProduct(p.qValue[k], z[j]);
      if (i != j && exact[j]) sums[j].addProduct(p.qValue[k], z[i]);
    }
  for (int j = 0; j < n; ++j)
    if (exact[j]) out[j] = sums[j].value();
}

// Columns off their bounds whose reduced costs are checked together: a
// dense system of this many at most.
constexpr int kJointLimit = 200;

// Why the reduced costs r of the columns their own curvature excused one by
// one (each with its room) still gain more than noise together, the
// columns marked free moving with them; empty when they do not. Each
// column's curvature holds it alone, but another column of a square it is
// in can follow it: together they gain no more than 1/2 r'Q^-1 r over the
// free columns (Q in the form of a minimum), nor more than each rate times
// its room; along a direction Q leaves flat (r not in its range) only the
// latter bounds it.
std::string jointFailure(const Problem& p, const std::vector<long double>& r,
                         const std::vector<long double>& room, const std::vector<char>& movable,
                         long double noise) {
  const int n = p.cols();
  const long double sigma = p.maximise ? -1.0L : 1.0L;
  std::vector<int> place(n, -1), cols;
  long double linear = 0;
  int first = -1;
  for (int j = 0; j < n; ++j) {
    if (r[j] != 0) {
      linear += std::fabs(r[j]) * room[j];
      if (first < 0) first = j;
    }
    if (!movable[j]) continue;
    place[j] = static_cast<int>(cols.size());
    cols.push_back(j);
  }
  if (!(linear > noise) || static_cast<int>(cols.size()) > kJointLimit) return "";
  const int size = static_cast<int>(cols.size());
  std::vector<long double> q(static_cast<std::size_t>(size) * size, 0.0L), rhs(size, 0.0L), z;
  for (const int j : cols)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      if (place[i] < 0) continue;
      q[static_cast<std::size_t>(place[i]) * size + place[j]] += sigma * p.qValue[k];
      if (i != j) q[static_cast<std::size_t>(place[j]) * size + place[i]] += sigma * p.qValue[k];
    }
  for (const int j : cols) rhs[place[j]] = -r[j];
  long double gain = linear;
  if (solveDense(q, rhs, size, z)) {
    long double quadratic = 0;
    for (const int j : cols) quadratic -= r[j] * z[place[j]] / 2;
    gain = std::min(gain, std::fabs(quadratic));
  }
  if (!(gain > noise)) return "";
  return "the reduced costs of the columns off their bounds gain " + number(gain) +
         " together (column " + columnName(p, first) + " first), more than " + number(noise) +
         ", along a direction the quadratic part is flat or shallow in";
}

// Why the columns marked hidden (whose reduced cost the rounding of the
// point hides) and the columns free to move that the quadratic part joins
// them to (off their bounds, or hidden too) still gain more than noise
// together along a direction the quadratic part is flat in (Qd = 0: each
// square's form as written kept constant, else Q's own rows), empty when
// they do not. Along such a direction the objective's rate is (c - A'y).d exactly,
// whatever rounding the point carries: the Hessian's terms at the point,
// which a reduced cost beside them cannot be told from, drop out. The part
// g of h = c - A'y in the flat space gains no more than |g_j| times each
// column's room in the direction -g takes it (the rows the duals hold
// only slow it); where that is more than noise, -g is the direction.
std::string flatFailure(const Problem& p, const std::vector<long double>& h,
                        const std::vector<long double>& hSize, const std::vector<double>& x,
                        const std::vector<char>& hidden, const std::vector<char>& unfixed,
                        long double noise, Improving& found) {
  const int n = p.cols();
  // The columns joined by the Hessian's entries (and the squares' forms),
  // from the hidden ones over the free ones: the Hessian is block diagonal
  // in the groups they make, and so is its flat space.
  std::vector<std::vector<int>> next(n);
  for (int j = 0; j < n; ++j)
    for (int t = p.qStart[j]; t < p.qStart[j + 1]; ++t)
      if (p.qIndex[t] != j) next[j].push_back(p.qIndex[t]), next[p.qIndex[t]].push_back(j);
  for (const Problem::Square& q : p.squares)
    for (std::size_t t = 1; t < q.cols.size(); ++t)
      next[q.cols[0]].push_back(q.cols[t]), next[q.cols[t]].push_back(q.cols[0]);
  std::vector<int> place(n, -1), cols;
  for (int j = 0; j < n; ++j)
    if (hidden[j]) place[j] = static_cast<int>(cols.size()), cols.push_back(j);
  for (std::size_t s = 0; s < cols.size() && cols.size() <= kJointLimit; ++s)
    for (const int i : next[cols[s]])
      if (unfixed[i] && place[i] < 0) place[i] = static_cast<int>(cols.size()), cols.push_back(i);
  const int k = static_cast<int>(cols.size());
  if (k == 0 || k > kJointLimit) return "";
  // A form with a single column of the group (a square of the column
  // alone, or a row of Q with only its diagonal entry there) holds that
  // column on every flat direction: where every column is held so, there
  // is none, and the elimination below is spared.
  {
    std::vector<char> held(k, 0);
    const auto hold = [&](const std::vector<std::pair<int, double>>& entries) {
      int only = -1, count = 0;
      for (const auto& [j, v] : entries)
        if (place[j] >= 0 && v != 0 && only != place[j]) only = place[j], ++count;
      if (count == 1) held[only] = 1;
    };
    if (!p.squares.empty()) {
      for (const Problem::Square& q : p.squares) {
        std::vector<std::pair<int, double>> entries;
        for (std::size_t t = 0; t < q.cols.size(); ++t) entries.push_back({q.cols[t], q.coefs[t]});
        hold(entries);
      }
    } else {
      std::vector<std::vector<std::pair<int, double>>> rows(k);
      for (const int j : cols)
        for (int t = p.qStart[j]; t < p.qStart[j + 1]; ++t) {
          const int i = p.qIndex[t];
          if (place[i] < 0) continue;
          rows[place[i]].push_back({j, p.qValue[t]});
          if (i != j) rows[place[j]].push_back({i, p.qValue[t]});
        }
      for (const auto& row : rows) hold(row);
    }
    if (std::all_of(held.begin(), held.end(), [](char c) { return c != 0; })) return "";
  }
  // The forms the flat directions keep at 0, each by its largest entry.
  std::vector<std::vector<long double>> forms;
  const auto keep = [&](std::vector<long double> row) {
    long double most = 0;
    for (const long double v : row) most = std::max(most, std::fabs(v));
    if (!(most > 0) || !std::isfinite(most)) return;
    for (long double& v : row) v /= most;
    forms.push_back(std::move(row));
  };
  if (!p.squares.empty()) {
    for (const Problem::Square& q : p.squares) {
      std::vector<long double> row(k, 0.0L);
      for (std::size_t t = 0; t < q.cols.size(); ++t)
        if (place[q.cols[t]] >= 0) row[place[q.cols[t]]] += q.coefs[t];
      keep(std::move(row));
    }
  } else {
    std::vector<std::vector<long double>> rows(k, std::vector<long double>(k, 0.0L));
    for (const int j : cols)
      for (int t = p.qStart[j]; t < p.qStart[j + 1]; ++t) {
        const int i = p.qIndex[t];
        if (place[i] < 0) continue;
        rows[place[i]][place[j]] = p.qValue[t];
        rows[place[j]][place[i]] = p.qValue[t];
      }
    for (auto& row : rows) keep(std::move(row));
  }
  // The forms brought to reduced echelon form by complete pivoting; an
  // entry within rounding of the forms' unit entries is 0.
  constexpr long double kZero = 1e-12L;
  const int rows = static_cast<int>(forms.size());
  std::vector<int> pivotOf(k, -1);
  int rank = 0;
  for (; rank < rows; ++rank) {
    int bi = -1, bj = -1;
    long double best = kZero;
    for (int i = rank; i < rows; ++i)
      for (int j = 0; j < k; ++j)
        if (pivotOf[j] < 0 && std::fabs(forms[i][j]) > best) best = std::fabs(forms[i][j]), bi = i, bj = j;
    if (bi < 0) break;
    std::swap(forms[rank], forms[bi]);
    const long double pv = forms[rank][bj];
    for (long double& v : forms[rank]) v /= pv;
    for (int i = 0; i < rows; ++i) {
      if (i == rank || forms[i][bj] == 0) continue;
      const long double f = forms[i][bj];
      for (int j = 0; j < k; ++j) forms[i][j] -= f * forms[rank][j];
    }
    pivotOf[bj] = rank;
  }
  if (rank >= k) return "";
  // An orthonormal basis of the flat space (each free column's direction,
  // orthogonalised twice), and g, h's part in it.
  std::vector<std::vector<long double>> basis;
  for (int f = 0; f < k; ++f) {
    if (pivotOf[f] >= 0) continue;
    std::vector<long double> v(k, 0.0L);
    v[f] = 1;
    for (int j = 0; j < k; ++j)
      if (pivotOf[j] >= 0) v[j] = -forms[pivotOf[j]][f];
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& b : basis) {
        long double dot = 0;
        for (int j = 0; j < k; ++j) dot += b[j] * v[j];
        for (int j = 0; j < k; ++j) v[j] -= dot * b[j];
      }
    long double norm = 0;
    for (const long double e : v) norm += e * e;
    norm = std::sqrt(norm);
    if (!(norm > kZero)) continue;
    for (long double& e : v) e /= norm;
    basis.push_back(std::move(v));
  }
  std::vector<long double> g(k, 0.0L);
  long double largest = 0;
  for (const int j : cols) largest = std::max(largest, hSize[j]);
  for (const auto& b : basis) {
    long double dot = 0;
    for (int s = 0; s < k; ++s) dot += b[s] * h[cols[s]];
    for (int s = 0; s < k; ++s) g[s] += dot * b[s];
  }
  long double gain = 0;
  int first = -1;
  for (int s = 0; s < k; ++s) {
    const int j = cols[s];
    // What is left of the projection's rounding is no rate; a column
    // without a bound ahead counts only beyond the tolerance of its data.
    if (!(std::fabs(g[s]) > 64 * kUnit * largest)) {
      g[s] = 0;
      continue;
    }
    const double bound = g[s] > 0 ? p.colLower[j] : p.colUpper[j];
    if (!std::isfinite(bound) && !(std::fabs(g[s]) > kFarOut * hSize[j])) continue;
    const long double room =
        std::isfinite(bound) ? std::fabs(static_cast<long double>(bound) - x[j]) : INFINITY;
    gain += std::fabs(g[s]) * room;
    if (first < 0 || !std::isfinite(room)) first = j;
  }
  if (!(gain > noise)) return "";
  found = Improving{first, g[place[first]] > 0 ? -1 : 1, !std::isfinite(gain), {}};
  if (!found.open) {
    found.along.assign(n, 0.0);
    for (int s = 0; s < k; ++s) found.along[cols[s]] = static_cast<double>(-g[s]);
  }
  return "the costs of the columns off their bounds gain up to " + number(gain) +
         " (column " + columnName(p, first) + " first), more than " + number(noise) +
         ", along a direction the quadratic part is flat in";
}
}  // namespace

std::string optimalityFailure(const Problem& p, const std::vector<double>& x,
                              const std::vector<double>& y, Improving& found) {
  found = Improving{};
  const int n = p.cols(), m = p.rows();
  if (static_cast<int>(y.size()) != m) return "no dual values";
  // A NaN would fail every comparison below and so pass them all.
  if (!std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); }))
    return "the duals are not finite";
  // In the form of a minimum: costs, Hessian and duals times sigma.
  const long double sigma = p.maximise ? -1.0L : 1.0L;
  std::vector<long double> activity(m, 0.0L), rowSize(m, 0.0L), rowUnit(m, 0.0L);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const long double t = static_cast<long double>(p.value[k]) * x[j];
      activity[p.index[k]] += t;
      rowSize[p.index[k]] += std::fabs(t);
      if (!p.integer[j])
        rowUnit[p.index[k]] += rowFloor(std::fabs(p.value[k]) * std::max(1.0, std::fabs(x[j])));
    }
  // The duals each row's position allows: one of a row off its bounds, or
  // of the sign its bound does not allow, is taken as 0 (what it did to the
  // reduced costs shows below).
  std::vector<long double> dual(m), dropped(m, 0.0L);
  for (int i = 0; i < m; ++i) {
    long double v = sigma * static_cast<long double>(y[i]);
    if ((v > 0 && !at(activity[i], p.rowLower[i], rowSize[i], rowUnit[i])) ||
        (v < 0 && !at(activity[i], p.rowUpper[i], rowSize[i], rowUnit[i])))
      dropped[i] = v, v = 0;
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
  // made of: its constant, each cost times its column's value held within
  // the column's finite bounds, the most a cost can gain against its
  // column's own curvature within its bounds, and the rows' bounds times their
  // duals. Nothing in it grows with the point beyond the data: a column far
  // out along a ray gains no weight for its distance, and a bound the point
  // does not reach (1e9 on a column at 2) none for its size.
  long double scale = std::fabs(static_cast<long double>(p.offset)), largestDual = 0;
  // The rounding of the smallest nonzero term of the objective's data (its
  // constant, costs and Hessian entries, and the terms of the scale).
  long double least = INFINITY;
  const auto term = [&](long double t) {
    t = std::fabs(t);
    if (t > 0) least = std::min(least, t);
    return t;
  };
  term(p.offset);
  for (const double q : p.qValue) term(q);
  for (int i = 0; i < m; ++i) largestDual = std::max(largestDual, std::fabs(dual[i]));
  for (int j = 0; j < n; ++j) {
    const long double c = term(p.cost[j]);
    long double reach = 0;
    for (const double b : {p.colLower[j], p.colUpper[j]})
      if (std::isfinite(b)) reach = std::max(reach, std::fabs(static_cast<long double>(b)));
    reach = std::min(reach, std::fabs(static_cast<long double>(x[j])));
    // The least of the column's own part c t + q t^2 / 2 within its bounds.
    long double own = 0;
    if (curvature[j] > 0 && p.colLower[j] <= p.colUpper[j]) {
      const long double sc = sigma * p.cost[j], q = curvature[j];
      const long double t = std::clamp(-sc / q, static_cast<long double>(p.colLower[j]),
                                       static_cast<long double>(p.colUpper[j]));
      own = sc * t + q * t * t / 2;
    }
    scale += term(c * reach) + term(own);
  }
  for (int i = 0; i < m; ++i) {
    const double b = dual[i] > 0 ? p.rowLower[i] : dual[i] < 0 ? p.rowUpper[i] : 0.0;
    if (std::isfinite(b)) scale += term(dual[i] * b);
  }
  const long double floor = std::isfinite(least) ? kUnit * least : 0.0L;
  std::string first;
  // The columns whose gain their own curvature made noise: the reduced
  // cost and the room in its direction, for the check of them together.
  std::vector<long double> excused(n, 0.0L), excusedRoom(n, 0.0L);
  std::vector<char> movable(n, 0);
  bool anyExcused = false;
  // Each column's cost less its entries times the duals (the reduced cost
  // without the Hessian's terms), with the size of its terms, and whether
  // a reduced cost the rounding of the Hessian's terms at the point hides
  // could gain more than noise over its column's room.
  std::vector<long double> flatRate(n, 0.0L), flatSize(n, 0.0L);
  std::vector<char> flat(n, 0);
  bool anyHidden = false;
  for (int j = 0; j < n; ++j) {
    long double d = sigma * static_cast<long double>(p.cost[j]) + (quadratic ? sigma * qx[j] : 0);
    // The terms of the data: the cost and the entries times the duals; the
    // Hessian's terms grow with the point and count only for the rounding.
    long double size = std::fabs(static_cast<long double>(p.cost[j])), entries = 0, left = 0;
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const long double t = static_cast<long double>(p.value[k]) * dual[p.index[k]];
      d -= t;
      size += std::fabs(t);
      entries += std::fabs(static_cast<long double>(p.value[k]));
      left += std::fabs(static_cast<long double>(p.value[k]) * dropped[p.index[k]]);
    }
    const long double rounding = kRound * largestDual * entries;
    const long double tol = kDual * size + rounding;
    if (quadratic) flatRate[j] = d - sigma * qx[j], flatSize[j] = size;
    const bool atLower = at(x[j], p.colLower[j], 0.0L);
    const bool atUpper = at(x[j], p.colUpper[j], 0.0L);
    movable[j] = !atLower && !atUpper;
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
      long double gain = q > 0 && rate / q <= room ? rate * rate / (2 * q)
                         : std::isfinite(room)     ? rate * room - q * room * room / 2
                                                   : INFINITY;
      // What a dual taken as 0 leaves the column counts over its whole room:
      // its own curvature does not stop a move the other columns of a square
      // it is in can follow (a flat direction).
      if (left > tol) gain = std::max(gain, std::min(rate, left) * room);
      if (gain <= std::max(kNoise * scale, floor)) {
        if (q > 0) excused[j] = d, excusedRoom[j] = room, movable[j] = 1, anyExcused = true;
        improving = 0;
      }
    }
    // A reduced cost of a column with a cost in a quadratic objective that
    // is noise by the data or gains nothing against its own curvature
    // still counts where it can gain more than noise over the column's
    // room: a cost of 4e-9 beside one of 4e-3 (a square's) moves its
    // column along a flat direction of the squares, where its own
    // curvature does not stop it, by what may be all of a small objective.
    // The answer is not proven.
    if (improving == 0 && found.column < 0 && quadratic && p.cost[j] != 0 &&
        std::fabs(d) > rounding + 64 * kUnit * (size + qxSize[j])) {
      const int way = d < 0 ? 1 : -1;
      const double bound = way > 0 ? p.colUpper[j] : p.colLower[j];
      const long double room =
          std::isfinite(bound) ? std::fabs(static_cast<long double>(bound) - x[j]) : 0.0L;
      if (!(way > 0 ? atUpper : atLower) && std::fabs(d) * room > std::max(kGap * scale, floor)) {
        found = Improving{j, way, false, {}};
        first = "the reduced cost of column " + columnName(p, j) + " is " + number(sigma * d) +
                " at " + number(x[j]) + " (terms of " + number(size) + "), worth " +
                number(std::fabs(d) * room) + " over its room of " + number(room) +
                " against the objective's scale of " + number(scale);
      }
    }
    // A reduced cost within the rounding of the Hessian's terms at the
    // point (a point of 1e7 carries 1e-9 of rounding, times the Hessian)
    // says nothing of a direction the quadratic part is flat in, along
    // which such a column may still gain over its room: that is checked
    // below.
    if (improving == 0 && quadratic && qxSize[j] > 0) {
      const long double hidden = rounding + 64 * kUnit * (size + qxSize[j]);
      // The room toward its finite bounds (a column with no bound on a
      // side is taken below).
      long double room = 0;
      for (const double b : {p.colLower[j], p.colUpper[j]})
        if (std::isfinite(b)) room = std::max(room, std::fabs(static_cast<long double>(b) - x[j]));
      // A column at a bound counts too: a flat direction may take it off.
      if (std::fabs(d) <= hidden && hidden * room > std::max(kNoise * scale, floor)) {
        flat[j] = 1;
        anyHidden = true;
      }
      // A reduced cost within the tolerance of its data on a column with no
      // bound ahead (where the rounding hides it, either side may be
      // ahead): its own curvature holds it, but along a direction the
      // quadratic part is flat in nothing may (the square of x - z beside
      // the costs 1 and -0.99999999 falls without end along (1, 1)).
      const double ahead = d < 0 ? p.colUpper[j] : p.colLower[j];
      const bool open = std::fabs(d) <= hidden
                            ? !std::isfinite(p.colLower[j]) || !std::isfinite(p.colUpper[j])
                            : std::fabs(d) > kFarOut * size && !std::isfinite(ahead);
      if (open) {
        flat[j] = 1;
        anyHidden = true;
      }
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
      found = Improving{j, improving, open, {}};
      first = "the reduced cost of column " + columnName(p, j) + " is " + number(sigma * d) +
              " at " + number(x[j]) + " (terms of " + number(size) +
              "), so the objective still improves as it " + (improving > 0 ? "rises" : "falls");
    }
    if (open) break;
  }
  if (!first.empty()) return first;
  if (anyExcused)
    if (std::string together = jointFailure(p, excused, excusedRoom, movable,
                                            std::max(kNoise * scale, floor));
        !together.empty())
      return together;
  if (anyHidden) {
    std::vector<char> unfixed(n);
    for (int j = 0; j < n; ++j) unfixed[j] = flat[j] || movable[j];
    if (std::string why = flatFailure(p, flatRate, flatSize, x, flat, unfixed,
                                      std::max(kNoise * scale, floor), found);
        !why.empty())
      return why;
  }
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
  if (gap > std::max(kGap * scale, floor))
    return "the duals leave a gap of " + number(gap) + " against the objective's scale of " +
           number(scale) + " (row " + rowName(p, widest) + " lies " +
           number(activity[widest] - (dual[widest] > 0 ? p.rowLower[widest]
                                                         : p.rowUpper[widest])) +
           " off its bound)";
  return "";
}

}  // namespace pelmora
