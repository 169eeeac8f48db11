#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
