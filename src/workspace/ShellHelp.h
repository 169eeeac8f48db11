#pragma once
// The fixed vocabulary of the command shell: its manual and the candidates
// of Tab completion. Both list the known solvers in the registry's order.
#include <string>
#include <vector>

namespace core {

// Writes the manual of the shell's switches and commands on standard output
// and flushes it. It names the known solvers whose programs (for an .nl
// file) lie in one of the solver directories (each ending in "/") as
// installed, and the others as not found.
void printHelp(const std::vector<std::string>& solverDirs = {});

// The completion callback of the line editor: appends to candidates the
// whole lines offered for the line typed so far, those of the shell's
// vocabulary that begin with it. A line of fewer than 7 characters is
// offered only "option" of the option lines; the solvers to choose from are
// offered once the line begins with "option solver". The empty line is
// offered nothing.
void completeShellInput(const char* line, std::vector<std::string>& candidates);

}  // namespace core
