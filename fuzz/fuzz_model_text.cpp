// Model text through a fresh workspace's eval, as typed at the prompt.

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzsupport::scratch();
  core::Workspace ws("fuzz");
  fuzzsupport::expectOwnErrors([&] { ws.eval(fuzzsupport::bytes(data, size)); });
  return 0;
}
