// pelmora: the default solver for MPS files.
//
//   pelmora FILE.mps [-e] [timelim=S] [log=0|1] [threads=N] [KEY=VALUE...]
//
// Reads FILE.mps with Coin's reader (the OBJSENSE and SOS sections, which
// that reader passes over, are read here), solves it with Clp when it is
// linear, with Cbc when it has integer columns or special ordered sets, and
// writes FILE.sol in the text form:
//
//   PELMORA SOLUTION
//   PRIMAL OBJECTIVE : <value>
//   DUAL OBJECTIVE   : <value>
//   PROBLEM STATUS   : OPTIMAL | INFEASIBLE | UNBOUNDED | LIMIT | FAILURE
//   ----------------------------------------
//   VARIABLES
//   <column name> <value>
//   ...
//   <empty line>
//   CONSTRAINTS
//   <row name> <activity>
//   ...
//   <empty line>
//
// An infeasible model has empty VARIABLES and CONSTRAINTS sections; a model
// whose BOUNDS section leaves a column's lower bound above its upper bound
// is infeasible without a solver run. The dual objective is the bound Cbc
// proved (equal to the primal objective at an optimum). Exit status 0 whenever FILE.sol was written, 1 on bad usage,
// an unreadable model or an unwritable solution file.

#include <CbcModel.hpp>
#include <CbcSOS.hpp>
#include <CbcSolver.hpp>
#include <OsiClpSolverInterface.hpp>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef PELMORA_TEST_CONTROLS
#include "solvers/SolverControls.h"
#endif

#include "Stdout.h"
#include "Words.h"

namespace {

const char kProgram[] = "pelmora";

[[noreturn]] void quit(const std::string& message) { pelmora::quit(kProgram, message); }


// What Cbc's reader leaves out: the OBJSENSE section (or line) and the
// special ordered sets of the SOS section; and what it refuses: columns
// whose bounds cross, here the numbers (from 1) of all the BOUNDS lines of
// such columns.
struct Extras {
  bool maximise = false;
  struct Set {
    int type = 1;
    std::vector<std::string> columns;
    std::vector<double> weights;
  };
  std::vector<Set> sets;
  std::set<std::size_t> crossedLines;
};

// The bounds of one column as its BOUNDS lines leave them. As Cbc's reader
// has it, an upper bound below zero on a column whose lower bound no line
// gave leaves the column without a lower bound.
struct ColumnBounds {
  double lower = 0.0;
  double upper = INFINITY;
  bool lowerGiven = false;
  std::vector<std::size_t> lines;
};

// One BOUNDS line: "TYPE [SET] COLUMN [VALUE]". A line that cannot be read
// is left to Cbc's reader to refuse.
void readBound(const std::string& line, std::size_t number,
               std::map<std::string, ColumnBounds>& bounds) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.size() < 2) return;
  const std::string& type = w[0];
  const bool valued = type == "LO" || type == "UP" || type == "FX" || type == "LI" ||
                      type == "UI";
  if (!valued && type != "MI" && type != "PL" && type != "FR" && type != "BV") return;
  double value = 0.0;
  std::size_t column = w.size() >= 3 ? 2 : 1;
  if (valued) {
    if (w.size() < 3) return;
    column = w.size() >= 4 ? 2 : 1;
    const std::string& text = w[column + 1];
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return;
  }
  ColumnBounds& b = bounds[w[column]];
  b.lines.push_back(number);
  if (type == "LO" || type == "LI") {
    b.lower = value;
    b.lowerGiven = true;
  } else if (type == "UP" || type == "UI") {
    if (value < 0.0 && b.lower == 0.0 && !b.lowerGiven) b.lower = -INFINITY;
    b.upper = value;
  } else if (type == "FX") {
    b.lower = b.upper = value;
    b.lowerGiven = true;
  } else if (type == "MI") {
    b.lower = -INFINITY;
    b.lowerGiven = true;
  } else if (type == "PL") {
    b.upper = INFINITY;
  } else if (type == "FR") {
    b.lower = -INFINITY;
    b.upper = INFINITY;
    b.lowerGiven = true;
  } else {  // BV
    b.lower = 0.0;
    b.upper = 1.0;
    b.lowerGiven = true;
  }
}

bool isSectionHeader(const std::string& line) {
  return !line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != '*';
}

Extras readExtras(const std::string& path) {
  Extras e;
  std::map<std::string, ColumnBounds> bounds;
  std::ifstream in(path);
  std::string line, section;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first.empty() || first[0] == '*') continue;
    if (isSectionHeader(line)) {
      section = first;
      if (first == "OBJSENSE" && !second.empty()) e.maximise = second.starts_with("MAX");
      continue;
    }
    if (section == "OBJSENSE") {
      e.maximise = first.starts_with("MAX");
    } else if (section == "BOUNDS") {
      readBound(line, number, bounds);
    } else if (section == "SOS") {
      if (first == "S1" || first == "S2") {
        e.sets.emplace_back();
        e.sets.back().type = first == "S1" ? 1 : 2;
      } else if (!e.sets.empty()) {
        // A member: "COLUMN WEIGHT", or "COLUMN:WEIGHT" in free form.
        const auto colon = first.find(':');
        if (second.empty() && colon != std::string::npos) {
          second = first.substr(colon + 1);
          first.resize(colon);
        }
        e.sets.back().columns.push_back(first);
        e.sets.back().weights.push_back(std::strtod(second.c_str(), nullptr));
      }
    }
  }
  for (const auto& [column, b] : bounds)
    if (b.lower > b.upper) e.crossedLines.insert(b.lines.begin(), b.lines.end());
  return e;
}

// The sets as Cbc's branching objects; false when a set names a column the
// model lacks.
bool addSets(CbcModel& model, const Extras& e, std::string& error) {
  std::map<std::string, int> columns;
  const OsiSolverInterface& solver = *model.solver();
  for (int j = 0; j < solver.getNumCols(); ++j) columns[solver.getColName(j)] = j;
  std::vector<CbcObject*> objects;
  for (const Extras::Set& set : e.sets) {
    std::vector<int> index;
    for (const std::string& c : set.columns) {
      const auto it = columns.find(c);
      if (it == columns.end()) {
        error = "a special ordered set names the unknown column " + c;
        return false;
      }
      index.push_back(it->second);
    }
    objects.push_back(new CbcSOS(&model, static_cast<int>(index.size()), index.data(),
                                 set.weights.data(), static_cast<int>(objects.size()), set.type));
  }
  if (!objects.empty()) model.addObjects(static_cast<int>(objects.size()), objects.data());
  for (CbcObject* o : objects) delete o;
  return true;
}

// Reads the file with Cbc's reader; what the reader printed is left in notes.
bool readMps(OsiClpSolverInterface& solver, const std::string& path, std::string& notes) {
  std::FILE* printed = std::tmpfile();
  bool read = false;
  {
    pelmora::StdoutAside aside(printed);
    solver.messageHandler()->setLogLevel(0);
    read = solver.readMps(path.c_str(), "") == 0;
  }
  notes.clear();
  if (printed != nullptr) {
    std::rewind(printed);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, printed)) > 0;)
      notes.append(buffer, got);
    std::fclose(printed);
  }
  return read;
}

// Cbc's reader refuses a file in which a column's lower bound ends above its
// upper bound. Such a model has no feasible point; the reader still checks
// the rest of the file, on a copy in which the BOUNDS lines of those columns
// are comment lines (so that the line numbers it names stay those of the
// file).
bool readWithoutCrossedBounds(OsiClpSolverInterface& solver, const std::string& path,
                              const Extras& extras, std::string& notes) {
  const char* dir = std::getenv("TMPDIR");
  std::string copy = std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") +
                     "/pelmora-XXXXXX";
  const int fd = mkstemp(copy.data());
  if (fd < 0) return false;
  std::FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    close(fd);
    std::remove(copy.c_str());
    return false;
  }
  std::ifstream in(path);
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number)
    std::fprintf(out, "%s\n", extras.crossedLines.contains(number) ? "*" : line.c_str());
  const bool written = !in.bad() && std::ferror(out) == 0;
  const bool closed = std::fclose(out) == 0;
  const bool read = written && closed && readMps(solver, copy, notes);
  std::remove(copy.c_str());
  return read;
}


const char* statusOf(const OsiSolverInterface& lp) {
  if (lp.isProvenOptimal()) return "OPTIMAL";
  if (lp.isProvenPrimalInfeasible()) return "INFEASIBLE";
  if (lp.isProvenDualInfeasible()) return "UNBOUNDED";
  if (lp.isIterationLimitReached()) return "LIMIT";
  return "FAILURE";
}

const char* statusOf(CbcModel& model) {
  if (model.isProvenOptimal()) return "OPTIMAL";
  if (model.isProvenInfeasible()) return "INFEASIBLE";
  if (model.isContinuousUnbounded()) return "UNBOUNDED";
  if (model.status() == 1) return "LIMIT";
  return "FAILURE";
}

// Branch and bound through Cbc's own driver, with the settings as its
// command words.
void branchAndBound(CbcModel& model, const pelmora::Settings& settings) {
  std::vector<std::string> words = {"pelmora", "-log", settings.log ? "1" : "0",
                                    "-ratioGap", "0", "-allowableGap", "1e-9"};
  if (settings.timeLimit > 0) words.insert(words.end(), {"-sec", std::to_string(settings.timeLimit)});
  if (settings.threads > 0) words.insert(words.end(), {"-threads", std::to_string(settings.threads)});
  for (const auto& [key, value] : settings.cbcWords) words.insert(words.end(), {"-" + key, value});
  words.insert(words.end(), {"-solve", "-quit"});
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  CbcSolverUsefulData data;
  CbcMain0(model, data);
  model.setLogLevel(settings.log ? 1 : 0);
  // Cbc's driver talks on standard output even at log level 0.
  std::optional<pelmora::StdoutAside> quiet;
  if (!settings.log) quiet.emplace();
  CbcMain1(static_cast<int>(argv.size()), argv.data(), model, nullptr, data);
}

}  // namespace

int main(int argc, char** argv) {
  bool nosolve = false;
#ifdef PELMORA_TEST_CONTROLS
  nosolve = testsolver::startRun(argc, argv, {"-e"}).nosolve;
#endif
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-')
    quit("usage: pelmora FILE.mps [-e] [timelim=S] [log=0|1] [threads=N] [KEY=VALUE...]");
  const std::string path = argv[1];
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) {
#ifdef PELMORA_TEST_CONTROLS
    if (testsolver::isControl(argv[i])) continue;
#endif
    words.emplace_back(argv[i]);
  }
  pelmora::Settings settings;
  std::string error;
  if (!pelmora::readWords(words, {"-e"}, nullptr, settings, error)) quit(error);

  const std::string stem =
      path.size() > 4 && path.ends_with(".mps") ? path.substr(0, path.size() - 4) : path;
  const Extras extras = readExtras(path);
  OsiClpSolverInterface lp;
  std::string notes;
  bool crossed = false;
  if (!readMps(lp, path, notes)) {
    if (!extras.crossedLines.empty()) {
      lp = OsiClpSolverInterface();
      crossed = readWithoutCrossedBounds(lp, path, extras, notes);
    }
    if (!crossed) {
      std::fputs(notes.c_str(), stderr);
      quit("cannot read " + path);
    }
  }
  lp.setObjSense(extras.maximise ? -1.0 : 1.0);
  const int n = lp.getNumCols();
  const int m = lp.getNumRows();
  CbcModel model(lp);
  if (!addSets(model, extras, error)) quit(error);

  const char* status = "NOT SOLVED";
  std::vector<double> x(n, 0.0), rows(m, 0.0);
  double objective = 0.0, bound = 0.0;
  const char* solver = "none";
  if (nosolve) {
  } else if (crossed) {
    status = "INFEASIBLE";
  } else if (lp.getNumIntegers() == 0 && extras.sets.empty()) {
    // A linear model: Clp's simplex, a vertex.
    lp.getModelPtr()->setLogLevel(settings.log ? 1 : 0);
    if (settings.timeLimit > 0) lp.getModelPtr()->setMaximumSeconds(settings.timeLimit);
    lp.initialSolve();
    solver = "clp";
    status = statusOf(lp);
    x.assign(lp.getColSolution(), lp.getColSolution() + n);
    rows.assign(lp.getRowActivity(), lp.getRowActivity() + m);
    objective = bound = lp.getObjValue();
  } else {
    branchAndBound(model, settings);
    solver = "cbc";
    status = statusOf(model);
    const OsiSolverInterface& solved = *model.solver();
    const double* best = model.bestSolution();
    const double* sol = best ? best : solved.getColSolution();
    x.assign(sol, sol + n);
    for (int i = 0; i < m; ++i) {
      double activity = 0.0;
      const CoinPackedMatrix* rowsOf = solved.getMatrixByRow();
      const CoinShallowPackedVector row = rowsOf->getVector(i);
      for (int k = 0; k < row.getNumElements(); ++k)
        activity += row.getElements()[k] * x[row.getIndices()[k]];
      rows[i] = activity;
    }
    objective = model.getObjValue();
    bound = model.getBestPossibleObjValue();
    if (std::string(status) == "OPTIMAL" || !std::isfinite(bound)) bound = objective;
  }
  const bool infeasible = std::string(status) == "INFEASIBLE";

  std::FILE* out = std::fopen((stem + ".sol").c_str(), "w");
  if (out == nullptr) quit("cannot write " + stem + ".sol");
  std::fprintf(out, "PELMORA SOLUTION\n");
  std::fprintf(out, "PRIMAL OBJECTIVE : %.17g\n", objective);
  std::fprintf(out, "DUAL OBJECTIVE   : %.17g\n", bound);
  std::fprintf(out, "PROBLEM STATUS   : %s\n", status);
  std::fprintf(out, "----------------------------------------\n");
  std::fprintf(out, "VARIABLES\n");
  if (!infeasible)
    for (int j = 0; j < n; ++j)
      std::fprintf(out, "%s %.17g\n", lp.getColName(j).c_str(), x[j]);
  std::fprintf(out, "\nCONSTRAINTS\n");
  if (!infeasible)
    for (int i = 0; i < m; ++i)
      std::fprintf(out, "%s %.17g\n", lp.getRowName(i).c_str(), rows[i]);
  std::fprintf(out, "\n");
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) quit("cannot write " + stem + ".sol");
  // The objective is named when a point was reached: at an optimum or a limit.
  const std::string st = status;
  if (st == "OPTIMAL" || st == "LIMIT")
    std::printf("pelmora (%s): %s; objective %.10g\n", solver, status, objective);
  else
    std::printf("pelmora (%s): %s\n", solver, status);
  return 0;
}
