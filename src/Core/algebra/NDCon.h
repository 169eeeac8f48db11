#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/NDBase.h"

namespace core {

// A constraint of the tensor model: expression, sense and right-hand side,
// and for a range (sense 3) a lower matrix.
class NDCon : public ParamBase {
 public:
  enum Sense : uint32_t { None = 0, GreaterEqual = 1, LessEqual = 2, Range = 3, Equal = 4 };

  explicit NDCon(const std::string& name) : name_(name) {}

  void collectParams(TensorModel& model) override;

  // ">=" 1, "<=" 2, "==" 4, anything else 0.
  static uint32_t senseCode(std::string_view text) noexcept;

  const std::string& getName() const noexcept { return name_; }
  void setSense(uint32_t sense) noexcept { sense_ = sense; }
  uint32_t getSense() const noexcept { return sense_; }
  void setLower(const TermMatrixPtr& m) { lower_ = m; }
  TermMatrixPtr& getLower() noexcept { return lower_; }
  const TermMatrixPtr& getLower() const noexcept { return lower_; }
  void setRhs(const TermMatrixPtr& m) { rhs_ = m; }
  TermMatrixPtr& getRhs() noexcept { return rhs_; }
  const TermMatrixPtr& getRhs() const noexcept { return rhs_; }
  // Stores a deep copy: later changes to the given expression do not reach
  // the constraint.
  void setExpr(const NDExprPtr& expression);
  NDExprPtr getExpr() const { return expression_; }

  // Expression, sense text and right-hand side; empty without either.
  std::string toString() const;

  // The scalar rows the conversion made of the cells, in cell order, and the
  // extents of the flattened expression; none before the model is converted.
  void setRows(std::vector<ConsPtr> rows, std::vector<uint64_t> extents) {
    rows_ = std::move(rows);
    rowExtents_ = std::move(extents);
  }
  const std::vector<ConsPtr>& rows() const noexcept { return rows_; }
  const std::vector<uint64_t>& rowExtents() const noexcept { return rowExtents_; }

 private:
  std::string name_;
  uint32_t sense_ = None;
  TermMatrixPtr lower_;
  TermMatrixPtr rhs_;
  NDExprPtr expression_;
  std::vector<ConsPtr> rows_;
  std::vector<uint64_t> rowExtents_;
};

}  // namespace core
