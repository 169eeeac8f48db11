#pragma once
#include <string>

#include "Core/interp/CodeNode.h"

namespace core {

// In-model commands: statements of one to three words, each child a string
// leaf, that ask the workspace of the node's parser state to act while the
// model runs. Every word is evaluated, in order, before the first one is
// compared; a word that is not a string throws std::bad_variant_access and
// nothing is done. Words are compared exactly. The errors of the workspace
// operations called pass unchanged.

// Sets the node's value to void and runs the command of its one, two or
// three words; a node with any other number of children does nothing.
CodeNodePtr i_command(CodeNodePtr node);

// One word: "display" prints the solution table, "solve" solves, "help"
// prints the shell's manual, "pwd" prints the current directory; any other
// word raises CommandError (unsupported, below).
CodeNodePtr runWordCommand(CodeNodePtr node);

// Two words:
//   cd DIR        changes the process's current directory (Warning "cannot
//                 change working directory to 'DIR'" when that fails);
//   close NAME    flushes and closes the output file of that name opened by
//                 print statements and forgets it; another name changes
//                 nothing;
//   display NAME  prints the symbol's dump (every symbol for "");
//   include FILE  loads the model file (a name from model text) and runs it
//                 at once;
//   mode WORD     "vector" or "scalar" sets the evaluation mode; another
//                 word does nothing;
//   write WORD    a format word ("lp", ".lp") writes the model file into the
//                 model directory; a file name ("plan.lp") writes that file
//                 (Workspace::writeCommand).
// Any other first word raises CommandError: "`WORD` is a command of the
// shell's prompt and scripts, not of model text" for exit, reset, clear
// and version, "unknown command `WORD`" for others.
CodeNodePtr runPairCommand(CodeNodePtr node);

// Three words: "option KEY VALUE" sets a workspace option; any other first
// word raises CommandError, as for two words.
CodeNodePtr runOptionCommand(CodeNodePtr node);

// The text after the last "." of text; text itself when it has none.
std::string fileExtension(const std::string& text);

}  // namespace core
