#pragma once
// What the fuzz targets of the solver programs' readers require of a
// problem handed to the engine: sizes that agree, matrix indexes within the
// rows with no row twice in a column, no NaN, finite costs and
// coefficients, sets of distinct columns with finite weights. A problem
// that breaks one ends the run (a finding).

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Problem.h"

namespace fuzzproblem {

inline void require(bool holds) {
  if (!holds) std::abort();
}

// rowsOrdered: no row's lower bound above its upper one.
inline void checkProblem(const pelmora::Problem& p, bool rowsOrdered) {
  const std::size_t n = static_cast<std::size_t>(p.cols()), m = static_cast<std::size_t>(p.rows());
  require(p.colUpper.size() == n && p.cost.size() == n && p.integer.size() == n &&
          (p.colNames.empty() || p.colNames.size() == n));
  require(p.rowUpper.size() == m && (p.rowNames.empty() || p.rowNames.size() == m));
  require(p.start.size() == n + 1 && p.start[0] == 0);
  require(p.index.size() == p.value.size() &&
          static_cast<std::size_t>(p.start[n]) == p.index.size());
  for (std::size_t j = 0; j < n; ++j) {
    require(p.start[j] <= p.start[j + 1]);
    require(std::isfinite(p.cost[j]) && !std::isnan(p.colLower[j]) && !std::isnan(p.colUpper[j]));
    std::vector<char> seen(m, 0);
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      require(p.index[k] >= 0 && static_cast<std::size_t>(p.index[k]) < m && !seen[p.index[k]]);
      seen[p.index[k]] = 1;
      require(std::isfinite(p.value[k]));
    }
  }
  for (std::size_t i = 0; i < m; ++i)
    require(!std::isnan(p.rowLower[i]) && !std::isnan(p.rowUpper[i]) &&
            (!rowsOrdered || p.rowLower[i] <= p.rowUpper[i]));
  require(std::isfinite(p.offset));
  require(p.qStart.empty() || p.qStart.size() == n + 1);
  for (std::size_t k = 0; k < p.qIndex.size(); ++k)
    require(p.qIndex[k] >= 0 && static_cast<std::size_t>(p.qIndex[k]) < n &&
            std::isfinite(p.qValue[k]));
  for (const pelmora::SosSet& s : p.sets) {
    require((s.type == 1 || s.type == 2) && !s.columns.empty() &&
            s.columns.size() == s.weights.size());
    std::vector<char> seen(n, 0);
    for (std::size_t k = 0; k < s.columns.size(); ++k) {
      require(s.columns[k] >= 0 && static_cast<std::size_t>(s.columns[k]) < n &&
              !seen[s.columns[k]]);
      seen[s.columns[k]] = 1;
      require(std::isfinite(s.weights[k]));
    }
  }
}

}  // namespace fuzzproblem
