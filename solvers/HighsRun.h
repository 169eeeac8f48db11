#pragma once
// HiGHS's runs: a problem passed to HiGHS as a look asks (presolve,
// method, tolerances, the terms it cannot take left out, rows lifted by
// powers of two) and what one run gave, in the model's units; and the
// words on its outcomes. The verdict on a run is Engine.cpp's.

#include <string>
#include <vector>

#include "HighsHandle.h"
#include "Problem.h"

namespace pelmora {

// Integrality and the other conditions are met within this fraction of
// their size (at least 1).
constexpr double kTolerance = 1e-6;

// A number as messages give it (10 digits).
std::string number(double v);
// The tolerance of a condition of that size: kTolerance of it, at least of 1.
double tolerance(double size);

bool hasIntegers(const Problem& p);
// Whether an integer column lacks a bound on a side: HiGHS's search over
// such a column need not end (a line fit with a cost of 1e16 ran for
// minutes), so without a time limit it stops after kOpenIntegerNodes
// nodes, a work limit of the solver's own.
bool openIntegers(const Problem& p);
constexpr int kOpenIntegerNodes = 1000;

// How a run differs from the plain one the settings ask for.
struct Look {
  bool presolveOff = false;
  // Integrality and rows met within 1e-9 in place of HiGHS's 1e-6.
  bool tightMip = false;
  // The method of a model without integer columns (-1 the engine's choice,
  // 0 primal simplex, 1 dual simplex, 2 interior point).
  int method = -1;
  // A zero objective: the run only tells whether a feasible point exists.
  bool feasibilityOnly = false;
  // A quadratic objective solved without the small multiple of the identity
  // HiGHS's quadratic solver adds to the Hessian by default (1e-7), which
  // moves the optimum by about that much of the columns' values.
  bool exactQp = false;
  // The share of the time left this run may take (the rest is kept for
  // another method when it cannot finish).
  double share = 1.0;
  // A quadratic problem without rows passed with one free row over no
  // column (see passModel).
  bool freeRow = false;
  // HiGHS's own least matrix value (1e-9) in place of ours (1e-12): its
  // simplex method ends "unknown" on some models with ours that it decides
  // with its own.
  bool defaultTolerances = false;
  // A linear program solved again another way after a run that proved
  // nothing: its simplex iterations are capped (kCappedIterations per row
  // and column; a solve that needs more wanders, as HiGHS's clean-up of an
  // imprecise interior point solve did for minutes on a model of 161
  // columns), and a run that reaches the cap ends without an answer.
  bool capped = false;
};
constexpr int kCappedIterations = 20;

// The terms HiGHS is not given (a 0 in their place; the point is still
// checked with them): coefficients it does not take safely, and the small
// entries that cannot move the row by its tolerance over the whole range of
// their column, in a model with integer columns or in a row whose entries
// lie too far apart for any power of two (rowShifts).
struct Dropped {
  std::vector<char> entry;  // by matrix entry; empty when none is dropped
  std::vector<char> cost;   // by column; empty when none is dropped
};

// What one run of HiGHS gave, in the model's units.
struct Run {
  const char* engine = "highs";
  bool refused = false;  // HiGHS did not take the model
  std::string refusal;   // why, when it is ours
  HighsInt status = kHighsModelStatusNotset;
  bool point = false;     // x is a feasible point by HiGHS's measure
  bool anyPoint = false;  // x holds values at all
  std::vector<double> x, y;
  double bound = NAN;  // the MIP's dual bound
  // HiGHS's primal ray (unbounded) and dual ray (infeasible) of a model
  // without integer columns; empty when it has none.
  std::vector<double> ray, farkas;
  // HiGHS's relative primal-dual objective error of a model without
  // integer columns.
  double objectiveError = NAN;
};

double smallOf(const Problem& p, const Look& look);
Dropped droppedTerms(const Problem& p, double small);
// What dropped leaves out, a line each, naming the row or the objective and
// the column.
std::vector<std::string> droppedWords(const Problem& p, const Dropped& d);
// The power of two each row is multiplied by before HiGHS gets it (empty
// when none needs it); refusal names a row whose entries lie too far apart.
std::vector<int> rowShifts(const Problem& p, double small, const Dropped& dropped,
                           std::string& refusal);
int objectiveLift(const Problem& p);
// The least objective coefficient of an integer column (of any column of a
// model with special ordered sets) of a linear model that can change the
// objective by 1e-9 of its largest coefficient over its column's range; 0
// when there is none.
double leastCountedCost(const Problem& p);
// Words on a model with integer columns or sets whose least counted cost stays
// below what HiGHS's search tells from none once the objective is lifted
// as far as its largest cost allows ("the objective's coefficients ... lie
// too far apart for HiGHS's tolerances"); empty when there is none.
std::string costSpread(const Problem& p);
HighsInt intInfo(void* h, const char* name);
double doubleInfo(void* h, const char* name);
// A line of the log (log=1) on what the engine does beyond one run.
void note(const Settings& s, const std::string& text);
Run runHighs(const Problem& p, const Settings& s, const Look& look);
// Whether the problem has a feasible point: the same model without its
// objective. 1 yes, 0 no, -1 not known.
int feasible(const Problem& p, const Settings& s);
// Whether HiGHS ended without a verdict or a limit.
bool noVerdict(HighsInt st);
const char* limitText(HighsInt st);
// What an outcome of HiGHS that is neither an answer nor a limit means.
std::string engineFailure(HighsInt st, bool quadratic);
// Whether HiGHS's outcome claims a verdict the verdict step decides on.
bool isClaim(HighsInt st);

}  // namespace pelmora
