#pragma once
#include <ostream>
#include <string>

#include "Core/interp/CodeNode.h"

namespace core {

// The workspace's output stream of the file name, opened on first use with
// mode "w" (emptying the file) or "a" (appending); later uses get the same
// stream whatever their mode. std::runtime_error "undefined mode M" for any
// other mode, IOWriteError "failed to open NAME" when the file cannot be
// opened (the table is left as it was).
std::ostream& openOutputFile(Workspace& workspace, const std::string& name, const std::string& mode);

// Printing and file output.
// Prints the value of child 0 on standard output, or into the output file
// of child 1.
CodeNodePtr i_print(CodeNodePtr node);
CodeNodePtr i_writefile(CodeNodePtr node);

// Prints the objects that child 1 carries by the format of child 0, on
// standard output or into the output file of child 2.
CodeNodePtr i_fprint(CodeNodePtr node);
CodeNodePtr i_writefile_format(CodeNodePtr node);

// Prints the expansion of the value of child 0.
CodeNodePtr i_expand(CodeNodePtr node);

// Fails when the condition of child 0 does not hold.
CodeNodePtr i_check(CodeNodePtr node);

// The request for an irreducible infeasible subsystem; does nothing.
CodeNodePtr i_print_iis(CodeNodePtr node);

// Evaluates child 0.
CodeNodePtr i_stmt_call(CodeNodePtr node);

}  // namespace core
