#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "Core/Forward.h"
#include "Core/algebra/NDBase.h"

namespace core {

// The objective of the tensor model: a sense (0 minimize, anything else
// maximize) and the sum of the expressions given to it.
class NDObj : public ParamBase {
 public:
  explicit NDObj(uint32_t sense) : sense_(sense) {}

  void collectParams(TensorModel& model) override;

  // Adds a deep copy of the expression's monomials: later changes to the
  // given expression do not reach the objective.
  void addExpr(const NDExprPtr& expression);
  NDExprPtr getExpr() const { return expression_; }
  uint32_t getSense() const noexcept { return sense_; }
  // The name of the statement that made it; empty when none was given.
  const std::string& getName() const noexcept { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // "minimize" or "maximize", a line feed, a tab and the expression ("0"
  // without one).
  std::string toString() const;

 private:
  uint32_t sense_;
  NDExprPtr expression_;
  std::string name_;
};

}  // namespace core
