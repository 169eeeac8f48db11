#include "workspace/ShellHelp.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "workspace/SolverRegistry.h"

namespace core {

namespace {

// The lines of the manual up to the solver examples of "option solver",
// and after them; each is printed with a line end.
constexpr std::string_view kHelpHead[] = {
    "",
    "Description of command line parameters:",
    "",
    "  -f, --file scriptfile      Read interactive commands from a file.",
    "  -m, --model modelfile      Read the model file directly with command line.",
    "  -o, --output nl            Read from the file into the model only evaluates "
    "and writes the NL file.",
    "  -o, --output sol           Read the model from the file and solve the output SOL file.",
    "  -s, --solver solver        Specify solver, it should be used with -m option.",
    "  -x, --solver_options opts  Specify solver parameters with the format like: -x "
    "\"logs=1 thread=2\".",
    "  -h, --help                 Output Help Information.",
    "  -v, --version              Output Version Information.",
    "",
    "",
    "Description of interactive instructions:",
    "",
    "model [filepath];",
    "  Input model to optimize.",
    "  > model path/to/file.qiro;",
    "",
    "option solver [arg];",
    "  Specify solver for optimization.",
    "  Default is [pelmora].",
};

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
    "  Assign a std::string specifying their parameter values.",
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

void put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void putLines(const auto& lines) {
  for (std::string_view line : lines) {
    put(line);
    put("\n");
  }
}

// The candidates of a line whose first character is "o".
void completeOption(const char* line, std::vector<std::string>& candidates) {
  if (std::strlen(line) < 7) {
    candidates.emplace_back("option");
    return;
  }
  candidates.emplace_back("option model_name");
  candidates.emplace_back("option solver");
  candidates.emplace_back("option solver_path");
  const SolverRegistry registry = solverRegistry();
  if (std::strncmp(line, "option solver", 13) == 0)
    for (const auto& [solver, call] : registry) candidates.push_back("option solver " + solver);
  for (const auto& [solver, call] : registry) candidates.push_back("option " + solver + "_options");
}

}  // namespace

void printHelp() {
  putLines(kHelpHead);
  for (const auto& [solver, call] : solverRegistry()) {
    put("  > option solver ");
    put(solver);
    put(";\n");
  }
  putLines(kHelpTail);
  std::fflush(stdout);
}

void completeShellInput(const char* line, std::vector<std::string>& candidates) {
  std::vector<std::string> words;
  switch (line[0]) {
    case 'c': words = {"cd", "clear"}; break;
    case 'd': words = {"display"}; break;
    case 'e': words = {"exit"}; break;
    case 'f': words = {"forall"}; break;
    case 'h': words = {"help"}; break;
    case 'm': words = {"model"}; break;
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
    if (word.starts_with(typed)) candidates.push_back(std::move(word));
  }
}

}  // namespace core
