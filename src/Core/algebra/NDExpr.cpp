#include "Core/algebra/NDExpr.h"

#include <algorithm>

#include "Core/algebra/NDMono.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// Room for more monomials after the ones there, at least doubling the list
// when it is full: an expression summed one addend at a time stays linear.
void reserveFor(std::vector<NDMonoPtr>& monos, std::size_t more) {
  const std::size_t need = monos.size() + more;
  if (need > monos.capacity()) monos.reserve(std::max(need, 2 * monos.capacity()));
}

}  // namespace

NDExpr::NDExpr(const NDVarPtr& var) {
  auto m = std::make_shared<NDMono>();
  m->addFactor(var);
  monomials_.push_back(std::move(m));
}

void NDExpr::addMono(const NDMonoPtr& mono) {
  if (!mono) throw Exception(LogicError, "a tensor expression needs a monomial to add");
  monomials_.push_back(mono);
}

void NDExpr::collectParams(TensorModel& model) {
  for (const auto& m : monomials_) m->collectParams(model);
}

NDExprPtr NDExpr::clone() const {
  auto e = std::make_shared<NDExpr>();
  e->monomials_ = monomials_;
  return e;
}

NDExprPtr NDExpr::deepCopy() const {
  auto e = std::make_shared<NDExpr>();
  e->addExpr(*this);
  return e;
}

void NDExpr::negate() {
  for (const auto& m : monomials_) m->negate();
}

void NDExpr::addExpr(const NDExpr& other) {
  // By count, so that adding an expression to itself doubles it once.
  const std::size_t n = other.monomials_.size();
  reserveFor(monomials_, n);
  for (std::size_t i = 0; i < n; ++i) monomials_.push_back(other.monomials_[i]->clone());
}

void NDExpr::subExpr(const NDExpr& other) {
  const std::size_t n = other.monomials_.size();
  reserveFor(monomials_, n);
  for (std::size_t i = 0; i < n; ++i) {
    NDMonoPtr m = other.monomials_[i]->clone();
    m->negate();
    monomials_.push_back(std::move(m));
  }
}

std::string NDExpr::toString() const {
  std::string text;
  for (std::size_t i = 0; i < monomials_.size(); ++i) {
    if (i > 0) text += '+';
    text += monomials_[i]->toString();
  }
  return text;
}

}  // namespace core
