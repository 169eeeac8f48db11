// ".nl" files as pelmoraampl reads them, up to the model handed to the
// engine: the file is checked, read by our reader and (whole, or as the
// route needs) by the AMPL solver library, its Jacobian and gradients
// walked, its rows and objective evaluated at zero, and for a model the
// engine takes the engine's problem built and checked. A file the check
// refuses ends with "cannot read".
//
// The file is also swapped for another once it was checked (the input cut
// in half, or a model of more columns): what the library reads has the
// counts of the checked text. And the file's name at times stands for a
// FIFO or a link to /dev/zero, which are refused without being read.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The file of the input, in a directory of the run's own below TMPDIR; the
// directory is also the current one (the library looks for files there).
const std::string& scratchFile() {
  static const std::string file = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    dir += "/fuzz-nl-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::abort();
    return dir + "/m.nl";
  }();
  return file;
}

void writeFile(const std::string& path, std::string_view text) {
  std::remove(path.c_str());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0)
    std::abort();
}

// A valid linear model of five columns, the file swapped in after the
// check of one of fewer.
constexpr std::string_view kFiveColumns =
    "g3 1 1 0\n 5 1 1 0 0 0\n 0 0\n 0 0\n 0 0 0\n 0 0 0 1\n 0 0 0 0 0\n 5 5\n 0 0\n"
    " 0 0 0 0 0\nC0\nn0\nO0 0\nn0\nr\n2 1\nb\n0 0 4\n0 0 4\n0 0 4\n0 0 4\n0 0 4\n"
    "k4\n1\n2\n3\n4\nJ0 5\n0 1\n1 1\n2 1\n3 1\n4 1\nG0 5\n0 1\n1 1\n2 1\n3 1\n4 1\n";

}  // namespace

#include "NlCheck.h"
#include "ProblemCheck.h"
// Last: the library's macros break headers read after them.
#include "NlSolve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = scratchFile();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // Two inputs in 16 at a name that is no regular file, a FIFO or a link
  // (to a device): nothing is read.
  if (size % 16 == 3 || size % 16 == 11) {
    std::remove(path.c_str());
    const bool fifo = size % 16 == 3;
    if (fifo ? mkfifo(path.c_str(), 0600) != 0 : symlink("/dev/zero", path.c_str()) != 0)
      std::abort();
    FILE* nl = pelmora::openModel(path.c_str(), false, error);
    fuzzproblem::require(nl == nullptr &&
                         error == "cannot read " + path + (fifo ? ": it is a FIFO" : ": it is a symbolic link"));
    std::remove(path.c_str());
    return 0;
  }
  writeFile(path, text);
  pelmora::NlCounts checked;
  const bool passes = pelmora::checkNlText(text, &checked).empty();
  FILE* nl = pelmora::openModel(path.c_str(), false, error);
  fuzzproblem::require((nl != nullptr) == passes);
  // Swapped once checked, on every third input: another file is renamed
  // over the name.
  if (size % 3 == 1) {
    const std::string other = path + ".other";
    writeFile(other, size % 2 == 0 ? kFiveColumns : text.substr(0, size / 2));
    if (std::rename(other.c_str(), path.c_str()) != 0) std::abort();
  }
  // Both readings, on alternate inputs: the library's whole one, and the
  // one pelmoraampl makes (our own, with the library on the header only
  // when the engine takes the model).
  const auto reading = size % 2 == 0 ? pelmora::Reading::kWhole : pelmora::Reading::kAsNeeded;
  if (nl != nullptr && pelmora::readModel(nl, path.c_str(), error, reading)) {
    using namespace pelmora;
    fuzzproblem::require(n_var == checked.columns && n_con == checked.rows &&
                         n_obj == checked.objectives && nzc == checked.jacobianNonzeros);
    std::vector<double> x(static_cast<std::size_t>(n_var), 0.0);
    if (reading == pelmora::Reading::kWhole) {
      for (int i = 0; i < n_con; ++i)
        for (cgrad* cg = Cgrad[i]; cg; cg = cg->next) x[cg->varno] += cg->coef;
      for (int i = 0; i < n_obj; ++i)
        for (ograd* og = Ograd[i]; og; og = og->next) x[og->varno] += og->coef;
    }
    std::fill(x.begin(), x.end(), 0.0);
    pelmora::bodiesAt(x.data());
    pelmora::objectiveAt(x.data());
    pelmora::Problem p;
    if (pelmora::refusal().empty() && pelmora::engineProblem(p)) fuzzproblem::checkProblem(p, false);
  } else if (error.find("cannot read") == std::string::npos &&
             error.find("cannot open") == std::string::npos) {
    std::abort();
  }
  if (pelmora::asl != nullptr) ASL_free(&pelmora::asl);
  return 0;
}
