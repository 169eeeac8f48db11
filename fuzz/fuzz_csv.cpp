// CSV files read by read_csv from a model statement. The first byte chooses
// the encoding (odd: GBK, even: UTF-8) and the columns read; the rest is
// the file.

#include <string>

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  const unsigned form = size > 0 ? data[0] : 0;
  dir.file("data.csv", size > 0 ? fuzzsupport::bytes(data + 1, size - 1) : std::string());
  const std::string encoding = (form & 1) != 0 ? "GBK" : "utf-8";
  const std::string header = (form & 2) != 0 ? "0" : "None";
  static const char* const kColumns[] = {"0,1", "0,1,2", "1,0", "0"};
  const std::string columns = kColumns[(form >> 2) & 3];
  core::Workspace ws("fuzz");
  fuzzsupport::expectOwnErrors([&] {
    if (columns == "0") {
      ws.eval("set S := read_csv(\"data.csv\", header=" + header + ", use_col=\"0\", encoding=\"" +
              encoding + "\");");
    } else {
      ws.eval("param : K : p := read_csv(\"data.csv\", header=" + header + ", use_col=\"" + columns +
              "\", encoding=\"" + encoding + "\");");
    }
  });
  return 0;
}
