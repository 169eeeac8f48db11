// Model files read by the workspace, plain or gzip-compressed, with includes.
// The first byte chooses the form: 'Z' takes the rest as the bytes of
// m.qmd.gz itself (damaged streams included), 'z' as text that is
// compressed into m.qmd.gz, anything else as the text of m.qmd. The same
// text is also inc.qmd, so that an include line reaches a file (its
// nesting is bounded by the workspace).

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  const char form = size > 0 ? static_cast<char>(data[0]) : ' ';
  const std::string rest = size > 0 ? fuzzsupport::bytes(data + 1, size - 1) : std::string();
  dir.file("inc.qmd", rest);
  std::string path;
  if (form == 'Z') {
    path = dir.file("m.qmd.gz", rest);
  } else if (form == 'z') {
    path = dir.gzipFile("m.qmd.gz", rest);
  } else {
    path = dir.file("m.qmd", rest);
  }
  core::Workspace ws("fuzz");
  fuzzsupport::expectOwnErrors([&] { ws.read(path); });
  return 0;
}
