#pragma once
// What the grammar's actions build beyond a single node: assignments, index
// set parts, references to named values, symbols and defines. Every node
// belongs to the parser state and takes its current statement.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "Core/Forward.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/SourceLocation.h"

namespace core {

// The name kinds that assignments and declarations register for the
// scanner (BaseParser::setNameKind); an assignment node keeps the same code
// as its assigned kind.
enum NameKindCode : int {
  LogicalName = 1,
  SetName = 2,
  VarName = 3,
  ConstName = 4,
  TensorName = 7,
  TupleName = 8,
  MapName = 9,
};

// Registers the name's kind, then builds i_assign over a string leaf of the
// name and the value, with the kind as its assigned kind. A declaration
// (param p := a + 1;) is marked so: what it is computed from is recorded
// for the warning that a name it read changes; a `let` or `=` records none.
CodeNodePtr makeAssignment(BaseParser& state, std::string_view name, int kind, CodeNodePtr value,
                           bool declaration = false);

// The error of an assignment to a declared variable (let x := 3;, x = 3;,
// x[1] := 1;), which would only hide the variable behind the name.
std::string assignedVariableMessage(std::string_view name);
// The message refusing an assignment to a constraint or an objective.
std::string assignedRowMessage(std::string_view name, bool objective);

// A construct the language reads but cannot build: NotImplementedError with
// the message at the given place; the construct's tree is let go.
[[noreturn]] CodeNodePtr refuseConstruct(BaseParser& state, const SourceLocation& at,
                                         CodeNodePtr tree, const char* message);

// A map assignment: NotImplementedError "map assignment is not supported"
// at the given place; the map's tree is let go. Nothing is registered.
[[noreturn]] CodeNodePtr refuseMapAssignment(BaseParser& state, const SourceLocation& at,
                                             CodeNodePtr map);

// A constraint form the language reads but does not build:
// NotImplementedError "constraint form 'FORM' is not supported" at the
// given place; its parts are let go.
[[noreturn]] CodeNodePtr refuseConstraintForm(BaseParser& state, const SourceLocation& at,
                                              const char* form,
                                              std::initializer_list<CodeNodePtr> parts);

// A statement that builds the model (constraints, an objective, special
// ordered sets), read over span: TypeError at the first solved variable
// that its text names by itself, its tree let go; otherwise the statement.
// A solved variable reads as its value, which would silently make a
// constant row or objective of what names the variable.
CodeNodePtr refuseSolvedNames(BaseParser& state, const SourceLocation& span, CodeNodePtr stmt);

// Notes, for refuseSolvedNames, the solved variables that the body of a
// user function reads by themselves (and those of the functions it calls),
// at the place at of a call of it.
void noteSolvedReads(BaseParser& state, const Define& define, const SourceLocation& at);

// A constraint statement: i_subto over a name leaf and the constraints.
CodeNodePtr makeConstraintStatement(BaseParser& state, std::string_view name, CodeNodePtr list);

// A list of constraints repeated over an index set: i_constraint_list over
// i_forall (the index set, the list) and an i_nop leaf.
CodeNodePtr makeConstraintLoop(BaseParser& state, CodeNodePtr indexSet, CodeNodePtr list);

// A condition on variables written with its constant operand first: the
// handler over i_term_expr of the constant and the variable expression.
CodeNodePtr makeConstantFirst(BaseParser& state, CodeNode::Handler handler, CodeNodePtr constant,
                              CodeNodePtr variable);

// An operation between a variable expression and a constant one: the
// handler over the two operands and the side leaf, a name leaf "l" or "r"
// naming the constant side.
CodeNodePtr makeSided(BaseParser& state, CodeNode::Handler handler, CodeNodePtr left,
                      CodeNodePtr right, const char* side);

// Sets the node's variable-reference mark and returns the node.
CodeNodePtr makeVariableRef(CodeNodePtr node);

// The one-element pattern of an index-set part written "name in set": the
// name leaf itself, or with lookUp the name wrapped in i_local_deref, so a
// name bound outside stands for its value.
CodeNodePtr makeNamePattern(BaseParser& state, std::string_view name, bool lookUp);

// An index-set part: i_idxset_new over the pattern, the set and i_bool_true.
CodeNodePtr makeIndexSetPart(BaseParser& state, CodeNodePtr pattern, CodeNodePtr set);

// The tuple of one value: i_tuple_new over i_elem_list_new.
CodeNodePtr makeOneElementTuple(BaseParser& state, CodeNodePtr value);

// A call of a user function: i_define_deref over a def leaf and the tuple of
// the arguments.
CodeNodePtr makeDefineCall(BaseParser& state, std::shared_ptr<Define> define, CodeNodePtr arguments);

// A define declaration: sets the define's kind, then builds i_newdef over
// its def leaf, the tuple of the parameter names and the body.
CodeNodePtr makeDefineDeclaration(BaseParser& state, std::shared_ptr<Define> define, int32_t kind,
                                  CodeNodePtr params, CodeNodePtr body);

// The operand of a print of a symbol: the symbol leaf itself when the
// subscript is empty, else i_symbol_deref over the leaf and the subscript.
CodeNodePtr makePrintedSymbol(BaseParser& state, SymbolPtr symbol, CodeNodePtr subscript);

// A print of the operand: i_print without output suffix, else i_writefile
// over the operand and the suffix node.
CodeNodePtr makePrint(BaseParser& state, CodeNodePtr operand, CodeNodePtr suffix);

// A formatted print: i_fprint over a string leaf of the format and a carrier
// of the objects, or, with an output suffix, i_writefile_format with the
// suffix node as its third child.
CodeNodePtr makeFormattedPrint(BaseParser& state, std::string format,
                               std::shared_ptr<ArgumentList> objects, CodeNodePtr suffix);

// The named value of a name: i_symbol_deref over a string leaf of the name.
CodeNodePtr makeNamedValue(BaseParser& state, std::string_view name);

// A model object for a member read: i_object_deref over a symbol leaf and
// the subscript.
CodeNodePtr makeObject(BaseParser& state, SymbolPtr symbol, CodeNodePtr subscript);

// A member (i_tensor_access ".") and a subscript (i_tensor_access "[]") of
// a named value.
CodeNodePtr makeMember(BaseParser& state, std::string_view name, CodeNodePtr member);
CodeNodePtr makeSubscript(BaseParser& state, std::string_view name, CodeNodePtr subscript);

// The index set of a declaration without one: i_idxset_pseudo_new over
// i_bool_true.
CodeNodePtr makeScalarIndexSet(BaseParser& state);

// Parameters from a data call: i_newsym_parm_df over a name leaf of the set
// name (empty for none), the parameter names, a name leaf of the function
// and a carrier of the call's arguments.
CodeNodePtr makeDataCallDeclaration(BaseParser& state, std::string_view setName, CodeNodePtr names,
                                    std::string_view function, std::shared_ptr<ArgumentList> args);

// A set declaration: the handler over a name leaf, the index set and the
// value.
CodeNodePtr makeSetDeclaration(BaseParser& state, CodeNode::Handler handler, std::string_view name,
                               CodeNodePtr indexSet, CodeNodePtr value);

// Fills the empty slots of the properties: class real; lower bound 0 for a
// binary class (i_bound_new over a number leaf), else minus infinity; upper
// bound 1 for a binary class, else plus infinity; priority and start value
// 0. The class slot is read as written, never evaluated. Returns its
// argument.
std::shared_ptr<VarProperties> makeVarPropertiesNode(std::shared_ptr<VarProperties> properties);

// Stores node in a property slot; a subtree it replaces is released.
void replaceSlot(CodeNodePtr& slot, CodeNodePtr node);

// Releases the subtrees of properties that nothing else holds, as a parse
// that fails leaves them (releaseCodeTree).
void releaseProperties(std::shared_ptr<VarProperties> properties);

// i_newsym_var: a name leaf, the index set, the five completed property
// slots (class, lower, upper, priority, start) and, for a shaped variable,
// the dimension list.
CodeNodePtr makeVarDeclaration(BaseParser& state, std::string_view name, CodeNodePtr indexSet,
                               std::shared_ptr<VarProperties> properties, CodeNodePtr dims);

// i_newsym_mulval_var: a name leaf, the index set, the five default
// property slots and the set of the values.
CodeNodePtr makeValueSetVarDeclaration(BaseParser& state, std::string_view name,
                                       CodeNodePtr indexSet, CodeNodePtr values);

// One name of a declaration of several variables.
std::shared_ptr<VarIdentifier> makeVarIdentifier(BaseParser& state, std::string_view name,
                                                 CodeNodePtr dims, CodeNodePtr indexSet);

// i_newsym_ndvar: the first name (with its dimensions, if any) joins the
// end of the further names; a carrier of that list, then the five completed
// property slots.
CodeNodePtr makeVarsDeclaration(BaseParser& state, std::shared_ptr<NameList> names,
                                std::string_view first, CodeNodePtr firstDims,
                                std::shared_ptr<VarProperties> properties);

}  // namespace core
