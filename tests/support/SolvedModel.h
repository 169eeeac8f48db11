#pragma once
// A model of the public interface in a directory of its own (the current
// directory while it lives), solved by the test build of the default solver
// (named, so no warning says it is the default) with the solver output off.

#include <cmath>
#include <string>
#include <vector>

#include "qiro/qiro.h"

#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace testsupport {

struct SolvedModel {
  TempDir dir;
  CwdGuard cwd{dir.path()};
  SolverDir solvers;
  qiro::QIRO q;

  // The model file FILE in the directory, made of text.
  SolvedModel(const std::string& file, const std::string& text)
      : q(dir.path().string() + "/" + file) {
    q.eval(text);
    q.setOption(qiro::SOLVER_PATH, solvers.path());
    q.setOption(qiro::SOLVER, "pelmora");
    q.setOption(qiro::SOLVER_OUTPUT, 0);
  }
  // The optimum of a new solve, rounded, or what the solve raised.
  std::string solved() {
    const std::string raised = failure([&] { q.solve(); });
    if (raised != "no exception") return raised;
    const std::vector<qiro::Objective> objectives = q.getObjectives();
    if (objectives.empty()) return "no objective";
    return std::to_string(std::lround(objectives.front().value()));
  }
};

}  // namespace testsupport
