#include "workspace/Shell.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "Core/front/NameHints.h"
#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"
#include "qiro/shell.h"
#include "workspace/ShellHelp.h"
#include "workspace/SolverRegistry.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"
#include "workspace/lineedit/LineEdit.h"

namespace core {

namespace {

constexpr const char* kDefaultModelName = "qiro_default_name";
constexpr const char* kFirstPrompt = "\x1b[32mQIRO\x1b[0m: ";
constexpr const char* kContinuationPrompt = "\x1b[32m    \x1b[0m: ";

[[noreturn]] void commandError(const std::string& message) {
  throw Exception(CommandError, message);
}

void replaceAll(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

void resetSolverOptions(ShellState& state) {
  for (const auto& entry : solverRegistry()) {
    state.solverOptionsBySolver[entry.first].clear();
  }
}

bool isMatchingOpen(char open, char close) {
  return (open == '(' && close == ')') || (open == '[' && close == ']') ||
         (open == '{' && close == '}');
}

// The shell's commands on the tokens of one command; model text goes to eval.
class CommandRunner {
 public:
  // Model text is taken to come from source, from line firstLine on.
  // fromSwitches: the command is one of those the command line's switches
  // made.
  CommandRunner(ShellState& state, const std::vector<std::string>& tokens,
                std::string source = "<stdin>", int firstLine = 1, bool fromSwitches = false)
      : s_(state),
        t_(tokens),
        source_(std::move(source)),
        firstLine_(firstLine),
        fromSwitches_(fromSwitches) {}

  // Answers whether the loop ends.
  bool run() {
    const std::string& word = t_[0];
    if (word == "cd") {
      cd();
    } else if (word == "model") {
      model();
    } else if (word == "option") {
      option();
    } else if (word == "write") {
      return write();
    } else if (word == "solve") {
      solve();
    } else if (word == "display") {
      display();
    } else if (word == "clear" || word == "reset") {
      clear();
    } else if (word == "help") {
      printHelp(s_.workspace->solverPaths());
    } else if (word == "version") {
      printBanner();
    } else if (word == "exit") {
      return true;
    } else {
      modelText();
    }
    return false;
  }

 private:
  void cd() {
    if (t_.size() != 2) commandError("must be: cd <path>");
    // A directory in quotes is the directory inside them.
    const std::string directory = unquoted(t_[1]);
    checkFileName(directory);
    if (::chdir(directory.c_str()) != 0)
      commandError("cannot change working directory to '" + directory + "'");
  }

  void model() {
    if (t_.size() != 2) commandError("must specify a model file");
    // A quoted name is the name inside the quotes.
    std::string path = unquoted(t_[1]);
    splitPath(path, s_.modelSubdirectory, s_.modelFileName);
    const uint64_t runs = s_.workspace->solverRuns();
    s_.solutionAvailable = false;
    s_.workspace->read(joinPath(s_.modelDirectory, s_.modelSubdirectory) + s_.modelFileName);
    s_.modelFileName = s_.workspace->modelName();
    // A model whose own text solved it has that solution to show.
    s_.solutionAvailable = s_.workspace->solverRuns() > runs && s_.workspace->valuesRead();
  }

  void option() {
    if (t_.size() != 3 || t_[1].empty() || t_[2].empty()) {
      commandError("must be: option <arg1> <arg2>. args cant be empty");
    }
    const std::string& key = t_[1];
    std::string value = t_[2];
    Workspace& ws = *s_.workspace;
    if (key == "localpath" || key == "local_path") {
      normalizeDirectory(value);
      ws.setOption("local_path", value);
      s_.localPath = value;
    } else if (key == "filepath") {
      s_.modelDirectory = value;
      normalizeDirectory(s_.modelDirectory);
      if (s_.modelDirectory.empty()) commandError("filepath is empty");
    } else if (key == "modelname" || key == "model_name") {
      // A name in quotes names the file without them.
      value = unquoted(value);
      std::string path = value;
      splitPath(path, s_.modelSubdirectory, s_.modelFileName);
      ws.setOption("model_name", value);
    } else if (key == "solverpath" || key == "solver_path") {
      if (!value.empty() && value.front() == '"') value.erase(0, 1);
      if (!value.empty() && value.back() == '"') value.pop_back();
      replaceAll(value, ':', ';');
      if (value.empty()) commandError("solver_path is empty");
      // Directories named here are searched before those known already,
      // which hold the PATH entries: a solver of the same name there must
      // not win over the one asked for.
      ws.preferSolverPaths(value);
      s_.solverSearchPath = value + ";" + s_.solverSearchPath;
    } else if (key == "solver") {
      s_.solverChoice = value;
      ws.setOption("solver", value);
    } else if (key == "solver_output" || key == "debug_level" || key == "presolve") {
      // A number, or a number in quotes as model text may write it.
      ws.setOption(key, unquoted(value));
    } else if (key == "solver_options" || key == "solveroptions") {
      // The words for the chosen solver, as model text gives them.
      ws.setOption("solver_options", unquoted(value));
    } else if (key.find('_') != std::string::npos) {
      solverOptions(key, value);
    } else {
      invalidOption(key);
    }
  }

  // The option key a misspelt one is near ("solvr": solver); empty when
  // none is.
  static std::string_view optionNear(const std::string& key) {
    return nearestOf(key, {"solver", "solver_path", "solver_options", "solver_output", "presolve",
                           "debug_level", "model_name", "local_path", "filepath"});
  }

  [[noreturn]] static void invalidOption(const std::string& key) {
    std::string message = "invalid command '" + key + "'";
    const std::string_view near = optionNear(key);
    if (!near.empty()) message += "; did you mean `option " + std::string(near) + "`?";
    commandError(message);
  }

  void solverOptions(const std::string& key, const std::string& value) {
    std::vector<std::string> parts;
    tokenizeCommand({key}, parts, "_");
    if (parts.size() != 2 || parts[1] != "options") invalidOption(key);
    if (!findSolver(solverRegistry(), parts[0])) {
      if (!optionNear(key).empty()) invalidOption(key);
      commandError("solver " + parts[0] + " is not supported");
    }
    if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') {
      // The user's own words, in the quotes they need.
      commandError("missing \"'\": a solver's options are written in single quotes, as in option " +
                   key + " '" + unquoted(value) + "'");
    }
    std::string text = value.substr(1, value.size() - 2);
    s_.solverOptionsBySolver[parts[0]] = text;
    if (!text.empty()) s_.workspace->setOption("solver_options", text);
  }

  // Answers whether the run ends (-o nl).
  bool write() {
    s_.workspace->writeCommand(s_.modelDirectory, t_.size() == 1 ? "nl" : t_[1]);
    return s_.exitAfterWrite;
  }

  void solve() {
    Workspace& ws = *s_.workspace;
    // The model text the switches loaded may end by solving the model: the
    // switches' own solve would only solve it again.
    if (fromSwitches_ && ws.textSolveIsLast()) {
      s_.solutionAvailable = ws.valuesRead();
      return;
    }
    ws.prepareSolve();
    // The file is named after the workspace's model: the shell's name may
    // carry the extension of an earlier solve, and a name such as
    // "my.model" has a dot of its own.
    std::string& name = s_.modelFileName;
    name = s_.workspace->modelName();
    // Written again as the model file written last, as .nl after an LP or
    // flat file, whose solution nothing reads.
    const std::string extension = ws.writtenFormat() == 2 ? ".mps" : ".nl";
    const std::string directory = joinPath(s_.modelDirectory, s_.modelSubdirectory);
    Workspace::ModelLockHold lock(ws);
    ws.write(directory, extension);
    if (!ws.modelFileExists()) {
      throw Exception(IOWriteError, ws.modelFile() + " write failed");
    }
    ws.runSolver();
    name += extension;
    // A run that ended without values (an infeasible model) leaves none to show.
    s_.solutionAvailable = ws.valuesRead();
  }

  void display() {
    if (t_.size() == 2) {
      s_.workspace->displaySymbol(t_[1]);
    } else if (t_.size() == 1) {
      // A result without a solution is told in place of the table.
      if (!s_.solutionAvailable && !s_.workspace->solutionWithheld())
        commandError("solution is not available");
      s_.workspace->displaySolution();
    } else {
      commandError("must be: display [symbol]");
    }
  }

  void clear() {
    bool model = t_.size() == 1;
    bool options = t_.size() == 1;
    for (std::size_t i = 1; i < t_.size(); ++i) {
      if (t_[i] == "model") {
        model = true;
      } else if (t_[i] == "options") {
        options = true;
      } else {
        commandError("must be: clean/reset [model|options]");
      }
    }
    if (model) {
      // Every file read as model text in the run (the scripts, the model
      // files and what they included) stays one that is never written.
      const std::vector<std::pair<FileIdentity, std::string>> read = s_.workspace->readFiles();
      s_.workspace.reset();
      s_.workspace = std::make_unique<Workspace>(kDefaultModelName);
      for (const auto& [id, name] : read) s_.workspace->keepAsRead(id, name);
      s_.failedStatement.clear();
    }
    if (options) {
      s_.pendingLines.clear();
      s_.modelFileName = kDefaultModelName;
      s_.modelDirectory.clear();
      s_.modelSubdirectory.clear();
      s_.solverChoice = std::string(kDefaultSolver);
      s_.solverSearchPath = defaultSolverPath();
      resetSolverOptions(s_);
      s_.solutionAvailable = false;
    }
    s_.workspace->setOption("model_name", s_.modelFileName);
    s_.workspace->setOption("solver", s_.solverChoice);
    s_.workspace->setOption("solver_path", s_.solverSearchPath);
  }

  void modelText() {
    const std::vector<std::string>& lines = s_.pendingLines;
    std::size_t size = 2;
    for (const std::string& line : lines) size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += '\n';
      text += lines[i];
    }
    text += ";\n";
    const uint64_t runs = s_.workspace->solverRuns();
    // The solution a solve in the text reads is the one display shows.
    struct Solved {
      ShellState& s;
      uint64_t runs;
      ~Solved() {
        if (s.workspace && s.workspace->solverRuns() > runs)
          s.solutionAvailable = s.workspace->valuesRead();
      }
    } solved{s_, runs};
    s_.workspace->queueChunk(source_, std::move(text), firstLine_);
    s_.workspace->eval(std::string());
  }

  ShellState& s_;
  const std::vector<std::string>& t_;
  std::string source_;
  int firstLine_;
  bool fromSwitches_;
};

}  // namespace

ShellState::ShellState() = default;
ShellState::~ShellState() = default;
ShellState::ShellState(ShellState&&) noexcept = default;
ShellState& ShellState::operator=(ShellState&&) noexcept = default;

bool StreamInput::readLine(bool, std::string& line) {
  if (!std::getline(in_, line)) return false;
  // A script saved with "\r\n" line ends reads as one with "\n", as
  // model text and lines typed on standard input do.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  ++lines_;
  return true;
}

bool EditorInput::readLine(bool continuation, std::string& line) {
  interrupted_ = false;
  if (lineedit::readLine(continuation ? kContinuationPrompt : kFirstPrompt, line)) {
    interrupted_ = lineedit::interrupted();
    return interrupted_;
  }
  if (lineedit::atEndOfInput()) return false;
  ++lines_;
  return true;
}

bool EditorInput::typed() const { return ::isatty(STDIN_FILENO) == 1; }

bool runCaught(const std::function<void()>& fn, const std::function<std::string()>& placeOf) {
  std::string line;
  bool warning = false;
  try {
    fn();
    return false;
  } catch (const Exception& e) {
    line = e.what();
    warning = e.code() == Warning;
  } catch (const std::bad_variant_access&) {
    line = std::string(errorCodeName(TypeError)) + ": type convert failed";
  } catch (const std::bad_alloc&) {
    line = std::string(errorCodeName(MemoryError)) + ": out of memory";
  } catch (const std::length_error&) {
    line = std::string(errorCodeName(MemoryError)) + ": a value is too large";
  } catch (const std::exception& e) {
    line = e.what();
  } catch (...) {
    line = std::string(errorCodeName(UnknownError)) + ": unknown error occurred";
  }
  // What the command printed comes before its error in a log of both.
  std::cout.flush();
  std::fflush(stdout);
  // A warning (a solver's failure) has no place to mend; an error of model
  // text tells its own.
  if (placeOf && !warning && !line.starts_with("*** ")) {
    const std::string place = placeOf();
    if (!place.empty()) std::fprintf(stderr, "%s\n", place.c_str());
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return true;
}

namespace {

// A set of characters, looked up by a character's byte.
class CharSet {
 public:
  explicit CharSet(std::string_view chars) {
    for (const char c : chars) in_[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](char c) const { return in_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> in_{};
};

// The characters stripComment acts on outside double quotes.
const CharSet kCommentMarks("#\"([{)]}");

// Long runs of blanks are passed over eight at a time.
constexpr uint64_t kEightBlanks = 0x2020202020202020;

bool eightBlanksAt(const char* text) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word == kEightBlanks;
}

// The first position from i on that is not in a run of eight blanks.
std::size_t pastBlanks(const char* text, std::size_t i, std::size_t size) {
  while (size - i >= 8 && eightBlanksAt(text + i)) i += 8;
  return i;
}

}  // namespace

void stripComment(std::string& line, std::vector<char>& openBrackets) {
  const char* const text = line.data();
  const std::size_t size = line.size();
  std::size_t i = 0;
  while (i < size) {
    // Text in double quotes is opaque: only the closing quote counts.
    if (!openBrackets.empty() && openBrackets.back() == '"') {
      const void* quote = std::memchr(text + i, '"', size - i);
      if (quote == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char*>(quote) - text) + 1;
      openBrackets.pop_back();
      continue;
    }
    for (;;) {
      i = pastBlanks(text, i, size);
      if (i == size) return;
      if (kCommentMarks[text[i]]) break;
      ++i;
    }
    const char c = text[i];
    if (c == '#') {
      if (openBrackets.empty()) {
        line.erase(i);
        return;
      }
    } else if (c == '"') {
      openBrackets.push_back('"');
    } else if (c == '(' || c == '[' || c == '{') {
      if (i == 0 || text[i - 1] != '"') openBrackets.push_back(c);
    } else if (isMatchingOpen(openBrackets.empty() ? '\0' : openBrackets.back(), c)) {
      openBrackets.pop_back();
    }
    ++i;
  }
}

void tokenizeCommand(const std::vector<std::string>& lines, std::vector<std::string>& tokens,
                     const std::string& delimiters) {
  if (lines.empty()) return;
  tokens.clear();
  // What a character does outside quotes; a comment mark before all, then
  // a delimiter, then a quote.
  enum Kind : unsigned char { Plain, Delimiter, Quote, Comment };
  std::array<Kind, 256> kinds{};
  kinds[static_cast<unsigned char>('\'')] = Quote;
  kinds[static_cast<unsigned char>('"')] = Quote;
  for (const char c : delimiters) kinds[static_cast<unsigned char>(c)] = Delimiter;
  kinds[static_cast<unsigned char>('#')] = Comment;
  const auto kind = [&kinds](char c) { return kinds[static_cast<unsigned char>(c)]; };
  const bool blankDelimits = kind(' ') == Delimiter;
  for (const std::string& line : lines) {
    std::vector<char> quotes;
    const char* const text = line.data();
    const std::size_t size = line.size();
    std::size_t start = std::string::npos;
    std::size_t end = size;
    std::size_t i = 0;
    while (i < size) {
      if (!quotes.empty()) {
        // Inside quotes only the quote marks count.
        while (i < size && text[i] != '\'' && text[i] != '"') ++i;
        if (i == size) break;
        if (quotes.back() == text[i]) {
          quotes.pop_back();
        } else {
          quotes.push_back(text[i]);
        }
        ++i;
        continue;
      }
      const char c = text[i];
      const Kind k = kind(c);
      if (k == Comment) {
        // The token in progress stops before the comment.
        end = i;
        break;
      }
      if (k == Delimiter) {
        if (start != std::string::npos) tokens.emplace_back(text + start, i - start);
        start = std::string::npos;
        do {
          ++i;
          if (blankDelimits) i = pastBlanks(text, i, size);
        } while (i < size && kind(text[i]) == Delimiter);
        continue;
      }
      if (start == std::string::npos) start = i;
      if (k == Quote) quotes.push_back(c);
      do ++i;
      while (i < size && kind(text[i]) == Plain);
    }
    if (start != std::string::npos && end > start) tokens.emplace_back(text + start, end - start);
  }
}

namespace {

// The directory of the running qiro program, ending in "/": the solver
// programs that come with it lie beside it. Empty when the running program
// is another one (a host of the library), or when its directory could not
// stand in a ";"-separated list.
std::string qiroProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.filename() != "qiro") return {};
  std::string dir = self.parent_path().string();
  if (dir.empty() || dir.find(';') != std::string::npos) return {};
  return dir.back() == '/' ? dir : dir + "/";
}

}  // namespace

std::string defaultSolverPath() {
  std::string path;
  // The absolute directories of PATH only: an empty or relative entry
  // stands for the current directory, whose programs are run only when the
  // user names it. An entry that is no directory holds no solver and is
  // passed over without a word (PATH is the user's for every program).
  if (const char* env = std::getenv("PATH")) {
    for (const std::string& dir : splitString(env, ':', false))
      if (dir.front() == '/' && dir.find(';') == std::string::npos && isDirectory(dir))
        path += dir + ";";
  }
  if (const std::string own = qiroProgramDirectory(); !own.empty()) path += own + ";";
  return path;
}

void normalizeDirectory(std::string& dir) {
  if (!dir.empty() && dir.front() == '"') dir.erase(0, 1);
  if (!dir.empty() && dir.back() == '"') dir.pop_back();
  if (!dir.empty() && dir.back() != '/') dir += '/';
}

std::string cleanDirectory(const std::string& path) {
  if (path.empty()) return {};
  std::string text = path;
  if (text == ".") return {};
  if (text.rfind("./", 0) == 0) text.erase(0, 2);
  if (text.empty()) return {};
  std::string out;
  for (char c : text) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.back() != '/') out += '/';
  return out;
}

void splitPath(std::string& path, std::string& directory, std::string& name) {
  if (path.empty()) return;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path;
    return;
  }
  directory = cleanDirectory(path.substr(0, slash + 1));
  name = path.substr(slash + 1);
}

void printBanner() {
  std::printf("%s\n", qiro_banner().c_str());
  std::fflush(stdout);
}

void startWorkspace(ShellState& state) {
  state.workspace = std::make_unique<Workspace>(kDefaultModelName);
  for (const auto& [id, name] : state.scriptIdentities) state.workspace->keepAsRead(id, name);
  resetSolverOptions(state);
  state.workspace->setOption("solver_path", state.solverSearchPath);
}

namespace {

extern "C" void onInterrupt(int) { requestInterrupt(); }

// While a person types: SIGINT asks the running command to stop and breaks
// off a plain read, instead of ending the process.
class InterruptHandler {
 public:
  explicit InterruptHandler(bool active) : active_(active) {
    if (!active_) return;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read returns
    active_ = ::sigaction(SIGINT, &action, &previous_) == 0;
  }
  ~InterruptHandler() {
    if (active_) ::sigaction(SIGINT, &previous_, nullptr);
    clearInterrupt();
  }
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  bool active_;
  struct sigaction previous_ {};
};

// The file of a -f script and the line in it of the script's line given;
// without scripts, the line of standard input.
std::pair<std::string, int> scriptPlace(const ShellState& state, int line) {
  const auto& files = state.scriptFiles;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->second <= line) return {it->first, line - it->second + 1};
  }
  return {"<stdin>", files.empty() ? std::max(line, 1) : 1};
}

}  // namespace

namespace {

// The length of text without the characters of blanks at its end.
std::size_t lastNotBlank(std::string_view text, std::string_view blanks) {
  std::size_t end = text.size();
  if (blanks.find(' ') != std::string_view::npos) {
    while (end >= 8 && eightBlanksAt(text.data() + end - 8)) end -= 8;
  }
  if (blanks.size() == 1) {
    while (end > 0 && text[end - 1] == blanks[0]) --end;
  } else {
    while (end > 0 && blanks.find(text[end - 1]) != std::string_view::npos) --end;
  }
  return end;
}

// Whether a line (its comment taken off) is the command "exit;" alone.
bool isExitLine(const std::string& line) {
  std::size_t first = 0;
  while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
  if (first == line.size()) return false;
  const std::size_t end = lastNotBlank(line, " \t;");
  if (end == 0 || end - 1 < first || line.find(';', end - 1) == std::string::npos) return false;
  return line.compare(first, end - first, "exit") == 0;
}

// Whether a command is a statement that may add to the model: model text,
// other than a print (the shell's own commands are not model text).
bool isModelStatement(const std::string& word) {
  static const char* const kShellWords[] = {"cd",    "model", "option", "write",   "solve", "display",
                                            "clear", "reset", "help",   "version", "exit",  "print",
                                            "expand"};
  for (const char* w : kShellWords)
    if (word == w) return false;
  return true;
}

// Whether the lines' last character but blanks is a closing brace.
bool endsWithBrace(const std::vector<std::string>& lines) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::size_t end = lastNotBlank(*line, " \t");
    if (end > 0) return (*line)[end - 1] == '}';
  }
  return false;
}

}  // namespace

int runShell(ShellState& state, ShellInput& input) {
  bool failed = false;
  bool ended = false;
  int firstLine = 0;  // the line of the input where the pending command began
  std::string line;
  std::vector<std::string> tokens;
  InterruptHandler interrupts(input.typed());
  // Runs one command; a failure, or a solve whose result was not a
  // solution (plainly solved, or solved but not proven the best), fails
  // the run. Input that nobody types stops at a model that did
  // not load whole: what follows would solve and show part of it.
  // Input that nobody types also stops at a solve that failed or whose
  // result has no solution to show, and at the first failed command of the
  // switches (each builds on those before it).
  // line: where the command began in the input as read, for the failed
  // statement's place on standard input (whose chunks count from 1).
  auto runOne = [&](const std::vector<std::string>& command, const std::string& file, int at,
                    bool fromSwitches, int line) {
    const Workspace* ws = state.workspace.get();
    const uint64_t unsettled = ws->unsettledSolves();
    const uint64_t runs = ws->solverRuns();
    const bool caught = runCaught([&] {
      // A model whose statement failed in a run that went on lacks what
      // that statement would have made: solving or writing it would answer
      // for another model.
      if (!input.typed() && !state.failedStatement.empty() &&
          (command[0] == "solve" || command[0] == "write"))
        throw Exception(RuntimeError, "the model is incomplete: the statement at " +
                                          state.failedStatement + " failed");
      ended = CommandRunner(state, command, file, at, fromSwitches).run();
    }, [&] {
      // A write or solve of a script refused before any solver ran is told
      // at the script's line.
      const bool refused = file != "<stdin>" && !fromSwitches &&
                           (command[0] == "solve" || command[0] == "write") &&
                           state.workspace.get() == ws && ws->solverRuns() == runs;
      return refused ? fmt::format("*** File \"{}\", line {}", file, at) : std::string();
    });
    failed |= caught;
    const bool same = state.workspace.get() == ws;
    if (caught && same && !input.typed() && state.failedStatement.empty() &&
        isModelStatement(command[0]))
      state.failedStatement = file + ":" + std::to_string(file == "<stdin>" ? line : at);
    failed |= same && ws->unsettledSolves() > unsettled;
    if (input.typed()) return;
    if (caught && (command[0] == "model" || command[0] == "solve" || fromSwitches)) ended = true;
    if (same && ws->solverRuns() > runs && ws->solutionWithheld()) ended = true;
  };
  // Runs the pending lines as one command (their last ";" taken off).
  auto runPending = [&] {
    std::string& last = state.pendingLines.back();
    while (!last.empty() && last.back() == ';') last.pop_back();
    tokenizeCommand(state.pendingLines, tokens, " \t");
    if (!tokens.empty()) {
      clearInterrupt();  // a Ctrl-C before the command started is not for it
      const std::pair<std::string, int> place = scriptPlace(state, firstLine);
      runOne(tokens, place.first, place.second, false, firstLine);
    }
    state.pendingLines.clear();
    tokens.clear();
    // A later command's warnings, written straight to standard error, come
    // after what this one printed.
    std::fflush(stdout);
  };
  bool reading = false;  // whether a line is being read, not handled
  const auto readCommands = [&] {
    for (;;) {
      reading = true;
      if (!input.readLine(!state.pendingLines.empty(), line)) break;
      reading = false;
      if (input.interrupted()) {
        state.pendingLines.clear();
        state.openBrackets.clear();
        continue;
      }
      lineedit::addHistory(line);
      stripComment(line, state.openBrackets);
      // A statement closed by its brace needs no ";" in model text
      // ("for {i in I} { ... }"), so a script may end with one: the "exit;"
      // on a line of its own after it (the one a script's end adds, too) is
      // a command of its own, not more of that statement.
      if (!state.pendingLines.empty() && state.openBrackets.empty() &&
          endsWithBrace(state.pendingLines) && isExitLine(line)) {
        runPending();
        if (ended) break;
      }
      if (state.pendingLines.empty()) firstLine = input.linesRead();
      if (!line.empty() || !state.pendingLines.empty()) state.pendingLines.push_back(std::move(line));
      if (state.pendingLines.empty()) continue;
      std::string& last = state.pendingLines.back();
      last.resize(lastNotBlank(last, " "));
      if (last.empty() || !state.openBrackets.empty() || last.back() != ';') continue;
      runPending();
      if (ended) break;
    }
  };
  // Input too large for memory (a line of gigabytes) ends the run at the
  // line where it failed, or where the command being collected began.
  const auto outOfMemory = [&] {
    const int at = !state.pendingLines.empty() ? firstLine : input.linesRead() + (reading ? 1 : 0);
    state.pendingLines.clear();
    tokens.clear();
    line = std::string();
    const std::pair<std::string, int> place = scriptPlace(state, at);
    std::fflush(stdout);
    std::fprintf(stderr, "*** File \"%s\", line %d\n%s: out of memory reading the input\n",
                 place.first.c_str(), place.second, errorCodeName(MemoryError));
    std::fflush(stderr);
    failed = true;
    ended = true;
  };
  for (const std::vector<std::string>& command : state.startCommands) {
    if (ended) break;
    runOne(command, "<stdin>", 1, true, 1);
  }
  try {
    if (!ended) readCommands();
  } catch (const std::bad_alloc&) {
    outOfMemory();
  } catch (const std::length_error&) {
    outOfMemory();
  }
  // Input that nobody types and that ends inside a quote or a bracket of a
  // command (which swallowed the rest of the file, the "exit;" of a script
  // included) fails at the line where that command began, rather than
  // dropping what follows unrun.
  if (!input.typed() && !ended && !state.pendingLines.empty() && !state.openBrackets.empty()) {
    const char open = state.openBrackets.back();
    const std::string what = open == '"' ? "a quote (\")" : fmt::format("a '{}'", open);
    const std::pair<std::string, int> place = scriptPlace(state, firstLine);
    std::fflush(stdout);
    std::fprintf(stderr, "*** File \"%s\", line %d\n%s: %s opened in the command that begins here is not closed\n",
                 place.first.c_str(), place.second, errorCodeName(SyntaxError), what.c_str());
    std::fflush(stderr);
    failed = true;
  }
  state.pendingLines.clear();
  for (const std::vector<std::string>& command : state.switchCommands) {
    if (ended) break;
    runOne(command, "<stdin>", 1, true, 1);
  }
  return failed && !input.typed() ? 1 : 0;
}

}  // namespace core
