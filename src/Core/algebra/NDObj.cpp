/*
 * Holds a model objective made of a sense and one expression that grows as expressions are added.
 */
#include "Core/algebra/NDObj.h"

#include "Core/algebra/NDExpr.h"

namespace core {

void NDObj::collectParams(TensorModel& model) {
  if (expression_) expression_->collectParams(model);
}

void NDObj::addExpr(const NDExprPtr& expression) {
  // The expression is created even when the argument is null, so getExpr is non-null after any
  // addExpr.
  if (!expression_) expression_ = std::make_shared<NDExpr>();
  if (expression) expression_->addExpr(*expression);
}

std::string NDObj::toString() const {
  return std::string(sense_ != 0 ? "maximize" : "minimize") + "\n\t" +
         (expression_ ? expression_->toString() : std::string("0"));
}

}  // namespace core
