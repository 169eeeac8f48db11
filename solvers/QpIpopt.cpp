#include "QpIpopt.h"

#include <IpStdCInterface.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "PointCheck.h"

namespace pelmora {

namespace {

// Ipopt's infinity.
constexpr double kIpoptInfinity = 1e20;

struct QpData {
  const Problem* p;
  double sign;  // Ipopt minimises sign * objective
  std::chrono::steady_clock::time_point deadline;
  bool timed = false;
  bool timeUp = false;
};

// The objective's gradient as stated: c + Qx, Q whole from its lower
// triangle.
void gradient(const Problem& p, const double* x, double* g) {
  for (int j = 0; j < p.cols(); ++j) g[j] = p.cost[j];
  if (p.qStart.empty()) return;
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      const int i = p.qIndex[k];
      g[i] += p.qValue[k] * x[j];
      if (i != j) g[j] += p.qValue[k] * x[i];
    }
}

Bool evalF(Index n, Number* x, Bool, Number* f, UserDataPtr data) {
  const auto* d = static_cast<QpData*>(data);
  *f = d->sign * objectiveAt(*d->p, std::vector<double>(x, x + n), true);
  return std::isfinite(*f) ? TRUE : FALSE;
}

Bool evalGradF(Index, Number* x, Bool, Number* g, UserDataPtr data) {
  const auto* d = static_cast<QpData*>(data);
  gradient(*d->p, x, g);
  for (int j = 0; j < d->p->cols(); ++j) g[j] *= d->sign;
  return TRUE;
}

Bool evalG(Index, Number* x, Bool, Index m, Number* g, UserDataPtr data) {
  const Problem& p = *static_cast<QpData*>(data)->p;
  std::fill(g, g + m, 0.0);
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) g[p.index[k]] += p.value[k] * x[j];
  return TRUE;
}

Bool evalJacG(Index, Number*, Bool, Index, Index, Index* iRow, Index* jCol, Number* values,
              UserDataPtr data) {
  const Problem& p = *static_cast<QpData*>(data)->p;
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      if (values != nullptr) {
        values[k] = p.value[k];
      } else {
        iRow[k] = p.index[k];
        jCol[k] = j;
      }
    }
  return TRUE;
}

// The Hessian of the Lagrangian: the objective's alone (the rows are
// linear), its lower triangle as the problem holds it (Ipopt adds up an
// entry given twice).
Bool evalH(Index, Number*, Bool, Number objFactor, Index, Number*, Bool, Index, Index* iRow,
           Index* jCol, Number* values, UserDataPtr data) {
  const auto* d = static_cast<QpData*>(data);
  const Problem& p = *d->p;
  if (p.qStart.empty()) return TRUE;
  for (int j = 0; j < p.cols(); ++j)
    for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k) {
      if (values != nullptr) {
        values[k] = d->sign * objFactor * p.qValue[k];
      } else {
        iRow[k] = p.qIndex[k];
        jCol[k] = j;
      }
    }
  return TRUE;
}

// Ipopt asks after every iteration whether to go on: not once the time is
// up (wall-clock time, whatever the processor time spent).
Bool goOn(Index, Index, Number, Number, Number, Number, Number, Number, Number, Number, Index,
          UserDataPtr data) {
  auto* d = static_cast<QpData*>(data);
  if (d->timed && std::chrono::steady_clock::now() >= d->deadline) {
    d->timeUp = true;
    return FALSE;
  }
  return TRUE;
}

char* word(const char* s) { return const_cast<char*>(s); }

// Whether a row of the problem's KKT matrix holds more than 10 times the
// entries of the average one.
bool denseRows(const Problem& p) {
  const int n = p.cols(), m = p.rows();
  std::vector<std::size_t> entries(n + m, 1);
  for (int j = 0; j < n; ++j) {
    entries[j] += p.start[j + 1] - p.start[j];
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) ++entries[n + p.index[k]];
  }
  if (!p.qStart.empty())
    for (int j = 0; j < n; ++j)
      for (int k = p.qStart[j]; k < p.qStart[j + 1]; ++k)
        if (p.qIndex[k] != j) ++entries[j], ++entries[p.qIndex[k]];
  return denseLines(entries);
}

double clampInfinite(double v) { return std::clamp(v, -kIpoptInfinity, kIpoptInfinity); }

}  // namespace

bool denseLines(const std::vector<std::size_t>& entries) {
  std::size_t total = 0, most = 0;
  for (const std::size_t e : entries) total += e, most = std::max(most, e);
  return !entries.empty() && most * entries.size() > 10 * total;
}

QpAnswer solveQpByIpopt(const Problem& p, const Settings& s,
                        std::chrono::steady_clock::time_point deadline) {
  QpAnswer answer;
  const int n = p.cols(), m = p.rows();
  QpData d{&p, p.maximise ? -1.0 : 1.0, deadline, s.timeLimit > 0};
  std::vector<double> xl(n), xu(n), gl(m), gu(m), x(n);
  for (int j = 0; j < n; ++j) {
    xl[j] = clampInfinite(p.colLower[j]);
    xu[j] = clampInfinite(p.colUpper[j]);
    // The start: the middle of finite bounds, else the finite bound, else 0.
    const bool lo = std::isfinite(p.colLower[j]), hi = std::isfinite(p.colUpper[j]);
    x[j] = lo && hi ? (p.colLower[j] + p.colUpper[j]) / 2
           : lo     ? p.colLower[j]
           : hi     ? p.colUpper[j]
                    : 0.0;
  }
  for (int i = 0; i < m; ++i) gl[i] = clampInfinite(p.rowLower[i]), gu[i] = clampInfinite(p.rowUpper[i]);
  const Index jacobian = static_cast<Index>(p.index.size());
  const Index hessian = p.qStart.empty() ? 0 : static_cast<Index>(p.qValue.size());
  IpoptProblem ip = CreateIpoptProblem(n, xl.data(), xu.data(), m, gl.data(), gu.data(), jacobian,
                                       hessian, 0, evalF, evalG, evalGradF, evalJacG, evalH);
  if (ip == nullptr) {
    answer.why = "Ipopt did not take the problem";
    return answer;
  }
  // No options file from the working directory; quiet unless the log is
  // asked for; a linear Jacobian and a constant Hessian.
  AddIpoptStrOption(ip, word("option_file_name"), word(""));
  AddIpoptIntOption(ip, word("print_level"), s.log ? 5 : 0);
  AddIpoptStrOption(ip, word("sb"), word("yes"));
  AddIpoptNumOption(ip, word("tol"), 1e-10);
  AddIpoptIntOption(ip, word("max_iter"), 3000);
  AddIpoptNumOption(ip, word("bound_relax_factor"), 0.0);
  // Bounds below 1e20 in magnitude are bounds (Ipopt's default drops them
  // from 1e19 on).
  AddIpoptNumOption(ip, word("nlp_lower_bound_inf"), -1e20);
  AddIpoptNumOption(ip, word("nlp_upper_bound_inf"), 1e20);
  // Mehrotra's predictor-corrector, made for convex quadratic problems.
  AddIpoptStrOption(ip, word("mehrotra_algorithm"), word("yes"));
  // Where a row is dense beside the others, MUMPS's own choice of ordering
  // is slow (0.3 s a factorisation of a transport problem of 14,520
  // columns and 240 rows of 120 entries): the approximate minimum degree
  // ordering that detects dense rows (QAMD) takes a tenth of that. On
  // problems without such rows (a grid, say) MUMPS's own choice is better.
  if (denseRows(p)) AddIpoptIntOption(ip, word("mumps_pivot_order"), 6);
  AddIpoptStrOption(ip, word("jac_c_constant"), word("yes"));
  AddIpoptStrOption(ip, word("jac_d_constant"), word("yes"));
  AddIpoptStrOption(ip, word("hessian_constant"), word("yes"));
  // Ipopt's tolerances are absolute: the rows and the objective are solved
  // at the size of their own data, as HiGHS gets them (powers of two).
  std::string refused;
  const std::vector<int> shift = rowShifts(p, kEngineSmall, Dropped{}, refused);
  const int lift = objectiveLift(p);
  if (!shift.empty() || lift != 0) {
    std::vector<double> g(m, 1.0);
    for (int i = 0; i < m && !shift.empty(); ++i) g[i] = std::ldexp(1.0, shift[i]);
    SetIpoptProblemScaling(ip, std::ldexp(1.0, lift), nullptr, g.data());
    AddIpoptStrOption(ip, word("nlp_scaling_method"), word("user-scaling"));
  }
  SetIntermediateCallback(ip, goOn);
  std::vector<double> lambda(m, 0.0);
  const ApplicationReturnStatus status =
      IpoptSolve(ip, x.data(), nullptr, nullptr, lambda.data(), nullptr, nullptr, &d);
  FreeIpoptProblem(ip);
  switch (status) {
    case Solve_Succeeded:
    case Solved_To_Acceptable_Level:
      answer.outcome = QpAnswer::kSolved;
      break;
    case User_Requested_Stop:
    case Maximum_CpuTime_Exceeded:
      answer.outcome = d.timeUp || status == Maximum_CpuTime_Exceeded ? QpAnswer::kTimeUp
                                                                      : QpAnswer::kFailed;
      answer.why = "Ipopt reached the time limit";
      break;
    default:
      answer.why = "Ipopt stopped with status " + std::to_string(static_cast<int>(status));
      break;
  }
  if (std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })) {
    answer.x = std::move(x);
    // Ipopt's multipliers belong to the minimum of sign * objective.
    answer.y.resize(m);
    for (int i = 0; i < m; ++i) answer.y[i] = -d.sign * lambda[i];
  }
  if (answer.x.empty() && answer.outcome == QpAnswer::kSolved) {
    answer.outcome = QpAnswer::kFailed;
    answer.why = "Ipopt gave no point";
  }
  return answer;
}

// Problems with more columns and rows than this go to Ipopt first.
constexpr int kIpoptFirstSize = 1000;
// Where the Hessian holds more than a tenth of the entries of its lower
// triangle and the rows are few (a tenth of the columns at most), HiGHS's
// active-set method is the faster up to this size (2.1 s to Ipopt's 4.2 s
// on 1000 columns and 50 rows): each of Ipopt's iterations factors the
// whole dense matrix. With more rows its active sets change more often
// (12.8 s to Ipopt's 4.5 s on 850 columns and 200 rows).
constexpr int kIpoptFirstDenseSize = 2000;

// Whether a convex quadratic problem goes to Ipopt first.
bool ipoptFirstFor(const Problem& p) {
  const double n = p.cols(), size = n + p.rows();
  if (size <= kIpoptFirstSize) return false;
  const bool dense = static_cast<double>(p.qValue.size()) > 0.1 * n * (n + 1) / 2;
  return !(dense && 10.0 * p.rows() <= n) || size > kIpoptFirstDenseSize;
}

// A convex quadratic problem solved by Ipopt (QpIpopt.h), as a run, in the
// given share of the time left: optimal when Ipopt solved it (the verdict
// step judges its point and duals as it does HiGHS's).
Run runIpopt(const Problem& p, const Settings& s, double share) {
  Run run;
  run.engine = "ipopt";
  auto deadline = s.deadline;
  if (s.timeLimit > 0) {
    const auto now = std::chrono::steady_clock::now();
    if (deadline > now)
      deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           (deadline - now) * share);
  }
  QpAnswer answer = solveQpByIpopt(p, s, deadline);
  note(s, answer.outcome == QpAnswer::kSolved ? std::string("Ipopt solved the problem")
                                              : answer.why);
  run.status = answer.outcome == QpAnswer::kSolved  ? kHighsModelStatusOptimal
               : answer.outcome == QpAnswer::kTimeUp ? kHighsModelStatusTimeLimit
                                                    : kHighsModelStatusSolveError;
  if (answer.x.empty()) return run;
  run.x = std::move(answer.x);
  run.y = std::move(answer.y);
  run.anyPoint = true;
  run.point = violation(p, run.x).empty();
  if (s.alterDuals && run.anyPoint) s.alterDuals(run.y);
  return run;
}

}  // namespace pelmora
