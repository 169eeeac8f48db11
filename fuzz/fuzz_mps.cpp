// MPS files as pelmora reads them, up to the problem handed to the engine:
// a file is read or refused with a reason, and what is read holds together
// (sizes, the matrix's indexes, the sets' columns and weights), checked
// here and by evaluating the rows and the model's conditions at zero.
//
// A model with sets is also prepared as Cbc would get it, as read and with
// its rows' bounds moved to and around Cbc's infinity (1e20), and a small
// one is solved: Cbc and Clp stop the program on assertions of their own
// where a bound or a member is not as they take it. And at times the file
// is read from a name that stands for a FIFO or a link to /dev/zero, which
// is refused without being read.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "MpsRead.h"
#include "PointCheck.h"
#include "ProblemCheck.h"

namespace {

// A file name in a directory of the run's own below TMPDIR.
const std::string& scratchFile() {
  static const std::string file = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    dir += "/fuzz-mps-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/m.mps";
  }();
  return file;
}

// Bounds at and around 1e20, each row's chosen by a byte of the input.
constexpr double kNearInfinity[][2] = {
    {1e20, INFINITY},   {-INFINITY, -1e20}, {9.999999e19, INFINITY}, {1.0000001e20, INFINITY},
    {-1e20, 1e20},      {1e20, 1e25},       {-1e25, 1e19},           {1e25, 1e25},
    {-1e20, -9.9e19},   {0.0, 1e20},        {-1e19, 1e19},
};

// Every prepared bound Cbc gets is finite, or infinite on its free side.
void requireCbcBounds(const pelmora::Problem& q) {
  for (int i = 0; i < q.rows(); ++i)
    fuzzproblem::require(!(q.rowLower[i] >= 1e20) && !(q.rowUpper[i] <= -1e20));
  for (int j = 0; j < q.cols(); ++j)
    fuzzproblem::require(!(q.colLower[j] >= 1e20) && !(q.colUpper[j] <= -1e20));
}

void prepareAndSolve(const pelmora::Problem& p) {
  pelmora::Problem prepared;
  std::string why;
  if (pelmora::preparedForCbc(p, prepared, why)) {
    fuzzproblem::checkProblem(prepared, true);
    requireCbcBounds(prepared);
  } else {
    fuzzproblem::require(!why.empty());
  }
  if (p.cols() <= 8 && p.rows() <= 8 && p.qValue.empty()) {
    pelmora::Settings settings;
    settings.timeLimit = 1;
    pelmora::solveProblem(p, settings);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  pelmora::Problem p;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Two inputs in 16 at a name that is no regular file, a FIFO or a link
  // (to a device): nothing is read.
  if (size % 16 == 5 || size % 16 == 13) {
    const std::string& path = scratchFile();
    std::remove(path.c_str());
    const bool fifo = size % 16 == 5;
    if (fifo ? mkfifo(path.c_str(), 0600) != 0 : symlink("/dev/zero", path.c_str()) != 0)
      std::abort();
    fuzzproblem::require(!pelmora::readMps(path, p, error) &&
                         error == "cannot read " + path + (fifo ? ": it is a FIFO" : ": it is a symbolic link"));
    std::remove(path.c_str());
    return 0;
  }
  if (!pelmora::readMpsText(text, p, error)) {
    fuzzproblem::require(error.starts_with("line "));
    return 0;
  }
  fuzzproblem::checkProblem(p, true);
  const std::vector<double> zero(static_cast<std::size_t>(p.cols()), 0.0);
  fuzzproblem::require(pelmora::activities(p, zero).size() == static_cast<std::size_t>(p.rows()));
  pelmora::violation(p, zero);
  pelmora::objectiveAt(p, zero);
  pelmora::emptyColumn(p);
  // A model with sets as Cbc would get it: refused with a reason, or a
  // problem that holds together like the one read; then with bounds near
  // Cbc's infinity.
  if (!p.sets.empty()) {
    prepareAndSolve(p);
    if (p.rows() > 0) {
      pelmora::Problem near = p;
      constexpr std::size_t kinds = std::size(kNearInfinity);
      for (int i = 0; i < near.rows(); ++i) {
        const std::size_t pick = data[static_cast<std::size_t>(i) % size] % (kinds + 1);
        if (pick == kinds) continue;
        near.rowLower[i] = kNearInfinity[pick][0];
        near.rowUpper[i] = kNearInfinity[pick][1];
      }
      prepareAndSolve(near);
    }
  }
  return 0;
}
