#include "Core/front/GrammarActions.h"

#include <string>
#include <utility>

#include "Core/build/ConsInstr.h"
#include "Core/build/MatrixInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DefineInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Exception.h"

namespace core {

CodeNodePtr makeAssignment(BaseParser& state, std::string_view name, int kind, CodeNodePtr value) {
  state.setNameKind(name, kind);
  CodeNodePtr node = CodeNode::make(&state, i_assign, 2,
                                    {state.makeStringNode(std::string(name)), std::move(value)});
  node->assignedKind = kind;
  return node;
}

CodeNodePtr refuseMapAssignment(BaseParser& state, const SourceLocation& at, CodeNodePtr map) {
  releaseCodeTree(std::move(map));
  throw ParserException(NotImplementedError, "map assignment is not supported",
                        *state.currentStatement, at);
}

CodeNodePtr makeNamePattern(BaseParser& state, std::string_view name, bool lookUp) {
  CodeNodePtr element = state.makeNameNode(name);
  if (lookUp) element = CodeNode::make(&state, i_local_deref, 1, {std::move(element)});
  return makeOneElementTuple(state, std::move(element));
}

CodeNodePtr makeIndexSetPart(BaseParser& state, CodeNodePtr pattern, CodeNodePtr set) {
  return CodeNode::make(&state, i_idxset_new, 3,
                        {std::move(pattern), std::move(set), CodeNode::make(&state, i_bool_true)});
}

CodeNodePtr makeOneElementTuple(BaseParser& state, CodeNodePtr value) {
  return CodeNode::make(&state, i_tuple_new, 1,
                        {CodeNode::make(&state, i_elem_list_new, 1, {std::move(value)})});
}

CodeNodePtr makeDefineCall(BaseParser& state, std::shared_ptr<Define> define, CodeNodePtr arguments) {
  return CodeNode::make(&state, i_define_deref, 2,
                        {state.makeDefNode(std::move(define)),
                         CodeNode::make(&state, i_tuple_new, 1, {std::move(arguments)})});
}

CodeNodePtr makeNamedValue(BaseParser& state, std::string_view name) {
  return CodeNode::make(&state, i_symbol_deref, 1, {state.makeStringNode(std::string(name))});
}

CodeNodePtr makeObject(BaseParser& state, SymbolPtr symbol, CodeNodePtr subscript) {
  return CodeNode::make(&state, i_object_deref, 2,
                        {state.makeSymbolNode(std::move(symbol)), std::move(subscript)});
}

CodeNodePtr makeMember(BaseParser& state, std::string_view name, CodeNodePtr member) {
  return CodeNode::make(&state, i_tensor_access, 3,
                        {state.makeStringNode("."), makeNamedValue(state, name), std::move(member)});
}

CodeNodePtr makeSubscript(BaseParser& state, std::string_view name, CodeNodePtr subscript) {
  return CodeNode::make(&state, i_tensor_access, 3,
                        {state.makeStringNode("[]"), makeNamedValue(state, name),
                         std::move(subscript)});
}

}  // namespace core
