// ".nl" files as pelmoraampl reads them, up to the model handed to the
// engine: the file is checked, read by our reader and (whole, or as the
// route needs) by the AMPL solver library, its Jacobian and gradients
// walked, its rows and objective evaluated at zero, and for a model the
// engine takes the engine's problem built and checked. A file the check refuses ends with "cannot read".

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

}  // namespace

#include "ProblemCheck.h"
// Last: the library's macros break headers read after them.
#include "NlSolve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string& path = scratchFile();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
    std::abort();
  std::string error;
  FILE* nl = pelmora::openModel(path.c_str(), false, error);
  // Both readings, on alternate inputs: the library's whole one, and the
  // one pelmoraampl makes (our own, with the library on the header only
  // when the engine takes the model).
  const auto reading = size % 2 == 0 ? pelmora::Reading::kWhole : pelmora::Reading::kAsNeeded;
  if (nl != nullptr && pelmora::readModel(nl, path.c_str(), error, reading)) {
    using namespace pelmora;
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
