#include "workspace/Shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <variant>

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
  CommandRunner(ShellState& state, const std::vector<std::string>& tokens)
      : s_(state), t_(tokens) {}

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
      printHelp();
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
    checkFileName(t_[1]);
    if (::chdir(t_[1].c_str()) != 0) commandError("cannot change working directory to '" + t_[1]);
  }

  void model() {
    if (t_.size() != 2) commandError("must specify a model file");
    std::string path = t_[1];
    replaceAll(path, '\\', '/');
    splitPath(path, s_.modelSubdirectory, s_.modelFileName);
    s_.workspace->read(joinPath(s_.modelDirectory, s_.modelSubdirectory) + s_.modelFileName);
    s_.modelFileName = s_.workspace->modelName();
    s_.solutionAvailable = false;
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
      std::string path = value;
      splitPath(path, s_.modelSubdirectory, s_.modelFileName);
      ws.setOption("model_name", value);
    } else if (key == "solverpath" || key == "solver_path") {
      if (!value.empty() && value.front() == '"') value.erase(0, 1);
      if (!value.empty() && value.back() == '"') value.pop_back();
      replaceAll(value, ':', ';');
      if (value.empty()) commandError("solver_path is empty");
      if (value.find(';') == std::string::npos && !isDirectory(value)) {
        commandError("solver_path must be an existing directory");
      }
      // Directories named here are searched before those known already,
      // which hold the PATH entries: a solver of the same name there must
      // not win over the one asked for.
      ws.preferSolverPaths(value);
      s_.solverSearchPath = value + ";" + s_.solverSearchPath;
    } else if (key == "solver") {
      s_.solverChoice = value;
      ws.setOption("solver", value);
    } else if (key == "solver_output" || key == "debug_level" || key == "presolve") {
      ws.setOption(key, value);
    } else if (key.find('_') != std::string::npos) {
      solverOptions(key, value);
    } else {
      commandError("invalid command '" + key);
    }
  }

  void solverOptions(const std::string& key, const std::string& value) {
    std::vector<std::string> parts;
    tokenizeCommand({key}, parts, "_");
    if (parts.size() != 2 || parts[1] != "options") commandError("invalid command '" + key);
    if (!findSolver(solverRegistry(), parts[0])) {
      commandError("solver " + parts[0] + " is not supported");
    }
    if (value.size() < 2 || value.front() != '\'' || value.back() != '\'') {
      commandError("missing \"'\". eg: option pelmora_options 'num_iters=10'");
    }
    std::string text = value.substr(1, value.size() - 2);
    s_.solverOptionsBySolver[parts[0]] = text;
    if (!text.empty()) s_.workspace->setOption("solver_options", text);
  }

  // Answers whether the run ends (-o nl).
  bool write() {
    s_.workspace->write(s_.modelDirectory, t_.size() == 1 ? "nl" : t_[1]);
    return s_.exitAfterWrite;
  }

  void solve() {
    // The file is named after the workspace's model: the shell's name may
    // carry the extension of an earlier solve, and a name such as
    // "my.model" has a dot of its own.
    std::string& name = s_.modelFileName;
    name = s_.workspace->modelName();
    const int32_t format = s_.workspace->writtenFormat();
    const std::string extension = format == 0 ? ".lp" : format == 2 ? ".mps" : ".nl";
    const std::string directory = joinPath(s_.modelDirectory, s_.modelSubdirectory);
    Workspace& ws = *s_.workspace;
    ws.write(directory, extension);
    if (!pathExists(ws.modelFile())) {
      throw Exception(IOWriteError, ws.modelFile() + " write failed");
    }
    ws.runSolver();
    name += extension;
    s_.solutionAvailable = true;
  }

  void display() {
    if (t_.size() == 2) {
      s_.workspace->displaySymbol(t_[1]);
    } else if (t_.size() == 1) {
      if (!s_.solutionAvailable) commandError("solution is not available");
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
      s_.workspace.reset();
      s_.workspace = std::make_unique<Workspace>(kDefaultModelName);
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
    std::string text;
    for (std::size_t i = 0; i < s_.pendingLines.size(); ++i) {
      if (i > 0) text += '\n';
      text += s_.pendingLines[i];
    }
    s_.workspace->eval(text + ";\n");
  }

  ShellState& s_;
  const std::vector<std::string>& t_;
};

}  // namespace

ShellState::ShellState() = default;
ShellState::~ShellState() = default;
ShellState::ShellState(ShellState&&) noexcept = default;
ShellState& ShellState::operator=(ShellState&&) noexcept = default;

bool StreamInput::readLine(bool, std::string& line) {
  return static_cast<bool>(std::getline(in_, line));
}

bool EditorInput::readLine(bool continuation, std::string& line) {
  if (lineedit::readLine(continuation ? kContinuationPrompt : kFirstPrompt, line)) return false;
  return !lineedit::atEndOfInput();
}

bool EditorInput::typed() const { return ::isatty(STDIN_FILENO) == 1; }

bool runCaught(const std::function<void()>& fn) {
  try {
    fn();
    return false;
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (const std::bad_variant_access&) {
    std::fprintf(stderr, "%s: type convert failed\n", errorCodeName(TypeError));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown error occurred\n", errorCodeName(UnknownError));
  }
  std::fflush(stderr);
  return true;
}

void stripComment(std::string& line, std::vector<char>& openBrackets) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '#') {
      if (openBrackets.empty()) {
        line.erase(i);
        return;
      }
    } else if (c == '"') {
      if (!openBrackets.empty() && openBrackets.back() == '"') {
        openBrackets.pop_back();
      } else {
        openBrackets.push_back('"');
      }
    } else if (c == '(' || c == '[' || c == '{') {
      if (i == 0 || line[i - 1] != '"') openBrackets.push_back(c);
    } else if (c == ')' || c == ']' || c == '}') {
      if (!openBrackets.empty() && isMatchingOpen(openBrackets.back(), c)) {
        openBrackets.pop_back();
      }
    }
  }
}

void tokenizeCommand(const std::vector<std::string>& lines, std::vector<std::string>& tokens,
                     const std::string& delimiters) {
  if (lines.empty()) return;
  tokens.clear();
  for (const std::string& line : lines) {
    std::vector<char> quotes;
    std::size_t start = std::string::npos;
    std::size_t end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '#' && quotes.empty()) {
        // The token in progress stops before the comment.
        end = i;
        break;
      }
      if (quotes.empty() && delimiters.find(c) != std::string::npos) {
        if (start != std::string::npos) tokens.push_back(line.substr(start, i - start));
        start = std::string::npos;
        continue;
      }
      if (start == std::string::npos) start = i;
      if (c == '\'' || c == '"') {
        if (!quotes.empty() && quotes.back() == c) {
          quotes.pop_back();
        } else {
          quotes.push_back(c);
        }
      }
    }
    if (start != std::string::npos && end > start) tokens.push_back(line.substr(start, end - start));
  }
}

std::string defaultSolverPath() {
  std::string path;
  if (const char* env = std::getenv("PATH")) {
    path = env;
    replaceAll(path, ':', ';');
    if (!path.empty()) path += ';';
  }
  path += "./";
  replaceAll(path, '\\', '/');
  return path;
}

void normalizeDirectory(std::string& dir) {
  if (!dir.empty() && dir.front() == '"') dir.erase(0, 1);
  if (!dir.empty() && dir.back() == '"') dir.pop_back();
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  replaceAll(dir, '\\', '/');
}

std::string cleanDirectory(const std::string& path) {
  if (path.empty()) return {};
  std::string text = path;
  replaceAll(text, '\\', '/');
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
  replaceAll(path, '\\', '/');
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
  resetSolverOptions(state);
  state.workspace->setOption("solver_path", state.solverSearchPath);
}

int runShell(ShellState& state, ShellInput& input) {
  bool failed = false;
  std::string line;
  std::vector<std::string> tokens;
  while (input.readLine(!state.pendingLines.empty(), line)) {
    lineedit::addHistory(line);
    stripComment(line, state.openBrackets);
    if (!line.empty() || !state.pendingLines.empty()) state.pendingLines.push_back(line);
    if (state.pendingLines.empty()) continue;
    std::string& last = state.pendingLines.back();
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (last.empty() || !state.openBrackets.empty() || last.back() != ';') continue;
    while (!last.empty() && last.back() == ';') last.pop_back();
    tokenizeCommand(state.pendingLines, tokens, " \t");
    bool ends = false;
    if (!tokens.empty()) {
      failed |= runCaught([&] { ends = CommandRunner(state, tokens).run(); });
    }
    state.pendingLines.clear();
    tokens.clear();
    if (ends) break;
  }
  state.pendingLines.clear();
  return failed && !input.typed() ? 1 : 0;
}

}  // namespace core
