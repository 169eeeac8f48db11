#pragma once
// A convex quadratic problem (no integer columns, a Hessian the convexity
// test passed) solved by Ipopt's interior point method: the second method
// of the engine where HiGHS's active-set method cannot finish. For a convex
// problem a local optimum is the optimum, so its answer is judged like
// HiGHS's: by the point check and by the duals it hands back.

#include <chrono>
#include <string>
#include <vector>

#include "HighsRun.h"
#include "Problem.h"

namespace pelmora {

struct QpAnswer {
  enum Outcome { kSolved, kTimeUp, kFailed };
  Outcome outcome = kFailed;
  std::vector<double> x;  // the point reached (empty when there is none)
  // The rows' duals: the rates of change of the objective as stated per
  // unit increase of a row's bound that holds (the convention of the
  // files, as HiGHS gives them).
  std::vector<double> y;
  std::string why;  // what Ipopt said, when it did not solve the problem
};

// Solves p (its quadratic part convex for its sense) from the middle of its
// bounds; stops at the deadline when the settings have a time limit.
QpAnswer solveQpByIpopt(const Problem& p, const Settings& s,
                        std::chrono::steady_clock::time_point deadline);

// Whether one of the lines of a KKT matrix (each with its count of
// entries, the diagonal's one included) holds more than 10 times the
// entries of the average one: then MUMPS's own choice of ordering is slow
// (and the nested dissection it takes for some such matrices ends the
// program by a signal), and the approximate minimum degree ordering that
// detects dense rows (QAMD) is given instead.
bool denseLines(const std::vector<std::size_t>& entries);

// Whether a convex quadratic problem goes to Ipopt first.
bool ipoptFirstFor(const Problem& p);

// A convex quadratic problem solved by Ipopt, as a run, in the given share
// of the time left: optimal when Ipopt solved it (the verdict step judges
// its point and duals as it does HiGHS's).
Run runIpopt(const Problem& p, const Settings& s, double share);

}  // namespace pelmora
