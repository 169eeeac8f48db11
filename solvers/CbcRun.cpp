// Cbc's runs (CbcRun.h).

#include "CbcRun.h"

#include <CbcModel.hpp>
#include <CbcSOS.hpp>
#include <CbcSolver.hpp>
#include <OsiClpSolverInterface.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "HighsRun.h"
#include "Stdout.h"

namespace pelmora {

namespace {

// Bounds of this magnitude and beyond are infinite, as for HiGHS; Cbc is
// given them as its own infinity (given 1e20, it took such a bound as one a
// column can reach, and called an unbounded model's point at -1e20 optimal).
constexpr double kCbcInfinity = 1e20;

double cbcBound(double v) {
  if (v >= kCbcInfinity) return COIN_DBL_MAX;
  if (v <= -kCbcInfinity) return -COIN_DBL_MAX;
  return v;
}

// Members whose bound lies within this of 0 count as able to be zero (the
// check counts such values as zero).
constexpr double kZero = kTolerance;

// The least (or greatest) value column j takes over the model's rows and
// bounds without its sets and integrality, a linear program: a bound every
// feasible point keeps. Infinite when there is none; NaN when the rows
// have no point at all (then the model has none).
double impliedBound(const Problem& p, int j, bool upper, const Settings& s) {
  Problem lp = p;
  lp.sets.clear();
  lp.qStart.clear(), lp.qIndex.clear(), lp.qValue.clear();
  std::fill(lp.integer.begin(), lp.integer.end(), 0);
  std::fill(lp.cost.begin(), lp.cost.end(), 0.0);
  lp.cost[j] = 1.0;
  lp.maximise = upper;
  lp.offset = 0;
  const Run run = runHighs(lp, s, Look{});
  if (run.status == kHighsModelStatusInfeasible) return NAN;
  if (run.status != kHighsModelStatusOptimal) return upper ? INFINITY : -INFINITY;
  // A little room for the program's tolerance.
  const double v = run.x[j];
  return v + (upper ? 1 : -1) * 1e-9 * std::max(1.0, std::fabs(v));
}

// Cbc's branching on a set takes its members as nonnegative (one that can
// be negative ended the program on an assertion): in the sets each such
// member x_j (of finite bounds lo_j < 0 <= hi_j) is replaced by a new column
// u_j in [0, 1] with lo_j u_j <= x_j <= hi_j u_j. x_j is 0 where u_j is, and
// u_j = 1 where x_j is not 0 keeps the sets' conditions: the model's points
// are the same. The new columns follow the model's.
void addShadows(Problem& q) {
  const int n = q.cols();
  struct Entry {
    int row, column;
    double value;
  };
  std::vector<Entry> added;
  std::vector<int> shadow(n, -1);
  for (SosSet& set : q.sets)
    for (int& j : set.columns) {
      if (!(q.colLower[j] < 0)) continue;
      if (shadow[j] < 0) {
        shadow[j] = q.cols();
        q.colNames.push_back("");
        q.colLower.push_back(0.0);
        q.colUpper.push_back(1.0);
        q.cost.push_back(0.0);
        q.integer.push_back(0);
        for (const bool upper : {false, true}) {  // x_j - b u_j >= 0, <= 0
          const int row = q.rows();
          q.rowNames.push_back("");
          q.rowLower.push_back(upper ? -INFINITY : 0.0);
          q.rowUpper.push_back(upper ? 0.0 : INFINITY);
          added.push_back({row, j, 1.0});
          added.push_back({row, shadow[j], -(upper ? q.colUpper[j] : q.colLower[j])});
        }
      }
      j = shadow[j];
    }
  if (added.empty()) return;
  // The matrix again, by columns, with the entries added.
  std::vector<int> count(q.cols() + 1, 0);
  for (int j = 0; j < n; ++j) count[j + 1] = q.start[j + 1] - q.start[j];
  for (const Entry& e : added) ++count[e.column + 1];
  for (int j = 0; j < q.cols(); ++j) count[j + 1] += count[j];
  std::vector<int> index(count.back());
  std::vector<double> value(count.back());
  std::vector<int> next(count.begin(), count.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int k = q.start[j]; k < q.start[j + 1]; ++k) {
      index[next[j]] = q.index[k];
      value[next[j]++] = q.value[k];
    }
  for (const Entry& e : added) {
    index[next[e.column]] = e.row;
    value[next[e.column]++] = e.value;
  }
  q.start = std::move(count);
  q.index = std::move(index);
  q.value = std::move(value);
}

// The bounds the rows imply for the columns, from the least and greatest
// values of each row's other terms (a few rounds over the rows), no looser
// than the columns' own: a member of a set that the rows keep from zero
// cannot be zero, whatever its own bounds say (Cbc tightens its bounds so
// itself, and then stopped the program on an assertion where a set asked
// such a member to be zero). Each bound found is loosened by 1e-9 of the
// size of the terms it came from; an integer column's is rounded inwards.
void boundsFromRows(const Problem& p, std::vector<double>& lo, std::vector<double>& hi) {
  const int n = p.cols(), m = p.rows();
  lo = p.colLower;
  hi = p.colUpper;
  std::vector<int> start(m + 1, 0);
  for (int k = 0; k < p.start[n]; ++k) ++start[p.index[k] + 1];
  for (int i = 0; i < m; ++i) start[i + 1] += start[i];
  std::vector<int> column(p.start[n]);
  std::vector<double> value(p.start[n]);
  std::vector<int> next(start.begin(), start.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int k = p.start[j]; k < p.start[j + 1]; ++k) {
      column[next[p.index[k]]] = j;
      value[next[p.index[k]]++] = p.value[k];
    }
  const auto infinite = [](double v) { return !(std::fabs(v) < kCbcInfinity); };
  for (int round = 0; round < 10; ++round) {
    bool changed = false;
    for (int i = 0; i < m; ++i) {
      // The least and greatest value of the row's terms: finite sums, and
      // the count of terms without a bound on that side.
      double least = 0, most = 0, size = 0;
      int leastOpen = 0, mostOpen = 0;
      const auto termLeast = [&](int k) {
        const int j = column[k];
        return value[k] > 0 ? (infinite(lo[j]) ? -INFINITY : value[k] * lo[j])
                            : (infinite(hi[j]) ? -INFINITY : value[k] * hi[j]);
      };
      const auto termMost = [&](int k) {
        const int j = column[k];
        return value[k] > 0 ? (infinite(hi[j]) ? INFINITY : value[k] * hi[j])
                            : (infinite(lo[j]) ? INFINITY : value[k] * lo[j]);
      };
      for (int k = start[i]; k < start[i + 1]; ++k) {
        const double a = termLeast(k), b = termMost(k);
        if (std::isinf(a)) ++leastOpen; else least += a, size += std::fabs(a);
        if (std::isinf(b)) ++mostOpen; else most += b, size += std::fabs(b);
      }
      const double upper = p.rowUpper[i], lower = p.rowLower[i];
      for (int k = start[i]; k < start[i + 1]; ++k) {
        const int j = column[k];
        const double a = value[k];
        if (!(std::fabs(a) > 1e-9)) continue;
        const double slack = 1e-9 * std::max({1.0, size, std::fabs(upper) * !infinite(upper),
                                              std::fabs(lower) * !infinite(lower)});
        // a x_j <= upper - (the least of the others); a x_j >= lower - (the
        // greatest of the others).
        double others = NAN;
        const double own = termLeast(k);
        if (!infinite(upper) && (leastOpen == 0 || (leastOpen == 1 && std::isinf(own))))
          others = leastOpen == 0 ? least - own : least;
        if (!std::isnan(others)) {
          const double b = (upper - others + slack) / a;
          double& bound = a > 0 ? hi[j] : lo[j];
          const double t = a > 0 ? (p.integer[j] ? std::floor(b + 1e-6) : b)
                                 : (p.integer[j] ? std::ceil(b - 1e-6) : b);
          if (std::isfinite(t) && (a > 0 ? t < bound - slack : t > bound + slack)) {
            bound = t;
            changed = true;
          }
        }
        others = NAN;
        const double ownMost = termMost(k);
        if (!infinite(lower) && (mostOpen == 0 || (mostOpen == 1 && std::isinf(ownMost))))
          others = mostOpen == 0 ? most - ownMost : most;
        if (!std::isnan(others)) {
          const double b = (lower - others - slack) / a;
          double& bound = a > 0 ? lo[j] : hi[j];
          const double t = a > 0 ? (p.integer[j] ? std::ceil(b - 1e-6) : b)
                                 : (p.integer[j] ? std::floor(b + 1e-6) : b);
          if (std::isfinite(t) && (a > 0 ? t > bound + slack : t < bound - slack)) {
            bound = t;
            changed = true;
          }
        }
      }
    }
    if (!changed) break;
  }
}

}  // namespace

CbcProblem cbcProblem(const Problem& p, const Settings& s) {
  CbcProblem out;
  Problem& q = out.problem;
  q = p;
  for (int j = 0; j < p.cols(); ++j)
    if (!(std::fabs(p.cost[j]) < kCbcInfinity)) {
      out.refusal = "the objective coefficient " + number(p.cost[j]) + " of column " +
                    columnName(p, j) + " is beyond what Cbc takes (1e20 in magnitude)";
      return out;
    }
  // A lower bound of Cbc's infinity or more, or an upper one of minus that
  // or less, is one Cbc would take as infinite on the side no value
  // reaches (Clp stopped the program on an assertion); HiGHS refuses such a
  // model too.
  const auto unreachable = [&](double lo, double hi, const auto& what) {
    if (!(lo >= kCbcInfinity) && !(hi <= -kCbcInfinity)) return false;
    const bool lower = lo >= kCbcInfinity;
    out.refusal = std::string("the ") + (lower ? "lower" : "upper") + " bound " +
                  number(lower ? lo : hi) + " of " + what() +
                  " is beyond what Cbc takes (1e20 in magnitude)";
    return true;
  };
  for (int i = 0; i < p.rows(); ++i)
    if (unreachable(p.rowLower[i], p.rowUpper[i], [&] { return "row " + rowName(p, i); }))
      return out;
  for (int j = 0; j < p.cols(); ++j)
    if (unreachable(p.colLower[j], p.colUpper[j], [&] { return "column " + columnName(p, j); }))
      return out;
  // A member is zero only where its bounds and those the rows imply let it.
  std::vector<double> impliedLower, impliedUpper;
  boundsFromRows(p, impliedLower, impliedUpper);
  const auto cannotBeZero = [&](int j) {
    if (q.colLower[j] == 0 && q.colUpper[j] == 0) return false;  // fixed at zero here
    return q.colLower[j] > kZero || q.colUpper[j] < -kZero || impliedLower[j] > kZero ||
           impliedUpper[j] < -kZero;
  };
  // False when the column cannot be zero: then the model has no point.
  const auto fixAtZero = [&](int j) {
    if (cannotBeZero(j)) return false;
    q.colLower[j] = q.colUpper[j] = 0.0;
    return true;
  };
  std::vector<SosSet> sets;
  for (std::size_t k = 0; k < p.sets.size(); ++k) {
    const SosSet& given = p.sets[k];
    std::vector<std::size_t> at(given.columns.size());
    for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
    std::stable_sort(at.begin(), at.end(), [&](std::size_t l, std::size_t r) {
      return given.weights[l] < given.weights[r];
    });
    std::vector<int> members;  // in the order of the weights
    std::vector<std::size_t> nonzero;  // positions there of members that cannot be zero
    for (std::size_t i : at) {
      const int j = given.columns[i];
      members.push_back(j);
      double& lo = q.colLower[j];
      double& hi = q.colUpper[j];
      if (cannotBeZero(j)) {
        nonzero.push_back(members.size() - 1);
        continue;
      }
      for (const bool upper : {false, true}) {
        double& b = upper ? hi : lo;
        if (b != 0 && std::fabs(b) <= kZero) {
          b = 0.0;
          out.movedToZero.push_back(j);
        }
        if (upper ? b <= 0 : b >= 0) continue;
        if (std::fabs(b) < kCbcInfinity) continue;
        b = impliedBound(p, j, upper, s);
        if (std::isnan(b)) {
          out.infeasible = true;
          return out;
        }
        if (!(std::fabs(b) < kCbcInfinity)) {
          out.refusal = "column " + columnName(p, j) + " of special ordered set " +
                        setName(p, k) + " has no " + (upper ? "upper" : "lower") +
                        " bound, and the rows imply none";
          return out;
        }
      }
    }
    // The members outside positions [from, to] at 0; false when one cannot be.
    const auto fixAllBut = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = 0; i < members.size(); ++i)
        if ((i < from || i > to) && !fixAtZero(members[i])) return false;
      return true;
    };
    if (!nonzero.empty()) {
      const std::size_t first = nonzero.front(), last = nonzero.back();
      // More members than the set allows cannot be zero, or two of type 2
      // that are no neighbours: no point.
      const bool kept = nonzero.size() <= static_cast<std::size_t>(given.type) &&
                        last - first <= 1 &&
                        (given.type == 1 || nonzero.size() == 2
                             ? fixAllBut(first, last)
                             : fixAllBut(first == 0 ? 0 : first - 1, first + 1));
      if (!kept) {
        out.infeasible = true;
        return out;
      }
      // Type 2 around one member that cannot be zero: at most one neighbour
      // is not.
      if (given.type == 1 || nonzero.size() == 2 || first == 0 || first + 1 >= members.size())
        continue;
      members = {members[first - 1], members[first + 1]};
      sets.push_back({given.name, 1, given.priority, members, {1.0, 2.0}});
      continue;
    }
    SosSet set{given.name, given.type, given.priority, members, {}};
    for (std::size_t i = 0; i < members.size(); ++i) set.weights.push_back(i + 1.0);
    if (members.size() > static_cast<std::size_t>(set.type)) sets.push_back(std::move(set));
  }
  q.sets = std::move(sets);
  addShadows(q);
  return out;
}

namespace {

// Called by Cbc's driver at its stages: just before the search (3), Clp's
// shrinking of a node's linear program to its free part is left off; it
// ended the program on an assertion of its own for some models with sets (a
// member a row fixes at 0, say).
int withoutCrunch(CbcModel* model, int stage) {
  if (stage == 3)
    if (auto* clp = dynamic_cast<OsiClpSolverInterface*>(model->solver()))
      clp->setSpecialOptions((clp->specialOptions() | 2048) & ~1u);
  return 0;
}

CbcRun runCbcHere(const Problem& p, const Settings& s, const CbcLook& look) {
  CbcRun run;
  const int n = p.cols(), m = p.rows();
  std::vector<double> xl(n), xu(n), rl(m), ru(m);
  for (int j = 0; j < n; ++j) xl[j] = cbcBound(p.colLower[j]), xu[j] = cbcBound(p.colUpper[j]);
  // Each row with its largest entry between 1 and 2, as HiGHS gets it:
  // Cbc's and Clp's tolerances are absolute, and would take all of a row
  // times 1e-7 for noise.
  std::string refused;
  const std::vector<int> shift = rowShifts(p, kEngineSmall, Dropped{}, refused);
  std::vector<double> values = p.value;
  for (int i = 0; i < m; ++i) {
    const int k = shift.empty() ? 0 : shift[i];
    rl[i] = cbcBound(std::ldexp(p.rowLower[i], k));
    ru[i] = cbcBound(std::ldexp(p.rowUpper[i], k));
  }
  if (!shift.empty())
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = std::ldexp(values[k], shift[p.index[k]]);
  std::vector<double> cost = look.feasibilityOnly ? std::vector<double>(n, 0.0) : p.cost;
  // Cbc's gaps and Clp's reduced costs are judged by absolute tolerances,
  // which would take the whole of a small objective for noise: it is passed
  // lifted as HiGHS gets it, and its bound brought back.
  const int lift = look.feasibilityOnly ? 0 : objectiveLift(p);
  for (double& c : cost) c = std::ldexp(c, lift);
  // Cbc talks on standard output even at log level 0 (of a model without
  // integer columns, say, when its sets are added).
  std::optional<StdoutAside> quiet;
  if (!s.log) quiet.emplace();
  std::vector<CoinBigIndex> start(p.start.begin(), p.start.end());
  OsiClpSolverInterface lp;
  lp.messageHandler()->setLogLevel(0);
  lp.loadProblem(n, m, start.data(), p.index.data(), values.data(), xl.data(), xu.data(),
                 cost.data(), rl.data(), ru.data());
  lp.setObjSense(p.maximise ? -1.0 : 1.0);
  for (int j = 0; j < n; ++j)
    if (p.integer[j]) lp.setInteger(j);
  CbcModel model(lp);
  std::vector<CbcObject*> objects;
  for (const SosSet& set : p.sets)
    objects.push_back(new CbcSOS(&model, static_cast<int>(set.columns.size()),
                                 set.columns.data(), set.weights.data(),
                                 static_cast<int>(objects.size()), set.type));
  model.addObjects(static_cast<int>(objects.size()), objects.data());
  for (CbcObject* o : objects) delete o;

  // Cbc's driver, with words of ours only. Its preprocessing stops the
  // program (a failed assertion) when it takes columns out of a model with
  // sets, so it is left off.
  std::vector<std::string> words = {"pelmora", "-log", s.log ? "1" : "0", "-ratioGap", "0",
                                    "-allowableGap", "1e-9", "-preprocess", "off"};
  if (look.careful)
    words.insert(words.end(),
                 {"-integerTolerance", "1e-9", "-primalTolerance", "1e-9", "-cuts", "off"});
  if (look.plainBranching) words.insert(words.end(), {"-strongBranching", "0"});
  if (s.timeLimit > 0)
    words.insert(words.end(), {"-timeMode", "elapsed", "-sec", number(timeLeft(s))});
  if (s.threads > 0) words.insert(words.end(), {"-threads", std::to_string(s.threads)});
  words.insert(words.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  model.setLogLevel(s.log ? 1 : 0);
  // Cbc throws on what it cannot handle: a failure of the solve, not of the
  // program.
  try {
    CbcMain1(static_cast<int>(argv.size()), argv.data(), model, withoutCrunch, data);
  } catch (const CoinError& e) {
    quiet.reset();
    run.failure = "Cbc stopped: " + e.message();
    return run;
  }
  quiet.reset();

  const double* best = model.bestSolution();
  if (best != nullptr) run.x.assign(best, best + n);
  run.bound = std::ldexp(model.getBestPossibleObjValue(), -lift);
  if (model.isProvenOptimal() && best != nullptr) {
    run.verdict = CbcRun::kOptimal;
  } else if (model.isProvenInfeasible()) {
    run.verdict = CbcRun::kInfeasible;
  } else if (model.isContinuousUnbounded()) {
    run.verdict = CbcRun::kRelaxationUnbounded;
  } else if (model.status() == 1) {
    run.verdict = CbcRun::kLimit;
  } else {
    run.failure = "Cbc status " + std::to_string(model.status()) + "/" +
                  std::to_string(model.secondaryStatus());
  }
  return run;
}

}  // namespace

// A run of Cbc in a child process, its answer sent back through a pipe:
// Cbc ended the program on some models with sets (a fault in its choice of
// a branch, an assertion of a cut generator) that no setting of ours is
// known to rule out, so its end is a failure of the solve, not a signal of
// the program. The child ends with the program.
CbcRun runCbc(const Problem& p, const Settings& s, const CbcLook& look) {
  CbcRun run;
  // Past the time limit no run starts.
  if (pastDeadline(s)) {
    run.verdict = CbcRun::kLimit;
    return run;
  }
  const auto failed = [&](const std::string& why) {
    run.verdict = CbcRun::kFailure;
    run.failure = why;
    return run;
  };
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC) != 0)
    return failed(std::string("Cbc could not be started: ") + std::strerror(errno));
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(channel[0]);
    ::close(channel[1]);
    return failed(std::string("Cbc could not be started: ") + std::strerror(error));
  }
  if (child == 0) {
    ::close(channel[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // the program ended meanwhile
    // What Cbc says as it fails (an assertion's text) is the parent's to
    // word; with the log on, it is shown.
    if (!s.log) {
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      if (null >= 0 && ::dup2(null, STDERR_FILENO) >= 0 && null != STDERR_FILENO) ::close(null);
    }
    // A fault of Cbc's leaves no core file.
    const struct rlimit none {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const CbcRun answer = runCbcHere(p, s, look);
    std::string out;
    const auto put = [&out](const void* data, std::size_t size) {
      out.append(static_cast<const char*>(data), size);
    };
    const int verdict = answer.verdict;
    const std::uint64_t n = answer.x.size(), words = answer.failure.size();
    put(&verdict, sizeof verdict);
    put(&answer.bound, sizeof answer.bound);
    put(&n, sizeof n);
    put(answer.x.data(), n * sizeof(double));
    put(&words, sizeof words);
    put(answer.failure.data(), words);
    std::fflush(nullptr);
    for (std::size_t at = 0; at < out.size();) {
      const ssize_t k = ::write(channel[1], out.data() + at, out.size() - at);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) ::_exit(1);
      at += static_cast<std::size_t>(k);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string in;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t k = ::read(channel[0], buffer, sizeof buffer);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    in.append(buffer, static_cast<std::size_t>(k));
  }
  ::close(channel[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return failed("Cbc ended on a fault of its own (signal " +
                  (name != nullptr ? "SIG" + std::string(name)
                                   : std::to_string(WTERMSIG(status))) +
                  ") before it answered");
  }
  // The answer, as the child wrote it; anything short of it is none.
  std::size_t at = 0;
  const auto take = [&](void* data, std::size_t size) {
    if (in.size() - at < size) return false;
    if (size != 0) std::memcpy(data, in.data() + at, size);  // no columns: data() may be null
    at += size;
    return true;
  };
  int verdict = 0;
  std::uint64_t n = 0, words = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !take(&verdict, sizeof verdict) ||
      !take(&run.bound, sizeof run.bound) || !take(&n, sizeof n) ||
      n > (in.size() - at) / sizeof(double))
    return failed("Cbc ended without an answer");
  run.x.resize(n);
  if (!take(run.x.data(), n * sizeof(double)) || !take(&words, sizeof words) ||
      words > in.size() - at)
    return failed("Cbc ended without an answer");
  if (verdict < CbcRun::kOptimal || verdict > CbcRun::kFailure)
    return failed("Cbc ended without an answer");
  run.failure.assign(in.data() + at, words);
  run.verdict = static_cast<CbcRun::Verdict>(verdict);
  return run;
}

}  // namespace pelmora
