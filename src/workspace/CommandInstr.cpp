#include "workspace/CommandInstr.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "Core/data/InputStream.h"
#include "Core/interp/InstrSupport.h"
#include "Core/values/Exception.h"
#include "workspace/ShellHelp.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// The words of the command, all evaluated before any is looked at.
std::vector<std::string> commandWords(CodeNode& node) {
  std::vector<std::string> words;
  words.reserve(node.children.size());
  for (std::size_t i = 0; i < node.children.size(); ++i)
    words.push_back(node.evalChildString(static_cast<int32_t>(i)));
  return words;
}

// A command model text does not run is refused, and the statements after it
// do not run: a model read past an `exit;` it could not obey would be
// another model.
[[noreturn]] void unsupported(const CodeNode& node, const std::string& word) {
  for (const char* shellWord : {"exit", "reset", "clear", "version"})
    if (word == shellWord)
      node.fail(CommandError, "`" + word + "` is a command of the shell's prompt and scripts, "
                              "not of model text");
  node.fail(CommandError, "unknown command `" + word + "`");
}

// Flushes and closes the output file that print statements opened under
// name; an unknown name changes nothing.
void closeOutputFile(Workspace& workspace, const std::string& name) {
  auto& files = workspace.outputFiles();
  const auto it = files.find(name);
  if (it == files.end()) return;
  it->second.flush();
  it->second.close();
  files.erase(it);
}

}  // namespace

CodeNodePtr i_command(CodeNodePtr node) {
  node->setVoid();
  switch (node->children.size()) {
    case 1: return runWordCommand(std::move(node));
    case 2: return runPairCommand(std::move(node));
    case 3: return runOptionCommand(std::move(node));
    default: return node;
  }
}

CodeNodePtr runWordCommand(CodeNodePtr node) {
  const std::vector<std::string> words = commandWords(*node);
  const std::string& word = words[0];
  if (word == "display") {
    workspaceOf(*node).displaySolution();
  } else if (word == "solve") {
    Workspace& ws = workspaceOf(*node);
    ws.solve();
    // The statements after a solve that gave no solution do not run on
    // whatever values it left.
    if (ws.solutionWithheld()) throw Exception(Warning, "solution is not available");
    ws.noteTextSolve();
  } else if (word == "help") {
    printHelp(workspaceOf(*node).solverPaths());
  } else if (word == "pwd") {
    printWorkingDirectory();
  } else {
    unsupported(*node, word);
  }
  return node;
}

CodeNodePtr runPairCommand(CodeNodePtr node) {
  const std::vector<std::string> words = commandWords(*node);
  const std::string& command = words[0];
  const std::string& argument = words[1];
  if (command == "cd") {
    // A failure is reported: the later relative paths would otherwise
    // quietly stay in the old directory.
    checkFileName(argument);
    if (::chdir(argument.c_str()) != 0)
      node->fail(Warning, "cannot change working directory to '" + argument + "'");
  } else if (command == "close") {
    closeOutputFile(workspaceOf(*node), argument);
  } else if (command == "display") {
    workspaceOf(*node).displaySymbol(argument);
  } else if (command == "include") {
    Workspace& ws = workspaceOf(*node);
    ws.loadModelFile(argument, NameOrigin::ModelText);
    ws.eval("");
  } else if (command == "mode") {
    BaseParser& parser = workspaceOf(*node).parser();
    if (argument == "vector") parser.setMode(1);
    else if (argument == "scalar") parser.setMode(0);
  } else if (command == "write") {
    workspaceOf(*node).writeCommand(std::string(), argument);
  } else {
    unsupported(*node, command);
  }
  return node;
}

CodeNodePtr runOptionCommand(CodeNodePtr node) {
  const std::vector<std::string> words = commandWords(*node);
  if (words[0] != "option") unsupported(*node, words[0]);
  workspaceOf(*node).setOption(words[1], words[2]);
  return node;
}

std::string fileExtension(const std::string& text) {
  const auto dot = text.rfind('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

}  // namespace core
