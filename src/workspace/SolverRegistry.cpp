/*
 * Holds the table of known solvers and looks a solver up by its exact name. The table is a
 * function-local static, built once on the first call. solverRegistry returns a copy, so a
 * caller's changes never reach the table, and findSolver scans whatever registry it is given in
 * listing order.
 */
#include "workspace/SolverRegistry.h"

namespace core {

SolverRegistry solverRegistry() {
  static const SolverRegistry table = {
      {"admm", {"", "", ""}},
      {"xpress", {"", "", ""}},
      {"minos", {"", "", "wantsol=1"}},
      {"snopt", {"", "", "wantsol=1"}},
      {"loqo", {"", "", "wantsol=1"}},
      {"lindoglobal", {"", "", "wantsol=1"}},
      {"gurobi", {"", "", "wantsol=1"}},
      {"scip", {"", "", "-AMPL"}},
      {"gecode", {"", "", "wantsol=1"}},
      {"knitro", {"", "ampl", "wantsol=1"}},
      {"jacop", {"", "", "wantsol=1"}},
      {"pelmora", {"-e", "ampl", "wantsol=1"}},
      {"ipopt", {"", "", "wantsol=1"}},
      {"couenne", {"", "", "wantsol=1"}},
      {"cplex", {"", "", "wantsol=1"}},
      {"bonmin", {"", "", "wantsol=1"}},
      {"highs", {"", "", "wantsol=1"}},
      {"copt", {"", "ampl", "wantsol=1"}},
      {"ilogcp", {"", "", "wantsol=1"}},
      {"baron", {"", "", "wantsol=1"}},
      {"cbc", {"", "", "-AMPL"}},
      {"lgo", {"", "", "wantsol=1"}},
  };
  return table;
}

// A linear scan: if a name were listed twice, the first entry would win. An empty or unknown name
// gives nullopt.
std::optional<SolverCall> findSolver(const SolverRegistry& registry, std::string_view name) {
  for (const auto& [solver, call] : registry)
    if (solver == name) return call;
  return std::nullopt;
}

}  // namespace core
