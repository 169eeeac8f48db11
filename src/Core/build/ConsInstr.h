#pragma once
#include "Core/interp/CodeNode.h"

namespace core {

// Constraints, objectives and special ordered sets.
// A constraint statement: child 0 the name, child 1 the constraints.
CodeNodePtr i_subto(CodeNodePtr node);

// A constraint: children 0 left, 1 relation, 2 right, 3 attributes.
CodeNodePtr i_constraint(CodeNodePtr node);

// A ranged constraint.
CodeNodePtr i_rangeconst(CodeNodePtr node);

// Runs child 0, then child 1.
CodeNodePtr i_constraint_list(CodeNodePtr node);

// Numbered groups of constraints.
CodeNodePtr i_constraint_list_inblock_start(CodeNodePtr node);
CodeNodePtr i_constraint_list_and_start(CodeNodePtr node);
CodeNodePtr i_constraint_block_and(CodeNodePtr node);

// An objective to minimise or maximise: child 0 the name, child 1 the
// expression.
CodeNodePtr i_object_min(CodeNodePtr node);
CodeNodePtr i_object_max(CodeNodePtr node);

// A special ordered set statement: child 0 the name, child 1 the sets.
CodeNodePtr i_sos(CodeNodePtr node);

// One special ordered set.
CodeNodePtr i_soset(CodeNodePtr node);

// Binds the value of child 1 to the name of child 0.
CodeNodePtr i_assign(CodeNodePtr node);

}  // namespace core
