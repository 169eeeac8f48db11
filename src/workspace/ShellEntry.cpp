// The command shell's entry points: the switches of a command line, the
// banner and the start of a shell run.
#include <fcntl.h>
#include <sys/stat.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "qiro/shell.h"
#include "workspace/ProgramEntry.h"
#include "workspace/Shell.h"
#include "workspace/ShellHelp.h"
#include "workspace/SolverRegistry.h"
#include "workspace/TerminalText.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"
#include "workspace/lineedit/LineEdit.h"

#ifndef QIRO_VERSION
#define QIRO_VERSION "0.0.0"
#endif
#ifndef QIRO_BUILD_ID
#define QIRO_BUILD_ID "00000000"
#endif

namespace {

#if defined(__linux__)
constexpr const char* kSystemWord = "Linux";
#else
constexpr const char* kSystemWord = "Windows";
#endif
#if defined(__x86_64__)
constexpr const char* kArchWord = "x86_64";
#else
constexpr const char* kArchWord = "AMD64";
#endif

std::string historyFile = ".qiro.history";

constexpr const char* kModelAndScript =
    "-f and -m cannot be used together: -m solves one model, -f runs commands";

constexpr const char* kUsage =
    "Usage: qiro [-f scriptfile] [-m modelfile] [-o nl|sol] [-s solver] [-x opts] [-h] [-v]";

// The history file is read only for a person typing at a terminal: a script
// or piped input recalls nothing.
void initLinenoise(bool typed) {
  std::string path;
  if (const char* home = std::getenv("HOME")) path = std::string(home) + "/";
  path += ".qiro.history";
  lineedit::setMultiLine(true);
  lineedit::setHistoryMaxLen(65535);
  lineedit::setCompletionCallback(core::completeShellInput);
  historyFile = path;
  if (typed) lineedit::loadHistory(historyFile);
}

// The directories of a solver search path (";"-separated), each ending in "/".
std::vector<std::string> solverDirectories(const std::string& path) {
  std::vector<std::string> dirs = core::splitString(path, ';', false);
  for (std::string& dir : dirs)
    if (dir.back() != '/') dir += '/';
  return dirs;
}

void commandErrorLine(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", core::errorCodeName(core::CommandError), message.c_str());
  std::fflush(stderr);
}

void scriptErrorLine(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// What the script of a -f file gets after the file's text.
constexpr const char* kScriptEnd = "\nexit;\n";

// The number of line ends in text.
int lineEnds(const std::string& text);

// The script of path could not be held whole: MemoryError at the line of
// the file where its reading stopped, showing how that line begins.
[[noreturn]] void scriptTooLarge(const char* path, const std::string& content,
                                 const std::string& message) {
  const int line = 1 + lineEnds(content);
  const std::size_t brk = content.rfind('\n');
  const std::size_t start = brk == std::string::npos ? 0 : brk + 1;
  core::SourceLocation at(nullptr, line, 1);
  at.columns(1);
  throw core::ParserException(core::MemoryError, message, path, content.substr(start, 1001), at,
                              line);
}

// Appends the whole content of a script file to text, and a regular file's
// identity to read; false when the file cannot be opened or read to its end
// (a directory, for one). A script that does not fit in memory raises
// MemoryError at the line where its reading stopped: a regular file's size,
// and the next growth of the buffer that takes a pipe's text, are checked
// against the memory left before they are taken.
bool readScriptFile(const char* path, std::string& text,
                    std::vector<std::pair<core::FileIdentity, std::string>>& read) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (struct stat st {}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    read.emplace_back(core::FileIdentity{st.st_dev, st.st_ino}, path);
  std::string content;
  bool complete = true;
  const auto tooLarge = [&](const std::string& message) {
    ::close(fd);
    scriptTooLarge(path, content, message);
  };
  constexpr const char* kNoRoom = "the script does not fit in memory";
  try {
    // A regular file's size is known: its content goes straight into place.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      const std::size_t size = static_cast<std::size_t>(st.st_size) + std::strlen(kScriptEnd);
      try {
        core::checkMemoryRoom(size, "the script");
      } catch (const core::Exception& e) {
        tooLarge(e.message());
      }
      content.reserve(size);
    }
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) complete = false;
      if (n <= 0) break;
      const std::size_t need = content.size() + static_cast<std::size_t>(n);
      if (need > content.capacity()) {
        // A full buffer doubles, the old one kept while its text is copied.
        const std::optional<uint64_t> room = core::memoryRoom();
        if (room && std::max(need, 2 * content.capacity()) > *room) tooLarge(kNoRoom);
      }
      content.append(buffer, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    tooLarge(kNoRoom);
  } catch (const std::length_error&) {
    tooLarge(kNoRoom);
  }
  ::close(fd);
  if (!complete) return false;
  // The byte-order mark some editors put before UTF-8 text.
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  if (text.empty()) {
    text = std::move(content);
  } else {
    text += content;
  }
  return true;
}

int lineEnds(const std::string& text) {
  int count = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
    ++count;
    at = static_cast<const char*>(found) + 1;
  }
  return count;
}

// The run's status once standard output has been written out: results that
// could not be written make a failed run.
int withOutputChecked(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  std::cout.flush();
  if (flushed && !std::ferror(stdout) && !std::cout.bad()) return status;
  std::fprintf(stderr, "%s: cannot write to standard output\n",
               core::errorCodeName(core::IOWriteError));
  std::fflush(stderr);
  return 1;
}

}  // namespace

std::string qiro_banner() {
  return fmt::format("Pelmora Vek {} | ({}, {}, {}) built on {} ({})", QIRO_VERSION, QIRO_BUILD_ID,
                     __DATE__, __TIME__, kSystemWord, kArchWord);
}

namespace core {

std::variant<ShellState, int> parseShellArguments(int argc, char** argv) {
  static const option longOptions[] = {
      {"file", required_argument, nullptr, 'f'},
      {"model", required_argument, nullptr, 'm'},
      {"output", required_argument, nullptr, 'o'},
      {"solver", required_argument, nullptr, 's'},
      {"solver_options", required_argument, nullptr, 'x'},
      {"presolve", required_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'v'},
      {nullptr, 0, nullptr, 0},
  };
  ShellState state;
  int scriptLines = 0;
  bool modelGiven = false;
  // A command line that names what a run would not use ends before it.
  const auto refuse = [](const std::string& message) {
    commandErrorLine(message);
    std::fprintf(stderr, "%s\n", kUsage);
    std::fflush(stderr);
    return 2;
  };
  // Every call scans its own command line from the start.
  optind = 0;
  int c;
  while ((c = getopt_long(argc, argv, "f:m:o:s:x:p:hv", longOptions, nullptr)) != -1) {
    switch (c) {
      case 'f': {
        if (modelGiven) return refuse(kModelAndScript);
        std::string text;
        int fileLines = 0;
        try {
          if (!readScriptFile(optarg, text, state.scriptIdentities)) {
            commandErrorLine(std::string("failed to open ") + optarg);
            return 18;
          }
          state.scriptFiles.emplace_back(optarg, scriptLines + 1);
          fileLines = lineEnds(text);
          // The file's lines, the line end added after them and "exit;".
          scriptLines += fileLines + 2;
          // The script's text is handed to its stream whole: a long script
          // is not copied piece by piece into a growing buffer.
          std::string script = std::move(state.script).str();
          if (script.empty()) {
            script = std::move(text);
          } else {
            script += text;
          }
          script += kScriptEnd;
          state.script.str(std::move(script));
        } catch (const core::ParserException& e) {
          scriptErrorLine(e.what());
          return 1;
        } catch (const std::bad_alloc&) {
          // Joining it to the scripts before it: at its end.
          scriptErrorLine(
              fmt::format("*** File \"{}\", line {}\n{}: the script does not fit in memory",
                          optarg, fileLines + 1, core::errorCodeName(core::MemoryError)));
          return 1;
        }
        state.scriptMode = true;
        break;
      }
      case 'm': {
        if (!state.scriptFiles.empty()) return refuse(kModelAndScript);
        if (modelGiven) return refuse(std::string("a second model file ") + optarg + ": one model per run");
        modelGiven = true;
        std::string path = optarg;
        splitPath(path, state.modelDirectory, state.modelFileName);
        state.scriptMode = true;
        break;
      }
      case 'o':
        state.outputKind = optarg;
        if (state.outputKind == "nl") {
          state.exitAfterWrite = true;
        } else if (state.outputKind != "sol") {
          commandErrorLine("unsupported output file format");
          return 19;
        }
        break;
      case 's': {
        std::string path = optarg;
        splitPath(path, state.solverSearchPath, state.solverChoice);
        // A solver named with its directory is looked for there alone:
        // "./NAME" in the current directory.
        if (path.find('/') != std::string::npos && state.solverSearchPath.empty())
          state.solverSearchPath = "./";
        break;
      }
      case 'x':
        state.solverOptionsArg = optarg;
        break;
      case 'h':
        printBanner();
        std::fputs("\n", stderr);
        std::fflush(stderr);
        printHelp(solverDirectories(state.solverSearchPath.empty() ? defaultSolverPath()
                                                                   : state.solverSearchPath));
        return 0;
      case 'v':
        printBanner();
        return 0;
      case 'p':
        break;
      default:
        // getopt_long has named the unknown switch or the missing argument.
        std::fprintf(stderr, "%s\n", kUsage);
        std::fflush(stderr);
        return 2;
    }
  }
  if (optind < argc) {
    const std::string word = argv[optind];
    if (modelGiven) return refuse("a second model file " + word + ": one model per run");
    return refuse(word +
                  " is not a switch: a model to solve goes after -m, a file of commands after -f");
  }
  // A solver the system does not know ends the run before anything runs:
  // the model's own solve statements would run the default solver instead.
  if (!state.solverChoice.empty()) {
    std::string lower = state.solverChoice;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!findSolver(solverRegistry(), lower)) {
      std::fprintf(stderr, "%s: unsupported solver %s\n", errorCodeName(ValueError),
                   state.solverChoice.c_str());
      std::fflush(stderr);
      return 1;
    }
  }
  const bool solverGiven = !state.solverChoice.empty();
  if (state.solverSearchPath.empty()) state.solverSearchPath = defaultSolverPath();
  if (state.solverChoice.empty()) state.solverChoice = "pelmora";
  if (state.modelDirectory.empty()) state.modelDirectory = ".";
  std::string options = state.solverOptionsArg;
  if (!options.empty() && options.front() != '\'') options = "'" + options + "'";
  if (state.modelFileName.empty()) {
    state.modelFileName = "qiro_default_name";
    // The solver and its options of -s and -x hold for a script and for
    // typed commands from the start.
    if (solverGiven) state.startCommands.push_back({"option", "solver", state.solverChoice});
    if (!options.empty())
      state.startCommands.push_back({"option", state.solverChoice + "_options", options});
  } else {
    // Paths are quoted: the commands drop one pair of double quotes.
    auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    auto& commands = state.switchCommands;
    commands.push_back({"option", "filepath", quoted(state.modelDirectory)});
    commands.push_back({"model", quoted(state.modelFileName)});
    commands.push_back({"option", "solver_path", quoted(state.solverSearchPath)});
    commands.push_back({"option", "solver", state.solverChoice});
    if (!options.empty()) commands.push_back({"option", state.solverChoice + "_options", options});
    commands.push_back({"solve"});
    commands.push_back({"display"});
  }
  return state;
}

}  // namespace core

namespace {

// The workspace of a program's run, kept to the end of the process.
core::Workspace* keptWorkspace = nullptr;

// processEnds: the process ends when the run returns (the qiro program).
// The workspace then is not taken apart: a model of millions of entries
// takes a fifth of a whole run to free, and the process's end gives all of
// it back at once. Its files are closed first, so that nothing written to
// them is lost; the pointer kept stays reachable for leak checkers.
int runInteractive(int argc, char** argv, bool processEnds) {
  auto parsed = core::parseShellArguments(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  core::ShellState& state = std::get<core::ShellState>(parsed);
  // The directory of -s that is none ends the run before anything runs.
  if (core::runCaught([&state] { core::startWorkspace(state); })) return 1;
  if (!state.scriptMode) {
    core::printBanner();
    std::printf("Type \"help;\" for detailed instructions.\n");
    std::fflush(stdout);
  }
  initLinenoise(!state.scriptMode && ::isatty(STDIN_FILENO) == 1);
  const auto run = [&state] {
    if (state.scriptMode) {
      core::StreamInput input(state.script);
      return core::runShell(state, input);
    }
    core::EditorInput input;
    return core::runShell(state, input);
  };
  const int status = run();
  if (processEnds && state.workspace) {
    state.workspace->outputFiles().clear();
    keptWorkspace = state.workspace.release();
  }
  return status;
}

}  // namespace

int interactive(int argc, char** argv) {
  return withOutputChecked(runInteractive(argc, argv, false));
}

int qiroProgram(int argc, char** argv) {
  core::showTerminalTextSafely();
  return withOutputChecked(runInteractive(argc, argv, true));
}
