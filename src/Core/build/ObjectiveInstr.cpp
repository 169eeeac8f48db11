// Objectives and special ordered sets.

#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>
#include <variant>

#include "Core/algebra/Flatten.h"
#include "Core/algebra/TensorToScalar.h"
#include "Core/algebra/Mono.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/ConsInstr.h"
#include "Core/build/TermInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/ConnameScope.h"
#include "Core/interp/InstrSupport.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

[[noreturn]] void notScalar(const CodeNode& node) {
  node.fail(TypeError, "objective function must be scalar function");
}

// The term of an objective's value: a term, the one cell of a term matrix,
// or a constant.
TermPtr objectiveTerm(const CodeNode& node, const CodeNode& value) {
  switch (value.kind()) {
    case TermKind:
      return std::get<TermKind>(value.value);
    case TermMatrixKind: {
      const TermMatrixPtr& m = std::get<TermMatrixKind>(value.value);
      if (!m || m->cells.size() != 1) notScalar(node);
      return m->cells[0];
    }
    case NumberKind: {
      TermPtr t = makeTerm();
      t->addConstant(std::get<NumberKind>(value.value));
      return t;
    }
    default:
      notScalar(node);
  }
}

}  // namespace

void createObjective(const CodeNodePtr& node, bool minimize) {
  const std::string name(node->evalChildName(0));
  BaseParser& parser = parserOf(*node);
  Workspace& ws = workspaceOf(*node);
  ModelStore& store = ws.store();
  // Names made while the expression runs derive from the objective's.
  ConnameScope scope(&parser, name, true);
  if (!scope.freeFlag())
    node->fail(NameError,
               "objective name must be unique. same name '" + name + "' found in constraint list");
  if (store.hasObj(name))
    node->fail(NameError,
               "objective name must be unique. same name '" + name + "' found in objective list");
  noteRowSources(*node, node->children.size() > 1 ? node->children[1].get() : nullptr,
                 "objective", name);
  const CodeNodePtr value = [&] {
    BaseParser::BuildingModel building(parser);
    return node->evalChild(1);
  }();
  const uint32_t sense = minimize ? 0 : 1;
  if (value->kind() == NDExprKind) {
    TensorModel& tensors = store.tensorModel;
    if (tensors.objective) node->fail(NameError, "tensor model already has an objective");
    const NDExprPtr& expression = std::get<NDExprKind>(value->value);
    // Extents that do not make one cell are refused here, at the statement.
    uint64_t cells = 0;
    atNode(*node, [&] { cells = checkFlattenShape(expression); });
    if (cells > 1) notScalar(*node);
    atNode(*node, [&] { checkTensorCoefficients(expression, "objective", name); });
    atNode(*node, [&] { tensors.setObjective(name, expression, sense); });
    // The name is the objective's from here on; the scalar objective the
    // model's conversion makes becomes its entry.
    ws.symbols().addSymbol(name, ObjectiveType, makeSetPseudo(), 1, nullptr);
    node->setVoid();
    return;
  }
  TermPtr term = objectiveTerm(*node, *value);
  // A term the expression made for the statement (not a variable's own) is
  // handed to the store, which may then consume it.
  if (value->kind() == TermKind && !value->isVariableRef()) value->setVoid();
  const SymbolPtr symbol = ws.symbols().addSymbol(name, ObjectiveType, makeSetPseudo(), 1, nullptr);
  ObjPtr obj;
  atNode(*node, [&] { obj = store.addObj(name, std::move(term)); });
  obj->sense = static_cast<int32_t>(sense);
  symbol->appendEntry(makeObjEntry(makeEmptyTuple(0), obj));
  node->setVoid();
}

CodeNodePtr i_object_min(CodeNodePtr node) {
  createObjective(node, true);
  return node;
}

CodeNodePtr i_object_max(CodeNodePtr node) {
  createObjective(node, false);
  return node;
}

CodeNodePtr i_sos(CodeNodePtr node) {
  const std::string name(node->evalChildName(0));
  BaseParser& parser = parserOf(*node);
  ConnameScope scope(&parser, name, true);
  // The sets of the statement are name_1, name_2, ...: the first must be
  // free among the constraints and among the sets.
  if (!scope.freeFlag() || workspaceOf(*node).store().sosets.count(name + "_1"))
    node->fail(NameError, "duplicate constraint name '" + name + "'");
  {
    BaseParser::BuildingModel building(parser);
    node->evalChild(1);
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_soset(CodeNodePtr node) {
  const CodeNodePtr sum = node->evalChild(0);
  // A sum without variables (a number) has no member.
  if (sum->kind() != TermKind) node->fail(TypeError, "members of an SOS must be single variables");
  const TermPtr term = std::get<TermKind>(sum->value);
  const double type = node->evalChildNumber(1);
  const double priority = node->evalChildNumber(2);
  if (!term) node->fail(LogicError, "special ordered set without members");
  if (term->constant() != 0.0)
    node->fail(RuntimeError, "constants are not allowed in SOS declarations");
  BaseParser& parser = parserOf(*node);
  const std::string name = parser.connames().makeName();
  // A member is one variable of the model: a product would name only its
  // first factor, and an auxiliary variable is no column of a written model.
  // A variable is one member, with one weight: named twice it would be
  // written twice.
  std::unordered_set<const Var*> members;
  members.reserve(term->monos().size());
  for (const MonoPtr& m : term->monos()) {
    if (m->numVars() != 1 || m->fun != MF_PRODUCT || !m->factors[0] ||
        m->factors[0]->isAuxiliary())
      node->fail(TypeError, "members of an SOS must be single variables");
    if (!members.insert(m->factors[0].get()).second)
      node->fail(ValueError, "variable `" + m->factors[0]->displayName() + "` is named twice in SOS " +
                                 sosStatementName(name) + ": a variable is one member, with one weight");
  }
  int flags = 0;
  atNode(*node, [&] {
    flags = workspaceOf(*node).store().addSOS(name, std::fabs(type - 1.0) < 1e-15 ? 1 : 2, term,
                                              priority);
  });
  if (flags & 1) warnAt(*node, 200, ("Warning: weights are not unique for SOS " + name).c_str());
  if (flags & 2) warnAt(*node, 302, ("Warning: priority has to be integral for SOS " + name).c_str());
  parser.connames().nextIndex();
  node->setVoid();
  return node;
}

}  // namespace core
