#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"

#include "support/TestSupport.h"

namespace {

using core::Term;
using core::TermPtr;
using core::Var;
using core::VarPtr;
using testsupport::Item;
using testsupport::term;

VarPtr var(const std::string& name) { return std::make_shared<Var>(name); }

std::string text(const TermPtr& t) { return t->toString(3); }

class TermTest : public ::testing::Test {
 protected:
  VarPtr x = var("x"), y = var("y"), z = var("z");
};

TEST_F(TermTest, SimplifyMergesLikeMonomialsInFirstPosition) {
  struct Case {
    const char* what;
    TermPtr t;
    int level;
    const char* text;
  };
  const TermPtr long12 = term({{1, {x}}, {1, {y}}, {2, {x}}, {1, {x}, MF_SIN}, {1, {x, y}},
                               {1, {y, x}}, {1, {z}}, {-1, {z}}, {3, {y}}, {1, {x}, MF_SIN},
                               {1, {x}}, {2, {x}, MF_POW}});
  const Case cases[] = {
      {"x+2x-3x", term({{1, {x}}, {2, {x}}, {-3, {x}}}), 0, "0"},
      {"x+y+x", term({{1, {x}}, {1, {y}}, {1, {x}}}), 0, "2*x +y"},
      {"xy+yx", term({{1, {x, y}}, {1, {y, x}}}), 0, "2*x*y"},
      {"unknown level merges like 0", term({{1, {x}}, {1, {y}}, {1, {x}}}), 7, "2*x +y"},
      {"level 1 xy+xy", term({{1, {x, y}}, {1, {x, y}}}), 1, "x*y +x*y"},
      {"level 1 x+x", term({{1, {x}}, {1, {x}}}), 1, "2*x"},
      {"level 1 sin+sin", term({{1, {x}, MF_SIN}, {1, {x}, MF_SIN}}), 1, "sin(x) +sin(x)"},
      {"level 0 sin+sin", term({{1, {x}, MF_SIN}, {1, {x}, MF_SIN}}), 0, "2*sin(x)"},
      // only monomials of the same kind are like each other
      {"x+sin(x)", term({{1, {x}}, {1, {x}, MF_SIN}, {2, {x}}}), 0, "3*x +sin(x)"},
      // an exponent is no multiplier: x^2 + x^2 is not x^4
      {"pow+pow", term({{2, {x}, MF_POW}, {2, {x}, MF_POW}}), 0, "(x)^2 +(x)^2"},
      {"pow 0 stays", term({{0, {x}, MF_POW}}), 0, "(x)^0"},
      {"level 2 keeps zero", term({{0, {x}}, {1, {x}}}), 2, "0*x +x"},
      {"indicator stays apart", term({{1, {x}, MF_IND_ONE}, {3, {x}}}), 0, "f(x) +3*x"},
      // more than kSmallTerm monomials: merged through a table
      {"long sum", long12, 0, "4*x +4*y +2*sin(x) +2*x*y +(x)^2"},
      {"long sum level 1", long12, 1, "4*x +4*y +sin(x) +x*y +y*x +sin(x) +(x)^2"},
  };
  for (const auto& c : cases) {
    const std::string before = text(c.t);
    TermPtr s = c.t->simplify(c.level);
    EXPECT_NE(s, c.t) << c.what;
    EXPECT_EQ(text(s), c.text) << c.what;
    EXPECT_EQ(text(c.t), before) << c.what << ": the term itself changed";

    // the merged view the model store reads agrees with simplify
    std::vector<core::MonoView> view;
    ASSERT_TRUE(c.t->mergedView(c.level, view)) << c.what;
    ASSERT_EQ(static_cast<int64_t>(view.size()), s->numMonos()) << c.what;
    auto it = s->monos().begin();
    for (const auto& v : view) {
      EXPECT_EQ(v.coef, (*it)->coef) << c.what;
      EXPECT_EQ(v.mono->fun, (*it)->fun) << c.what;
      ++it;
    }
  }

  auto t = term({{1, {x}}});
  EXPECT_EQ(t->simplify(3), t);

  auto tiny = term({{0.1, {x}}, {0.2, {x}}, {-0.3, {x}}})->simplify(0);
  ASSERT_EQ(tiny->numMonos(), 1);
  EXPECT_NEAR(tiny->monos().front()->coef, 5.55e-17, 1e-18);
}

TEST_F(TermTest, LargeSumsMergeLikeSmallOnes) {
  // Above the linear-scan size the hash index must give the same result.
  std::vector<VarPtr> vs;
  for (int i = 0; i < 12; ++i) vs.push_back(var("v" + std::to_string(i)));
  std::vector<Item> items;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 12; ++i) items.push_back({round == 2 && i % 3 == 0 ? -2.0 : 1.0, {vs[i]}});
  items.push_back({1, {vs[1]}, MF_SIN});
  items.push_back({1, {vs[1]}, MF_SIN});
  items.push_back({3, {vs[2]}, MF_POW});
  auto s = term(items, 4)->simplify(0);
  EXPECT_EQ(s->constant(), 4);
  std::vector<std::string> texts;
  for (const auto& m : s->monos()) texts.push_back(m->toString(3));
  EXPECT_EQ(texts, (std::vector<std::string>{"3*v1", "3*v2", "3*v4", "3*v5", "3*v7", "3*v8",
                                              "3*v10", "3*v11", "2*sin(v1)", "(v2)^3"}));
}

TEST_F(TermTest, ProductExpandsAndMerges) {
  EXPECT_EQ(text(Term::product(term({{1, {x}}}, 1), term({{1, {x}}}, -1))), "x*x -1");
  EXPECT_EQ(text(Term::product(term({}, 2), term({{1, {x}}}, 1))), "2*x +2");
  // a zero constant adds no scaled copies
  EXPECT_EQ(Term::product(term({{1, {x}}}), term({{1, {y}}}))->numMonos(), 1);
  EXPECT_EQ(text(Term::product(term({{2, {x}}, {1, {y}}}), term({{1, {y}}, {3, {x}}}))),
            "5*x*y +6*x*x +y*y");
}

TEST_F(TermTest, InPlaceArithmetic) {
  auto a = term({{1, {x}}}, 1);
  auto b = term({{2, {y}}}, 3);
  a->add(b, false);
  EXPECT_EQ(text(a), "x +2*y +4");
  EXPECT_EQ(text(b), "3");  // monomials moved, constant kept
  // moving into a term without monomials, then into one with some: either
  // way the other term is left without its monomials
  auto none = term({}, 1);
  for (auto other : {term({{1, {z}}}), term({{5, {z}}, {6, {y}}})}) {
    none->add(other, false);
    EXPECT_EQ(other->numMonos(), 0);
  }
  EXPECT_EQ(text(none), "z +5*z +6*y +1");

  auto c = term({{1, {x}}});
  auto d = term({{2, {y}}}, 1);
  c->subtract(d, false);
  EXPECT_EQ(text(c), "x -2*y -1");
  EXPECT_EQ(text(d), "-2*y +1");  // shares the negated monomials
  EXPECT_EQ(c->monos().back(), d->monos().front());

  auto e = term({{2, {y}}}, 1);
  c->subtract(e, true);
  EXPECT_EQ(text(e), "2*y +1");

  auto self = term({{1, {x}}}, 1);
  self->add(self, false);
  EXPECT_EQ(text(self), "x +x +2");
  self->subtract(self, false);
  EXPECT_EQ(text(self->simplify(0)), "0");

  EXPECT_EQ(a->plus(term({}, 1), true), a);
  Term unowned;
  EXPECT_THROW(unowned.plus(term({}, 1), true), std::bad_weak_ptr);

  struct ScaleCase {
    double k;
    int64_t monos;
  };
  for (const auto& s : {ScaleCase{0.0, 0}, ScaleCase{-0.0, 0}, ScaleCase{NAN, 1}}) {
    auto t = term({{2, {x}}}, 3);
    t->scale(s.k);
    EXPECT_EQ(t->numMonos(), s.monos) << s.k;
    if (s.monos) {
      EXPECT_TRUE(std::isnan(t->monos().front()->coef));
    }
  }

  EXPECT_EQ(text(Term::sum(term({{1, {x}}}, 1), term({{1, {y}}}, 2))), "x +y +3");
  EXPECT_EQ(text(Term::difference(term({{1, {x}}}, 1), term({{1, {y}}}, 2))), "x -y -1");

  auto cond = Term::makeConditional(*term({{1, {z}}}), *term({{2, {x}}}, 5), false);
  EXPECT_EQ(cond->monos().front()->fun, MF_IND_ZERO);
  EXPECT_EQ(text(cond), "f(z) +2*x +5");
  EXPECT_THROW(Term::makeConditional(*term({}), *term({{1, {x}}}), true), core::Exception);
}

TEST_F(TermTest, StructuralTests) {
  struct Case {
    const char* what;
    TermPtr t;
    bool singleVar;
  };
  const Case cases[] = {
      {"x", term({{1, {x}}}), true},
      {"x + 1e-300", term({{1, {x}}}, 1e-300), false},
      {"one ulp above 1", term({{1.0000000000000002, {x}}}), true},
      {"2x", term({{2, {x}}}), false},
      {"x*x", term({{1, {x, x}}}), false},
      {"sin(x)", term({{1, {x}, MF_SIN}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t->isSingleVar(), c.singleVar) << c.what;

  auto poly = term({{1, {x, y, z}}, {1, {x}, MF_IND_ONE}});
  EXPECT_EQ(poly->degree(), 3);
  EXPECT_TRUE(poly->isPolynomial());
  EXPECT_FALSE(poly->isLinear());
  EXPECT_TRUE(term({})->isLinear());
  EXPECT_EQ(term({})->degree(), 0);
  EXPECT_FALSE(term({{1, {x}, MF_SIN}})->isPolynomial());

  x->vclass = Var::Integer;
  y->vclass = Var::Binary;
  EXPECT_TRUE(term({{1, {x}}, {1, {y, z}}})->allVarsInteger());
  EXPECT_FALSE(term({{1, {z}}})->allVarsInteger());
  EXPECT_THROW(term({{1, {}}})->allVarsInteger(), core::Exception);
}

TEST_F(TermTest, BoundsFromVariableBounds) {
  x->setLb(0);
  x->setUb(5);
  y->setLb(1);
  y->setUb(4);
  auto t = term({{2, {x}}, {-3, {y}}}, 1);
  EXPECT_EQ(t->lowerBound().kind, 0);
  EXPECT_EQ(t->lowerBound().value, -11);
  EXPECT_EQ(t->upperBound().kind, 0);
  EXPECT_EQ(t->upperBound().value, 8);

  y->setUb(DBL_MAX);
  EXPECT_EQ(t->lowerBound().kind, 2);
  EXPECT_EQ(t->lowerBound().value, -DBL_MAX);
  EXPECT_EQ(t->upperBound().kind, 0);
  EXPECT_EQ(t->upperBound().value, 8);

  // an unbounded variable with a positive coefficient: upper bound is +inf
  auto u = term({{1, {y}}});
  EXPECT_EQ(u->upperBound().kind, 1);
  EXPECT_EQ(u->upperBound().value, DBL_MAX);

  EXPECT_EQ(term({}, 7)->lowerBound().value, 7);
}

TEST_F(TermTest, Texts) {
  EXPECT_EQ(text(term({{2, {x}}, {3, {y}}, {-1, {z}}}, 5)), "2*x +3*y -z +5");
  EXPECT_EQ(text(term({{1, {x}}}, -4.5)), "x -4.5");
  EXPECT_EQ(text(term({})), "0");
  EXPECT_EQ(text(term({}, 7)), "7");
  EXPECT_EQ(text(term({{1, {x}}}, DBL_MAX)), "x inf");
  EXPECT_EQ(text(term({{1, {x}}}, -DBL_MAX)), "x -inf");

  auto many = [&](int n) {
    std::vector<Item> items;
    std::vector<VarPtr> keep;
    for (int i = 1; i <= n; ++i) items.push_back({1, {var("x" + std::to_string(i))}});
    return term(items);
  };
  std::string fifteen = "x1";
  for (int i = 2; i <= 15; ++i) fifteen += " +x" + std::to_string(i);
  EXPECT_EQ(many(15)->toStringLimited(), fifteen);
  EXPECT_EQ(many(16)->toStringLimited(), "x1 +x2 +x3 ...  x16");
  EXPECT_EQ(many(20)->toStringLimited(), "x1 +x2 +x3 ...  x20");

  // mode 0 prints a lone coefficient-1 variable in its mode-1 form
  EXPECT_EQ(term({{1, {x}}})->toString(0), "real [lb, ub, val] = [-inf, +inf, 0.000000]");
  EXPECT_EQ(term({{2, {x}}})->toString(0), "2*x");
  EXPECT_EQ(term({{1, {x}}}, 1)->toString(0), "x +1");
  EXPECT_EQ(term({{2, {x}}, {1, {y}}})->toString(2), "2*x");
  EXPECT_THROW(term({})->toString(1), core::Exception);
}

TEST_F(TermTest, HashUsesCoefficientsOnly) {
  auto a = term({{2, {x}}, {3, {y}}});
  EXPECT_EQ(a->hash(), term({{3, {z}}, {2, {x}}}, 9)->hash());
  EXPECT_NE(a->hash(), term({{2, {x}}, {4, {y}}})->hash());
  EXPECT_EQ(core::hashTerms({a, term({{1, {x}}})}), a->hash() + term({{1, {x}}})->hash());
  EXPECT_EQ(core::hashTerms({}), 0u);
}

TEST_F(TermTest, TermElementIsADeepCopy) {
  auto t = term({{2, {x}}, {1, {y}}}, 1);
  auto e = core::makeTermElem(t);
  EXPECT_NE(e->getTerm(), t);
  EXPECT_EQ(e->getTerm()->monos().front()->factors[0], x);  // variables shared
  auto copy = core::copyElem(e);
  EXPECT_EQ(core::Elem::compare(*e, *copy), 1);
  EXPECT_EQ(core::Elem::compare(*e, *e), 0);
  EXPECT_EQ(e->hash(), t->hash());
  EXPECT_EQ(e->toString(), "2*x +y +1");
  t->scale(3);  // the element holds its own monomials
  EXPECT_EQ(e->toString(), "2*x +y +1");
  auto empty = core::makeTermElem(nullptr);
  EXPECT_EQ(empty->hash(), 0u);
  EXPECT_EQ(empty->toString(), "");
}

TEST_F(TermTest, ValueIncludesConstantAndAuxiliaryDefinitions) {
  x->val = 2;
  y->val = 3;
  auto a = var("@@a");
  a->vclass = Var::Auxiliary;
  a->setDefinition(term({{1, {x}}, {1, {y}}}));
  a->val = 100;  // never read: the definition values it
  EXPECT_DOUBLE_EQ(term({{2, {a}}, {1, {x}, MF_SIN}}, 1)->value(), 11 + std::sin(2.0));

  // a definition that refers to itself is refused, not followed forever
  a->setDefinition(term({{1, {a}}}));
  EXPECT_THROW(a->value(), core::Exception);
  EXPECT_THROW(a->toString(3), core::Exception);
  a->setDefinition(nullptr);  // break the cycle so the test does not leak
}

// Short terms made and dropped one after another pass their lists on; a term
// may end inside another's end (the definition of a variable only its
// monomial held), and each term still holds just its own monomials.
TEST_F(TermTest, ShortTermsMadeAfterOthersDiedHoldOnlyTheirOwnMonomials) {
  auto a = var("@@a");
  a->vclass = Var::Auxiliary;
  {
    auto inner = std::make_shared<Term>();
    inner->addVarMono(x, 2, MF_PRODUCT);
    a->setDefinition(std::move(inner));
    auto outer = std::make_shared<Term>();
    outer->addVarMono(a, 1, MF_PRODUCT);
    outer->addVarMono(y, 3, MF_PRODUCT);
    a.reset();
  }  // outer ends, and with it a and its definition
  EXPECT_EQ(x.use_count(), 1);
  EXPECT_EQ(y.use_count(), 1);
  for (int i = 1; i <= 3; ++i) {
    auto t = std::make_shared<Term>();
    t->addVarMono(x, i, MF_PRODUCT);
    if (i > 1) t->appendMono(core::makeMono(-i, y, MF_PRODUCT));
    ASSERT_EQ(t->numMonos(), i > 1 ? 2 : 1);
    EXPECT_EQ(t->monos()[0]->getVar(0), x);
    EXPECT_EQ(t->monos()[0]->coef, i);
    if (i > 1) EXPECT_EQ(t->monos()[1]->coef, -i);
  }
  EXPECT_EQ(x.use_count(), 1);
}



// A term grown far beyond the length at which its list is mapped on its
// own, through both ways of appending, holds every monomial in its order.
TEST_F(TermTest, LongTermKeepsEveryMonomialInOrder) {
  constexpr int n = 300000;
  Term t;
  for (int i = 0; i < n; ++i) {
    if (i % 2) {
      t.addVarMono(y, i, MF_PRODUCT);
    } else {
      t.appendMono(core::makeMono(i, x, MF_PRODUCT));
    }
  }
  ASSERT_EQ(t.numMonos(), n);
  for (int i = 0; i < n; ++i) {
    const core::Mono& m = *t.monos()[i];
    if (m.coef != i || m.getVar(0) != (i % 2 ? y : x)) {
      ADD_FAILURE() << "monomial " << i << ": " << m.coef;
      break;
    }
  }
  EXPECT_EQ(x.use_count(), 1 + n / 2);
}

// A sum built one addend at a time (a sum over a set adds a copy of each
// addend's monomials) reallocates its list a logarithmic number of times,
// not once per addend.
TEST_F(TermTest, SumOfCopiedAddendsGrowsGeometrically) {
  constexpr int n = 100000;
  auto sum = std::make_shared<Term>();
  const auto addend = term({{1, {x}}}, 0.5);
  int reallocations = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t before = sum->monos().capacity();
    sum->add(addend, true);
    if (sum->monos().capacity() != before) ++reallocations;
  }
  EXPECT_EQ(sum->numMonos(), n);
  EXPECT_EQ(sum->constant(), n * 0.5);
  EXPECT_LE(reallocations, 40);
}

// Past a few hundred monomials addVarMono looks at the variable of the
// monomial before: whatever that monomial is (none, without factors, with
// an empty variable, a product, or over the same variable), the new one is
// appended as given.
TEST_F(TermTest, LongTermAppendsAfterAnyKindOfMonomial) {
  constexpr int kLead = 400;
  struct Case {
    const char* what;
    core::MonoPtr before;
  };
  auto product = core::makeMono(2.0, x, MF_PRODUCT);
  product->multiplyVar(y);
  const std::vector<Case> cases = {
      {"no monomial", nullptr},
      {"no factor", core::makeMono(2.0, MF_PRODUCT)},
      {"empty variable", core::makeMono(2.0, VarPtr(), MF_PRODUCT)},
      {"product", product},
      {"same variable", core::makeMono(2.0, z, MF_PRODUCT)},
  };
  std::vector<VarPtr> vars;
  for (int i = 0; i < kLead; ++i) vars.push_back(var("v" + std::to_string(i)));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Term t;
    for (int i = 0; i < kLead; ++i) t.addVarMono(vars[i], i, MF_PRODUCT);
    t.appendMono(k.before);
    t.addVarMono(z, -1, MF_PRODUCT);
    t.addVarMono(VarPtr(), -2, MF_PRODUCT);
    t.addVarMono(vars[0], -3, MF_PRODUCT);
    ASSERT_EQ(t.numMonos(), kLead + 4);
    EXPECT_EQ(t.monos()[kLead], k.before);
    const VarPtr want[] = {z, VarPtr(), vars[0]};
    for (int j = 0; j < 3; ++j) {
      const core::Mono& m = *t.monos()[kLead + 1 + j];
      EXPECT_EQ(m.coef, -1 - j);
      ASSERT_EQ(m.numVars(), 1u);
      EXPECT_EQ(m.getVar(0), want[j]);
    }
    for (int i = 0; i < kLead; ++i) EXPECT_EQ(t.monos()[i]->getVar(0), vars[i]);
  }
}

// A dying term ends the monomials it alone holds; one still held elsewhere
// lives on intact, one watched by a weak pointer ends, and copies of a
// monomial made on the heap end with the term; every variable's count comes
// back to what it was.
TEST_F(TermTest, DyingTermLeavesMonomialsHeldElsewhereIntact) {
  core::MonoPtr kept;
  std::weak_ptr<core::Mono> watched;
  {
    auto t = std::make_shared<Term>();
    t->addVarMono(x, 1, MF_PRODUCT);  // held by the term alone
    t->addVarMono(y, 2, MF_PRODUCT);  // also held by the caller
    t->addVarMono(z, 3, MF_PRODUCT);  // watched
    kept = t->monos()[1];
    watched = t->monos()[2];
    // Copies of a monomial of the thread's pool, made on the heap, one by
    // construction and one by assignment.
    auto copied = std::make_shared<core::Mono>(*t->monos()[0]);
    auto assigned = std::make_shared<core::Mono>(0.0, MF_PRODUCT);
    *assigned = *t->monos()[1];
    t->appendMono(std::move(copied));
    t->appendMono(std::move(assigned));
    EXPECT_EQ(x.use_count(), 3);
    EXPECT_EQ(y.use_count(), 3);
  }
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(x.use_count(), 1);
  EXPECT_EQ(z.use_count(), 1);
  ASSERT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->coef, 2);
  ASSERT_EQ(kept->numVars(), 1u);
  EXPECT_EQ(kept->getVar(0), y);
  EXPECT_EQ(y.use_count(), 2);
  // The monomial kept, now held alone, ends with a term made after.
  {
    auto t = std::make_shared<Term>();
    t->appendMono(std::move(kept));
    t->addVarMono(y, 4, MF_PRODUCT);
  }
  EXPECT_EQ(y.use_count(), 1);
}

}  // namespace
