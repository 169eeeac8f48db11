// Solution files read back after a written model. The first byte chooses the
// form: odd for the .nl model and its AMPL solution file, even for the MPS
// model and the default solver's text solution; the rest is m.sol. The
// reader's interface lets the standard conversions' own failures through
// for a line that holds no number, so they end an input as its own errors do.

#include <stdexcept>

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  const bool ampl = size > 0 && (data[0] & 1) != 0;
  core::Workspace ws("m");
  ws.eval(
      "var x >= 0 <= 10; var n integer >= -5 <= 5; var b binary;\n"
      "subto c1: x + n + b <= 12;\nsubto c2: x - n >= -3;\nmaximize o: x + n + b;\n");
  ws.write(dir.path().string(), ampl ? "nl" : "mps");
  dir.file("m.sol", size > 0 ? fuzzsupport::bytes(data + 1, size - 1) : std::string());
  fuzzsupport::expectOwnErrors([&] {
    try {
      ws.readSolution();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
  });
  return 0;
}
