#include "Core/build/TermOperands.h"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "Core/algebra/Flatten.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/MatrixOperands.h"
#include "Core/build/TermInstr.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/InstrSupport.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

void addToCells(TermMatrix& m, double x) {
  for (const TermPtr& cell : m.cells) cell->addConstant(x);
}

void scaleCells(TermMatrix& m, double k) {
  for (const TermPtr& cell : m.cells) cell->scale(k);
}

// One step: the operator node, its evaluated operands and which operation.
struct Step {
  CodeNode& node;
  const CodeNode& l;
  const CodeNode& r;
  bool add;

  [[noreturn]] void unsupported() const {
    node.fail(TypeError, fmt::format("unsupported operand type(s) for {}: '{}' and '{}'",
                                     add ? '+' : '-', l.kindName(true, 0), r.kindName(true, 0)));
  }

  // The matrix operand of x, a new matrix; the step's type error when x
  // gives none.
  TermMatrixPtr matrixOf(const CodeNode& x) const {
    if (!mayBeMatrixOperand(x.kind())) unsupported();
    TermMatrixPtr m = toMatrixOperand(x);
    if (!m) unsupported();
    return m;
  }

  void run() {
    const int32_t lk = l.kind(), rk = r.kind();
    if (lk == NDExprKind || rk == NDExprKind) {
      tensors();
    } else if (lk == TermKind && rk == TermKind) {
      terms();
    } else if (lk == TermKind && rk == NumberKind) {
      const TermPtr t = operandTerm(l);
      t->addConstant(add ? std::get<NumberKind>(r.value) : -std::get<NumberKind>(r.value));
      node.setTerm(t);
    } else if (lk == NumberKind && rk == TermKind) {
      const TermPtr t = operandTerm(r);
      if (!add) t->scale(-1.0);
      t->addConstant(std::get<NumberKind>(l.value));
      node.setTerm(t);
    } else {
      matrices();
    }
  }

  void terms() {
    const TermPtr& lt = std::get<TermKind>(l.value);
    const TermPtr& rt = std::get<TermKind>(r.value);
    if (!lt || !rt) node.fail(LogicError, "term operand without a term");
    const bool lShared = l.isVariableRef(), rShared = r.isVariableRef();
    TermPtr result;
    if (!lShared) {
      // The left temporary grows: the right operand's monomials are moved
      // over, or copied when they belong to a variable reference.
      if (add) {
        result = lt->plus(rt, rShared);
      } else {
        lt->subtract(rt, rShared);
        result = lt;
      }
    } else if (!rShared) {
      // A copy of the left operand takes the right temporary's monomials, so
      // the monomials stay in the written order.
      result = lt->clone();
      if (add) {
        result->add(rt, false);
      } else {
        result->subtract(rt, false);
      }
    } else {
      result = add ? Term::sum(*lt, *rt) : Term::difference(*lt, *rt);
    }
    node.setTerm(std::move(result));
  }

  void tensors() {
    const bool lTensor = l.kind() == NDExprKind, rTensor = r.kind() == NDExprKind;
    if (lTensor && rTensor) {
      const NDExprPtr e = std::get<NDExprKind>(l.value)->clone();
      if (add) {
        e->addExpr(*std::get<NDExprKind>(r.value));
      } else {
        e->subExpr(*std::get<NDExprKind>(r.value));
      }
      node.setNDExpr(e);
      return;
    }
    const CodeNode& tensor = lTensor ? l : r;
    const CodeNode& other = lTensor ? r : l;
    const NDExprPtr& expr = std::get<NDExprKind>(tensor.value);
    if (node.children.size() == 3) {
      // A constant operand: the expression gains a monomial whose
      // coefficient is the constant and which has no factors.
      node.evalChildName(2);
      const TermMatrixPtr m = matrixOf(other);
      if (!add && lTensor) scaleCells(*m, -1.0);
      NDExprPtr e;
      if (!add && rTensor) {
        // Negated in place: a copy that shares no monomial with the operand.
        e = expr->deepCopy();
        e->negate();
      } else {
        e = expr->clone();
      }
      const NDMonoPtr mono = makeNDMono(TF_NONE);
      mono->setCoef(m, true);
      e->addMono(mono);
      node.setNDExpr(e);
      return;
    }
    // A variable operand: the expression is flattened into its term matrix.
    // A declared tensor variable has scalar cells only once the model has
    // been written, so before that the pair cannot be summed.
    const TermMatrixPtr m = matrixOf(other);
    const TermMatrixPtr f = flattenExpr(expr);
    if (!f) unsupported();
    if (!add) scaleCells(lTensor ? *m : *f, -1.0);
    addTermMatrixInPlace(*f, *m);
    node.setTermMatrix(f);
  }

  void matrices() {
    const int32_t lk = l.kind(), rk = r.kind();
    // Neither operand is converted when one of them cannot be.
    if (!mayBeMatrixOperand(lk) || !mayBeMatrixOperand(rk)) unsupported();
    const TermMatrixPtr ml = matrixOf(l);
    const TermMatrixPtr mr = matrixOf(r);
    // x + mr, resp. x - mr, cell by cell.
    const auto numberWithMatrix = [&](double x) {
      if (add) {
        node.setTermMatrix(termMatrixPlusNumber(mr, x));
        return;
      }
      scaleCells(*mr, -1.0);
      addToCells(*mr, x);
      node.setTermMatrix(mr);
    };
    // ml + x, resp. ml - x.
    const auto matrixWithNumber = [&](double x) {
      if (add) {
        node.setTermMatrix(termMatrixPlusNumber(ml, x));
        return;
      }
      addToCells(*ml, -x);
      node.setTermMatrix(ml);
    };
    if (lk == NumberKind && rk == TermMatrixKind) {
      numberWithMatrix(std::get<NumberKind>(l.value));
    } else if (lk == TermMatrixKind && rk == NumberKind) {
      matrixWithNumber(std::get<NumberKind>(r.value));
    } else if (lk == TermMatrixKind && rk == TermKind) {
      const TermPtr& t = std::get<TermKind>(r.value);
      if (t->numMonos() == 0) {
        matrixWithNumber(t->constant());
      } else if (ml->cells.size() == 1) {
        node.setTerm(add ? Term::sum(*ml->cells[0], *t) : Term::difference(*ml->cells[0], *t));
      } else if (add) {
        addTermMatrixInPlace(*ml, *broadcastTerm(t, *ml));
        node.setTermMatrix(ml);
      } else {
        node.setTermMatrix(subtractTermMatrices(*ml, *broadcastTerm(t, *ml)));
      }
    } else if (lk == TermKind && rk == TermMatrixKind) {
      const TermPtr& t = std::get<TermKind>(l.value);
      if (t->numMonos() == 0) {
        numberWithMatrix(t->constant());
      } else if (mr->cells.size() == 1) {
        node.setTerm(add ? Term::sum(*t, *mr->cells[0]) : Term::difference(*t, *mr->cells[0]));
      } else if (add) {
        const TermMatrixPtr b = broadcastTerm(t, *mr);
        addTermMatrixInPlace(*b, *mr);
        node.setTermMatrix(b);
      } else {
        node.setTermMatrix(subtractTermMatrices(*broadcastTerm(t, *mr), *mr));
      }
    } else {
      if (add) {
        addTermMatrixInPlace(*ml, *mr);
      } else {
        subtractTermMatrixInPlace(*ml, *mr);
      }
      node.setTermMatrix(ml);
    }
  }
};

}  // namespace

void addTermOperands(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  atNode(node, [&] { Step{node, l, r, true}.run(); });
}

void subtractTermOperands(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  atNode(node, [&] { Step{node, l, r, false}.run(); });
}

TermChainSum::~TermChainSum() {
  // After an error the sum is left whole, without monomials of last time.
  if (fill_) fill_->done();
}

void TermChainSum::start(double constant) {
  TermPtr* held = std::get_if<TermKind>(&top_.value);
  // An assigned value is read by its name, also by the chain itself: it is
  // never filled anew.
  if (held && *held && held->use_count() == 1 && !top_.isVariableRef()) {
    sum_ = *held;
  } else {
    sum_ = newTerm();
  }
  fill_.emplace(*sum_, constant);
}

void TermChainSum::appendCopies(const Term& t, bool negate) {
  for (const MonoPtr& m : t.monos()) fill_->append(*m, negate ? -m->coef : m->coef);
}

void TermChainSum::takeMonos(Term& t, bool negate) {
  // Moved over as a step moves them, each in exchange for a monomial of
  // last time (which the temporary's node may fill anew); one held
  // elsewhere too is copied.
  bool moved = false;
  for (MonoPtr& m : t.monos()) {
    if (m.use_count() != 1) {
      fill_->append(*m, negate ? -m->coef : m->coef);
      continue;
    }
    if (negate) m->negate();
    fill_->take(m);
    moved = moved || !m;
  }
  if (moved) std::erase_if(t.monos(), [](const MonoPtr& m) { return !m; });
}

void TermChainSum::startWith(const CodeNode& l, const TermPtr& lt, const Term* right) {
  start(lt->constant());
  if (!l.isVariableRef() && lt.use_count() == 1 && right != lt.get()) {
    takeMonos(*lt, false);
  } else {
    appendCopies(*lt, false);
  }
}

bool TermChainSum::begin(const CodeNode& l) {
  if (stopped_ || sum_ || l.kind() != TermKind) return false;
  const TermPtr& lt = std::get<TermKind>(l.value);
  if (!lt || (!l.isVariableRef() && lt->numMonos() > static_cast<int64_t>(Term::kSmallTerm)))
    return false;
  startWith(l, lt, nullptr);
  return true;
}

bool TermChainSum::beginProduct(const VarPtr& var, double k) {
  if (stopped_ || sum_) return false;
  // The reference's term scaled by k: no constant times k, and no monomial
  // for a coefficient of 0.
  start(0.0 * k);
  if (k != 0.0) fill_->appendVar(var, 1.0 * k);
  return true;
}

bool TermChainSum::step(const CodeNode& l, const CodeNode& r, bool add) {
  if (stopped_) return false;
  const int32_t rk = r.kind();
  if (rk != TermKind && rk != NumberKind) return false;
  const TermPtr* rt = rk == TermKind ? &std::get<TermKind>(r.value) : nullptr;
  if (rt && !*rt) return false;
  if (!sum_) {
    // The first step: the leftmost operand starts the sum.
    const int32_t lk = l.kind();
    if (lk == NumberKind) {
      if (!rt) return false;
      const double x = std::get<NumberKind>(l.value);
      const Term& t = **rt;
      if (!r.isVariableRef() && t.numMonos() > static_cast<int64_t>(Term::kSmallTerm)) {
        // A long temporary is taken over, as a step takes it.
        sum_ = *rt;
        if (!add) sum_->scale(-1.0);
        sum_->addConstant(x);
        return true;
      }
      // What r scaled by -1 (for a difference) plus x gives.
      start((add ? t.constant() : t.constant() * -1.0) + x);
      for (const MonoPtr& m : t.monos()) fill_->append(*m, add ? m->coef : m->coef * -1.0);
      return true;
    }
    if (lk != TermKind) return false;
    const TermPtr& lt = std::get<TermKind>(l.value);
    if (!lt) return false;
    if (!l.isVariableRef() && lt->numMonos() > static_cast<int64_t>(Term::kSmallTerm)) {
      sum_ = lt;
    } else {
      startWith(l, lt, rt ? rt->get() : nullptr);
    }
  }
  if (!rt) {
    const double x = std::get<NumberKind>(r.value);
    sum_->addConstant(add ? x : -x);
    return true;
  }
  Term& t = **rt;
  const bool shared = r.isVariableRef();
  if (fill_ && (shared || t.numMonos() <= static_cast<int64_t>(Term::kSmallTerm)) &&
      &t != sum_.get()) {
    if (add) {
      sum_->addConstant(t.constant());
    } else {
      sum_->subConstant(t.constant());
    }
    if (shared || rt->use_count() != 1) {
      appendCopies(t, !add);
      return true;
    }
    takeMonos(t, !add);
    return true;
  }
  // A long temporary's monomials are moved over; the sum itself as an
  // operand is read from a snapshot.
  if (fill_) fill_->done();
  if (add) {
    sum_->add(*rt, shared);
  } else {
    sum_->subtract(*rt, shared);
  }
  if (fill_) fill_->atEnd();
  return true;
}

bool TermChainSum::stepVariable(const VarPtr& var, double k, bool add) {
  if (stopped_ || !sum_ || !fill_) return false;
  // The reference's term (no constant, the variable with coefficient 1)
  // scaled by k, then added or subtracted as step does: a coefficient of 0
  // leaves no monomial.
  const double constant = 0.0 * k;
  if (add) {
    sum_->addConstant(constant);
  } else {
    sum_->subConstant(constant);
  }
  if (k != 0.0) {
    const double coef = 1.0 * k;
    fill_->appendVar(var, add ? coef : -coef);
  }
  return true;
}

void TermChainSum::stop(CodeNode* left) {
  if (stopped_) return;
  stopped_ = true;
  if (!sum_) return;
  if (fill_) {
    fill_->done();
    fill_.reset();
  }
  if (!left) throw Exception(LogicError, "term chain stopped without a left operand");
  left->setTerm(std::move(sum_));
}

void TermChainSum::finish() {
  if (stopped_ || !sum_) return;
  if (fill_) {
    fill_->done();
    fill_.reset();
  }
  TermPtr* held = std::get_if<TermKind>(&top_.value);
  if (!held || *held != sum_) top_.setTerm(std::move(sum_));
  sum_.reset();
}

TermMatrixPtr termMatrixPlusNumber(const TermMatrixPtr& m, double x) {
  TermMatrixPtr copy = cloneTermMatrix(m);
  if (copy) addToCells(*copy, x);
  return copy;
}

}  // namespace core
