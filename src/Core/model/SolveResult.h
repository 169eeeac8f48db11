#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace core {

// What a solver said about its run: the solve result code of the AMPL
// convention (0-99 solved, 100-199 solved but uncertain, 200-299
// infeasible, 300-399 unbounded, 400-499 stopped at a limit, 500-599
// failure) and the solver's message.
struct SolveResult {
  int32_t code = 0;
  std::string message;
};
using SolveResultPtr = std::shared_ptr<const SolveResult>;

// The word of a code: "solved" (0-199), "infeasible", "unbounded", "limit",
// and "failure" for 500-599 and any code outside 0-599.
const char* solveResultWord(int32_t code) noexcept;

}  // namespace core
