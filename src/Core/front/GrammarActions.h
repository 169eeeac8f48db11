#pragma once
// What the grammar's actions build beyond a single node: assignments, index
// set parts, references to named values, symbols and defines. Every node
// belongs to the parser state and takes its current statement.

#include <memory>
#include <string_view>

#include "Core/Forward.h"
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
// name and the value, with the kind as its assigned kind.
CodeNodePtr makeAssignment(BaseParser& state, std::string_view name, int kind, CodeNodePtr value);

// A map assignment: NotImplementedError "map assignment is not supported"
// at the given place; the map's tree is let go. Nothing is registered.
[[noreturn]] CodeNodePtr refuseMapAssignment(BaseParser& state, const SourceLocation& at,
                                             CodeNodePtr map);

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

// The named value of a name: i_symbol_deref over a string leaf of the name.
CodeNodePtr makeNamedValue(BaseParser& state, std::string_view name);

// A model object for a member read: i_object_deref over a symbol leaf and
// the subscript.
CodeNodePtr makeObject(BaseParser& state, SymbolPtr symbol, CodeNodePtr subscript);

// A member (i_tensor_access ".") and a subscript (i_tensor_access "[]") of
// a named value.
CodeNodePtr makeMember(BaseParser& state, std::string_view name, CodeNodePtr member);
CodeNodePtr makeSubscript(BaseParser& state, std::string_view name, CodeNodePtr subscript);

}  // namespace core
