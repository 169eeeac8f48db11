// The public constraint, objective and variable handles, taken from the
// symbols of a model built from text: their shapes, lookups, values and
// texts, the changes the variable handle makes, their errors, and their
// life after the workspace is gone.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/model/ModelWriter.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/constraint.h"
#include "qiro/objective.h"
#include "qiro/variable.h"
#include "workspace/Workspace.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using qiro::Constraint;
using qiro::Objective;
using qiro::Tuple;
using qiro::Variable;
using Value = qiro::Tuple::Value;
using testsupport::failure;

const char* const kModel = R"(
set I := {1, 2, 3};  set J := {"a", "b"};  set O := {1};
var x[I] >= 0 <= 10;  var y >= 0;  var w;  var n integer >= 0 <= 5;  var b binary;
var z[O] >= 0;  var v[I * J] >= 0;
subto c {i in I}: x[i] + y >= i;
subto s: 2 <= x[1] + y <= 10;
maximize o: 3 * x[1] + 2 * y;
minimize k: 5;
)";

// Each call returns a new workspace named "m" that the caller owns, so a test that passes its own
// text gets a model apart from the fixture's; the option is set before eval runs the text.
std::unique_ptr<core::Workspace> makeModel(const char* text = kModel) {
  auto ws = std::make_unique<core::Workspace>("m");
  ws->setOption("presolve", "0");
  ws->eval(text);
  return ws;
}

// Taking the vector by value lets a brace list of mixed keys, such as {2, std::string("b")},
// convert to Values before the Tuple is built.
Tuple tupleOf(std::vector<Value> values) { return Tuple(values); }

// One expected failure: a label shown when the check fails, the call to make, and the exact text
// failure() must return for it.
struct ErrorCase {
  const char* what;
  std::function<void()> call;
  std::string text;
};

// EXPECT rather than ASSERT, so every case runs even after one mismatches, and the label is
// streamed to name the case that did.
void expectFailures(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) EXPECT_EQ(failure(c.call), c.text) << c.what;
}

// gtest builds a new fixture for each test, so each starts from a fresh kModel workspace and the
// bounds, values and symbol types a test changes do not carry over to the next.
class PublicHandles : public testing::Test {
 protected:
  // The tests also look up names kModel does not declare, such as "_con" and "@@", and use what
  // the symbol table returns for them.
  core::SymbolPtr symbol(const char* name) const { return ws->symbols().find(name); }

  std::unique_ptr<core::Workspace> ws = makeModel();
};

// ---- constraints -----------------------------------------------------------

TEST_F(PublicHandles, ConstraintSymbolHandleLooksUpItsInstances) {
  // An indexed symbol with three instances, so this is a symbol handle, as its toString shows.
  Constraint c(symbol("c"));
  EXPECT_EQ(c.numInstances(), 3u);
  EXPECT_EQ(c.name(), "c");
  EXPECT_EQ(c.toString(), "<Symbol c with 3 Constraints>");
  // A Tuple picks the instance by its key: key 2 is the row with i = 2, whose lower bound is 2.
  EXPECT_EQ(c.get(tupleOf({2})).lb(), 2.0);
  EXPECT_EQ(c.get(tupleOf({2})).name(), "c_2");
  // An explicit uint64_t selects the lookup by position, which counts from 0, so position 2 is the
  // third instance, c_3, not the one keyed 2.
  EXPECT_EQ(c.get(uint64_t{2}).name(), "c_3");
  EXPECT_EQ(c.get_ptr(0)->name(), "c_1");
  std::vector<std::string> names;
  // Iterating a symbol handle yields one instance handle per entry, in entry order, each counting
  // a single instance.
  for (const Constraint& each : c) {
    names.push_back(each.name());
    EXPECT_EQ(each.numInstances(), 1u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"c_1", "c_2", "c_3"}));
}

TEST_F(PublicHandles, ConstraintOfOneInstanceHoldsIt) {
  // s is a scalar constraint, so its handle holds its one instance and answers instance calls
  // directly, with the name s_1.
  Constraint s(symbol("s"));
  EXPECT_EQ(s.numInstances(), 1u);
  EXPECT_EQ(s.name(), "s_1");
  // rfind from position 0 returns 0 only when the text starts with the prefix, so this checks the
  // start of the text alone.
  EXPECT_EQ(s.toString().rfind("<Constraint s_1: ", 0), 0u) << s.toString();
  EXPECT_EQ(s.lb(), 2.0);
  EXPECT_EQ(s.ub(), 10.0);
  EXPECT_EQ(s.lbs(), 2.0);
  EXPECT_EQ(s.ubs(), 10.0);
  // The expression text lists y before x[1], the reverse of the order in the source line.
  EXPECT_EQ(s.expr(), "y +x[1]");
  // It is still a symbol handle: lookups work.
  EXPECT_EQ(s.get(uint64_t{0}).name(), "s_1");
}

// With x[1] = 3 and y = 4 the body of s is 7; the slack to the lower bound is 7 - 2 = 5 and to the
// upper bound 10 - 7 = 3, and slack() gives the smaller, 3.
TEST_F(PublicHandles, ConstraintValuesFollowTheVariablesValues) {
  Variable x(symbol("x"));
  Variable y(symbol("y"));
  x.get(tupleOf({1})).setValue(3);
  y.setValue(4);
  Constraint s(symbol("s"));
  EXPECT_EQ(s.body(), 7.0);
  EXPECT_EQ(s.value(), 7.0);
  EXPECT_EQ(s.lslack(), 5.0);
  EXPECT_EQ(s.uslack(), 3.0);
  EXPECT_EQ(s.slack(), 3.0);
  // c_3 is x[3] + y, and x[3] keeps its start value of 0, so its body is 0 + 4 = 4.
  EXPECT_EQ(Constraint(symbol("c")).get(uint64_t{2}).body(), 4.0);
  EXPECT_EQ(s.sstatus(), "none");
  EXPECT_EQ(s.status(), "none");
  EXPECT_EQ(s.mstatus(), "in");
  EXPECT_EQ(s.defvar(), 0);
  // The setter returns the handle itself, so calls can be chained.
  EXPECT_EQ(&s.setDual(5.0), &s);
}

TEST_F(PublicHandles, ConstraintFailures) {
  Constraint c(symbol("c"));
  // An instance handle on c_1, used for the cases that refuse symbol-style lookups on an instance.
  Constraint one = c.get(uint64_t{0});
  const std::string suffix = "NotImplementedError: unsupported number suffix for constraint";
  // The text each instance-only call gives when made on the indexed symbol handle.
  const std::string notInstance = "ValueError: object must be a Constraint entity: `c` is indexed and holds 3 constraints; "
       "pick one by position or by index (c[0] or c.find(key) in Python, get(0) or "
       "get(Tuple) in C++)";
  // failure() reports a std::out_of_range by the word "out_of_range" alone; the messages of those
  // exceptions are checked in PositionsPastTheEndNameTheSymbolAndItsCount.
  expectFailures({
      {"lb on a symbol handle", [&] { c.lb(); }, notInstance},
      {"body on a symbol handle", [&] { c.body(); }, notInstance},
      {"setDual on a symbol handle", [&] { c.setDual(1); }, notInstance},
      {"position past the end", [&] { c.get(uint64_t{3}); }, "out_of_range"},
      {"get_ptr(-1)", [&] { c.get_ptr(-1); }, "out_of_range"},
      {"tuple of no instance", [&] { c.get(tupleOf({7})); },
       "IndexError: c has no instance with the index [7]"},
      {"tuple of a text", [&] { c.get(tupleOf({std::string("a")})); },
       "IndexError: c has no instance with the index [\"a\"]"},
      {"dinit", [&] { one.dinit(); }, suffix},
      {"dinit0", [&] { one.dinit0(); }, suffix},
      {"ldual", [&] { one.ldual(); }, suffix},
      {"udual", [&] { one.udual(); }, suffix},
      {"instance get by position", [&] { one.get(uint64_t{0}); },
       "IndexError: not an entity that can be accessed by index"},
      {"instance get_ptr", [&] { one.get_ptr(0); },
       "IndexError: not an entity that can be accessed by index"},
      {"instance get by tuple", [&] { one.get(tupleOf({1})); },
       "IndexError: not an entity that can be accessed by tuple"},
      {"instance check of a symbol", [&] { one._check_sym_inner_valid(); },
       "ValueError: object must be a symbol entity"},
      {"symbol of a variable", [&] { Constraint{symbol("x")}; },
       "TypeError: symbol type not Constraint"},
      {"symbol of an objective", [&] { Constraint{symbol("o")}; },
       "TypeError: symbol type not Constraint"},
      {"null symbol", [&] { Constraint{core::SymbolPtr()}; }, "TypeError: symbol is null"},
      {"null instance", [&] { Constraint{std::shared_ptr<core::Cons>()}; },
       "TypeError: var is null"},
  });
  // The instance handle itself is still whole.
  EXPECT_EQ(one.name(), "c_1");
  // None of the refused calls above leaves the instance handle unusable.
  EXPECT_EQ(one.numInstances(), 1u);
  // An instance handle can be iterated: it walks itself once, so begin and end differ.
  EXPECT_NE(one.begin(), one.end());
}

TEST_F(PublicHandles, ConListsEveryConstraintInRegistrationOrder) {
  // "_con" holds every constraint of the model in the order they were added, across c and s.
  Constraint con(symbol("_con"));
  std::vector<std::string> names;
  for (const Constraint& each : con) names.push_back(each.name());
  EXPECT_EQ(names, (std::vector<std::string>{"c_1", "c_2", "c_3", "s_1"}));
  // Its keys count from 1 in that order, so key 4 is the fourth constraint, s_1.
  EXPECT_EQ(con.get(tupleOf({4})).name(), "s_1");
  // A model with one constraint: the symbol handle also holds it.
  auto single = makeModel("var x; subto d: x + x*x >= 1;");
  // With only one constraint in the model, the "_con" handle holds it as an instance and answers
  // with its name.
  EXPECT_EQ(Constraint(single->symbols().find("_con")).name(), "d_1");
  // A declared constraint symbol that has no instance yet.
  auto none = makeModel("set E := {1, 2}; var x; subto e {i in E with i > 5}: x >= i;");
  EXPECT_EQ(Constraint(none->symbols().find("e")).toString(), "<Symbol e with 0 Constraints>");
}

// A symbol whose entries are not all of the handle's kind: the lookups
// refuse those entries, and a fix stops at the first of them.
TEST_F(PublicHandles, EntriesOfAnotherKindAreRefused) {
  // A symbol made directly in the symbol table, with the variable type and x's index set, so that
  // its entries can be of mixed kinds.
  const core::SymbolPtr mixed = ws->symbols().addSymbol(
      "mixed", core::VarType, symbol("x")->indexSet(), 3, nullptr);
  const core::VarPtr first = symbol("x")->entries().front()->getVar();
  mixed->addEntry(core::makeVarEntry(core::Tuple::fromInts({1}), first));
  // The entry at position 1, keyed 2, holds a number, not a variable; the entry keyed 3 holds y's
  // variable.
  mixed->addEntry(core::makeNumberEntry(core::Tuple::fromInts({2}), 4.0));
  mixed->addEntry(core::makeVarEntry(core::Tuple::fromInts({3}), symbol("y")->entries()[0]->getVar()));
  // Construction only checks the symbol's type, so this handle is made without error; its entries
  // are checked only when they are reached.
  Variable handle(mixed);
  expectFailures({
      {"get by position", [&] { handle.get(uint64_t{1}); }, "TypeError: symbol type not variable"},
      {"get by tuple", [&] { handle.get(tupleOf({2})); }, "TypeError: symbol type not variable"},
      {"get_ptr", [&] { handle.get_ptr(1); }, "TypeError: symbol type not Variable"},
      {"iterator", [&] { *++handle.begin(); }, "TypeError: symbol type not variable"},
      {"fix", [&] { handle.fix(5); }, "TypeError: symbol type not variable"},
  });
  // fix went through the entries in order and changed x[1] to 5 before it reached the number entry
  // and threw.
  EXPECT_EQ(first->lb, 5.0);
  EXPECT_EQ(first->ub, 5.0);
  // y's variable comes after the number entry, so fix never reached it and its lower bound stays
  // at 0.
  EXPECT_EQ(Variable(symbol("y")).lb(), 0.0);

  // The same check for constraint symbols: position 0 already holds a number, so even the first
  // lookup is refused.
  const core::SymbolPtr cons = ws->symbols().addSymbol(
      "cmixed", core::ConstraintType, symbol("x")->indexSet(), 1, nullptr);
  cons->addEntry(core::makeNumberEntry(core::Tuple::fromInts({1}), 4.0));
  cons->addEntry(core::makeNumberEntry(core::Tuple::fromInts({2}), 4.0));
  EXPECT_EQ(failure([&] { Constraint(cons).get(uint64_t{0}); }),
            "TypeError: symbol type not Constraint");
  // An objective symbol whose only entry is a number: get_ptr refuses it with the text spelled
  // "Objective".
  const core::SymbolPtr objs = ws->symbols().addSymbol(
      "omixed", core::ObjectiveType, symbol("x")->indexSet(), 1, nullptr);
  objs->addEntry(core::makeNumberEntry(core::Tuple::fromInts({1}), 4.0));
  EXPECT_EQ(failure([&] { Objective(objs).get_ptr(0); }), "TypeError: symbol type not Objective");
}

// ---- variables -------------------------------------------------------------

TEST_F(PublicHandles, VariableShapesAndTexts) {
  Variable x(symbol("x"));
  EXPECT_EQ(x.toString(), "<Symbol x with 3 variables>");
  EXPECT_EQ(x.get(uint64_t{1}).name(), "x[2]");
  // An instance's text shows its kind and its bound and value triple in six-decimal form, here the
  // declared 0 and 10 and a value of 0.
  EXPECT_EQ(x.get(uint64_t{1}).toString(),
            "<Variable x[2]: real [lb, ub, val] = [0.000000, 10.000000, 0.000000]>");
  // An indexed symbol of one instance stays a symbol handle.
  Variable z(symbol("z"));
  // z has one instance but is indexed over O, so its handle is a symbol handle and instance calls
  // such as lb() are refused.
  EXPECT_EQ(z.toString(), "<Symbol z with 1 variable>");
  EXPECT_EQ(failure([&] { z.lb(); }),
            "ValueError: object must be a variable entity: `z` is indexed and holds 1 variable; "
            "pick one by position or by index (z[0] or z.find(key) in Python, get(0) or "
            "get(Tuple) in C++)");
  EXPECT_EQ(z.get(tupleOf({1})).name(), "z[1]");
  // A scalar variable is a handle on its one instance, unlike z.
  Variable y(symbol("y"));
  EXPECT_EQ(y.numInstances(), 1u);
  EXPECT_EQ(y.toString().rfind("<Variable y: ", 0), 0u) << y.toString();
  // A two-part key prints with the text part in quotes.
  EXPECT_EQ(Variable(symbol("v")).get(tupleOf({2, std::string("b")})).name(), "v[2, \"b\"]");
  std::vector<std::string> names;
  for (const Variable& each : x) names.push_back(each.name());
  EXPECT_EQ(names, (std::vector<std::string>{"x[1]", "x[2]", "x[3]"}));
}

TEST_F(PublicHandles, VariableReadsItsFields) {
  Variable n(symbol("n"));
  EXPECT_EQ(n.lb(), 0.0);
  EXPECT_EQ(n.ub(), 5.0);
  Variable w(symbol("w"));
  // A variable declared without bounds reads them as the negative and positive largest double.
  EXPECT_EQ(w.lb(), -DBL_MAX);
  EXPECT_EQ(w.ub(), DBL_MAX);
  EXPECT_EQ(w.astatus(), "unused");
  EXPECT_EQ(w.status(), "unused");
  // Setting the core variable's used flag directly changes astatus from "unused" to "in".
  symbol("w")->entries()[0]->getVar()->used = true;
  EXPECT_EQ(w.astatus(), "in");
  EXPECT_EQ(w.sstatus(), "none");
  struct Case {
    const char* name;
    qiro::var::Integrality integrality;
  } cases[] = {{"n", qiro::var::INTEGER},
               {"b", qiro::var::BINARY},
               {"y", qiro::var::CONTINUOUS},
               {"w", qiro::var::CONTINUOUS}};
  // integrality() follows the declaration: integer, binary, or continuous where none is given.
  for (const Case& c : cases) EXPECT_EQ(Variable(symbol(c.name)).integrality(), c.integrality) << c.name;
}

TEST_F(PublicHandles, VariableSettersChangeTheModelsVariable) {
  Variable w(symbol("w"));
  // Each setter returns the same handle, so the chain below applies every change to w.
  EXPECT_EQ(&w.lb(2), &w);
  EXPECT_EQ(w.lb(), 2.0);
  const core::VarPtr var = symbol("w")->entries()[0]->getVar();
  EXPECT_EQ(var->boundKind, 1);  // lower bound only
  // The setters apply left to right: the upper bound becomes 7, then the start value 3, then the
  // value 4.5.
  w.ub(7).init(3).setValue(4.5);
  EXPECT_EQ(var->ub, 7.0);
  EXPECT_EQ(w.init(), 3.0);
  EXPECT_EQ(w.init0(), 0.0);  // the first start value stays
  EXPECT_EQ(w.value(), 4.5);
  // Infinite bounds are kept as the largest double.
  w.lb(-HUGE_VAL).ub(HUGE_VAL);
  EXPECT_EQ(w.lb(), -DBL_MAX);
  EXPECT_EQ(w.ub(), DBL_MAX);
  // With both bounds infinite again, boundKind goes back to 0, as before the first lb call.
  EXPECT_EQ(var->boundKind, 0);
  // A new name is shown; the store still files the variable as before.
  w.name("renamed");
  EXPECT_EQ(w.name(), "renamed");
  EXPECT_EQ(ws->store().variables.at("w"), var);
  // setValue takes a number a solution can hold, and refuses NaN without a
  // change.
  EXPECT_EQ(failure([&] { w.setValue(std::nan("")); }),
            "ValueError: setValue: NaN is no value of a variable; give a finite number");
  // The refused NaN did not overwrite the 4.5 set earlier.
  EXPECT_EQ(w.value(), 4.5);
}

TEST_F(PublicHandles, FixingASymbolFixesEveryInstance) {
  Variable x(symbol("x"));
  // fix on a symbol handle sets each instance's bounds to the value and returns the handle.
  EXPECT_EQ(&x.fix(5), &x);
  for (const Variable& each : x) {
    EXPECT_EQ(each.lb(), 5.0) << each.name();
    EXPECT_EQ(each.ub(), 5.0) << each.name();
    // lb0 and ub0 hold the bounds from before the fix, the declared 0 and 10, which unfix puts
    // back.
    EXPECT_EQ(each.lb0(), 0.0) << each.name();
    EXPECT_EQ(each.ub0(), 10.0) << each.name();
  }
  x.unfix();
  for (const Variable& each : x) {
    EXPECT_EQ(each.lb(), 0.0) << each.name();
    EXPECT_EQ(each.ub(), 10.0) << each.name();
  }
  // fix() fixes each at its own start value.
  x.get(uint64_t{0}).init(1);
  x.get(uint64_t{2}).init(3);
  x.fix();
  std::vector<double> fixed;
  for (const Variable& each : x) fixed.push_back(each.lb());
  EXPECT_EQ(fixed, (std::vector<double>{1, 0, 3}));
  // An instance handle fixes its one variable.
  Variable y(symbol("y"));
  // unfix restores y's declared bounds: 0 below, and the largest double above, since none was
  // declared.
  y.fix(2).unfix();
  EXPECT_EQ(y.lb(), 0.0);
  EXPECT_EQ(y.ub(), DBL_MAX);
  // A symbol without instances changes nothing.
  Variable none(symbol("@@"));
  none.fix(1).unfix();
}

TEST_F(PublicHandles, NaNAndInfiniteStartsAreRefusedAndChangeNothing) {
  const double nan = std::nan("");
  Variable x(symbol("x"));
  // x[2], given start value 2 before the refused calls so that its keeping that value can be
  // checked.
  Variable one = x.get(uint64_t{1});
  one.init(2);
  // The shared tail of the lb and ub messages for NaN; the prefix names the call.
  const std::string noBound = ": NaN is no bound of a variable; give a number (an infinity for no bound)";
  const std::string notFixed = "ValueError: fix: NaN is no value of a variable; give a finite number";
  expectFailures({
      {"lb", [&] { one.lb(nan); }, "ValueError: lb" + noBound},
      {"ub", [&] { one.ub(nan); }, "ValueError: ub" + noBound},
      // The infinity of the other side is no bound either (files showed it
      // as "inf").
      {"lb at +inf", [&] { one.lb(HUGE_VAL); },
       "ValueError: lb: +inf is no lower bound of variable x[2]; give a number (-inf for no "
       "bound)"},
      {"ub at -inf", [&] { one.ub(-HUGE_VAL); },
       "ValueError: ub: -inf is no upper bound of variable x[2]; give a number (+inf for no "
       "bound)"},
      {"init", [&] { one.init(nan); },
       "ValueError: init: NaN is no value of a variable; give a finite number"},
      {"init at an infinity", [&] { one.init(-HUGE_VAL); },
       "ValueError: init: an infinite value is no value of a variable; give a finite number"},
      {"fix on an instance", [&] { one.fix(nan); }, notFixed},
      {"fix on a symbol", [&] { x.fix(nan); }, notFixed},
  });
  // Every refused call left the bounds as declared; lb0 still reads the negative largest double,
  // because no fix has stored earlier bounds here, unlike the 0 seen after a fix.
  for (const Variable& each : x) {
    EXPECT_EQ(each.lb(), 0.0) << each.name();
    EXPECT_EQ(each.ub(), 10.0) << each.name();
    EXPECT_EQ(each.lb0(), -DBL_MAX) << each.name();
  }
  // The refused init calls kept the earlier start value 2.
  EXPECT_EQ(one.init(), 2.0);
  // The instance check comes first.
  EXPECT_EQ(failure([&] { x.lb(nan); }),
            "ValueError: object must be a variable entity: `x` is indexed and holds 3 variables; "
            "pick one by position or by index (x[0] or x.find(key) in Python, get(0) or "
            "get(Tuple) in C++)");
}

TEST_F(PublicHandles, VariableFailures) {
  Variable x(symbol("x"));
  // An instance handle on x[1], for the cases that refuse symbol-only calls on an instance.
  Variable one = x.get(uint64_t{0});
  const std::string suffix = "NotImplementedError: unsupported number suffix for variable";
  const std::string notInstance =
      "ValueError: object must be a variable entity: `x` is indexed and holds 3 variables; "
       "pick one by position or by index (x[0] or x.find(key) in Python, get(0) or "
       "get(Tuple) in C++)";
  // The failure texts the variable handles give: unsupported suffixes, instance calls on the
  // symbol, bad positions and keys, and wrong or null symbols at construction.
  expectFailures({
      {"rc", [&] { one.rc(); }, suffix},
      {"lrc", [&] { one.lrc(); }, suffix},
      {"urc", [&] { one.urc(); }, suffix},
      {"dual", [&] { one.dual(); }, suffix},
      {"defeqn", [&] { one.defeqn(); }, suffix},
      {"value on a symbol", [&] { x.value(); }, notInstance},
      {"setValue on a symbol", [&] { x.setValue(1); }, notInstance},
      {"name on a symbol", [&] { x.name("q"); }, notInstance},
      {"index on a symbol", [&] { x.index(); }, notInstance},
      {"get_ptr(-1)", [&] { x.get_ptr(-1); }, "out_of_range"},
      {"position past the end", [&] { x.get(uint64_t{3}); }, "out_of_range"},
      {"tuple of no instance", [&] { x.get(tupleOf({4})); },
       "IndexError: x has no instance with the index [4]"},
      // A key next to an index is shown as given, not as the index it rounds to.
      {"tuple near an instance", [&] { x.get(tupleOf({2.0000000001})); },
       "IndexError: x has no instance with the index [2.0000000001]"},
      {"instance get", [&] { one.get(uint64_t{0}); },
       "IndexError: not an entity that can be accessed by index"},
      {"symbol of a constraint", [&] { Variable{symbol("c")}; },
       "TypeError: symbol type not variable"},
      {"symbol of a set", [&] { Variable{symbol("I")}; }, "TypeError: symbol type not variable"},
      {"null symbol", [&] { Variable{core::SymbolPtr()}; }, "TypeError: symbol is null"},
      {"null instance", [&] { Variable{core::VarPtr()}; }, "TypeError: var is null"},
  });
}

// The full texts of the out_of_range exceptions, which failure() shows only as "out_of_range":
// each names the position, the symbol and its instance count, singular at a count of 1.
TEST_F(PublicHandles, PositionsPastTheEndNameTheSymbolAndItsCount) {
  struct Case {
    std::function<void()> get;
    const char* message;
  } cases[] = {
      {[&] { Variable(symbol("x")).get(uint64_t{3}); },
       "position 3 is out of range: x has 3 variables"},
      {[&] { Constraint(symbol("c")).get(uint64_t{7}); },
       "position 7 is out of range: c has 3 constraints"},
      {[&] { Objective(symbol("o")).get(uint64_t{1}); },
       "position 1 is out of range: o has 1 objective"},
  };
  // Only std::out_of_range is caught; any other exception leaves the test with an error, and a
  // call that throws nothing is reported by ADD_FAILURE.
  for (const Case& c : cases) {
    try {
      c.get();
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(PublicHandles, IndexIsACopyOfTheVariablesIndex) {
  Variable v(symbol("v"));
  Variable one = v.get(tupleOf({2, std::string("b")}));
  // index() returns a Tuple of the instance's key, here the pair 2 and "b".
  Tuple index = one.index();
  EXPECT_EQ(index.getSize(), 2u);
  EXPECT_EQ(index.toString(), "([2, \"b\"])");
  // Changing the copy leaves the variable where its symbol files it.
  index.set(0, Value{99});
  EXPECT_EQ(v.get(tupleOf({2, std::string("b")})).name(), "v[2, \"b\"]");
  EXPECT_EQ(one.index().toString(), "([2, \"b\"])");
  EXPECT_EQ(failure([&] { v.get(tupleOf({99, std::string("b")})); }),
            "IndexError: v has no instance with the index [99, \"b\"]");
  // A scalar variable has an empty index.
  EXPECT_TRUE(Variable(symbol("y")).index().empty());
}

TEST_F(PublicHandles, ScalarSymbolWithoutEntryIsASymbolHandle) {
  // A workspace with no model text, which still finds the name "@@", with no entries.
  core::Workspace fresh("fresh");
  Variable aux(fresh.symbols().find("@@"));
  EXPECT_EQ(aux.numInstances(), 0u);
  EXPECT_EQ(aux.toString(), "<Symbol @@ with 0 variables>");
  // With no entries, begin equals end and instance calls are refused with the "holds no variables"
  // text.
  EXPECT_EQ(aux.begin(), aux.end());
  EXPECT_EQ(failure([&] { aux.value(); }),
            "ValueError: object must be a variable entity: `@@` holds no variables");
  // The same for an objective symbol whose declaration failed before its
  // entry was made.
  const core::SymbolPtr objective =
      fresh.symbols().addSymbol("lost", core::ObjectiveType, symbol("y")->indexSet(), 1, nullptr);
  EXPECT_EQ(Objective(objective).toString(), "<Symbol lost with 0 Objectives>");
}

TEST_F(PublicHandles, SolvedVariableSymbolsStillWork) {
  const core::SymbolPtr sx = symbol("x");
  const core::SymbolPtr sy = symbol("y");
  // Solved variable types are still accepted as variable symbols, for lookups by key, by position
  // and by get_ptr, and for a scalar handle.
  sx->setType(core::VarSolvedType);
  sy->setType(core::VarSolvedType);
  Variable x(sx);
  EXPECT_EQ(x.get(tupleOf({3})).name(), "x[3]");
  EXPECT_EQ(x.get(uint64_t{0}).name(), "x[1]");
  EXPECT_EQ(x.get_ptr(1)->name(), "x[2]");
  EXPECT_EQ(failure([&] { x.get_ptr(-1); }), "out_of_range");
  EXPECT_EQ(Variable(sy).name(), "y");
  // The matrix kind of the solved type is not, and construction refuses it.
  sx->setType(core::MatrixVarSolvedType);
  EXPECT_EQ(failure([&] { Variable{sx}; }), "TypeError: symbol type not variable");
}

// A bound set through a handle reaches the written model: the test solver
// reads the file and finds the minimum at the bound.
TEST(PublicHandlesSolve, LowerBoundReachesTheWrittenModel) {
  // A free w minimized, so the only thing that stops the solver is the lower bound set through the
  // handle.
  auto ws = makeModel("var w; minimize m: w;");
  Variable(ws->symbols().find("w")).lb(2);
  testsupport::TempDir dir;
  const std::string nl = dir / "m.nl";
  std::FILE* f = std::fopen(nl.c_str(), "w");
  ASSERT_NE(f, nullptr);
  core::writeModel(ws->store(), f, 5, "");
  // The file is closed before the solver runs, so everything written reaches the file the solver
  // opens.
  std::fclose(f);
  // Standard error is discarded, so out holds only the solver's standard output, where its result
  // is read.
  const std::string command = std::string(QIRO_NLSOLVE) + " " + nl + " 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  // The first value after the text "x":[ is read; the offset 5 is the length of that text, so
  // strtod starts at the number.
  const auto at = out.find("\"x\":[");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NEAR(std::strtod(out.c_str() + at + 5, nullptr), 2.0, 1e-7) << out;
}

// ---- objectives ------------------------------------------------------------

TEST_F(PublicHandles, ObjectiveHandles) {
  Objective o(symbol("o"));
  EXPECT_EQ(o.numInstances(), 1u);
  EXPECT_EQ(o.name(), "o");
  EXPECT_EQ(o.toString().rfind("<Objective o: ", 0), 0u) << o.toString();
  // o is declared with maximize, so minimization() is false; k, declared with minimize, gives
  // true.
  EXPECT_FALSE(o.minimization());
  EXPECT_FALSE(o.isScalar());
  // The exit code and texts read before any solve.
  EXPECT_EQ(o.exitcode(), -1);
  EXPECT_EQ(o.message(), "solver message");
  EXPECT_EQ(o.result(), "solver status");
  EXPECT_EQ(o.mstatus(), "in");
  EXPECT_EQ(o.sstatus(), "none");
  // The variables of the coefficient list, in its order (newest first, as
  // the expression's text shows them).
  EXPECT_EQ(o.expr(), "2*y +3*x[1]");
  std::vector<std::string> names;
  // xref gives one instance handle per variable of the expression, in the order its text shows
  // them.
  for (const Variable& v : o.xref()) {
    names.push_back(v.name());
    EXPECT_EQ(v.numInstances(), 1u);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"y", "x[1]"}));
  Variable(symbol("x")).get(uint64_t{0}).setValue(1);
  Variable(symbol("y")).setValue(2);
  // With x[1] = 1 and y = 2, o's value is 3*1 + 2*2 = 7.
  EXPECT_EQ(o.value(), 7.0);

  Objective k(symbol("k"));
  // isScalar is true for the constant k, whose xref is empty, and false for o above.
  EXPECT_TRUE(k.isScalar());
  EXPECT_TRUE(k.xref().empty());
  EXPECT_TRUE(k.minimization());
  EXPECT_EQ(k.value(), 5.0);
}

TEST_F(PublicHandles, IndexedObjectiveSymbolIsASymbolHandle) {
  // The language declares objectives only as scalars: this one is made
  // through the symbol table, over O, with k's objective as its entry.
  const core::SymbolPtr indexed = ws->symbols().addSymbol(
      "oi", core::ObjectiveType, symbol("z")->indexSet(), 1, nullptr);
  // The entry reuses k's objective, so lookups through oi return handles named "k".
  indexed->addEntry(core::makeObjEntry(core::Tuple::fromInts({1}), symbol("k")->entries()[0]->getObj()));
  Objective oi(indexed);
  EXPECT_EQ(oi.numInstances(), 1u);
  EXPECT_EQ(oi.toString(), "<Symbol oi with 1 Objective>");
  EXPECT_EQ(oi.get(tupleOf({1})).name(), "k");
  EXPECT_EQ(oi.get_ptr(0)->name(), "k");
  std::vector<std::string> names;
  for (const Objective& each : oi) names.push_back(each.name());
  EXPECT_EQ(names, std::vector<std::string>{"k"});
  Objective k = oi.get(uint64_t{0});
  // The text each instance-only call gives on an indexed objective symbol.
  const std::string notInstance =
      "ValueError: object must be a Objective entity: `oi` is indexed and holds 1 objective; "
       "pick one by position or by index (oi[0] or oi.find(key) in Python, get(0) or "
       "get(Tuple) in C++)";
  expectFailures({
      {"value on a symbol", [&] { oi.value(); }, notInstance},
      {"xref on a symbol", [&] { oi.xref(); }, notInstance},
      {"restore on a symbol", [&] { oi.restore(); }, notInstance},
      {"position past the end", [&] { oi.get(uint64_t{1}); }, "out_of_range"},
      {"tuple of no instance", [&] { oi.get(tupleOf({2})); },
       "IndexError: oi has no instance with the index [2]"},
      {"instance get_ptr", [&] { k.get_ptr(0); },
       "IndexError: not an entity that can be accessed by index"},
      {"instance get by tuple", [&] { k.get(tupleOf({1})); },
       "IndexError: not an entity that can be accessed by tuple"},
      {"symbol of a constraint", [&] { Objective{symbol("c")}; },
       "TypeError: symbol type not Objective"},
      {"null symbol", [&] { Objective{core::SymbolPtr()}; }, "TypeError: symbol is null"},
      {"null instance", [&] { Objective{core::ObjPtr()}; }, "TypeError: var is null"},
  });
}

// ---- iteration and positions -----------------------------------------------

// The names a range-for over the handle meets.
template <class Handle>
std::vector<std::string> walked(const Handle& handle) {
  // The names a handle's iteration yields, in order; each element met is itself a handle of the
  // same type.
  std::vector<std::string> names;
  for (const Handle& each : handle) names.push_back(each.name());
  return names;
}

// A handle on one instance without its symbol walks that instance, as often
// as numInstances says; a symbol handle walks its instances.
TEST_F(PublicHandles, IterationMeetsAsManyInstancesAsTheCountSays) {
  const core::SymbolPtr sx = symbol("x");
  const Variable x(sx);
  // Handles made straight from core objects, not from a symbol: x2 on x[2], c2 on c_2, k on k's
  // objective.
  const Variable x2(sx->entries()[1]->getVar());
  const Constraint c2(symbol("c")->entries()[1]->getCons());
  const Objective k(symbol("k")->entries()[0]->getObj());
  struct Case {
    const char* what;
    std::vector<std::string> names;
    uint64_t count;
  } cases[] = {
      {"variable instance", walked(x2), x2.numInstances()},
      {"constraint instance", walked(c2), c2.numInstances()},
      {"objective instance", walked(k), k.numInstances()},
      {"variable symbol", walked(x), x.numInstances()},
  };
  EXPECT_EQ(cases[0].names, std::vector<std::string>{"x[2]"});
  EXPECT_EQ(cases[1].names, std::vector<std::string>{"c_2"});
  EXPECT_EQ(cases[2].names, std::vector<std::string>{"k"});
  EXPECT_EQ(cases[3].names, (std::vector<std::string>{"x[1]", "x[2]", "x[3]"}));
  // For each case the count of names walked equals numInstances: 1 for each instance handle, 3 for
  // x.
  for (const Case& c : cases) EXPECT_EQ(c.names.size(), c.count) << c.what;
  // The instance met is the handle's own variable, not a copy of it.
  for (Variable each : x2) each.setValue(4.5);
  EXPECT_EQ(x.get(uint64_t{1}).value(), 4.5);
}

// A negative position, widened with its sign, is refused naming the symbol
// and its instance count.
TEST_F(PublicHandles, NegativePositionsNameTheSymbol) {
  using testsupport::outOfRange;
  Variable x(symbol("x"));
  Constraint s(symbol("s"));
  Variable x1(symbol("x")->entries()[0]->getVar());
  // get_ptr takes a signed position, and -1 is shown as given, with the symbol and its count.
  EXPECT_EQ(outOfRange([&] { x.get_ptr(-1); }),
            "position -1 is out of range: x has 3 variables");
  // A uint64_t made from -2 is shown in the message as -2, not as the large unsigned number it
  // holds.
  EXPECT_EQ(outOfRange([&] { x.get(static_cast<uint64_t>(int64_t{-2})); }),
            "position -2 is out of range: x has 3 variables");
  EXPECT_EQ(outOfRange([&] { s.get_ptr(-1); }),
            "position -1 is out of range: s has 1 constraint");
  EXPECT_EQ(outOfRange([&] { Constraint(symbol("c")).get_ptr(-3); }),
            "position -3 is out of range: c has 3 constraints");
  // An instance alone has no positions to count from.
  EXPECT_EQ(failure([&] { x1.get_ptr(-1); }),
            "IndexError: not an entity that can be accessed by index");
}

// ---- empty handles and lifetime ---------------------------------------------

TEST_F(PublicHandles, MovedFromHandlesAreEmpty) {
  Constraint c(symbol("s"));
  Constraint keep = std::move(c);
  Objective o(symbol("o"));
  Objective keepObjective = std::move(o);
  Variable v(symbol("x"));
  Variable keepVariable = std::move(v);
  const std::string empty = "ValueError: object points to empty entity";
  // Each call listed here on a moved-from handle throws the empty-entity text.
  expectFailures({
      {"constraint name", [&] { c.name(); }, empty},
      {"constraint toString", [&] { c.toString(); }, empty},
      {"constraint numInstances", [&] { c.numInstances(); }, empty},
      {"constraint lb", [&] { c.lb(); }, empty},
      {"constraint drop", [&] { c.drop(); }, empty},
      {"constraint defvar", [&] { c.defvar(); }, empty},
      {"constraint begin", [&] { c.begin(); }, empty},
      {"objective name", [&] { o.name(); }, empty},
      {"objective toString", [&] { o.toString(); }, empty},
      {"objective value", [&] { o.value(); }, empty},
      {"variable name", [&] { v.name(); }, empty},
      {"variable toString", [&] { v.toString(); }, empty},
      {"variable fix", [&] { v.fix(1); }, empty},
      {"variable unfix", [&] { v.unfix(); }, empty},
      {"variable lb", [&] { v.lb(1); }, empty},
      {"variable symbol check", [&] { v._check_sym_inner_valid(); }, empty},
  });
  // mstatus on the moved-from constraint still returns "in" rather than throwing.
  EXPECT_EQ(c.mstatus(), "in");
  EXPECT_EQ(failure([&] { c.isLogical(); }), empty);
  EXPECT_EQ(failure([&] { o.getIndexingSets(); }), empty);
  // What was moved lives on in the new handles.
  EXPECT_EQ(keep.name(), "s_1");
  EXPECT_EQ(keepObjective.name(), "o");
  EXPECT_EQ(keepVariable.numInstances(), 3u);
  // An emptied handle takes a new value by assignment.
  c = keep;
  EXPECT_EQ(c.name(), "s_1");
}

TEST(PublicHandlesLifetime, HandlesOutliveTheirWorkspace) {
  auto ws = makeModel();
  const auto find = [&](const char* name) { return ws->symbols().find(name); };
  // Values are set before the workspace is dropped: x[1] = 3 and y = 4.
  Variable(find("x")).get(uint64_t{0}).setValue(3);
  Variable(find("y")).setValue(4);
  Constraint c(find("c"));
  Constraint s(find("s"));
  Constraint c2 = c.get(tupleOf({2}));
  // Iterators are taken, and one advanced to c_2, before the reset, to check that they still work
  // after it.
  Constraint::iterator it = c.begin();
  ++it;
  Objective o(find("o"));
  Variable x(find("x"));
  Variable x1 = x.get(uint64_t{0});
  Variable::iterator xit = x.begin();
  const std::string before[] = {c.toString(), s.toString(), c2.toString(), o.toString(),
                                x.toString(), x1.toString()};
  const double sBody = s.body();
  // The workspace is destroyed here; every handle and iterator below was taken before.
  ws.reset();
  EXPECT_EQ(c.toString(), before[0]);
  EXPECT_EQ(s.toString(), before[1]);
  EXPECT_EQ(c2.toString(), before[2]);
  EXPECT_EQ(o.toString(), before[3]);
  EXPECT_EQ(x.toString(), before[4]);
  EXPECT_EQ(x1.toString(), before[5]);
  EXPECT_EQ(s.body(), sBody);
  EXPECT_EQ(s.lb(), 2.0);
  EXPECT_EQ(c2.lb(), 2.0);
  EXPECT_EQ(c2.body(), 4.0);
  EXPECT_EQ((*it).name(), "c_2");
  EXPECT_EQ((*it).body(), 4.0);
  EXPECT_EQ((*xit).name(), "x[1]");
  // o's value comes from the values set before the reset: 3*3 + 2*4 = 17.
  EXPECT_EQ(o.value(), 17.0);
  EXPECT_EQ(o.xref().size(), 2u);
  // x1 and a new lookup through x reach the same variable, so the bound set on one shows in the
  // other after the workspace is gone.
  x1.lb(1);
  EXPECT_EQ(x.get(uint64_t{0}).lb(), 1.0);
}

}  // namespace
