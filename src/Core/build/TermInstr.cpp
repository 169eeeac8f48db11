#include "Core/build/TermInstr.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/algebra/Flatten.h"
#include "Core/algebra/Mono.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Reformulate.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/ArithInstr.h"
#include "Core/build/MatrixOperands.h"
#include "Core/build/TermOperands.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// Chains longer than this many steps have the statement's tree released
// without recursion.
constexpr std::size_t kDeepChain = 1000;

ModelStore& storeOf(BaseParser& parser) {
  if (!parser.store()) throw Exception(LogicError, "term instruction without a model store");
  return *parser.store();
}

bool isChainStep(CodeNode::Handler h) { return h == i_term_add || h == i_term_sub; }

[[noreturn, gnu::cold, gnu::noinline]] void missingTerm() {
  throw Exception(LogicError, "term operand without a term");
}

// The term an operand holds; an empty pointer is a fault of the operand.
inline const TermPtr& heldTerm(const CodeNode& operand) {
  const TermPtr& t = std::get<TermKind>(operand.value);
  if (!t) [[unlikely]] missingTerm();
  return t;
}

// The type error of a product handler, naming the kinds of both operands.
[[noreturn]] void unsupportedPair(const CodeNode& node, const char* op, const CodeNode& a,
                                  const CodeNode& b) {
  node.fail(TypeError, fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", op,
                                   a.kindName(true, 0), b.kindName(true, 0)));
}

// The matrix operand of x, or the handler's type error when x gives none.
TermMatrixPtr matrixOperandOf(const CodeNode& node, const CodeNode& x, const char* op,
                              const CodeNode& a, const CodeNode& b) {
  TermMatrixPtr m = mayBeMatrixOperand(x.kind()) ? toMatrixOperand(x) : nullptr;
  if (!m) unsupportedPair(node, op, a, b);
  return m;
}

// Both operands of a product as matrix operands, for reading only (a term
// matrix operand is not copied); the handler's type error, before either is
// converted, when one of them cannot be.
std::pair<TermMatrixPtr, TermMatrixPtr> matrixOperands(const CodeNode& node, const char* op,
                                                       const CodeNode& a, const CodeNode& b) {
  if (!mayBeMatrixOperand(a.kind()) || !mayBeMatrixOperand(b.kind()))
    unsupportedPair(node, op, a, b);
  TermMatrixPtr ma = matrixOperandView(a);
  TermMatrixPtr mb = matrixOperandView(b);
  if (!ma || !mb) unsupportedPair(node, op, a, b);
  return {std::move(ma), std::move(mb)};
}

void scaleCells(TermMatrix& m, double k) {
  for (const TermPtr& cell : m.cells) cell->scale(k);
}

// An auxiliary power variable: "@@" + role + the power counter, class 4,
// unbounded, defined by the term.
VarPtr powerVariable(ModelStore& store, const char* role, TermPtr definition) {
  const std::string name = "@@" + std::string(role) + std::to_string(store.powCounter());
  store.nextPow();
  VarPtr var = store.addVar(name, Var::Auxiliary, Bound{Bound::MinusInf, -DBL_MAX},
                            Bound{Bound::PlusInf, DBL_MAX}, 0, 0);
  var->setDefinition(std::move(definition));
  return var;
}

}  // namespace

NDVarPtr auxTensorVar(const CodeNode& node, const NDExprPtr& expression) {
  auto var = std::make_shared<NDVar>(expression);
  var->setKind(NDVar::Auxiliary);
  storeOf(parserOf(node)).tensorModel.addAuxVar(var);
  return var;
}

NDExprPtr tensorExpressionOf(const NDMonoPtr& mono) {
  auto e = std::make_shared<NDExpr>();
  e->addMono(mono);
  return e;
}

TermPtr makeTerm() { return newTerm(); }

TermPtr operandTerm(const CodeNode& operand) {
  const TermPtr& t = heldTerm(operand);
  return operand.isVariableRef() ? t->clone() : t;
}

CodeNode& termTimesNumber(CodeNode& result, const CodeNode& termNode, const CodeNode& numberNode) {
  const double k = std::get<NumberKind>(numberNode.value);
  // A variable reference's term is copied. In a loop, as in a sum of
  // c[i] * x[i], the copy goes into the term this node made last time when
  // nothing else holds that term (a sum took its monomials over, or shares
  // them): that spares making a term and freeing one per member.
  if (termNode.isVariableRef() && &result != &termNode) {
    const TermPtr& source = heldTerm(termNode);
    TermPtr* held = std::get_if<TermKind>(&result.value);
    if (held && *held && held->use_count() == 1 && held->get() != source.get()) {
      // What scale(k) gives, each copy scaled as it is made, in the
      // monomials of last time.
      TermRefill fill(**held, source->constant() * k);
      if (k != 0.0) {
        for (const MonoPtr& m : source->monos()) fill.append(*m, m->coef * k);
      }
      fill.done();
      return result;
    }
  }
  const TermPtr t = operandTerm(termNode);
  t->scale(k);
  result.setTerm(t);
  return result;
}

TermPtr termPower(double p, BaseParser& parser, const TermPtr& base) {
  if (!base) throw Exception(LogicError, "power of no term");
  if (!std::isfinite(p))
    throw Exception(ValueError, "the exponent of a power is not a finite number");
  refuseNonFiniteDefinition(*base, "the base of a power");
  TermPtr result = makeTerm();
  if (p == 0.0) {
    result->addConstant(1.0);
    return result;
  }
  ModelStore& store = storeOf(parser);
  const TermPtr inner = makeTerm();
  if (base->isSingleVar()) {
    inner->addVarMono(base->monos().front()->getVar(0), p, MF_POW);
  } else {
    inner->addVarMono(powerVariable(store, "_t_pow_", base), p, MF_POW);
  }
  result->addVarMono(powerVariable(store, "_r_pow_", inner), 1.0, MF_PRODUCT);
  return result;
}

TermMatrixPtr termMatrixPower(double p, BaseParser& parser, const TermMatrixPtr& base) {
  if (!base) throw Exception(LogicError, "power of no term matrix");
  auto result = std::make_shared<TermMatrix>(base->shape);
  if (result->cells.size() != base->cells.size())
    throw Exception(LogicError, "term matrix whose cells do not fill its shape");
  for (std::size_t i = 0; i < base->cells.size(); ++i)
    result->cells[i] = termPower(p, parser, base->cells[i]);
  return result;
}

namespace {

// The variable of a product of a number and a variable reference, as
// (1 / dt + 2 * c) * y[i + 1, j], whose number k and variable are found
// without running anything (plainNumber, plainVariableReference). Null,
// with nothing evaluated, for any other operand, which is then run as ever.
const VarPtr* plainProduct(CodeNode& product, double& k) {
  if (product.handler() != i_term_coeff || product.children.size() < 2) return nullptr;
  CodeNode* a = product.children[0].get();
  CodeNode* b = product.children[1].get();
  if (!a || !b) return nullptr;
  CodeNode* reference = a->handler() == i_symbol_deref ? a : b;
  CodeNode* coefficient = reference == a ? b : a;
  if (reference->handler() != i_symbol_deref || !reference->isVariableRef()) return nullptr;
  if (!plainNumber(*coefficient, k)) return nullptr;
  return plainVariableReference(*reference);
}

// A plain product (plainProduct) as the right operand of a step goes into
// the sum as one monomial, at the first step after the leftmost operand
// left began the sum: true. False, with nothing evaluated, otherwise.
bool sumPlainProduct(CodeNode& product, const CodeNode& left, TermChainSum& sum, bool add,
                     bool first) {
  if (!first && !sum.filling()) return false;
  double k = 0;
  const VarPtr* var = plainProduct(product, k);
  if (!var || (!sum.filling() && !sum.begin(left))) return false;
  return sum.stepVariable(*var, k, add);
}

// The chain of sums and differences below top, through the left operands:
// the leftmost operand is evaluated first, then each step from the deepest
// up, each with its right operand evaluated just before it. No step
// recurses, whatever the length of the chain. Terms and numbers go into
// one sum (TermChainSum); from the first other pair on, each step keeps its
// result in its own node.
CodeNodePtr evalTermChain(const CodeNodePtr& top) {
  const NodeChain chain = leftChain(*top, isChainStep);
  if (chain.size() > kDeepChain) parserOf(*top).setDeepTreeFlag(true);
  TermChainSum sum(*top);
  // A plain product leftmost begins the sum without being run; it is the
  // left operand of the first step (where the sum goes, should that step
  // stop it).
  CodeNodePtr heldLeftmost;
  CodeNode* leftmost = chain.back()->children.empty() ? nullptr : chain.back()->children[0].get();
  double k0 = 0;
  const VarPtr* var0 = leftmost ? plainProduct(*leftmost, k0) : nullptr;
  CodeNode* const leftmostTaken = var0 && sum.beginProduct(*var0, k0) ? leftmost : nullptr;
  const CodeNode* left =
      leftmostTaken ? leftmostTaken : &chain.back()->evalChildOperand(0, heldLeftmost);
  for (std::size_t k = chain.size(); k-- > 0;) {
    CodeNode& node = *chain[k];
    const bool add = node.handler() == i_term_add;
    CodeNode* product = node.children.size() > 1 ? node.children[1].get() : nullptr;
    if (product && sumPlainProduct(*product, *left, sum, add, k + 1 == chain.size())) {
      left = &node;
      continue;
    }
    CodeNodePtr heldRight;
    const CodeNode& right = node.evalChildOperand(1, heldRight);
    if (!sum.step(*left, right, add)) {
      sum.stop(k + 1 < chain.size() ? chain[k + 1] : leftmostTaken);
      if (add) {
        addTermOperands(node, *left, right);
      } else {
        subtractTermOperands(node, *left, right);
      }
    }
    left = &node;
  }
  sum.finish();
  return top;
}

}  // namespace

CodeNodePtr i_term_add(CodeNodePtr node) { return evalTermChain(node); }
CodeNodePtr i_term_sub(CodeNodePtr node) { return evalTermChain(node); }

CodeNodePtr i_term_mul(CodeNodePtr node) {
  const CodeNodePtr a = node->evalChild(0);
  const CodeNodePtr b = node->evalChild(1);
  const int32_t ak = a->kind(), bk = b->kind();
  atNode(*node, [&] {
    BaseParser& parser = parserOf(*node);
    const auto operand = [&](const CodeNode& x) {
      return matrixOperandOf(*node, x, "* ", *a, *b);
    };
    // A tensor operand by its scalar cells, which a declared tensor variable
    // has only once the model has been written: before that the pair has no
    // product.
    const auto flattened = [&](const CodeNode& x) {
      TermMatrixPtr f = flattenExpr(std::get<NDExprKind>(x.value));
      if (!f) unsupportedPair(*node, "* ", *a, *b);
      return f;
    };
    if (ak == NDExprKind && bk == NDExprKind) {
      const NDMonoPtr mono = makeNDMono(TF_NONE);
      mono->addFactor(auxTensorVar(*node, std::get<NDExprKind>(a->value)));
      mono->addFactor(auxTensorVar(*node, std::get<NDExprKind>(b->value)));
      node->setNDExpr(tensorExpressionOf(mono));
    } else if (ak == NDExprKind) {
      const TermMatrixPtr mb = operand(*b);
      const TermMatrixPtr f = flattened(*a);
      f->matmul(mb);
      node->setTermMatrix(f);
    } else if (bk == NDExprKind) {
      const TermMatrixPtr ma = operand(*a);
      ma->matmul(flattened(*b));
      node->setTermMatrix(ma);
    } else if (ak == TermKind && bk == TermKind) {
      node->setTerm(termMultiply(parser, operandTerm(*a), operandTerm(*b)));
    } else if (ak == TermKind && bk == NumberKind) {
      termTimesNumber(*node, *a, *b);
    } else if (ak == NumberKind && bk == TermKind) {
      termTimesNumber(*node, *b, *a);
    } else {
      const auto [ma, mb] = matrixOperands(*node, "* ", *a, *b);
      if (mb->cells.size() == 1) {
        node->setTermMatrix(elementwiseTermProduct(*ma, *broadcastTerm(mb->cells.at(0), *ma)));
      } else if (ma->cells.size() == 1) {
        node->setTermMatrix(elementwiseTermProduct(*broadcastTerm(ma->cells.at(0), *mb), *mb));
      } else {
        termMatrixProduct(*node, ma, mb);
      }
    }
  });
  return node;
}

CodeNodePtr i_term_coeff(CodeNodePtr node) {
  CodeNodePtr heldA, heldB;
  const CodeNode* const a = &node->evalChildOperand(0, heldA);
  const CodeNode* const b = &node->evalChildOperand(1, heldB);
  const int32_t ak = a->kind(), bk = b->kind();
  atNode(*node, [&] {
    const auto operand = [&](const CodeNode& x) {
      return matrixOperandOf(*node, x, "coeff", *a, *b);
    };
    if (ak == NDExprKind || bk == NDExprKind) {
      // One tensor operand, the other the coefficient: a monomial of the
      // coefficient and an auxiliary variable standing for the expression.
      const bool right = ak == NDExprKind;
      const TermMatrixPtr coefficient = operand(right ? *b : *a);
      const NDMonoPtr mono = makeNDMono(TF_NONE);
      mono->setCoef(coefficient, !right);
      mono->addFactor(
          auxTensorVar(*node, std::get<NDExprKind>((right ? a : b)->value)));
      node->setNDExpr(tensorExpressionOf(mono));
    } else if (ak == TermKind && bk == NumberKind) {
      termTimesNumber(*node, *a, *b);
    } else if (ak == NumberKind && bk == TermKind) {
      termTimesNumber(*node, *b, *a);
    } else if (ak == NumberKind && bk == TermMatrixKind) {
      const TermMatrixPtr m = operand(*b);
      scaleCells(*m, std::get<NumberKind>(a->value));
      node->setTermMatrix(m);
    } else if (ak == TermMatrixKind && bk == NumberKind) {
      const TermMatrixPtr m = operand(*a);
      scaleCells(*m, std::get<NumberKind>(b->value));
      node->setTermMatrix(m);
    } else {
      const auto [ma, mb] = matrixOperands(*node, "coeff", *a, *b);
      termMatrixProduct(*node, ma, mb);
    }
  });
  return node;
}

CodeNodePtr i_term_div(CodeNodePtr node) {
  const CodeNodePtr a = node->evalChild(0);
  const CodeNodePtr b = node->evalChild(1);
  const TermPtr dividend = operandTerm(*a);
  const TermPtr divisor = operandTerm(*b);
  atNode(*node, [&] { node->setTerm(termDivide(parserOf(*node), dividend, divisor)); });
  return node;
}

CodeNodePtr i_term_frac(CodeNodePtr node) {
  const double numerator = node->evalChildNumber(0);
  const TermPtr divisor = operandTerm(*node->evalChild(1));
  atNode(*node, [&] { node->setTerm(termFraction(parserOf(*node), divisor, numerator)); });
  return node;
}

CodeNodePtr i_term_neg(CodeNodePtr node) {
  const CodeNodePtr a = node->evalChild(0);
  switch (a->kind()) {
    case TermKind: {
      const TermPtr t = operandTerm(*a);
      t->scale(-1.0);
      node->setTerm(t);
      break;
    }
    case TermMatrixKind: {
      const TermMatrixPtr m = cloneTermMatrix(std::get<TermMatrixKind>(a->value));
      if (!m) node->fail(LogicError, "term matrix operand without a matrix");
      scaleCells(*m, -1.0);
      node->setTermMatrix(m);
      break;
    }
    case NDExprKind: {
      // Negated in place: a copy that shares no monomial with the operand,
      // whose monomials may belong to a stored expression.
      const NDExprPtr& e = std::get<NDExprKind>(a->value);
      if (!e) node->fail(LogicError, "tensor operand without an expression");
      const NDExprPtr negated = e->deepCopy();
      negated->negate();
      node->setNDExpr(negated);
      break;
    }
    default:
      node->fail(TypeError,
                 fmt::format("unsupported operand type(s) for -: '{}'", a->kindName(true, 0)));
  }
  return node;
}

CodeNodePtr i_term_expr(CodeNodePtr node) {
  const CodeNodePtr a = node->evalChild(0);
  switch (a->kind()) {
    case NumberKind: {
      const double x = std::get<NumberKind>(a->value);
      // In a loop the term of last time is made the constant again when
      // nothing else holds it (an assigned value is never changed).
      if (TermPtr* held = std::get_if<TermKind>(&node->value);
          held && *held && held->use_count() == 1 && !node->isVariableRef()) {
        Term& t = **held;
        t.monos().clear();
        t.setConstant(0.0);
        t.addConstant(x);
        break;
      }
      const TermPtr t = makeTerm();
      t->addConstant(x);
      node->setTerm(t);
      break;
    }
    case ListKind:
    case NumericMatrixKind:
      atNode(*node, [&] {
        TermMatrixPtr m = toMatrixOperand(*a);
        if (!m) node->fail(TypeError, fmt::format("unsupported operand type: '{}'",
                                                  a->kindName(true, 0)));
        node->setTermMatrix(std::move(m));
      });
      break;
    case TermMatrixKind:
      node->setTermMatrix(cloneTermMatrix(std::get<TermMatrixKind>(a->value)));
      break;
    default:
      node->fail(TypeError, fmt::format("unsupported operand type: '{}'", a->kindName(true, 0)));
  }
  return node;
}

CodeNodePtr i_term_power(CodeNodePtr node) {
  const double p = node->evalChildNumber(1);
  const CodeNodePtr base = node->evalChild(0);
  const int32_t kind = base->kind();
  atNode(*node, [&] {
    BaseParser& parser = parserOf(*node);
    if (kind == TermKind) {
      node->setTerm(termPower(p, parser, heldTerm(*base)));
      return;
    }
    TermMatrixPtr m;
    if (kind == TermMatrixKind) {
      m = std::get<TermMatrixKind>(base->value);
    } else if (mayBeMatrixOperand(kind)) {
      m = toMatrixOperand(*base);
    }
    if (!m)
      node->fail(TypeError,
                 fmt::format("unsupported operand type(s) for '^' operator or pow() function : '{}'",
                             base->kindName(true, 0)));
    node->setTermMatrix(termMatrixPower(p, parser, m));
  });
  return node;
}

CodeNodePtr i_term_sum(CodeNodePtr node) {
  const TermPtr sum = makeTerm();
  for (IndexWalk walk(loopIndexSet(*node, 0)); walk.next();) {
    const CodeNodePtr body = node->evalChild(1);
    // The monomials of a temporary are moved over, those of a variable
    // reference copied.
    sum->add(heldTerm(*body), body->isVariableRef());
  }
  node->setTerm(sum);
  return node;
}

}  // namespace core
