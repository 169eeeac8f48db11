/*
 * Tests for the writer that turns a ModelStore into NL text. Each test builds a small model in a
 * fresh workspace named m, writes it to a temporary file with writeNl, and reads the bytes back.
 * The results are checked whole or by substring, along with the column, row, class and kind
 * numbers the writer leaves on variables and constraints. Expression tests instead drive
 * writeNlExpr, writeNlConsBody and NlOut::number directly on a stream. The refusal table checks
 * that a failed write raises the right error code, names the cause, and leaves the file empty.
 */
#include <gtest/gtest.h>


#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlExprWriter.h"
#include "Core/model/NlWriter.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::Bound;
using core::ModelStore;
using core::Term;
using core::TermPtr;
using core::Var;
using core::VarPtr;
using testsupport::Item;
using testsupport::term;
using testsupport::kMinusInf;
using testsupport::kPlusInf;
using testsupport::at;

// Everything written to a temporary file, read back byte for byte.
std::string readBack(std::FILE* f) {
  // The flush pushes stdio's buffered output into the file before rewind moves the position to the
  // start. The loop then appends 4096-byte chunks until fread returns 0, so output longer than one
  // buffer comes back whole.
  std::fflush(f);
  std::string out;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// Writes the whole store to an anonymous temporary file and returns its text. If writeNl throws,
// the file is closed and the exception is rethrown unchanged, so refusal tests see the writer's
// own error.
std::string nlText(ModelStore& store) {
  std::FILE* f = std::tmpfile();
  try {
    core::writeNl(store, f);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  std::string out = readBack(f);
  std::fclose(f);
  return out;
}

// Runs write against an NlOut bound to a temporary file and returns what reached the file. The
// inner block ends the NlOut's lifetime before readBack flushes and reads, so the text is taken
// only after the writer object is gone.
template <class Write>
std::string exprText(Write write) {
  std::FILE* f = std::tmpfile();
  {
    core::NlOut out(f);
    write(out);
  }
  std::string text = readBack(f);
  std::fclose(f);
  return text;
}

// The header of the writer, from the model name and the numbers of lines 2 to 10.
std::string header(const std::string& name, const std::vector<std::string>& counts) {
  // counts[i] is paired with kComments[i], so counts may hold at most nine entries, one per
  // comment line. For example, header("m", {"1 0 1 0 0 0"}) yields the first line plus " 1 0 1 0 0
  // 0\t# vars, constraints, objectives, ranges, eqns, lcons\n".
  static const char* const kComments[] = {
      "# vars, constraints, objectives, ranges, eqns, lcons",
      "# nonlinear constraints, objectivess",
      "# network constraints : nonlinear, linear",
      "# nonlinear vars in constraints, objectives, both",
      "# linear network variables; functions; arith, flags",
      "# discrete variables : binary, integer, nonlinear(b, c, o)",
      "# nonzeros in Jacobian, gradients",
      "# max name lengths: constraints, variables",
      "# common exprs: b,c,o,c1,o1"};
  std::string out = "g3 1 1 0\t# written by qiro: problem " + name + "\n";
  for (std::size_t i = 0; i < counts.size(); ++i)
    out += " " + counts[i] + "\t" + kComments[i] + "\n";
  return out;
}

// A workspace named m with helpers that build its model.
struct Model {
  // ws is declared before store, so the reference is bound only after the workspace, and with it
  // the store, exists.
  core::Workspace ws{"m"};
  ModelStore& store = ws.store();

  // The fifth argument of addVar is always passed as 0 here; the start value goes last, so tests
  // that leave it out get start 0.
  VarPtr var(const std::string& name, int vclass, Bound lb, Bound ub, double start = 0) {
    return store.addVar(name, vclass, lb, ub, 0, start);
  }
  core::ConsPtr cons(const std::string& name, int boundType, const TermPtr& body, double lb,
                     double ub = 0) {
    // addCons returns nothing useful here, so the constraint is fetched back by name; a repeated
    // name therefore returns whatever the store now holds under it.
    store.addCons(ws, name, boundType, 0, body, lb, ub);
    return store.findCons(name);
  }
  core::ObjPtr obj(const std::string& name, const TermPtr& body, int sense = 0) {
    auto o = store.addObj(name, body);
    // The sense is set on the stored objective after it is added; 0 is the default every test
    // without a third argument uses.
    o->sense = sense;
    return o;
  }
  VarPtr aux(const std::string& name, const TermPtr& definition) {
    // Auxiliary variables are unbounded on both sides. A null definition is allowed so that a test
    // can set a self-referencing or cyclic definition afterwards.
    VarPtr v = var(name, Var::Auxiliary, kMinusInf, kPlusInf);
    v->setDefinition(definition);
    return v;
  }
};

// Each test gets its own Model, so stores, names and indexes never leak between tests.
class NlWriterTest : public ::testing::Test, public Model {};

TEST_F(NlWriterTest, OneVariableModelExactBytes) {
  VarPtr x = var("x", 0, at(0), at(10));
  obj("o", term({{1, {x}}}));
  // The expected text carries x's bounds 0 and 10 on the bounds line and its coefficient 1 in the
  // G0 segment. The header counts one variable, one objective, one gradient nonzero and a variable
  // name of length 1.
  const std::string expected =
      "g3 1 1 0\t# written by qiro: problem m\n"
      " 1 0 1 0 0 0\t# vars, constraints, objectives, ranges, eqns, lcons\n"
      " 0 0\t# nonlinear constraints, objectivess\n"
      " 0 0\t# network constraints : nonlinear, linear\n"
      " 0 0 0\t# nonlinear vars in constraints, objectives, both\n"
      " 0 0 0 1\t# linear network variables; functions; arith, flags\n"
      " 0 0 0 0 0\t# discrete variables : binary, integer, nonlinear(b, c, o)\n"
      " 0 1\t# nonzeros in Jacobian, gradients\n"
      " 0 1\t# max name lengths: constraints, variables\n"
      " 0 0 0 0 0\t# common exprs: b,c,o,c1,o1\n"
      "b\t# bounds (on variables)\n"
      "0 0 10\n"
      "r\t# ranges (rhs's)\n"
      "O0 0\n"
      "n0\n"
      "k0\n"
      "G0 1\n"
      "0 1\n";
  EXPECT_EQ(nlText(store), expected);
}

TEST_F(NlWriterTest, MixedIntegerColumnsAreContinuousBinaryInteger) {
  VarPtr b = var("b", Var::Binary, at(0), at(1), 1);
  VarPtr c = var("c", Var::Continuous, at(0), at(10), 2.5);
  VarPtr i = var("i", Var::Integer, at(0), at(5));
  cons("r1", 2, term({{1, {c}}, {1, {b}}, {1, {i}}}), 0, 4);
  obj("o", term({{1, {c}}, {2, {b}}, {3, {i}}}, 7), 1);
  // Variables made as b, c, i must come out as columns c, b, i. The x2 section lists only nonzero
  // starts: c at column 0 with 2.5 and b at column 1 with 1, while i's start 0 is left out. The k
  // lines are running Jacobian counts: 1 after column 0 and 2 after column 1. The objective
  // constant 7 appears as n7, and sense 1 appears on the O0 line.
  const std::string expected =
      header("m", {"3 1 1 0 0 0", "0 0", "0 0", "0 0 0", "0 0 0 1", "1 1 0 0 0", "3 3", "2 1",
                   "0 0 0 0 0"}) +
      "b\t# bounds (on variables)\n0 0 10\n0 0 1\n0 0 5\n"
      "x2\n0 2.5\n1 1\n"
      "r\t# ranges (rhs's)\n1 4\n"
      "C0\nn0\n"
      "O0 1\nn7\n"
      "k2\n1\n2\n"
      "J0 3\n0 1\n1 1\n2 1\n"
      "G0 3\n0 1\n1 2\n2 3\n";
  EXPECT_EQ(nlText(store), expected);
  EXPECT_EQ((std::vector<int>{c->nlColumn, b->nlColumn, i->nlColumn}), (std::vector<int>{0, 1, 2}));
  // After a write each variable's index equals its column, whatever order the variables were made
  // in.
  EXPECT_EQ((std::vector<int>{c->index, b->index, i->index}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(store.nlVarMode(), 2);
}

// Within a group the columns follow the variables' indexes, however they
// were set (distinct, repeated, outside the store's count), then the names.
TEST(NlColumns, FollowIndexesThenNames) {
  struct Case {
    int a, b, c;
    std::vector<std::string> order;
  };
  // a and c are continuous and b is binary, so b always comes last. Between a and c the lower
  // index wins: {100, 1, -7} puts c at -7 before a at 100. Equal indexes fall back to names: {1,
  // 0, 1} and {5, 5, 5} give a before c.
  const Case cases[] = {
      {0, 1, 2, {"a", "c", "b"}},
      {2, 0, 1, {"c", "a", "b"}},
      {5, 5, 5, {"a", "c", "b"}},
      {100, 1, -7, {"c", "a", "b"}},
      {1, 0, 1, {"a", "c", "b"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(fmt::format("indexes {} {} {}", k.a, k.b, k.c));
    Model m;
    VarPtr a = m.var("a", Var::Continuous, at(0), at(1));
    VarPtr b = m.var("b", Var::Binary, at(0), at(1));
    VarPtr c = m.var("c", Var::Continuous, at(0), at(1));
    m.cons("r", 2, term({{1, {a}}, {1, {b}}, {1, {c}}}), 0, 4);
    a->index = k.a;
    b->index = k.b;
    c->index = k.c;
    nlText(m.store);
    std::vector<std::string> order(3);
    // order.at throws if any column falls outside 0 to 2, so this line also checks that the three
    // columns are in range.
    for (const VarPtr& v : {a, b, c}) order.at(static_cast<std::size_t>(v->nlColumn)) = v->name;
    EXPECT_EQ(order, k.order);
    // All three are linear in the only row, and each gets the nlClass that the linear y gets in
    // the mixed-model test.
    EXPECT_EQ((std::vector<int>{a->nlClass, b->nlClass, c->nlClass}), (std::vector<int>{6, 6, 6}));
  }
}

// The rows follow their indexes too, nonlinear rows first, ties in name
// order, whatever the order they were made in.
TEST(NlRows, FollowIndexesThenNames) {
  struct Case {
    int a, b, c;
    bool bQuadratic;
    std::vector<std::string> rows;
  };
  // Rows are made in the order c, a, b. When b is the quadratic z*z it is placed first, and the
  // linear rows follow by index: {1, 2, 0, true} gives b, then c at 0, then a at 1. With {0, 0, 0,
  // true} the tie after b is settled by name, giving a then c.
  const Case cases[] = {
      {1, 2, 0, false, {"c", "a", "b"}},    // as made
      {2, 0, 1, false, {"b", "c", "a"}},
      {5, 5, 5, false, {"a", "b", "c"}},
      {1, 0, 1, false, {"b", "a", "c"}},
      {100, 1, -7, false, {"c", "b", "a"}},
      {1, 2, 0, true, {"b", "c", "a"}},
      {0, 0, 0, true, {"b", "a", "c"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(fmt::format("indexes {} {} {}{}", k.a, k.b, k.c,
                             k.bQuadratic ? ", b nonlinear" : ""));
    Model m;
    VarPtr z = m.var("z", Var::Continuous, at(0), at(1));
    VarPtr x = m.var("x", Var::Continuous, at(0), at(1));
    auto c = m.cons("c", 2, term({{1, {x}}, {1, {z}}}), 0, 4);
    auto a = m.cons("a", 2, term({{2, {x}}}), 0, 4);
    auto b = k.bQuadratic ? m.cons("b", 2, term({{1, {z, z}}}), 0, 4)
                          : m.cons("b", 2, term({{3, {z}}}), 0, 4);
    a->index = k.a;
    b->index = k.b;
    c->index = k.c;
    const std::string text = nlText(m.store);
    std::vector<std::string> rows(3);
    for (const auto& r : {a, b, c}) rows.at(static_cast<std::size_t>(r->nlRow)) = r->name;
    EXPECT_EQ(rows, k.rows);
    // Each row's index is rewritten to its row number, as columns are for variables.
    EXPECT_EQ((std::vector<int>{a->index, b->index, c->index}),
              (std::vector<int>{a->nlRow, b->nlRow, c->nlRow}));
    // z and x keep their creation order as columns, unaffected by any reordering of the rows.
    EXPECT_EQ((std::vector<int>{z->nlColumn, x->nlColumn}), (std::vector<int>{0, 1}));
  }
}

// A nonlinear row's entries are its variables, not its records: a record of
// coefficient 0 there is no entry, while a linear row keeps its own.
TEST_F(NlWriterTest, ColumnCountsOfRowsWithZeroRecords) {
  VarPtr x = var("x", 0, at(0), at(1));
  VarPtr y = var("y", 0, at(0), at(1));
  auto q = cons("q", 2, term({{1, {x, x}}}), 0, 1);
  auto r = cons("r", 2, term({{1, {y}}}), 0, 1);
  // q, being nonlinear, is row 0. y's zero record in q is dropped, so J0 lists only x. r keeps
  // both x with coefficient 0 and y with 1. The three surviving entries give the header's Jacobian
  // count 3. Column 0 (x) has two entries, so the single k line is 2.
  store.addNonzero(y, *q, 0);
  store.addNonzero(x, *r, 0);
  const std::string text = nlText(store);
  EXPECT_NE(text.find("k1\n2\nJ0 1\n0 0\nJ1 2\n0 0\n1 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 3 0\t# nonzeros in Jacobian"), std::string::npos) << text;
}

// A binary column is written with its bounds clipped to [0, 1], as the MPS
// and LP writers write it.
TEST_F(NlWriterTest, BinaryColumnsHaveBoundsWithinZeroAndOne) {
  VarPtr half = var("half", Var::Binary, at(0), at(0.5));
  VarPtr wide = var("wide", Var::Binary, at(-5), at(3));
  VarPtr low = var("low", Var::Binary, at(0), kPlusInf);
  // half keeps its upper bound 0.5. wide's -5 and 3 become 0 and 1, and low's infinite upper bound
  // becomes 1.
  cons("c", 1, term({{1, {half}}, {1, {wide}}, {1, {low}}}), 1);
  const std::string text = nlText(store);
  EXPECT_NE(text.find("b\t# bounds (on variables)\n0 0 0.5\n0 0 1\n0 0 1\n"), std::string::npos)
      << text;
}

TEST_F(NlWriterTest, QuadraticConstraintWithLinearObjective) {
  VarPtr z = var("z", 0, kMinusInf, at(5), 0);
  VarPtr x = var("x", 0, at(-1e15), at(1e15));
  VarPtr y = var("y", 0, at(0), kPlusInf);
  auto c = cons("c", 2, term({{1, {x, y}}}), 0, 1);
  obj("o", term({{1, {z}}}));
  // x and y, nonlinear in the constraint, take columns 0 and 1, and the linear z takes 2. The
  // bounds of ±1e15 are written as plain finite numbers. y, with only a lower bound, is written as
  // "2 0", and z, with only an upper bound, as "1 5". Both Jacobian entries are 0 because the
  // product lives in the C0 body. G0 gives column 2 its coefficient 1.
  const std::string expected =
      header("m", {"3 1 1 0 0 0", "1 0", "0 0", "2 0 0", "0 0 0 1", "0 0 0 0 0", "2 1", "1 1",
                   "0 0 0 0 0"}) +
      "b\t# bounds (on variables)\n0 -1e+15 1e+15\n2 0\n1 5\n"
      "r\t# ranges (rhs's)\n1 1\n"
      "C0\no2\nv0\nv1\n"
      "O0 0\nn0\n"
      "k2\n1\n2\n"
      "J0 2\n0 0\n1 0\n"
      "G0 1\n2 1\n";
  EXPECT_EQ(nlText(store), expected);
  EXPECT_EQ((std::vector<int>{x->nlClass, y->nlClass, z->nlClass}), (std::vector<int>{2, 2, 6}));
  EXPECT_EQ(c->nlKind, 6);
  EXPECT_EQ(c->nlClass, 0);
  EXPECT_EQ(store.nlVarMode(), 6);
}

TEST_F(NlWriterTest, ClassesRowsAndSegmentsOfAMixedModel) {
  VarPtr x = var("x", 0, at(1), at(3), 2);
  VarPtr y = var("y", 0, kMinusInf, kPlusInf, 1);
  VarPtr n = var("n", Var::Integer, at(0), at(9), 1);
  auto lin = cons("a_lin", 4, term({{1, {x}}, {-1, {y}}}), 1, 1);           // x - y = 1
  auto rng = cons("b_rng", 3, term({{2, {n}}, {1, {y}}}), -1, 8);            // -1 <= 2n + y <= 8
  auto sq = cons("c_sq", 1, term({{1, {n, n}}, {1, {x, n}}, {3, {y}}}), 2);  // n^2 + xn + 3y >= 2
  obj("o", term({{1, {x, x}}, {1, {y}}}, 4));                                // x^2 + y + 4
  const std::string text = nlText(store);
  // x is nonlinear in both, n (integer) in constraints only, y linear; the
  // nonlinear row comes first, then the linear ones by index.
  EXPECT_EQ((std::vector<int>{x->nlColumn, n->nlColumn, y->nlColumn}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ((std::vector<int>{x->nlClass, n->nlClass, y->nlClass}), (std::vector<int>{0, 3, 6}));
  EXPECT_EQ((std::vector<int>{sq->nlRow, lin->nlRow, rng->nlRow}), (std::vector<int>{0, 1, 2}));
  // The C0 body holds only n*n and x*n. 3y appears as the entry "2 3" in J0, and x and n get 0
  // there. In the objective, x^2 + 4 is written in O0, while y goes to G0 as "2 1" and x as "0 0".
  // The linear rows have n0 bodies. On the r lines, "2 2" is the >= 2 row, "4 1" the equality and
  // "0 -1 8" the range. The bounds line "3" is the free y.
  const std::string expected =
      header("m", {"3 3 1 1 1 0", "1 1", "0 0", "2 1 1", "0 0 0 1", "0 0 0 1 0", "7 2", "5 1",
                   "0 0 0 0 0"}) +
      "b\t# bounds (on variables)\n0 1 3\n0 0 9\n3\n"
      "x3\n0 2\n1 1\n2 1\n"
      "r\t# ranges (rhs's)\n2 2\n4 1\n0 -1 8\n"
      "C0\no0\no5\nv1\nn2\no2\nv0\nv1\n"
      "C1\nn0\n"
      "C2\nn0\n"
      "O0 0\no0\no5\nv0\nn2\nn4\n"
      "k2\n2\n4\n"
      "J0 3\n0 0\n1 0\n2 3\n"
      "J1 2\n0 1\n2 -1\n"
      "J2 2\n1 2\n2 1\n"
      "G0 2\n0 0\n2 1\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(store.nlVarMode(), 4);
  EXPECT_EQ((std::vector<int>{sq->nlKind, lin->nlKind, rng->nlKind}), (std::vector<int>{6, 0, 0}));
  EXPECT_EQ((std::vector<int>{sq->nlClass, lin->nlClass, rng->nlClass}),
            (std::vector<int>{0, 3, 3}));
  EXPECT_EQ(lin->varSet(), nullptr);  // linear rows keep no set
  ASSERT_NE(sq->varSet(), nullptr);
  // The set holds n, x and y, the three distinct variables of c_sq.
  EXPECT_EQ(sq->varSet()->size(), 3u);
}

TEST_F(NlWriterTest, RowsWithoutEntriesHaveNoJacobianSegment) {
  VarPtr x = var("x", 0, at(0), at(1), 1);
  // a has no variables at all, so it gets no J segment; only b, row 1, gets one, with x's
  // coefficient 2.
  cons("a", 2, term({}), 0, 5);  // no variable at all
  cons("b", 1, term({{2, {x}}}), 1);
  const std::string text = nlText(store);
  EXPECT_NE(text.find("k0\nJ1 1\n0 2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("J0"), std::string::npos);
}

TEST_F(NlWriterTest, ModelNameControlCharactersBecomeUnderscores) {
  store.name = "a\nb\t%s%n\x7f";
  VarPtr x = var("x", 0, at(0), at(1), 1);
  obj("o", term({{1, {x}}}));
  const std::string text = nlText(store);
  // The newline, tab and DEL each become one underscore, while %s%n is copied literally, so the
  // name is not treated as a format string.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "g3 1 1 0\t# written by qiro: problem a_b_%s%n_\n");
}

TEST_F(NlWriterTest, WriteErrorsAreLeftOnTheStream) {
  VarPtr x = var("x", 0, at(0), at(1), 1);
  // 20000 rows make the output far larger than a stdio buffer, so writes to /dev/full fail while
  // writeNl is still running. Writing to /dev/full always fails for lack of space, and the test
  // needs a system that has the device.
  for (int i = 0; i < 20000; ++i) cons(fmt::format("c{}", i), 2, term({{1, {x}}}), 0, i);
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Failed writes must not raise: the failure is reported only by the stream's error flag, checked
  // after the final flush.
  EXPECT_NO_THROW(core::writeNl(store, full));
  std::fflush(full);
  EXPECT_TRUE(std::ferror(full));
  std::fclose(full);
}

TEST_F(NlWriterTest, RepeatedWritesGiveTheSameFile) {
  VarPtr x = var("x", 0, at(-2), at(2), 0.5);
  VarPtr y = var("y", 0, at(-2), at(2), 0.5);
  VarPtr a = aux("@@a_0", term({{1, {x}}, {1, {y}}}, 1));  // x + y + 1
  // The row's body a*y + x expands a to x + y + 1, so x ends up nonlinear in both the row and the
  // objective, while y ends up nonlinear in the row only.
  cons("c", 2, term({{1, {a, y}}, {1, {x}}}), 0, 3);
  obj("o", term({{1, {x, x}}, {1, {y}}}));  // x^2 + y
  const std::string first = nlText(store);
  EXPECT_EQ(x->nlClass, 0);
  EXPECT_EQ(y->nlClass, 2);
  const std::string second = nlText(store);
  EXPECT_EQ(first, second);

  // Without constraints, y stays linear in the objective on every write.
  core::Workspace ws2("m");
  ModelStore& s2 = ws2.store();
  VarPtr u = s2.addVar("u", 0, at(0), at(1), 0, 1);
  VarPtr v = s2.addVar("v", 0, at(0), at(1), 0, 1);
  s2.addObj("o", term({{1, {u, u}}, {1, {v}}}));
  const std::string once = nlText(s2);
  EXPECT_EQ(nlText(s2), once);
  // With no rows, u is nonlinear in the objective only and gets class 4, while v gets the linear
  // class 6. The header line " 0 1 0" counts one nonlinear variable, in objectives.
  EXPECT_EQ(u->nlClass, 4);
  EXPECT_EQ(v->nlClass, 6);
  EXPECT_NE(once.find(" 0 1 0\t# nonlinear vars"), std::string::npos);
}

// The gradient lists the columns in order whatever order the objective's
// records were made in, and leaves the records as they were.
TEST(NlGradient, ColumnsInOrderForAnyOrderOfRecords) {
  struct Case {
    std::vector<int> order;  // variables of the objective, in the order added
    std::vector<double> coefs;
    std::string gradient;
  };
  // Coefficients pair with the variables in order. In {3, 1, 2, 0} with {4, 0, 3, 1}, x1's 0 is
  // dropped and the rest sort to columns 0, 2, 3. With only zero coefficients no G segment is
  // written, so the expected text is empty.
  const Case cases[] = {
      {{0, 1, 2, 3}, {1, 2, 3, 4}, "G0 4\n0 1\n1 2\n2 3\n3 4\n"},
      {{3, 2, 1, 0}, {4, 3, 2, 1}, "G0 4\n0 1\n1 2\n2 3\n3 4\n"},
      {{2, 0, 3, 1}, {3, 1, 4, 2}, "G0 4\n0 1\n1 2\n2 3\n3 4\n"},
      {{0, 1, 2, 3}, {1, 0, 3, 0}, "G0 2\n0 1\n2 3\n"},
      {{3, 1, 2, 0}, {4, 0, 3, 1}, "G0 3\n0 1\n2 3\n3 4\n"},
      {{0, 1}, {0, 0}, ""},
  };
  for (const Case& c : cases) {
    Model m;
    std::vector<VarPtr> x;
    for (int i = 0; i < 4; ++i) x.push_back(m.var(fmt::format("x{}", i), 0, at(0), at(1)));
    // The objective starts empty and its records are added directly, so their order in the nzHead
    // chain is the order given in the case.
    core::ObjPtr o = m.obj("o", term({}));
    for (std::size_t k = 0; k < c.order.size(); ++k)
      m.store.addNonzeroObj(*o, x[c.order[k]], c.coefs[k]);
    std::vector<const core::NonzeroObj*> before;
    // The pointers are compared, not just the values, so sorting must leave both the records and
    // their order in the chain untouched.
    for (const core::NonzeroObj* z = o->nzHead; z; z = z->nextInObj) before.push_back(z);
    const std::string text = nlText(m.store);
    const std::size_t g = text.find("G0");
    EXPECT_EQ(g == std::string::npos ? "" : text.substr(g), c.gradient) << c.gradient;
    std::vector<const core::NonzeroObj*> after;
    for (const core::NonzeroObj* z = o->nzHead; z; z = z->nextInObj) after.push_back(z);
    EXPECT_EQ(after, before);
    EXPECT_EQ(nlText(m.store), text);
  }
}

TEST_F(NlWriterTest, AuxiliaryVariablesAreWrittenInPlace) {
  VarPtr x = var("x", 0, at(1), at(4), 2);
  VarPtr y = var("y", 0, at(1), at(4), 3);
  // x / y as three auxiliary variables: A = x, B = y, C = 1/B; body A*C.
  VarPtr a = aux("@@q_a_0", term({{1, {x}}}));
  VarPtr b = aux("@@q_b_1", term({{1, {y}}}));
  // The definitions of a and b are single variables with coefficient 1 and no constant, so they
  // are written as plain v0 and v1. c expands to the quotient o3 n1 v1.
  VarPtr c = aux("@@q_b_frac_2", term({{1, {b}, MF_RECIP}}));
  // 3 / (x + 1) as a record of G = 3 / F with F = x + 1.
  VarPtr f = aux("@@r_frac_3", term({{1, {x}}}, 1));
  VarPtr g = aux("@@r_b_frac_4", term({{3, {f}, MF_RECIP}}));
  cons("q", 1, term({{1, {a, c}}}), 0.5);
  // -g becomes a negation of 3 / (x + 1), written as o3 n3 o0 n1 v0. In J1, x gets 0 because it
  // occurs only inside g, and y keeps its 1.
  cons("r", 2, term({{-1, {g}}, {1, {y}}}), 0, 10);
  const std::string text = nlText(store);
  EXPECT_NE(text.find("C0\no2\nv0\no3\nn1\nv1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("C1\no16\no3\nn3\no0\nn1\nv0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("J1 2\n0 0\n1 1\n"), std::string::npos) << text;
  EXPECT_EQ(store.nlVarMode(), 6);
  // Auxiliary variables are not columns.
  EXPECT_NE(text.find(" 2 2 0 0 0 0\t# vars"), std::string::npos);
}

TEST_F(NlWriterTest, DefinitionsNestedToTheDepthLimitAreWritten) {
  VarPtr x = var("x", 0, at(0), at(1), 1);
  VarPtr inner = aux("@@d_0", term({{1, {x}}}, 1));
  // The chain holds exactly kMaxDefinitionDepth auxiliary variables, @@d_0 to the last, each
  // adding 0.5 times the previous plus 1. A chain this deep must still be written; the refusal
  // test goes far deeper.
  for (int i = 1; i < core::kMaxDefinitionDepth; ++i)
    inner = aux(fmt::format("@@d_{}", i), term({{0.5, {inner}}}, 1));
  cons("c", 2, term({{1, {inner, x}}}), 0, 5);
  const std::string text = nlText(store);
  EXPECT_NE(text.find("J0 1\n0 0\n"), std::string::npos);
}

// ---- Expressions ---------------------------------------------------------------

class NlExprTest : public NlWriterTest {
 protected:
  // Expression tests never call writeNl, so columns are assigned by hand: v0, v1 and v2 then stand
  // for x, y and z. The members are built before SetUp runs, through the Model base that is
  // already constructed.
  void SetUp() override {
    x->nlColumn = 0;
    y->nlColumn = 1;
    z->nlColumn = 2;
  }
  VarPtr x = var("x", 0, kMinusInf, kPlusInf);
  VarPtr y = var("y", 0, kMinusInf, kPlusInf);
  VarPtr z = var("z", 0, kMinusInf, kPlusInf);
};

// Every item, the last one included, ends with a newline, matching how the writer ends each line.
std::string lines(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += s + "\n";
  return out;
}

TEST_F(NlExprTest, TermsByFunctionKind) {
  VarPtr a = aux("@@a", term({{1, {x}}}, 1));
  struct Case {
    const char* what;
    TermPtr t;
    std::vector<std::string> expected;
  };
  // A single variable with coefficient 1 is written bare, as with exp(x). Two addends use o0 and
  // three use o54 with the count 3. A repeated factor becomes a power: x x gives o5 v0 n2. For
  // pow, atan2, reciprocal and comparisons the coefficient is the function's second operand, not a
  // multiplier: 2.5 is the exponent, 3 the numerator, 2 the right side. log2 is written through
  // o43 with the constant ln 2, and log1p as o43 of x + 1.
  const std::vector<Case> cases = {
      {"2 exp(x)", term({{2, {x}, MF_EXP}}), {"o2", "n2", "o44", "v0"}},
      {"exp(x)", term({{1, {x}, MF_EXP}}), {"o44", "v0"}},
      {"-sin(x) scales by -1", term({{-1, {x}, MF_SIN}}), {"o2", "n-1", "o41", "v0"}},
      {"3 + x x", term({{1, {x, x}}}, 3), {"o0", "n3", "o5", "v0", "n2"}},
      {"x - y + z", term({{1, {x}}, {-1, {y}}, {1, {z}}}), {"o54", "3", "v0", "o16", "v1", "v2"}},
      {"2 x y", term({{2, {x, y}}}), {"o2", "n2", "o2", "v0", "v1"}},
      {"x x y z", term({{1, {x, x, y, z}}}), {"o2", "o5", "v0", "n2", "o2", "v1", "v2"}},
      {"x^2.5", term({{2.5, {x}, MF_POW}}), {"o5", "v0", "n2.5"}},
      {"atan2(x, 2) has no scale", term({{2, {x}, MF_ATAN2}}), {"o48", "v0", "n2"}},
      {"3 / x", term({{3, {x}, MF_RECIP}}), {"o3", "n3", "v0"}},
      {"x y < 2", term({{2, {x, y}, MF_LT}}), {"o22", "o2", "v0", "v1", "n2"}},
      {"x != 0.5", term({{0.5, {x}, MF_NE}}), {"o30", "v0", "n0.5"}},
      {"not x", term({{1, {x}, MF_NOT}}), {"o34", "v0"}},
      {"3 log2(x)", term({{3, {x}, MF_LOG2}}),
       {"o2", "n3", "o3", "o43", "v0", "n0.6931471805599453"}},
      {"log1p(x)", term({{1, {x}, MF_LOG1P}}), {"o43", "o0", "v0", "n1"}},
      {"sin(a), a = x + 1", term({{1, {a}, MF_SIN}}), {"o41", "o0", "n1", "v0"}},
      {"a y, a = x + 1", term({{1, {a, y}}}), {"o2", "o0", "n1", "v0", "v1"}},
      // Only an exact 1 or -1 may leave its coefficient out.
      {"(1 - 2^-53) x", term({{1 - 0x1p-53, {x}}}), {"o2", "n0.9999999999999999", "v0"}},
      {"-(1 + 2^-52) x", term({{-1 - 0x1p-52, {x}}}), {"o2", "n-1.0000000000000002", "v0"}},
      {"(1 - 2^-53) exp(x)", term({{1 - 0x1p-53, {x}, MF_EXP}}),
       {"o2", "n0.9999999999999999", "o44", "v0"}},
      {"the empty term", term({}), {"n0"}},
      {"the constant 7", term({}, 7), {"n7"}},
  };
  for (const auto& c : cases) {
    // The third and fourth arguments stay 0 and false for every case. Only the final check below
    // sets the fourth to true, and that also drops the constant 5.
    EXPECT_EQ(exprText([&](core::NlOut& out) { core::writeNlExpr(out, c.t, 0, false); }),
              lines(c.expected))
        << c.what;
  }
  // Without the sum header only the monomials are written.
  EXPECT_EQ(exprText([&](core::NlOut& out) {
              core::writeNlExpr(out, term({{1, {x}}, {1, {y}}}, 5), 0, true);
            }),
            lines({"v0", "v1"}));
}

TEST_F(NlExprTest, ConstraintBodies) {
  auto c1 = cons("c1", 2, term({{2, {x, x}}, {3, {x, y}}}), 0, 1);
  // nlKind is set by hand because no write has run yet. With 6 the quadratic body is written as a
  // sum; with 0 only n0 is written.
  c1->nlKind = 6;
  EXPECT_EQ(exprText([&](core::NlOut& out) { core::writeNlConsBody(out, *c1); }),
            lines({"o0", "o2", "n2", "o5", "v0", "n2", "o2", "n3", "o2", "v0", "v1"}));
  // Pairs, the nonlinear term and two auxiliary records (newest first): four
  // parts.
  VarPtr a = aux("@@a", term({{1, {y}}}, 2));
  VarPtr b = aux("@@b", term({{1, {z}, MF_EXP}}));
  // In c2, z's record is linear and does not appear in the body. a (y + 2) with coefficient -1
  // becomes o16 o0 n2 v1, and b (exp z) with coefficient 4 becomes o2 n4 o44 v2.
  auto c2 = store.makeCons("c2");
  c2->setUb(1);
  c2->addQuadTerm(x, y, -1);
  c2->setNonlinear(term({{1, {x}, MF_SIN}}, 1));
  store.addNonzero(a, *c2, -1);
  store.addNonzero(b, *c2, 4);
  store.addNonzero(z, *c2, 1);
  c2->nlKind = 6;
  EXPECT_EQ(exprText([&](core::NlOut& out) { core::writeNlConsBody(out, *c2); }),
            lines({"o54", "4", "o16", "o2", "v0", "v1", "o0", "n1", "o41", "v0", "o2", "n4",
                   "o44", "v2", "o16", "o0", "n2", "v1"}));
  c1->nlKind = 0;
  EXPECT_EQ(exprText([&](core::NlOut& out) { core::writeNlConsBody(out, *c1); }), "n0\n");
}

// The number rule: "%d" for integers inside the int range, else "%.15g"
// where that reads back as the same double, else the shortest text that
// does (formatNumber, tested on random values in model_writers_test).
TEST(NlNumber, IntegerGeneralOrShortestExactText) {
  auto written = [](double v) {
    return exprText([&](core::NlOut& out) { out.number(v); });
  };
  // -0.0 is written as "0". Both ends of the int range print as integers, and NaN prints as "nan".
  // 5e-324 keeps its longer %.15g text because that text reads back exactly. DBL_MAX and 1/3 need
  // 17 significant digits to read back as the same double.
  const std::vector<std::pair<double, std::string>> table = {
      {3.0, "3"},          {-0.0, "0"},
      {2.5, "2.5"},        {2147483647.0, "2147483647"},
      {2147483646.0, "2147483646"},
      {-2147483646.0, "-2147483646"},
      {-2147483647.0, "-2147483647"},
      {1e15, "1e+15"},     {-1e15, "-1e+15"},
      {0.1, "0.1"},        {1e-300, "1e-300"},
      {1e300, "1e+300"},   {NAN, "nan"},
      // %.15g text that reads back: kept, also where it is longer.
      {5e-324, "4.94065645841247e-324"},
      // %.15g text that reads back as another double: the shortest exact text.
      {DBL_MAX, "1.7976931348623157e+308"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740992.0, "9007199254740992"},
      {1 + 1e-15, "1.000000000000001"},
      {123456789012345.5, "123456789012345.5"},
  };
  for (const auto& [v, text] : table) EXPECT_EQ(written(v), text) << v;

  // One stream writes each number as a fresh one does, however often the
  // numbers come back among many others.
  std::vector<double> values;
  // Three passes of the 20 table values plus 2000 fractions k/7, shifted by 1e-3 per pass, give
  // 6060 numbers. The table values recur each pass while the fractions differ between passes.
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& entry : table) values.push_back(entry.first);
    for (int k = 1; k <= 2000; ++k) values.push_back(k / 7.0 + pass * 1e-3);
  }
  std::string expected;
  for (double v : values) expected += written(v) + "\n";
  // All 6060 numbers go through one NlOut; expected was built with a fresh stream per number, so
  // the texts match only if a stream's history never changes a number's text.
  EXPECT_EQ(exprText([&](core::NlOut& out) {
              for (double v : values) {
                out.number(v);
                out.ch('\n');
              }
            }),
            expected);
}

// ---- Refusals -------------------------------------------------------------------

struct Refusal {
  const char* what;
  std::function<void(Model&)> build;
  int kind;
  std::vector<std::string> named;  // texts the message must hold
};

TEST(NlWriterRefusals, LeaveNothingWrittenAndNameTheCause) {
  auto nested = [](Model& t, int depth) {
    VarPtr x = t.var("x", 0, at(0), at(1), 1);
    VarPtr inner = t.aux("@@n_0", term({{1, {x}}}, 1));
    for (int i = 1; i < depth; ++i)
      inner = t.aux(fmt::format("@@n_{}", i), term({{1, {inner}}}, 1));
    t.cons("deep", 2, term({{1, {inner, x}}}), 0, 1);
  };
  // The row "fine" uses exp, which is accepted, so the error must name row_f, the row holding the
  // tested function. That function has coefficient 2 over one factor (x) or two (x, y), beside a
  // sin(y) record.
  auto functionRow = [](MFun fun, int nfactors) {
    return [fun, nfactors](Model& t) {
      VarPtr x = t.var("x", 0, at(0), at(1), 1);
      VarPtr y = t.var("y", 0, at(0), at(1), 1);
      t.cons("fine", 2, term({{1, {x}, MF_EXP}}), 0, 1);
      std::vector<VarPtr> fs = nfactors == 1 ? std::vector<VarPtr>{x} : std::vector<VarPtr>{x, y};
      t.cons("row_f", 2, term({{2, fs, fun}, {1, {y}, MF_SIN}}), 0, 1);
    };
  };
  // code is compared with kind, and every text in named must occur in the message. "a code above
  // 39" expects the raw number 44 in the message, and the count case expects the objective that
  // reaches the definition, not the definition itself.
  const std::vector<Refusal> cases = {
      {"sgn", functionRow(MF_SGN, 1), core::UnsupportedOperationError, {"row_f", "the function sgn of a variable"}},
      {"sgnpow", functionRow(MF_SGNPOW, 1), core::UnsupportedOperationError, {"row_f", "the function sgnpow"}},
      {"min", functionRow(MF_MIN, 2), core::UnsupportedOperationError, {"row_f", "the function min"}},
      {"or of two factors", functionRow(MF_OR, 2), core::UnsupportedOperationError,
       {"row_f", "the function or"}},
      {"a code above 39", functionRow(static_cast<MFun>(44), 1),
       core::UnsupportedOperationError, {"row_f", "44"}},
      {"count inside a definition, reached from an objective",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         VarPtr a = t.aux("@@a", term({{2, {x}, MF_COUNT}}));
         t.obj("goal", term({{1, {a, x}}}));
       },
       core::UnsupportedOperationError, {"objective goal", "the function count"}},
      {"indicator row",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         VarPtr b = t.var("b", Var::Binary, at(0), at(1), 1);
         t.cons("ind", 2, term({{1, {b}, MF_IND_ONE}, {1, {x}}}), 0, 1);
       },
       core::UnsupportedOperationError, {"ind", "indicator"}},
      {"sense outside 1-4",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         t.cons("ne", 2, term({{1, {x}}}), 0, 1)->sense = core::Cons::NotEqual;
       },
       core::UnsupportedOperationError, {"ne", "sense 5"}},
      {"special ordered set",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         t.store.addSOS("s1", 1, term({{1, {x}}}), 0);
       },
       core::UnsupportedOperationError, {"s1"}},
      {"auxiliary variable without definition",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         VarPtr a = t.var("@@bare", Var::Auxiliary, kMinusInf, kPlusInf);
         t.cons("c", 2, term({{1, {a, x}}}), 0, 1);
       },
       core::LogicError, {"constraint c", "@@bare"}},
      {"self-defined auxiliary variable",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         // The definition refers to a itself through exp(a), so expanding a never ends.
         VarPtr a = t.aux("@@self", nullptr);
         a->setDefinition(term({{1, {a}, MF_EXP}, {1, {x}}}));
         t.cons("c", 2, term({{1, {a, x}}}), 0, 1);
       },
       core::LogicError, {"constraint c", "@@self"}},
      {"two-variable definition cycle",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         // a is defined through b and b through a. Both names start with @@c, so the message may
         // name either one.
         VarPtr a = t.aux("@@ca", nullptr);
         VarPtr b = t.aux("@@cb", term({{1, {a, x}}}, 1));
         a->setDefinition(term({{2, {b}, MF_SIN}}));
         t.obj("o", term({{1, {b, x}}}));
       },
       core::LogicError, {"objective o", "@@c"}},
      {"100000 nested definitions", [&](Model& t) { nested(t, 100000); },
       core::RecursionError, {"constraint deep", "@@n_"}},
      {"definitions that double at every level",
       [](Model& t) {
         // Each @@e_i uses @@e_(i-1) twice, so expanding @@e_79 inline would need 2^79 copies of
         // @@e_0. It is refused as unsupported rather than as too deep.
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         VarPtr inner = t.aux("@@e_0", term({{1, {x}}}));
         for (int i = 1; i < 80; ++i)
           inner = t.aux(fmt::format("@@e_{}", i), term({{1, {inner}}, {1, {inner, x}}}));
         t.cons("huge", 2, term({{1, {inner, x}}}), 0, 1);
       },
       core::UnsupportedOperationError, {"constraint huge"}},
      {"a variable that is not the store's",
       [](Model& t) {
         // The row still refers to the first x, but the store now holds a new x under that name,
         // so the row's variable is no longer one of the store's.
         VarPtr old = t.var("x", 0, at(0), at(1), 1);
         t.cons("c", 2, term({{1, {old}}}), 0, 1);
         t.var("x", 0, at(0), at(1), 1);  // replaces x by name
       },
       core::LogicError, {"constraint c", "variable x"}},
      {"NaN coefficient of a linear row",
       [](Model& t) { t.cons("c", 2, term({{NAN, {t.var("x", 0, at(0), at(1))}}}), 0, 1); },
       core::ValueError, {"constraint 'c'", "NaN coefficient"}},
      {"two refused rows, made out of name order",
       [](Model& t) {
         // z is made before a, yet the message names a, so rows are checked in name order.
         VarPtr x = t.var("x", 0, at(0), at(1));
         t.cons("z", 2, term({{1, {x}}}), 0, 1)->ub = NAN;
         t.cons("a", 2, term({{1, {x}}}), 0, 1)->ub = NAN;
       },
       core::ValueError, {"constraint 'a'", "NaN upper bound"}},
      {"two refused columns, made out of name order",
       [](Model& t) {
         // Both y and b are refused, and the message names b with its upper bound, so columns too
         // are checked in name order.
         VarPtr y = t.var("y", 0, at(0), at(1));
         VarPtr b = t.var("b", 0, at(0), at(1));
         t.cons("c", 2, term({{1, {y}}, {1, {b}}}), 0, 1);
         y->lb = NAN;
         b->ub = NAN;
       },
       core::ValueError, {"variable 'b'", "NaN upper bound"}},
      {"NaN right-hand side",
       [](Model& t) { t.cons("c", 2, term({{1, {t.var("x", 0, at(0), at(1))}}}), 0, NAN); },
       core::ValueError, {"constraint 'c'", "NaN upper bound"}},
      {"NaN bound of a column",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1));
         t.cons("c", 2, term({{1, {x}}}), 0, 1);
         x->ub = NAN;
       },
       core::ValueError, {"variable 'x'", "NaN upper bound"}},
      {"NaN quadratic coefficient",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1));
         t.cons("q", 2, term({{NAN, {x, x}}}), 0, 1);
       },
       core::ValueError, {"constraint 'q'", "NaN quadratic coefficient"}},
      {"NaN objective constant",
       [](Model& t) { t.obj("o", term({{1, {t.var("x", 0, at(0), at(1))}}}, NAN)); },
       core::ValueError, {"objective 'o'", "NaN constant"}},
      {"NaN coefficient of a function",
       [](Model& t) { t.obj("o", term({{NAN, {t.var("x", 0, at(0), at(1))}, MF_SIN}})); },
       core::ValueError, {"objective 'o'", "NaN coefficient"}},
      {"NaN constant of a definition",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         VarPtr a = t.aux("@@a", term({{1, {x}}}, NAN));
         t.cons("c", 2, term({{1, {a, x}}}), 0, 1);
       },
       core::ValueError, {"constraint 'c'", "NaN constant"}},
      {"a definition monomial without variables",
       [](Model& t) {
         VarPtr x = t.var("x", 0, at(0), at(1), 1);
         // The monomial has coefficient 3 and no variables, which is refused as a ValueError
         // naming the constraint that uses the definition.
         VarPtr a = t.aux("@@a", term({{3, {}}}));
         t.cons("c", 2, term({{1, {a, x}}}), 0, 1);
       },
       core::ValueError, {"constraint c"}},
  };
  // Each case gets a fresh model and file. A throw from build is caught the same way as one from
  // writeNl, so a refusal at add time also passes. Any exception not derived from core::Exception
  // escapes and fails the test.
  for (const auto& c : cases) {
    Model t;
    std::FILE* f = std::tmpfile();
    try {
      // The store refuses some of these already when they are added.
      c.build(t);
      core::writeNl(t.store, f);
      ADD_FAILURE() << c.what << ": nothing raised";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), c.kind) << c.what << ": " << e.what();
      for (const auto& s : c.named)
        EXPECT_NE(e.message().find(s), std::string::npos) << c.what << ": " << e.what();
    }
    // A refusal must leave no bytes at all, not even the header, in the file.
    EXPECT_EQ(readBack(f), "") << c.what;
    std::fclose(f);
    // Definition cycles own themselves: break them.
    for (const auto& [name, v] : t.store.variables) v->setDefinition(nullptr);
  }
}

}  // namespace
