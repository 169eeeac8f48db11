#pragma once
// A model as the engines take it, whatever file it came from: columns with
// bounds, costs and kinds, rows with bounds over one column-wise sparse
// matrix, an optional quadratic objective and special ordered sets. pelmora
// builds one from an MPS file, pelmoraampl from a linear or quadratic ".nl"
// model; solveProblem solves it and checks the point it found.
//
// Infinite bounds are +-INFINITY here, whatever the file wrote; each engine
// is handed them in the form it answers right with.

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Words.h"

namespace pelmora {

struct SosSet {
  std::string name;
  int type = 1;  // 1 or 2
  int priority = 0;
  std::vector<int> columns;     // distinct, each < cols()
  std::vector<double> weights;  // finite, one per column
};

struct Problem {
  bool maximise = false;
  double offset = 0.0;  // constant of the objective
  // Names as the file gives them; may be empty (a ".nl" model has none).
  std::vector<std::string> colNames, rowNames;

  std::vector<double> colLower, colUpper, cost;
  std::vector<char> integer;  // 1: the column takes whole values
  std::vector<double> rowLower, rowUpper;

  // The matrix by columns: column j's entries are index/value[start[j] ..
  // start[j+1]-1], row indexes < rows(), no row twice in a column.
  std::vector<int> start{0}, index;
  std::vector<double> value;

  // The quadratic part of the objective, 1/2 x'Qx, Q by columns as its lower
  // triangle (row index >= column index); empty for a linear objective.
  std::vector<int> qStart, qIndex;
  std::vector<double> qValue;
  // The quadratic part as the model wrote it, when it is known to be a sum
  // of numbers times squares of linear forms (Q their expansion, each entry
  // rounded): each form by its columns and coefficients. Along a direction
  // that keeps every form constant the quadratic part is constant exactly,
  // which the rounded Q may not show. Empty when not known so.
  struct Square {
    std::vector<int> cols;
    std::vector<double> coefs;
  };
  std::vector<Square> squares;

  std::vector<SosSet> sets;

  int cols() const { return static_cast<int>(colLower.size()); }
  int rows() const { return static_cast<int>(rowLower.size()); }
};

// What a solve came to.
struct Result {
  const char* solver = "none";
  const char* status = "failure";
  int code = 500;  // the AMPL solve result
  std::string message;
  std::vector<double> x;  // empty: no primal values
  bool hasDuals = false;
  std::vector<double> y;
  // The objective at x (with the offset), and the best bound the engine
  // proved; NaN when there is none.
  double objective = NAN;
  double bound = NAN;
};

// Solves the problem (HiGHS; Cbc when it has special ordered sets) and
// checks the point against it before calling it a solution.
Result solveProblem(const Problem& p, const Settings& settings);

// What a problem with sets becomes before Cbc gets it (the members'
// bounds, the sets that still constrain, the columns behind members that
// can be negative), as the fuzz target of the MPS reader checks it: false
// with why when the model is refused, or when it is known to have no point.
bool preparedForCbc(const Problem& p, Problem& prepared, std::string& why);

// Bounds of this magnitude and more stand for none, as in MPS files (the
// writers of ".nl" files give none as the largest double): asGiven makes
// them infinite.
constexpr double kNoBound = 1e30;
inline double asGiven(double bound) {
  return bound >= kNoBound ? INFINITY : bound <= -kNoBound ? -INFINITY : bound;
}

// qiro marks the model files it writes: an MPS file's first line is
// kOwnMpsMark, the comment of a ".nl" file's first line starts with
// kOwnNlMark. In them a
// number is a number (1e30 a bound, refused as beyond the engines): only
// the largest double, on the side it bounds, is none, as qiro writes it.
inline constexpr std::string_view kOwnMpsMark = "* written by qiro";
inline constexpr std::string_view kOwnNlMark = "# written by qiro";
// A bound of a file: lower tells its side. Infinite where the file means
// none by it (own: whether qiro wrote the file).
inline double boundOfFile(double b, bool lower, bool own) {
  if (!own) return asGiven(b);
  if (lower) return b == -DBL_MAX ? -INFINITY : b;
  return b == DBL_MAX ? INFINITY : b;
}

// Finite bounds of this magnitude and beyond are ones the engines cannot
// take: HiGHS, Cbc and Ipopt read them as infinite, which would drop them.
constexpr double kEngineInfinity = 1e20;

// Why the bounds lo and hi of WHAT (a column or a row) cannot be given to
// the engine named: the first that is finite and of kEngineInfinity or more
// in magnitude, with how to write no bound; empty when neither is.
std::string boundBeyond(const std::string& what, double lo, double hi, const char* engine);

// Bounds lo > hi that cross by no more than 1e-9 of their size (at least 1)
// are one value rounded two ways (0.2 / 2 and 0.3 / 3): settleBounds makes
// both that value, the lower one (for an integer column the whole number
// within that tolerance of both, when there is one), and returns true; it
// returns false, changing nothing, when they cross by more. Bounds that do
// not cross are left as they are (true).
bool settleBounds(double& lo, double& hi, bool integer);

// Whether a name can be shown as it is on a terminal: valid UTF-8 without a
// control character (C0, DEL, C1), which a terminal could take for a
// command, nor a character that changes how the text around it is shown
// (bidi controls, characters without width, U+2028 and U+2029).
bool printableName(std::string_view name);
// A column's or row's name as the file gives it when it can be shown as it
// is, else "#N".
std::string columnName(const Problem& p, int j);
std::string rowName(const Problem& p, int i);
// The same for special ordered set k.
std::string setName(const Problem& p, std::size_t k);

// The rows' values at x.
std::vector<double> activities(const Problem& p, const std::vector<double>& x);
// The objective at x, with its offset; summed exactly where its terms
// cancel unless rounded is asked (an engine's evaluations).
double objectiveAt(const Problem& p, const std::vector<double>& x, bool rounded = false);

}  // namespace pelmora
