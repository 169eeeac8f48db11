#pragma once
// The verdict on an engine's answer, decided from evidence checked on the
// model as stated (before any presolve or scaling of an engine, in the
// model's own units, with long double sums):
//
//   optimal      the point meets every condition of the model and, for a
//                model without integer columns, the duals prove it (the
//                conditions of an optimum column by column, each reduced
//                cost measured against the terms that make it up:
//                Optimality.h);
//                for a model with integer columns, every integer column
//                lies where double precision holds integrality (and the
//                other columns are proven optimal with those held, by
//                Engine.cpp's solve of what is left). A reduced
//                cost is noise only against the data (the costs, the
//                entries times the duals, the rounding of the largest
//                cost), never against terms that grow with the point;
//   unbounded    a feasible point and a ray along which the objective
//                improves without end while every bound and row holds,
//                checked exactly on the doubles of the model;
//   infeasible   a Farkas ray: a combination of the rows no point within
//                the columns' bounds can meet, checked exactly (a model
//                without integer columns), or the engine's second look
//                (with them, where doubles hold the integer columns'
//                whole values: Engine.cpp's infeasibleMip).
//
// Anything short of that is not a verdict: the engine solves again another
// way, and when no answer passes, the point is a solution whose optimality
// is not proven (100-199) or the outcome is a failure.

#include <string>
#include <vector>

#include "Certificates.h"
#include "Optimality.h"
#include "Problem.h"

namespace pelmora {

// What the check of a certificate said, kept with the vector it was said
// of: the same vector is not checked (and repaired) twice.
struct CertificateCheck {
  bool done = false;
  std::vector<double> of;
  std::string why;
  // Whether this holds the outcome for v.
  bool holds(const std::vector<double>& v) const { return done && of == v; }
};

// What an engine answered, mapped back to the model's rows and columns.
struct Answer {
  enum Claim { kOptimal, kInfeasible, kUnbounded };
  Claim claim = kOptimal;
  std::vector<double> x;       // the point; empty: none
  std::vector<double> y;       // the rows' duals (the objective's rate of change); empty: none
  std::vector<double> ray;     // a direction of the columns; empty: none
  std::vector<double> farkas;  // a combination of the rows; empty: none
  // The checks made of ray and farkas while they were sought, if any.
  CertificateCheck rayCheck, farkasCheck;
};

// Why ray (farkas) proves nothing, as rayFailure (farkasFailure) says, made
// once per vector: check holds the outcome.
const std::string& checkedRayFailure(const Problem& p, const std::vector<double>& ray,
                                     CertificateCheck& check);
const std::string& checkedFarkasFailure(const Problem& p, const std::vector<double>& farkas,
                                        CertificateCheck& check);

// What the step decided: a result code and its words, or (again) that the
// answer proves nothing and the engine should try another way, saying why.
struct Verdict {
  bool again = false;
  int code = 500;
  const char* status = "failure";
  std::string message;  // why, when again or not proven
  Improving improving;  // when again: the column the optimality conditions fail on
};

// Integer columns whose value or finite bound lies beyond this magnitude:
// doubles near them are too far apart to hold integrality to the
// tolerance, so no engine's optimum is a proof there.
constexpr double kIntegerProofLimit = 1e9;
// Result of a MIP's best point where such columns take away the proof
// (the code of a solution not proven optimal, as both programs give it).
constexpr int kLargeIntegersCode = 100;

// Decides on the answer as stated above.
Verdict verdictOf(const Problem& p, const Answer& answer);

// The verdict on an answer whose optimality conditions fail on a column
// with room to move in its improving direction: the column is moved to that
// bound, where the point still meets the model, and the answer judged
// again (a few columns at most; an interior point method leaves a column
// with a small cost off the bound it belongs at). answer holds the point
// the verdict is on.
Verdict movedVerdict(const Problem& p, Answer& answer, Verdict v);

// The words on integer columns too large for a proof ("optimality is not
// proven for integer columns as large as 1e13 (`n0`)"), empty when there
// is none.
std::string largeIntegers(const Problem& p, const std::vector<double>& x);

}  // namespace pelmora
