// Objectives and special ordered sets run from model text: names, senses
// and the objective symbol; matrix and tensor objectives; the weights,
// types and priorities of sets and their warnings.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/NDObj.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/ConsInstr.h"
#include "Core/interp/CodeNode.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/SOSet.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"
#include "support/StoreText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::errorMessage;
using testsupport::ModelText;
using testsupport::TreeBuilder;
using testsupport::VerboseGuard;

// The text of an objective of the store.
std::string objective(core::Workspace& ws, const char* name) {
  // findObj gives a null pointer for an unknown name, so an absent objective reads as "none" and
  // compares as text like any other.
  const core::ObjPtr o = ws.store().findObj(name);
  return o ? testsupport::objectiveText(*o) : "none";
}

TEST(ObjectiveText, NamedUnnamedAndConstantObjectives) {
  ModelText m;
  m.run("var x >= 0; var y >= 0; maximize obj: x + 2*y; minimize x - y;");
  EXPECT_EQ(objective(m.ws, "obj"), "max x + 2 y");
  // The unnamed objective is stored under the name `_o`, but it gets no symbol of that name.
  EXPECT_EQ(objective(m.ws, "_o"), "min x - y");
  const core::SymbolPtr symbol = m.ws.symbols().find("obj");
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->type(), core::ObjectiveType);
  ASSERT_EQ(symbol->entries().size(), 1u);
  EXPECT_EQ(symbol->entries()[0]->index()->size(), 0);
  EXPECT_EQ(symbol->entries()[0]->getObj(), m.ws.store().findObj("obj"));

  // Every unnamed objective takes `_o`, so a second one clashes with the first in the objective
  // list and is refused.
  EXPECT_EQ(m.failure("minimize x + y;"),
            "NameError: objective name must be unique. same name '_o' found in objective list");
  // The name now reads as the objective's symbol.
  EXPECT_EQ(m.failure("minimize obj: x;"), "NameError: name `obj` already in use");

  // A constant objective is written with a zero variable part before its constant, and 1 / 2 is
  // evaluated to 0.5 before it is stored.
  m.run("maximize profit: 3; minimize half: 1 / 2;");
  EXPECT_EQ(objective(m.ws, "profit"), "max 0 + 3");
  EXPECT_EQ(objective(m.ws, "half"), "min 0 + 0.5");
}

TEST(ObjectiveText, NamesTakenInTheStore) {
  ModelText m;
  m.run("var x >= 0;");
  auto body = std::make_shared<core::Term>();
  body->addVarMono(m.ws.store().variables.at("x"), 1.0, MF_PRODUCT);
  // This constraint goes straight into the store, with no symbol. As the test expects, a store
  // constraint named k_1 is enough to make the objective name k a clash.
  m.ws.store().addCons(m.ws, "k_1", 2, 0, body, 1.0, 1.0);
  EXPECT_EQ(m.failure("minimize k: x;"),
            "NameError: objective name must be unique. same name 'k' found in constraint list");
  // The refused statement leaves neither an objective nor a symbol behind.
  EXPECT_FALSE(m.ws.store().findObj("k"));
  EXPECT_FALSE(m.ws.symbols().find("k"));
  // An objective of the store without a symbol: its name cannot be a family.
  m.ws.store().addObj("cost", body);
  EXPECT_EQ(m.failure("subto cost: x <= 3;"),
            "NameError: duplicate constraint name, same name found in objective list 'cost'");
  // The symbol of an objective stands for it in the text.
  m.run("minimize spend: x;");
  EXPECT_EQ(m.failure("subto spend: x <= 3;"), "NameError: name `spend` already in use");
}

// An objective statement over a value built by hand.
CodeNodePtr objectiveOver(TreeBuilder& t, const char* name, CodeNodePtr value, bool minimize) {
  // The first child is the objective's name and the second its value. The flag picks the minimize
  // or the maximize instruction.
  return t.node(minimize ? core::i_object_min : core::i_object_max, {t.name(name), std::move(value)});
}

// A long objective body made for its statement is the store's to consume;
// one a named expression or a define holds stays whole for the next use.
TEST(ObjectiveText, LongBodiesHeldElsewhereStayWhole) {
  constexpr int n = 40000;  // past the length the store consumes in parts
  ModelText m;
  m.run(fmt::format(
      "set I := 0 .. {}; var x[I] >= 0 <= 1;"
      "e = sum {{i in I}} ((i mod 5) - 2) * x[i];"
      "def d(k) := sum {{i in I}} ((i mod k) - 2) * x[i];",
      n - 1));
  // a and h both read e, b builds a new sum from e, c and f both call the same define, and g
  // restates the sum inline. All six must give the same records, which shows that no use consumed
  // what e or d holds.
  m.run("minimize a: e; minimize b: e + 0; minimize c: d(5); minimize f: d(5);"
        "minimize g: sum {i in I} ((i mod 5) - 2) * x[i]; minimize h: e;");
  const auto records = [&](const char* name) {
    std::vector<std::pair<std::string, double>> out;
    // Walks the objective's nonzero records as a linked list from nzHead through nextInObj,
    // keeping their store order.
    for (const core::NonzeroObj* r = m.ws.store().findObj(name)->nzHead; r; r = r->nextInObj)
      out.emplace_back(r->var->name, r->coef);
    return out;
  };
  const auto first = records("a");
  // The coefficient (i mod 5) - 2 is zero when i mod 5 is 2, so one index in five gives no record:
  // for n = 40000 that leaves 40000 - 8000 = 32000 records.
  ASSERT_EQ(first.size(), n - n / 5);
  for (const auto& [name, coef] : first) EXPECT_NE(coef, 0.0) << name;
  // Vector equality also checks order, so each objective must list its variables in the same
  // sequence.
  for (const char* name : {"b", "c", "f", "g", "h"}) EXPECT_EQ(records(name), first) << name;
}

TEST(ObjectiveMatrix, OneCellMatrixIsScalarOthersAreRefused) {
  TreeBuilder t;
  t.ws.eval("var x; var y;");
  const core::VarPtr x = t.ws.store().variables.at("x");
  const auto matrix = [&](std::vector<uint64_t> extents) {
    auto m = std::make_shared<core::TermMatrix>(core::makeShape(std::move(extents)));
    // Every cell gets the same monomial 2 x, so a one-cell matrix gives the objective "2 x".
    for (const core::TermPtr& cell : m->cells) cell->addVarMono(x, 2.0, MF_PRODUCT);
    CodeNodePtr node = t.node(core::i_nop);
    node->setTermMatrix(m);
    return node;
  };
  objectiveOver(t, "one", matrix({1, 1}), false)->eval();
  EXPECT_EQ(objective(t.ws, "one"), "max 2 x");
  const char* notScalar = "TypeError: objective function must be scalar function";
  EXPECT_EQ(errorMessage([&] { objectiveOver(t, "two", matrix({2, 1}), true)->eval(); }),
            notScalar);
  CodeNodePtr numbers = t.node(core::i_nop);
  // A numeric matrix of one cell is still refused, so the scalar case holds only for a term
  // matrix.
  numbers->setNumericMatrix(std::make_shared<core::NumericMatrix>(
      std::vector<uint64_t>{1, 1}, std::make_shared<std::vector<double>>(1, 2.0)));
  EXPECT_EQ(errorMessage([&] { objectiveOver(t, "numbers", numbers, true)->eval(); }), notScalar);
  EXPECT_EQ(errorMessage([&] { objectiveOver(t, "text", t.p().makeStringNode("a"), true)->eval(); }),
            notScalar);
  // The refused objective leaves no store objective and no symbol.
  EXPECT_FALSE(t.ws.store().findObj("two"));
  EXPECT_FALSE(t.ws.symbols().find("two"));
}

TEST(ObjectiveTensor, OneTensorObjective) {
  ModelText m;
  // In this parser mode the objective goes to the tensor model and not to the store's objective
  // map, as the checks below show.
  m.ws.parser().setMode(1);
  m.run("var t(3) >= 0; maximize total: [1, 1, 1] * t;");
  const core::TensorModel& tensors = m.ws.store().tensorModel;
  ASSERT_TRUE(tensors.objective);
  // A maximize statement reads back as sense 1.
  EXPECT_EQ(tensors.objective->getSense(), 1u);
  // The name is the objective's; its entry comes with the conversion.
  const core::SymbolPtr total = m.ws.symbols().find("total");
  ASSERT_TRUE(total);
  EXPECT_EQ(total->type(), core::ObjectiveType);
  EXPECT_EQ(m.ws.store().objectives.size(), 0u);
  // The conversion creates the store objective and the symbol's single entry. Before it runs, the
  // symbol has a type but no entry to read.
  m.ws.tensorToScalar();
  ASSERT_EQ(m.ws.symbols().find("total")->entries().size(), 1u);
  EXPECT_EQ(m.ws.symbols().find("total")->entries()[0]->getObj(),
            m.ws.store().objectives.begin()->second);
  // An objective of more than one cell is refused at its statement.
  ModelText other;
  other.ws.parser().setMode(1);
  other.run("var t(3) >= 0;");
  EXPECT_EQ(other.failure("maximize total: t;"),
            "TypeError: objective function must be scalar function");
  // A statement refused for its shape sets no tensor objective.
  EXPECT_FALSE(other.ws.store().tensorModel.objective);
  // The tensor model holds one objective, so a second statement is refused whatever its shape, and
  // the first keeps its sense.
  EXPECT_EQ(m.failure("minimize again: t;"),
            "NameError: tensor model already has an objective");
  EXPECT_EQ(tensors.objective->getSense(), 1u);
}

// "name type priority: variable weight, ..." of a special ordered set.
std::string soset(core::Workspace& ws, const std::string& name) {
  const auto it = ws.store().sosets.find(name);
  if (it == ws.store().sosets.end()) return "none";
  const core::SOSet& s = *it->second;
  // Produces "name type priority:" followed by one "variable weight" pair per member, in stored
  // member order.
  std::string out = name + " " + std::to_string(s.sosType) + " " + std::to_string(s.priority) + ":";
  for (const core::SOSet::Member& member : s.members)
    out += fmt::format(" {} {}", member.var->displayName(), member.weight);
  return out;
}

TEST(SosText, TypesWeightsAndPriorities) {
  ModelText m;
  m.run("var x1 >= 0; var x2 >= 0; var x3 >= 0;");
  {
    VerboseGuard loud(1);
    // Each set statement is stored with a suffix, here s_1. The priority 2.5 draws a warning, and
    // the stored priority below is 2. The weights 1, 2 and 3 are all different, so there is no
    // weight warning.
    const std::string err = m.warnings("sos s: type2 priority 2.5: x1 + 2*x2 + 3*x3;");
    EXPECT_NE(err.find("Warning: priority has to be integral for SOS s_1\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("sos s: type2 priority 2.5"), std::string::npos) << err;
    EXPECT_EQ(err.find("weights are not unique"), std::string::npos) << err;
  }
  EXPECT_EQ(soset(m.ws, "s_1"), "s_1 2 2: x1 1 x2 2 x3 3");
  // An empty option list gives type 1 and priority 0. Members of v stay in source order, x3 before
  // x1, and are not sorted by weight.
  m.run("sos u: : x1 + 2*x2; sos v: type1 priority 4: 3*x3 + x1;");
  EXPECT_EQ(soset(m.ws, "u_1"), "u_1 1 0: x1 1 x2 2");
  EXPECT_EQ(soset(m.ws, "v_1"), "v_1 1 4: x3 3 x1 1");
  {
    VerboseGuard loud(1);
    // Equal weights draw a warning, but the set is still stored.
    const std::string err = m.warnings("sos w: type1: 2*x1 + 2*x2;");
    EXPECT_NE(err.find("Warning: weights are not unique for SOS w_1\n"), std::string::npos) << err;
  }
  EXPECT_EQ(soset(m.ws, "w_1"), "w_1 1 0: x1 2 x2 2");
  // Silent at verbose 0.
  EXPECT_EQ(m.warnings("sos q: type2 priority 1.5: x1 + x2;"), "");
}

TEST(SosText, LoopsAndRefusals) {
  ModelText m;
  m.run("set I := {1, 2, 3}; var x[I] >= 0; var y[I] >= 0; var z >= 0;\n"
        "sos t: forall {i in I} type1: x[i] + 2*y[i];\n"
        "sos n: forall {i in I} forall {j in I with j > i} type2: x[i] + 2*x[j];");
  EXPECT_EQ(soset(m.ws, "t_1"), "t_1 1 0: x[1] 1 y[1] 2");
  EXPECT_EQ(soset(m.ws, "t_3"), "t_3 1 0: x[3] 1 y[3] 2");
  EXPECT_EQ(soset(m.ws, "t_4"), "none");
  EXPECT_EQ(soset(m.ws, "n_3"), "n_3 2 0: x[2] 1 x[3] 2");
  EXPECT_EQ(m.failure("sos s2: type1: z + 1;"),
            "RuntimeError: constants are not allowed in SOS declarations");
  EXPECT_EQ(soset(m.ws, "s2_1"), "none");
  // Products, powers, quotients, bare numbers and constant products are all refused, and none
  // leaves a set.
  for (const char* members : {"x[1]*x[2] + 2*z", "x[1]^2 + 2*z", "z / x[1]", "3", "2 * 4"}) {
    EXPECT_EQ(m.failure(fmt::format("sos p: type1: {};", members)),
              "TypeError: members of an SOS must be single variables")
        << members;
    EXPECT_EQ(soset(m.ws, "p_1"), "none") << members;
  }
  // A variable is one member with one weight: named twice, in any form,
  // the set is refused.
  for (const char* members : {"z + 2*z + 3*x[1]", "x[1] + 2*z + 3*x[1]", "z + 2*x[2] - z"}) {
    EXPECT_EQ(m.failure(fmt::format("sos p: type1: {};", members)),
              fmt::format("ValueError: variable `{}` is named twice in SOS p: a variable is one "
                          "member, with one weight",
                          members[0] == 'z' ? "z" : "x[1]"))
        << members;
    EXPECT_EQ(soset(m.ws, "p_1"), "none") << members;
  }
  // t already exists from the loop above, and the refused statement leaves t_1 as it was.
  EXPECT_EQ(m.failure("sos t: type2: x[1] + 2*x[2];"), "NameError: duplicate constraint name 't'");
  EXPECT_EQ(soset(m.ws, "t_1"), "t_1 1 0: x[1] 1 y[1] 2");
  auto body = std::make_shared<core::Term>();
  body->addVarMono(m.ws.store().variables.at("z"), 1.0, MF_PRODUCT);
  // A store constraint named k_1 makes k a taken name for a set, as it does for an objective.
  m.ws.store().addCons(m.ws, "k_1", 2, 0, body, 1.0, 1.0);
  EXPECT_EQ(m.failure("sos k: type1: x[1] + 2*x[2];"), "NameError: duplicate constraint name 'k'");
  // A constraint family's symbol is a name in use.
  m.run("subto c: z + x[1] <= 4;");
  EXPECT_EQ(m.failure("sos c: type1: x[1] + 2*x[2];"), "NameError: name `c` already in use");
  // A failure inside a loop keeps the sets made before it.
  EXPECT_EQ(m.failure("sos f: forall {i in I} type1: x[i] + 2*y[i] + (if i == 2 then 1 else 0 end);"),
            "RuntimeError: constants are not allowed in SOS declarations");
  EXPECT_EQ(soset(m.ws, "f_1"), "f_1 1 0: x[1] 1 y[1] 2");
  EXPECT_EQ(soset(m.ws, "f_2"), "none");
}

}  // namespace
