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
#include "ProblemCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  pelmora::Problem p;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!pelmora::readMpsText(text, p, error)) {
    fuzzproblem::require(error.starts_with("line "));
    return 0;
  }
  fuzzproblem::checkProblem(p, true);
  const std::vector<double> zero(static_cast<std::size_t>(p.cols()), 0.0);
  fuzzproblem::require(pelmora::activities(p, zero).size() == static_cast<std::size_t>(p.rows()));
  pelmora::violation(p, zero);
  pelmora::objectiveAt(p, zero);
  pelmora::emptyColumn(p);
  // A model with sets as Cbc would get it: refused with a reason, or a
  // problem that holds together like the one read.
  if (!p.sets.empty()) {
    pelmora::Problem prepared;
    std::string why;
    if (pelmora::preparedForCbc(p, prepared, why))
      fuzzproblem::checkProblem(prepared, true);
    else
      fuzzproblem::require(!why.empty());
  }
  return 0;
}
