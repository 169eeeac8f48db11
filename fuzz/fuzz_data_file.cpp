// Data files read by a read statement of a model. The first byte chooses
// the statement (bits 0-2: the template and what it fills), whether the
// template is the first line of the input instead (bit 3), the line filters
// (bits 4-5) and whether the file is read gzip-compressed (bit 6); the rest
// is data.txt.

#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "workspace/Workspace.h"

namespace {

struct Statement {
  const char* before;  // model text run first
  const char* head;    // up to the read
  const char* tail;    // after the read
  const char* readTemplate;
};

constexpr Statement kStatements[] = {
    {"", "set S := { ", " };", "<1s>"},
    {"", "param p := ", ";", "<1s> 2n"},
    {"", "param c := ", ";", "<1s,2s> 3n"},
    {"", "S = { ", " };", "<1s,2n>"},
    {"", "set T := { ", " };", "<s+>"},
    {"", "param v := ", ";", "n+"},
    {"", "set U := { ", " };", "<n+>"},
    {"set J := {\"z\", \"y\", \"x\"};", "param q[J] := ", ";", "n+"},
};

constexpr const char* kFilters[] = {"", " comment \"#\"", " comment \"#;\" skip 1 use 3",
                                    " match \"^[a-z]\""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const testsupport::TempDir& dir = fuzzsupport::scratch();
  const unsigned form = size > 0 ? data[0] : 0;
  std::string content = size > 0 ? fuzzsupport::bytes(data + 1, size - 1) : std::string();
  const Statement& s = kStatements[form & 7];
  std::string readTemplate = s.readTemplate;
  if ((form & 8) != 0) {
    // A template of the model text: a double quote or a line end would end
    // the string early.
    const std::size_t end = content.find('\n');
    readTemplate.clear();
    for (const char c : content.substr(0, end))
      if (c != '"' && c != '\r') readTemplate += c;
    content.erase(0, end == std::string::npos ? content.size() : end + 1);
  }
  // The name without ".gz" finds the compressed file only when no plain one
  // is left from an earlier input.
  std::filesystem::remove(dir.path() / "data.txt");
  std::filesystem::remove(dir.path() / "data.txt.gz");
  if ((form & 64) != 0) {
    dir.gzipFile("data.txt.gz", content);
  } else {
    dir.file("data.txt", content);
  }
  core::Workspace ws("fuzz");
  fuzzsupport::expectOwnErrors([&] {
    ws.eval(std::string(s.before) + s.head + "read \"data.txt\" as \"" + readTemplate + "\"" +
            kFilters[(form >> 4) & 3] + s.tail);
  });
  return 0;
}
