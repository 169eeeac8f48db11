#pragma once
// The model object of the public interface.

#include <memory>
#include <string>
#include <vector>

#include "qiro/constraint.h"
#include "qiro/dataframe.h"
#include "qiro/export.h"
#include "qiro/objective.h"
#include "qiro/types.h"
#include "qiro/variable.h"

namespace core {
class Workspace;
}  // namespace core

namespace qiro {

// One model: its text, options, written files and solution. Errors of the
// model's operations reach the caller as they were raised (their what() is
// the error kind's name, ": " and the message). Neither copied nor moved:
// the object always owns its model. Handles taken from it stay usable after
// it is destroyed.
class QIRO_EXPORT QIRO {
 public:
  // The model "qiro_default_name".
  QIRO();
  // Then the option model_name with name: the last path component without
  // its extension.
  explicit QIRO(const std::string& name);
  ~QIRO();
  QIRO(const QIRO&) = delete;
  QIRO& operator=(const QIRO&) = delete;
  QIRO(QIRO&&) = delete;
  QIRO& operator=(QIRO&&) = delete;

  // Loads a model file and runs it.
  void read(const std::string& path);
  // Runs model text (and any text still pending).
  void eval(const std::string& text);
  // Writes the model into dir in format: "nl", "mps", "lp" or "qmd" (a
  // leading "." allowed); "flat" writes what vector mode builds (mode
  // vector; with shaped variables such as var m(2, 3), their constraints
  // and objective) and refuses a model without any (ValueError). A file
  // that cannot be made is IOWriteError naming it and the system's reason.
  void write(const std::string& dir, const std::string& format);
  // Solves the model with the chosen solver program (the default solver
  // when none is chosen) and reads its solution back. A result without a
  // solution (infeasible, unbounded, failure: codes 200 to 399 and 500 up)
  // raises RuntimeError "solve result: WORD (CODE)", such as "solve result:
  // infeasible (200)"; the objectives' exitcode and message stay readable.
  // With SOLVER_OUTPUT 0 the solve writes nothing on standard output or
  // standard error: what it has to say is in what it raises.
  void solve();
  // Prints the symbol name and its entries; the empty name prints the
  // solution (RuntimeError "solution is not available" before a model file
  // was written).
  void display(const std::string& name) const;

  // Runs the command shell with argv (argv[0] the program name) and
  // returns its status; the shell makes a model of its own.
  static int startCmd(int argc, char** argv);
  // The text of qiro_banner().
  static std::string banner();

  // Handles on the symbol of that name. TypeError naming the name for an
  // unknown one (no symbol named "cost"), "symbol type not Constraint",
  // "symbol type not Objective" or "symbol type not variable" for a symbol
  // of another kind.
  Constraint getConstraint(const std::string& name) const;
  Objective getObjective(const std::string& name) const;
  Variable getVariable(const std::string& name) const;
  // One instance handle per entity of the model, in the byte order of the
  // entities' names; the variables include the auxiliary ones.
  std::vector<Constraint> getConstraints() const;
  std::vector<Objective> getObjectives() const;
  std::vector<Variable> getVariables() const;

  // DEBUG_FLAG is refused (AttributeError "unrecognized parameter
  // debug_flag"), as is a value the enumeration does not name (AttributeError
  // "unrecognized parameter IntOption(99)"); SOLVER_OUTPUT 0 hides the
  // solver's output. SOLVER_PATH and SOLVER_OPTIONS replace what was set
  // before (model text's `option solver_path` adds): SOLVER_PATH takes the
  // directories of the value, separated by ";" or ":", SOLVER_OPTIONS the
  // option words of the value, "" none.
  void setOption(const IntOption& option, int value);
  void setOption(const StrOption& option, const std::string& value);

  // Declares the frame's table in the model: a set named by the index
  // column name (or by the headers of the index columns, joined) and one
  // parameter per data column name (or per remaining header), filled from
  // the frame's use columns. The frame is only read.
  //   ValueError "setData: the data frame has no rows";
  //   std::runtime_error "headers size not equal to column count",
  //   "index column name unspecified", "row column names unspecified";
  //   IndexError for an index column outside the headers; the loader's
  //   errors when the used columns do not fit the names; IOReadError
  //   naming a row with fewer cells than the columns taken ("row 1: 2
  //   cells, expected 3"), before anything is declared.
  void setData(const DataFrame& frame);

 private:
  std::unique_ptr<core::Workspace> workspace;
};

}  // namespace qiro
