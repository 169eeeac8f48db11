#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

// How to call one solver program:
//   [0] the option word when the model file written last is not an .nl file;
//   [1] the suffix of the executable's name (solver name + suffix) for .nl;
//   [2] the option word for an .nl file.
using SolverCall = std::array<std::string, 3>;
using SolverEntry = std::pair<std::string, SolverCall>;
using SolverRegistry = std::vector<SolverEntry>;

// The default solver, chosen when solver options are given without a solver.
inline constexpr std::string_view kDefaultSolver = "pelmora";

// The known solvers, as the caller's own copy, in their listing order (help
// text and completion meet them in this order). The table behind it is built
// once, on first use, and never changes.
SolverRegistry solverRegistry();

// How to call the solver named exactly name; nothing when there is none.
std::optional<SolverCall> findSolver(const SolverRegistry& registry, std::string_view name);

}  // namespace core
