#include "Core/algebra/Flatten.h"

#include <cfloat>
#include <string>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

enum class Treatment { Plain, ElementWise, Transpose, ElementWiseProduct, Unsupported };

struct Translation {
  Treatment treatment;
  MFun scalar;
};

Translation translate(uint32_t code) {
  switch (code) {
    case TF_NONE: return {Treatment::Plain, MF_PRODUCT};
    case TF_SQRT: return {Treatment::ElementWise, MF_SQRT};
    case TF_LOG: return {Treatment::ElementWise, MF_LOG10};
    case TF_EXP: return {Treatment::ElementWise, MF_EXP};
    case TF_LN: return {Treatment::ElementWise, MF_LN};
    case TF_SIN: return {Treatment::ElementWise, MF_SIN};
    case TF_COS: return {Treatment::ElementWise, MF_COS};
    case TF_TAN: return {Treatment::ElementWise, MF_TAN};
    case TF_ASIN: return {Treatment::ElementWise, MF_ASIN};
    case TF_ACOS: return {Treatment::ElementWise, MF_ACOS};
    case TF_ATAN: return {Treatment::ElementWise, MF_ATAN};
    case TF_SINH: return {Treatment::ElementWise, MF_SINH};
    case TF_COSH: return {Treatment::ElementWise, MF_COSH};
    case TF_TANH: return {Treatment::ElementWise, MF_TANH};
    case TF_ASINH: return {Treatment::ElementWise, MF_ASINH};
    case TF_ACOSH: return {Treatment::ElementWise, MF_ACOSH};
    case TF_ATANH: return {Treatment::ElementWise, MF_ATANH};
    case TF_ABS: return {Treatment::ElementWise, MF_ABS};
    case TF_SGN: return {Treatment::ElementWise, MF_SGN};
    case TF_RECIPROCAL: return {Treatment::ElementWise, MF_RECIP};
    case TF_LOG2: return {Treatment::ElementWise, MF_LOG2};
    case TF_LOG1P: return {Treatment::ElementWise, MF_LOG1P};
    case TF_TRANSPOSE: return {Treatment::Transpose, MF_PRODUCT};
    case TF_ELEMENTWISE_PRODUCT: return {Treatment::ElementWiseProduct, MF_PRODUCT};
    default: return {Treatment::Unsupported, MF_PRODUCT};
  }
}

std::string unsupportedName(uint32_t code) {
  switch (code) {
    case TF_I: return "I";
    case TF_POW: return "pow";
    case TF_MIN: return "min";
    case TF_MAX: return "max";
    case TF_NORM2: return "norm2";
    case TF_NORM1: return "norm1";
    case TF_NORM: return "norm";
    case TF_INVERSE: return "inverse";
    case TF_DET: return "det";
    case TF_TR: return "tr";
    default: return "of code " + std::to_string(code);
  }
}

// A term without monomials: a constant.
bool isConstantCell(const TermMatrix& m) { return m.cells.size() == 1 && m.cells[0]->numMonos() == 0; }

bool sameExtents(const TermMatrix& a, const TermMatrix& b) {
  return a.shape && b.shape && a.shape->dims == b.shape->dims;
}

// Each cell k of p becomes 1.0 x fun(v_k), v_k a new auxiliary scalar
// variable defined by the cell and named after the first factor.
TermMatrixPtr applyElementWise(const TermMatrixPtr& p, NDVar& base, MFun fun) {
  auto r = std::make_shared<TermMatrix>(p->shape);
  const std::string prefix = base.getName() + "_flatten_";
  const uint64_t first = base.takeFlattenNumbers(p->cells.size());
  for (std::size_t k = 0; k < p->cells.size(); ++k) {
    auto v = std::make_shared<Var>(prefix + std::to_string(first + k));
    v->index = -1;
    v->vclass = Var::Auxiliary;
    v->boundKind = 0;
    v->lb = -DBL_MAX;
    v->ub = DBL_MAX;
    v->setDefinition(p->cells[k]->clone());
    r->cells[k]->addVarMono(v, 1.0, fun);
  }
  return r;
}

TermMatrixPtr elementWiseProduct(const NDMono& mono, const TermMatrixPtr& p) {
  const TermMatrixPtr& c = mono.getCoef();
  if (!c || !p)
    throw Exception(LogicError, "operator '.*' needs a coefficient and a factor");
  if (c->cells.size() != p->cells.size())
    throw Exception(ShapeError, "shapes of two operand are not matched when call .*: " +
                                    std::to_string(c->cells.size()) + " and " +
                                    std::to_string(p->cells.size()) + " cells");
  auto r = std::make_shared<TermMatrix>(p->shape);
  for (std::size_t k = 0; k < p->cells.size(); ++k)
    r->cells[k]->add(Term::product(*c->cells[k], *p->cells[k]), false);
  return r;
}

}  // namespace

TermMatrixPtr flattenVar(const NDVarPtr& var) {
  if (!var) return {};
  if (const NDExprPtr& def = var->getDefinition()) {
    NDDefinitionDepth depth;
    return flattenExpr(def);
  }
  if (!var->shape) return {};
  auto r = std::make_shared<TermMatrix>(var->shape);
  const std::string prefix = var->getName() + "@@";
  for (std::size_t k = 0; k < r->cells.size(); ++k) {
    VarPtr element = var->findElement(prefix + std::to_string(k));
    if (!element) return {};
    r->cells[k]->addVarMono(element, 1.0, MF_PRODUCT);
  }
  return r;
}

TermMatrixPtr flattenMono(const NDMonoPtr& mono) {
  if (!mono) return {};
  const uint32_t code = mono->getFunction();
  const Translation tr = translate(code);
  if (tr.treatment == Treatment::Unsupported)
    throw Exception(NotImplementedError,
                    "flattening does not support the tensor function " + unsupportedName(code));

  // Every matrix built here is new, so it is changed in place without a copy.
  TermMatrixPtr p;
  for (const auto& factor : mono->getFactors()) {
    TermMatrixPtr f = flattenVar(factor);
    if (!f) return {};
    if (!p) {
      p = std::move(f);
    } else {
      p->matmul(f);
    }
  }

  switch (tr.treatment) {
    case Treatment::Transpose:
      if (p) p->transpose();
      break;
    case Treatment::ElementWise:
      p = applyElementWise(p, *mono->getFactors().at(0), tr.scalar);
      break;
    case Treatment::ElementWiseProduct:
      return elementWiseProduct(*mono, p);
    default:
      break;
  }

  const TermMatrixPtr& c = mono->getCoef();
  if (!c) return p;
  if (!p) return cloneTermMatrix(c);
  if (mono->isCoefFirst()) return matrixProduct(*c, *p);
  p->matmul(c);
  return p;
}

TermMatrixPtr flattenExpr(const NDExprPtr& expression) {
  if (!expression) return {};
  TermMatrixPtr s;
  for (const auto& mono : expression->getMonos()) {
    TermMatrixPtr t = flattenMono(mono);
    if (!t) return {};
    if (!s) {
      s = std::move(t);
    } else if (sameExtents(*t, *s) && t->cells.size() == s->cells.size()) {
      for (std::size_t k = 0; k < s->cells.size(); ++k) s->cells[k]->add(t->cells[k], false);
    } else if (isConstantCell(*s)) {
      // A constant broadcasts over the other operand's shape.
      const double c = s->cells[0]->constant();
      for (const auto& cell : t->cells) cell->addConstant(c);
      s = std::move(t);
    } else if (isConstantCell(*t)) {
      const double c = t->cells[0]->constant();
      for (const auto& cell : s->cells) cell->addConstant(c);
    } else {
      throw Exception(ShapeError, "terms involved in matrix addition must have same shape");
    }
  }
  return s;
}

}  // namespace core
