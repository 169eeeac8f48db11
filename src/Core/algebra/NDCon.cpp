/*
 * Gives a tensor-model constraint its parameter walk, its sense parsing, a deep-copied expression
 * and its text form.
 */
#include "Core/algebra/NDCon.h"

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/TermMatrix.h"

namespace core {

void NDCon::collectParams(TensorModel& model) {
  // Parameters come only from the expression.
  if (expression_) expression_->collectParams(model);
}

uint32_t NDCon::senseCode(std::string_view text) noexcept {
  if (text == ">=") return GreaterEqual;
  if (text == "<=") return LessEqual;
  if (text == "==") return Equal;
  return None;
}

void NDCon::setExpr(const NDExprPtr& expression) {
  // A null expression clears the stored one.
  expression_ = expression ? expression->deepCopy() : NDExprPtr();
}

std::string NDCon::toString() const {
  if (!expression_ || !rhs_) return {};
  // A range or unset sense writes no operator between the two texts.
  const char* sense = sense_ == GreaterEqual ? ">=" : sense_ == LessEqual ? "<=" : sense_ == Equal ? "==" : "";
  return expression_->toString() + sense + rhs_->toString();
}

}  // namespace core
