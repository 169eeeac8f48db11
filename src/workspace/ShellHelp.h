#pragma once
// The fixed vocabulary of the command shell: its manual and the candidates
// of Tab completion. Both list the known solvers in the registry's order.
#include <string>
#include <vector>

namespace core {

// Writes the manual of the shell's switches and commands on standard output
// and flushes it.
void printHelp();

// The completion callback of the line editor: appends to candidates the
// whole lines offered for the line typed so far. Only its first character
// and, for "o", its length and its first 13 characters count.
void completeShellInput(const char* line, std::vector<std::string>& candidates);

}  // namespace core
