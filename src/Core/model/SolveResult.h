#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace core {

// What a solver said about its run: the solve result code of the AMPL
// convention (0-99 solved, 100-199 solved but uncertain, 200-299
// infeasible, 300-399 unbounded, 400-499 stopped at a limit, 500-599
// failure) and the solver's message.
// The code of a run that gave no readable result (the solver failed or
// was stopped, its file was missing or could not be read), and the code of
// a solution file that names no result.
inline constexpr int32_t kFailedRun = 500;
inline constexpr int32_t kUnknownResult = -1;

struct SolveResult {
  int32_t code = 0;
  std::string message;
};
using SolveResultPtr = std::shared_ptr<const SolveResult>;

// The word of a code: "solved" (0-199), "infeasible", "unbounded", "limit",
// "unknown" for a negative code, and "failure" for 500 and above.
const char* solveResultWord(int32_t code) noexcept;

}  // namespace core
