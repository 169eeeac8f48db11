/*
 * Turns quotients and products of non-trivial terms into terms over new auxiliary variables in the
 * parser's model store. Each helper checks its operands, draws names from the parser's name
 * manager, and creates unbounded variables whose definitions are the operand terms themselves. The
 * result is a one-monomial term over those variables. termMultiply first tries to multiply small
 * operands directly.
 */
#include "Core/algebra/Reformulate.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/front/BaseParser.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

ModelStore& storeOf(BaseParser& parser) {
  // Every rewrite needs the store; without one it fails before it creates any variable.
  if (!parser.store()) throw Exception(LogicError, "term reformulation without a model store");
  return *parser.store();
}

// An unbounded auxiliary variable named from base and suffix, defined by
// definition (shared).
VarPtr auxVar(BaseParser& parser, const std::string& base, const char* suffix,
              const TermPtr& definition) {
  VarPtr v;
  // Both bounds are infinite, so the variable is limited only by its definition.
  makeAuxVar(storeOf(parser), base, suffix, Var::Auxiliary, Bound{Bound::MinusInf, -DBL_MAX},
             Bound{Bound::PlusInf, DBL_MAX}, v);
  v->setDefinition(definition);
  return v;
}

// A term of one monomial, constant 0.
TermPtr termOf(MonoPtr m) {
  auto t = std::make_shared<Term>();
  t->appendMono(std::move(m));
  return t;
}

void requireTerms(const TermPtr& a, const TermPtr& b) {
  if (!a || !b) throw Exception(ValueError, "term operation without an operand");
}

// Monomials, plus one for a constant that is not 0 (NaN counts).
int64_t itemCount(const Term& t) { return t.numMonos() + (t.constant() != 0.0 ? 1 : 0); }

}  // namespace

TermPtr termDivide(BaseParser& parser, const TermPtr& a, const TermPtr& b) {
  requireTerms(a, b);
  refuseNonFiniteDefinition(*a, "the dividend");
  refuseNonFiniteDefinition(*b, "the divisor");
  // A gets its own name; B and C below share a second name with different suffixes.
  const VarPtr va = auxVar(parser, parser.connames().makeName(), "_a", a);
  const std::string base = parser.connames().makeName();
  const VarPtr vb = auxVar(parser, base, "_b", b);
  // C is defined as 1 times the reciprocal of B.
  const VarPtr vc = auxVar(parser, base, "_b_frac", termOf(std::make_shared<Mono>(1.0, vb, MF_RECIP)));
  // The result is the product of the monomials A and C, each with coefficient 1.
  return termOf(Mono::product(Mono(1.0, va, MF_PRODUCT), Mono(1.0, vc, MF_PRODUCT)));
}

TermPtr termFraction(BaseParser& parser, const TermPtr& b, double c) {
  if (!b) throw Exception(ValueError, "term operation without an operand");
  refuseNonFiniteDefinition(*b, "the divisor");
  // Checked after the divisor, so a bad divisor is reported first.
  if (!std::isfinite(c)) throw Exception(ValueError, "the dividend is not a finite number");
  const std::string base = parser.connames().makeName();
  const VarPtr f = auxVar(parser, base, "_frac", b);
  // G is defined as c times the reciprocal of F, so the constant goes into G's definition.
  const VarPtr g = auxVar(parser, base, "_b_frac", termOf(std::make_shared<Mono>(c, f, MF_RECIP)));
  return termOf(std::make_shared<Mono>(1.0, g, MF_PRODUCT));
}

TermPtr termMultiply(BaseParser& parser, const TermPtr& a, const TermPtr& b) {
  requireTerms(a, b);
  // An operand of one monomial or one non-zero constant needs no auxiliary variable.
  if (itemCount(*a) <= 1 && itemCount(*b) <= 1) {
    if (a->constant() == 0.0 && b->constant() == 0.0 && a->numMonos() == 1 && b->numMonos() == 1) {
      const MonoPtr& m = a->monos().front();
      // Mutates a's monomial in place and reuses it. For example, a = x and b = y leave a's
      // monomial as x*y.
      m->multiply(*b->monos().front());
      return termOf(m);
    }
    // Covers cases with a constant, such as 2 * x or 2 * 3.
    return Term::product(*a, *b);
  }
  refuseNonFiniteDefinition(*a, "a factor of a product");
  refuseNonFiniteDefinition(*b, "a factor of a product");
  // A and B each take a fresh name, unlike termDivide, where B and C share one.
  const VarPtr va = auxVar(parser, parser.connames().makeName(), "_a", a);
  const VarPtr vb = auxVar(parser, parser.connames().makeName(), "_b", b);
  auto m = std::make_shared<Mono>(1.0, va, MF_PRODUCT);
  m->multiplyVar(vb);
  return termOf(m);
}

}  // namespace core
