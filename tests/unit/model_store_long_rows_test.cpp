#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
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

}  // namespace
