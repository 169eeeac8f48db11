#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"
#include "Core/values/Exception.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::Bound;
using core::ConsPtr;
using core::ModelStore;
using core::Term;
using core::TermPtr;
using core::Var;
using core::VarPtr;
using testsupport::VerboseGuard;
using testsupport::Item;
using testsupport::term;
using testsupport::kMinusInf;
using testsupport::kPlusInf;

// Names of the variables of a constraint chain, in chain order.
std::vector<std::string> consChain(const core::Cons& c) {
  std::vector<std::string> out;
  for (const core::Nonzero* r = c.nzHead; r; r = r->nextInCons) out.push_back(r->var->name);
  return out;
}
std::vector<std::string> varChain(const Var& v) {
  std::vector<std::string> out;
  for (const core::Nonzero* r = v.consNzHead; r; r = r->nextInVar) out.push_back(r->cons->name);
  return out;
}

class StoreTest : public ::testing::Test {
 protected:
  core::Workspace ws{"m"};
  ModelStore& store = ws.store();
  VarPtr x = store.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
  VarPtr y = store.addVar("y", 0, kMinusInf, kPlusInf, 0, 0);

  ConsPtr addCons(const std::string& name, int boundType, const TermPtr& body, double lb,
                  double ub = 0) {
    store.addCons(ws, name, boundType, 0, body, lb, ub);
    return store.findCons(name);
  }
};

// Each constraint is found by its own name, whichever was made last: not
// by a name that the last one's begins or extends, and as replaced by name.
TEST_F(StoreTest, FindsEachConstraintByItsOwnName) {
  addCons("c1", 1, term({{1, {x}}}), 0);
  addCons("c10", 1, term({{1, {y}}}), 0);
  EXPECT_EQ(consChain(*store.findCons("c1")), (std::vector<std::string>{"x"}));
  EXPECT_EQ(consChain(*store.findCons("c10")), (std::vector<std::string>{"y"}));
  for (const char* absent : {"c", "c100", "c0", ""})
    EXPECT_EQ(store.findCons(absent), nullptr) << absent;
  addCons("c10", 1, term({{1, {x}}, {1, {y}}}), 0);
  EXPECT_EQ(consChain(*store.findCons("c10")), (std::vector<std::string>{"y", "x"}));
  addCons("c1", 1, term({{2, {y}}}), 0);
  EXPECT_EQ(consChain(*store.findCons("c1")), (std::vector<std::string>{"y"}));
  EXPECT_EQ(store.constraints.size(), 2u);
  store.constraints.clear();
  EXPECT_EQ(store.findCons("c1"), nullptr);
  addCons("c2", 1, term({{1, {x}}}), 0);
  EXPECT_EQ(store.findCons("c1"), nullptr);
  EXPECT_EQ(consChain(*store.findCons("c2")), (std::vector<std::string>{"x"}));
}

TEST_F(StoreTest, ChainsListNewestFirst) {
  auto c = addCons("c", 1, term({{2, {x}}, {3, {y}}}), 4);
  EXPECT_EQ(c->toString(), "3*y +2*x >= 4");
  EXPECT_EQ(consChain(*c), (std::vector<std::string>{"y", "x"}));
  auto d = addCons("d", 1, term({{1, {x}}}), 0);
  EXPECT_EQ(varChain(*x), (std::vector<std::string>{"d", "c"}));
  EXPECT_EQ(x->consNzCount, 2);
  EXPECT_EQ(c->nzCount, 2);
  EXPECT_EQ(store.findNonzero(*c, *x)->coef, 2);
  EXPECT_EQ(store.findNonzero(*d, *y), nullptr);
  EXPECT_EQ(store.consNzLive(), 3u);

  auto r = addCons("r", 3, term({{1, {x}}, {-1, {y}}}), 1, 2.5);
  EXPECT_EQ(r->toString(), "1 <= -y +x <= 2.5");
  EXPECT_EQ(r->sense, 3);
  EXPECT_EQ(addCons("e", 4, term({{1, {x}}}), 2, 2)->sense, 4);
  auto lbOnly = addCons("l", 1, term({{1, {x}}}), 5, 9);
  EXPECT_EQ(lbOnly->ub, 0);
  EXPECT_EQ(lbOnly->sense, 1);
}

TEST_F(StoreTest, CancellingCoefficientsLeaveNoRecord) {
  auto c0 = addCons("c0", 1, term({{1, {y}}}), 0);
  const uint32_t live = store.consNzLive();
  ws.setOption("presolve", "-1");  // level 3: merging happens in the records
  auto c = addCons("c", 1, term({{2, {x}}, {1, {y}}, {-2, {x}}}), 0);
  EXPECT_EQ(consChain(*c), (std::vector<std::string>{"y"}));
  EXPECT_EQ(x->consNzCount, 0);
  EXPECT_EQ(x->consNzHead, nullptr);
  EXPECT_EQ(c->nzCount, 1);
  EXPECT_EQ(store.consNzLive(), live + 1);
  EXPECT_EQ(varChain(*y), (std::vector<std::string>{"c", "c0"}));
}

// Short bodies are checked and looked at in one walk, long ones apart: on
// both sides a repeated variable merges into one record, and a monomial
// without a variable refuses the whole body wherever it stands.
TEST_F(StoreTest, BodiesMergeRepeatsAndRefuseMonomialsWithoutVariables) {
  std::vector<VarPtr> v;
  for (int i = 0; i < 10; ++i) v.push_back(store.addVar("v" + std::to_string(i), 0, kMinusInf, kPlusInf, 0, 0));
  std::vector<Item> longBody;
  for (int i = 0; i < 10; ++i) longBody.push_back({1.0 + i, {v[i]}});

  struct MergeCase {
    const char* name;
    std::vector<Item> body;
    const char* text;
  };
  std::vector<Item> longRepeat = longBody;
  longRepeat.push_back({-1, {v[0]}});
  for (const MergeCase& mc : std::vector<MergeCase>{
           {"distinct", {{1, {x}}, {2, {y}}}, "2*y +x >= 0"},
           {"repeat", {{1, {x}}, {1, {y}}, {2, {x}}}, "y +3*x >= 0"},
           {"repeatLast", {{1, {y}}, {4, {x}}, {-4, {x}}, {0, {x}}}, "y >= 0"},
           {"zeroDropped", {{0, {x}}, {1, {y}}}, "y >= 0"},
           {"longRepeat", longRepeat,
            "10*v9 +9*v8 +8*v7 +7*v6 +6*v5 +5*v4 +4*v3 +3*v2 +2*v1 >= 0"}}) {
    SCOPED_TRACE(mc.name);
    EXPECT_EQ(addCons(mc.name, 1, term(mc.body), 0)->toString(), mc.text);
  }

  struct BadCase {
    const char* name;
    std::vector<Item> body;
  };
  std::vector<Item> longBad = longBody;
  longBad.push_back({1, {}});
  // A long body's check of its variables ends at a repeat or a nonlinear
  // monomial; the monomials after it are still looked at.
  std::vector<Item> longBadAfterRepeat = longRepeat;
  longBadAfterRepeat.push_back({1, {}});
  std::vector<Item> longBadAfterNonlinear = longBody;
  longBadAfterNonlinear.insert(longBadAfterNonlinear.begin() + 3, Item{1, {x, y}});
  longBadAfterNonlinear.push_back({1, {y, VarPtr()}});
  std::vector<Item> longBadInside = longBody;
  longBadInside.insert(longBadInside.begin() + 2, Item{1, {}});
  const uint32_t live = store.consNzLive();
  for (const BadCase& bc : std::vector<BadCase>{
           {"first", {{1, {}}, {1, {x}}}},
           {"afterNonlinear", {{1, {x}, MF_EXP}, {1, {y}}, {1, {}}}},
           {"nullAfterNonlinear", {{1, {x}, MF_EXP}, {1, {VarPtr()}}}},
           {"afterRepeat", {{1, {x}}, {1, {x}}, {1, {VarPtr()}}}},
           {"nullFactor", {{1, {x}}, {1, {y, VarPtr()}}}},
           {"long", longBad},
           {"longAfterRepeat", longBadAfterRepeat},
           {"longAfterNonlinear", longBadAfterNonlinear},
           {"longInside", longBadInside}}) {
    SCOPED_TRACE(bc.name);
    const TermPtr body = term(bc.body);
    for (const char* what : {"constraint", "objective"}) {
      try {
        if (what[0] == 'c') {
          store.addCons(ws, "bad", 1, 0, body, 0, 0);
        } else {
          store.addObj("bad", body);
        }
        ADD_FAILURE() << what << ": no exception";
      } catch (const core::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("ValueError: ") + what + " bad: a monomial has no variable to stand on");
      }
    }
    EXPECT_FALSE(store.hasCons("bad"));
    EXPECT_FALSE(store.hasObj("bad"));
  }
  EXPECT_EQ(store.consNzLive(), live);
  EXPECT_EQ(store.objNzLive(), 0u);
}

TEST_F(StoreTest, RecordPoolGrowsByBlocks) {
  constexpr int kBlock = core::NonzeroPool::kBlockSize;
  std::vector<VarPtr> vars;
  for (int i = 0; i <= kBlock; ++i) vars.push_back(store.addVar("v" + std::to_string(i), 0, kMinusInf, kPlusInf, 0, 0));
  std::vector<Item> items;
  for (int i = 0; i < kBlock; ++i) items.push_back({1, {vars[i]}});
  addCons("big", 2, term(items), 0, 1);
  EXPECT_EQ(store.consNzBlockCount(), 1u);
  addCons("one", 2, term({{1, {vars[kBlock]}}}), 0, 1);
  EXPECT_EQ(store.consNzBlockCount(), 2u);
  EXPECT_EQ(store.consNzLive(), kBlock + 1u);
  EXPECT_EQ(store.consNzBlocks()->count, kBlock);
  // replacing the big row frees its records but keeps the blocks
  addCons("big", 2, term({{1, {vars[0]}}}), 0, 1);
  EXPECT_EQ(store.consNzLive(), 2u);
  EXPECT_EQ(store.consNzBlockCount(), 2u);
  // Every record of both blocks, given back or never used, is handed out
  // before a third block is made.
  addCons("again", 2, term(items), 0, 1);
  addCons("fill", 2, term(std::vector<Item>(items.begin(), items.begin() + kBlock - 2)), 0, 1);
  EXPECT_EQ(store.consNzLive(), 2u * kBlock);
  EXPECT_EQ(store.consNzBlockCount(), 2u);
  addCons("over", 2, term({{1, {vars[kBlock]}}}), 0, 1);
  EXPECT_EQ(store.consNzBlockCount(), 3u);
  EXPECT_EQ(consChain(*store.findCons("fill")).size(), kBlock - 2u);
  EXPECT_EQ(varChain(*vars[0]), (std::vector<std::string>{"fill", "again", "big"}));
}

// A variable's chain stays whole however its records go: many links (more
// than one batch of back links), a chain shared with a second store's
// records, and removals in the middle, at either end, record by record, by
// replacement and by the second store's end. After every step each chain
// lists exactly the constraints still holding the variable, newest first.
TEST_F(StoreTest, ChainsStayWholeUnderEveryWayOfRemoval) {
  std::vector<std::string> xs, ys;  // expected chains, newest first
  auto expectChains = [&](const char* step) {
    EXPECT_EQ(varChain(*x), xs) << step;
    EXPECT_EQ(varChain(*y), ys) << step;
    EXPECT_EQ(x->consNzCount, static_cast<int32_t>(xs.size())) << step;
    EXPECT_EQ(y->consNzCount, static_cast<int32_t>(ys.size())) << step;
  };
  auto drop = [](std::vector<std::string>& chain, const std::string& name) {
    auto it = std::find(chain.begin(), chain.end(), name);
    if (it != chain.end()) chain.erase(it);
  };
  auto name = [](int i) { return "c" + std::to_string(i); };
  for (int i = 0; i < 700; ++i) {
    addCons(name(i), 1, term({{1, {x}}, {2, {y}}}), 0);
    xs.insert(xs.begin(), name(i));
    ys.insert(ys.begin(), name(i));
  }
  expectChains("built");

  // every seventh record of x's chain, from its middle outwards
  for (int i = 350, step = 7; i >= 0 && i < 700; i += step, step = -step - (step > 0 ? 7 : -7)) {
    store.removeNonzero(store.findNonzero(*store.findCons(name(i)), *x));
    drop(xs, name(i));
  }
  expectChains("middle");
  // the newest and the oldest of y's
  for (int i : {699, 0, 698, 1}) {
    store.removeNonzero(store.findNonzero(*store.findCons(name(i)), *y));
    drop(ys, name(i));
  }
  expectChains("ends");

  // A second store links x and y too: the chains now hold records of two
  // pools, interleaved with more of this store's.
  {
    core::Workspace other{"o"};
    ModelStore& second = other.store();
    for (int i = 0; i < 300; ++i) {
      const std::string mine = "d" + std::to_string(i);
      addCons(mine, 1, term({{1, {x}}, {1, {y}}}), 0);
      xs.insert(xs.begin(), mine);
      ys.insert(ys.begin(), mine);
      if (i % 3 == 0) {
        const std::string theirs = "e" + std::to_string(i);
        second.addCons(other, theirs, 1, 0, term({{1, {x}}, {1, {y}}}), 0, 0);
        xs.insert(xs.begin(), theirs);
        ys.insert(ys.begin(), theirs);
      }
    }
    expectChains("shared");
    // records of both stores, one by one, and whole rows by replacement
    for (int i = 0; i < 300; i += 9) {
      const std::string theirs = "e" + std::to_string(i);
      second.removeNonzero(second.findNonzero(*second.findCons(theirs), *x));
      drop(xs, theirs);
      const std::string mine = "d" + std::to_string(i + 1);
      store.removeNonzero(store.findNonzero(*store.findCons(mine), *y));
      drop(ys, mine);
    }
    expectChains("shared, record by record");
    for (int i = 2; i < 300; i += 5) {
      const std::string mine = "d" + std::to_string(i);
      addCons(mine, 1, term({{1, {y}}}), 0);
      drop(xs, mine);
      drop(ys, mine);
      ys.insert(ys.begin(), mine);
    }
    expectChains("shared, replaced");
  }
  // The second store's end takes its records out of the shared chains.
  auto theirs = [](const std::string& n) { return n[0] == 'e'; };
  xs.erase(std::remove_if(xs.begin(), xs.end(), theirs), xs.end());
  ys.erase(std::remove_if(ys.begin(), ys.end(), theirs), ys.end());
  expectChains("second store gone");
  // and this store's rows can still all go, oldest first
  const std::vector<std::string> rows(xs.rbegin(), xs.rend());
  for (const std::string& row : rows) {
    addCons(row, 1, term({{1, {y}}}), 0);
    drop(ys, row);
    ys.insert(ys.begin(), row);
  }
  xs.clear();
  expectChains("all replaced");
}

TEST_F(StoreTest, ReplacingByNameUnlinksAndKeepsTheIndex) {
  addCons("a", 1, term({{1, {y}}}), 0);
  auto old = addCons("c", 1, term({{1, {x}}, {1, {y}}}), 0);
  auto fresh = addCons("c", 1, term({{5, {x}}}), 0);
  EXPECT_EQ(fresh->index, old->index);
  EXPECT_EQ(store.constraints.size(), 2u);
  EXPECT_EQ(varChain(*x), (std::vector<std::string>{"c"}));
  EXPECT_EQ(x->consNzHead->cons, fresh.get());
  EXPECT_EQ(varChain(*y), (std::vector<std::string>{"a"}));
  EXPECT_EQ(old->nzCount, 0);
  EXPECT_EQ(store.consNzLive(), 2u);

  auto o1 = store.addObj("o", term({{1, {x}}}));
  auto o2 = store.addObj("o", term({{2, {y}}}));
  EXPECT_EQ(o2->index, o1->index);
  EXPECT_EQ(x->objNzCount, 0);
  EXPECT_EQ(x->objCoef(), 0);
  EXPECT_EQ(y->objCoef(), 2);

  auto v2 = store.makeVar("x");
  EXPECT_EQ(v2->index, x->index);
  EXPECT_NE(store.variables.at("x"), x);
  EXPECT_EQ(x->consNzCount, 1);  // the old variable stays valid for its holders
}

// A renamed variable stays filed, and ordered, under the name it was made
// with, even when its new name is another variable's or sorts elsewhere;
// making a variable of that first name replaces it.
TEST_F(StoreTest, RenamedVariablesKeepTheirPlace) {
  VarPtr a = store.makeVar("a");
  VarPtr c = store.makeVar("c");
  a->rename("zz");
  c->rename("y");
  x->rename("a");
  auto filed = [&] {
    std::vector<std::string> out;
    for (const auto& [key, v] : store.variables) out.push_back(key + ":" + v->name);
    return out;
  };
  EXPECT_EQ(filed(), (std::vector<std::string>{"a:zz", "c:y", "x:a", "y:y"}));
  EXPECT_EQ(store.variables.at("a"), a);
  EXPECT_EQ(store.variables.at("c"), c);
  EXPECT_EQ(store.variables.at("x"), x);
  EXPECT_EQ(store.variables.at("y"), y);
  EXPECT_EQ(store.variables.count("zz"), 0u);
  // entries made after the renames sort among the first names
  VarPtr b = store.makeVar("b");
  EXPECT_EQ(filed(), (std::vector<std::string>{"a:zz", "b:b", "c:y", "x:a", "y:y"}));
  VarPtr again = store.makeVar("a");
  EXPECT_EQ(again->index, a->index);
  EXPECT_EQ(store.variables.at("a"), again);
  EXPECT_EQ(a->name, "zz");
  EXPECT_EQ(filed(), (std::vector<std::string>{"a:a", "b:b", "c:y", "x:a", "y:y"}));
  // a copy of the map files them the same way
  const core::NameMap<Var> copy = store.variables;
  EXPECT_EQ(copy.at("c"), c);
  EXPECT_TRUE(copy == store.variables);
}

TEST(StoreLifetime, ConstraintOutlivesItsStore) {
  ConsPtr kept;
  core::ObjPtr obj;
  {
    core::Workspace ws("m");
    auto& s = ws.store();
    auto x = s.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
    auto y = s.addVar("y", 0, kMinusInf, kPlusInf, 0, 0);
    x->val = 2;
    y->val = 5;
    s.addCons(ws, "c", 1, 0, term({{2, {x}}, {3, {y}}, {1, {x, y}}}), 4, 0);
    kept = s.findCons("c");
    obj = s.addObj("o", term({{1, {x}}, {1, {y}, MF_SIN}}, 5));
  }
  EXPECT_DOUBLE_EQ(kept->bodyValue(), 4 + 15 + 10);
  EXPECT_EQ(kept->toString(), "x*y +3*y +2*x >= 4");
  EXPECT_DOUBLE_EQ(obj->value(), 2 + std::sin(5.0) + 5);
  kept.reset();  // the last holder: the records go back and everything is freed
  obj.reset();
}

TEST(StoreLifetime, LargeModelBuildsAndFreesCleanly) {
  // Run under the sanitizer build, this shows no leak and no stale link.
  core::Workspace ws("m");
  auto& s = ws.store();
  const int n = 10000;
  std::vector<VarPtr> vars;
  for (int i = 0; i < n; ++i) vars.push_back(s.addVar("x" + std::to_string(i), 0, {0, 0}, {0, 1}, 0, 0));
  for (int i = 0; i < n; ++i) {
    auto t = term({{1, {vars[i]}}, {2, {vars[(i + 1) % n]}}, {3, {vars[(i + 7) % n]}}});
    s.addCons(ws, "c" + std::to_string(i), 2, 0, t, 0, 10);
  }
  EXPECT_EQ(s.consNzLive(), 3u * n);
  EXPECT_EQ(s.constraints.size(), static_cast<size_t>(n));
  EXPECT_EQ(vars[5]->consNzCount, 3);
  ConsPtr one = s.findCons("c17");
  s.addCons(ws, "c17", 2, 0, term({{1, {vars[0]}}}), 0, 1);
  EXPECT_EQ(s.consNzLive(), 3u * n - 2);
}

// Records come from regions that double in size; constraints kept from the
// first and from the last (largest) region still read their records after
// the store is gone, and the regions go with the last of them.
TEST(StoreLifetime, RecordsOfEveryRegionOutliveTheStore) {
  ConsPtr first, last;
  {
    core::Workspace ws("m");
    auto& s = ws.store();
    const int n = 50 * core::NonzeroPool::kBlockSize;  // 150 blocks of records: regions of 1, 2, ..., 64 and 128 blocks
    std::vector<VarPtr> vars;
    for (int i = 0; i < n; ++i) {
      vars.push_back(s.addVar("x" + std::to_string(i), 0, {0, 0}, {0, 1}, 0, 0));
      vars.back()->val = i;
    }
    for (int i = 0; i < n; ++i) {
      auto t = term({{1, {vars[i]}}, {2, {vars[(i + 1) % n]}}, {-3, {vars[(i + 7) % n]}}});
      s.addCons(ws, "c" + std::to_string(i), 2, 0, t, 0, 10);
    }
    EXPECT_EQ(s.consNzBlockCount(), 150u);
    first = s.findCons("c0");
    last = s.findCons("c" + std::to_string(n - 1));
  }
  EXPECT_DOUBLE_EQ(first->bodyValue(), 0 + 2 * 1 - 3 * 7);
  const int n = 50 * core::NonzeroPool::kBlockSize;
  EXPECT_DOUBLE_EQ(last->bodyValue(), n - 1 + 2 * 0 - 3 * 6);
  EXPECT_EQ(last->toString(), "-3*x6 +2*x0 +x" + std::to_string(n - 1) + " <= 10");
  first.reset();
  last.reset();
}

// Constraints kept among rows that die with the store, the dying rows'
// records spread over every region of the pool: the dying rows' records
// leave the chains of the variables they share with the kept rows, wherever
// in the pool they lie, and only the kept rows' records stay live. Kept rows
// sit at the ends of regions and on either side of a boundary between two.
TEST(StoreLifetime, KeptRowsAmongDyingRowsOfEveryRegion) {
  // Two records a row: 100 blocks, in regions of 1, 2, 4, ..., 64 blocks.
  // A block holds an odd number of records: the rows at the ends of the
  // regions lie across two blocks.
  constexpr int kBlock = core::NonzeroPool::kBlockSize;
  const int n = 50 * kBlock;
  const int kept[] = {0,  kBlock / 2,      kBlock / 2 + 1, 3 * kBlock / 2, 3 * kBlock / 2 + 1,
                      15 * kBlock / 2, 63 * kBlock / 2, n - 1};
  const int width = 5;
  std::vector<VarPtr> vars;
  std::vector<ConsPtr> rows;
  {
    core::Workspace ws("m");
    auto& s = ws.store();
    for (int k = 0; k < width; ++k) vars.push_back(s.addVar("x" + std::to_string(k), 0, {0, 0}, {0, 1}, 0, 0));
    for (int i = 0; i < n; ++i)
      s.addCons(ws, "c" + std::to_string(i), 2, 0,
                term({{1, {vars[i % width]}}, {2, {vars[(i + 2) % width]}}}), 0, 10);
    EXPECT_EQ(s.consNzBlockCount(), 100u);
    for (int i : kept) rows.push_back(s.findCons("c" + std::to_string(i)));
  }
  EXPECT_EQ(rows.front()->pool->live(), 2 * std::size(kept));
  for (int k = 0; k < width; ++k) {
    SCOPED_TRACE(vars[k]->name);
    // Newest first: the kept rows naming the variable, from the last back.
    std::vector<std::string> expected;
    for (auto it = std::rbegin(kept); it != std::rend(kept); ++it)
      if (*it % width == k || (*it + 2) % width == k) expected.push_back("c" + std::to_string(*it));
    EXPECT_EQ(varChain(*vars[k]), expected);
    EXPECT_EQ(vars[k]->consNzCount, static_cast<int32_t>(expected.size()));
  }
  for (std::size_t j = 0; j < rows.size(); ++j)
    EXPECT_EQ(consChain(*rows[j]), (std::vector<std::string>{vars[(kept[j] + 2) % width]->name,
                                                             vars[kept[j] % width]->name}));
}

// What a caller keeps stays whole after its store is gone, whether the
// store releases its records in bulk (nothing else holds a constraint) or
// one by one (a kept constraint, a variable shared with another store, a
// chain emptied and refilled from another store). Run under the sanitizer
// build, any record or variable left dangling shows as a use after free.
TEST(StoreLifetime, KeptEntitiesSurviveTheStore) {
  struct Kept {
    VarPtr x, y;
    ConsPtr c;
    core::ObjPtr o;
    std::unique_ptr<core::Workspace> other;  // a second store, outliving the first
  };
  struct Case {
    const char* what;
    std::function<void(Kept&, core::Workspace&)> keep;
    std::function<void(Kept&)> check;
  };
  const Case cases[] = {
      {"a variable: its chains empty",
       [](Kept& k, core::Workspace& ws) { k.x = ws.store().variables.at("x"); },
       [](Kept& k) {
         EXPECT_EQ(k.x->consNzHead, nullptr);
         EXPECT_EQ(k.x->consNzCount, 0);
         EXPECT_EQ(k.x->objNzHead, nullptr);
         EXPECT_EQ(k.x->objCoef(), 0);
         EXPECT_EQ(k.x->name, "x");
       }},
      {"a constraint: its records and their variables",
       [](Kept& k, core::Workspace& ws) { k.c = ws.store().findCons("c"); },
       [](Kept& k) {
         EXPECT_EQ(consChain(*k.c), (std::vector<std::string>{"y", "x"}));
         EXPECT_EQ(k.c->toString(), "3*y +2*x >= 4");
         EXPECT_EQ(varChain(*k.c->nzHead->var), (std::vector<std::string>{"c"}));
       }},
      {"a variable and a constraint",
       [](Kept& k, core::Workspace& ws) {
         k.x = ws.store().variables.at("x");
         k.c = ws.store().findCons("c");
       },
       [](Kept& k) {
         EXPECT_EQ(varChain(*k.x), (std::vector<std::string>{"c"}));
         EXPECT_EQ(k.x->consNzCount, 1);
         EXPECT_EQ(k.x->objNzCount, 0);
       }},
      {"a constraint between rows that die, sharing their variables",
       [](Kept& k, core::Workspace& ws) {
         auto& s = ws.store();
         k.x = s.variables.at("x");
         k.y = s.variables.at("y");
         for (int i = 0; i < 1500; ++i)  // their records in two blocks
           s.addCons(ws, "g" + std::to_string(i), 1, 0, term({{1, {k.x}}, {2, {k.y}}}), 0, 0);
         k.c = s.findCons("e");
       },
       [](Kept& k) {
         EXPECT_EQ(varChain(*k.y), (std::vector<std::string>{"e"}));
         EXPECT_EQ(k.y->consNzCount, 1);
         EXPECT_EQ(k.x->consNzHead, nullptr);
         EXPECT_EQ(k.x->consNzCount, 0);
         EXPECT_EQ(k.c->exprString(), "y");
       }},
      {"the objective",
       [](Kept& k, core::Workspace& ws) { k.o = ws.store().findObj("o"); },
       [](Kept& k) {
         EXPECT_EQ(k.o->toString(), "minimize 5*y +x");
         EXPECT_EQ(k.o->variables().size(), 2u);
       }},
      {"a variable replaced by name, kept by the constraint alone",
       [](Kept& k, core::Workspace& ws) {
         ws.store().makeVar("x");
         k.c = ws.store().findCons("c");
       },
       [](Kept& k) {
         EXPECT_EQ(k.c->nzHead->nextInCons->var->name, "x");
         EXPECT_EQ(k.c->exprString(), "3*y +2*x");
       }},
      {"a variable replaced by name before its first record, named by a kept row",
       [](Kept& k, core::Workspace& ws) {
         auto& s = ws.store();
         VarPtr z = s.makeVar("z");
         s.makeVar("z");
         s.addCons(ws, "f", 1, 0, term({{4, {z}}}), 0, 0);
         k.c = s.findCons("f");
       },
       [](Kept& k) {
         EXPECT_EQ(k.c->exprString(), "4*z");
         EXPECT_EQ(varChain(*k.c->nzHead->var), (std::vector<std::string>{"f"}));
       }},
      {"a variable replaced by name before its first record, kept alone",
       [](Kept& k, core::Workspace& ws) {
         auto& s = ws.store();
         k.x = s.makeVar("z");
         s.makeVar("z");
         s.addCons(ws, "f", 1, 0, term({{4, {k.x}}}), 0, 0);
         s.addObj("o", term({{2, {k.x}}}));
       },
       [](Kept& k) {
         EXPECT_EQ(k.x->consNzHead, nullptr);
         EXPECT_EQ(k.x->consNzCount, 0);
         EXPECT_EQ(k.x->objNzHead, nullptr);
         EXPECT_EQ(k.x->objNzCount, 0);
       }},
      {"a variable in the rows of two stores",
       [](Kept& k, core::Workspace& ws) {
         k.other = std::make_unique<core::Workspace>("other");
         VarPtr x = ws.store().variables.at("x");
         k.other->store().addCons(*k.other, "d", 1, 0, term({{7, {x}}}), 1, 0);
         k.x = x;
       },
       [](Kept& k) {
         EXPECT_EQ(varChain(*k.x), (std::vector<std::string>{"d"}));
         k.other.reset();
         EXPECT_EQ(k.x->consNzHead, nullptr);
       }},
      {"a variable in many rows of two stores",
       [](Kept& k, core::Workspace& ws) {
         VarPtr x = ws.store().variables.at("x");
         k.other = std::make_unique<core::Workspace>("other");
         k.other->store().addCons(*k.other, "d", 1, 0, term({{7, {x}}}), 1, 0);
         for (int i = 0; i < 1500; ++i)  // records in two blocks of the first store
           ws.store().addCons(ws, "g" + std::to_string(i), 1, 0, term({{1, {x}}}), 0, 0);
         k.x = x;
       },
       [](Kept& k) {
         EXPECT_EQ(varChain(*k.x), (std::vector<std::string>{"d"}));
         EXPECT_EQ(k.x->consNzCount, 1);
       }},
      {"a chain emptied, then filled from another store",
       [](Kept& k, core::Workspace& ws) {
         VarPtr x = ws.store().variables.at("x");
         ws.store().addCons(ws, "c", 1, 0, term({{3, {ws.store().variables.at("y")}}}), 4, 0);
         k.other = std::make_unique<core::Workspace>("other");
         k.other->store().addCons(*k.other, "d", 1, 0, term({{7, {x}}}), 1, 0);
         k.x = x;
       },
       [](Kept& k) {
         EXPECT_EQ(varChain(*k.x), (std::vector<std::string>{"d"}));
         EXPECT_EQ(k.x->consNzCount, 1);
         k.other.reset();
         EXPECT_EQ(k.x->consNzCount, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Kept kept;
    {
      core::Workspace ws("m");
      auto& s = ws.store();
      auto x = s.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
      auto y = s.addVar("y", 0, kMinusInf, kPlusInf, 0, 0);
      s.addCons(ws, "c", 1, 0, term({{2, {x}}, {3, {y}}}), 4, 0);
      s.addCons(ws, "e", 2, 0, term({{1, {y}}}), 0, 9);
      s.addObj("o", term({{1, {x}}, {5, {y}}}));
      c.keep(kept, ws);
    }
    c.check(kept);
  }
}

// The store's variables, constraints and objectives share memory the store
// hands out itself. What a caller keeps stays whole however the store goes
// and in whatever order the kept entities go after it, on whatever thread;
// a slot is handed out again only once nothing holds its entity. Run under
// the sanitizer build, a slot reused or freed too early shows as a use
// after free or as changed contents.
TEST(StoreLifetime, PooledEntitiesOutliveTheStoreInAnyOrder) {
  struct Kept {
    VarPtr v;
    ConsPtr c;
    core::ObjPtr o;
    std::vector<VarPtr> many;  // from several blocks of the pool
  };
  auto check = [](const Kept& k) {
    EXPECT_EQ(k.v->name, "x");
    EXPECT_EQ(k.c->toString(), "3*y +2*x >= 4");
    EXPECT_EQ(k.o->toString(), "minimize 5*y +x");
    for (std::size_t i = 0; i < k.many.size(); ++i)
      ASSERT_EQ(k.many[i]->name, "m" + std::to_string(i * 97));
  };
  using Release = std::function<void(Kept&)>;
  const Release v = [](Kept& k) { k.v.reset(); };
  const Release c = [](Kept& k) { k.c.reset(); };
  const Release o = [](Kept& k) { k.o.reset(); };
  const Release many = [](Kept& k) { k.many.clear(); };
  const Release elsewhere = [](Kept& k) {
    std::thread([&k] {
      k.many.clear();
      k.c.reset();
    }).join();
  };
  struct Case {
    const char* what;
    std::vector<Release> order;
  };
  const Case cases[] = {
      {"variable, constraint, objective, the rest", {v, c, o, many}},
      {"objective, constraint, variable, the rest", {o, c, v, many}},
      {"constraint, the rest, variable, objective", {c, many, v, o}},
      {"the rest, objective, variable, constraint", {many, o, v, c}},
      {"on another thread, then the others", {elsewhere, o, v}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    Kept k;
    {
      core::Workspace ws("m");
      auto& s = ws.store();
      for (int i = 0; i < 5000; ++i) {
        VarPtr m = s.makeVar("m" + std::to_string(i));
        if (i % 97 == 0) k.many.push_back(m);
      }
      auto x = s.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
      auto y = s.addVar("y", 0, kMinusInf, kPlusInf, 0, 0);
      s.addCons(ws, "c", 1, 0, term({{2, {x}}, {3, {y}}}), 4, 0);
      s.addObj("o", term({{1, {x}}, {5, {y}}}));
      k.v = x;
      k.c = s.findCons("c");
      k.o = s.findObj("o");
    }
    check(k);
    for (const Release& release : cs.order) {
      release(k);
      if (k.v && k.c && k.o) check(k);
      if (k.v) {
        EXPECT_EQ(k.v->name, "x");
      }
      if (k.o) {
        EXPECT_EQ(k.o->nzCount, 2);
      }
    }
  }
}

// The quadratic terms of a constraint the store made live in a block of the
// store's memory; one made elsewhere keeps its own, and so do the terms of a
// row longer than the block holds or grown after the store made it. Either
// stays whole while its constraint is held, after the store is gone and on
// whatever thread the constraint goes; the store releases the constraints it
// alone holds, with their blocks, and the variables their terms name. Run
// under the sanitizer build, a block freed too early or twice, or kept too
// long, shows.
TEST(StoreLifetime, QuadraticTermsLiveAsLongAsTheirConstraint) {
  struct Case {
    const char* what;
    bool otherThread;
  };
  for (const Case cs : {Case{"released here", false}, Case{"released on another thread", true}}) {
    SCOPED_TRACE(cs.what);
    ConsPtr kept, replaced, longRow, grown;
    std::shared_ptr<core::Cons> own = std::make_shared<core::Cons>("own");
    VarPtr weighed, u;
    core::VarSetPtr keptSet;
    {
      core::Workspace ws("m");
      auto& s = ws.store();
      auto x = s.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
      auto y = s.addVar("y", 0, kMinusInf, kPlusInf, 0, 0);
      weighed = s.addVar("w", 0, kMinusInf, kPlusInf, 0, 0);
      x->val = 2;
      y->val = 3;
      weighed->val = 4;
      // Many rows with squares, most released with the store.
      for (int i = 0; i < 3000; ++i)
        s.addCons(ws, "q" + std::to_string(i), 2, 0, term({{1, {x, x}}, {-1, {weighed, weighed}}}), 0, 0);
      s.addCons(ws, "k", 1, 0, term({{2, {x, y}}, {1, {y, y}}, {1, {x}}}), 1, 0);
      kept = s.findCons("k");
      s.addCons(ws, "r", 2, 0, term({{5, {weighed, x}}}), 0, 7);
      replaced = s.findCons("r");
      s.addCons(ws, "r", 2, 0, term({{1, {y}}}), 0, 7);
      // The store's block after a replaced one went back, here while the store lives.
      s.addCons(ws, "q0", 2, 0, term({{3, {y, weighed}}}), 0, 1);
      EXPECT_EQ(s.findCons("q0")->toString(), "3*y*w <= 1");
      own->addQuadTerm(x, y, 6);
      own->setIis(2);
      kept->setIis(1);
      u = s.addVar("u", 0, kMinusInf, kPlusInf, 0, 0);
      u->val = 5;
      s.addCons(ws, "long", 2, 0,
                term({{1, {x, x}}, {2, {x, y}}, {3, {y, y}}, {4, {x, u}}, {5, {y, u}}, {6, {u, u}}}), 0, 0);
      longRow = s.findCons("long");
      s.addCons(ws, "g", 2, 0, term({{1, {u, x}}}), 0, 0);
      grown = s.findCons("g");
      grown->addQuadTerm(u, y, 7);
      grown->addQuadTerm(x, x, 8);
      // A writer's variable set, made beside the block in the store's memory.
      kept->startVarSet(2);
      kept->collectVars(false);
      keptSet = kept->varSet();
    }
    EXPECT_EQ(kept->toString(), "2*x*y +y*y +x >= 1");
    EXPECT_DOUBLE_EQ(kept->bodyValue(), 12 + 9 + 2);
    EXPECT_EQ(kept->iis(), 1);
    EXPECT_EQ(replaced->quadTerms().size(), 1u);
    EXPECT_DOUBLE_EQ(replaced->bodyValue(), 5 * 4 * 2);
    EXPECT_DOUBLE_EQ(own->bodyValue(), 6 * 2 * 3);
    EXPECT_EQ(own->iis(), 2);
    ASSERT_EQ(longRow->quadTerms().size(), 6u);
    EXPECT_EQ(longRow->quadTerms()[5].coef, 6);
    EXPECT_DOUBLE_EQ(longRow->bodyValue(), 4 + 2 * 6 + 3 * 9 + 4 * 10 + 5 * 15 + 6 * 25);
    ASSERT_EQ(grown->quadTerms().size(), 3u);
    EXPECT_EQ(grown->quadTerms()[0].toString(), "u*x");
    EXPECT_DOUBLE_EQ(grown->bodyValue(), 5 * 2 + 7 * 5 * 3 + 8 * 2 * 2);
    // Only the held rows name the variables now.
    EXPECT_EQ(weighed.use_count(), 2);
    EXPECT_EQ(u.use_count(), 1 + 4 + 2);
    std::string names;
    for (const VarPtr& v : *keptSet) names += v->name;
    EXPECT_EQ(names, "xy");
    // With the store gone, a set is made on its own.
    grown->startVarSet(1);
    grown->collectVars(false);
    names.clear();
    for (const VarPtr& v : *grown->varSet()) names += v->name;
    EXPECT_EQ(names, "uxy");
    auto release = [&] {
      kept.reset();
      own.reset();
      replaced.reset();
      longRow.reset();
      grown.reset();
      keptSet.reset();
    };
    if (cs.otherThread) {
      std::thread(release).join();
    } else {
      release();
    }
    EXPECT_EQ(weighed.use_count(), 1);
    EXPECT_EQ(weighed->name, "w");
    EXPECT_EQ(u.use_count(), 1);
  }
}

// At its end the store lets the quadratic rows it alone holds go before its
// variables, and their terms' variables go with the variables: whatever the
// number of rows per variable, whether the rows name variables made long
// before or after them, of its map, of no map (replaced by name) or of
// another store, every variable is released once nothing holds it, a row
// kept by a caller keeps its terms, and a variable kept by a caller stays
// whole and is held by nothing else. Run under the sanitizer build, a
// variable released too early or twice shows too.
TEST(StoreLifetime, QuadraticRowsGoWithTheVariablesTheyName) {
  struct Case {
    const char* what;
    int rows;        // quadratic rows over the early variables
    int laterVars;   // variables made after the rows
    bool keepRow;    // a caller keeps one of the rows
  };
  const Case cases[] = {
      {"many rows over few variables", 700, 0, false},
      {"few rows among many later variables", 40, 2000, false},
      {"a kept row among many", 700, 10, true},
      {"a kept row among later variables", 40, 2000, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    core::Workspace other("other");
    VarPtr foreign = other.store().addVar("f", 0, kMinusInf, kPlusInf, 0, 0);
    VarPtr keptVar;
    ConsPtr keptRow;
    std::weak_ptr<Var> mapOnly, rowsOnly, indicator, late;
    {
      core::Workspace ws("m");
      auto& s = ws.store();
      keptVar = s.addVar("k", 0, kMinusInf, kPlusInf, 0, 0);
      VarPtr x = s.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
      VarPtr z = s.makeVar("z");
      VarPtr b = s.addVar("b", 2, {0, 0}, {0, 1}, 0, 0);
      x->val = 3;
      keptVar->val = 2;
      mapOnly = x;
      rowsOnly = z;
      indicator = b;
      for (int i = 0; i < cs.rows; ++i) {
        const std::string name = "q" + std::to_string(i);
        s.addCons(ws, name, 2, 0, term({{1, {x, x}}, {2, {keptVar, z}}, {-1, {foreign, x}}}), 0, 1);
        if (i % 7 == 0) s.findCons(name)->setIndicator(b, true);
      }
      // The name z now is another variable's: only the rows hold the first.
      s.makeVar("z");
      for (int i = 0; i < cs.laterVars; ++i) s.makeVar("v" + std::to_string(i));
      VarPtr last = s.addVar("last", 0, kMinusInf, kPlusInf, 0, 0);
      late = last;
      s.addCons(ws, "tail", 2, 0, term({{1, {last, x}}, {1, {keptVar, keptVar}}}), 0, 1);
      if (cs.keepRow) keptRow = s.findCons("q1");
      EXPECT_EQ(keptVar.use_count(), 1 + 1 + cs.rows + 2);
      EXPECT_EQ(foreign.use_count(), 1 + 1 + cs.rows);
      EXPECT_FALSE(rowsOnly.expired());
    }
    EXPECT_TRUE(late.expired());
    EXPECT_EQ(foreign.use_count(), 1 + 1 + (cs.keepRow ? 1 : 0));
    EXPECT_EQ(keptVar.use_count(), 1 + (cs.keepRow ? 1 : 0));
    EXPECT_EQ(keptVar->name, "k");
    if (cs.keepRow) {
      // The kept row's variables live on with it.
      EXPECT_FALSE(mapOnly.expired());
      EXPECT_FALSE(rowsOnly.expired());
      EXPECT_TRUE(indicator.expired());
      ASSERT_EQ(keptRow->quadTerms().size(), 3u);
      EXPECT_DOUBLE_EQ(keptRow->bodyValue(), 9);
      keptRow.reset();
    }
    EXPECT_TRUE(mapOnly.expired());
    EXPECT_TRUE(rowsOnly.expired());
    EXPECT_TRUE(indicator.expired());
    EXPECT_EQ(foreign.use_count(), 2);
    EXPECT_EQ(keptVar.use_count(), 1);
  }
  // A store of no variables, its rows naming another store's alone.
  core::Workspace other("other");
  VarPtr f = other.store().addVar("f", 0, kMinusInf, kPlusInf, 0, 0);
  {
    core::Workspace ws("m");
    for (int i = 0; i < 50; ++i)
      ws.store().addCons(ws, "q" + std::to_string(i), 2, 0, term({{1, {f, f}}}), 0, 1);
    EXPECT_EQ(f.use_count(), 2 + 2 * 50);
  }
  EXPECT_EQ(f.use_count(), 2);
}

// An entity replaced by name stays whole while a caller holds it, and its
// memory goes to a new entity of the store only once nothing does.
TEST(StoreLifetime, ReplacedEntitiesKeepTheirMemoryWhileHeld) {
  core::Workspace ws("m");
  auto& s = ws.store();
  VarPtr oldX = s.makeVar("x");
  VarPtr w = s.makeVar("w");
  s.addCons(ws, "c", 1, 0, term({{2, {oldX}}}), 1, 0);
  s.addObj("o", term({{3, {oldX}}}));

  // Held: the replacements and later entities take other memory. (The rows
  // are replaced first, so that no record keeps the old variable.)
  ConsPtr oldC = s.findCons("c");
  core::ObjPtr oldO = s.findObj("o");
  s.addCons(ws, "c", 1, 0, term({{4, {w}}}), 1, 0);
  s.addObj("o", term({{5, {w}}}));
  VarPtr newX = s.makeVar("x");
  const void* heldAt[] = {oldX.get(), oldC.get(), oldO.get()};
  VarPtr v2 = s.makeVar("v2");
  ConsPtr c2 = s.makeCons("c2");
  core::ObjPtr o2 = s.makeObj("o2");
  for (const void* made : {static_cast<const void*>(newX.get()), static_cast<const void*>(v2.get()),
                           static_cast<const void*>(s.findCons("c").get()),
                           static_cast<const void*>(c2.get()),
                           static_cast<const void*>(s.findObj("o").get()),
                           static_cast<const void*>(o2.get())})
    for (const void* held : heldAt) EXPECT_NE(made, held);
  EXPECT_EQ(oldX->name, "x");
  EXPECT_EQ(oldC->name, "c");
  EXPECT_EQ(oldC->lowerBound(), 1);
  EXPECT_EQ(oldO->name, "o");

  // Let go: the next entity of its kind takes the memory back.
  oldX.reset();
  EXPECT_EQ(s.makeVar("v3").get(), heldAt[0]);
  oldC.reset();
  EXPECT_EQ(s.makeCons("c3").get(), heldAt[1]);
  oldO.reset();
  EXPECT_EQ(s.makeObj("o3").get(), heldAt[2]);

  // Replaced and not held: the memory goes back at once, also when the
  // entity dies on another thread.
  const void* y = s.makeVar("y").get();
  s.makeVar("y");
  EXPECT_EQ(s.makeVar("v4").get(), y);
  VarPtr z = s.makeVar("z");
  const void* zAt = z.get();
  s.makeVar("z");
  std::thread([&z] { z.reset(); }).join();
  EXPECT_EQ(s.makeVar("v5").get(), zAt);
  EXPECT_EQ(s.variables.at("v5")->name, "v5");
  EXPECT_EQ(s.findCons("c")->toString(), "4*w >= 1");
}

// A variable keeps no pointer to itself: the variables of an objective's
// records come back shared with whatever keeps them alive, the store's map
// (found under the key, which a rename leaves) or the record pool once the
// map let them go or never had them. Each pointer then keeps its variable
// after everything else let it go; one that did not share would dangle (a
// use after free under the sanitizer build, a wrong name or count here).
TEST(StoreLifetime, ObjectiveVariablesShareTheirVariables) {
  struct Case {
    const char* what;
    std::function<void(core::Workspace&)> change;
    bool storeGoes;
    std::vector<std::string> names;  // sorted
  };
  const Case cases[] = {
      {"the store's variables", [](core::Workspace&) {}, false, {"outside", "x", "y"}},
      {"x replaced by name",
       [](core::Workspace& ws) { ws.store().makeVar("x"); }, false, {"outside", "x", "y"}},
      {"x renamed",
       [](core::Workspace& ws) { ws.store().variables.at("x")->rename("x2"); }, false,
       {"outside", "x2", "y"}},
      {"the store gone", [](core::Workspace&) {}, true, {"outside", "x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ws = std::make_unique<core::Workspace>("m");
    core::ObjPtr o;
    std::vector<const Var*> made;
    {
      ModelStore& s = ws->store();
      VarPtr x = s.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
      VarPtr y = s.addVar("y", 0, kMinusInf, kPlusInf, 0, 0);
      auto outside = std::make_shared<Var>("outside");
      s.addObj("o", term({{3, {x}}, {5, {y}}, {7, {outside}}}));
      o = s.findObj("o");
      made = {x.get(), y.get(), outside.get()};
    }
    c.change(*ws);
    if (c.storeGoes) ws.reset();
    std::vector<VarPtr> vars = o->variables();
    ASSERT_EQ(vars.size(), 3u);
    for (const VarPtr& v : vars) EXPECT_GE(v.use_count(), 2) << v->name;
    o.reset();
    ws.reset();
    std::vector<const Var*> got;
    std::vector<std::string> names;
    for (const VarPtr& v : vars) {
      EXPECT_EQ(v.use_count(), 1) << v->name;
      got.push_back(v.get());
      names.push_back(v->name);
    }
    std::sort(made.begin(), made.end());
    std::sort(got.begin(), got.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(got, made);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(StoreTest, NonlinearPathKeepsPartsApart) {
  auto z = store.addVar("z", 0, kMinusInf, kPlusInf, 0, 0);
  auto c = addCons("c", 2, term({{2, {x}}, {1, {x, y, z}}}), 0, 1);
  EXPECT_EQ(consChain(*c), (std::vector<std::string>{"x"}));
  ASSERT_TRUE(c->nonlinear());
  EXPECT_EQ(c->nonlinear()->toString(3), "x*y*z");

  // indicator marks go to setIndicator on both paths and never into the body
  auto b = store.addVar("b", 2, {0, 0}, {0, 1}, 0, 0);
  auto lin = addCons("lin", 1, term({{1, {b}, MF_IND_ZERO}, {1, {x}}}), 1);
  EXPECT_EQ(lin->indicatorVar(), b);
  EXPECT_FALSE(lin->indicatorValue);
  EXPECT_EQ(consChain(*lin), (std::vector<std::string>{"x"}));
  auto nl = addCons("nl", 1, term({{1, {b}, MF_IND_ONE}, {1, {x}, MF_SIN}, {1, {y}}}), 1);
  EXPECT_EQ(nl->indicatorVar(), b);
  EXPECT_TRUE(nl->indicatorValue);
  EXPECT_EQ(nl->nonlinear()->toString(3), "sin(x)");
  EXPECT_EQ(consChain(*nl), (std::vector<std::string>{"y"}));
  EXPECT_EQ(b->consNzCount, 0);

  // an auxiliary variable's linear term stays in the nonlinear part
  auto a = store.addVar("@@a", 4, kMinusInf, kPlusInf, 0, 0);
  a->setDefinition(term({{1, {x}}, {1, {y}}}));
  auto aux = addCons("aux", 1, term({{3, {a}}, {1, {x}, MF_EXP}}), 0);
  EXPECT_EQ(aux->nzCount, 0);
  EXPECT_EQ(aux->nonlinear()->numMonos(), 2);
  aux->collectVars(false);
  EXPECT_EQ(aux->varSet()->size(), 2u);
  EXPECT_TRUE(aux->varSet()->contains(x));
  EXPECT_TRUE(aux->varSet()->contains(y));
}

// A constant of the body moves into the bounds on every path; it is never
// dropped, and infinite bounds stay infinite.
TEST_F(StoreTest, BodyConstantsMoveIntoTheBounds) {
  struct Case {
    const char* what;
    TermPtr body;
    int boundType;
    double lb, ub;
    double wantLb, wantUb;
  };
  const std::vector<Case> cases = {
      {"x + 5 >= 7", term({{1, {x}}}, 5), 1, 7, 0, 2, 0},
      {"x - 1 <= 3", term({{1, {x}}}, -1), 2, 0, 3, 0, 4},
      {"1 <= x*y + 2 <= 4", term({{1, {x, y}}}, 2), 3, 1, 4, -1, 2},
      {"exp(x) + 5 >= 7", term({{1, {x}, MF_EXP}}, 5), 1, 7, 0, 2, 0},
      {"x + 5 = 7", term({{1, {x}}}, 5), 4, 7, 7, 2, 2},
      {"-inf <= x + 5 <= 7", term({{1, {x}}}, 5), 3, -DBL_MAX, 7, -DBL_MAX, 2},
      {"x + 5 <= inf", term({{1, {x}}}, 5), 2, 0, INFINITY, 0, DBL_MAX},
  };
  for (const auto& c : cases) {
    auto cons = addCons("c", c.boundType, c.body, c.lb, c.ub);
    EXPECT_EQ(cons->lb, c.wantLb) << c.what;
    EXPECT_EQ(cons->ub, c.wantUb) << c.what;
    if (cons->nonlinear()) {
      EXPECT_EQ(cons->nonlinear()->constant(), 0) << c.what;
    }
  }
  // A NaN constant would make the bounds NaN: the row is refused.
  try {
    addCons("nan", 1, term({{1, {x}}}, NAN), -DBL_MAX);
    ADD_FAILURE() << "nothing raised";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.message(), "constraint 'nan' has a NaN lower bound");
  }
  EXPECT_FALSE(store.hasCons("nan"));
}

TEST_F(StoreTest, ValuesIncludeEveryPart) {
  x->val = 2;
  y->val = 8;
  auto o = store.addObj("o", term({{1, {x}, MF_SIN}}, 5));
  EXPECT_DOUBLE_EQ(o->value(), std::sin(2.0) + 5);
  EXPECT_EQ(o->constant, 5);
  EXPECT_EQ(o->nonlinear()->constant(), 0);
  EXPECT_FALSE(o->isScalar());

  auto lin = store.addObj("lin", term({{3, {x}}, {1, {x, y}}}, -1));
  EXPECT_DOUBLE_EQ(lin->value(), 6 + 16 - 1);
  EXPECT_EQ(lin->toString(), "minimize 3*x");
  lin->sense = 1;
  EXPECT_EQ(lin->toString(), "maximize 3*x");
  EXPECT_EQ(lin->variables(), (std::vector<VarPtr>{x}));

  // x / y as a quotient rewrite leaves it: A := x, B := y, C := 1/B, body A*C
  auto A = store.addVar("@@c_a_0", 4, kMinusInf, kPlusInf, 0, 0);
  auto B = store.addVar("@@c_b_1", 4, kMinusInf, kPlusInf, 0, 0);
  auto C = store.addVar("@@c_b_frac_2", 4, kMinusInf, kPlusInf, 0, 0);
  A->setDefinition(term({{1, {x}}}));
  B->setDefinition(term({{1, {y}}}));
  C->setDefinition(term({{1, {B}, MF_RECIP}}));
  auto q = addCons("q", 2, term({{1, {A, C}}}), 0, 1);
  EXPECT_DOUBLE_EQ(q->bodyValue(), 0.25);
  EXPECT_EQ(q->exprString(), "x*1/(y)");
}

TEST_F(StoreTest, ObjectiveRefusesIndicatorsBeforeRegistering) {
  for (auto body : {term({{1, {x}}, {1, {y}, MF_IND_ONE}}),
                    term({{1, {x}, MF_COS}, {1, {y}, MF_IND_ZERO}})}) {
    try {
      store.addObj("bad", body);
      FAIL() << "no exception";
    } catch (const core::Exception& e) {
      EXPECT_STREQ(e.what(), "FatalError: indicator not allowed");
    }
    EXPECT_FALSE(store.hasObj("bad"));
    EXPECT_EQ(x->objNzCount, 0);
  }
}

TEST_F(StoreTest, StartValueCheckGoesThroughTheLimiter) {
  auto n = store.addVar("n", 1, {0, 0}, kPlusInf, 0, 2);
  struct Case {
    int verbose;
    int answer;
    std::string err;
  };
  const Case cases[] = {{0, 0, ""}, {1, 1, "Constraint violation for startval: LHS(2)>= RHS(5)\n"}};
  for (const auto& c : cases) {
    VerboseGuard v(c.verbose);
    ws.resetMessageCounts();
    testing::internal::CaptureStderr();
    const int answer = store.addCons(ws, "c", 1, 0, term({{1, {n}}}), 5, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(answer, c.answer);
  }
  VerboseGuard v(3);
  struct Line {
    int boundType;
    double lb, ub;
    const char* err;
  };
  const Line lines[] = {
      {2, 0, 1, "Constraint violation for startval: LHS(2)<= RHS(1)\n"},
      {3, 3, 4, "Constraint violation for startval: LHS(3)<=Sum(2)<= RHS(4)\n"},
      {4, 1.5, 1.5, "Constraint violation for startval: LHS(2)== RHS(1.5)\n"},
      {3, 1, 4, ""},
  };
  for (const auto& l : lines) {
    testing::internal::CaptureStderr();
    store.addCons(ws, "c", l.boundType, 0, term({{1, {n}}}), l.lb, l.ub);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), l.err);
  }
  // a continuous variable in the body, or a further nonlinear part: no check
  testing::internal::CaptureStderr();
  EXPECT_EQ(store.addCons(ws, "c", 1, 0, term({{1, {n}}, {1, {x}}}), 5, 0), 0);
  EXPECT_EQ(store.addCons(ws, "c", 1, 0, term({{1, {n}}, {1, {n}, MF_EXP}}), 500, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The check goes by the records made: a continuous variable of
  // coefficient 0 makes none at a level that drops such monomials, so the
  // integer one is checked alone; at a level that keeps them, its record
  // stops the check.
  struct Level {
    int level;
    int answer;
    const char* err;
  };
  const Level levels[] = {{0, 1, "Constraint violation for startval: LHS(2)>= RHS(5)\n"},
                          {1, 1, "Constraint violation for startval: LHS(2)>= RHS(5)\n"},
                          {2, 0, ""},
                          {3, 0, ""}};
  for (const auto& l : levels) {
    store.setPresolveMode(l.level);
    ws.resetMessageCounts();
    testing::internal::CaptureStderr();
    const int answer = store.addCons(ws, "c", 1, 0, term({{1, {n}}, {0, {x}}}), 5, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), l.err) << "level " << l.level;
    EXPECT_EQ(answer, l.answer) << "level " << l.level;
    EXPECT_EQ(store.findCons("c")->nzCount, l.answer ? 1 : 2) << "level " << l.level;
  }
}

TEST_F(StoreTest, AddVarAndPriorities) {
  struct Case {
    int verbose;
    double priority;
    int32_t stored;
    bool warns;
  };
  const Case cases[] = {{1, 3.7, 3, true},  {1, -2.5, -2, true}, {0, 3.7, 3, false},
                        {1, 4, 4, false},   {1, -0.5, 0, true},  {1, -0.0, 0, false},
                        {1, -7, -7, false}, {1, 1e9 + 0.25, 1000000000, true}};
  for (const auto& c : cases) {
    VerboseGuard v(c.verbose);
    testing::internal::CaptureStderr();
    auto v2 = store.addVar("p", 1, {0, 1}, {0, 5}, c.priority, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.warns ? "Warning: variable priority has to be integral\n" : "");
    EXPECT_EQ(v2->priority(), c.stored);
    EXPECT_EQ(v2->lb, 1);
    EXPECT_EQ(v2->ub, 5);
    EXPECT_EQ(v2->init0(), 2);
  }
  EXPECT_THROW(store.addVar("q", 0, kMinusInf, kPlusInf, 1e20, 0), core::Exception);
  EXPECT_THROW(store.addVar("q", 0, kMinusInf, kPlusInf, NAN, 0), core::Exception);
  EXPECT_EQ(store.variables.count("q"), 0u);
  EXPECT_EQ(store.findVarByIndex(1), y);
  EXPECT_EQ(store.findVarByIndex(99), nullptr);
}

TEST_F(StoreTest, AddVarTakesBoundsAsGiven) {
  const double inf = INFINITY;
  struct Case {
    Bound lower, upper;
    double lb, ub;
    int boundKind;
  };
  const Case cases[] = {
      {kMinusInf, kPlusInf, -DBL_MAX, DBL_MAX, 0},
      {{Bound::Finite, 0}, kPlusInf, 0, DBL_MAX, 1},
      {kMinusInf, {Bound::Finite, 3}, -DBL_MAX, 3, 2},
      {{Bound::Finite, -1}, {Bound::Finite, 2}, -1, 2, 3},
      {{Bound::Finite, 2}, {Bound::Finite, 2}, 2, 2, 4},
      // kept as given, even crossed
      {{Bound::Finite, 5}, {Bound::Finite, 1}, 5, 1, 3},
      // the kind decides over a stale value
      {{Bound::MinusInf, 7}, {Bound::PlusInf, -7}, -DBL_MAX, DBL_MAX, 0},
      // values at or beyond the largest double, and NaN, are infinite
      {{Bound::Finite, -inf}, {Bound::Finite, inf}, -DBL_MAX, DBL_MAX, 0},
      {{Bound::Finite, -DBL_MAX}, {Bound::Finite, 1}, -DBL_MAX, 1, 2},
      {{Bound::Finite, NAN}, {Bound::Finite, NAN}, -DBL_MAX, DBL_MAX, 0},
      {{Bound::Finite, 1}, {Bound::Finite, inf}, 1, DBL_MAX, 1},
      // an infinite kind on the wrong side
      {{Bound::PlusInf, 0}, kPlusInf, DBL_MAX, DBL_MAX, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lb << " " << c.ub);
    // Made afresh each time: the bounds of the variable it replaces play no part.
    const VarPtr v = store.addVar("b", Var::Integer, c.lower, c.upper, 0, 0);
    EXPECT_EQ(store.variables.at("b"), v);
    EXPECT_EQ(v->lb, c.lb);
    EXPECT_EQ(v->ub, c.ub);
    EXPECT_EQ(v->boundKind, c.boundKind);
    EXPECT_EQ(v->vclass, Var::Integer);
    EXPECT_EQ(v->lowerBound().kind, c.lb == -DBL_MAX ? Bound::MinusInf : Bound::Finite);
    EXPECT_EQ(v->upperBound().kind, c.ub == DBL_MAX ? Bound::PlusInf : Bound::Finite);
  }
  // Start values: 0.0 is the default, -0.0 is kept as given.
  const double starts[] = {0.0, -0.0, 2.5};
  for (double start : starts) {
    const VarPtr v = store.addVar("s", 0, kMinusInf, kPlusInf, 0, start);
    EXPECT_EQ(v->init(), start);
    EXPECT_EQ(std::signbit(v->init0()), std::signbit(start));
    EXPECT_EQ(v->init0(), start);
  }
  // Indexes: a new name takes the next, a replaced one keeps its own.
  const VarPtr a = store.addVar("a", 0, kMinusInf, kPlusInf, 0, 0);
  const VarPtr again = store.addVar("x", 0, kMinusInf, kPlusInf, 0, 0);
  EXPECT_EQ(again->index, x->index);
  EXPECT_EQ(store.findVarByIndex(x->index), again);
  EXPECT_EQ(store.findVarByIndex(a->index), a);
  EXPECT_EQ(a->index, static_cast<int32_t>(store.variables.size()) - 1);
}

TEST_F(StoreTest, SpecialOrderedSets) {
  auto z = store.addVar("z", 0, kMinusInf, kPlusInf, 0, 0);
  EXPECT_FALSE(store.hasSOS());
  EXPECT_EQ(store.addSOS("s", 1, term({{1, {x}}, {2, {y}}, {2, {z}}}), 1), 1);
  EXPECT_EQ(store.addSOS("t", 2, term({{1, {x}}, {2, {y}}, {3, {z}}}), 2.5), 2);
  EXPECT_EQ(store.addSOS("u", 2, term({{1, {x}}, {1, {y}}}), 0.5), 3);
  EXPECT_TRUE(store.hasSOS());
  const auto& t = *store.sosets.at("t");
  EXPECT_EQ(t.priority, 2);
  EXPECT_EQ(t.sosType, 2);
  ASSERT_EQ(t.members.size(), 3u);
  EXPECT_EQ(t.members[2].var, z);
  EXPECT_EQ(t.members[2].weight, 3);
  EXPECT_TRUE(z->used);
}

TEST_F(StoreTest, LookupsCountersAndNameLengths) {
  EXPECT_EQ(store.findCons("none"), nullptr);
  EXPECT_FALSE(store.hasObj("none"));
  auto zero = store.addZeroObjective();
  EXPECT_TRUE(store.hasObj("_QIRO_default_zero_obj"));
  EXPECT_TRUE(zero->isScalar());
  EXPECT_EQ(zero->toString(), "minimize (null)");

  const int expected[] = {17, 4096, 9, 17, 256, 256, 256};
  for (int code = 0; code <= 6; ++code) EXPECT_EQ(ModelStore::maxNameLength(code), expected[code]);
  EXPECT_THROW(ModelStore::maxNameLength(7), core::Exception);

  EXPECT_EQ(store.auxVarCounter(), 0);
  store.nextAuxVar();
  store.nextAuxVar();
  EXPECT_EQ(store.auxVarCounter(), 2);

  EXPECT_THROW(store.addCons(ws, "c", 5, 0, term({{1, {x}}}), 0, 0), core::Exception);
  EXPECT_THROW(store.addCons(ws, "c", 1, 0, term({{1, {}}}), 0, 0), core::Exception);
  EXPECT_THROW(store.addCons(ws, "c", 1, 0, nullptr, 0, 0), core::Exception);
  EXPECT_FALSE(store.hasCons("c"));
  EXPECT_EQ(store.name, "m");
}

TEST(WorkspaceOptions, PresolveMapsToSimplificationLevels) {
  core::Workspace ws("dir/model.qmd");
  EXPECT_EQ(ws.store().name, "model");
  EXPECT_EQ(ws.store().presolveMode(), 0);
  EXPECT_EQ(ws.parser().presolve(), 0);
  struct Case {
    const char* value;
    int32_t level;
  };
  for (const auto& c : {Case{"0", 1}, Case{"-1", 3}, Case{"1", 0}, Case{"2", 0}, Case{" 0 ", 1}}) {
    ws.setOption("presolve", c.value);
    EXPECT_EQ(ws.store().presolveMode(), c.level) << c.value;
    EXPECT_EQ(ws.parser().presolve(), c.level) << c.value;
  }
  EXPECT_THROW(ws.setOption("presolve", " 0x"), core::Exception);
  EXPECT_EQ(ws.parser().presolve(), 1);
  try {
    ws.setOption("Presolve", "0");
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_STREQ(e.what(), "AttributeError: unrecognized parameter Presolve");
  }
}

}  // namespace
