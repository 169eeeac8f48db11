#include "Core/interp/DefineInstr.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/values/Define.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/LocalManager.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// A node like from, without children: same handler, owner, statement,
// value, parser value and marks.
CodeNodePtr copyNodeAlone(const CodeNode& from) {
  CodeNodePtr to = CodeNode::make(from.owner(), from.handler(), from.children.size());
  to->statement = from.statement;
  to->value = from.value;
  to->hir = from.hir;
  to->assignedKind = from.assignedKind;
  to->rowJoin = from.rowJoin;
  to->rowMark = from.rowMark;
  to->matrixLiteral = from.matrixLiteral;
  to->variableRef = from.variableRef;
  to->declaresName = from.declaresName;
  return to;
}

// A copy of the tree under root, made without recursion, so that a call can
// evaluate it while the original's nodes hold the values of another call.
// The code nodes inside the arguments of built-in calls are copied too;
// other parser values are shared.
CodeNodePtr copyCodeTree(const CodeNodePtr& root) {
  std::vector<std::pair<const CodeNode*, CodeNode*>> pending;
  const auto copy = [&pending](const CodeNodePtr& from) -> CodeNodePtr {
    if (!from) return nullptr;
    CodeNodePtr to = copyNodeAlone(*from);
    pending.emplace_back(from.get(), to.get());
    return to;
  };
  CodeNodePtr top = copy(root);
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    for (const CodeNodePtr& child : from->children) to->children.push_back(copy(child));
    const auto* call = dynamic_cast<const FunctionCall*>(from->hir.get());
    if (!call || !call->args) continue;
    auto args = std::make_shared<ArgumentList>();
    for (const std::shared_ptr<HIRNode>& item : *call->args) {
      const auto* argument = dynamic_cast<const NameExpr*>(item.get());
      if (!argument) {
        args->push_back(item);
        continue;
      }
      auto copied = std::make_shared<NameExpr>(argument->name, copy(argument->node));
      copied->literal = argument->literal;
      args->push_back(std::move(copied));
    }
    auto copiedCall = std::make_shared<FunctionCall>(call->name, std::move(args));
    copiedCall->node = copy(call->node);
    to->hir = std::move(copiedCall);
  }
  return top;
}

// Counts a call as running while it lives.
class ActiveCall {
 public:
  explicit ActiveCall(Define& define) : define_(define) { define_.enterCall(); }
  ~ActiveCall() { define_.leaveCall(); }
  ActiveCall(const ActiveCall&) = delete;
  ActiveCall& operator=(const ActiveCall&) = delete;

 private:
  Define& define_;
};

}  // namespace

CodeNodePtr i_newdef(CodeNodePtr node) {
  const std::shared_ptr<Define> define = node->evalChildDefine(0);
  const TuplePtr params = node->evalChildTuple(1);
  if (!define || !params) node->fail(LogicError, "define declaration without define or parameters");
  define->setParams(Tuple::fromElems(params->elems()));
  define->setBody(node->children.at(2));
  node->setVoid();
  return node;
}

CodeNodePtr i_define_deref(CodeNodePtr node) {
  const std::shared_ptr<Define> define = node->evalChildDefine(0);
  if (!define) node->fail(LogicError, "call without define");
  const TuplePtr args = node->evalChildTuple(1);
  const std::string_view name = define->name();
  if (!define->body() || !define->params())
    node->fail(RuntimeError, fmt::format("define '{}' has no body", name));
  for (const ElemPtr& arg : args->elems()) {
    const int32_t kind = arg ? arg->kind() : Elem::None;
    if (kind == Elem::Number || kind == Elem::String) continue;
    if (kind == Elem::Name)
      node->fail(RuntimeError, fmt::format("uninitialised local parameter '{}' in call of define '{}'",
                                           arg->getName(), name));
    node->fail(TypeError, fmt::format("unsupported argument type '{}' in call of define '{}'",
                                      elemKindName(kind), name));
  }
  const TuplePtr params = define->params();
  if (args->size() != params->size())
    node->fail(RuntimeError,
               fmt::format("wrong number of arguments ({}instead of {}) for call of define '{}'",
                           args->size(), params->size(), name));

  // A call inside a running call of the same define evaluates its own copy
  // of the body: the running call's nodes still hold values it will read.
  BaseParser* const parser = node->owner();
  if (!parser) node->fail(LogicError, "instruction without parser state");
  const bool copied = define->activeCalls() > 0;
  CodeNodePtr body = copied ? copyCodeTree(define->body()) : define->body();
  try {
    const ActiveCall active(*define);
    const LocalScope frame(*parser, *params, *args);
    node->copyValueFrom(body->eval());
  } catch (...) {
    if (copied) releaseCodeTree(std::move(body));
    throw;
  }
  if (copied) releaseCodeTree(std::move(body));
  return node;
}

}  // namespace core
