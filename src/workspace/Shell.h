#pragma once
// The command shell: the state of one shell run, its start from a program's
// command line, the read loop and the shell's own commands.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "workspace/FileChecks.h"

namespace core {

class Workspace;

struct ShellState {
  std::unique_ptr<Workspace> workspace;
  std::string modelFileName;
  std::string modelDirectory;
  std::string modelSubdirectory;
  std::string localPath;
  std::string solverSearchPath;
  std::string solverChoice;
  std::string solverOptionsArg;
  std::string outputKind;
  bool exitAfterWrite = false;
  bool scriptMode = false;
  std::stringstream script;
  // Where the files of -f begin in script: their names and the line of
  // script that is their first, in order.
  std::vector<std::pair<std::string, int>> scriptFiles;
  // The files of -f as they were read, by identity: never written over,
  // as the files a model is read from are not.
  std::vector<std::pair<FileIdentity, std::string>> scriptIdentities;
  // The commands that -m, -s and -x ask for, run after the script's lines
  // unless those end the run. Their words are given whole: a value is never
  // read as command text, whatever blanks, quotes or line ends it holds.
  std::vector<std::vector<std::string>> switchCommands;
  // The commands of -s and -x when there is no -m, run before the script's
  // lines or the first typed one.
  std::vector<std::vector<std::string>> startCommands;
  std::unordered_map<std::string, std::string> solverOptionsBySolver;
  bool solutionAvailable = false;
  // In a run nobody types, where the first statement of model text that
  // failed stands ("FILE:LINE"), since the model was last reset; empty when
  // none failed. A solve or write of the model is refused then.
  std::string failedStatement;
  std::vector<std::string> pendingLines;
  std::vector<char> openBrackets;

  ShellState();
  ~ShellState();
  ShellState(ShellState&&) noexcept;
  ShellState& operator=(ShellState&&) noexcept;
};

// Where the read loop gets its lines.
class ShellInput {
 public:
  virtual ~ShellInput() = default;
  // Reads one line without its line end; false at the end of the input (or
  // a quit). continuation tells that a command is being collected.
  virtual bool readLine(bool continuation, std::string& line) = 0;
  // Whether the last readLine brought no line but an interrupt (Ctrl-C):
  // the command being collected is dropped.
  virtual bool interrupted() const { return false; }
  // Whether a person types the input (a terminal).
  virtual bool typed() const = 0;
  // How many lines have been read so far, where the input counts them;
  // 0 where it does not.
  virtual int linesRead() const { return 0; }
};

// The lines of a text stream, such as the command script.
class StreamInput : public ShellInput {
 public:
  explicit StreamInput(std::istream& in) : in_(in) {}
  bool readLine(bool continuation, std::string& line) override;
  bool typed() const override { return false; }
  int linesRead() const override { return lines_; }

 private:
  std::istream& in_;
  int lines_ = 0;
};

// Standard input through the line editor, with the shell's prompts.
class EditorInput : public ShellInput {
 public:
  bool readLine(bool continuation, std::string& line) override;
  bool typed() const override;
  bool interrupted() const override { return interrupted_; }
  int linesRead() const override { return lines_; }

 private:
  bool interrupted_ = false;
  int lines_ = 0;
};

// The switches of a command line (argv[0] is the program name) turned into a
// shell state whose script holds the commands they ask for; or the status
// the run ends with before it starts (-h, -v, a script that cannot be opened
// or read, an unsupported output format, an unknown switch or a missing
// argument). Makes no workspace.
std::variant<ShellState, int> parseShellArguments(int argc, char** argv);

// Makes the workspace of a parsed shell state and hands it the solver path.
void startWorkspace(ShellState& state);

// Runs the start commands, then the read loop on input until it ends, then
// the switch commands unless an exit came first; returns the run's status: 1 when the input is
// not typed and a command failed, else 0. A command still pending at the end
// of the input is dropped. The workspace is left to the caller. While typed
// input is read, Ctrl-C drops the command being collected, and stops a
// running command with InterruptedError; the shell goes on.
int runShell(ShellState& state, ShellInput& input);

// Runs fn; whatever it throws is written as one line on standard error,
// after the line that placeOf gives (as "*** File \"run.txt\", line 4";
// none when it gives an empty text) for an error that is no warning and
// does not tell its own place. Answers whether a line was written.
bool runCaught(const std::function<void()>& fn,
               const std::function<std::string()>& placeOf = {});

// Writes the banner and a line end on standard output.
void printBanner();

// The solver directories to search by default: the absolute ones of PATH,
// then the directory of the running qiro program (where its own solvers
// lie), each followed by ";". Never the current directory: an empty or
// relative entry of PATH is passed over.
std::string defaultSolverPath();

// Drops one enclosing pair of double quotes and ends a non-empty directory
// with "/".
void normalizeDirectory(std::string& dir);

// A directory path without a leading "./" and runs of slashes, ending in
// "/"; "" for the current directory.
std::string cleanDirectory(const std::string& path);

// Splits a path at its last slash into a cleaned directory and a name; a
// path without slash changes only the name. An empty path changes nothing.
void splitPath(std::string& path, std::string& directory, std::string& name);

// Cuts a "#" comment that stands outside brackets and double quotes from
// line; the brackets and double quotes still open stay on the stack. Text
// inside double quotes is opaque: brackets there count for nothing.
void stripComment(std::string& line, std::vector<char>& openBrackets);

// Splits each line at the delimiters outside quotes into tokens, which keep
// their quotes; a "#" outside quotes ends a line.
void tokenizeCommand(const std::vector<std::string>& lines, std::vector<std::string>& tokens,
                     const std::string& delimiters);

}  // namespace core
