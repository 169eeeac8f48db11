// A model object in a host program that does what services, GUIs and
// notebooks do: it sets a locale with a decimal comma, ignores or reaps
// SIGCHLD, installs signal handlers while a solve runs, is killed while its
// solver runs, and sets the solver's directory and words again; and the
// failures a solver reports say why.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qiro/qiro.h"

#include "support/CommaLocale.h"
#include "support/FakeSolver.h"
#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

extern char** environ;

namespace {

using testsupport::FakeSolver;
using testsupport::TempDir;
using testsupport::failure;

// The furniture model with capacities that make every answer a fraction:
// profit 1063.75, chairs 10.25, tables 15.125, the machine's dual 11.25.
constexpr const char* kFurniture =
    "var chairs >= 0;\nvar tables >= 0;\nsubto machine: 2*chairs + 4*tables <= 81;\n"
    "subto workshop: 3*chairs + 2*tables <= 61;\nmaximize profit: 30*chairs + 50*tables;\n";
constexpr const char* kFurnitureAnswer = "1063.75 10.25 15.125 11.25";

// A number as the C locale writes it, whatever locale the thread has.
std::string text(double x) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// The furniture model in a directory of its own (the current directory is
// left alone, so threads may each solve one), solved by the solvers of
// solverPath with their output off; through an MPS file when mps is set.
struct Furniture {
  TempDir dir;
  qiro::QIRO q;
  explicit Furniture(const std::string& solverPath, bool mps = false)
      : q(dir / "furniture.qmd") {
    q.eval(kFurniture);
    q.setOption(qiro::SOLVER_PATH, solverPath);
    q.setOption(qiro::SOLVER_OUTPUT, 0);
    if (mps) q.write(dir.path().string(), "mps");
  }
  // "profit chairs tables dual" of a new solve (the dual of the machine
  // row when the route gives duals), or what the solve raised.
  std::string solved() {
    const std::string raised = failure([&] { q.solve(); });
    if (raised != "no exception") return raised;
    std::string plan = text(q.getObjective("profit").value()) + " " +
                       text(q.getVariable("chairs").value()) + " " +
                       text(q.getVariable("tables").value());
    failure([&] { plan += " " + text(q.getConstraint("machine").dual()); });
    return plan;
  }
};

// A model of testsupport::kSmallLp in a directory of its own, solved by the
// solver of solverPath with its output off.
struct SmallLp {
  TempDir dir;
  qiro::QIRO q;
  explicit SmallLp(const std::string& solverPath) : q(dir / "m.qmd") {
    q.eval(testsupport::kSmallLp);
    q.setOption(qiro::SOLVER_PATH, solverPath);
    q.setOption(qiro::SOLVER_OUTPUT, 0);
  }
  std::string x() const { return text(q.getVariable("x").value()); }
};

TEST(PublicHost, ADecimalCommaLocaleChangesNoNumberReadBack) {
  testsupport::SolverDir solvers;
  for (const bool mps : {false, true}) {
    SCOPED_TRACE(mps ? "through an MPS file" : "through an .nl file");
    Furniture f(solvers.path(), mps);
    const testsupport::CommaLocaleScope comma;
    // The MPS route's text solution holds no duals.
    EXPECT_EQ(f.solved(), mps ? "1063.75 10.25 15.125" : kFurnitureAnswer);
  }
}
}  // namespace
