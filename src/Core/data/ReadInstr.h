#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Read statements.
// A read definition of file child 0 and template child 1.
CodeNodePtr i_read_new(CodeNodePtr node);

// The read definition of child 0 with the parameter of child 1.
CodeNodePtr i_read_param(CodeNodePtr node);

// Read parameters of child 0: lines to skip, lines to use, comment marker
// and match pattern.
CodeNodePtr i_read_skip(CodeNodePtr node);
CodeNodePtr i_read_use(CodeNodePtr node);
CodeNodePtr i_read_comment(CodeNodePtr node);
CodeNodePtr i_read_match(CodeNodePtr node);

// The entries or tuples read by the read definition of child 0.
CodeNodePtr i_read(CodeNodePtr node);

}  // namespace core
