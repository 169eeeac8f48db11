#pragma once
// What the Ipopt runs of NlSolve.cpp share with the proof of their answers
// (Stationarity.cpp): the model read, and its evaluation and check at a
// point. Read only by those two files.

#include <string>
#include <vector>

#include "NlRead.h"
#include "Problem.h"

namespace pelmora::nl {

// The model read.
extern NlModel model;
// The model is not known to be convex: Ipopt's point is a local optimum at
// best, and it runs from several starts.
extern bool uncertain;

bool maximising();
void setOutcome(Result& r, const char* status, int code, std::string message);

// A column's name for a message: its own, else "#N".
std::string columnCalled(int j);

// The objective's gradient at x as stated; empty when it cannot be
// evaluated.
std::vector<double> objectiveGradient(const std::vector<double>& x);

// The first column bound or row the point of Ipopt breaks, rows evaluated
// through the library; empty when it meets them all.
std::string nonlinearViolation(const std::vector<double>& x);

}  // namespace pelmora::nl
