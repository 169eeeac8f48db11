#pragma once
// Cbc's runs of a model with special ordered sets: the problem made ready
// for it (members' bounds, shadows of members that can be negative), and
// one run of Cbc in a child process of its own. The verdict on a run is
// Engine.cpp's (solveCbc).

#include <string>
#include <vector>

#include "Problem.h"

namespace pelmora {

// The model in the form Cbc's branching on sets takes without stopping the
// program on an assertion of its own, with the same points:
// - every member has finite bounds on the sides it can take values on
//   (those the rows imply where the model gives none; without one the model
//   is refused, naming the member);
// - a member's bound within kZero of 0 is 0 (the check counts such a value
//   as zero; the point is moved back within the bound afterwards);
// - a member that cannot be zero (by its bounds, or those the rows imply:
//   boundsFromRows) decides its set: in a set of type 1 the
//   others are 0; in one of type 2 all but its neighbours are 0, and at most
//   one of the neighbours is not (a set of type 1 over the two);
// - the weights are the members' ranks in the order of the given weights,
//   the order the check reads them in (weights far apart or equal made Cbc
//   give up);
// - members that can be negative are replaced in the sets (addShadows);
// - no objective coefficient reaches Cbc's infinity, and no bound reaches
//   it on the side no value reaches (refused).
struct CbcProblem {
  Problem problem;
  std::vector<int> movedToZero;  // columns whose bound within kZero became 0
  std::string refusal;           // why the model cannot be solved; empty when it can
  bool infeasible = false;
};

// How a run of Cbc differs from the plain one.
struct CbcLook {
  // Integrality and rows met within 1e-9, and no cutting planes: a second
  // look before a verdict.
  bool careful = false;
  bool feasibilityOnly = false;  // a zero objective
  // No strong branching: after a run that ended on a fault (Cbc's choice
  // between branches read past its arrays for some models with many sets).
  bool plainBranching = false;
};

// What one run of Cbc gave.
struct CbcRun {
  enum Verdict { kOptimal, kInfeasible, kRelaxationUnbounded, kLimit, kFailure };
  Verdict verdict = kFailure;
  std::vector<double> x;  // empty: no point
  double bound = NAN;     // the best bound, without the objective's constant
  std::string failure;
};

CbcProblem cbcProblem(const Problem& p, const Settings& s);
// A run of Cbc in a child process, its answer sent back through a pipe.
CbcRun runCbc(const Problem& p, const Settings& s, const CbcLook& look);

}  // namespace pelmora
