// Parameter declarations run from model text: entry lists with defaults,
// one expression per member (with the matrix-product path), data tables,
// grouped tables and the matrix notation.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/data/ParamDecl.h"
#include "Core/interp/LogicInstr.h"
#include "Core/values/Entry.h"
#include "Core/values/Set.h"
#include "Core/values/SetRange.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"

#include "support/ModelText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using testsupport::ModelText;

std::string param(core::Workspace& ws, const char* name) { return testsupport::symbolText(ws, name); }
std::string entries(core::Workspace& ws, const char* name) {
  return testsupport::symbolEntries(ws, name);
}

core::EntryPtr lookup(core::Workspace& ws, const char* name, const core::Tuple& index) {
  return ws.symbols().find(name)->getEntry(index);
}

TEST(ParamDeclarations, KeyedEntryListsWithDefault) {
  ModelText m;
  m.run("set I := {1, 2, 3};"
        "param p[I] := <1> 3, <2> 4 default 0;"
        "param q := <\"a\"> 1, <\"b\"> 2;"
        "param u[I] := 1: 5, 3 := 6;"
        "param w := {<1, \"x\"> 1.5};");
  EXPECT_EQ(param(m.ws, "p"), "List: |1|{1, 2, 3}; 1: 3; 2: 4");
  EXPECT_EQ(m.ws.symbols().find("p")->defaultEntry()->getNumber(), 0);
  // A member without an entry finds the default, a tuple outside the index
  // set nothing.
  EXPECT_EQ(lookup(m.ws, "p", *core::Tuple::fromInts({3}))->getNumber(), 0);
  EXPECT_FALSE(lookup(m.ws, "p", *core::Tuple::fromInts({4})));
  // Without an index set the entries' tuples make it.
  EXPECT_EQ(param(m.ws, "q"), "List: |1|{\"a\", \"b\"}; a: 1; b: 2");
  EXPECT_EQ(param(m.ws, "u"), "List: |1|{1, 2, 3}; 1: 5; 3: 6");
  EXPECT_EQ(param(m.ws, "w"), "Multi: |2|{[1, \"x\"]}; [1, x]: 1.5");
  EXPECT_EQ(m.ws.symbols().find("q")->type(), core::NumberType);
}

TEST(ParamDeclarations, EntryListErrors) {
  ModelText m;
  m.run("set I := {1, 2, 3}; set E := {i in I with i > 5};");
  struct Case {
    const char* statement;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"param r[I] := <4> 1;", "NameError: invalid element 4 for symbol `r`: not in its index set"},
      {"param t[I] := <1> 1, <2> \"a\";", "TypeError: illegal type in element a for symbol `t`"},
      {"param t2[I] := <1, 2> 1;", "IndexError: index tuple [1, 2] has wrong dimension 2, expected 1"},
      {"param t3[I] := <> 1, <> \"a\";", "TypeError: illegal type in element 'string' for symbol `t3`"},
      {"param t4[E] := <1> 1;", "IndexError: empty index set for parameter"},
  };
  for (const Case& c : cases) EXPECT_EQ(m.failure(c.statement), c.error) << c.statement;
  // A declaration that fails declares nothing, so the name can be
  // declared again.
  EXPECT_EQ(param(m.ws, "t"), "none");
  EXPECT_EQ(param(m.ws, "r"), "none");
  EXPECT_EQ(param(m.ws, "t4"), "none");
  m.run("param t[I] := <1> 1, <2> 2;");
  EXPECT_EQ(entries(m.ws, "t"), "1: 1; 2: 2");
}

TEST(ParamDeclarations, PositionalEntryLists) {
  ModelText m;
  m.run("set I := {1, 2, 3};"
        "param s[I] := <> 1, <> 2;"
        "param s3[<i> in I] := <> \"a\", <> \"b\", <> \"c\";");
  EXPECT_EQ(entries(m.ws, "s"), "1: 1; 2: 2");
  EXPECT_EQ(entries(m.ws, "s3"), "1: \"a\"; 2: \"b\"; 3: \"c\"");
  testsupport::VerboseGuard loud(1);
  const std::string warned = m.warnings("param s4[I] := <> 1, <> 2, <> 3, <> 4;");
  EXPECT_NE(warned.find("Warning: 1 excess entries for symbol s4 ignored"), std::string::npos)
      << warned;
  EXPECT_EQ(entries(m.ws, "s4"), "1: 1; 2: 2; 3: 3");
}

TEST(ParamDeclarations, OneExpressionPerMember) {
  ModelText m;
  m.run("set I := {1, 2, 3};"
        "param c[i in I] := i * 2;"
        "param e[I] := default 5;"
        "param e2[I] := 5;"
        "param y[I] := [7, 8, 9];"
        "param n[<i, j> in I * I with i < j] := i * 10 + j;"
        "param k := 5;");
  EXPECT_EQ(entries(m.ws, "c"), "1: 2; 2: 4; 3: 6");
  // "default" before the one expression changes nothing: one entry per
  // member, no default entry.
  EXPECT_EQ(param(m.ws, "e"), param(m.ws, "e2"));
  EXPECT_EQ(entries(m.ws, "e"), "1: 5; 2: 5; 3: 5");
  EXPECT_FALSE(m.ws.symbols().find("e")->defaultEntry());
  EXPECT_EQ(entries(m.ws, "y"), "1: 7; 2: 8; 3: 9");
  EXPECT_EQ(entries(m.ws, "n"), "[1, 2]: 12; [1, 3]: 13; [2, 3]: 23");
  // A parameter without index and with one value is a named constant.
  EXPECT_FALSE(m.ws.symbols().find("k"));
  EXPECT_EQ(m.number("k"), 5);
  EXPECT_EQ(m.ws.parser().nameKind("k"), 4);
  const std::string error = testsupport::errorText([&] { m.run("param k := 6;"); });
  EXPECT_NE(error.find("^"), std::string::npos) << error;
  EXPECT_EQ(error.substr(error.rfind('\n') + 1), "NameError: name `k` already in use");
  EXPECT_EQ(m.number("k"), 5);
}

TEST(ParamDeclarations, ExpressionErrors) {
  ModelText m;
  m.run("set I := {1, 2, 3};");
  EXPECT_EQ(m.failure("param d[i in I] := if i == 1 then 1 else \"x\" end;"),
            "TypeError: illegal type in element for symbol `d`: a text among numbers");
  EXPECT_EQ(param(m.ws, "d"), "none");
  EXPECT_EQ(m.failure("param f[i in I with i > 5] := 1;"),
            "ValueError: index set for parameter 'f' is empty");
  EXPECT_EQ(m.failure("param g[i in I] := zz;"), "NameError: unknown symbol 'zz'");
  // A list of another length than the index set stores nothing, and no
  // symbol is left.
  EXPECT_EQ(m.failure("param x[I] := [2, 3];"),
            "ValueError: member size of index set should be the same with the right-hand side values");
  EXPECT_EQ(param(m.ws, "x"), "none");
}

TEST(ParamDeclarations, OneThatCannotFitIsRefusedBeforeAnyEntry) {
  const testsupport::MemoryBudget budget(uint64_t{8} << 20);
  ModelText m;
  // 2·10^6 members on a grid, 44 bytes of address space each at the peak
  // while their table grows: 84 MB.
  EXPECT_EQ(m.failure("param p{i in 1..2000, j in 1..1000} = i;"),
            "MemoryError: the 2000000 entries of p would take about 84 MB, more than the 8 MB of "
            "memory left");
  EXPECT_EQ(m.ws.symbols().find("p"), nullptr);
  m.run("param q{i in 1..150000} = i;");
  EXPECT_EQ(m.ws.symbols().find("q")->entries().size(), 150000u);
  // Texts, and numbers over members that are no range, are entries of
  // their own (336 bytes each at the peak): 50000 of them take 17 MB. The
  // texts are found with the first value, before the first entry.
  EXPECT_EQ(m.failure("param t{i in 1..50000} = \"a\";"),
            "MemoryError: the 50000 entries of t would take about 17 MB, more than the 8 MB of "
            "memory left");
  EXPECT_EQ(m.ws.symbols().find("t"), nullptr);
  EXPECT_EQ(m.failure("param u{i in {1 .. 99999 by 2}} = i;"),
            "MemoryError: the 50000 entries of u would take about 17 MB, more than the 8 MB of "
            "memory left");
  m.run("param v{i in 1..50000} = i;");
  EXPECT_EQ(m.ws.symbols().find("v")->entries().size(), 50000u);
}

// A value list (the parameter instruction no statement builds) spread over
// the positions 0..n-1, or over the members of an index set of as many
// members; of a list of lists only the first counts.
TEST(ParamDeclarations, ValueListsSpreadOverPositionsOrMembers) {
  testsupport::TreeBuilder t;
  core::CodeNodePtr truth = t.node(core::i_nop);
  truth->setBool(true);
  const core::CodeNodePtr positions = t.node(
      core::i_newsym_parm_bylist,
      {t.name("b"), t.elemList({t.number(1), truth, t.p().makeStringNode("s"), t.name("zz")})});
  testing::internal::CaptureStderr();
  positions->eval();
  // A truth value is skipped silently, a name with a line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "not support yet\n");
  EXPECT_EQ(param(t.ws, "b"), "Range: |1|{0, 1, 2, 3}; 0: 1; 2: \"s\"");

  auto members = [&] {
    return t.idxSet(t.node(core::i_tuple_empty), std::make_shared<core::SetRange>(5, 6, 1),
                    t.node(core::i_bool_true));
  };
  t.node(core::i_newsym_parm_bylist,
         {t.name("c"), t.elemList({t.elemList({t.number(7), t.number(8)}), t.elemList({t.number(9)})}),
          members()})
      ->eval();
  EXPECT_EQ(param(t.ws, "c"), "Range: |1|{5, 6}; 5: 7; 6: 8");
  const core::CodeNodePtr mismatch =
      t.node(core::i_newsym_parm_bylist, {t.name("d"), t.elemList({t.number(1)}), members()});
  EXPECT_EQ(testsupport::errorMessage([&] { mismatch->eval(); }),
            "ValueError: member size of index set should be the same with the right-hand side values");
  EXPECT_EQ(param(t.ws, "d"), "none");
}

// The matrix-product path gives the values of the member-by-member path,
// which a condition on the summed set forces.
TEST(ParamDeclarations, MatrixProductMatchesMemberPath) {
  ModelText m;
  m.run("set R := 1..50; set K := 1..40; set Cc := 1..30; set R3 := 1..4;"
        "param A[i in R, k in K] := i + k;"
        "param B[k in K, j in Cc] := k * j;"
        "param C[i in R, j in Cc] := sum {k in K} A[i,k] * B[k,j];"
        "param Cm[i in R, j in Cc] := sum {k in K with k > 0} A[i,k] * B[k,j];"
        "param Ct[j in Cc, i in R] := sum {k in K} B[k,j] * A[i,k];"
        "param D[i in R3, j in Cc] := sum {k in 1..i} A[i,k] * B[k,j];"
        "param Dm[i in R3, j in Cc] := sum {k in 1..i with k > 0} A[i,k] * B[k,j];");
  auto compare = [&](const char* fast, const char* slow) {
    const auto& a = m.ws.symbols().find(fast)->entries();
    const auto& b = m.ws.symbols().find(slow)->entries();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_TRUE(core::Tuple::equals(*a[i]->index(), *b[i]->index())) << a[i]->toString(2);
      EXPECT_NEAR(a[i]->getNumber(), b[i]->getNumber(), 1e-9) << a[i]->toString(2);
    }
  };
  compare("C", "Cm");
  compare("D", "Dm");
  // (i, j) = (2, 3): sum over k of (2 + k) * k * 3.
  double expected = 0;
  for (int k = 1; k <= 40; ++k) expected += (2.0 + k) * k * 3;
  EXPECT_NEAR(lookup(m.ws, "C", *core::Tuple::fromInts({2, 3}))->getNumber(), expected, 1e-9);
  EXPECT_NEAR(lookup(m.ws, "Ct", *core::Tuple::fromInts({3, 2}))->getNumber(), expected, 1e-9);
  EXPECT_EQ(m.ws.symbols().find("C")->entries().size(), 1500u);
  // A factor that is no number fails as the sum fails on the member path.
  m.run("param Sa[i in R3, k in K] := \"a\";");
  auto failure = [&](const char* text) {
    try {
      m.run(text);
    } catch (const std::exception& e) {
      const std::string text = e.what();
      return text.substr(text.rfind('\n') + 1);
    }
    return std::string("no exception");
  };
  const std::string dense = failure("param E[i in R3, j in Cc] := sum {k in K} Sa[i,k] * B[k,j];");
  EXPECT_NE(dense, "no exception");
  EXPECT_EQ(failure("param Em[i in R3, j in Cc] := sum {k in K with k > 0} Sa[i,k] * B[k,j];"), dense);
  EXPECT_EQ(entries(m.ws, "E"), "");
}

// Over a sparse set of pairs the dense matrices would be too large: the
// members are taken one by one, with little memory.
TEST(ParamDeclarations, SparseMatrixProductTakesMemberPath) {
  ModelText m;
  m.run("set N := 1..10000; set K := 1..40;"
        "param A2[i in N, k in K] := i + k;"
        "param B2[k in K, j in N] := k * j;"
        "set D := {i in N do <i, i>};");
  const long before = testsupport::peakRssKb();
  m.run("param G[<i, j> in D] := sum {k in K} A2[i,k] * B2[k,j];");
  EXPECT_LT(testsupport::peakRssKb() - before, testsupport::rssGrowthBoundKb(100 * 1024));
  const auto& g = m.ws.symbols().find("G")->entries();
  ASSERT_EQ(g.size(), 10000u);
  for (int i : {1, 777, 10000}) {
    double expected = 0;
    for (int k = 1; k <= 40; ++k) expected += (static_cast<double>(i) + k) * k * i;
    EXPECT_NEAR(lookup(m.ws, "G", *core::Tuple::fromInts({i, i}))->getNumber(), expected, 1e-6);
  }
}

TEST(ParamTables, RowsNumberedFromZero) {
  ModelText m;
  m.run("param : a b :=\n"
        "1 2  # the first row\n"
        "\n"
        "3, 4\n"
        "\n"
        ";\n"
        "param z\n"
        ":=\n"
        "7;\n"
        "param : n, s :=\n"
        "-0 , x\n"
        "+2.5 \"y z\"\n"
        ";");
  EXPECT_EQ(param(m.ws, "a"), "Range: |1|{0, 1}; 0: 1; 1: 3");
  EXPECT_EQ(param(m.ws, "b"), "Range: |1|{0, 1}; 0: 2; 1: 4");
  EXPECT_EQ(m.number("z"), 7);
  EXPECT_EQ(entries(m.ws, "s"), "0: \"x\"; 1: \"y z\"");
  EXPECT_EQ(m.ws.symbols().find("s")->type(), core::StringType);
  const auto& n = m.ws.symbols().find("n")->entries();
  EXPECT_TRUE(std::signbit(n[0]->getNumber()));
  EXPECT_EQ(n[1]->getNumber(), 2.5);
  EXPECT_TRUE(m.ws.parser().newlineModes().empty());
}

TEST(ParamTables, Errors) {
  ModelText m;
  EXPECT_EQ(m.failure("param : a b :=\n1 2 3\n;"),
            "ValueError: table head should have the same column with data body");
  EXPECT_EQ(m.failure("param : c d :=\n1 2\n3 4 5\n;"),
            "RuntimeError: this table row has 3 entries, expected 2 (c, d)");
  EXPECT_EQ(m.failure("param : e f :=\n1 2\n3\n;"),
            "RuntimeError: this table row has 1 entry, expected 2 (e, f)");
  // Nothing of the failed table stays.
  EXPECT_EQ(param(m.ws, "c"), "none");
  // Syntax: a row on the ":=" line, columns separated both ways, an
  // expression in a row.
  for (const char* text : {"param : g h := 1 2\n;", "param : g, h i :=\n1 2 3\n;",
                           "param : g :=\n(1)\n;", "param : g :=\n1 * 2\n;"}) {
    const std::string error = m.failure(text);
    EXPECT_EQ(error.rfind("SyntaxError: ", 0), 0u) << text << ": " << error;
  }
  // Nothing of a failed table is left in the scanner: the next statement
  // may span lines again.
  m.run("param v\n:=\n3;");
  EXPECT_EQ(m.number("v"), 3);
  EXPECT_TRUE(m.ws.parser().newlineModes().empty());
}

TEST(ParamTables, GroupedByKeyColumns) {
  ModelText m;
  m.run("param : S : p q :=\n"
        "\"a\" 1 1 2\n"
        "\"b\" 2 3 4\n"
        ";");
  EXPECT_EQ(m.ws.symbols().find("S")->entries().at(0)->getSet()->toString(1),
            "Multi: |2|{[\"a\", 1], [\"b\", 2]}");
  EXPECT_EQ(param(m.ws, "p"), "Multi: |2|{[\"a\", 1], [\"b\", 2]}; [a, 1]: 1; [b, 2]: 3");
  EXPECT_EQ(entries(m.ws, "q"), "[a, 1]: 2; [b, 2]: 4");
  EXPECT_EQ(m.ws.symbols().find("p")->indexSet(),
            m.ws.symbols().find("S")->entries().at(0)->getSet());
  // A repeated key declares nothing.
  EXPECT_EQ(m.failure("param : T : r r2 :=\nx 1 1\ny 2 2\nx 3 3\n;"),
            "ValueError: repeated key x in the data of r");
  for (const char* name : {"T", "r", "r2"}) EXPECT_EQ(m.ws.symbols().find(name), nullptr) << name;

  EXPECT_EQ(m.failure("param : U : u1 u2 :=\n1 2\n;"),
            "ValueError: data column size is not match with head definition");
  EXPECT_EQ(m.failure("param : V : v :=\n1 2\n3\n;"),
            "RuntimeError: table row `3` has 1 entry, expected 2 (the key, v)");
  EXPECT_EQ(m.failure("param : W : w :=\n1 2\n3 4 5\n;"),
            "RuntimeError: table row `3` has 3 entries, expected 2 (the key, w)");
  for (const char* name : {"U", "u1", "V", "v", "W", "w"}) EXPECT_EQ(param(m.ws, name), "none") << name;
}

TEST(ParamMatrixNotation, EntriesRowByRow) {
  ModelText m;
  m.run("set I := {1, 2}; set J := {\"x\", \"y\"};"
        "param t[I, J] := | \"x\", \"y\" | | 1 | 10, 20 | | 2 | 30, 40 |;"
        "param t3[I, I, J] := | \"x\" | | 1, 2 | 5 | with 2, 1 with 6 with;");
  EXPECT_EQ(entries(m.ws, "t"), "[1, x]: 10; [1, y]: 20; [2, x]: 30; [2, y]: 40");
  EXPECT_EQ(entries(m.ws, "t3"), "[1, 2, x]: 5; [2, 1, x]: 6");
  EXPECT_EQ(m.failure("param t4[I, J] := | \"x\", \"y\" | | 1 | 10, 20, 30 |;"),
            "RuntimeError: matrix row [1] has 3 values, expected 2 (one per column)");
  EXPECT_EQ(m.failure("param t5[I, J] := | \"x\", \"y\" | | 1 | 10, zz |;"),
            "NameError: unknown symbol 'zz'");
  EXPECT_EQ(param(m.ws, "t4"), "none");
}

// A statement of a million inline entries is parsed, run and let go on a
// small stack.
TEST(ParamDeclarations, MillionInlineEntriesOnSmallStack) {
  constexpr int kEntries = 1000000;
  std::string text = "set I := 1 .. " + std::to_string(kEntries) + "; param p[I] := ";
  for (int i = 1; i <= kEntries; ++i) {
    if (i > 1) text += ", ";
    text += "<" + std::to_string(i) + "> " + std::to_string(i % 7);
  }
  text += ";";
  ModelText m;
  testsupport::runWithStack(1 << 20, [&] { m.run(text); });
  const auto& p = m.ws.symbols().find("p")->entries();
  ASSERT_EQ(p.size(), static_cast<std::size_t>(kEntries));
  EXPECT_EQ(lookup(m.ws, "p", *core::Tuple::fromInts({999999}))->getNumber(), 999999 % 7);
}

}  // namespace
