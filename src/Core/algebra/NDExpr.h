#pragma once
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/NDBase.h"

namespace core {

// A tensor expression: the sum of its monomials. The monomials are shared
// objects: clone() shares them, so an in-place change of one (negate) shows
// in every expression that holds it.
class NDExpr : public NDBase, public ParamBase {
 public:
  NDExpr() = default;
  // One monomial: no coefficient, function 0, the variable as its only factor.
  explicit NDExpr(const NDVarPtr& var);

  void collectParams(TensorModel& model) override;

  // Appends the monomial itself; an empty pointer raises LogicError.
  void addMono(const NDMonoPtr& mono);
  const std::vector<NDMonoPtr>& getMonos() const noexcept { return monomials_; }

  // A new expression holding the same monomial objects; its shape is empty.
  NDExprPtr clone() const;
  // A new expression holding clones of the monomials: shares nothing with
  // this one but the variables.
  NDExprPtr deepCopy() const;
  // Negates every monomial in place.
  void negate();
  // Appends clones of other's monomials, resp. negated clones.
  void addExpr(const NDExpr& other);
  void subExpr(const NDExpr& other);

  // The monomial texts joined by "+".
  std::string toString() const;

 private:
  std::vector<NDMonoPtr> monomials_;
};

}  // namespace core
