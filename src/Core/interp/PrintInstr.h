#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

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
