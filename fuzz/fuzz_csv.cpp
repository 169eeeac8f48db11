// CSV files read by read_csv from a model statement. The first byte chooses
// the encoding (odd: GBK, even: UTF-8), the header, the columns read and
// the pattern of what each holds; the rest is the file.

#include <string>

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  const unsigned form = size > 0 ? data[0] : 0;
  dir.file("data.csv", size > 0 ? fuzzsupport::bytes(data + 1, size - 1) : std::string());
  const std::string encoding = (form & 1) != 0 ? "GBK" : "utf-8";
  const std::string header = (form & 2) != 0 ? "0" : "-1";
  static const char* const kColumns[] = {"0,1", "0,1,2", "1,0", "0"};
  const std::string columns = kColumns[(form >> 2) & 3];
  // None, every cell a number, the key a text and the rest numbers, every
  // cell a text.
  const unsigned kind = (form >> 4) & 3;
  const std::size_t width = (columns.size() + 1) / 2;
  const std::string pattern = kind == 0   ? ""
                              : kind == 1 ? ", pattern=\"n+\""
                              : kind == 2 ? ", pattern=\"s" + std::string(width - 1, 'n') + "\""
                                          : ", pattern=\"s+\"";
  core::Workspace ws("fuzz");
  fuzzsupport::expectOwnErrors([&] {
    if (columns == "0") {
      ws.eval("set S := read_csv(\"data.csv\", header=" + header + ", use_col=\"0\", encoding=\"" +
              encoding + "\"" + pattern + ");");
    } else {
      ws.eval("param : K : p := read_csv(\"data.csv\", header=" + header + ", use_col=\"" + columns +
              "\", encoding=\"" + encoding + "\"" + pattern + ");");
    }
  });
  return 0;
}
