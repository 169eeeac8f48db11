// Solution files read back after a written model. The first byte chooses the
// form: odd for the .nl model and its AMPL solution file, even for the MPS
// model and the default solver's text solution; the rest is m.sol. Each
// form's model is written once: a read changes the values, marks and the
// solved state, none of which the next read looks at.

#include <memory>

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

namespace {

core::Workspace& written(const testsupport::TempDir& dir, const char* format) {
  auto ws = std::make_unique<core::Workspace>("m");
  ws->eval(
      "var x >= 0 <= 10; var n integer >= -5 <= 5; var b binary;\n"
      "subto c1: x + n + b <= 12;\nsubto c2: x - n >= -3;\nmaximize o: x + n + b;\n");
  ws->write(dir.path().string(), format);
  return *ws.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  static core::Workspace& nl = written(dir, "nl");
  static core::Workspace& mps = written(dir, "mps");
  core::Workspace& ws = size > 0 && (data[0] & 1) != 0 ? nl : mps;
  dir.file("m.sol", size > 0 ? fuzzsupport::bytes(data + 1, size - 1) : std::string());
  fuzzsupport::expectOwnErrors([&] { ws.readSolution(); });
  return 0;
}
