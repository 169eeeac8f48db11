#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "Core/algebra/Mono.h"
#include "Core/model/Var.h"

namespace {

using core::Mono;
using core::MonoPtr;
using core::Var;
using core::VarPtr;

VarPtr var(const std::string& name) { return std::make_shared<Var>(name); }

MonoPtr mono(double coef, std::vector<VarPtr> factors, MFun fun = MF_PRODUCT) {
  auto m = std::make_shared<Mono>(coef, fun);
  for (const auto& v : factors) m->multiplyVar(v);
  return m;
}

std::vector<Var*> factorsOf(const Mono& m) {
  std::vector<Var*> out;
  for (const auto& v : m.factors) out.push_back(v.get());
  return out;
}

TEST(Mono, MultiplyVarKeepsEqualFactorsAdjacent) {
  auto x = var("x"), y = var("y"), z = var("z");
  auto m = mono(1, {x, y});
  m->multiplyVar(x);
  EXPECT_EQ(factorsOf(*m), (std::vector<Var*>{x.get(), x.get(), y.get()}));
  m->multiplyVar(y);
  EXPECT_EQ(factorsOf(*m), (std::vector<Var*>{x.get(), x.get(), y.get(), y.get()}));
  m->multiplyVar(z);
  EXPECT_EQ(factorsOf(*m), (std::vector<Var*>{x.get(), x.get(), y.get(), y.get(), z.get()}));

  // product keeps a's kind and inserts b's factors one by one
  auto s = mono(2, {y, x}, MF_SIN);
  auto p = Mono::product(*s, *mono(3, {x}));
  EXPECT_EQ(p->fun, MF_SIN);
  EXPECT_EQ(p->coef, 6);
  EXPECT_EQ(factorsOf(*p), (std::vector<Var*>{y.get(), x.get(), x.get()}));
  EXPECT_EQ(Mono::product(*mono(3, {x}), *s)->fun, MF_PRODUCT);
  EXPECT_EQ(factorsOf(*s), (std::vector<Var*>{y.get(), x.get()}));  // operands unchanged

  // multiplying a monomial by itself doubles its factors
  auto q = mono(2, {x, y});
  q->multiply(*q);
  EXPECT_EQ(q->coef, 4);
  EXPECT_EQ(factorsOf(*q), (std::vector<Var*>{x.get(), x.get(), y.get(), y.get()}));
}

TEST(Mono, SameVarsAndHashFollowTheFactorMultiset) {
  auto x = var("x"), y = var("y");
  struct Case {
    const char* what;
    MonoPtr a, b;
    bool same;
  };
  const Case cases[] = {
      {"xy vs yx", mono(1, {x, y}), mono(5, {y, x}), true},
      {"xxy vs xyy", mono(1, {x, x, y}), mono(1, {x, y, y}), false},
      {"xx vs xy", mono(1, {x, x}), mono(1, {x, y}), false},
      {"x vs y", mono(1, {x}), mono(1, {y}), false},
      {"no factors", mono(1, {}), mono(2, {}), true},
      {"kinds ignored", mono(1, {x}, MF_SIN), mono(1, {x}), true},
      {"x vs xx", mono(1, {x}), mono(1, {x, x}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Mono::sameVars(*c.a, *c.b), c.same) << c.what;
    EXPECT_EQ(Mono::sameVars(*c.b, *c.a), c.same) << c.what;
    if (c.same) {
      EXPECT_EQ(c.a->hash(), c.b->hash()) << c.what;
    }
  }
  EXPECT_NE(mono(1, {x, x, y})->hash(), mono(1, {x, y, y})->hash());
  EXPECT_EQ(mono(1, {})->hash(), 0xcbf29ce484222325ull);
  const uint64_t ax = reinterpret_cast<uintptr_t>(x.get());
  const uint64_t ay = reinterpret_cast<uintptr_t>(y.get());
  EXPECT_EQ(core::fnv1a64({0x0102030405060708ull}), 0x0c6d4496e17859d5ull);  // bytes low first
  EXPECT_EQ(mono(1, {x})->hash(), core::fnv1a64({ax}));
  EXPECT_EQ(mono(1, {y, x})->hash(), core::fnv1a64({std::min(ax, ay), std::max(ax, ay)}));
}

TEST(Mono, FactorListsInPlaceAndOnTheHeap) {
  // A monomial keeps its first factors in place and the rest on the heap;
  // copies, moves and the hash must not depend on where they are.
  std::vector<VarPtr> vars;
  for (int i = 0; i < 10; ++i) vars.push_back(var("v" + std::to_string(i)));
  for (std::size_t n : {0, 1, 2, 3, 10}) {
    const std::vector<VarPtr> fs(vars.rbegin(), vars.rbegin() + static_cast<std::ptrdiff_t>(n));
    auto m = mono(1, fs);
    ASSERT_EQ(m->factors, fs) << n;
    std::vector<uint64_t> words;
    for (const auto& v : fs) words.push_back(reinterpret_cast<uintptr_t>(v.get()));
    std::sort(words.begin(), words.end());
    EXPECT_EQ(m->hash(), core::fnv1a64(words)) << n;

    MonoPtr c = m->clone();
    c->multiplyVar(vars[0]);  // grows the copy only
    EXPECT_EQ(m->factors, fs) << n;
    ASSERT_EQ(c->factors.size(), n + 1) << n;
    EXPECT_EQ(c->factors[n], vars[0]) << n;  // after its equal factor, or appended

    core::FactorList moved = std::move(c->factors);
    EXPECT_TRUE(c->factors.empty()) << n;
    c->factors = moved;
    EXPECT_TRUE(c->factors == moved) << n;
    moved = m->factors;
    EXPECT_EQ(moved, fs) << n;
  }
  for (const auto& v : vars) EXPECT_EQ(v.use_count(), 1) << v->name;  // no reference kept or lost
  EXPECT_THROW(mono(1, {})->factors.at(0), std::out_of_range);
}

TEST(Mono, IsLinear) {
  auto x = var("x");
  EXPECT_TRUE(mono(1, {x})->isLinear());
  EXPECT_TRUE(mono(1, {x}, MF_IND_ONE)->isLinear());
  EXPECT_TRUE(mono(1, {x}, MF_IND_ZERO)->isLinear());
  EXPECT_FALSE(mono(1, {x, x})->isLinear());
  EXPECT_FALSE(mono(1, {x}, MF_SIN)->isLinear());
  EXPECT_FALSE(mono(1, {})->isLinear());
}

TEST(Mono, Texts) {
  auto x = var("x"), y = var("y");
  struct Case {
    MonoPtr m;
    int mode;
    const char* text;
  };
  const Case cases[] = {
      {mono(1, {x}), 3, "x"},
      {mono(-1, {x}), 3, "-x"},
      {mono(2.5, {x}), 3, "2.5*x"},
      {mono(3, {x, y}), 3, "3*x*y"},
      {mono(1e20, {x}), 3, "1e+20*x"},
      {mono(DBL_MAX, {x}), 3, "inf*x"},
      {mono(-DBL_MAX, {x}), 3, "-inf*x"},
      {mono(1, {x}, MF_SQRT), 3, "sqrt(x)"},
      {mono(1, {x}, MF_ABS), 3, "|x|"},
      {mono(1, {x}, MF_LOG1P), 3, "ln(x + 1)"},
      {mono(1, {x}, MF_LOG10), 3, "log10(x)"},
      {mono(1, {x}, MF_RECIP), 3, "1/(x)"},
      {mono(1, {x}, MF_GE), 3, "f(x)"},
      {mono(2, {x}, MF_POW), 3, "(x)^2"},
      {mono(0.5, {x}, MF_POW), 3, "(x)^0.5"},
      {mono(-1, {x}, MF_POW), 3, "(x)^-1"},
      {mono(1, {x}, MF_POW), 3, "x"},
      {mono(2, {x}, MF_SIN), 3, "2*sin(x)"},
      {mono(-1, {x}, MF_EXP), 3, "-1*e^(x)"},
      {mono(5, {x}, MF_LT), 3, "f(x, 5)"},
      {mono(1, {x, y}, MF_MAX), 3, "max(x*y)"},
      {mono(1, {x}), 1, "real [lb, ub, val] = [-inf, +inf, 0.000000]"},
      // the exact test fails one ulp above 1, the tolerant one passes
      {mono(1 + 4.4e-16, {x}), 1, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m->toString(c.mode), c.text) << c.text;

  EXPECT_EQ(core::funText("x", 13), "atan(x)");
  EXPECT_EQ(core::funText("x", 22), "f(x)");
  EXPECT_EQ(core::funText("x", 99), "f(x)");
  try {
    mono(1, {})->toString(1);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "vector::_M_range_check: __n (which is 0) >= this->size() (which is 0)");
  }
}

TEST(Mono, ValuesFollowTheFunctionKinds) {
  auto x = var("x"), y = var("y");
  x->val = 0.5;
  y->val = 4;
  struct Case {
    MonoPtr m;
    double expected;
  };
  const Case cases[] = {
      {mono(3, {x, y}), 6},
      {mono(2, {x}, MF_SIN), 2 * std::sin(0.5)},
      {mono(2, {y}, MF_POW), 16},
      {mono(-1, {y}, MF_SGNPOW), 0.25},
      {mono(3, {y}, MF_RECIP), 0.75},
      {mono(1, {x, y}, MF_MAX), 4},
      {mono(1, {x, y}, MF_MIN), 0.5},
      {mono(3, {y}, MF_GT), 1},
      {mono(3, {y}, MF_LE), 0},
      {mono(1, {x}, MF_LOG1P), std::log1p(0.5)},
      {mono(1, {y}, MF_LOG2), 2},
      {mono(7, {y}, MF_IND_ONE), 0},
      {mono(1, {y}, MF_ATAN2), std::atan2(4, 1)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.m->value(), c.expected) << c.m->toString(3);
}

// Monomials made by makeMono share their thread's pool. Enough of them to
// span several of its blocks, each telling its own coefficient.
std::vector<MonoPtr> pooledMonos(const VarPtr& x, int n) {
  std::vector<MonoPtr> out;
  for (int i = 0; i < n; ++i) out.push_back(core::makeMono(i, x, MF_PRODUCT));
  return out;
}

bool wholeMonos(const std::vector<MonoPtr>& monos, const VarPtr& x, int from = 0) {
  for (std::size_t i = 0; i < monos.size(); ++i) {
    const Mono& m = *monos[i];
    if (m.coef != from + static_cast<double>(i) || m.numVars() != 1 || m.getVar(0) != x) return false;
  }
  return true;
}

TEST(MonoPool, MonomialsOutliveTheirThreadAndDieOnAnyThread) {
  const auto x = var("x");
  constexpr int kMany = 40000;
  // Made on a thread that ends before they are read and let go, part by part.
  std::vector<MonoPtr> made;
  std::thread([&] { made = pooledMonos(x, kMany); }).join();
  ASSERT_TRUE(wholeMonos(made, x));
  made.resize(kMany / 2);
  EXPECT_TRUE(wholeMonos(made, x));
  made.clear();
  EXPECT_EQ(x.use_count(), 1);

  // One thread's monomials let go on another, while the maker goes on: the
  // slots come back to the maker, the others unharmed.
  std::thread([&] {
    auto monos = pooledMonos(x, 3);
    Mono* const first = monos[0].get();
    std::thread([gone = std::move(monos[0])]() mutable { gone.reset(); }).join();
    auto again = core::makeMono(7, x, MF_EXP);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again->coef, 7);
    EXPECT_EQ(monos[1]->coef, 1);
    EXPECT_EQ(monos[2]->coef, 2);
  }).join();

  // Every monomial of a large pool gone, the pool lets its blocks go and
  // goes on making; one monomial still held keeps them all.
  std::thread([&] {
    auto monos = pooledMonos(x, kMany);
    MonoPtr kept = monos.back();
    monos.clear();
    EXPECT_EQ(kept->coef, kMany - 1);
    auto more = pooledMonos(x, kMany);
    EXPECT_TRUE(wholeMonos(more, x));
    kept.reset();
    more.clear();
    more = pooledMonos(x, 10);
    EXPECT_TRUE(wholeMonos(more, x));
    auto copy = more[3]->clone();
    EXPECT_EQ(copy->coef, 3);
    EXPECT_EQ(copy->getVar(0), x);
  }).join();
  EXPECT_EQ(x.use_count(), 1);

  // Monomials let go in order give back the memory of the blocks they
  // leave empty, which later monomials take again; a block with one still
  // held keeps its memory, and the held ones are unharmed.
  std::thread([&] {
    auto monos = pooledMonos(x, kMany);
    const Mono* first = monos[0].get();
    const auto* middle = reinterpret_cast<const unsigned char*>(monos[kMany / 2].get());
    const int keptAt[] = {1, kMany / 4, kMany - 2};
    std::vector<MonoPtr> kept;
    for (int i : keptAt) kept.push_back(monos[i]);
    for (MonoPtr& m : monos) m.reset();
    core::releaseMonoMemory(first, kMany);
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k]->coef, keptAt[k]);
#if defined(__linux__)
    const long page = sysconf(_SC_PAGESIZE);
    unsigned char resident = 1;
    const auto at = reinterpret_cast<uintptr_t>(middle) & ~static_cast<uintptr_t>(page - 1);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(at), 1, &resident), 0);
    EXPECT_EQ(resident & 1, 0);
#endif
    auto more = pooledMonos(x, kMany);
    EXPECT_TRUE(wholeMonos(more, x));
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k]->coef, keptAt[k]);
  }).join();
  EXPECT_EQ(x.use_count(), 1);

  // Held by a static object: let go at exit, after the thread's pool closed.
  static const MonoPtr held = core::makeMono(5, x, MF_PRODUCT);
  EXPECT_EQ(held->coef, 5);
}

}  // namespace
