// The Newton step on the active set of a quadratic problem's answer
// (Polish.h).

#include "Polish.h"

#include <algorithm>
#include <cmath>

namespace pelmora {

namespace {

// Whether v lies at the finite bound b within the point check's tolerance
// (an interior point method stops that near the bounds it holds).
bool near(long double v, double b) {
  if (!std::isfinite(b)) return false;
  const long double scale = std::max({1.0L, std::fabs(static_cast<long double>(b)), std::fabs(v)});
  return std::fabs(v - b) <= 1e-6L * scale;
}

}  // namespace

bool solveDense(std::vector<long double>& m, std::vector<long double>& r, int n,
                std::vector<long double>& z) {
  std::vector<int> colOf(n);
  for (int k = 0; k < n; ++k) colOf[k] = k;
  long double largest = 0, rhs = 0;
  for (const long double v : m) largest = std::max(largest, std::fabs(v));
  for (const long double v : r) rhs = std::max(rhs, std::fabs(v));
  const long double tiny = 1e-15L * largest;
  int rank = 0;
  for (; rank < n; ++rank) {
    int pr = -1, pc = -1;
    long double best = tiny;
    for (int i = rank; i < n; ++i)
      for (int j = rank; j < n; ++j)
        if (std::fabs(m[i * n + j]) > best) best = std::fabs(m[i * n + j]), pr = i, pc = j;
    if (pr < 0) break;
    if (pr != rank) {
      for (int j = 0; j < n; ++j) std::swap(m[pr * n + j], m[rank * n + j]);
      std::swap(r[pr], r[rank]);
    }
    if (pc != rank) {
      for (int i = 0; i < n; ++i) std::swap(m[i * n + pc], m[i * n + rank]);
      std::swap(colOf[pc], colOf[rank]);
    }
    const long double pivot = m[rank * n + rank];
    for (int i = rank + 1; i < n; ++i) {
      const long double f = m[i * n + rank] / pivot;
      if (f == 0) continue;
      for (int j = rank; j < n; ++j) m[i * n + j] -= f * m[rank * n + j];
      r[i] -= f * r[rank];
    }
  }
  for (int i = rank; i < n; ++i)
    if (std::fabs(r[i]) > 1e-12L * std::max(rhs, 1e-300L)) return false;
  std::vector<long double> w(n, 0.0L);
  for (int i = rank - 1; i >= 0; --i) {
    long double v = r[i];
    for (int j = i + 1; j < rank; ++j) v -= m[i * n + j] * w[j];
    w[i] = v / m[i * n + i];
  }
  z.assign(n, 0.0L);
  for (int k = 0; k < n; ++k) z[colOf[k]] = w[k];
  return true;
}

namespace {

// The active set of a step: each column's bound it is held at (-1 lower,
// 1 upper, 0 none), each row's (the same).
struct Active {
  std::vector<int> column, row;
};

// The step from x with the active set held: the point and the rows' duals
// (in the form of a minimum); nothing when the system is too large or
// inconsistent.
std::optional<Answer> stepOn(const Problem& p, const std::vector<double>& x, const Active& a) {
  const int n = p.cols(), m = p.rows();
  const long double sigma = p.maximise ? -1.0L : 1.0L;
  std::vector<int> place(n, -1), moving;
  std::vector<double> fixed = x;
  for (int j = 0; j < n; ++j) {
    if (a.column[j] != 0) {
      fixed[j] = a.column[j] < 0 ? p.colLower[j] : p.colUpper[j];
      continue;
    }
    place[j] = static_cast<int>(moving.size());
    moving.push_back(j);
  }
  std::vector<long double> activity(m, 0.0L);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k)
      activity[p.index[k]] += static_cast<long double>(p.value[k]) * fixed[j];
  std::vector<int> tight, rowPlace(m, -1);
  for (int i = 0; i < m; ++i) {
    if (a.row[i] == 0) continue;
    rowPlace[i] = static_cast<int>(moving.size() + tight.size());
    tight.push_back(i);
  }
  const int size = static_cast<int>(moving.size() + tight.size());
  if (size == 0 || size > kPolishLimit) return std::nullopt;
  // The gradient at the point with its fixed columns at their bounds.
  std::vector<long double> grad(n);
  for (int j = 0; j < n; ++j) grad[j] = sigma * p.cost[j];
  std::vector<long double> kkt(static_cast<std::size_t>(size) * size, 0.0L), rhs(size, 0.0L);
  for (int j = 0; j < n; ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      const long double q = sigma * p.qValue[k];
      grad[i] += q * fixed[j];
      if (i != j) grad[j] += q * fixed[i];
      if (place[i] >= 0 && place[j] >= 0) {
        kkt[static_cast<std::size_t>(place[i]) * size + place[j]] += q;
        if (i != j) kkt[static_cast<std::size_t>(place[j]) * size + place[i]] += q;
      }
    }
  //  [ Q_FF  -A_TF' ] [dx]   [ -g_F        ]
  //  [ A_TF    0    ] [y ] = [ b_T - A_T x ]
  for (const int j : moving) {
    rhs[place[j]] = -grad[j];
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      const int r = rowPlace[p.index[k]];
      if (r < 0) continue;
      kkt[static_cast<std::size_t>(place[j]) * size + r] = -p.value[k];
      kkt[static_cast<std::size_t>(r) * size + place[j]] = p.value[k];
    }
  }
  for (const int i : tight)
    rhs[rowPlace[i]] = (a.row[i] < 0 ? p.rowLower[i] : p.rowUpper[i]) - activity[i];
  std::vector<long double> z;
  if (!solveDense(kkt, rhs, size, z)) return std::nullopt;
  Answer out;
  out.claim = Answer::kOptimal;
  out.x = fixed;
  for (const int j : moving) {
    const long double v = fixed[j] + z[place[j]];
    if (!std::isfinite(v)) return std::nullopt;
    out.x[j] = static_cast<double>(v);
  }
  out.y.assign(m, 0.0);
  for (const int i : tight) out.y[i] = static_cast<double>(z[rowPlace[i]]);
  return out;
}

}  // namespace

std::optional<Answer> polished(const Problem& p, const Answer& answer) {
  const int n = p.cols(), m = p.rows();
  if (p.qStart.empty() || static_cast<int>(answer.x.size()) != n ||
      static_cast<int>(answer.y.size()) != m)
    return std::nullopt;
  const std::vector<double>& x = answer.x;
  const long double sigma = p.maximise ? -1.0L : 1.0L;
  // The columns at a bound stay there; the rows at one with a dual of its
  // sign (and the equations) are held there.
  Active a{std::vector<int>(n, 0), std::vector<int>(m, 0)};
  for (int j = 0; j < n; ++j)
    a.column[j] = near(x[j], p.colLower[j]) ? -1 : near(x[j], p.colUpper[j]) ? 1 : 0;
  std::vector<long double> activity(m, 0.0L);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k)
      activity[p.index[k]] += static_cast<long double>(p.value[k]) * x[j];
  for (int i = 0; i < m; ++i) {
    const long double dual = sigma * answer.y[i];
    if (p.rowLower[i] == p.rowUpper[i] && near(activity[i], p.rowLower[i])) a.row[i] = -1;
    else if (dual > 0 && near(activity[i], p.rowLower[i])) a.row[i] = -1;
    else if (dual < 0 && near(activity[i], p.rowUpper[i])) a.row[i] = 1;
  }
  // A few turns of an active-set method from there: a column the step takes
  // past a bound is held at it, a row it takes past one is held at it, and
  // an inequality whose dual takes the wrong sign is let go.
  for (int turn = 0; turn < 8; ++turn) {
    std::optional<Answer> out = stepOn(p, x, a);
    if (!out) return std::nullopt;
    bool changed = false;
    for (int j = 0; j < n; ++j) {
      if (a.column[j] != 0) continue;
      const double v = out->x[j];
      if (v < p.colLower[j] && !near(v, p.colLower[j])) a.column[j] = -1, changed = true;
      else if (v > p.colUpper[j] && !near(v, p.colUpper[j])) a.column[j] = 1, changed = true;
    }
    std::vector<long double> at(m, 0.0L);
    for (int j = 0; j < n; ++j)
      for (int k = p.start[j]; k < p.start[j + 1]; ++k)
        at[p.index[k]] += static_cast<long double>(p.value[k]) * out->x[j];
    for (int i = 0; i < m; ++i) {
      if (a.row[i] == 0) {
        if (at[i] < p.rowLower[i] && !near(at[i], p.rowLower[i])) a.row[i] = -1, changed = true;
        else if (at[i] > p.rowUpper[i] && !near(at[i], p.rowUpper[i])) a.row[i] = 1, changed = true;
      } else if (p.rowLower[i] != p.rowUpper[i] && out->y[i] * a.row[i] > 0) {
        a.row[i] = 0;
        changed = true;
      }
    }
    if (!changed) {
      for (double& y : out->y) y = static_cast<double>(sigma * y);
      return out;
    }
  }
  return std::nullopt;
}

}  // namespace pelmora
