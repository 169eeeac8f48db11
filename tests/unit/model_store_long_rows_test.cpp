#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

namespace {

// Rows longer than a small term find their records through a table; the
// merged coefficients must be those of the short rows' chain walk.
TEST(ModelStoreLongRows, RepeatedVariablesMergeAndCancel) {
  for (int level : {0, 1, 2, 3}) {
    core::Workspace ws("m");
    ws.store().setPresolveMode(level);
    std::vector<core::VarPtr> x;
    for (int i = 0; i < 12; ++i)
      x.push_back(ws.store().addVar("x" + std::to_string(i), 0, {}, {}, 0, 0));
    auto body = std::make_shared<core::Term>();
    for (int i = 0; i < 12; ++i) body->addVarMono(x[i], 1.0 + i, MF_PRODUCT);
    for (int i = 0; i < 12; i += 2) body->addVarMono(x[i], -(1.0 + i), MF_PRODUCT);  // cancel
    body->addVarMono(x[1], 10, MF_PRODUCT);
    ws.store().addCons(ws, "c", 1, 0, body, 0, 0);
    std::map<std::string, double> got;
    for (const core::Nonzero* r = ws.store().findCons("c")->nzHead; r; r = r->nextInCons)
      got[r->var->name] += r->coef;
    std::map<std::string, double> want;
    for (int i = 1; i < 12; i += 2) want["x" + std::to_string(i)] = 1.0 + i;
    want["x1"] += 10;
    EXPECT_EQ(got, want) << "level " << level;
    EXPECT_EQ(ws.store().consNzLive(), want.size()) << "level " << level;
  }
}

// The records of a constraint or objective, in the order made, against the
// body's monomials: at a merging level (0, 1) like monomials sum in their
// order at the first one's place and a zero sum or coefficient makes no
// record; at levels 2 and 3 a repeat adds to the live record, a zero sum
// removes it and a later repeat makes a new one, while a zero coefficient
// alone still makes one. Each body is tried short and, behind ten other
// variables, long.
TEST(ModelStoreLongRows, RecordsFollowTheBodyAtEachLevel) {
  using Want = std::vector<std::pair<std::string, double>>;
  struct Case {
    const char* what;
    std::vector<std::pair<double, int>> body;  // coefficient, variable (0 a, 1 b, 2 c)
    Want merging;
    Want kept;
  };
  const double tiny = (0.1 + 0.2) - 0.3;  // the sum in the body's order
  const std::vector<Case> cases = {
      {"distinct, one zero", {{2, 0}, {0, 1}, {3, 2}}, {{"a", 2}, {"c", 3}},
       {{"a", 2}, {"b", 0}, {"c", 3}}},
      {"cancel, then again", {{1, 0}, {2, 1}, {-1, 0}, {5, 0}}, {{"a", 5}, {"b", 2}},
       {{"b", 2}, {"a", 5}}},
      {"cancel at the end", {{1, 0}, {2, 1}, {-1, 0}}, {{"b", 2}}, {{"b", 2}}},
      {"zero first", {{0, 0}, {1, 1}, {3, 0}}, {{"a", 3}, {"b", 1}}, {{"a", 3}, {"b", 1}}},
      {"sum in order", {{0.1, 0}, {0.2, 0}, {-0.3, 0}, {-1, 1}}, {{"a", tiny}, {"b", -1}},
       {{"a", tiny}, {"b", -1}}},
      {"only zeros", {{0, 0}, {0, 1}}, {}, {{"a", 0}, {"b", 0}}},
  };
  const char* names[] = {"a", "b", "c"};
  for (int level : {0, 1, 2, 3}) {
    for (const Case& k : cases) {
      for (bool objective : {false, true}) {
        for (int pad : {0, 10}) {
          core::Workspace ws("m");
          core::ModelStore& store = ws.store();
          store.setPresolveMode(level);
          std::vector<core::VarPtr> fill, v;
          auto body = std::make_shared<core::Term>();
          Want want;
          for (int i = 0; i < pad; ++i) {
            fill.push_back(store.addVar("f" + std::to_string(i), 0, {}, {}, 0, 0));
            body->addVarMono(fill.back(), 1, MF_PRODUCT);
            want.emplace_back(fill.back()->name, 1);
          }
          for (const char* n : names) v.push_back(store.addVar(n, 0, {}, {}, 0, 0));
          for (const auto& [coef, i] : k.body) body->addVarMono(v[i], coef, MF_PRODUCT);
          const Want& rest = level <= 1 ? k.merging : k.kept;
          want.insert(want.end(), rest.begin(), rest.end());

          Want got;
          if (objective) {
            auto o = store.addObj("o", body);
            for (const core::NonzeroObj* r = o->nzHead; r; r = r->nextInObj)
              got.emplace(got.begin(), r->var->name, r->coef);
            EXPECT_EQ(store.objNzLive(), want.size());
            EXPECT_EQ(o->nzCount, static_cast<int32_t>(want.size()));
          } else {
            store.addCons(ws, "c", 1, 0, body, 0, 0);
            auto c = store.findCons("c");
            for (const core::Nonzero* r = c->nzHead; r; r = r->nextInCons)
              got.emplace(got.begin(), r->var->name, r->coef);
            EXPECT_EQ(store.consNzLive(), want.size());
            EXPECT_EQ(c->nzCount, static_cast<int32_t>(want.size()));
          }
          EXPECT_EQ(got, want) << k.what << ", level " << level << (objective ? ", objective" : "")
                               << (pad ? ", long" : "");
          // A variable left without a record has an empty chain.
          for (const auto& x : v) {
            const bool kept = std::any_of(want.begin(), want.end(),
                                          [&](const auto& w) { return w.first == x->name; });
            const bool chained = objective ? x->objNzHead != nullptr : x->consNzHead != nullptr;
            EXPECT_EQ(chained, kept) << k.what << ", level " << level << ", " << x->name;
          }
        }
      }
    }
  }
}

// A long body over many variables, arranged by their addresses: rising,
// falling, in runs whose ranges lie apart or overlap, or in more short runs
// than a body is judged by. Whatever the arrangement, a repeated variable
// anywhere in the body merges into its first record, a body without repeats
// keeps one record per monomial in its order, and a monomial without a
// variable anywhere refuses the body.
TEST(ModelStoreLongRows, VariablesInAnyAddressOrderMergeOnlyWhenRepeated) {
  constexpr int n = 600;
  // Positions into the variables sorted by address.
  std::vector<int> rising(n), falling(n), zigzag(n);
  for (int i = 0; i < n; ++i) {
    rising[i] = i;
    falling[i] = n - 1 - i;
    zigzag[i] = i ^ 1;  // 300 runs of two, each falling
  }
  const auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const auto range = [](int from, int to) {  // [from, to), falling when to < from
    std::vector<int> out;
    for (int i = from; i != to; i += from < to ? 1 : -1) out.push_back(i);
    return out;
  };
  struct Case {
    const char* what;
    std::vector<int> order;
    bool noVariableAtEnd = false;
  };
  const std::vector<Case> cases = {
      {"rising", rising},
      {"falling", falling},
      {"halves swapped", join({range(300, n), range(0, 300)})},
      {"falling then rising, apart", join({range(299, -1), range(300, n)})},
      {"repeat next to itself", join({range(0, 300), {299}, range(300, n)})},
      {"repeat inside a later run", join({range(0, 300), range(100, 101), range(300, n)})},
      {"overlapping runs", join({range(0, 200), range(150, 400)})},
      {"repeat of a run's end", join({range(300, n), range(0, 300), {300}})},
      {"falling with a repeat", join({falling, {250}})},
      {"many runs", zigzag},
      {"many runs, repeat at the end", join({zigzag, {5}})},
      {"rising, no variable at the end", rising, true},
      {"many runs, no variable at the end", zigzag, true},
  };
  for (int level : {0, 1, 2, 3}) {
    for (const Case& k : cases) {
      for (bool objective : {false, true}) {
        SCOPED_TRACE(std::string(k.what) + ", level " + std::to_string(level) +
                     (objective ? ", objective" : ", constraint"));
        core::Workspace ws("m");
        core::ModelStore& store = ws.store();
        store.setPresolveMode(level);
        std::vector<core::VarPtr> x;
        for (int i = 0; i < n; ++i) x.push_back(store.addVar("x" + std::to_string(i), 0, {}, {}, 0, 0));
        std::sort(x.begin(), x.end(), [](const auto& a, const auto& b) {
          return std::less<const core::Var*>()(a.get(), b.get());
        });
        auto body = std::make_shared<core::Term>();
        std::vector<std::pair<std::string, double>> want;
        for (std::size_t i = 0; i < k.order.size(); ++i) {
          const core::VarPtr& v = x[k.order[i]];
          const double coef = 1.0 + static_cast<double>(i);
          body->addVarMono(v, coef, MF_PRODUCT);
          auto it = std::find_if(want.begin(), want.end(), [&](const auto& w) { return w.first == v->name; });
          if (it == want.end()) {
            want.emplace_back(v->name, coef);
          } else {
            it->second += coef;
          }
        }
        if (k.noVariableAtEnd) body->appendMono(core::makeMono(1.0, MF_PRODUCT));

        std::vector<std::pair<std::string, double>> got;
        try {
          if (objective) {
            auto o = store.addObj("o", body);
            for (const core::NonzeroObj* r = o->nzHead; r; r = r->nextInObj)
              got.emplace(got.begin(), r->var->name, r->coef);
          } else {
            store.addCons(ws, "c", 1, 0, body, 0, 0);
            for (const core::Nonzero* r = store.findCons("c")->nzHead; r; r = r->nextInCons)
              got.emplace(got.begin(), r->var->name, r->coef);
          }
          EXPECT_FALSE(k.noVariableAtEnd) << "no exception";
        } catch (const core::Exception&) {
          EXPECT_TRUE(k.noVariableAtEnd);
          EXPECT_FALSE(store.hasCons("c"));
          EXPECT_FALSE(store.hasObj("o"));
          want.clear();
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(objective ? store.objNzLive() : store.consNzLive(), want.size());
      }
    }
  }
}

// An objective body handed over is consumed as its records are made: the
// records are those of a body kept by the caller, at a level that drops
// zero coefficients and at one that keeps them; a body someone else still
// holds is left whole.
TEST(ModelStoreLongRows, HandedOverObjectiveMakesTheSameRecords) {
  constexpr int n = 50000;  // several chunks of monomials
  const auto records = [](const core::ObjPtr& o) {
    std::vector<std::pair<std::string, double>> out;
    for (const core::NonzeroObj* r = o->nzHead; r; r = r->nextInObj)
      out.emplace_back(r->var->name, r->coef);
    return out;
  };
  for (int level : {0, 2}) {
    core::Workspace ws("m");
    core::ModelStore& store = ws.store();
    store.setPresolveMode(level);
    std::vector<core::VarPtr> x;
    for (int i = 0; i < n; ++i) x.push_back(store.addVar("x" + std::to_string(i), 0, {}, {}, 0, 0));
    const auto body = [&] {
      auto t = std::make_shared<core::Term>(1.5);
      for (int i = 0; i < n; ++i) t->addVarMono(x[i], (i % 7) - 3, MF_PRODUCT);
      return t;
    };
    const auto kept = records(store.addObj("kept", body()));
    ASSERT_EQ(kept.size(), level == 0 ? n - (n + 3) / 7 : n) << level;
    const core::ObjPtr taken = store.addObj("taken", body());
    EXPECT_EQ(records(taken), kept) << level;
    EXPECT_EQ(taken->constant, 1.5);
    core::TermPtr held = body();
    const core::TermPtr other = held;
    EXPECT_EQ(records(store.addObj("shared", std::move(held))), kept) << level;
    ASSERT_EQ(other->numMonos(), n);
    for (int i = 0; i < n; ++i) {
      const core::Mono& m = *other->monos()[i];
      ASSERT_TRUE(m.getVar(0) == x[i] && m.coef == (i % 7) - 3) << i;
    }
  }
}

}  // namespace
