#include "Convexity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <utility>

namespace pelmora {

namespace {

// Pivots within this of zero (on the matrix scaled to a unit diagonal) are
// zero; entries left beside a zero pivot must be within its square root.
constexpr double kPivotTolerance = 1e-9;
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

// Dense L D L' of the scaled matrix of one group of m columns (its entries
// below the diagonal by position within the group).
Curvature denseFactor(int m, const std::vector<Entry>& entries) {
  std::vector<double> a(static_cast<std::size_t>(m) * m, 0.0);
  auto at = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * m + j]; };
  for (int k = 0; k < m; ++k) at(k, k) = 1.0;
  // The lower triangle only: row > column.
  for (const Entry& e : entries) at(e.row, e.col) += e.value;
  const double offTolerance = std::sqrt(kPivotTolerance);
  for (int k = 0; k < m; ++k) {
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
Curvature sparseFactor(int m, const std::vector<Entry>& entries) {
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
  while (!order.empty()) {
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
                    const std::vector<double>& value) {
  // The diagonal and the entries below it, duplicates added up.
  std::vector<double> diag(n, 0.0);
  std::map<std::pair<int, int>, double> below;
  double size = 0.0;
  for (int j = 0; j < n; ++j)
    for (int k = start[j]; k < start[j + 1]; ++k) {
      const int i = index[k];
      if (i == j)
        diag[j] += value[k];
      else
        below[{std::max(i, j), std::min(i, j)}] += value[k];
    }
  for (double d : diag) size = std::max(size, std::fabs(d));
  for (const auto& [ij, v] : below) size = std::max(size, std::fabs(v));
  if (size == 0.0) return Curvature::kSemidefinite;
  // Entries this small beside the largest are rounding.
  const double tiny = 1e-14 * size;
  for (double d : diag)
    if (d < -tiny) return Curvature::kIndefinite;
  // The scale that brings the diagonal to 1; a zero diagonal entry with an
  // entry beside it makes a 2 x 2 minor negative.
  std::vector<double> scale(n, 0.0);
  for (int j = 0; j < n; ++j)
    if (diag[j] > tiny) scale[j] = 1.0 / std::sqrt(diag[j]);
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<Entry> entries;
  for (const auto& [ij, v] : below) {
    if (std::fabs(v) <= tiny) continue;
    const auto [i, j] = ij;
    if (scale[i] == 0.0 || scale[j] == 0.0) return Curvature::kIndefinite;
    const double a = v * scale[i] * scale[j];
    if (std::fabs(a) > 1.0 + kPivotTolerance) return Curvature::kIndefinite;
    entries.push_back({i, j, a});
    parent[root(parent, i)] = root(parent, j);
  }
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
    const Curvature c = members[g] <= kDenseLimit ? denseFactor(members[g], byGroup[g])
                                                  : sparseFactor(members[g], byGroup[g]);
    if (c == Curvature::kIndefinite) return c;
    unknown = unknown || c == Curvature::kUnknown;
  }
  return unknown ? Curvature::kUnknown : Curvature::kSemidefinite;
}

}  // namespace pelmora
