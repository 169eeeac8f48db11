#pragma once
#include <cfloat>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/NDBase.h"

namespace core {

// A tensor variable: declared (kind 0) with its extents, or auxiliary
// (kind 1), standing for the tensor expression of its definition. The scalar
// conversion also reads kind 2 as integer and 3 as binary. Shared by every
// monomial that uses it.
class NDVar : public NDBase, public ParamBase {
 public:
  enum Kind : uint32_t { Declared = 0, Auxiliary = 1, Integer = 2, Binary = 3 };

  // A declared variable of the given extents.
  explicit NDVar(const std::vector<uint64_t>& extents);
  // A variable defined by a copy of the expression; its shape stays empty.
  // The creator sets kind 1 and registers it with TensorModel::addAuxVar.
  explicit NDVar(const NDExprPtr& expression);
  ~NDVar() override;

  // The definition's parameters; nothing for a declared variable.
  void collectParams(TensorModel& model) override;

  void setName(const std::string& name) { name_ = name; }
  std::string getName() const { return name_; }
  void setKind(uint32_t kind) noexcept { kind_ = kind; }
  uint32_t getKind() const noexcept { return kind_; }
  void setLowerBound(double v) noexcept { lower_ = v; }
  double getLowerBound() const noexcept { return lower_; }
  void setUpperBound(double v) noexcept { upper_ = v; }
  double getUpperBound() const noexcept { return upper_; }
  TuplePtr getData() const { return data_; }
  const NDExprPtr& getDefinition() const noexcept { return definition_; }

  // elements[key] := var, replacing an earlier one. The converter keys each
  // element by the variable's name, "@@" and the element's linear position.
  void setElement(const VarPtr& var, const std::string& key);
  // The element variable under key, or an empty pointer.
  VarPtr findElement(const std::string& key) const;
  void eraseElement(const std::string& key) { elements_.erase(key); }
  const std::map<std::string, VarPtr>& getElements() const noexcept { return elements_; }

  // Flattening names the scalar variables it makes for a function applied to
  // this variable name + "_flatten_" + number; this hands out n numbers not
  // handed out before and answers the first.
  uint64_t takeFlattenNumbers(uint64_t n) noexcept;
  uint64_t flattenNumbersTaken() const noexcept { return flattenNumbers_; }
  // Hands the numbers from first on out again (a check that flattened ahead
  // of the conversion gives back what it took).
  void returnFlattenNumbers(uint64_t first) noexcept { flattenNumbers_ = first; }

  // "VAR x(3,4)"; empty for an auxiliary variable.
  std::string toString() const;
  // How the variable prints as a factor: its name, or "(" + the definition's
  // text + ")" for an auxiliary variable.
  std::string factorText() const;

 private:
  std::string name_;
  uint32_t kind_ = Declared;
  double upper_ = DBL_MAX;
  double lower_ = -DBL_MAX;
  TuplePtr data_;
  NDExprPtr definition_;
  std::map<std::string, VarPtr> elements_;
  uint64_t flattenNumbers_ = 0;
};

// Counts how deep a walk has gone into nested auxiliary definitions (texts,
// parameter collection, flattening); deeper than kMaxDefinitionDepth raises
// RecursionError instead of exhausting the stack.
class NDDefinitionDepth {
 public:
  NDDefinitionDepth();
  ~NDDefinitionDepth();
  NDDefinitionDepth(const NDDefinitionDepth&) = delete;
  NDDefinitionDepth& operator=(const NDDefinitionDepth&) = delete;
};

}  // namespace core
