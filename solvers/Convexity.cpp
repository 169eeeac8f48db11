#include "Convexity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

namespace pelmora {

namespace {

// Pivots within this of zero (on the matrix scaled to a unit diagonal) are
// zero; entries left beside a zero pivot must be within its square root.
constexpr double kPivotTolerance = 1e-9;
// An entry within this fraction of the largest entry of its own row and of
// its own column is rounding (what is left of terms that cancel).
constexpr double kRounding = 1e-14;
// Groups of at most this many columns are factored as dense matrices.
constexpr int kDenseLimit = 1500;
// The updates a sparse factorisation may make before it gives up.
constexpr std::int64_t kWorkLimit = 200000000;

struct Entry {
  int row, col;  // row > col
  double value;
};

int root(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Whether the scaled matrix of one group of m columns is v v' with v of
// entries +-1: every entry below the diagonal is there and is +-1, its sign
// the product of its row's and column's. The square of a sum (sum_i a_i
// x_i)^2 expanded is such a matrix: semidefinite, known so at the cost of
// reading it once rather than factoring it.
bool rankOne(int m, const std::vector<Entry>& entries) {
  if (static_cast<std::int64_t>(entries.size()) !=
      static_cast<std::int64_t>(m) * (m - 1) / 2)
    return false;
  std::vector<double> sign(m, 0.0);
  sign[0] = 1.0;
  for (const Entry& e : entries)
    if (e.col == 0) sign[e.row] = e.value > 0 ? 1.0 : -1.0;
  for (const Entry& e : entries)
    if (sign[e.row] == 0.0 || std::fabs(e.value - sign[e.row] * sign[e.col]) > kPivotTolerance)
      return false;
  return true;
}

// Dense L D L' of the scaled matrix of one group of m columns (its entries
// below the diagonal by position within the group).
Curvature denseFactor(int m, const std::vector<Entry>& entries,
                      const std::function<bool()>& stop) {
  std::vector<double> a(static_cast<std::size_t>(m) * m, 0.0);
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * m + j]; };
  for (int k = 0; k < m; ++k) at(k, k) = 1.0;
  // The lower triangle only: row > column.
  for (const Entry& e : entries) at(e.row, e.col) += e.value;
  const double offTolerance = std::sqrt(kPivotTolerance);
  for (int k = 0; k < m; ++k) {
    if (stop && k % 64 == 63 && stop()) return Curvature::kUnknown;
    const double p = at(k, k);
    if (p < -kPivotTolerance) return Curvature::kIndefinite;
    if (p <= kPivotTolerance) {
      for (int i = k + 1; i < m; ++i)
        if (std::fabs(at(i, k)) > offTolerance) return Curvature::kIndefinite;
      continue;
    }
    for (int i = k + 1; i < m; ++i) {
      const double f = at(i, k) / p;
      if (f == 0.0) continue;
      for (int j = k + 1; j <= i; ++j) at(i, j) -= f * at(j, k);
    }
  }
  return Curvature::kSemidefinite;
}

// Sparse L D L' of one group, pivots of fewest entries first.
Curvature sparseFactor(int m, const std::vector<Entry>& entries,
                       const std::function<bool()>& stop) {
  std::vector<std::unordered_map<int, double>> adj(m);
  std::vector<double> diag(m, 1.0);
  for (const Entry& e : entries) {
    adj[e.row][e.col] += e.value;
    adj[e.col][e.row] += e.value;
  }
  std::set<std::pair<std::size_t, int>> order;
  for (int i = 0; i < m; ++i) order.insert({adj[i].size(), i});
  const double offTolerance = std::sqrt(kPivotTolerance);
  std::int64_t work = 0;
  for (int step = 0; !order.empty(); ++step) {
    if (stop && step % 256 == 255 && stop()) return Curvature::kUnknown;
    const int k = order.begin()->second;
    order.erase(order.begin());
    const double p = diag[k];
    std::vector<std::pair<int, double>> row(adj[k].begin(), adj[k].end());
    adj[k].clear();
    for (const auto& [i, v] : row) {
      order.erase({adj[i].size(), i});
      adj[i].erase(k);
    }
    if (p < -kPivotTolerance) return Curvature::kIndefinite;
    if (p <= kPivotTolerance) {
      for (const auto& [i, v] : row)
        if (std::fabs(v) > offTolerance) return Curvature::kIndefinite;
    } else {
      work += static_cast<std::int64_t>(row.size()) * static_cast<std::int64_t>(row.size());
      if (work > kWorkLimit) return Curvature::kUnknown;
      for (std::size_t s = 0; s < row.size(); ++s) {
        const auto [i, vi] = row[s];
        diag[i] -= vi * vi / p;
        for (std::size_t t = s + 1; t < row.size(); ++t) {
          const auto [j, vj] = row[t];
          const double update = vi * vj / p;
          adj[i][j] -= update;
          adj[j][i] -= update;
        }
      }
    }
    for (const auto& [i, v] : row) order.insert({adj[i].size(), i});
  }
  return Curvature::kSemidefinite;
}

}  // namespace

Curvature curvature(int n, const std::vector<int>& start, const std::vector<int>& index,
                    const std::vector<double>& value, const std::function<bool()>& stop) {
  // The diagonal and the entries below it, duplicates added up.
  std::vector<double> diag(n, 0.0);
  std::vector<Entry> below;
  for (int j = 0; j < n; ++j)
    for (int k = start[j]; k < start[j + 1]; ++k) {
      const int i = index[k];
      if (i == j)
        diag[j] += value[k];
      else
        below.push_back({std::max(i, j), std::min(i, j), value[k]});
    }
  std::sort(below.begin(), below.end(), [](const Entry& a, const Entry& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < below.size(); ++k) {
    if (kept > 0 && below[kept - 1].row == below[k].row && below[kept - 1].col == below[k].col)
      below[kept - 1].value += below[k].value;
    else
      below[kept++] = below[k];
  }
  below.resize(kept);
  if (stop && stop()) return Curvature::kUnknown;
  // The size of each column: its largest entry, the diagonal included. An
  // entry is rounding (what is left of terms that cancel) only where it is
  // small beside the entries of its own row and of its own column alike: a
  // large entry elsewhere says nothing about it.
  std::vector<double> size(n, 0.0);
  for (int j = 0; j < n; ++j) size[j] = std::fabs(diag[j]);
  for (const Entry& e : below) {
    size[e.row] = std::max(size[e.row], std::fabs(e.value));
    size[e.col] = std::max(size[e.col], std::fabs(e.value));
  }
  const auto rounding = [&](double v, int i, int j) {
    return std::fabs(v) <= kRounding * std::min(size[i], size[j]);
  };
  // The scale that brings the diagonal to 1. A diagonal entry below zero
  // shows negative curvature along its column unless it is rounding; a
  // zero one beside an entry that is not rounding makes a 2 x 2 minor
  // negative.
  std::vector<double> scale(n, 0.0);
  for (int j = 0; j < n; ++j) {
    if (diag[j] > 0) scale[j] = 1.0 / std::sqrt(diag[j]);
    else if (diag[j] < 0 && !rounding(diag[j], j, j)) return Curvature::kIndefinite;
  }
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<Entry> entries;
  for (const Entry& e : below) {
    const int i = e.row, j = e.col;
    if (rounding(e.value, i, j)) continue;
    if (scale[i] == 0.0 || scale[j] == 0.0) return Curvature::kIndefinite;
    const double a = e.value * scale[i] * scale[j];
    if (std::fabs(a) > 1.0 + kPivotTolerance) return Curvature::kIndefinite;
    entries.push_back({i, j, a});
    parent[root(parent, i)] = root(parent, j);
  }
  std::vector<Entry>().swap(below);
  // Each group of columns joined by entries is factored on its own.
  std::vector<int> group(n, -1), position(n, 0), members;
  int groups = 0;
  for (int j = 0; j < n; ++j) {
    const int r = root(parent, j);
    if (group[r] < 0) {
      group[r] = groups++;
      members.push_back(0);
    }
    position[j] = members[group[r]]++;
  }
  std::vector<std::vector<Entry>> byGroup(groups);
  for (const Entry& e : entries) {
    const int g = group[root(parent, e.row)];
    byGroup[g].push_back({position[e.row], position[e.col], e.value});
  }
  bool unknown = false;
  for (int g = 0; g < groups; ++g) {
    if (byGroup[g].empty()) continue;
    if (stop && stop()) return Curvature::kUnknown;
    if (rankOne(members[g], byGroup[g])) continue;
    const Curvature c = members[g] <= kDenseLimit ? denseFactor(members[g], byGroup[g], stop)
                                                  : sparseFactor(members[g], byGroup[g], stop);
    if (c == Curvature::kIndefinite) return c;
    unknown = unknown || c == Curvature::kUnknown;
  }
  return unknown ? Curvature::kUnknown : Curvature::kSemidefinite;
}

}  // namespace pelmora
