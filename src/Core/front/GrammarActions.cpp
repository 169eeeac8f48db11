/*
 * Builds the code-node trees that the grammar's actions return, each made through CodeNode::make
 * against the parser state. Most builders move their operand subtrees into fixed child positions,
 * so every CodeNodePtr argument ends up owned by the returned node. The refusal helpers hand every
 * subtree they were given to releaseCodeTree before throwing ParserException, so a refused
 * construct leaves no tree behind. noteSolvedReads and refuseSolvedNames share the parser's
 * solvedNames list: entries must be recorded before refuseSolvedNames checks a statement's span
 * against them. Variable declarations pass their VarProperties through makeVarPropertiesNode,
 * which fills empty slots before those slots are moved into the node.
 */
#include "Core/front/GrammarActions.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/build/ConsInstr.h"
#include "Core/build/MatrixInstr.h"
#include "Core/build/TermInstr.h"
#include "Core/data/DataFrameInstr.h"
#include "Core/data/VarDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DefineInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/PrintInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
#include "Core/model/Bound.h"
#include "Core/values/Define.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"

namespace core {

CodeNodePtr makeAssignment(BaseParser& state, std::string_view name, int kind, CodeNodePtr value,
                           bool declaration) {
  state.setNameKind(name, kind);
  CodeNodePtr node = CodeNode::make(&state, i_assign, 2,
                                    {state.makeStringNode(std::string(name)), std::move(value)});
  node->assignedKind = kind;
  // Stored as 0 or 1 rather than as the bool itself.
  node->declaresName = declaration ? 1 : 0;
  return node;
}

std::string assignedVariableMessage(std::string_view name) {
  return std::string(name) +
         " is a variable: give a start value with `startval`, or fix it with its bounds";
}

std::string assignedRowMessage(std::string_view name, bool objective) {
  return "`" + std::string(name) + "` is " + (objective ? "an objective" : "a constraint") +
         ": its value is what a solve gives it; to change it, change the model's data or "
         "statements";
}

CodeNodePtr refuseConstruct(BaseParser& state, const SourceLocation& at, CodeNodePtr tree,
                            const char* message) {
  // The tree is released before the throw, since after it no caller receives the tree to release
  // it.
  releaseCodeTree(std::move(tree));
  throw ParserException(NotImplementedError, message, *state.currentStatement, at);
}

CodeNodePtr refuseMapAssignment(BaseParser& state, const SourceLocation& at, CodeNodePtr map) {
  // refuseConstruct never returns, so no return statement follows.
  refuseConstruct(state, at, std::move(map), "map assignment is not supported");
}

CodeNodePtr refuseConstraintForm(BaseParser& state, const SourceLocation& at, const char* form,
                                 std::initializer_list<CodeNodePtr> parts) {
  // Every part is handed to releaseCodeTree in turn before the exception is thrown, as in
  // refuseConstruct.
  for (const CodeNodePtr& part : parts) releaseCodeTree(part);
  throw ParserException(NotImplementedError,
                        std::string("constraint form '") + form + "' is not supported",
                        *state.currentStatement, at);
}

namespace {

// True when a is at or before b, comparing lines first and columns only on the same line; equal
// positions count, so (3,5) against (3,5) is true and (3,6) against (3,5) is false.
bool notAfter(const SourcePosition& a, const SourcePosition& b) {
  return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

}  // namespace

CodeNodePtr refuseSolvedNames(BaseParser& state, const SourceLocation& span, CodeNodePtr stmt) {
  for (const auto& [name, at, through] : state.solvedNames()) {
    if (!notAfter(span.begin, at.begin) || !notAfter(at.end, span.end)) continue;
    releaseCodeTree(std::move(stmt));
    // Only the first entry inside the span throws. The error is placed at that entry's own
    // location, not at the statement's span, and names the function it was read through.
    throw ParserException(TypeError, state.solvedVariableUse(name, through), *state.currentStatement,
                          at);
  }
  // No recorded entry falls inside the span, so the statement comes back unchanged.
  return stmt;
}

void noteSolvedReads(BaseParser& state, const Define& define, const SourceLocation& at) {
  // A depth-first walk with an explicit stack instead of recursion; seen keeps each define's body
  // to one visit, so defines that call each other still end.
  std::vector<const Define*> seen;
  std::vector<const CodeNode*> work;
  const auto enter = [&](const Define* d) {
    // A null define, a define without a body, or one already visited adds no work.
    if (!d || !d->body() || std::find(seen.begin(), seen.end(), d) != seen.end()) return;
    seen.push_back(d);
    work.push_back(d->body().get());
  };
  enter(&define);
  while (!work.empty()) {
    const CodeNode* node = work.back();
    work.pop_back();
    // Only i_symbol_deref nodes whose first child is a symbol leaf are checked. There is no
    // deduplication: a solved variable read at two places gives two entries, both at the call's
    // place at and both naming the outer define, even when the read sits in a define it calls.
    if (node->handler() == i_symbol_deref && !node->children.empty() && node->children[0] &&
        node->children[0]->kind() == SymbolKind) {
      const SymbolPtr& symbol = std::get<SymbolKind>(node->children[0]->value);
      if (symbol && (symbol->type() == VarSolvedType || symbol->type() == MatrixVarSolvedType))
        state.solvedNames().push_back({symbol->name(), at, std::string(define.name())});
    }
    // A def leaf inside the body leads the walk into that define's body too.
    if (node->kind() == DefKind) enter(std::get<DefKind>(node->value).get());
    // Null children are skipped, so every node taken from the stack is non-null.
    for (const CodeNodePtr& child : node->children)
      if (child) work.push_back(child.get());
  }
}

CodeNodePtr makeConstraintStatement(BaseParser& state, std::string_view name, CodeNodePtr list) {
  return CodeNode::make(&state, i_subto, 2, {state.makeNameNode(name), std::move(list)});
}

CodeNodePtr makeConstraintLoop(BaseParser& state, CodeNodePtr indexSet, CodeNodePtr list) {
  return CodeNode::make(
      &state, i_constraint_list, 2,
      {CodeNode::make(&state, i_forall, 2, {std::move(indexSet), std::move(list)}),
       CodeNode::make(&state, i_nop)});
}

CodeNodePtr makeConstantFirst(BaseParser& state, CodeNode::Handler handler, CodeNodePtr constant,
                              CodeNodePtr variable) {
  return CodeNode::make(&state, handler, 2,
                        {CodeNode::make(&state, i_term_expr, 1, {std::move(constant)}),
                         std::move(variable)});
}

CodeNodePtr makeSided(BaseParser& state, CodeNode::Handler handler, CodeNodePtr left,
                      CodeNodePtr right, const char* side) {
  return CodeNode::make(&state, handler, 3,
                        {std::move(left), std::move(right), state.makeNameNode(side)});
}

CodeNodePtr makeVariableRef(CodeNodePtr node) {
  node->setVariableRef(true);
  return node;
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

CodeNodePtr makeDefineDeclaration(BaseParser& state, std::shared_ptr<Define> define, int32_t kind,
                                  CodeNodePtr params, CodeNodePtr body) {
  define->setKind(kind);
  return CodeNode::make(&state, i_newdef, 3,
                        {state.makeDefNode(std::move(define)),
                         CodeNode::make(&state, i_tuple_new, 1, {std::move(params)}), std::move(body)});
}

CodeNodePtr makePrintedSymbol(BaseParser& state, SymbolPtr symbol, CodeNodePtr subscript) {
  CodeNodePtr leaf = state.makeSymbolNode(std::move(symbol));
  if (BaseParser::isEmptyTupleNode(subscript)) {
    releaseCodeTree(std::move(subscript));
    return leaf;
  }
  return CodeNode::make(&state, i_symbol_deref, 2, {std::move(leaf), std::move(subscript)});
}

CodeNodePtr makePrint(BaseParser& state, CodeNodePtr operand, CodeNodePtr suffix) {
  if (!suffix) return CodeNode::make(&state, i_print, 1, {std::move(operand)});
  return CodeNode::make(&state, i_writefile, 2, {std::move(operand), std::move(suffix)});
}

CodeNodePtr makeFormattedPrint(BaseParser& state, std::string format,
                               std::shared_ptr<ArgumentList> objects, CodeNodePtr suffix) {
  std::vector<CodeNodePtr> children{state.makeStringNode(std::move(format)),
                                    state.makeHirNode(std::move(objects))};
  if (!suffix) return CodeNode::make(&state, i_fprint, 2, std::move(children));
  children.push_back(std::move(suffix));
  return CodeNode::make(&state, i_writefile_format, 3, std::move(children));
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
  // Tested before the move below empties subscript; a null subscript is not bare.
  const bool bare = subscript && subscript->handler() == i_tuple_empty;
  CodeNodePtr node = CodeNode::make(&state, i_tensor_access, 3,
                                    {state.makeStringNode("[]"), makeNamedValue(state, name),
                                     std::move(subscript)});
  node->bareName = bare ? 1 : 0;
  return node;
}

CodeNodePtr makeScalarIndexSet(BaseParser& state) {
  return CodeNode::make(&state, i_idxset_pseudo_new, 1, {CodeNode::make(&state, i_bool_true)});
}

CodeNodePtr makeDataCallDeclaration(BaseParser& state, std::string_view setName, CodeNodePtr names,
                                    std::string_view function, std::shared_ptr<ArgumentList> args) {
  // Only the set name goes through state.intern; the function name goes straight to makeNameNode.
  return CodeNode::make(&state, i_newsym_parm_df, 4,
                        {state.makeNameNode(state.intern(setName)), std::move(names),
                         state.makeNameNode(function), state.makeHirNode(std::move(args))});
}

CodeNodePtr makeSetDeclaration(BaseParser& state, CodeNode::Handler handler, std::string_view name,
                               CodeNodePtr indexSet, CodeNodePtr value) {
  return CodeNode::make(&state, handler, 3,
                        {state.makeNameNode(name), std::move(indexSet), std::move(value)});
}

std::shared_ptr<VarProperties> makeVarPropertiesNode(std::shared_ptr<VarProperties> properties) {
  // properties must be non-null and carry its parser, which supplies the state for every node
  // built here.
  BaseParser& state = *properties->parser;
  if (!properties->type) properties->type = state.makeVarClassNode(0);
  const CodeNode& type = *properties->type;
  // Binary only for a VarClassKind leaf holding 2; a class written as any other node kind counts
  // as not binary. With class 2 the bounds become i_bound_new over 0 and over 1; with class 0 they
  // become makeBoundNode(Bound::MinusInf) and makeBoundNode(Bound::PlusInf).
  const bool binary = type.kind() == VarClassKind && std::get<VarClassKind>(type.value) == 2;
  const auto bound = [&state, binary](double binaryValue, int infinite) {
    if (!binary) return state.makeBoundNode(infinite);
    return CodeNode::make(&state, i_bound_new, 1, {state.makeNumberNode(binaryValue)});
  };
  // Only empty slots are filled, so a bound that was written stays as written, even for a binary
  // class.
  if (!properties->lower) properties->lower = bound(0, Bound::MinusInf);
  if (!properties->upper) properties->upper = bound(1, Bound::PlusInf);
  if (!properties->priority) properties->priority = state.makeNumberNode(0);
  if (!properties->startValue) properties->startValue = state.makeNumberNode(0);
  return properties;
}

void replaceSlot(CodeNodePtr& slot, CodeNodePtr node) {
  // The slot takes the new node before the old one is released, so the slot never holds a released
  // tree.
  CodeNodePtr replaced = std::exchange(slot, std::move(node));
  releaseCodeTree(std::move(replaced));
}

void releaseProperties(std::shared_ptr<VarProperties> properties) {
  // use_count includes this by-value parameter, so the subtrees are released only when the caller
  // moved in its last pointer. A caller that passes a copy and keeps its own gives a count of 2,
  // and nothing is released; null returns at once.
  if (!properties || properties.use_count() != 1) return;
  for (CodeNodePtr* slot : {&properties->type, &properties->lower, &properties->upper,
                            &properties->priority, &properties->startValue})
    releaseCodeTree(std::move(*slot));
}

namespace {

// The five completed property slots after the children already in place.
CodeNodePtr withProperties(BaseParser& state, CodeNode::Handler handler,
                           std::vector<CodeNodePtr> children,
                           std::shared_ptr<VarProperties> properties, CodeNodePtr last) {
  // Slots are moved out in the order type, lower, upper, priority, start value, leaving p's slots
  // empty. Child counts: a variable with dimensions gets 2 + 5 + 1 = 8, one without gets 7, and
  // makeVarsDeclaration's nodes get 1 + 5 = 6.
  const std::shared_ptr<VarProperties> p = makeVarPropertiesNode(std::move(properties));
  for (CodeNodePtr* slot : {&p->type, &p->lower, &p->upper, &p->priority, &p->startValue})
    children.push_back(std::move(*slot));
  if (last) children.push_back(std::move(last));
  // The count is read before the move below empties children.
  const std::size_t n = children.size();
  return CodeNode::make(&state, handler, n, std::move(children));
}

}  // namespace

CodeNodePtr makeVarDeclaration(BaseParser& state, std::string_view name, CodeNodePtr indexSet,
                               std::shared_ptr<VarProperties> properties, CodeNodePtr dims) {
  return withProperties(state, i_newsym_var, {state.makeNameNode(name), std::move(indexSet)},
                        std::move(properties), std::move(dims));
}

CodeNodePtr makeValueSetVarDeclaration(BaseParser& state, std::string_view name,
                                       CodeNodePtr indexSet, CodeNodePtr values) {
  // Fresh properties from state.makeProperties, so all five slots take their defaults.
  return withProperties(state, i_newsym_mulval_var,
                        {state.makeNameNode(name), std::move(indexSet)}, state.makeProperties(),
                        std::move(values));
}

std::shared_ptr<VarIdentifier> makeVarIdentifier(BaseParser& state, std::string_view name,
                                                 CodeNodePtr dims, CodeNodePtr indexSet) {
  std::shared_ptr<VarIdentifier> id = BaseParser::makeIdentifier();
  id->name = state.makeNameNode(name);
  id->dims = std::move(dims);
  id->indexSet = std::move(indexSet);
  return id;
}

CodeNodePtr makeVarsDeclaration(BaseParser& state, std::shared_ptr<NameList> names,
                                std::string_view first, CodeNodePtr firstDims,
                                std::shared_ptr<VarProperties> properties) {
  // names must be non-null; the first name joins after the names already collected, with no index
  // set of its own.
  names->push_back(makeVarIdentifier(state, first, std::move(firstDims), nullptr));
  return withProperties(state, i_newsym_ndvar, {state.makeHirNode(std::move(names))},
                        std::move(properties), nullptr);
}

}  // namespace core
