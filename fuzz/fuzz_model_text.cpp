// Model text through a fresh workspace's eval, as typed at the prompt.
// Inputs of odd length run in vector mode (as after "mode vector;"), so
// shaped variables are tensor variables there and the tensor operands and
// their conversion are reached as often as the scalar ones.

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzsupport::scratch();
  core::Workspace ws("fuzz");
  fuzzsupport::expectOwnErrors([&] {
    if (size % 2 == 1) ws.eval("mode vector;");
    ws.eval(fuzzsupport::bytes(data, size));
  });
  return 0;
}
