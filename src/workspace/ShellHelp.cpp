/*
 * Prints the shell's manual and offers the candidates of Tab completion. printHelp writes the
 * fixed head lines, then sorts the registry's solvers by whether the program each one runs for an
 * .nl file exists, as a non-directory, under one of the given directories, and then writes the
 * fixed tail. completeShellInput picks words by the first character of the typed line and keeps
 * those that begin with the whole line. Both go through solverRegistry() in its order.
 */
#include "workspace/ShellHelp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "workspace/SolverRegistry.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

// The lines of the manual up to the solver examples of "option solver",
// and after them; each is printed with a line end.
constexpr std::string_view kHelpHead[] = {
    "",
    "Description of command line parameters:",
    "",
    "  -f, --file scriptfile      Read interactive commands from a file.",
    "  -m, --model modelfile      Load the model file, solve it and display the solution.",
    "  -o, --output nl            End the run after the first write command that succeeds",
    "                             (with -f: write the model file and stop).",
    "  -o, --output sol           Accepted; changes nothing.",
    "  -s, --solver solver        The solver, a name below or DIR/name, for -m, -f and typed",
    "                             commands.",
    "  -x, --solver_options opts  Options for the solver, for -m, -f and typed commands, like:",
    "                             -x \"timelim=60 threads=2\".",
    "  -h, --help                 Output Help Information.",
    "  -v, --version              Output Version Information.",
    "",
    "",
    "Description of interactive instructions:",
    "",
    "model [filepath];",
    "  Input model to optimize.",
    "  > model path/to/file.qmd;",
    "",
    "option solver [arg];",
    "  Specify solver for optimization.",
    "  Default is [pelmora].",
};

// Printed after the solver lists; its leading empty string puts a blank line after them.
constexpr std::string_view kHelpTail[] = {
    "",
    "solve;",
    "  Optimize the model by the specified solver.",
    "  > solve;",
    "",
    "option solver_path [arg];",
    "  Specify path to the solver.",
    "  > option solver_path ./;",
    "",
    "option filepath [arg];",
    "  Specify path to the input model.",
    "  > option filepath ./;",
    "",
    "option [arg1]_options [arg2];",
    "  Options of one solver, in single quotes.",
    "  > option model_name 'diet';",
    "  > option pelmora_options 'print=1 method=-1 num_threads=8';",
    "  > option ipopt_options 'print_level=5 max_iter=400';",
    "  > option cbc_options 'log=1';",
    "  > option scip_options '-c display/verblevel=1';",
    "  > option knitro_options 'algorithm=2';",
    "  > option gurobi_options 'method=2';",
    "  > option cplex_options 'display=2';",
    "  > option bonmin_options 'print_level=1';",
    "  > option gecode_options 'outlev=1';",
    "  > option ilogcp_options 'outlev=1';",
    "  > option jacop_options 'outlev=1';",
    "",
    "write [format]",
    "  Write model to file with specified format.",
    "  > write nl;",
    "  > write mps;",
    "  > write lp;",
    "  Default is [nl].",
    "  Write model to the file named, in the format of its extension.",
    "  > write \"plan.lp\";",
    "",
    "display;",
    "  Output optimization result.",
    "  > display;",
    "  Output set or parameter.",
    "  > display [set/parameter name];",
    "",
    "cd [path];",
    "  Change current working path.",
    "  > cd ./;",
    "",
    "pwd;",
    "  Output current working path.",
    "  > pwd;",
    "",
    "clear or reset [arg1];",
    "  Reset internal model and all input options.",
    "  > clear/reset;",
    "  Reset internal model.",
    "  > clear/reset model;",
    "  Reset all input options.",
    "  > clear/reset options;",
    "",
    "help;",
    "  Print out application usage.",
    "  > help;",
    "",
    "version;",
    "  Print out version info and build date.",
    "  > version;",
    "",
    "exit;",
    "  Exit application.",
    "  > exit;",
    "",
};

// Writes exactly size bytes, so the text needs no terminating null.
void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Takes either manual array, or any range of things that convert to string_view, and ends each
// line with a newline.
void putLines(const auto& lines) {
  for (std::string_view line : lines) {
    put(line);
    put("\n");
  }
}

// The candidates of a line whose first character is "o".
void completeOption(const char* line, std::vector<std::string>& candidates) {
  // "option" has 6 characters, so "o" through "option" get only that word. For example, "optio" is
  // offered "option", and the filter in completeShellInput keeps it.
  if (std::strlen(line) < 7) {
    candidates.emplace_back("option");
    return;
  }
  candidates.emplace_back("option model_name");
  candidates.emplace_back("option solver");
  candidates.emplace_back("option solver_path");
  // Fetched once and shared by both loops below.
  const SolverRegistry registry = solverRegistry();
  // 13 is the length of "option solver". "option solver_path" also passes this test, but the
  // filter later drops "option solver NAME" because it does not begin with that line.
  if (std::strncmp(line, "option solver", 13) == 0)
    for (const auto& [solver, call] : registry) candidates.push_back("option solver " + solver);
  for (const auto& [solver, call] : registry) candidates.push_back("option " + solver + "_options");
}

}  // namespace

void printHelp(const std::vector<std::string>& solverDirs) {
  putLines(kHelpHead);
  std::vector<std::string> found, missing;
  for (const auto& [solver, call] : solverRegistry()) {
    // The program solve runs for an .nl file.
    const std::string program = solver + call[1];
    // Stops at the first directory that holds the program. Plain concatenation relies on each
    // directory ending in "/", and a directory of that name does not count as found.
    const bool here = std::any_of(solverDirs.begin(), solverDirs.end(), [&](const std::string& dir) {
      const std::string path = dir + program;
      return pathExists(path) && !isDirectory(path);
    });
    (here ? found : missing).push_back(solver);
  }
  put(found.empty() ? "  None is installed (found in the solver directories).\n"
                    : "  Installed (found in the solver directories):\n");
  for (const std::string& solver : found) {
    put("  > option solver ");
    put(solver);
    put(";\n");
  }
  // The others, as many to a line as fit in 80 columns.
  std::string line = "  Known, not found:";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    // Every name but the last gets a comma and the last gets a period, so missing {a, b} gives "
    // a," and " b.".
    const std::string word = " " + missing[i] + (i + 1 < missing.size() ? "," : ".");
    // When the next word would pass 80 columns, the line so far is written and a new line starts
    // with three spaces. For example, a 75-character line plus " knitro," (8 characters) makes 83,
    // so it wraps.
    if (line.size() + word.size() > 80) {
      put(line);
      put("\n");
      line = "   ";
    }
    line += word;
  }
  // With no missing solvers the "Known, not found:" heading is not printed at all.
  if (!missing.empty()) {
    put(line);
    put("\n");
  }
  putLines(kHelpTail);
  // Flushed so that the whole manual is written out even when stdout is buffered.
  std::fflush(stdout);
}

void completeShellInput(const char* line, std::vector<std::string>& candidates) {
  std::vector<std::string> words;
  // An empty line reads its terminating null here and falls to default, so it gets no candidates;
  // line must not be null.
  switch (line[0]) {
    case 'c': words = {"cd", "clear"}; break;
    case 'd': words = {"display"}; break;
    case 'e': words = {"exit"}; break;
    case 'f': words = {"forall"}; break;
    case 'h': words = {"help"}; break;
    case 'm': words = {"model"}; break;
    // Fills words like the other cases, so the option lines pass through the same prefix filter.
    case 'o': completeOption(line, words); break;
    case 'p': words = {"param", "print", "pwd"}; break;
    case 'r': words = {"reset"}; break;
    case 's': words = {"set", "solve"}; break;
    case 'v': words = {"version"}; break;
    case 'w': words = {"write"}; break;
    default: break;
  }
  const std::string_view typed(line);
  for (std::string& word : words) {
    // Only words that begin with the whole typed line survive: "p" keeps param, print and pwd,
    // while "pw" keeps only pwd. The words are moved out because the vector is discarded
    // afterwards.
    if (word.starts_with(typed)) candidates.push_back(std::move(word));
  }
}

}  // namespace core
