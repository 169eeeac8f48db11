#pragma once
// Our own reading of a ".nl" file in text form, after the check of
// NlCheck.h has passed it: the bounds, the rows' linear parts, objective 0,
// the start values, and the shape of every row and of objective 0 as its
// expression graph shows it. A row or objective is linear or quadratic only
// when its expression is built from sums, differences, negation, products
// of at most two columns or of a constant and a column, squares and
// division by a constant; any other operator (exp, abs, log, sqrt, division
// by a column, other powers, ...) makes it nonlinear. No point is evaluated
// to tell.
//
// A linear model, and one whose only nonlinear parts are a quadratic
// objective and absolute values (of the objective and of rows) the engine
// takes, is solved from this reading alone: the AMPL solver library then
// reads only the header, and the nonlinear structures it would build take
// no memory.

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Composition.h"

namespace pelmora {

enum class Shape { kLinear = 0, kQuadratic = 1, kNonlinear = 2 };

struct LinearTerm {
  int col;
  double coef;
};

// coef * x[row] * x[col], row >= col.
struct QuadraticTerm {
  int row, col;
  double coef;
};

// coef * |constant + linear . x|.
struct AbsoluteTerm {
  double coef;
  double constant;
  std::vector<LinearTerm> linear;

  // The value at x, and the sum of the magnitudes of its terms times |coef|.
  double at(const std::vector<double>& x, double* size = nullptr) const;
};

// coef * (linear . x + a constant)^2, as the model wrote it.
struct SquareTerm {
  double coef;
  std::vector<LinearTerm> form;
};

// A constant, linear terms, products of two columns (each column or pair
// once) and absolute values of linear forms times constants. A nonlinear
// one holds, beside its flag, the bend of the parts its terms do not hold
// (rest, Composition.h); its terms are those of its other parts while that
// bend is known, and none when it is not.
struct Polynomial {
  bool nonlinear = false;
  Bend rest = Bend::kAffine;
  // The bend of the quadratic terms as they were made: kConvex where they
  // are squares of linear forms times positive numbers and sums of such
  // (kConcave: negative), whatever rounding the expansion leaves in their
  // coefficients; kUnknown where other products made some, so that only a
  // test of their Hessian tells; kAffine where there are none.
  Bend squares = Bend::kAffine;
  double constant = 0.0;
  std::vector<LinearTerm> linear;
  std::vector<QuadraticTerm> quadratic;
  std::vector<AbsoluteTerm> absolute;
  // The squares the quadratic terms were expanded from, as written; only
  // while written holds all of them (no other product made any).
  std::vector<SquareTerm> written;
  bool onlySquares = true;

  // Absolute values count as nonlinear here: an objective or a row holds
  // them apart (see convexAbsolute and NlModel::absolute).
  Shape shape() const {
    return nonlinear || !absolute.empty() ? Shape::kNonlinear
           : quadratic.empty()            ? Shape::kLinear
                                          : Shape::kQuadratic;
  }
  double at(const std::vector<double>& x) const;
};

// Whether p, without its absolute values, is linear or quadratic, and its
// absolute values make it convex for a minimum (each coefficient positive)
// or concave for a maximum (each negative): then each |e| stands for a
// column t with t >= e and t >= -e, and the model stays linear or
// quadratic.
bool convexAbsolute(const Polynomial& p, bool maximise);

// From 2^53 on every double is an even whole number: a power of a column
// to such an exponent is not taken.
constexpr double kLargestExponent = 9007199254740992.0;

struct NlModel {
  int columns = 0, rows = 0, objectives = 0;
  // The header's counts of nonlinear rows and objectives, logical rows and
  // complementarity conditions.
  int nonlinearRows = 0, nonlinearObjectives = 0, logicalRows = 0, complementarity = 0;
  std::vector<char> integer;  // per column
  std::vector<double> colLower, colUpper, rowLower, rowUpper;  // +-INFINITY where none
  // Whether qiro wrote the file: its bounds are read by boundOfFile.
  bool ownFile = false;
  // The first constant exponent of kLargestExponent or more in magnitude on
  // a power of columns (NaN when there is none), and where: the row, -1 the
  // objective, -2 elsewhere. The library evaluates such a power wrongly
  // (x^(2^64) as 1).
  double hugeExponent = NAN;
  int hugeExponentRow = -2;

  // The rows' linear parts by rows (their J segments, and the linear terms
  // of a nonlinear row's expression that the graph shows to be linear),
  // and their constants.
  std::vector<int> rowStart{0}, column;
  std::vector<double> coef, rowConstant;
  std::vector<char> rowHasColumns;  // a row without them is a constant
  // The most nonlinear row's shape, absolute values of linear forms in rows
  // that are otherwise linear aside: those rows' absolute values are row
  // i's absolute[absoluteStart[i] .. absoluteStart[i+1]-1] (absoluteStart
  // is empty when no row has any).
  Shape rowShape = Shape::kLinear;
  // The bend of each row that is neither linear nor linear beside
  // absolute values (kAffine for those).
  std::vector<Bend> rowBend;
  std::vector<int> absoluteStart;
  std::vector<AbsoluteTerm> absolute;

  // Objective 0 (the one solved), its G segment within.
  bool maximise = false;
  Polynomial objective;

  std::vector<double> start;  // the x segment's values; 0 where it gives none
  bool hasStart = false;

  int integers() const;
  // Row i's value at x (its absolute values included), and the sum of the
  // magnitudes of its terms there.
  double rowValue(int i, const std::vector<double>& x, double* size = nullptr) const;
  bool hasAbsolute(int i) const {
    return !absoluteStart.empty() && absoluteStart[i] < absoluteStart[i + 1];
  }
  // The first row whose absolute values make it not convex: one with both
  // bounds finite (an equation or a range), or an absolute value with a
  // negative coefficient under an upper bound or a positive one over a
  // lower bound; -1 when there is none. The others stand for linear rows
  // with a column t >= |e| for each absolute value.
  int nonconvexAbsoluteRow() const;
};

// Reads the text of a file the check passed; false, with the reason in
// error, on anything it cannot take (which the check should have refused)
// and on products of columns that would make more than 2e7 quadratic
// terms. stop, when given, is asked before a large product is expanded
// whether to give up (a time limit): the expression is then taken as
// nonlinear.
bool readNl(std::string_view text, NlModel& model, std::string& error,
            const std::function<bool()>& stop = {});

}  // namespace pelmora
