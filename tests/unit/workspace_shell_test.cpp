// The command shell: switches, script text, path functions, the read loop
// and its commands, run in-process on piped input, and the program itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Core/data/ParamDecl.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/Stmt.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Exception.h"
#include "qiro/shell.h"
#include "support/Golden.h"
#include "support/ModelText.h"
#include "support/SolverDir.h"
#include "support/TempDir.h"
#include "workspace/Shell.h"
#include "workspace/Workspace.h"

namespace {

using core::ShellState;
using testsupport::ArgvLog;
using testsupport::CwdGuard;
using testsupport::SolverDir;
using testsupport::TempDir;

const char* const kBannerPattern =
    R"(Pelmora Vek 2\.6\.0 \| \([0-9a-f]{8}, [A-Z][a-z]{2} [ 123][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}\) built on Linux \(x86_64\))";

// Sets an environment variable (or unsets it, for nullopt) for one scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

std::variant<ShellState, int> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "qiro");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return core::parseShellArguments(static_cast<int>(args.size()), argv.data());
}

// The script's text, then the switch commands one a line, their words
// joined by "|".
std::string scriptOf(std::vector<std::string> args) {
  auto parsed = parse(std::move(args));
  EXPECT_TRUE(std::holds_alternative<ShellState>(parsed));
  const ShellState& state = std::get<ShellState>(parsed);
  std::string text = state.script.str();
  for (const auto& command : state.switchCommands) {
    for (std::size_t i = 0; i < command.size(); ++i) text += (i ? "|" : "") + command[i];
    text += "\n";
  }
  return text;
}

// What a shell run on piped input left behind.
struct ShellRun {
  int status = 0;
  std::string out;
  std::string err;
};

// A fresh shell without switches, as interactive starts it.
ShellState freshShell() {
  auto parsed = parse({});
  ShellState state = std::move(std::get<ShellState>(parsed));
  core::startWorkspace(state);
  return state;
}

// Runs input through the read loop of state, which keeps its workspace.
ShellRun runInput(ShellState& state, const std::string& input) {
  std::istringstream in(input);
  core::StreamInput source(in);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ShellRun run;
  run.status = core::runShell(state, source);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

std::string fileText(const std::string& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// Runs the program through /bin/sh in the current directory with the
// arguments (and redirections) given as shell text; both streams are caught
// unless the arguments redirect them themselves.
ShellRun runQiro(const std::string& args, const std::string& out = "qiro.out",
                 bool program = true) {
  const std::string err = "qiro.err";
  const std::string command =
      (program ? std::string(QIRO_SHELL) + " " : std::string()) + args + " >" + out + " 2>" + err;
  const int raw = std::system(command.c_str());
  ShellRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (out == "qiro.out") run.out = fileText(out);
  run.err = fileText(err);
  if (out == "qiro.out") std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

// Runs the program with these arguments as they are (no shell reads them);
// standard output goes to outFd, or to a file when it is -1, standard error
// to a file. ignorePipe starts the program with SIGPIPE ignored.
ShellRun spawnQiro(std::vector<std::string> args, int outFd = -1, bool ignorePipe = false) {
  args.insert(args.begin(), "qiro");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (ignorePipe) ::signal(SIGPIPE, SIG_IGN);
    if (outFd < 0) outFd = ::open("qiro.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(::open("qiro.err", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    ::execv(QIRO_SHELL, argv.data());
    ::_exit(127);
  }
  int raw = 0;
  ShellRun run;
  if (child < 0 || ::waitpid(child, &raw, 0) != child) {
    run.status = -1;
    return run;
  }
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = fileText("qiro.out");
  run.err = fileText("qiro.err");
  std::filesystem::remove("qiro.out");
  std::filesystem::remove("qiro.err");
  return run;
}

TEST(ShellBanner, NamesVersionBuildAndPlatform) {
  EXPECT_TRUE(std::regex_match(qiro_banner(), std::regex(kBannerPattern))) << qiro_banner();
  testing::internal::CaptureStdout();
  core::printBanner();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), qiro_banner() + "\n");
}

TEST(ShellArguments, ScriptText) {
  EnvGuard path("PATH", "/usr/bin:/bin");
  struct Case {
    std::vector<std::string> args;
    std::string script;
  };
  const std::string tail = "solve\ndisplay\n";
  const Case cases[] = {
      {{"-m", "diet.qmd"},
       "option|filepath|\".\"\nmodel|\"diet.qmd\"\noption|solver_path|\"/usr/bin;/bin;\"\n"
       "option|solver|pelmora\n" + tail},
      {{"--model=diet.qmd"},
       "option|filepath|\".\"\nmodel|\"diet.qmd\"\noption|solver_path|\"/usr/bin;/bin;\"\n"
       "option|solver|pelmora\n" + tail},
      {{"-m", "/data/models/diet.qmd", "-s", "/opt/solvers/cbc", "-x", "log=1"},
       "option|filepath|\"/data/models/\"\nmodel|\"diet.qmd\"\noption|solver_path|\"/opt/solvers/\"\n"
       "option|solver|cbc\noption|cbc_options|'log=1'\n" + tail},
      {{"-m", "d.qmd", "-x", "'a b'"},
       "option|filepath|\".\"\nmodel|\"d.qmd\"\noption|solver_path|\"/usr/bin;/bin;\"\n"
       "option|solver|pelmora\noption|pelmora_options|'a b'\n" + tail},
      {{"-m", "d.qmd", "-s", "./cbc"},
       "option|filepath|\".\"\nmodel|\"d.qmd\"\noption|solver_path|\"./\"\n"
       "option|solver|cbc\n" + tail},
      {{"-m", "d.qmd", "-s", "cbc"},
       "option|filepath|\".\"\nmodel|\"d.qmd\"\noption|solver_path|\"/usr/bin;/bin;\"\n"
       "option|solver|cbc\n" + tail},
      {{"-m", "my dir/a b;\nprint 1;.qmd", "-x", "x\ny"},
       "option|filepath|\"my dir/\"\nmodel|\"a b;\nprint 1;.qmd\"\n"
       "option|solver_path|\"/usr/bin;/bin;\"\noption|solver|pelmora\n"
       "option|pelmora_options|'x\ny'\n" + tail},
      {{"-m", "dir/"}, ""},
      {{"-o", "sol", "-p", "3"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(scriptOf(c.args), c.script);
  }
  auto dirOnly = parse({"-m", "dir/"});
  EXPECT_TRUE(std::get<ShellState>(dirOnly).scriptMode);
  EXPECT_EQ(std::get<ShellState>(dirOnly).modelFileName, "qiro_default_name");
}

TEST(ShellArguments, ScriptFilesComeFirstEachEndedByExit) {
  TempDir dir;
  const std::string a = dir.file("a", "print 1;");
  const std::string b = dir.file("b", "print 2;\n");
  EXPECT_EQ(scriptOf({"-f", a, "-f", b}), "print 1;\nexit;\nprint 2;\n\nexit;\n");
}

// Never the current directory: PATH's empty and relative entries, which
// stand for it, are passed over.
TEST(ShellArguments, DefaultSolverPath) {
  {
    EnvGuard path("PATH", "/usr/bin:/bin");
    EXPECT_EQ(core::defaultSolverPath(), "/usr/bin;/bin;");
  }
  {
    EnvGuard path("PATH", ":/usr/bin::.:bin:./x:/bin:");
    EXPECT_EQ(core::defaultSolverPath(), "/usr/bin;/bin;");
  }
  EnvGuard path("PATH", std::nullopt);
  EXPECT_EQ(core::defaultSolverPath(), "");
}

TEST(ShellArguments, EndingSwitches) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"-o", "NL"}, 19, "CommandError: unsupported output file format\n"},
      {{"-f", "missing", "-v"}, 18, "CommandError: failed to open missing\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    auto parsed = parse(c.args);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    ASSERT_TRUE(std::holds_alternative<int>(parsed));
    EXPECT_EQ(std::get<int>(parsed), c.status);
  }
}

TEST(ShellPaths, Functions) {
  const std::pair<std::string, std::string> clean[] = {
      {"./", ""}, {"a//b/", "a/b/"}, {"//x/", "/x/"}, {"./a/./b/", "a/./b/"},
      {".", ""},  {"a\\b", "a\\b/"}, {"", ""},
  };
  for (const auto& [in, out] : clean) EXPECT_EQ(core::cleanDirectory(in), out) << in;

  const std::pair<std::string, std::string> normal[] = {
      {"\"d\"", "d/"}, {"d\\", "d\\/"}, {"", ""}, {"a/b", "a/b/"}};
  for (auto [in, out] : normal) {
    std::string text = in;
    core::normalizeDirectory(text);
    EXPECT_EQ(text, out) << in;
  }

  struct Split {
    std::string path, dir, name;
  };
  const Split splits[] = {
      {"dir/m.qmd", "dir/", "m.qmd"}, {"m.qmd", "keep/", "m.qmd"}, {"a/", "a/", ""},
      {"x\\y\\m", "keep/", "x\\y\\m"}, {"a\\b/c", "a\\b/", "c"}, {"", "keep/", "old"},
  };
  for (const auto& s : splits) {
    std::string path = s.path, dir = "keep/", name = "old";
    core::splitPath(path, dir, name);
    EXPECT_EQ(dir, s.dir) << s.path;
    EXPECT_EQ(name, s.name) << s.path;
  }
}

TEST(ShellLines, CommentsAndTokens) {
  struct Case {
    std::string line;
    std::string stripped;
    std::size_t open;
  };
  const Case cases[] = {
      {"solve; # c", "solve; ", 0},
      {"print \"a#b\";", "print \"a#b\";", 0},
      {"set A := {1, # more", "set A := {1, # more", 1},
      {"x[\"(\"] := 1; # c", "x[\"(\"] := 1; ", 0},
      {"a ) ] } b", "a ) ] } b", 0},
      {"print \"a(b\"; # c", "print \"a(b\"; ", 0},
      {"print \"{#\" & \"]\", (1 # c", "print \"{#\" & \"]\", (1 # c", 1},
      {"print \"a", "print \"a", 1},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    std::vector<char> stack;
    core::stripComment(line, stack);
    EXPECT_EQ(line, c.stripped) << c.line;
    EXPECT_EQ(stack.size(), c.open) << c.line;
  }

  std::vector<std::string> tokens{"stale"};
  core::tokenizeCommand({"option  cbc_options\t'a b' \"c d\"", "x#y", "  #z", "w"}, tokens, " \t");
  EXPECT_EQ(tokens, (std::vector<std::string>{"option", "cbc_options", "'a b'", "\"c d\"", "x", "w"}));
  core::tokenizeCommand({}, tokens, " ");
  EXPECT_EQ(tokens.size(), 6u);
}

// Long runs of blanks are passed over a word at a time: the marks right
// after a run, inside one (in quotes) and across lines still count, whatever
// the run's length.
TEST(ShellLines, MarksAroundLongRunsOfBlanks) {
  const std::string B(9, ' ');
  const std::string L(40, ' ');
  struct StripCase {
    std::vector<std::string> lines;
    std::vector<std::string> stripped;
    std::size_t open;
  };
  const StripCase strips[] = {
      {{L + "solve;" + L + "# c"}, {L + "solve;" + L}, 0},
      {{std::string(7, ' ') + "#"}, {std::string(7, ' ')}, 0},
      {{std::string(8, ' ') + "#"}, {std::string(8, ' ')}, 0},
      {{std::string(16, ' ') + "(" + std::string(8, ' ') + "\"a"}, {std::string(16, ' ') + "(" + std::string(8, ' ') + "\"a"}, 2},
      {{std::string(15, ' ') + "#x"}, {std::string(15, ' ')}, 0},
      {{L + "\t" + B + "# c"}, {L + "\t" + B}, 0},
      {{"print" + L + "\"a" + L + "#b\";" + L + "# c"}, {"print" + L + "\"a" + L + "#b\";" + L}, 0},
      {{"set A := {1," + L + "# more" + L}, {"set A := {1," + L + "# more" + L}, 1},
      {{"x" + L + "(" + B + "[" + L + "]" + L + ")" + L + "# c"},
       {"x" + L + "(" + B + "[" + L + "]" + L + ")" + L}, 0},
      {{"f(\"a\"(" + L + "#"}, {"f(\"a\"(" + L + "#"}, 1},
      {{"print \"a" + L, L + "b\"; # c"}, {"print \"a" + L, L + "b\"; "}, 0},
      {{"set A := {1," + L, L + "2};" + L + "# c"}, {"set A := {1," + L, L + "2};" + L}, 0},
  };
  for (const auto& c : strips) {
    SCOPED_TRACE(c.lines.front());
    std::vector<char> stack;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string line = c.lines[i];
      core::stripComment(line, stack);
      EXPECT_EQ(line, c.stripped[i]);
    }
    EXPECT_EQ(stack.size(), c.open);
  }

  struct TokenCase {
    std::vector<std::string> lines;
    std::string delimiters;
    std::vector<std::string> tokens;
  };
  const TokenCase splits[] = {
      {{L + "option" + L + "cbc_options\t" + L + "'a" + L + "b'" + L}, " \t",
       {"option", "cbc_options", "'a" + L + "b'"}},
      {{"x" + L + "#y" + L + "z"}, " \t", {"x"}},
      {{"x" + B + "#y"}, " \t", {"x"}},
      {{std::string(8, ' ') + "'a'" + B + "b"}, " \t", {"'a'", "b"}},
      {{"print" + L + "\"a#b\"" + L + "#c"}, " \t", {"print", "\"a#b\""}},
      {{"'say \"hi" + L + "\" now'" + B + "x"}, " \t", {"'say \"hi" + L + "\" now'", "x"}},
      {{"a" + L, L + "b" + std::string(7, ' '), B}, " \t", {"a", "b"}},
      {{"a" + L + "_b_" + B + "c"}, "_", {"a" + L, "b", B + "c"}},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.lines.front());
    std::vector<std::string> tokens;
    core::tokenizeCommand(c.lines, tokens, c.delimiters);
    EXPECT_EQ(tokens, c.tokens);
  }
}

// The commands of lines with long runs of blanks: comments after them,
// strings with "#" in them, brackets left open across lines, several
// statements on one line, and "exit;" after a brace.
TEST(ShellLoop, CommandsAmongLongRunsOfBlanks) {
  const std::string L(40, ' ');
  struct Case {
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {L + "print \"a #" + L + "b\";" + L + "print 2;" + L + "# print 3;\n", "a #" + L + "b\n2\n"},
      {"set A := {1," + L + "# c\n" + L + "2}" + L + ";" + L + "\n" + L + "print sum {a in A} a;" + L + "\n",
       "3\n"},
      {"print (1" + L + "\n" + L + "+ 2);" + L + "\n", "3\n"},
      {"print 4;" + std::string(8, ' ') + "\nprint 5;" + std::string(17, ' ') + "\n", "4\n5\n"},
      {"for {i in 1 .. 2} { print i; }" + L + "\n" + L + "exit" + L + ";" + L + "\nprint 3;\n",
       "1\n2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ShellState state = freshShell();
    const ShellRun run = runInput(state, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(ShellCatcher, OneLinePerKindOfFailure) {
  struct Case {
    std::function<void()> fn;
    std::string line;
  };
  const Case cases[] = {
      {[] { throw core::Exception(core::ValueError, "bad"); }, "ValueError: bad\n"},
      {[] { std::variant<int, double> v = 1.0; (void)std::get<int>(v); },
       "TypeError: type convert failed\n"},
      {[] { throw std::runtime_error("x"); }, "x\n"},
      {[] { throw 3; }, "UnknownError: unknown error occurred\n"},
      {[] { throw std::bad_alloc(); }, "MemoryError: out of memory\n"},
      {[] { (void)std::string().reserve(std::string().max_size() + 1); },
       "MemoryError: a value is too large\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(core::runCaught(c.fn));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(core::runCaught([] {}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Piped input: each case runs in a fresh shell and names its stderr.
TEST(ShellLoop, PipedCommands) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  // No solver lies in the solver directories: the manual finds none.
  EnvGuard path("PATH", dir.mkdir("bin"));
  struct Case {
    std::string input;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"display\nx;\n", "", "NameError: name `x` is not defined\n"},
      {";\n", "", ""},
      {"set A := {1,\n2};\ndisplay A;\n", "{1, 2}", ""},
      {"set B := {3}; # set C := {4};\ndisplay C;\n", "", "NameError: name `C` is not defined\n"},
      {"set S := {\"a#b\"};\ndisplay S;\n", "{\"a#b\"}", ""},
      {"set T := {5};\t\nset U := {6};\ndisplay U;\n", "{6}", ""},
      {"option cbc_options log=1;\n", "",
       "CommandError: missing \"'\": a solver's options are written in single quotes, as in "
       "option cbc_options 'log=1'\n"},
      {"option ipopt_options \"max_iter=5\";\n", "",
       "CommandError: missing \"'\": a solver's options are written in single quotes, as in "
       "option ipopt_options 'max_iter=5'\n"},
      {"option foo_options 'x';\n", "", "CommandError: solver foo is not supported\n"},
      {"option solver_options 'x';\n", "", ""},
      {"option foo x;\n", "", "CommandError: invalid command 'foo'\n"},
      {"option solvr cbc;\n", "", "CommandError: invalid command 'solvr'; did you mean `option solver`?\n"},
      {"option solver_opions 'x';\n", "",
       "CommandError: invalid command 'solver_opions'; did you mean `option solver_options`?\n"},
      {"option a;\n", "", "CommandError: must be: option <arg1> <arg2>. args cant be empty\n"},
      {"option solver_path nope;\n", "", "FileNotFoundError: solver directory nope does not exist\n"},
      {"option filepath \"\";\n", "", "CommandError: filepath is empty\n"},
      {"display x, y;\n", "", "CommandError: must be: display [symbol]\n"},
      {"display;\n", "", "CommandError: solution is not available\n"},
      {"clear foo;\n", "", "CommandError: must be: clean/reset [model|options]\n"},
      {"cd nope;\n", "", "CommandError: cannot change working directory to 'nope'\n"},
      {"model;\n", "", "CommandError: must specify a model file\n"},
      {"cd;\n", "", "CommandError: must be: cd <path>\n"},
      {"set V := {7};\nset W := {8}", "", ""},
      {"version;\n", qiro_banner() + "\n", ""},
      {"help;\n", testsupport::goldenText("shell_help.txt"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ShellState state = freshShell();
    const ShellRun run = runInput(state, c.input);
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    if (c.input.starts_with("set V")) {
      EXPECT_EQ(state.workspace->symbols().find("W"), nullptr);
    }
  }
}

// A bracket inside a quoted text opens nothing, so the commands after it
// still end where they should, in a script as on piped input.
TEST(ShellLoop, QuotedBracketsHoldNothingOpen) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  const std::string input = "print \"a(b\";\nprint \"[d\", \"e\";\nexit;\nprint 3;\n";
  ShellState state = freshShell();
  const ShellRun piped = runInput(state, input);
  EXPECT_EQ(piped.out, "a(b\n[de\n");
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(state.openBrackets.empty());

  dir.file("run.qsh", input);
  const ShellRun script = runQiro("-f run.qsh");
  EXPECT_EQ(script.out, "a(b\n[de\n");
  EXPECT_EQ(script.err, "");
  EXPECT_EQ(script.status, 0);
}

// A quote or a bracket left open runs on to the end of the input, taking
// the commands after it (and a script's "exit;") with it: the run fails at
// the line where that command began instead of ending quietly.
TEST(ShellLoop, AQuoteOrBracketLeftOpenFailsTheRun) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  struct Case {
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"print 1;\nx\";\nprint 2;\n",
       "*** File \"run.qsh\", line 2\nSyntaxError: a quote (\") opened in the command that begins "
       "here is not closed\n"},
      {"print 1;\nset A := {1,\n2;\nprint 2;\n",
       "*** File \"run.qsh\", line 2\nSyntaxError: a '{' opened in the command that begins here is "
       "not closed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    dir.file("run.qsh", c.input);
    const ShellRun script = runQiro("-f run.qsh");
    EXPECT_EQ(script.out, "1\n");
    EXPECT_EQ(script.err, c.err);
    EXPECT_EQ(script.status, 1);
    ShellState state = freshShell();
    const ShellRun piped = runInput(state, c.input);
    EXPECT_EQ(piped.out, "1\n");
    EXPECT_NE(piped.err.find("is not closed"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.status, 1);
  }
}

// A statement closed by its brace ends without ";": the "exit;" after it,
// typed or added at a script's end, is still the shell's command.
TEST(ShellLoop, ExitAfterABraceClosedStatement) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  const std::string loop = "for {i in 1 .. 2} { print i; }\n";
  for (const std::string& input : {loop + "exit;\nprint 3;\n", loop + "  exit ; # done\n"}) {
    SCOPED_TRACE(input);
    ShellState state = freshShell();
    const ShellRun piped = runInput(state, input);
    EXPECT_EQ(piped.out, "1\n2\n");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.status, 0);
  }
  dir.file("run.qsh", loop);
  const ShellRun script = runQiro("-f run.qsh");
  EXPECT_EQ(script.out, "1\n2\n");
  EXPECT_EQ(script.err, "");
  EXPECT_EQ(script.status, 0);
  // Brackets still open: the line belongs to the statement.
  ShellState state = freshShell();
  const ShellRun open = runInput(state, "for {i in 1 .. 2} {\nexit;\n}\n");
  EXPECT_EQ(open.out, "");
}

// With both streams in one log, what a command printed comes before the
// errors and warnings of later commands.
TEST(ShellProgram, OutputComesBeforeLaterErrors) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("s", "print 1;\ny;\nprint 2;\noption solver_path /nope:/bin;\nprint 3;\n");
  const ShellRun run = runQiro("{ " + std::string(QIRO_SHELL) + " -f s 2>&1; }", "qiro.out", false);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(std::regex_match(run.out, std::regex("1\n\\*\\*\\* [^]*CommandError: unknown command `y`\n"
                                                   "2\nWarning: path /nope does not exist\n3\n")))
      << run.out;
}

// Directories of PATH that are not there are passed over without a word,
// however often the search list is set (at the start and at the model's
// load): PATH serves every program, not qiro alone.
TEST(ShellProgram, MissingPathDirectoriesArePassedOverQuietly) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("m.qmd", "var x >= 0 <= 1;\nmaximize o: x;\n");
  const ShellRun run = runQiro("PATH=/nope1:/bin:/nope2 " + std::string(QIRO_SHELL) +
                                   " -m m.qmd -s highs",
                               "qiro.out", false);
  EXPECT_EQ(run.err.substr(0, run.err.find("RuntimeError")), "");
}

// The errors of model text in a -f script name the script and the line of
// the failing statement, in the first file and in a second one.
TEST(ShellProgram, ScriptErrorsNameTheScriptAndItsLine) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("run.qsh", "print 1;\n\n# a comment\nset A :=\n  {1, 2};\nprint\n  card(A),\n  1/0;\n");
  dir.file("two.qsh", "print 2;\nprint 1/0;\n");
  ShellRun run = runQiro("-f run.qsh");
  EXPECT_EQ(run.out, "1\n");
  EXPECT_TRUE(std::regex_match(run.err, std::regex("\\*\\*\\* File \"run\\.qsh\", line 8, column [0-9]+\n"
                                                   "\\*\\*\\*     1/0;\n *\\^\n"
                                                   "ZeroDivisionError: Error: Division by zero\n")))
      << run.err;
  EXPECT_EQ(run.status, 1);

  // The first file's last command runs on into its "exit;", so the second
  // file is read too.
  dir.file("open.qsh", "print 0");
  run = runQiro("-f open.qsh -f two.qsh");
  EXPECT_EQ(run.out, "2\n");
  EXPECT_NE(run.err.find("*** File \"open.qsh\", line 2,"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("*** File \"two.qsh\", line 2,"), std::string::npos) << run.err;
}

// A script saved with Windows line ends runs every command, one a line
// or spread over several lines.
TEST(ShellProgram, ScriptsWithWindowsLineEndsRunEveryCommand) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("win.qsh",
           "option solver_output 0;\r\nset A :=\r\n  {1, 2};\r\nprint card(A);\r\n"
           "print \"done\";\r\n");
  const ShellRun run = runQiro("-f win.qsh");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "2\ndone\n");
}

// A write or solve of a script that is refused before any solver runs is
// told at the script's line.
TEST(ShellProgram, RefusedWritesAndSolvesOfAScriptNameItsLine) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("empty.qsh", "print 1;\nwrite lp;\n");
  dir.file("broken.qsh", "var x >= 0;\nsubto c: y <= 1;\n\nsolve;\n");
  const struct {
    const char* args;
    const char* err;
  } cases[] = {
      {"-f empty.qsh",
       "*** File \"empty.qsh\", line 2\n"
       "RuntimeError: the model has no variables: there is nothing to write\n"},
      {"-f broken.qsh",
       "*** File \"broken.qsh\", line 4\n"
       "RuntimeError: the model is incomplete: the statement at broken.qsh:2 failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ShellRun run = runQiro(c.args);
    EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
    EXPECT_EQ(run.status, 1);
  }
}

// Input and declarations that cannot fit in memory end the run in a moment
// with a positioned MemoryError and status 1, before anything of them runs
// or is made. Each case runs under a limit of the address space (ulimit -v)
// or, where it shows the machine's own memory as the bound, under a limit
// of the data segment only, which keeps the machine safe should the
// refusal fail.
TEST(ShellProgram, WhatCannotFitInMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limits allow";
#endif
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("var.qsh", "print 1;\nvar x(000000000000000000000074954976);\nprint 2;\n");
  dir.file("huge.qsh", "print 1;\nvar x(2000000000);\nprint 2;\n");
  dir.file("indexed.qsh", "set I := 1 .. 2000000000;\nvar y[I] >= 0;\n");
  dir.file("several.qsh", "var a, b(3), c(2000000000, 1);\n");
  dir.file("read.qsh", "param p[{1}] := read \"big.txt\" as \"<1n> 2n\";\n"
                       "param q := read_csv(\"big.txt\");\n");
  dir.file("fifo.qsh", "set S := { read \"f2.txt\" as \"<1n>\" };\n");
  dir.file("csvfifo.qsh", "param b := read_csv(\"f3.csv\");\n");
  dir.file("gzip.qsh", "set K := 1 .. 10;\nparam p[K] := read \"rows.gz\" as \"<1n> 2n\";\n");
  dir.file("gzipfifo.qsh", "set S := { read \"f4.gz\" as \"<1n>\" };\n");
  dir.file("grow.qsh", "param s := \"ab\";\nforall {i in 1 .. 64} { s = s + s; };\nprint 2;\n");
  const std::string qiro = QIRO_SHELL;
  struct Case {
    std::string name, command, out;
    std::string err;  // a regular expression
  };
  const std::string where = "\\*\\*\\* File \"/dev/stdin\", line ";
  const Case cases[] = {
      {"a one-line script from a pipe",
       "ulimit -v 600000; head -c 1G /dev/zero | tr '\\0' x | " + qiro + " -f /dev/stdin", "",
       where + "1, column 1\n\\*\\*\\*   x{1000}\\.\\.\\.\n +\\^\n"
               "MemoryError: the script does not fit in memory\n"},
      {"a script that fits, with a line too long to handle",
       "ulimit -v 600000; head -c 100M /dev/zero | tr '\\0' x | " + qiro + " -f /dev/stdin", "",
       where + "1(, column 1\n.*\n.*)?\nMemoryError: (out of memory reading the input|the "
               "script does not fit in memory)\n"},
      {"a script of many lines from a pipe",
       "ulimit -v 600000; yes 'print 1;' | head -c 1G | " + qiro + " -f /dev/stdin", "",
       where + "[0-9]{6,}, column 1\n\\*\\*\\*   (print 1;?|p.*)?\n.*\n"
               "MemoryError: the script does not fit in memory\n"},
      {"a line piped to the shell, longer than the memory left",
       "ulimit -v 600000; { head -c 1G /dev/zero | tr '\\0' ' '; echo; echo 'print 2;'; } | " +
           qiro + " >piped.out",
       "", "\\*\\*\\* File \"<stdin>\", line 1\nMemoryError: out of memory reading the input\n"},
      {"a script file larger than the memory left",
       "ulimit -v 600000; truncate -s 3G big.qsh && " + qiro + " -f big.qsh", "",
       "\\*\\*\\* File \"big.qsh\", line 1, column 1\n.*\n.*\n"
       "MemoryError: the script would take about 3073 MB, more than the [0-9]+ MB of memory "
       "left\n"},
      {"a model file larger than the memory left",
       "ulimit -v 600000; truncate -s 3G big.qmd && " + qiro + " -m big.qmd", "",
       "\\*\\*\\* File \"\\./big.qmd\", line 1, column 1\n.*\n.*\n"
       "MemoryError: the model file would take about 3072 MB, more than the [0-9]+ MB of "
       "memory left\n"},
      {"a declaration larger than the address-space limit",
       "ulimit -v 4000000; " + qiro + " -f var.qsh", "1\n2\n",
       "\\*\\*\\* File \"var.qsh\", line 2, column [0-9]+\n.*\n.*\n"
       "MemoryError: the 74954976 variables of x would take about 20016 MB, more than the "
       "[0-9]+ MB of memory left\n"},
      {"a declaration larger than the machine's memory",
       "ulimit -d 2000000; " + qiro + " -f huge.qsh", "1\n2\n",
       ".*\n.*\n.*\nMemoryError: the 2000000000 variables of x would take about 534058 MB, "
       "more than the [0-9]+ MB of memory left\n"},
      {"an indexed declaration",
       "ulimit -d 2000000; " + qiro + " -f indexed.qsh", "",
       "\\*\\*\\* File \"indexed.qsh\", line 2, .*\n.*\n.*\n"
       "MemoryError: the 2000000000 variables of y would take .*\n"},
      {"a text doubled in a loop, under the address-space limit",
       "ulimit -v 1000000; " + qiro + " -f grow.qsh", "2\n",
       "\\*\\*\\* File \"grow.qsh\", line 2, column [0-9]+\n.*\n.*\n"
       "MemoryError: the text of [0-9]+ characters this statement builds would take about "
       "[0-9]+ MB, more than the [0-9]+ MB of memory left\n"},
      {"data lines longer than the memory left (read, then read_csv)",
       "ulimit -v 600000; truncate -s 3G big.txt && " + qiro + " -f read.qsh", "",
       "\\*\\*\\* File \"read.qsh\", line 1, column [0-9]+\n.*\n.*\n"
       "MemoryError: line longer than the memory left in file: big.txt line 1\n"
       "\\*\\*\\* File \"read.qsh\", line 2, column [0-9]+\n.*\n.*\n"
       "MemoryError: big.txt:1: line longer than the memory left\n"},
      {"rows read from a FIFO without end",
       "ulimit -v 1000000; mkfifo f2.txt; timeout 120 sh -c 'seq inf > f2.txt' & " + qiro +
           " -f fifo.qsh",
       "",
       "\\*\\*\\* File \"fifo.qsh\", line 1, column [0-9]+\n.*\n.*\n"
       "MemoryError: the [0-9]+ items read from f2.txt up to line [0-9]+ would take about [0-9]+ "
       "MB, more than the [0-9]+ MB of memory left\n"},
      {"rows of a CSV file read from a FIFO without end",
       "ulimit -v 1000000; mkfifo f3.csv; timeout 120 sh -c 'yes 1,2,hello > f3.csv' & " + qiro +
           " -f csvfifo.qsh",
       "",
       "\\*\\*\\* File \"csvfifo.qsh\", line 1, column [0-9]+\n.*\n.*\n"
       "MemoryError: the rows read from f3.csv would take about [0-9]+ MB, more than the [0-9]+ "
       "MB of memory left\n"},
      // 8 GB of rows in 8 MB: 800 gzip members of 10 MB each, read as one.
      {"a gzip file of rows far beyond the memory left, judged near its start",
       "ulimit -v 1000000; yes '1 2' | head -c 10000000 | gzip -9 > one.gz && "
       "for i in $(seq 800); do cat one.gz; done > rows.gz && " + qiro + " -f gzip.qsh",
       "",
       "\\*\\*\\* File \"gzip.qsh\", line 2, column [0-9]+\n.*\n.*\n"
       "MemoryError: the [0-9]{1,6} items read from rows.gz up to line [0-9]+ would take about "
       "[0-9]+ MB, more than the [0-9]+ MB of memory left\n"},
      {"rows of gzip data read from a FIFO without end",
       "ulimit -v 1000000; mkfifo f4.gz; timeout 120 sh -c 'seq inf | gzip -1 > f4.gz' & " + qiro +
           " -f gzipfifo.qsh",
       "",
       "\\*\\*\\* File \"gzipfifo.qsh\", line 1, column [0-9]+\n.*\n.*\n"
       "MemoryError: the [0-9]+ items read from f4.gz up to line [0-9]+ would take about [0-9]+ "
       "MB, more than the [0-9]+ MB of memory left\n"},
      {"one of several names declared at once",
       "ulimit -d 2000000; " + qiro + " -f several.qsh", "",
       ".*\n.*\n.*\nMemoryError: the 2000000000 variables of c would take .*\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run = runQiro("(" + c.command + ")", "qiro.out", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
  }
}

// A parameter declared over an index set at the edge of the room under
// `ulimit -v`: with a few percent fewer entries than the check lets pass,
// the declaration completes; with a few percent more, it is refused before
// its first entry (the check's own message, not the allocator's failure).
// The room is read from the refusal of a declaration far too large.
TEST(ShellProgram, AParameterAtTheEdgeOfTheMemoryLeft) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limits allow";
#endif
  TempDir dir;
  CwdGuard cwd(dir.path());
  const std::string limit = "ulimit -v 300000; " + std::string(QIRO_SHELL);
  const auto script = [&](uint64_t n) {
    const std::string count = std::to_string(n);
    dir.file("p.qsh", "set I := 1 .. " + count + ";\nparam p{i in I} := i;\n" +
                          "print card(I), \" \", p[" + count + "];\n");
    return runQiro("(" + limit + " -f p.qsh)", "qiro.out", false);
  };
  const ShellRun probe = script(2000000000);
  std::smatch room;
  ASSERT_TRUE(std::regex_search(probe.err, room,
                                std::regex("would take about [0-9]+ MB, more than the ([0-9]+) MB "
                                           "of memory left")))
      << probe.err;
  // What the check takes an entry over a range to need in address space.
  const double fits = std::stod(room[1]) * 1048576.0 / double(core::kParamEntryAddressBytes);

  const auto fit = static_cast<uint64_t>(fits * 0.97);
  const ShellRun passed = script(fit);
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_EQ(passed.out, std::to_string(fit) + " " + std::to_string(fit) + "\n");
  EXPECT_EQ(passed.err, "");

  const auto over = static_cast<uint64_t>(fits * 1.03);
  const ShellRun refused = script(over);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_TRUE(std::regex_search(
      refused.err, std::regex("MemoryError: the " + std::to_string(over) +
                              " entries of p would take about [0-9]+ MB, more than the [0-9]+ MB "
                              "of memory left\n(.*\n){3}NameError: name `p` is not declared\n$")))
      << refused.err;
}

// An interrupt request stops the statement under way once, with
// InterruptedError; what earlier statements made stays.
TEST(ShellInterrupt, StopsTheRunningStatementOnce) {
  core::Workspace ws("m");
  ws.eval("set B := {1};\n");
  core::requestInterrupt();
  try {
    ws.eval("set P := {2};\n");
    ADD_FAILURE() << "no interrupt";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::InterruptedError);
  }
  EXPECT_NE(ws.symbols().find("B"), nullptr);
  EXPECT_EQ(ws.symbols().find("P"), nullptr);
  ws.eval("set Q := {3};\n");
  core::requestInterrupt();
  core::clearInterrupt();
  ws.eval("set R := {4};\n");
  EXPECT_NE(ws.symbols().find("Q"), nullptr);
  EXPECT_NE(ws.symbols().find("R"), nullptr);
}

// A loop with an empty body runs no handler per member, yet it takes the
// interrupt as any other loop does.
TEST(ShellInterrupt, StopsALoopWithAnEmptyBody) {
  core::Workspace ws("m");
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    core::requestInterrupt();
  });
  int code = 0;
  try {
    ws.eval("forall {i in 1 .. 2010000000};\n");
  } catch (const core::Exception& e) {
    code = e.code();
  }
  stopper.join();
  EXPECT_EQ(code, core::InterruptedError);
}

// A quoted model name is the name inside the quotes.
TEST(ShellLoop, QuotedModelNames) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("q1.qmd", "print \"one\";\n");
  dir.file("q 2.qmd", "print \"two\";\n");
  ShellState state = freshShell();
  const ShellRun run = runInput(state, "model \"q1.qmd\";\nmodel 'q 2.qmd';\nmodel \"q3.qmd\";\n");
  EXPECT_EQ(run.out, "one\ntwo\n");
  EXPECT_EQ(run.err, "FileNotFoundError: ./q3.qmd does not exist\n");
  EXPECT_EQ(state.workspace->statements().back()->filename(), "./q 2.qmd");
}

TEST(ShellLoop, CommandsChangeTheShellAndItsWorkspace) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.mkdir("sub");
  dir.file("sub/diet.qmd", "param a := 1;\n");
  dir.file("sub/other.qmd", "param b := 2;\n");

  ShellState state = freshShell();
  ShellRun run = runInput(state, "x := 1;;;\n");
  EXPECT_EQ(state.workspace->statements().back()->text(), "x := 1;\n");

  run = runInput(state,
                 "option cbc_options 'log=1 sec=5';\n"
                 "option solver_path /opt/a:/opt/b;\n"
                 "model sub/diet.qmd;\nmodel other.qmd;\n");
  // The missing directories are the workspace's warnings, not the shell's.
  EXPECT_EQ(run.err, "Warning: path /opt/a does not exist\nWarning: path /opt/b does not exist\n");
  EXPECT_EQ(state.solverOptionsBySolver["cbc"], "log=1 sec=5");
  EXPECT_EQ(state.workspace->solverOptions().back(), "log=1 sec=5");
  EXPECT_EQ(state.solverSearchPath.rfind("/opt/a;/opt/b;", 0), 0u);
  EXPECT_EQ(state.modelSubdirectory, "sub/");
  EXPECT_EQ(state.modelFileName, "other");
  EXPECT_EQ(state.workspace->statements().back()->filename(), "./sub/other.qmd");


  // clear foo changes nothing; clear model keeps solver and search path.
  run = runInput(state, "option solver cbc;\nclear foo;\nclear model;\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(state.workspace->statements().empty());
  EXPECT_EQ(state.workspace->solverName(), "cbc");
  EXPECT_EQ(state.modelFileName, "other");
  EXPECT_FALSE(state.workspace->solverPaths().empty());

  run = runInput(state, "clear options;\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(state.workspace->modelName(), "qiro_default_name");
  EXPECT_EQ(state.workspace->solverName(), "pelmora");
  EXPECT_EQ(state.solverOptionsBySolver["cbc"], "");
}

// The library entry point runs in the calling process: switches that end
// the run return instead of ending the process.
TEST(ShellEntry, EndingRunsReturnToTheCaller) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  const std::string script = dir.file("S", "var x >= 0;\nminimize o: x;\nwrite;\nprint 9;\n");
  auto call = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return interactive(static_cast<int>(args.size()), argv.data());
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(call({"qiro", "-v"}), 0);
  EXPECT_EQ(call({"qiro", "-v"}), 0);
  EXPECT_EQ(call({"qiro", "-o", "nl", "-f", script}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, qiro_banner() + "\n" + qiro_banner() + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "qiro_default_name.nl"));
}

// The program: status and both streams.
TEST(ShellProgram, Switches) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  struct Case {
    std::string args;
    int status;
    std::string out;  // a regular expression
    std::string err;  // a regular expression
  };
  const std::string banner = kBannerPattern;
  const Case cases[] = {
      {"-v", 0, banner + "\n", ""},
      {"--version", 0, banner + "\n", ""},
      {"-o NL", 19, "", "CommandError: unsupported output file format\n"},
      {"-f missing -v", 18, "", "CommandError: failed to open missing\n"},
      {"-o sol -p 3 </dev/null", 0, banner + "\nType \"help;\" for detailed instructions\\.\n", ""},
      {"--model=nothere.qmd", 1, "(?!Pelmora)[^]*", "FileNotFoundError: .*nothere.qmd.*\n[^]*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir / "out", err = dir / "err";
    const std::string command =
        std::string(QIRO_SHELL) + " " + c.args + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    EXPECT_TRUE(std::regex_match(o.str(), std::regex(c.out))) << o.str();
    EXPECT_TRUE(std::regex_match(e.str(), std::regex(c.err))) << e.str();
  }
  // Only the default solver, beside qiro, is found.
  const std::string out = dir / "out", err = dir / "err";
  ASSERT_EQ(std::system(("PATH=" + dir.mkdir("bin") + " " + std::string(QIRO_SHELL) + " -h >" +
                         out + " 2>" + err)
                            .c_str()),
            0);
  std::stringstream o, e;
  o << std::ifstream(out).rdbuf();
  e << std::ifstream(err).rdbuf();
  EXPECT_EQ(o.str(), qiro_banner() + "\n" + testsupport::goldenText("shell_help_pelmora.txt"));
  EXPECT_EQ(e.str(), "\n");
}

// A script that cannot be read, or a switch the program does not know, ends
// the run before anything runs, with a status that tells so.
TEST(ShellProgram, FailuresAtTheStartAreFailures) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.mkdir("scripts");
  dir.file("s", "print 1;\n");
  const std::string usage =
      "Usage: qiro [-f scriptfile] [-m modelfile] [-o nl|sol] [-s solver] [-x opts] [-h] [-v]\n";
  struct Case {
    std::string args;
    int status;
    std::string err;  // a regular expression
  };
  const Case cases[] = {
      {"-f scripts", 18, "CommandError: failed to open scripts\n"},
      {"-f s -f scripts", 18, "CommandError: failed to open scripts\n"},
      {"--bogus -f s", 2, ".*unrecognized option.*bogus.*\n"},
      {"-z </dev/null", 2, ".*invalid option.*z.*\n"},
      {"-f s -m", 2, ".*requires an argument.*m.*\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ShellRun run = runQiro(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    std::string err = run.err;
    if (c.status == 2) {
      // getopt_long's own words, then the usage line.
      ASSERT_TRUE(err.ends_with(usage)) << err;
      err.resize(err.size() - usage.size());
    }
    EXPECT_TRUE(std::regex_match(err, std::regex(c.err))) << err;
  }
}

// Results that cannot be written make a failed run: a full device, and a
// pipe whose reader has gone while SIGPIPE is ignored.
TEST(ShellProgram, OutputThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("s", "print 1;\nprint 2;\n");
  const ShellRun full = runQiro("-f s", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "IOWriteError: cannot write to standard output\n");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const ShellRun closed = spawnQiro({"-f", "s"}, fds[1], true);
  ::close(fds[1]);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "IOWriteError: cannot write to standard output\n");
}

// Paths that cannot be examined (a loop of symbolic links, a name too long)
// count as missing: on PATH at start-up, passed over quietly, and in the
// commands that check a path, with the usual warnings and errors.
TEST(ShellProgram, PathsThatCannotBeExaminedCountAsMissing) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  std::filesystem::create_symlink("loop", dir / "loop");
  const std::string loop = dir / "loop";
  const std::string tooLong = dir.path().string() + "/" + std::string(300, 'n');
  dir.file("s", "print 1;\n");
  {
    EnvGuard path("PATH", loop + ":" + tooLong + ":/bin");
    const ShellRun run = runQiro("-f s");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(run.err, "");
  }
  struct Case {
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"option solver_path " + loop + ";\n",
       "FileNotFoundError: solver directory " + loop + " does not exist\n"},
      {"option solver_path " + loop + ":/bin;\n", "Warning: path " + loop + " does not exist\n"},
      {"model " + loop + "/m.qmd;\n", "FileNotFoundError: " + loop + "/m.qmd does not exist\n"},
      {"model " + tooLong + ";\n", "FileNotFoundError: " + tooLong + " does not exist\n"},
      {"var x;\noption filepath " + loop + ";\nwrite;\n",
       "FileNotFoundError: " + loop + " does not exist\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ShellState state = freshShell();
    const ShellRun run = runInput(state, c.input);
    EXPECT_EQ(run.err, c.err);
  }
}

// The history file is read only when a person types: a script or piped
// input starts at once even when the file is a FIFO without a writer or an
// endless device.
TEST(ShellProgram, ScriptsAndPipedInputReadNoHistory) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  dir.file("s", "print 1;\n");
  dir.mkdir("fifo");
  ASSERT_EQ(::mkfifo((dir / "fifo/.qiro.history").c_str(), 0600), 0);
  dir.mkdir("zero");
  std::filesystem::create_symlink("/dev/zero", dir / "zero/.qiro.history");
  for (const std::string home : {"fifo", "zero"}) {
    for (const std::string input : {"-f s </dev/null", "<s"}) {
      SCOPED_TRACE(home + " " + input);
      const ShellRun run = runQiro("HOME=" + home + " timeout 20 " + std::string(QIRO_SHELL) +
                                   " " + input, "qiro.out", false);
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.out.ends_with("1\n")) << run.out;
      EXPECT_EQ(run.err, "");
    }
  }
}

// The solver comes from the directory the shell was given, ahead of one of
// the same name on PATH (a decoy that fails when run).
TEST(ShellSolve, WritesTheModelFileAndRunsTheChosenSolver) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  SolverDir decoy(false);
  decoy.link("cbc", "/bin/false");
  EnvGuard path("PATH", decoy.path() + ":" + std::getenv("PATH"));
  ArgvLog log;
  const std::string models = dir.mkdir("models");
  dir.file("models/my.model.qmd", testsupport::kSmallLp);
  dir.file("models/my.nl", "keep nl");
  dir.file("models/my.sol", "keep sol");

  ShellState state = freshShell();
  ShellRun run = runInput(state, "option filepath " + models +
                                     ";\nmodel my.model.qmd;\noption solver_path " +
                                     solvers.path() +
                                     ";\noption solver_output 0;\noption solver cbc;\n"
                                     "option cbc_options 'threads=1';\noption cbc_options 'threads=2';\n"
                                     "solve;\ndisplay;\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Primal Solution:"), std::string::npos) << run.out;
  EXPECT_EQ(state.workspace->solverPaths().front(), solvers.path());
  EXPECT_TRUE(state.solutionAvailable);
  EXPECT_EQ(state.modelFileName, "my.model.nl");
  EXPECT_EQ(fileText(models + "/my.nl"), "keep nl");
  EXPECT_EQ(fileText(models + "/my.sol"), "keep sol");
  EXPECT_TRUE(std::filesystem::exists(models + "/my.model.nl"));
  const auto runs = log.runs();
  ASSERT_EQ(runs.size(), 1u);
  const auto& argv = runs[0];
  ASSERT_GE(argv.size(), 2u);
  EXPECT_EQ(argv[1], "my.model.nl");
  const auto a1 = std::find(argv.begin(), argv.end(), "threads=1");
  const auto a2 = std::find(argv.begin(), argv.end(), "threads=2");
  EXPECT_TRUE(a1 != argv.end() && a2 != argv.end() && a1 < a2);

  // After an MPS write the default solver gets MPS again.
  run = runInput(state, "option solver pelmora;\nwrite mps;\nsolve;\n");
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(log.runs().size(), 2u);
  EXPECT_EQ(log.runs()[1][1].substr(log.runs()[1][1].size() - 4), ".mps");
  EXPECT_EQ(state.modelFileName, "my.model.mps");

  // A flat write is no solver format: the next solve writes .nl again. The
  // flat file holds the vector-mode part only, and says what it leaves out.
  run = runInput(state, "write flat;\nsolve;\n");
  EXPECT_EQ(run.err,
            "Warning: the flat form holds the vector-mode part of the model (its shaped "
            "variables, constraints and objective, without bounds); the flat file leaves out "
            "variable `x`, variable `y`, constraint `c`, constraint `d` and objective `obj`: "
            "write nl, mps or lp for the whole model\n");
  ASSERT_EQ(log.runs().size(), 3u);
  EXPECT_EQ(log.runs()[2][1], "my.model.nl");
  EXPECT_EQ(state.modelFileName, "my.model.nl");
}

// Model text solves and shows the solution itself, with the solver found in
// the directory it names.
TEST(ShellSolve, InModelSolveAndDisplay) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  testsupport::ModelText model;
  const std::string out = model.printed(std::string(testsupport::kSmallLp) +
                                        "option solver_output \"0\";\noption solver pelmora;\n"
                                        "option solver_path \"" +
                                        solvers.path() + "\"; solve; display;");
  EXPECT_EQ(out, "Primal Solution:\nx = 1.600000000e+00\ny = 1.200000000e+00\n");
}

// Lines a person types: the read loop goes on after any failure.
class TypedInput : public core::StreamInput {
 public:
  using StreamInput::StreamInput;
  bool typed() const override { return true; }
};

// In a run nobody types, a statement of model text that failed leaves the
// model without what it would have made: the solve or write that follows
// is refused, naming the statement, until the model is reset. A failed
// print adds nothing to the model and refuses nothing; at a terminal the
// person sees the error, and nothing is refused.
TEST(ShellSolve, AModelWithAFailedStatementIsNeitherSolvedNorWritten) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  const std::string setup = "option solver_path " + solvers.path() +
                            ";\noption solver pelmora;\noption solver_output 0;\n";
  const std::string model =
      "var x >= 0 <= 10;\nvar y >= 0 <= 10;\nsos s: type1 x + 2*y;\nmaximize o: 2*x + 3*y;\n";
  ShellState state = freshShell();
  ShellRun run = runInput(state, setup + model + "write lp;\nsolve;\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("SyntaxError"), std::string::npos) << run.err;
  const std::string refused =
      "RuntimeError: the model is incomplete: the statement at <stdin>:6 failed\n";
  EXPECT_TRUE(run.err.ends_with(refused + refused)) << run.err;
  EXPECT_FALSE(std::filesystem::exists("qiro_default_name.lp"));
  EXPECT_EQ(run.out.find("objective"), std::string::npos) << run.out;

  run = runInput(state, "reset model;\n" + setup +
                            "var x >= 0 <= 10;\nprint x.nosuch;\nmaximize o: x;\nsolve;\n"
                            "print o.val;\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "10\n") << run.err;

  ShellState typed = freshShell();
  std::istringstream in(setup + model + "write lp;\n");
  TypedInput person(in);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  core::runShell(typed, person);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("incomplete"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists("qiro_default_name.lp"));
}

// At a terminal, a solve without a solution does not end the shell; display
// then tells the result instead of showing the values, which stay readable.
TEST(ShellSolve, TypedDisplayAfterASolveWithoutASolution) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  dir.file("u.qmd", "var x >= 0;\nvar y >= 0;\nsubto c: x - y <= 1;\nmaximize obj: x + y;\n");
  ShellState state = freshShell();
  std::istringstream in("option solver_path " + solvers.path() +
                        ";\noption solver pelmora;\nmodel u.qmd;\nsolve;\ndisplay;\n"
                        "print obj.result;\n");
  TypedInput typed(in);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = core::runShell(state, typed);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err, "Solve result: unbounded (300)\n");
  EXPECT_TRUE(out.ends_with("Solve result: unbounded (300)\nunbounded\n")) << out;
  EXPECT_FALSE(out.find("Primal Solution:") != std::string::npos) << out;
}

TEST(ShellProgram, SolvesAModelGivenBySwitches) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  SolverDir solvers;
  ArgvLog log;
  dir.mkdir("models");
  dir.file("models/diet.qmd", testsupport::kSmallLp);
  dir.file("models/broken.qmd", "var x >= ;\n");
  const std::string out = dir / "out", err = dir / "err";
  const std::string command = std::string(QIRO_SHELL) + " -m models/diet.qmd -s " + solvers.path() +
                              "pelmora -x log=1 >" + out + " 2>" + err;
  ASSERT_EQ(std::system(command.c_str()), 0) << fileText(err);
  const std::string text = fileText(out);
  EXPECT_EQ(text.find("Pelmora Vek"), std::string::npos);
  const auto running = text.find("Running pelmoraampl");
  const auto completed = text.find("Completed.");
  const auto table = text.find("Primal Solution:");
  EXPECT_TRUE(running != std::string::npos && running < completed && completed < table) << text;
  EXPECT_NE(text.find("x = 1.6"), std::string::npos) << text;
  ASSERT_EQ(log.runs().size(), 1u);
  EXPECT_EQ(log.runs()[0].back(), "log=1");

  const int raw = std::system((std::string(QIRO_SHELL) + " -m models/broken.qmd -s " +
                               solvers.path() + "pelmora >" + out + " 2>" + err)
                                  .c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(fileText(err).find("SyntaxError"), std::string::npos) << fileText(err);

  // The values of -m, -s and -x reach the commands whole: a path with
  // blanks loads, and a value that holds line ends and quotes runs none of
  // what it holds (each would write f.txt if it were read as command text).
  dir.mkdir("my models");
  dir.file("my models/the diet.qmd", testsupport::kSmallLp);
  const std::string pelmora = solvers.path() + "pelmora";
  ShellRun run = spawnQiro({"-m", "my models/the diet.qmd", "-s", pelmora, "-x", "log=0 log=1"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("x = 1.6"), std::string::npos) << run.out;
  ASSERT_FALSE(log.runs().empty());
  EXPECT_EQ(log.runs().back().back(), "log=1");

  const std::string inject = "\nprint \"X\" : \"f.txt\";\n";
  const std::vector<std::string> cases[] = {
      {"-m", "m.qmd;" + inject},
      {"-m", "my models/the diet.qmd", "-s", "pelmora;" + inject},
      {"-m", "my models/the diet.qmd", "-s", pelmora, "-x", "a';" + inject + "'"},
      {"-m", "my models/the diet.qmd", "-s", solvers.path() + "\";" + inject + "/pelmora"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    run = spawnQiro(args);
    EXPECT_FALSE(std::filesystem::exists("f.txt"));
    EXPECT_EQ(run.out.find('X'), std::string::npos) << run.out;
  }
}

// Without -s and with no solver on PATH, qiro runs the default solver that
// lies beside it (the build's program directory), from any directory.
TEST(ShellProgram, FindsItsOwnSolversBesideIt) {
  TempDir dir;
  CwdGuard cwd(dir.path());
  EnvGuard path("PATH", "/usr/bin:/bin");
  dir.file("diet.qmd", testsupport::kSmallLp);
  const std::string out = dir / "out", err = dir / "err";
  ASSERT_EQ(std::system((std::string(QIRO_SHELL) + " -m diet.qmd >" + out + " 2>" + err).c_str()),
            0)
      << fileText(err);
  const std::string text = fileText(out);
  EXPECT_NE(text.find("Running pelmoraampl\npelmora (highs): optimal solution; objective 2.8\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("x = 1.600000000e+00\ny = 1.200000000e+00\n"), std::string::npos) << text;
}

}  // namespace
