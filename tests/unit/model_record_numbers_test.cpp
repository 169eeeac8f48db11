#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::ConsPtr;
using core::Nonzero;
using core::Var;
using core::VarPtr;
using testsupport::Item;
using testsupport::term;

// Two stores whose rows share the variables of the first (so that a
// variable's chain holds records of both pools), and what their chains
// must read: every record by the order it was linked in.
struct Model {
  static constexpr int kVars = 40;
  core::Workspace a{"a"};
  std::unique_ptr<core::Workspace> b = std::make_unique<core::Workspace>("b");
  std::vector<VarPtr> vars;
  struct Rec {
    uint64_t seq;
    int var;
  };
  std::map<std::string, std::vector<Rec>> rows;  // by name; "a..." rows are a's, "b..." b's
  uint64_t seq = 0;

  Model() {
    for (int i = 0; i < kVars; ++i)
      vars.push_back(a.store().addVar("x" + std::to_string(i), 0, {0, 0}, {0, 1}, 0, 0));
  }
  core::Workspace& ws(const std::string& row) { return row[0] == 'a' ? a : *b; }
  // A row of the named variables (distinct, at most four: linked in the
  // order given), made anew when the name is taken.
  void row(const std::string& name, const std::vector<int>& vs) {
    std::vector<Item> items;
    std::vector<Rec> recs;
    for (std::size_t k = 0; k < vs.size(); ++k) {
      items.push_back({static_cast<double>(k + 1), {vars[vs[k]]}});
      recs.push_back({++seq, vs[k]});
    }
    ws(name).store().addCons(ws(name), name, 2, 0, term(items), 0, 10);
    rows[name] = recs;
  }
  void dropRecord(const std::string& name, int var) {
    auto& s = ws(name).store();
    s.removeNonzero(s.findNonzero(*s.findCons(name), *vars[var]));
    auto& recs = rows[name];
    recs.erase(std::find_if(recs.begin(), recs.end(), [&](const Rec& r) { return r.var == var; }));
  }
  void addRecord(const std::string& name, int var) {
    auto& s = ws(name).store();
    s.addNonzero(vars[var], *s.findCons(name), 1);
    rows[name].push_back({++seq, var});
  }
  void dropStoreB() {
    b.reset();
    std::erase_if(rows, [](const auto& r) { return r.first[0] == 'b'; });
  }

  // Every chain against the records noted: order, counts and owners. (The
  // back links are read by unlinking alone, which the steps do.)
  void check() {
    std::vector<std::vector<std::pair<uint64_t, std::string>>> byVar(kVars);
    for (const auto& [name, recs] : rows) {
      for (const Rec& r : recs) byVar[r.var].push_back({r.seq, name});
      const ConsPtr c = ws(name).store().findCons(name);
      ASSERT_TRUE(c) << name;
      std::vector<Rec> want = recs;
      std::sort(want.begin(), want.end(), [](const Rec& p, const Rec& q) { return p.seq > q.seq; });
      std::vector<std::string> got, expected;
      for (const Nonzero* r = c->nzHead; r; r = r->nextInCons) {
        got.push_back(r->var->name);
        EXPECT_EQ(r->cons, c.get()) << name;
      }
      for (const Rec& r : want) expected.push_back(vars[r.var]->name);
      EXPECT_EQ(got, expected) << name;
      EXPECT_EQ(c->nzCount, static_cast<int32_t>(expected.size())) << name;
    }
    for (int i = 0; i < kVars; ++i) {
      auto& want = byVar[i];
      std::sort(want.begin(), want.end(), std::greater<>());
      std::vector<std::string> got, expected;
      for (const Nonzero* r = vars[i]->consNzHead; r; r = r->nextInVar) {
        got.push_back(r->cons->name);
        EXPECT_EQ(r->var, vars[i].get());
      }
      for (const auto& w : want) expected.push_back(w.second);
      EXPECT_EQ(got, expected) << vars[i]->name;
      EXPECT_EQ(vars[i]->consNzCount, static_cast<int32_t>(expected.size())) << vars[i]->name;
    }
  }
};

// Three records a row over a few variables: rows of a hundred variables'
// worth fill blocks of the pool one after the other.
std::vector<int> rowVars(int i) {
  return {i % Model::kVars, (i + 3) % Model::kVars, (i + 17) % Model::kVars};
}

// Chains whose records lie in many blocks of two pools, whose records are
// given back and taken again in another order, and whose owners come and
// go: each step against the records noted.
TEST(RecordNumbers, ChainsAcrossBlocksAndPools) {
  const int n = 2 * core::NonzeroPool::kBlockSize;  // three blocks' worth and more in a
  struct Step {
    const char* what;
    std::function<void(Model&)> run;
  };
  const Step steps[] = {
      {"rows of a over several blocks",
       [&](Model& m) {
         for (int i = 0; i < n; ++i) m.row("a" + std::to_string(i), rowVars(i));
       }},
      {"rows of b on a's variables",
       [&](Model& m) {
         for (int i = 0; i < n / 2; ++i) m.row("b" + std::to_string(i), rowVars(i + 5));
       }},
      {"every third row of a made anew: records given back and taken again",
       [&](Model& m) {
         for (int i = 0; i < n; i += 3) m.row("a" + std::to_string(i), rowVars(n - i));
       }},
      {"rows emptied one record at a time, then filled again",
       [&](Model& m) {
         for (int i = 1; i < n; i += 7) {
           const std::string name = "a" + std::to_string(i);
           const std::vector<Model::Rec> recs = m.rows[name];
           for (const Model::Rec& r : recs) m.dropRecord(name, r.var);
         }
         for (int i = 1; i < n; i += 7) m.addRecord("a" + std::to_string(i), (i + 9) % Model::kVars);
         for (int i = 2; i < n / 2; i += 5) m.dropRecord("b" + std::to_string(i), (i + 5) % Model::kVars);
       }},
      {"more rows of b, taking the records b gave back",
       [&](Model& m) {
         for (int i = 0; i < n / 2; i += 2) m.row("b" + std::to_string(i), rowVars(3 * i));
         for (int i = n / 2; i < n; ++i) m.row("b" + std::to_string(i), rowVars(i));
       }},
      {"b gone: its records leave the shared chains",
       [&](Model& m) { m.dropStoreB(); }},
      {"a's rows again, after b's blocks went back",
       [&](Model& m) {
         for (int i = 0; i < n; i += 2) m.row("a" + std::to_string(i), rowVars(i + 1));
       }},
  };
  Model m;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(m);
    m.check();
    if (testing::Test::HasFailure()) return;
  }
}

// Records are numbered with 32 bits, the blocks of every pool in the process
// sharing the numbers: a store that needs a block when none is left fails
// with an error naming the limit, and keeps what it has whole; the numbers
// of a pool come back when it goes.
TEST(RecordNumbers, NoBlockLeftFailsClearly) {
  struct LimitGuard {
    ~LimitGuard() { core::RecordBlocks::setLimit(UINT32_MAX); }
  } guard;
  const uint32_t before = core::RecordBlocks::inUse();
  {
    Model m;
    m.row("a0", rowVars(0));  // a's first block
    core::RecordBlocks::setLimit(core::RecordBlocks::inUse() + 1);
    int made = 1;
    try {
      for (; made < core::NonzeroPool::kBlockSize; ++made) m.row("a" + std::to_string(made), rowVars(made));
      ADD_FAILURE() << "no error";
    } catch (const std::length_error& e) {
      EXPECT_NE(std::string(e.what()).find("coefficient records"), std::string::npos) << e.what();
    }
    // Two blocks: the third row past them fails, having linked what fit.
    EXPECT_EQ(made, 2 * core::NonzeroPool::kBlockSize / 3);
    const std::string failed = "a" + std::to_string(made);
    const ConsPtr partial = m.a.store().findCons(failed);
    ASSERT_TRUE(partial);
    const std::vector<int> all = rowVars(made);
    m.rows[failed] = {};
    for (int k = 0; k < partial->nzCount; ++k) m.rows[failed].push_back({++m.seq, all[k]});
    m.check();
    // Another store fails as well: the numbers are the process's.
    EXPECT_THROW(m.row("b0", rowVars(0)), std::length_error);
    m.rows["b0"] = {};
    m.check();
    core::RecordBlocks::setLimit(UINT32_MAX);
    m.row(failed, all);
    m.row("b0", rowVars(0));
    m.check();
  }
  EXPECT_EQ(core::RecordBlocks::inUse(), before);
}

}  // namespace
