#pragma once
// Solving an AMPL ".nl" model. The file is checked (NlCheck.h) and read by
// our own reader (NlRead.h), which tells each row's and the objective's
// shape from its expression graph. Then:
//
// - a linear model (with or without integer columns), and one whose rows
//   are linear and whose objective is linear or quadratic with a positive
//   semidefinite Hessian (negated for a maximum), plus absolute values of
//   linear forms that keep it convex, goes to the engine of Problem.h
//   (HiGHS), built from our reading; the AMPL solver library reads only
//   the file's header;
// - any other model goes to Ipopt, with every function value and
//   derivative evaluated by the library, which then reads the whole file.
//   Evaluation errors of the library (a function or derivative outside its
//   domain) are caught: Ipopt is told, or tried again from another start.
//   Ipopt's local optimum is called optimal (0) only where the model is
//   shown convex (the convexity test of a quadratic objective, the
//   composition rules of Composition.h for the rest); for any other model
//   Ipopt runs from several starts and the best point is "solved but
//   uncertain" (110). A column without a bound that runs away while the
//   objective improves is followed as a ray (unbounded, 300, in a convex
//   model) or named in a failure. Where Ipopt finds no feasible point, it
//   runs from other starts before the model is reported "no feasible point
//   found" (520), which does not say it is infeasible. Ipopt stops on
//   wall-clock time.
//
// Rows that hold no column are checked against their bounds and left out
// of what the solvers get (their dual is 0). Bounds that cross by no more
// than 1e-9 of their size are taken as equal. Every point is checked
// against the model before it is called a solution. The solution file is
// written by the library, so it follows the AMPL convention, through the
// descriptor of the file opened and checked at STUB.sol (OutputFile.h).
//
// Dual values follow the AMPL convention: the dual of a row is the rate of
// change of the objective (as stated, minimised or maximised) per unit
// increase of the row's bound that holds, so grad f = sum y_i grad g_i at an
// optimum without active column bounds.
//
// Ipopt never reads an options file, and never prints on standard output
// unless the log is asked for.
//
// The library keeps its model in one process-wide object: `pelmora::asl`.

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "IpoptWords.h"
#include "Problem.h"
#include "Words.h"

// The library's headers come last: they define macros with common names
// (filename, exit, strtod, ...) that would break the standard headers.
#define NO_STDIO1
#include "asl_pfgh.h"
#include "getstub.h"
#undef NO_STDIO1
#undef exit
#undef strtod

namespace pelmora {

// The model being solved; the library's macros (n_var, LUv, ...) read it
// under this name.
extern ASL* asl;

// Reads the file (a regular file only) once, checks it whole and has the
// library open a private copy of the checked text and read its header,
// whose counts must be the checked ones; declares the constraint suffix
// "iis" first when asked. Returns nullptr (and the reason in error) on
// failure.
FILE* openModel(const char* path, bool declareIis, std::string& error);

// The longest row and column names the header of the model openModel read
// states (the library itself is told there are none: the program reads the
// names files).
struct NameLengths {
  int rows = 0;
  int columns = 0;
};
NameLengths headerNameLengths();

// How much of the file the library reads: only what the model's route
// needs (the header alone for a model the engine solves), or all of it.
enum class Reading { kAsNeeded, kWhole };

// Reads the rest of the file opened by openModel. Past the deadline (when
// it is set) the reading and the convexity test stop, and solve gives the
// result of a time limit reached without a point.
bool readModel(FILE* nl, const char* path, std::string& error,
               Reading reading = Reading::kAsNeeded,
               std::chrono::steady_clock::time_point deadline = {});

// Why the model cannot be solved here (logical or complementarity
// constraints, integer columns in a nonlinear model); empty when it can.
std::string refusal();

Result solve(const Settings& settings);
// The problem the engine gets for the model read; false when the model
// goes to Ipopt.
bool engineProblem(Problem& p);
// The start values of the file (0 where it gives none), reported unsolved.
Result startPoint();
// What the watchdog gives when a solve runs past its time limit (it may
// be called while the solve goes on): the best point Ipopt's starts have
// found, a limit with a point (400), or a limit without one (410); message
// is its message, the objective named as messageOf names it.
Result lateResult(std::string& message);

double colLower(int j);
double colUpper(int j);
double rowLower(int i);
double rowUpper(int i);
// Objective 0 at x; NaN when it cannot be evaluated.
double objectiveAt(const double* x);
// The rows' values at x; NaN where they cannot be evaluated.
std::vector<double> bodiesAt(const double* x);

// The message written to the solution file: "PROGRAM (SOLVER): TEXT", with
// the objective value reached when there is one.
std::string messageOf(const Result& r, const std::string& program);
// Writes STUB.sol (STUB as openModel took it). An infeasible result
// carries no primal and no dual values; with iis, an infeasible result
// marks every row as in the iis.
void writeSolution(const Result& r, const std::string& message, const char* program, bool iis);


}  // namespace pelmora
