// File names holding a NUL byte: the C file calls would take the text before
// it for the whole name, so every entry point refuses such a name before any
// file is opened, written, removed or entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qiro/qiro.h"
#include "workspace/Workspace.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testsupport::CwdGuard;
using testsupport::TempDir;

// Every entry below dir with its content, one a line, in name order.
std::string listing(const fs::path& dir) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string line = fs::relative(e.path(), dir).string();
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      line += ": " + text.str();
    } else if (e.is_directory()) {
      line += "/";
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The text of the error f raises, its last line for a positioned one.
std::string lastLine(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    const std::string text = e.what();
    return text.substr(text.rfind('\n') + 1);
  }
  return "no exception";
}

// Each name points, up to its NUL, at the file "victim" or the directory
// "sub" of the test's directory, which is the current directory too.
TEST(FileNames, ANulByteIsRefusedBeforeAnythingIsTouched) {
  using Action = std::function<void(const std::string& dir)>;
  auto text = [](std::string model) {
    return Action([model](const std::string&) {
      core::Workspace ws("m");
      ws.eval("var x >= 0; minimize o: x;");
      ws.eval(model);
    });
  };
  struct Case {
    const char* entry;
    Action action;
  };
  const Case cases[] = {
      // Model text.
      {"write", text("option model_name \"victim\0.qmd\"; write lp;"s)},
      {"write after cd", text("option model_name \"sub/m\"; cd \"sub\0\"; write mps;"s)},
      {"print to a file", text("print 1 : \"victim\0.txt\";"s)},
      {"print appending", text("print \"{}\" % 1 >> \"victim\0\";"s)},
      {"include", text("include \"victim\0.qmd\";"s)},
      {"local_path", text("option local_path \"sub\0\";"s)},
      // The workspace.
      {"workspace write dir",
       [](const std::string& dir) {
         core::Workspace ws("m");
         ws.write(dir + "/victim\0"s, "lp");
       }},
      {"workspace model name",
       [](const std::string& dir) {
         core::Workspace ws("m");
         ws.setOption("model_name", dir + "/victim\0.qmd"s);
         ws.write("", "nl");
       }},
      {"workspace read", [](const std::string&) { core::Workspace("m").read("victim\0.qmd"s); }},
      {"workspace solver_path",
       [](const std::string&) { core::Workspace("m").setOption("solver_path", "sub\0x"s); }},
      // The public interface.
      {"QIRO name",
       [](const std::string&) {
         qiro::QIRO q("victim\0.qmd"s);
         q.eval("var x >= 0;");
         q.write("", "lp");
       }},
      {"QIRO write dir",
       [](const std::string& dir) { qiro::QIRO().write(dir + "/sub\0"s, "mps"); }},
      {"QIRO solve",
       [](const std::string& dir) {
         qiro::QIRO q(dir + "/victim\0.qmd"s);
         q.setOption(qiro::StrOption::SOLVER_PATH, dir + "/sub");
         q.eval("var x >= 0; minimize o: x;");
         q.solve();
       }},
      {"QIRO read", [](const std::string&) { qiro::QIRO().read("victim\0"s); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CwdGuard cwd(dir.path());
    dir.file("victim", "keep");
    dir.mkdir("sub");
    const std::string before = listing(dir.path());
    EXPECT_EQ(lastLine([&] { c.action(dir.path().string()); }),
              "ValueError: file name contains a NUL byte")
        << c.entry;
    EXPECT_EQ(listing(dir.path()), before) << c.entry;
    EXPECT_EQ(fs::current_path(), dir.path()) << c.entry;
  }
}

}  // namespace
