/*
 * Turns a tensor expression graph into a matrix of scalar terms. flattenExpr adds up what
 * flattenMono returns. flattenMono multiplies the matrices that flattenVar gives for its factors,
 * then applies the function and the coefficient. A defined variable sends the walk back into
 * flattenExpr. A second walk, exprExtents, monoExtents and varExtents, follows the same cases on
 * shapes alone. It raises the same errors before any element variable exists. It also carries an
 * upper bound on the size of the coefficients. translate and unsupportedName are shared by both
 * walks.
 */
#include "Core/algebra/Flatten.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// How flattenMono treats the product of its factors once it is built: leave it, apply a scalar
// function to each cell, transpose it, or multiply it cell by cell with the coefficient.
enum class Treatment { Plain, ElementWise, Transpose, ElementWiseProduct, Unsupported };

struct Translation {
  Treatment treatment;
  MFun scalar;
};

// Maps a tensor function code to its treatment and scalar function; TF_LOG becomes MF_LOG10 and
// TF_LN becomes MF_LN. Where no scalar function is applied, MF_PRODUCT only fills the field. Any
// code not listed here is Unsupported.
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

// Names an unsupported code for the error message; a code without a name is shown by its number.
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

// False when either side has no shape, so two matrices without shapes are never added cell by
// cell.
bool sameExtents(const TermMatrix& a, const TermMatrix& b) {
  return a.shape && b.shape && a.shape->dims == b.shape->dims;
}

// Each cell k of p becomes 1.0 x fun(v_k), v_k a new auxiliary scalar
// variable defined by the cell and named after the first factor.
TermMatrixPtr applyElementWise(const TermMatrixPtr& p, NDVar& base, MFun fun) {
  auto r = std::make_shared<TermMatrix>(p->shape);
  const std::string prefix = base.getName() + "_flatten_";
  // The k-th cell's variable is numbered first + k. With first 7 and three cells, the names end in
  // _flatten_7, _flatten_8 and _flatten_9.
  const uint64_t first = base.takeFlattenNumbers(p->cells.size());
  for (std::size_t k = 0; k < p->cells.size(); ++k) {
    auto v = std::make_shared<Var>(prefix + std::to_string(first + k));
    // Each new variable gets index -1, the auxiliary class and the widest finite bounds. It is
    // defined by a clone of its cell, so the definition shares no term with p.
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

// The cell times the one cell of the other side: scaled when that is a
// constant, else their product.
TermPtr scaledCell(const Term& one, const Term& cell) {
  // When the one cell has monomials, the result is the full product. A constant only scales a
  // clone: a constant 2 times 3x + 1 gives 6x + 2.
  if (one.numMonos() != 0) return Term::product(one, cell);
  TermPtr t = cell.clone();
  t->scale(one.constant());
  return t;
}

TermMatrixPtr elementWiseProduct(const NDMono& mono, const TermMatrixPtr& p) {
  const TermMatrixPtr& c = mono.getCoef();
  if (!c || !p)
    throw Exception(LogicError, "operator '.*' needs a coefficient and a factor");
  // Only the cell counts must agree: a 2x3 coefficient and a 3x2 factor pass, and the result takes
  // p's shape.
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

// A variable with a definition is flattened through that definition. The NDDefinitionDepth object
// lives for the whole nested call. Otherwise each cell looks up its element variable, and one
// missing element makes the whole result empty.
TermMatrixPtr flattenVar(const NDVarPtr& var) {
  if (!var) return {};
  if (const NDExprPtr& def = var->getDefinition()) {
    NDDefinitionDepth depth;
    return flattenExpr(def);
  }
  if (!var->shape) return {};
  auto r = std::make_shared<TermMatrix>(var->shape);
  // For a 2x3 variable X, the elements are looked up as X@@0 through X@@5.
  const std::string prefix = var->getName() + "@@";
  for (std::size_t k = 0; k < r->cells.size(); ++k) {
    VarPtr element = var->findElement(prefix + std::to_string(k));
    if (!element) return {};
    r->cells[k]->addVarMono(element, 1.0, MF_PRODUCT);
  }
  return r;
}

// The function code is checked before anything is built, so an unsupported function throws even
// when a factor is not ready. After that come the product of the factors, then the treatment, then
// the coefficient.
TermMatrixPtr flattenMono(const NDMonoPtr& mono) {
  if (!mono) return {};
  const uint32_t code = mono->getFunction();
  const Translation tr = translate(code);
  if (tr.treatment == Treatment::Unsupported)
    throw Exception(NotImplementedError,
                    "flattening does not support the tensor function " + unsupportedName(code));

  // Every matrix built here is new, so it is changed in place without a copy.
  TermMatrixPtr p;
  // Factors are multiplied left to right, in place on the first one. With no factors at all, p
  // stays null.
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
      // Returns here because the coefficient has already served as the other operand of '.*' and
      // must not be applied again.
      return elementWiseProduct(*mono, p);
    default:
      break;
  }

  const TermMatrixPtr& c = mono->getCoef();
  if (!c) return p;
  // With no factors, the result is a copy, so the caller never gets the graph's own coefficient
  // matrix.
  if (!p) return cloneTermMatrix(c);
  // A one-cell side scales every cell of the other, as a product with a
  // one-cell operand does in scalar mode: 2 * X and -X (whose coefficient
  // is the one cell -1) are X's cells times 2 and -1.
  if (c->cells.size() == 1 && p->cells.size() != 1) {
    for (TermPtr& cell : p->cells) cell = scaledCell(*c->cells[0], *cell);
    return p;
  }
  // A one-cell product scales each cell of a larger coefficient, and the result takes the
  // coefficient's shape. A 2x2 coefficient times the one cell x gives four cells, each a
  // coefficient cell times x.
  if (p->cells.size() == 1 && c->cells.size() != 1) {
    auto r = std::make_shared<TermMatrix>(c->shape);
    for (std::size_t k = 0; k < c->cells.size(); ++k) r->cells[k] = scaledCell(*p->cells[0], *c->cells[k]);
    return r;
  }
  // Otherwise it is a true matrix product, in the written order. Coefficient first builds a new
  // matrix; factor first multiplies p in place.
  if (mono->isCoefFirst()) return matrixProduct(*c, *p);
  p->matmul(c);
  return p;
}

namespace {

// The extents of what flattening makes, worked out from the shapes alone,
// and whether it is a one-cell constant (which a sum broadcasts). Beside
// them, what any cell's constant and coefficients can add up to in absolute
// value (bound) and the same for the definitions of the variables a function
// makes (inner): with both finite, no merged coefficient overflows.
struct Extents {
  // An empty dims gives cells() == 1.
  std::vector<uint64_t> dims;
  bool constant = false;
  // A plain variable's cells are each 1.0 times one element, so bound starts at 1.
  double bound = 1;
  double inner = 0;
  uint64_t cells() const {
    uint64_t n = 1;
    for (const uint64_t d : dims) n *= d;
    return n;
  }
};

// The extents of a matrix product, as matrixProduct makes them.
Extents productExtents(const Extents& a, const Extents& b) {
  // A one-dimensional A is taken as a 1 x k row. A one-dimensional B of length n is taken as 1 x
  // n, so it fits only an A with one column.
  const std::size_t nA = a.dims.size(), nB = b.dims.size();
  if (nA < 1 || nA > 2 || nB < 1 || nB > 2)
    throw Exception(ShapeError,
                    "Matrix multiplication needs A and B of one or two dimensions: A has " +
                        std::to_string(nA) + " and B has " + std::to_string(nB));
  const uint64_t m = nA == 2 ? a.dims[0] : 1;
  const uint64_t kA = nA == 2 ? a.dims[1] : a.dims[0];
  const uint64_t kB = nB == 2 ? b.dims[0] : 1;
  const uint64_t n = nB == 2 ? b.dims[1] : b.dims[0];
  if (kA != kB)
    throw Exception(ShapeError,
                    "Matrix multiplication of A and B need matched shape: A.shape[1] = B.shape[0]. If you "
                    "need element-wise multiplication, use operator '.*'");
  // Each result cell adds up kA products. So A of 2x3 with bound 2, times B of 3x4 with bound 5,
  // gives a 2x4 result with bound 3 * 2 * 5 = 30.
  return {{m, n}, false, static_cast<double>(kA) * a.bound * b.bound, std::max(a.inner, b.inner)};
}

// The absolute values of a term's constant and coefficients, added up.
double termMagnitude(const Term& t) {
  double s = std::fabs(t.constant());
  for (const auto& m : t.monos()) s += std::fabs(m->coef);
  return s;
}

// The largest termMagnitude of a matrix's cells (infinity for a NaN).
double matrixMagnitude(const TermMatrix& m) {
  double s = 0;
  for (const auto& cell : m.cells) {
    const double v = cell ? termMagnitude(*cell) : 0.0;
    // A NaN would lose every comparison and be skipped, so it is turned into HUGE_VAL explicitly.
    s = v > s || std::isnan(v) ? (std::isnan(v) ? HUGE_VAL : v) : s;
  }
  return s;
}

// Declared ahead because a defined variable's extents come from its definition's expression.
std::optional<Extents> exprExtents(const NDExpr& expression);

// Mirrors flattenVar, but never looks up element variables, which is why it works before they
// exist.
std::optional<Extents> varExtents(const NDVar& var) {
  if (const NDExprPtr& def = var.getDefinition()) {
    NDDefinitionDepth depth;
    return exprExtents(*def);
  }
  if (!var.shape) return std::nullopt;
  return Extents{var.shape->dims, false};
}

std::optional<Extents> monoExtents(const NDMono& mono) {
  const Translation tr = translate(mono.getFunction());
  if (tr.treatment == Treatment::Unsupported)
    throw Exception(NotImplementedError, "flattening does not support the tensor function " +
                                             unsupportedName(mono.getFunction()));
  std::optional<Extents> p;
  for (const auto& factor : mono.getFactors()) {
    if (!factor) return std::nullopt;
    std::optional<Extents> f = varExtents(*factor);
    if (!f) return std::nullopt;
    p = p ? productExtents(*p, *f) : *f;
  }
  const TermMatrixPtr& c = mono.getCoef();
  if (tr.treatment == Treatment::Transpose && p) std::reverse(p->dims.begin(), p->dims.end());
  if (tr.treatment == Treatment::ElementWise && p) {
    // Each cell becomes 1.0 x fun(v), v defined by the cell.
    p->inner = std::max(p->inner, p->bound);
    p->bound = 1;
  }
  if (tr.treatment == Treatment::ElementWiseProduct) {
    if (!c || !p) throw Exception(LogicError, "operator '.*' needs a coefficient and a factor");
    if (c->cells.size() != p->cells())
      throw Exception(ShapeError, "shapes of two operand are not matched when call .*: " +
                                      std::to_string(c->cells.size()) + " and " +
                                      std::to_string(p->cells()) + " cells");
    // A cell-by-cell product's magnitude is at most the product of the two magnitudes, so the
    // coefficient's largest cell multiplies the bound.
    p->bound *= matrixMagnitude(*c);
    return p;
  }
  if (!c) return p;
  if (!c->shape) return std::nullopt;
  // The result counts as a broadcastable constant only when there are no factors and the
  // coefficient is a single cell without monomials.
  const Extents ce{c->shape->dims, !p && c->cells.size() == 1 && c->cells[0]->numMonos() == 0,
                   matrixMagnitude(*c), 0};
  if (!p) return ce;
  if (c->cells.size() == 1 && p->cells() != 1) {
    p->bound *= ce.bound;
    return p;
  }
  if (p->cells() == 1 && c->cells.size() != 1)
    return Extents{ce.dims, false, ce.bound * p->bound, p->inner};
  return mono.isCoefFirst() ? productExtents(ce, *p) : productExtents(*p, ce);
}

std::optional<Extents> exprExtents(const NDExpr& expression) {
  std::optional<Extents> s;
  for (const auto& mono : expression.getMonos()) {
    if (!mono) return std::nullopt;
    std::optional<Extents> t = monoExtents(*mono);
    if (!t) return std::nullopt;
    // A non-constant term replaces a constant sum so far, taking over its bound. A constant 5
    // followed by a 2x2 term with bound 3 gives 2x2 with bound 8. A constant term after a
    // non-constant sum skips the shape check.
    if (!s || (s->constant && !t->constant)) {
      if (s) {
        t->bound += s->bound;
        t->inner = std::max(t->inner, s->inner);
      }
      s = t;
      continue;
    }
    if (!t->constant && t->dims != s->dims) {
      throw Exception(ShapeError, "terms involved in matrix addition must have same shape: " +
                                      extentsText(Shape(s->dims)) + " and " +
                                      extentsText(Shape(t->dims)));
    }
    s->bound += t->bound;
    s->inner = std::max(s->inner, t->inner);
  }
  return s;
}

}  // namespace

// Gives 0 for a null expression and for one whose extents are not known.
uint64_t checkFlattenShape(const NDExprPtr& expression) {
  const std::optional<Extents> e = expression ? exprExtents(*expression) : std::nullopt;
  return e ? e->cells() : 0;
}

double flattenMagnitude(const NDExprPtr& expression) {
  const std::optional<Extents> e = expression ? exprExtents(*expression) : std::nullopt;
  if (!e) return HUGE_VAL;
  // Both bound and inner must stay finite, so the larger of the two is reported, and a NaN becomes
  // infinity.
  const double m = std::max(e->bound, e->inner);
  return std::isnan(m) ? HUGE_VAL : m;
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
      // For a constant 5 followed by a 2x2 term, each of the term's four cells gets 5 added, and
      // the term becomes the sum.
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
