#pragma once
// Builders of values, terms, bounds and tensor expressions, shared by the
// unit tests and the corpus programs (so free of GoogleTest). Users take what
// they need with using-declarations.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Bound.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Tuple.h"

namespace testsupport {

// Bounds.
inline constexpr core::Bound kMinusInf{core::Bound::MinusInf, -DBL_MAX};
inline constexpr core::Bound kPlusInf{core::Bound::PlusInf, DBL_MAX};
inline core::Bound at(double v) { return {core::Bound::Finite, v}; }

// Elements and tuples.
inline core::ElemPtr N(double x) { return core::makeNumberElem(x); }
inline core::ElemPtr S(const char* s) { return core::makeStringElem(s); }
inline core::ElemPtr X(const char* name) { return core::makeNameElem(name); }
inline core::TuplePtr T(std::vector<core::ElemPtr> elems) { return core::Tuple::fromElems(elems); }

// A term from (coefficient, factors, kind) items and a constant.
struct Item {
  double coef;
  std::vector<core::VarPtr> factors;
  MFun fun = MF_PRODUCT;
};
inline core::TermPtr term(std::vector<Item> items, double constant = 0) {
  auto t = std::make_shared<core::Term>(constant);
  for (const auto& it : items) {
    auto m = std::make_shared<core::Mono>(it.coef, it.fun);
    for (const auto& v : it.factors) m->multiplyVar(v);
    t->appendMono(m);
  }
  return t;
}

// Tensor expressions.
using Dims = std::vector<uint64_t>;

// A matrix of the given extents whose first cells hold the values in order.
inline core::TermMatrixPtr constants(Dims dims, std::vector<double> values) {
  auto m = std::make_shared<core::TermMatrix>(core::makeShape(std::move(dims)));
  for (std::size_t i = 0; i < values.size(); ++i) m->cells[i]->setConstant(values[i]);
  return m;
}

// A monomial of the coefficient (may be empty), function and factors.
inline core::NDMonoPtr mono(core::TermMatrixPtr coef, uint32_t fun,
                            std::vector<core::NDVarPtr> factors, bool coefFirst = true) {
  core::NDMonoPtr m = core::makeNDMono(fun);
  if (coef) m->setCoef(coef, coefFirst);
  for (const auto& f : factors) m->addFactor(f);
  return m;
}

inline core::NDExprPtr expr(std::vector<core::NDMonoPtr> monos) {
  auto e = std::make_shared<core::NDExpr>();
  for (const auto& m : monos) e->addMono(m);
  return e;
}

// An auxiliary variable defined by the expression.
inline core::NDVarPtr auxiliary(const core::NDExprPtr& e) {
  auto v = std::make_shared<core::NDVar>(e);
  v->setKind(core::NDVar::Auxiliary);
  return v;
}

}  // namespace testsupport
