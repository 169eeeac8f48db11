#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "Core/interp/CodeNode.h"

namespace core {

// Constraints, objectives and special ordered sets.
//
// A constraint statement opens the constraint family of its name (the
// constraint-name registry of the parser state): every relation that makes
// something named takes the family name, "_" and the family's counter, and
// advances the counter. Relations that make a constraint of the model store
// number it in the workspace's constraint table, add an entry under the
// current index tuple (the loop and automatic indices bound now) to the
// family's symbol, and register it in "_con" and "_ncons".

// A constraint statement: child 0 the name ("_" for none), child 1 the
// constraints. Fails with NameError when the family's first member name is
// taken in the store or an objective has the name.
CodeNodePtr i_subto(CodeNodePtr node);

// A relation: children 0 left, 1 relation code, 2 right, 3 attribute bits.
// A single variable with a constant becomes bounds at presolve level 0.
CodeNodePtr i_constraint(CodeNodePtr node);

// A ranged relation: children 0 first, 1 middle, 2 last expression, 3 and 4
// the relation codes (both <= or both >=), 5 the attribute bits. A single
// variable in the middle that is not auxiliary always becomes bounds and
// leaves a placeholder constraint marked as presolved.
CodeNodePtr i_rangeconst(CodeNodePtr node);

// Runs child 0, then child 1: with a third child, a string leaf, under the
// next automatic block index ("block") or and-index (any other string).
CodeNodePtr i_constraint_list(CodeNodePtr node);

// Numbered groups of constraints: the first list of a block; the first two
// members of an and-list; an and-list, whose numbering restarts after it.
CodeNodePtr i_constraint_list_inblock_start(CodeNodePtr node);
CodeNodePtr i_constraint_list_and_start(CodeNodePtr node);
CodeNodePtr i_constraint_block_and(CodeNodePtr node);

// An objective to minimise or maximise: child 0 the name, child 1 the
// expression.
CodeNodePtr i_object_min(CodeNodePtr node);
CodeNodePtr i_object_max(CodeNodePtr node);
// The objective of the statement node, minimised when minimize is set.
void createObjective(const CodeNodePtr& node, bool minimize);

// A special ordered set statement: child 0 the name, child 1 the sets.
CodeNodePtr i_sos(CodeNodePtr node);

// One special ordered set: children 0 the weighted sum of single variables
// (no constant), 1 the type number, 2 the priority.
CodeNodePtr i_soset(CodeNodePtr node);

// Records in the workspace (noteRowSource) the parameters, sets and named
// values that the tree body of a constraint or objective statement reads,
// with the row of that kind and name as the first built from them, at the
// statement's file and first line. Nothing for a null body.
void noteRowSources(const CodeNode& statement, const CodeNode* body, const char* kind,
                    const std::string& name);

// What a declaration of kind ("parameter", "set", "variable") and name is
// built from: noteRowSources of each of the statement's children given
// that it has, after what an earlier declaration of the name was built from
// is forgotten.
void noteDeclarationSources(const CodeNode& statement, std::initializer_list<std::size_t> children,
                            const char* kind, const std::string& name);

// Binds the value of child 1 to the name of child 0; a row built from the
// name is warned about (warnRowSource).
CodeNodePtr i_assign(CodeNodePtr node);

// The tensor relation left rel right of the relation's node: a constraint
// record with its entry in the family's symbol, and the tensor constraint
// of a tensor expression compared with a constant. Any other pair raises
// NotImplementedError before anything is made.
void addTensorConstraint(const CodeNodePtr& node, const CodeNode& left, int32_t rel,
                         const CodeNode& right);
// A constraint record of the current family name and index tuple, entered
// into the constraint table, the family's symbol, "_con" and "_ncons".
ConsPtr addTensorConsEntry(BaseParser& parser);

// One range constraint per cell of the middle term matrix, bounded by the
// constants of the lower and upper sides (numbers, terms or term matrices
// of at least as many cells, cell by cell).
CodeNodePtr addMatrixRangeConstraint(const CodeNodePtr& node, const CodeNode& middle,
                                     const CodeNode& lower, const CodeNode& upper, uint32_t bits);

}  // namespace core
