#pragma once
// Solving an AMPL ".nl" model: the model is read by the AMPL solver library
// (never by our own code). A linear model (with or without integer columns)
// and a continuous one whose only nonlinear part is a quadratic objective go
// to the engine of Problem.h (HiGHS), built from the library's data; a
// continuous nonlinear one, and a quadratic one HiGHS does not take (a
// nonconvex objective), to Ipopt, with every function value and derivative
// evaluated by the library. Rows that hold no column are checked against
// their bounds and left out of what the solvers get (their dual is 0). Every
// point is checked against the model before it is called a solution. The
// solution file is written by the library's write_sol, so it follows the
// AMPL convention.
//
// Dual values follow the AMPL convention: the dual of a row is the rate of
// change of the objective (as stated, minimised or maximised) per unit
// increase of the row's bound that holds, so grad f = sum y_i grad g_i at an
// optimum without active column bounds.
//
// The library keeps its model in one process-wide object: `pelmora::asl`.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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


// Opens the file and reads its header; declares the constraint suffix "iis"
// first when asked. Returns nullptr (and the reason in error) on failure.
FILE* openModel(const char* path, bool declareIis, std::string& error);
// Reads the rest of the file opened by openModel.
bool readModel(FILE* nl, const char* path, std::string& error);

// Why the model cannot be solved here (logical or complementarity
// constraints, integer columns in a nonlinear model); empty when it can.
std::string refusal();

Result solve(const Settings& settings);
// The problem the engine would get for the model read: true for a linear
// model and one whose only nonlinear part is a quadratic objective.
bool engineProblem(Problem& p);
// The start values of the file (0 where it gives none), reported unsolved.
Result startPoint();

double colLower(int j);
double colUpper(int j);
double rowLower(int i);
double rowUpper(int i);
// Objective 0 at x, through the library; NaN when it cannot be evaluated.
double objectiveAt(const double* x);
std::vector<double> bodiesAt(const double* x);

// The message written to the solution file: "PROGRAM (SOLVER): TEXT", with
// the objective value reached when there is one.
std::string messageOf(const Result& r, const std::string& program);
// Writes STUB.sol. An infeasible result carries no primal and no dual
// values; with iis, an infeasible result marks every row as in the iis.
void writeSolution(const Result& r, const std::string& message, const char* program, bool iis);

// Whether Ipopt has an option of that full name taking that value: 1 yes,
// 0 no such option, -1 an option that does not take that value.
int ipoptTakes(const std::string& key, const std::string& value);

}  // namespace pelmora
