// MPS files as pelmora reads them, up to the problem handed to the engine:
// a file is read or refused with a reason, and what is read holds together
// (sizes, the matrix's indexes, the sets' columns and weights), checked
// here and by evaluating the rows and the model's conditions at zero.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "MpsRead.h"
#include "Problem.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void checkProblem(const pelmora::Problem& p) {
  const std::size_t n = static_cast<std::size_t>(p.cols()), m = static_cast<std::size_t>(p.rows());
  require(p.colUpper.size() == n && p.cost.size() == n && p.integer.size() == n &&
          p.colNames.size() == n);
  require(p.rowUpper.size() == m && p.rowNames.size() == m);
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
            p.rowLower[i] <= p.rowUpper[i]);
  require(std::isfinite(p.offset));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  pelmora::Problem p;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!pelmora::readMpsText(text, p, error)) {
    require(error.starts_with("line "));
    return 0;
  }
  checkProblem(p);
  const std::vector<double> zero(static_cast<std::size_t>(p.cols()), 0.0);
  require(pelmora::activities(p, zero).size() == static_cast<std::size_t>(p.rows()));
  pelmora::violation(p, zero);
  pelmora::objectiveAt(p, zero);
  pelmora::emptyColumn(p);
  return 0;
}
