// Constraint statements run from model text: rows of the store with their
// family symbol, table number and "_con" entry; single-variable relations
// as bounds; naming of families, loops, blocks and and-lists; trivial,
// ranged and not-equal relations; matrix and tensor relations.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NDCon.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/ConsInstr.h"
#include "Core/build/NotEqualCons.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConsTable.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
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

// Returns the store's rows as text, one "name: body relation rhs" line each, so an empty string
// means the store holds no rows.
std::string rows(core::Workspace& ws) { return testsupport::storeRows(ws.store()); }

// The bounds of a variable, "[lb, ub]" with "-inf" and "inf".
std::string bounds(core::Workspace& ws, const char* name) {
  // The tests only ask for variables they declared; the cases below rely on the store keeping the
  // bounds a statement tightened, not the declared ones.
  const core::VarPtr v = ws.store().variables.at(name);
  // The store writes an infinite bound as plus or minus DBL_MAX, so those two values print as
  // "inf" and "-inf"; any other value prints in fmt's shortest form, e.g. 1.96 or 300000000000.
  const auto text = [](double x) {
    return x == DBL_MAX ? std::string("inf") : x == -DBL_MAX ? std::string("-inf")
                                                             : fmt::format("{}", x);
  };
  // Example: a variable declared ">= 0" with no upper bound reads "[0, inf]".
  return "[" + text(v->lb) + ", " + text(v->ub) + "]";
}

// The entries of a symbol: "index -> constraint name", one a line.
std::string entries(core::Workspace& ws, const char* symbol) {
  // A missing symbol gives "no symbol", so it can be told apart from a family that exists but has
  // no entries, which gives "".
  const core::SymbolPtr s = ws.symbols().find(symbol);
  if (!s) return "no symbol";
  std::string out;
  for (const core::EntryPtr& e : s->entries()) {
    const auto& cons = e->getCons();
    // A scalar family's index prints as nothing, which is why one-row families read " -> c_1"; an
    // entry without a constraint prints "null".
    out += e->index()->toString(1) + " -> " + (cons ? cons->name : "null") + "\n";
  }
  return out;
}

// The names the constraint table holds, in number order.
std::string table(core::Workspace& ws) {
  // Walks numbers 1 through count() inclusive, because the table numbers its records from 1 and
  // at(0) gives nothing.
  std::string out;
  for (uint64_t n = 1; n <= ws.consTable().count(); ++n)
    out += (out.empty() ? "" : " ") + ws.consTable().at(n)->name;
  return out;
}

// Reads the count of constraints from the builtin "_ncons", whose one entry sits under the empty
// tuple; this assumes the symbol exists.
double ncons(core::Workspace& ws) {
  return ws.symbols().find("_ncons")->getEntry(*core::makeEmptyTuple(0))->getNumber();
}

// The table numbers from 1, holds what create() makes and what append() adds, and keeps a separate
// last record that only setLast() sets.
TEST(ConsTable, NumbersRecordsFromOne) {
  core::ConsTable t;
  EXPECT_EQ(t.count(), 0u);
  EXPECT_FALSE(t.at(1));
  const core::TuplePtr index = core::Tuple::fromInts({4, 5});
  const core::ConsPtr made = t.create("c", index);
  EXPECT_EQ(made->name, "c");
  // A record made by create() has no store index yet (-1) and keeps the index tuple it was given
  // as the same pointer.
  EXPECT_EQ(made->index, -1);
  EXPECT_EQ(made->indexTuple, index);
  EXPECT_EQ(made->sense, core::Cons::Free);
  EXPECT_EQ(made->dual(), 7e21);
  auto other = std::make_shared<core::Cons>("d");
  t.append(other);
  EXPECT_EQ(t.count(), 2u);
  EXPECT_EQ(t.at(1), made);
  EXPECT_EQ(t.at(2), other);
  // Number 0 and any number past count() give an empty pointer rather than throwing.
  EXPECT_FALSE(t.at(0));
  EXPECT_FALSE(t.at(3));
  // Neither create() nor append() sets the last record.
  EXPECT_FALSE(t.last());
  // setLast() only marks a record; the count stays at 2.
  t.setLast(other);
  EXPECT_EQ(t.last(), other);
  EXPECT_EQ(t.count(), 2u);
}

TEST(ConstraintText, RowEntersFamilyTableAndBuiltins) {
  ModelText m;
  m.run("var x >= 0; var y >= 0; subto c: x + 2*y <= 4; maximize obj: x + y;");
  // The row is named by the family and its first number, "c_1", and the coefficient 2 prints
  // without a "*".
  EXPECT_EQ(rows(m.ws), "c_1: x + 2 y <= 4\n");
  const core::ConsPtr c = m.ws.store().findCons("c_1");
  EXPECT_EQ(c->sense, core::Cons::Upper);
  EXPECT_EQ(m.ws.symbols().find("c")->type(), core::ConstraintType);
  // A family without an index set has one entry with an empty index.
  EXPECT_EQ(entries(m.ws, "c"), " -> c_1\n");
  EXPECT_EQ(m.ws.consTable().count(), 1u);
  EXPECT_EQ(m.ws.consTable().at(1), c);
  // "_con" lists every record by its number in the workspace's table, and "_ncons" counts them.
  EXPECT_EQ(entries(m.ws, "_con"), "[1] -> c_1\n");
  EXPECT_EQ(ncons(m.ws), 1.0);
  // maximize stores sense 1 on the objective.
  EXPECT_EQ(m.ws.store().findObj("obj")->sense, 1);
}

// A family's constraints are kept by their numbers in the workspace's table
// until the family is read: read later, its entries are the constraints the
// statement made, whatever happened since to the store, to another
// workspace or to the workspace itself.
TEST(ConstraintText, FamilyReadLaterGivesTheConstraintsItsStatementMade) {
  // With these statements the table numbers c_1..c_3 as 1..3, r_1..r_3 as 4..6 and d_1..d_3 as
  // 7..9.
  const std::string text =
      "set I := 1 .. 3; var x[I] >= 0; var y >= 0;\n"
      "subto c {i in I}: x[i] + y <= i;\n"
      // Ranged rows of one variable leave placeholders the store does not hold.
      "subto r {i in I}: 1 <= 2 * x[i] <= 6;\n"
      "subto d {i in I, j in I with j > i}: x[i] - x[j] >= 0;\n";
  const std::string want =
      "[1] -> c_1\n[2] -> c_2\n[3] -> c_3\n"
      "[1] -> r_1\n[2] -> r_2\n[3] -> r_3\n"
      "[1, 2] -> d_1\n[1, 3] -> d_2\n[2, 3] -> d_3\n";
  // Unlike entries() this reads getCons() without a null check: every entry of these families is
  // expected to find its record.
  const auto read = [](const core::SymbolPtr& s) {
    std::string out;
    for (const core::EntryPtr& e : s->entries())
      out += e->index()->toString(1) + " -> " + e->getCons()->name + "\n";
    return out;
  };
  // Two workspaces whose tables number their constraints alike.
  auto first = std::make_unique<ModelText>();
  ModelText second;
  first->run(text);
  second.run(text);
  const std::vector<core::SymbolPtr> families = {first->ws.symbols().find("c"),
                                                 first->ws.symbols().find("r"),
                                                 first->ws.symbols().find("d")};
  // c and r over a range, d's indexes no grid.
  EXPECT_EQ(families[0]->compactForm(), core::Symbol::Compact::GridConses);
  EXPECT_NE(families[1]->compactForm(), core::Symbol::Compact::None);
  EXPECT_EQ(families[2]->compactForm(), core::Symbol::Compact::None);
  // Table number 5 is r_2: three c records come first, then r_1 at 4.
  const std::vector<core::ConsPtr> records = {first->ws.store().findCons("c_1"),
                                              first->ws.consTable().at(5),
                                              first->ws.store().findCons("d_3")};
  ASSERT_TRUE(records[0] && records[1] && records[2]) << table(first->ws);
  EXPECT_EQ(records[1]->name, "r_2");
  // The store's record of c_1 replaced by name, and more constraints after.
  auto body = std::make_shared<core::Term>();
  body->addVarMono(first->ws.store().variables.at("y"), 1.0, MF_PRODUCT);
  first->ws.store().addCons(first->ws, "c_1", 2, 0, body, 1.0, 1.0);
  EXPECT_NE(first->ws.store().findCons("c_1"), records[0]);
  // More constraints after the family was made must not move its numbers.
  first->run("subto e {i in I}: x[i] <= 9 + i;");
  // The workspace gone: its symbols still find their constraints.
  first.reset();
  std::string got;
  for (const auto& f : families) got += read(f);
  EXPECT_EQ(got, want);
  EXPECT_EQ(families[0]->getEntry(*core::Tuple::fromInts({1}))->getCons(), records[0]);
  EXPECT_EQ(families[1]->getEntry(*core::Tuple::fromInts({2}))->getCons(), records[1]);
  EXPECT_EQ(families[2]->getEntry(*core::Tuple::fromInts({2, 3}))->getCons(), records[2]);
  // The printed summary of r still counts its three entries.
  EXPECT_NE(families[1]->toString(1).find("\nCount : 3\n"), std::string::npos);
  // The other workspace's families are its own.
  EXPECT_EQ(read(second.ws.symbols().find("c")) + read(second.ws.symbols().find("r")) +
                read(second.ws.symbols().find("d")),
            want);
  // The second workspace ran the same text: its family finds its own store's row, not the first
  // workspace's record.
  EXPECT_EQ(second.ws.symbols().find("c")->entries()[0]->getCons(),
            second.ws.store().findCons("c_1"));
  // Fourteen characters cover the first line, "[1] -> c_1\n" (eleven), and the "[2]" that starts
  // the next.
  EXPECT_EQ(entries(second.ws, "_con").substr(0, 14), "[1] -> c_1\n[2]");
}

TEST(ConstraintText, StartValueViolationWarnsAndKeepsTheRow) {
  ModelText m;
  // Verbosity is raised for this scope so that the start-value check reports its warning.
  VerboseGuard loud(1);
  // With a = 3 and b = 3 the left side is 3 + 2*3 = 9, which breaks <= 4, so a warning names both
  // sides and the statement's text.
  const std::string err = m.warnings(
      "var a integer >= 0 startval 3; var b integer >= 0 startval 3;\n"
      "subto c: a + 2*b <= 4;");
  EXPECT_NE(err.find("Constraint violation for startval: LHS(9)<= RHS(4)"), std::string::npos)
      << err;
  EXPECT_NE(err.find("subto c: a + 2*b <= 4;"), std::string::npos) << err;
  // The warning does not stop the row from being made.
  EXPECT_TRUE(m.ws.store().findCons("c_1"));
  // With a + b = 6 >= 0 satisfied, no warning is written.
  EXPECT_EQ(m.warnings("subto d: a + b >= 0;"), "");
}

// A single variable with a constant: a bound at presolve level 0, a row
// otherwise.
TEST(ConstraintText, SingleVariableRelationsBecomeBoundsAtLevelZero) {
  struct Case {
    const char* relation;
    const char* xBounds;
  };
  // Each relation is solved for x: "x + 1 <= 6" moves the constant to give x <= 5, and "-2*x >= 4"
  // divides by -2, flipping to x <= -2, which leaves bounds crossing the declared lb of 0 without
  // an error.
  const Case cases[] = {
      {"2*x <= 4", "[0, 2]"},   {"-2*x >= 4", "[0, -2]"}, {"3*x == 6", "[2, 2]"},
      {"x >= 1", "[1, inf]"},   {"-x <= -3", "[3, inf]"}, {"4 >= 2*x", "[0, 2]"},
      {"x + 1 <= 6", "[0, 5]"}, {"2*x <= 8", "[0, 4]"},
  };
  for (const Case& k : cases) {
    ModelText m;
    m.run("var x >= 0; var y; subto d: " + std::string(k.relation) + ";");
    EXPECT_EQ(bounds(m.ws, "x"), k.xBounds) << k.relation;
    EXPECT_EQ(rows(m.ws), "") << k.relation;
    EXPECT_EQ(entries(m.ws, "d"), "") << k.relation;
    // A relation that becomes a bound leaves no record in the table, unlike the ranged
    // placeholders below.
    EXPECT_EQ(m.ws.consTable().count(), 0u) << k.relation;
    // Names have no gaps: the next row of the family is d_1.
  }
  ModelText m;
  // The and-list's first relation becomes a bound, so the second keeps its list position [2] as
  // index but takes the name d_1.
  m.run("var x >= 0; var y; subto d: 2*x <= 4 and x + y <= 9;");
  EXPECT_EQ(rows(m.ws), "d_1: x + y <= 9\n");
  EXPECT_EQ(entries(m.ws, "d"), "[2] -> d_1\n");
  // A looser bound leaves the tighter one.
  m.run("subto e: x <= 7;");
  EXPECT_EQ(bounds(m.ws, "x"), "[0, 2]");
}

// On an integer or binary variable the bound is rounded inward, up to a
// tolerance for the division; a continuous one keeps the quotient.
TEST(ConstraintText, SingleVariableBoundsOfIntegersAreIntegral) {
  struct Case {
    const char* declaration;
    const char* relations;
    const char* kBounds;  // or the statement's error
  };
  // Each bound is the right side divided by the coefficient, then rounded inward for integers: 3*k
  // >= 5.88 gives 1.96, raised to 2; 0.3*k >= 0.9 gives a quotient just under 3 in floating point,
  // which the tolerance still rounds to 3; k >= 2.0000000001 stays 2 while k >= 2.00001 becomes 3.
  const Case cases[] = {
      {"integer >= 0 <= 10", "3*k >= 5.88", "[2, 10]"},
      {"integer >= 0 <= 10", "-2*k >= -7.5", "[0, 3]"},
      {"integer >= -10 <= 10", "-3*k >= 5.88", "[-10, -2]"},
      {"integer >= 0 <= 10", "0.3*k >= 0.9; subto e: 0.3*k <= 0.9", "[3, 3]"},
      {"integer >= 0 <= 10", "0.3*k == 0.9", "[3, 3]"},
      {"integer >= 0 <= 10", "k >= 2.0000000001", "[2, 10]"},
      {"integer >= 0 <= 10", "k >= 2.00001", "[3, 10]"},
      {"integer >= 0 <= 1e12", "0.3*k <= 0.9e11", "[0, 300000000000]"},
      {"integer >= 0 <= 10", "1.2 <= 2*k <= 9.5", "[1, 4]"},
      {"integer >= 0 <= 10", "-9.5 <= -2*k <= -1.2", "[1, 4]"},
      {"binary", "4*k <= 3.9", "[0, 0]"},
      {"binary", "4*k >= 0.1", "[1, 1]"},
      {">= 0 <= 10", "3*k >= 5.88; subto e: 0.3*k == 0.9", "[3, 3]"},
      {">= 0 <= 10", "3*k >= 5.88", "[1.96, 10]"},
      // Separate rows whose rounded bounds cross leave the model without
      // a point, as crossed bounds of any variable do.
      {"integer >= 0 <= 10", "3*k >= 5.88; subto e: 3*k <= 5.9", "[2, 1]"},
      // One row that admits no integer fails at once.
      {"integer >= 0 <= 10", "3*k == 5",
       "BoundError: LHS/RHS contradiction, constraint 'd' trivially violated"},
      {"integer >= 0 <= 10", "5.88 <= 3*k <= 5.9",
       "BoundError: LHS/RHS contradiction, constraint 'd' trivially violated"},
  };
  for (const Case& c : cases) {
    ModelText m;
    m.run("var k " + std::string(c.declaration) + ";");
    const std::string statement = "subto d: " + std::string(c.relations) + ";";
    // An expected text starting with "[" is a bound to check; any other is the error the statement
    // must raise, after which k keeps its declared bounds.
    if (std::string_view(c.kBounds).starts_with("[")) {
      m.run(statement);
      EXPECT_EQ(bounds(m.ws, "k"), c.kBounds) << c.relations;
    } else {
      EXPECT_EQ(m.failure(statement), c.kBounds) << c.relations;
      EXPECT_EQ(bounds(m.ws, "k"), "[0, 10]") << c.relations;
    }
  }
}

TEST(ConstraintText, PresolveOptionKeepsSingleVariableRows) {
  ModelText m;
  // At presolve 0 single-variable relations stay rows and x keeps its declared bounds.
  m.ws.setOption("presolve", "0");
  m.run("var x >= 0; var v; var w; subto d: 2*x <= 4; subto e: -2*v >= 4; subto f: 3*w == 6;");
  EXPECT_EQ(rows(m.ws), "d_1: 2 x <= 4\ne_1: -2 v >= 4\nf_1: 3 w = 6\n");
  EXPECT_EQ(entries(m.ws, "d"), " -> d_1\n");
  EXPECT_EQ(bounds(m.ws, "x"), "[0, inf]");
  EXPECT_EQ(table(m.ws), "d_1 e_1 f_1");
}

TEST(ConstraintText, RangedSingleVariableLeavesPlaceholderAtEveryLevel) {
  // An empty level leaves the option as it was; "0" and "-1" are set explicitly.
  for (const char* level : {"", "0", "-1"}) {
    ModelText m;
    if (*level) m.ws.setOption("presolve", level);
    m.run("var x; var z; subto r: 1 <= 2*x <= 6; subto s: 1 <= -2*z <= 6;");
    // 1 <= 2*x <= 6 divides to 0.5 <= x <= 3; for z the coefficient -2 swaps the sides, giving -3
    // <= z <= -0.5.
    EXPECT_EQ(bounds(m.ws, "x"), "[0.5, 3]") << level;
    EXPECT_EQ(bounds(m.ws, "z"), "[-3, -0.5]") << level;
    EXPECT_EQ(rows(m.ws), "") << level;
    EXPECT_EQ(entries(m.ws, "r"), " -> r_1\n") << level;
    EXPECT_EQ(entries(m.ws, "_con"), "[1] -> r_1\n[2] -> s_1\n") << level;
    // Table record 1 is the placeholder for r: no store index and no row, only the bounds it
    // became.
    const core::ConsPtr r = m.ws.consTable().at(1);
    EXPECT_TRUE(r->isPresolve());
    EXPECT_EQ(r->index, -1);
    EXPECT_EQ(r->toString(),
              "This constraint may have been transformed into variable bound(s) by presolve");
    // It reads as the row 1 <= 2*x <= 6 would, a dual excepted.
    m.ws.store().variables.at("x")->val = 2.5;
    EXPECT_EQ(std::get<double>(r->getSuffix("val")), 5) << level;
    EXPECT_EQ(std::get<double>(r->getSuffix("lb")), 1) << level;
    EXPECT_EQ(std::get<double>(r->getSuffix("uslack")), 1) << level;
    // Only the dual suffix is refused, with a message that names the way to keep such a range as
    // rows.
    EXPECT_EQ(testsupport::errorText([&] { r->getSuffix("dual"); }),
              "ValueError: constraint `r_1` has no dual value: it is a range on one variable, "
              "which presolve always makes bounds; to keep it a row, state its two sides as "
              "constraints of their own after setting the option presolve to 0")
        << level;
  }
}

TEST(ConstraintText, FamiliesNameLoopsBlocksAndAndLists) {
  ModelText m;
  // A block of and-lists is indexed by the block position and the position within the list, e.g.
  // "[2, 1]" for the first relation of the second block line; the trailing ";" in k adds no entry.
  m.run("set I := {1, 2, 3}; var x[I] >= 0; var y >= 0;\n"
        "subto c{i in I}: x[i] + y <= i;\n"
        "subto b { x[1] + y <= 1 and x[1] - y >= 0; x[2] + 2*y <= 3 and 2*x[2] - y <= 4 }\n"
        "subto k { x[1] + x[2] <= 5; x[2] + x[3] <= 6; }\n"
        "subto a: x[1] + x[3] <= 1 and x[2] + x[3] >= 0 and x[1] + y <= 2;");
  EXPECT_EQ(entries(m.ws, "c"), "[1] -> c_1\n[2] -> c_2\n[3] -> c_3\n");
  EXPECT_EQ(entries(m.ws, "b"), "[1, 1] -> b_1\n[1, 2] -> b_2\n[2, 1] -> b_3\n[2, 2] -> b_4\n");
  EXPECT_EQ(entries(m.ws, "k"), "[1] -> k_1\n[2] -> k_2\n");
  EXPECT_EQ(entries(m.ws, "a"), "[1] -> a_1\n[2] -> a_2\n[3] -> a_3\n");
  EXPECT_EQ(testsupport::rowText(*m.ws.store().findCons("c_3")), "x[3] + y <= 3");
  // Forty-four characters are the first four lines of "_con", eleven characters each.
  EXPECT_EQ(entries(m.ws, "_con").substr(0, 44), "[1] -> c_1\n[2] -> c_2\n[3] -> c_3\n[4] -> b_1\n");
  // Twelve records: 3 from c, 4 from b, 2 from k and 3 from a.
  EXPECT_EQ(ncons(m.ws), 12.0);
  EXPECT_EQ(m.ws.symbols().find("_ncons")->entries().size(), 1u);
  // "_con" is declared over the pseudo set, yet finds its entries by number.
  const core::EntryPtr fifth = m.ws.symbols().find("_con")->getEntry(*core::Tuple::fromInts({5}));
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->getCons()->name, "b_2");
  // The family's symbol finds its entries by index.
  const core::EntryPtr e = m.ws.symbols().find("c")->getEntry(*core::Tuple::fromInts({2}));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->getCons()->name, "c_2");
}

TEST(ConstraintText, StagedStatementsRunAsTheirPlainForms) {
  // The stage expressions would fail if they ran: they are parsed, never
  // evaluated. The stochastic sets and parameters are plain ones.
  ModelText m;
  // "stage 1 / 0" would divide by zero if evaluated; the rows show p[t] + r[3] computed, e.g. 0.25
  // + 4 = 4.25 for t = 1.
  m.run("set stage T := {1, 2}; set scenario S := {3};\n"
        "param probability p[T] := <1> 0.25, <2> 0.75; param random r[S] := 4;\n"
        "var x[T] >= 0; stage 1 / 0; var y;\n"
        "subto stage 1 / 0 t in T c: x[t] + y <= p[t] + r[3];");
  EXPECT_EQ(rows(m.ws), "c_1: x[1] + y <= 4.25\nc_2: x[2] + y <= 4.75\n");
  EXPECT_EQ(entries(m.ws, "c"), "[1] -> c_1\n[2] -> c_2\n");
  EXPECT_EQ(m.ws.symbols().find("T")->type(), core::SetType);
  EXPECT_EQ(m.ws.symbols().find("p")->type(), core::NumberType);
}

TEST(ConstraintText, ConditionalListsAndLoopsInsideAStatement) {
  ModelText m;
  // c picks the then or else relation for each i; d makes rows only for i = 2 and 3; e's condition
  // card(I) > 5 is false with three elements, so e gets no rows.
  m.run("set I := {1, 2, 3}; var x[I] >= 0; var y >= 0;\n"
        "subto c: forall {i in I} if i != 2 then x[i] + y <= 9 + i else x[i] - y >= 1 end;\n"
        "subto d: forall i in I with i >= 2: x[i] + x[1] <= 5;\n"
        "subto e: if card(I) > 5 then x[1] + y <= 1 end;");
  EXPECT_EQ(rows(m.ws),
            "c_1: x[1] + y <= 10\nc_2: x[2] - y >= 1\nc_3: x[3] + y <= 12\n"
            "d_1: x[1] + x[2] <= 5\nd_2: x[1] + x[3] <= 5\n");
  EXPECT_EQ(entries(m.ws, "c"), "[1] -> c_1\n[2] -> c_2\n[3] -> c_3\n");
  // The indexes follow i (2 and 3) while the names count from 1.
  EXPECT_EQ(entries(m.ws, "d"), "[2] -> d_1\n[3] -> d_2\n");
  EXPECT_EQ(entries(m.ws, "e"), "");
}

TEST(ConstraintText, LongBlocksAndAndListsRunWithoutRecursion) {
  // Six thousand relations in one block and one and-list; the last index must be [6000], so every
  // relation got its own entry.
  constexpr int kLists = 6000;
  std::string block, andList;
  for (int i = 1; i <= kLists; ++i) {
    block += fmt::format("{}x - y <= {}", i == 1 ? "" : "; ", i);
    andList += fmt::format("{}x + y <= {}", i == 1 ? "" : " and ", i);
  }
  ModelText m;
  m.run("var x >= 0; var y >= 0; subto b { " + block + " } subto a: " + andList + ";");
  const core::SymbolPtr b = m.ws.symbols().find("b");
  ASSERT_EQ(b->entries().size(), static_cast<size_t>(kLists));
  EXPECT_EQ(b->entries().back()->index()->toString(1), fmt::format("[{}]", kLists));
  EXPECT_EQ(testsupport::rowText(*m.ws.store().findCons(fmt::format("b_{}", kLists))),
            fmt::format("x - y <= {}", kLists));
  const core::SymbolPtr a = m.ws.symbols().find("a");
  ASSERT_EQ(a->entries().size(), static_cast<size_t>(kLists));
  EXPECT_EQ(a->entries().back()->index()->toString(1), fmt::format("[{}]", kLists));
}

TEST(ConstraintText, UnnamedStatementsGetAnonymousFamilies) {
  ModelText m;
  // A statement without a name gets a family numbered by statement, _QIRO_ANON_CONS_1, _2, whose
  // rows take "_1" as any named family's do.
  m.run("var x >= 0; var y >= 0; subto x + y <= 4; subto x - y <= 1;");
  EXPECT_EQ(rows(m.ws), "_QIRO_ANON_CONS_1_1: x + y <= 4\n_QIRO_ANON_CONS_2_1: x - y <= 1\n");
  EXPECT_EQ(entries(m.ws, "_QIRO_ANON_CONS_2"), " -> _QIRO_ANON_CONS_2_1\n");
}

TEST(ConstraintText, DuplicateFamilyNames) {
  ModelText m;
  m.run("var x >= 0; var y >= 0; subto c: x + y <= 4; minimize o: x;");
  // The name now reads as the family's symbol: declared again, it is in use,
  // as a variable's name is.
  EXPECT_EQ(m.failure("subto c: x - y >= 0;"), "NameError: name `c` already in use");
  auto body = std::make_shared<core::Term>();
  body->addVarMono(m.ws.store().variables.at("x"), 1.0, MF_PRODUCT);
  // A row named "e_1" put into the store directly, not by a statement, makes a later family e
  // refused.
  m.ws.store().addCons(m.ws, "e_1", 2, 0, body, 1.0, 1.0);
  EXPECT_EQ(m.failure("subto e: x + y <= 3;"), "NameError: duplicate constraint name 'e'");
  // A store row named "f_1_a_0", the form the != expansion gives its rows, likewise blocks the
  // family f.
  m.ws.store().addCons(m.ws, "f_1_a_0", 2, 0, body, 1.0, 1.0);
  EXPECT_EQ(m.failure("subto f: x + y <= 3;"), "NameError: duplicate constraint name 'f'");
  // The refusals add no rows: only the three rows added so far remain.
  EXPECT_EQ(rows(m.ws), "c_1: x + y <= 4\ne_1: x <= 1\nf_1_a_0: x <= 1\n");
  // A family whose statement made only bounds may be named again.
  m.run("subto g: x <= 3;");
  EXPECT_EQ(m.failure("subto g: x + y <= 3;"), "NameError: name `g` already in use");
}

TEST(ConstraintText, TrivialRelations) {
  struct Case {
    const char* relation;
    const char* error;
  };
  // A relation without variables, or whose variables all have coefficient 0, is checked as
  // constants: a false one fails with one of these two messages, a true one adds nothing.
  const char* emptyLhs = "BoundError: empty LHS, constraint 'c' trivially violated";
  const char* emptyTerm =
      "BoundError: empty term with nonempty LHS/RHS, constraint 'c' trivially violated";
  const Case cases[] = {
      {"0 >= 1", emptyLhs},          {"0*x >= 1", emptyLhs},
      {"3 != 3", emptyLhs},          {"2 == 3", emptyLhs},
      {"0 <= 0", "no exception"},
      {"1 >= 0", "no exception"},    {"3 != 4", "no exception"},
      {"0*x <= 5", "no exception"},  {"1 <= 3 <= 2", emptyTerm},
      {"1 <= 0*x <= 2", emptyTerm},  {"1 <= 1 <= 2", "no exception"},
      {"5 >= 0*x >= 1", emptyTerm},
  };
  for (const Case& k : cases) {
    ModelText m;
    m.run("var x >= 0;");
    // failure() returns "no exception" when the statement runs without error, as the true cases
    // expect.
    EXPECT_EQ(m.failure("subto c: " + std::string(k.relation) + ";"), k.error) << k.relation;
    EXPECT_EQ(rows(m.ws), "") << k.relation;
    EXPECT_EQ(bounds(m.ws, "x"), "[0, inf]") << k.relation;
  }
}

TEST(ConstraintText, RangedRelations) {
  ModelText m;
  // The sides are evaluated and constants in the middle moved out: 2 <= x + y + 1 <= 4 becomes 1
  // <= x + y <= 3, and u's sides become 2 and 4.
  m.run("var x >= 0; var y >= 0;\n"
        "subto r: 1 <= x + y <= 5; subto s: 5 >= x + y >= 1; subto t: 2 <= x + y + 1 <= 4;\n"
        "subto u: 3 - 1 <= x - y <= 2 + 2, scale;");
  EXPECT_EQ(rows(m.ws),
            "r_1: 1 <= x + y <= 5\ns_1: 1 <= x + y <= 5\nt_1: 1 <= x + y <= 3\n"
            "u_1: 2 <= x - y <= 4\n");
  // The "scale" attribute is stored as bit value 1.
  EXPECT_EQ(m.ws.store().findCons("u_1")->attrs, 1u);
  EXPECT_EQ(m.ws.store().findCons("r_1")->sense, core::Cons::Range);
  EXPECT_EQ(entries(m.ws, "t"), " -> t_1\n");
  // A scalar family's record carries an empty index tuple.
  EXPECT_EQ(m.ws.store().findCons("t_1")->indexTuple->size(), 0);

  struct Case {
    const char* relation;
    const char* error;
  };
  // Both relations must point the same way, both outer sides must be constants, and a lower side
  // above the upper fails even when the middle is one variable, e.g. 6 <= 2*x <= 2 gives 3 <= x <=
  // 1.
  const Case failures[] = {
      {"1 <= x + y >= 5", "ValueError: ranged constraint needs two relations of the same direction"},
      {"1 <= x + y == 5", "ValueError: ranged constraint needs two relations of the same direction"},
      {"y <= x <= 5", "TypeError: bounds of a ranged constraint must be constant"},
      {"1 <= x <= y + 2", "TypeError: bounds of a ranged constraint must be constant"},
      {"5 <= x + y <= 1", "BoundError: LHS/RHS contradiction, constraint 'r' trivially violated"},
      {"6 <= 2*x <= 2", "BoundError: LHS/RHS contradiction, constraint 'r' trivially violated"},
      {"6 <= -x <= 2", "BoundError: LHS/RHS contradiction, constraint 'r' trivially violated"},
  };
  for (const Case& k : failures) {
    ModelText f;
    f.run("var x >= 0; var y >= 0;");
    EXPECT_EQ(f.failure("subto r: " + std::string(k.relation) + ";"), k.error) << k.relation;
    EXPECT_EQ(rows(f.ws), "") << k.relation;
    // A failed ranged statement leaves neither a row nor a placeholder record.
    EXPECT_EQ(f.ws.consTable().count(), 0u) << k.relation;
  }
  // An auxiliary variable, which the writers replace by its definition,
  // keeps a row.
  ModelText aux;
  // x^2 is replaced by the auxiliary variable @@_r_pow_0, which has no bounds; the range over it
  // stays a row instead of becoming bounds.
  aux.run("var x >= -4 <= 4; subto t: 0 <= x^2 <= 9;");
  EXPECT_EQ(rows(aux.ws), "t_1: 0 <= @@_r_pow_0 <= 9\n");
  EXPECT_EQ(bounds(aux.ws, "@@_r_pow_0"), "[-inf, inf]");
  // Equal sides pass the contradiction check.
  ModelText e;
  // Equal sides are no contradiction: the range becomes the bounds [2, 2].
  e.run("var x; subto r: 2 <= x <= 2;");
  EXPECT_EQ(bounds(e.ws, "x"), "[2, 2]");
}

TEST(ConstraintText, EqualityAndAttributes) {
  ModelText m;
  // f moves the constant and y to one side: 2 + x == y gives x - y = -2.
  m.run("var x >= 0; var y >= 0; subto e: x + y = 2, scale, indicator; subto f: 2 + x == y;");
  EXPECT_EQ(rows(m.ws), "e_1: x + y = 2\nf_1: x - y = -2\n");
  // scale is 1 (see u_1 above), so scale with indicator stored as 9 leaves 8 for indicator.
  EXPECT_EQ(m.ws.store().findCons("e_1")->attrs, 9u);
}

// Whether k = value and b = choice satisfy the two rows of the expansion.
bool feasible(core::Workspace& ws, const char* below, const char* above, const core::VarPtr& k,
              const core::VarPtr& b, double value, double choice) {
  // Sets the values of k and b as a side effect, then checks the "below" row against its ub and
  // the "above" row against its lb, each with a 1e-9 tolerance.
  k->val = value;
  b->val = choice;
  const core::ConsPtr a = ws.store().findCons(below);
  const core::ConsPtr c = ws.store().findCons(above);
  return a->bodyValue() <= a->ub + 1e-9 && c->bodyValue() >= c->lb - 1e-9;
}

TEST(ConstraintText, NotEqualExpandsIntoABinaryAndTwoRows) {
  ModelText m;
  // k != 3 adds one binary in the "@@" family and two rows, ne_1_a_0 and ne_1_b_1, and nothing
  // else to the store.
  m.run("var k integer >= 0 <= 10; subto ne: k != 3;");
  const core::SymbolPtr aux = m.ws.symbols().find("@@");
  ASSERT_EQ(aux->entries().size(), 1u);
  const core::VarPtr b = m.ws.store().variables.at("@@ne_1_b_0");
  EXPECT_EQ(aux->entries()[0]->getVar(), b);
  EXPECT_EQ(b->vclass, core::Var::Binary);
  EXPECT_EQ(bounds(m.ws, "@@ne_1_b_0"), "[0, 1]");
  EXPECT_TRUE(m.ws.store().findCons("ne_1_a_0"));
  EXPECT_TRUE(m.ws.store().findCons("ne_1_b_1"));
  EXPECT_EQ(m.ws.store().constraints.size(), 2u);
  // The family's one entry stands for both rows: a logical constraint.
  EXPECT_EQ(entries(m.ws, "ne"), " -> ne\n");
  EXPECT_EQ(m.ws.consTable().count(), 1u);
  const core::ConsPtr record = m.ws.symbols().find("ne")->entries()[0]->getCons();
  ASSERT_EQ(record->logicalRows().size(), 2u);
  EXPECT_EQ(record->logicalRows()[0], m.ws.store().findCons("ne_1_a_0"));
  EXPECT_EQ(record->logicalRows()[1], m.ws.store().findCons("ne_1_b_1"));
  EXPECT_TRUE(record->isLogicalRow());
  const core::VarPtr k = m.ws.store().variables.at("k");
  // For each k in 0..10 some choice of the binary satisfies both rows exactly when k != 3.
  for (int value = 0; value <= 10; ++value) {
    const bool some = feasible(m.ws, "ne_1_a_0", "ne_1_b_1", k, b, value, 0) ||
                      feasible(m.ws, "ne_1_a_0", "ne_1_b_1", k, b, value, 1);
    EXPECT_EQ(some, value != 3) << value;
  }
  // The presolve level does not matter; names continue the counters.
  m.run("var j integer >= -4 <= 4; subto ne2: 2*j + k != 0 and j != -4;");
  EXPECT_TRUE(m.ws.store().findCons("ne2_1_a_2"));
  EXPECT_TRUE(m.ws.store().findCons("ne2_1_b_3"));
  EXPECT_TRUE(m.ws.store().findCons("ne2_2_a_4"));
  EXPECT_TRUE(m.ws.store().variables.count("@@ne2_2_b_2"));
  const core::VarPtr j = m.ws.store().variables.at("j");
  const core::VarPtr b2 = m.ws.store().variables.at("@@ne2_2_b_2");
  // The second relation excludes only j = -4 over j's range.
  for (int value = -4; value <= 4; ++value) {
    const bool some = feasible(m.ws, "ne2_2_a_4", "ne2_2_b_5", j, b2, value, 0) ||
                      feasible(m.ws, "ne2_2_a_4", "ne2_2_b_5", j, b2, value, 1);
    EXPECT_EQ(some, value != -4) << value;
  }
}

TEST(ConstraintText, NotEqualRefusals) {
  struct Case {
    const char* declaration;
    const char* relation;
    const char* error;
  };
  // Refused: a continuous variable, an integer with no upper or no lower bound, and a fractional
  // coefficient.
  const Case cases[] = {
      {"var x >= 0 <= 5;", "x != 3", "ValueError: != only work on integer or binary value"},
      {"var k integer >= 0;", "k != 3", "ValueError: variable in '!=' operator not bounded"},
      {"var k integer <= 3;", "k != 3", "ValueError: variable in '!=' operator not bounded"},
      {"var k integer >= 0 <= 10;", "2.5*k != 3", "ValueError: != needs integral coefficients"},
  };
  for (const Case& k : cases) {
    ModelText m;
    m.run(k.declaration);
    EXPECT_EQ(m.failure("subto ne: " + std::string(k.relation) + ";"), k.error) << k.relation;
    // A refusal adds no row and no binary.
    EXPECT_EQ(m.ws.store().constraints.size(), 0u) << k.relation;
    EXPECT_EQ(m.ws.symbols().find("@@")->entries().size(), 0u) << k.relation;
  }
  // An integral sum never equals a fraction: nothing to add, and the next
  // relation takes the name.
  ModelText m;
  // k != 2.5 can never be violated by an integer, so it adds nothing and k != 4 takes ne_1; with b
  // = 0 the rows read k <= 3, with b = 1 they read k >= 5, so only 4 is cut off.
  m.run("var k integer >= 0 <= 10; subto ne: k != 2.5 and k != 4;");
  EXPECT_EQ(rows(m.ws), "ne_1_a_0: k - 7 @@ne_1_b_0 <= 3\nne_1_b_1: k - 7 @@ne_1_b_0 >= -2\n");
}

TEST(ConstraintText, OtherConstraintFormsAreRefusedWhenRead) {
  struct Case {
    const char* list;
    const char* form;
  };
  const Case cases[] = {
      {"x <= 3 or y <= 2", "or"},
      {"not x <= 3", "not"},
      {"atmost(1) {i in I} x <= i", "atmost"},
      {"atleast(1) {i in I} x <= i", "atleast"},
      {"exactly(1) {i in I} x <= i", "exactly"},
      {"exists {i in I} x <= i", "exists"},
      {"alldiff {i in I} x <= i", "alldiff"},
  };
  for (const Case& k : cases) {
    ModelText m;
    m.run("set I := {1, 2}; var x >= 0; var y >= 0;");
    // These forms parse, and fail only when the statement runs; the last line of the error names
    // the form.
    const std::string error = testsupport::errorText([&] {
      m.run("subto c: " + std::string(k.list) + ";");
    });
    EXPECT_EQ(error.substr(error.rfind('\n') + 1),
              fmt::format("NotImplementedError: constraint form '{}' is not supported", k.form));
    // The error text also carries its "<stdin>" source position.
    EXPECT_NE(error.find("<stdin>"), std::string::npos) << error;
    EXPECT_EQ(rows(m.ws), "");
    // The failed statement leaves no family symbol behind.
    EXPECT_FALSE(m.ws.symbols().find("c"));
  }
}

// Relations over term matrices, built by hand as nodes holding the values.
struct MatrixRelation {
  // ws is declared after t and bound to t.ws, so t must stay declared first for the reference to
  // be initialized from a built object.
  TreeBuilder t;
  core::Workspace& ws = t.ws;
  core::VarPtr x, y, z;

  MatrixRelation() {
    // The c row is made first so each test starts with one row and one table record.
    ws.eval("var x; var y; var z; subto c: x + y <= 100;");
    x = ws.store().variables.at("x");
    y = ws.store().variables.at("y");
    z = ws.store().variables.at("z");
  }
  // A matrix of the given extents whose cell i is var i (when given) plus
  // constant i.
  CodeNodePtr matrix(std::vector<uint64_t> extents, std::vector<core::VarPtr> vars,
                     std::vector<double> constants) {
    // vars and constants are read by cell number and need at least as many elements as the shape
    // has cells; a null variable leaves a cell that is only its constant.
    auto mat = std::make_shared<core::TermMatrix>(core::makeShape(std::move(extents)));
    for (std::size_t i = 0; i < mat->cells.size(); ++i) {
      if (vars[i]) mat->cells[i]->addVarMono(vars[i], 1.0, MF_PRODUCT);
      mat->cells[i]->addConstant(constants[i]);
    }
    // A no-op node that carries the matrix as its value, so the relation reads it without
    // evaluating children.
    CodeNodePtr node = t.node(core::i_nop);
    node->setTermMatrix(mat);
    return node;
  }
  CodeNodePtr term(const core::VarPtr& v, double constant) {
    auto term = std::make_shared<core::Term>(constant);
    if (v) term->addVarMono(v, 1.0, MF_PRODUCT);
    CodeNodePtr node = t.node(core::i_nop);
    node->setTerm(term);
    return node;
  }
  // Runs the relation as the statement of the family name.
  void statement(const char* name, CodeNodePtr relation) {
    // Wraps the relation as the list of a subto statement named name, ending the list with a no-op
    // node, and evaluates it at once.
    t.node(core::i_subto,
           {t.name(name), t.node(core::i_constraint_list, {std::move(relation), t.node(core::i_nop)})})
        ->eval();
  }
  void relate(CodeNodePtr left, int rel, CodeNodePtr right) {
    // In these tests relation code 2 reads as <=, 1 as >= and 5 as !=, as the expected rows and
    // errors show.
    statement("d", t.node(core::i_constraint, {std::move(left), t.p().makeConTypeNode(rel),
                                               std::move(right), t.p().makeBitsNode(0)}));
  }
  void ranged(const char* name, CodeNodePtr lower, CodeNodePtr middle, CodeNodePtr upper) {
    // Both relations of the range are code 2, that is lower <= middle <= upper.
    statement(name, t.node(core::i_rangeconst,
                          {std::move(lower), std::move(middle), std::move(upper),
                           t.p().makeConTypeNode(2), t.p().makeConTypeNode(2),
                           t.p().makeBitsNode(0)}));
  }
};

TEST(ConstraintMatrix, CellsBecomeRowsWithoutEntries) {
  MatrixRelation r;
  // Cell by cell: x + 1 <= z gives x - z <= -1, and y + 2 <= 5 gives y <= 3.
  r.relate(r.matrix({2, 1}, {r.x, r.y}, {1, 2}), 2, r.matrix({2, 1}, {r.z, nullptr}, {0, 5}));
  EXPECT_EQ(rows(r.ws), "c_1: x + y <= 100\nd_1: x - z <= -1\nd_2: y <= 3\n");
  // Matrix relations make rows without entries or table records: the table still holds only c_1
  // and "_ncons" stays 1.
  EXPECT_EQ(entries(r.ws, "d"), "");
  EXPECT_EQ(r.ws.consTable().count(), 1u);
  EXPECT_EQ(ncons(r.ws), 1.0);
}

TEST(ConstraintMatrix, TermSidesAndShapes) {
  {
    // M <= y: every row holds y.
    MatrixRelation r;
    // The term y + 4 is compared with each cell: x + 1 <= y + 4 gives x - y <= 3, and z <= y + 4
    // gives -y + z <= 4.
    r.relate(r.matrix({1, 2}, {r.x, r.z}, {1, 0}), 2, r.term(r.y, 4));
    EXPECT_EQ(rows(r.ws), "c_1: x + y <= 100\nd_1: x - y <= 3\nd_2: -y + z <= 4\n");
  }
  {
    // 5 >= M: each cell <= 5 minus its constant.
    MatrixRelation r;
    // 5 >= [x + 1, z] gives x <= 4 and z <= 5, kept as rows even though each holds one variable.
    r.relate(r.term(nullptr, 5), 1, r.matrix({2}, {r.x, r.z}, {1, 0}));
    EXPECT_EQ(rows(r.ws), "c_1: x + y <= 100\nd_1: x <= 4\nd_2: z <= 5\n");
  }
  {
    MatrixRelation r;
    // Extents {2, 1} and {1, 2} hold the same number of cells but are different shapes, so the
    // subtraction is refused.
    EXPECT_EQ(errorMessage([&] {
                r.relate(r.matrix({2, 1}, {r.x, r.y}, {0, 0}), 2, r.matrix({1, 2}, {r.z, r.x}, {0, 0}));
              }),
              "ShapeError: terms involved in matrix subtraction must have same shape");
    EXPECT_EQ(errorMessage([&] {
                r.relate(r.matrix({2}, {r.x, r.y}, {0, 0}), 5, r.term(nullptr, 1));
              }),
              "TypeError: != is not supported between matrices");
    // Neither refused relation added a row.
    EXPECT_EQ(rows(r.ws), "c_1: x + y <= 100\n");
  }
}

TEST(ConstraintMatrix, RangedMatrixRelation) {
  MatrixRelation r;
  // 0 <= x + 1 <= 10 moves the cell's constant to both sides, giving -1 <= x <= 9; h's lower side
  // is a matrix read cell by cell, 1 for y and 2 for z.
  r.ranged("g", r.term(nullptr, 0), r.matrix({2}, {r.x, r.z}, {1, 0}), r.term(nullptr, 10));
  r.ranged("h", r.matrix({2}, {nullptr, nullptr}, {1, 2}), r.matrix({2}, {r.y, r.z}, {0, 0}),
           r.term(nullptr, 10));
  EXPECT_EQ(rows(r.ws),
            "c_1: x + y <= 100\ng_1: -1 <= x <= 9\ng_2: 0 <= z <= 10\n"
            "h_1: 1 <= y <= 10\nh_2: 2 <= z <= 10\n");
  EXPECT_EQ(entries(r.ws, "g"), "");
  EXPECT_EQ(errorMessage([&] {
              // A one-cell lower bound against a two-cell middle is refused.
              r.ranged("k", r.matrix({1}, {nullptr}, {1}), r.matrix({2}, {r.y, r.z}, {0, 0}),
                       r.term(nullptr, 10));
            }),
            "ShapeError: a bound of a ranged constraint has fewer cells than its middle");
}

TEST(ConstraintTensor, TensorExpressionAgainstAConstant) {
  ModelText m;
  // The parser is put in mode 1, under which "var t(3)" and the tensor relations below are read.
  m.ws.parser().setMode(1);
  m.run("var t(3) >= 0; subto c: t >= 0; subto e: t == 5;");
  // The family's entry is named "c" while the tensor model holds the constraint as "c_1".
  EXPECT_EQ(entries(m.ws, "c"), " -> c\n");
  const core::TensorModel& tensors = m.ws.store().tensorModel;
  ASSERT_EQ(tensors.constraints.size(), 2u);
  const core::NDConPtr c = tensors.constraints.at("c_1");
  // >= is stored as sense 1 and == as sense 4.
  EXPECT_EQ(c->getSense(), 1u);
  ASSERT_TRUE(c->getRhs());
  // The constant right side is held as a 1 by 1 tensor whose one cell is the constant.
  EXPECT_EQ(c->getRhs()->shape->dims, (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(c->getRhs()->cells[0]->constant(), 0.0);
  EXPECT_EQ(tensors.constraints.at("e_1")->getSense(), 4u);
  EXPECT_EQ(tensors.constraints.at("e_1")->getRhs()->cells[0]->constant(), 5.0);
  EXPECT_EQ(entries(m.ws, "_con"), "[1] -> c\n[2] -> e\n");

  struct Case {
    const char* relation;
    const char* error;
  };
  const Case refused[] = {
      {"5 <= t", "NotImplementedError: a tensor expression on the right of a relation is not supported"},
      {"t <= t", "NotImplementedError: a relation between two tensor expressions is not supported"},
      {"t <= x", "NotImplementedError: a tensor expression can only be compared with a constant"},
      {"t != 1", "TypeError: != is not supported for tensor expressions"},
  };
  // x is declared in mode 0, then mode 1 is restored for the refused relations.
  m.ws.parser().setMode(0);
  m.run("var x;");
  m.ws.parser().setMode(1);
  int n = 0;
  for (const Case& k : refused) {
    // Each case gets its own family name, f1 to f4, so one refusal cannot turn the next into a
    // name clash.
    const std::string family = "f" + std::to_string(++n);
    EXPECT_EQ(m.failure("subto " + family + ": " + k.relation + ";"), k.error) << k.relation;
    EXPECT_EQ(entries(m.ws, family.c_str()), "") << k.relation;
    EXPECT_EQ(tensors.constraints.size(), 2u) << k.relation;
  }
  // The refusals added no records: the table still holds only c and e.
  EXPECT_EQ(m.ws.consTable().count(), 2u);
}

TEST(ConstraintText, FailureKeepsWhatWasMadeAndRestartsNumbering) {
  ModelText m;
  m.run("var x >= 0; var y >= 0;");
  // The failing row is named by its number in the block.
  EXPECT_EQ(m.failure("subto c { x + y <= 1; x - y <= 2; 0 >= 1 }"),
            "BoundError: empty LHS, constraint 'c[3]' trivially violated");
  EXPECT_EQ(entries(m.ws, "c"), "[1] -> c_1\n[2] -> c_2\n");
  // The next statement numbers its block from 1 again.
  m.run("subto d { x + y <= 3; x - y <= 4 }");
  EXPECT_EQ(entries(m.ws, "d"), "[1] -> d_1\n[2] -> d_2\n");
}

}  // namespace
