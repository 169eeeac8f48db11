#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The vector-mode part of a model: tensor variables (declared and
// auxiliary), constraints, one objective, and the coefficient matrices of the
// monomials as named parameters. The model store holds one by value.
class TensorModel {
 public:
  TensorModel();
  ~TensorModel();
  TensorModel(const TensorModel&) = delete;
  TensorModel& operator=(const TensorModel&) = delete;

  // The variable registered under name, or an empty pointer.
  NDVarPtr findVar(const std::string& name) const;
  // A declared variable of the given extents under name, replacing one of
  // the same name (monomials that hold the old object keep it).
  NDVarPtr addVar(const std::string& name, const std::vector<uint64_t>& extents);
  NDVarPtr addVar(const std::string& name, const ShapePtr& shape);
  // The next auxiliary name: "QIRO_TENSOR_GRAPH_AUX_VAR_" and the counter,
  // which counts from 1.
  std::string auxVarName();
  // Names the variable with auxVarName() and registers it.
  void addAuxVar(const NDVarPtr& var);
  // Bounds of a registered variable; an unknown name writes a warning line on
  // standard output and changes nothing.
  void setVarUpperBound(const std::string& name, double value);
  void setVarLowerBound(const std::string& name, double value);

  // A constraint of the expression (deep copy), the sense of the text and the
  // two matrices (either may be empty) under name, replacing one of the same
  // name.
  void addCon(const std::string& name, const NDExprPtr& expression, const std::string& sense,
              const TermMatrixPtr& lower, const TermMatrixPtr& rhs);
  // The first call makes the objective with the sense; every call adds a
  // deep copy of the expression to it. The name is not kept.
  void setObjective(const std::string& name, const NDExprPtr& expression, uint32_t sense);

  // Registers the coefficient under "a_" + the number of parameters and
  // answers that name; an empty coefficient registers nothing and answers "".
  std::string registerParam(const TermMatrixPtr& coefficient);
  // Names every coefficient the objective and the constraints use. Names
  // already handed out stay: each refresh adds a new set.
  void refresh();

  // Parameters, variables, objective and constraints as flat text.
  std::string toString() const;
  // Neither shaped variables, nor their constraints, nor an objective.
  bool empty() const noexcept { return variables.empty() && constraints.empty() && !objective; }

  // Counts the changes made through the operations above; refresh and
  // registerParam, which only name parameters, do not count. Code that
  // changes a tensor object in place calls markChanged.
  uint64_t changes() const noexcept { return changes_; }
  void markChanged() noexcept { ++changes_; }
  // Whether the scalar conversion has seen every change; markConverted
  // records the current count.
  bool converted() const noexcept { return converted_ == changes_; }
  void markConverted() noexcept { converted_ = changes_; }

  std::map<std::string, TermMatrixPtr> parameters;
  NDObjPtr objective;
  std::map<std::string, NDVarPtr> variables;
  std::map<std::string, NDConPtr> constraints;
  uint64_t auxCounter = 0;

 private:
  uint64_t changes_ = 0;
  uint64_t converted_ = UINT64_MAX;
};

}  // namespace core
