/*
 * Holds the tensor model's variables, constraints, named coefficient parameters and its single
 * objective in maps ordered by name, and counts edits so the scalar conversion can tell whether it
 * must run again. Variables and constraints are replaced by name, and auxiliary variables get
 * names from a running counter. refresh lets the objective and then each constraint collect their
 * coefficients through this model, and toString prints parameters, variables, objective and
 * constraints in that order.
 */
#include "Core/algebra/TensorModel.h"

#include <cstdio>

#include "Core/algebra/NDCon.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDObj.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/values/Exception.h"

namespace core {

TensorModel::TensorModel() = default;
TensorModel::~TensorModel() = default;

NDVarPtr TensorModel::findVar(const std::string& name) const {
  const auto it = variables.find(name);
  return it == variables.end() ? NDVarPtr() : it->second;
}

NDVarPtr TensorModel::addVar(const std::string& name, const std::vector<uint64_t>& extents) {
  auto var = std::make_shared<NDVar>(extents);
  var->setName(name);
  markChanged();
  // operator[] makes an empty slot for a new name, so nothing is carried over unless a variable of
  // that name was already registered.
  NDVarPtr& slot = variables[name];
  // The scalar variables flattening makes are named after the tensor
  // variable; the new one goes on numbering where the old one stopped.
  if (slot) var->takeFlattenNumbers(slot->flattenNumbersTaken());
  slot = var;
  return var;
}

NDVarPtr TensorModel::addVar(const std::string& name, const ShapePtr& shape) {
  // A null shape passes empty extents.
  return addVar(name, shape ? shape->dims : std::vector<uint64_t>{});
}

std::string TensorModel::auxVarName() {
  // The counter is raised before use, so the first auxiliary name ends in _1.
  ++auxCounter;
  return "QIRO_TENSOR_GRAPH_AUX_VAR_" + std::to_string(auxCounter);
}

void TensorModel::addAuxVar(const NDVarPtr& var) {
  if (!var) throw Exception(LogicError, "no tensor variable to register");
  const std::string name = auxVarName();
  var->setName(name);
  variables[name] = var;
  markChanged();
}

namespace {
// Flushed so the warning appears in order with other standard output.
void boundWarning() {
  std::fputs("warning: add bound var error.\n", stdout);
  std::fflush(stdout);
}
}  // namespace

void TensorModel::setVarUpperBound(const std::string& name, double value) {
  if (const NDVarPtr v = findVar(name)) {
    v->setUpperBound(value);
    markChanged();
  } else {
    boundWarning();
  }
}

void TensorModel::setVarLowerBound(const std::string& name, double value) {
  if (const NDVarPtr v = findVar(name)) {
    v->setLowerBound(value);
    markChanged();
  } else {
    boundWarning();
  }
}

void TensorModel::addCon(const std::string& name, const NDExprPtr& expression, const std::string& sense,
                         const TermMatrixPtr& lower, const TermMatrixPtr& rhs) {
  auto con = std::make_shared<NDCon>(name);
  con->setSense(NDCon::senseCode(sense));
  con->setLower(lower);
  con->setRhs(rhs);
  con->setExpr(expression);
  constraints[name] = con;
  markChanged();
}

void TensorModel::setObjective(const std::string& name, const NDExprPtr& expression,
                               uint32_t sense) {
  // Only the first call makes the objective, so later calls keep the first sense and name and only
  // add expressions.
  if (!objective) {
    objective = std::make_shared<NDObj>(sense);
    objective->setName(name);
  }
  objective->addExpr(expression);
  markChanged();
}

std::string TensorModel::registerParam(const TermMatrixPtr& coefficient) {
  if (!coefficient) return {};
  // The number is the current count, so with three parameters registered the next one is a_3; this
  // file never removes a parameter, so each call gets a new name.
  std::string name = "a_" + std::to_string(parameters.size());
  parameters[name] = coefficient;
  return name;
}

void TensorModel::refresh() {
  if (objective) objective->collectParams(*this);
  for (const auto& [name, con] : constraints) con->collectParams(*this);
}

std::string TensorModel::toString() const {
  std::string text;
  // Maps iterate by key as text, so a_10 prints before a_2.
  for (const auto& [name, matrix] : parameters) text += "PARAM " + name + "=" + matrix->toString() + ";\n";
  text += "\n";
  for (const auto& [name, var] : variables) {
    const std::string v = var->toString();
    // A variable whose text is empty adds no line.
    if (!v.empty()) text += v + ";\n";
  }
  // A model without an objective prints the empty minimisation.
  text += (objective ? objective->toString() : std::string("minimize\n\t0")) + ";\n";
  text += "s.t.\n";
  for (const auto& [name, con] : constraints) {
    text += '\t';
    text += con->toString();
    text += ";\n";
  }
  return text;
}

}  // namespace core
