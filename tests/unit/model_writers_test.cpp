// The MPS and LP writers: exact texts where the layout matters, the refusals
// of what a format cannot hold, and the name functions. Whether real readers
// understand the files is checked by tests/roundtrip/test_mps_lp.py.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/AddressIndex.h"
#include "Core/model/Cons.h"
#include "Core/model/FileBuffer.h"
#include "Core/model/LpWriter.h"
#include "Core/model/ModelStore.h"
#include "Core/model/MpsWriter.h"
#include "Core/model/Obj.h"
#include "Core/model/ShortestDigits.h"
#include "Core/model/Var.h"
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
using testsupport::written;

constexpr double kInf = DBL_MAX;

// A workspace and shortcuts to fill its store.
struct Model {
  explicit Model(const std::string& name = "m") : ws(name) {}

  VarPtr var(const std::string& name, double lb = 0, double ub = kInf, int vclass = 0) {
    const Bound lo = lb == -kInf ? Bound{2, -kInf} : Bound{0, lb};
    const Bound hi = ub == kInf ? Bound{1, kInf} : Bound{0, ub};
    return store().addVar(name, vclass, lo, hi, 0, 0);
  }
  void cons(const std::string& name, int boundType, const TermPtr& body, double lb, double ub,
            uint32_t attrs = 0) {
    store().addCons(ws, name, boundType, attrs, body, lb, ub);
  }
  core::ObjPtr obj(const std::string& name, const TermPtr& body, int sense = 0) {
    auto o = store().addObj(name, body);
    o->sense = sense;
    return o;
  }
  ModelStore& store() { return ws.store(); }

  core::Workspace ws;
};

std::string mps(Model& m, const std::string& header = "") {
  return written([&](std::FILE* f) { core::writeMps(m.store(), f, header); });
}
std::string lp(Model& m, const std::string& header = "") {
  return written([&](std::FILE* f) { core::writeLp(m.store(), f, 0, header); });
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Whether want occurs in have as a subsequence of whole lines.
::testing::AssertionResult hasLinesInOrder(const std::string& text,
                                           const std::vector<std::string>& want) {
  const auto have = lines(text);
  std::size_t i = 0;
  for (const auto& line : have)
    if (i < want.size() && line == want[i]) ++i;
  if (i == want.size()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "line [" << want[i] << "] missing or out of order in\n"
                                       << text;
}

TEST(MpsWriter, EmptyModel) {
  Model m;
  EXPECT_EQ(mps(m, "* header\n"),
            "* written by qiro\n"
            "* header\n"
            "NAME                 m\n"
            "OBJSENSE\n"
            "    MAX\n"
            "ROWS\n"
            " N  OBJROW            \n"
            "COLUMNS\n"
            "RHS\n"
            "BOUNDS\n"
            "ENDATA\n");
}

TEST(MpsWriter, RowColumnsRhsAndBoundsLayout) {
  Model m;
  auto x = m.var("x", 0, kInf);
  auto y = m.var("y", -kInf, kInf);
  m.cons("c", 1, term({{1, {x}}, {1, {y}}}), 2, 0);
  EXPECT_TRUE(hasLinesInOrder(mps(m), {
                                          " G  c                 ",
                                          "    x         c         1",
                                          "    y         c         1",
                                          "    RHS       c         2",
                                          " LO BOUND     x         0",
                                          " PL BOUND     x       ",
                                          " MI BOUND     y       ",
                                          " PL BOUND     y       ",
                                      }));
}

TEST(MpsWriter, ObjectiveRangesAndIntegerColumns) {
  Model m;
  auto r = m.var("r", 0, 10);
  auto n = m.var("n", -kInf, kInf, Var::Integer);  // free integer
  auto k = m.var("k", 0, 10, Var::Integer);
  k->fixAt(3);                                    // fixed integral: FX inside markers
  auto b = m.var("b", 0, 1, Var::Binary);         // BV carries the type itself
  auto h = m.var("h", 0, 10, Var::Integer);
  h->fixAt(2.5);                                  // fixed fractional: LI and UI
  m.var("idle", 0, 1);                            // in no row, no objective
  m.cons("rg", 3, term({{1, {r}}}), 1, 4);
  m.obj("o", term({{2, {r}}, {1, {n}}, {1, {b}}}, 5));
  testing::internal::CaptureStderr();
  const std::string text = mps(m);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: var value is fixed to 2.5(non-integral) but declared as integer/binary.\n");
  EXPECT_TRUE(hasLinesInOrder(text, {
                                        "    MIN",
                                        " E  rg                ",
                                        "COLUMNS",
                                        "    b         OBJROW    1",
                                        "    h         OBJROW    0",
                                        "    idle      OBJROW    0",
                                        "    MARKER    'MARKER'  'INTORG'",
                                        "    k         OBJROW    0",
                                        "    n         OBJROW    1",
                                        "    MARKER    'MARKER'  'INTEND'",
                                        "    r         OBJROW    2",
                                        "    r         rg        1",
                                        "    _const@1  OBJROW    5",
                                        "RHS",
                                        "    RHS       rg        1",
                                        "RANGES",
                                        "    RNG       rg        3",
                                        "BOUNDS",
                                        " BV BOUND     b         1",
                                        " LI BOUND     h         2.5",
                                        " UI BOUND     h         2.5",
                                        " FX BOUND     k         3",
                                        " FX BOUND     _const@1  1",
                                        "ENDATA",
                                    }));
}

TEST(MpsWriter, CollidingNamesStayApart) {
  Model m;
  auto ab = m.var("a,b", 0, 1);   // a_b
  auto ab2 = m.var("a_b", 0, 1);  // a_b as well: suffixed with its index
  m.cons("OBJROW", 1, term({{1, {ab}}}), 1, 0);  // would merge with the objective
  m.cons("c 1", 1, term({{1, {ab2}}}), 1, 0);
  m.cons("c_1", 1, term({{1, {ab}}, {1, {ab2}}}), 1, 0);
  const std::string text = mps(m);
  EXPECT_TRUE(hasLinesInOrder(text, {
                                        " G  OBJROW@@0          ",
                                        " G  c_1               ",
                                        " G  c_1@@2            ",
                                        "    a_b       c_1@@2    1",
                                        "    a_b       OBJROW@@0  1",
                                        "    a_b@@1    c_1@@2    1",
                                        "    a_b@@1    c_1       1",
                                    }));
}

// Every reader takes the file of an empty model: an objective and a row of
// one item each, over a column fixed at 0.
TEST(LpWriter, EmptyModel) {
  Model m;
  EXPECT_EQ(lp(m, "\\ header\n"),
            "\\ header\n\\Problem name: m\n"
            "Minimize\n  +0 zero\n"
            "\nSubject to\n  +0 zero >= 0\n"
            "Bounds\n zero = 0\n"
            "End\n");
}

TEST(LpWriter, RowsRangesBoundsAndSections) {
  Model m;
  auto x = m.var("x", 0, 8);
  auto y = m.var("y", -kInf, kInf);
  auto n = m.var("n", 0, 9, Var::Integer);
  auto b = m.var("b", 0, 1, Var::Binary);
  auto f = m.var("f", 0, 9);
  f->fixAt(3);
  // Records chain newest first, so 2y + x is written "+ x +2 y".
  m.cons("c", 2, term({{2, {y}}, {1, {x}}}), 0, 4);
  m.cons("r", 3, term({{1, {x}}}), 1, 5);
  m.cons("e", 4, term({{-1, {n}}, {1, {f}}}), 2, 2);
  m.cons("cut", 2, term({{1, {x}}}), 0, 7, 2);
  m.cons("lazy", 1, term({{1, {n}}}), 1, 0, 4);
  m.cons("ind", 2, term({{1, {b}, MF_IND_ONE}, {1, {x}}}), 0, 6);
  m.cons("q", 2, term({{3, {x, x}}}), 0, 1);
  EXPECT_EQ(lp(m),
            "\\Problem name: m\n"
            "Minimize\n  +0 b\n"
            "\nSubject to\n"
            " c:\n  + x +2 y <= 4\n"
            " e:\n  + f - n = 2\n"
            " ind:\n b = 1 ->  + x <= 6\n"
            " q:\n  + [ +3 x^2 ]\n <= 1\n"
            " rR:\n  + x <= 5\n"
            " rL:\n  + x >= 1\n"
            "\nUser Cuts\n"
            " cutU:\n  + x <= 7\n"
            "\nLazy Constraints\n"
            " lazyZ:\n  + n >= 1\n"
            "Bounds\n"
            " 0 <= b <= 1\n"
            " f = 3\n"
            " 0 <= n <= 9\n"
            " 0 <= x <= 8\n"
            " -inf <= y <= +inf\n"
            "General\n n\n"
            "Binaries\n b\n"
            "End\n");
}

// Every format describes the same column: a binary column whose bounds are
// not [0, 1] is the integer column of its bounds clipped to [0, 1], and a
// fixed integer column stays integer (a fractional value keeps the model
// infeasible).
TEST(WriterColumns, IntegerAndBinaryColumnsMeanTheSameInBothFormats) {
  Model m;
  auto half = m.var("half", 0, 0.5, Var::Binary);
  auto wide = m.var("wide", -5, 3, Var::Binary);
  auto low = m.var("low", 0, kInf, Var::Binary);
  auto one = m.var("one", 0, 1, Var::Binary);
  one->fixAt(1);
  auto k = m.var("k", 0, 10, Var::Integer);
  k->fixAt(2.5);
  m.cons("c", 1, term({{1, {half}}, {1, {wide}}, {1, {low}}, {1, {one}}, {1, {k}}}), 1, 0);
  testing::internal::CaptureStderr();
  const std::string mpsText = mps(m);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hasLinesInOrder(mpsText, {"BOUNDS", " LI BOUND     half      0",
                                        " UI BOUND     half      0.5", " LI BOUND     k         2.5",
                                        " UI BOUND     k         2.5", " BV BOUND     low       1",
                                        " FX BOUND     one       1", " BV BOUND     wide      1"}));
  EXPECT_TRUE(hasLinesInOrder(lp(m), {"Bounds", " 0 <= half <= 0.5", " k = 2.5",
                                      " 0 <= low <= 1", " one = 1", " 0 <= wide <= 1", "General",
                                      " half", " k", " one", "Binaries", " low", " wide"}));
}

TEST(LpWriter, IndicatorRangeRowKeepsItsConditionInBothHalves) {
  Model m;
  auto x = m.var("x", 0, 8);
  auto b = m.var("b", 0, 1, Var::Binary);
  m.cons("r", 3, term({{1, {b}, MF_IND_ZERO}, {1, {x}}}), 1, 5);
  EXPECT_EQ(lp(m),
            "\\Problem name: m\n"
            "Minimize\n  +0 b\n"
            "\nSubject to\n"
            " rR:\n b = 0 ->  + x <= 5\n"
            " rL:\n b = 0 ->  + x >= 1\n"
            "Bounds\n"
            " 0 <= b <= 1\n"
            " 0 <= x <= 8\n"
            "Binaries\n b\n"
            "End\n");
}

TEST(LpWriter, Objectives) {
  Model s;
  auto sx = s.var("x");
  s.obj("o", term({{3, {sx, sx}}}));
  // 3x^2 is read as half of [ +6 x^2 ].
  EXPECT_EQ(lp(s), "\\Problem name: m\nMinimize\n o:\n  + [ +6 x^2 ] / 2\n\nSubject to\n"
                   "  +0 x >= 0\nBounds\n 0 <= x <= +inf\nEnd\n");
  Model m;
  auto x = m.var("x");
  auto y = m.var("y");
  m.obj("o", term({{3, {x, x}}, {1, {x, y}}, {-0.5, {y, y}}}));
  EXPECT_TRUE(hasLinesInOrder(lp(m), {"Minimize", " o:", "  + [ +6 x^2 +2 x * y - y^2 ] / 2",
                                      "Subject to"}));
  // Seven items break the line after the sixth; the constant is the first,
  // on a column of its own fixed at 1.
  Model w;
  std::vector<Item> items;
  for (int i = 1; i <= 6; ++i) items.push_back({static_cast<double>(i), {w.var("v" + std::to_string(i))}});
  w.obj("profit", term(items, 1.5), 1);
  EXPECT_TRUE(hasLinesInOrder(lp(w), {"Maximize", " profit:",
                                      "  +1.5 _const@1 +6 v6 +5 v5 +4 v4 +3 v3 +2 v2", "  + v1",
                                      "Subject to", "Bounds", " 0 <= v6 <= +inf", " _const@1 = 1",
                                      "End"}));
}

TEST(LpWriter, NamesThatNeedCleaning) {
  Model m("my model\n");
  auto v = m.var("a b");
  auto w = m.var("long_variable_name_number_one");
  m.cons("r[1]", 1, term({{1, {v}}, {1, {w}}}), 1, 0);
  m.obj("total cost", term({{1, {v}}}));
  std::string changed;
  const core::NameChangeReport report = [&](std::string_view from, const std::string& to) {
    changed += std::string(from) + " -> " + to + "\n";
  };
  testing::internal::CaptureStderr();
  const std::string text = written([&](std::FILE* f) { core::writeLp(m.store(), f, 0, "", &report); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text, lp(m));
  EXPECT_TRUE(hasLinesInOrder(text, {"\\Problem name: my_model_", " total_cost@@0:", "  + a_b@@0",
                                     " r_1_@@0:", "  + long_variable@@1 + a_b@@0 >= 1"}));
  // Each changed name once; a name cut to the length limit is not one.
  EXPECT_EQ(changed, "a b -> a_b\ntotal cost -> total_cost\nr[1] -> r_1_\n");
  EXPECT_TRUE(hasLinesInOrder(mps(m), {"NAME          my_model_"}));
}

// A column's name in the file carries its index. Columns whose indexes are
// not their places (shared, negative, past the count: a store not
// renumbered) still get each its own name, wherever it is written.
TEST(LpWriter, ColumnNamesFollowTheirIndexesWhateverTheyAre) {
  struct Case {
    const char* what;
    std::vector<int> indexes;
    std::vector<std::string> names;  // in the order of the variables' names
  };
  const Case cases[] = {
      {"places", {0, 1, 2}, {"a_b@@0", "c_d@@1", "e_f@@2"}},
      {"shared", {5, 5, 1}, {"a_b@@5", "c_d@@5", "e_f@@1"}},
      {"negative and past the count", {-3, 7, 0}, {"a_b@@fffffffd", "c_d@@7", "e_f@@0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    std::vector<VarPtr> vars = {m.var("a b", 0, 1, 1), m.var("c d", 0, 1, 1), m.var("e f")};
    m.cons("r", 1, term({{1, {vars[0]}}, {2, {vars[1]}}, {3, {vars[2]}}}), 1, 0);
    m.obj("o", term({{1, {vars[2]}}, {1, {vars[0]}}}));
    for (std::size_t i = 0; i < vars.size(); ++i) vars[i]->index = c.indexes[i];
    const std::string& a = c.names[0];
    const std::string& b = c.names[1];
    const std::string& e = c.names[2];
    EXPECT_TRUE(hasLinesInOrder(
        lp(m), {"  + " + a + " + " + e, " r:", "  +3 " + e + " +2 " + b + " + " + a + " >= 1",
                " 0 <= " + a + " <= 1", " 0 <= " + b + " <= 1", " 0 <= " + e + " <= +inf",
                "General", " " + a, " " + b}))
        << lp(m);
  }
}

TEST(WriterRefusals, NothingIsWrittenAndTheCulpritIsNamed) {
  using Build = std::function<void(Model&)>;
  struct Case {
    const char* what;
    bool mpsFormat;
    Build build;
    int code;
    std::string message;
  };
  auto aux = [](Model& m) {
    auto u = m.var("u");
    auto a = m.var("@@aux_0", -kInf, kInf, Var::Auxiliary);
    a->setDefinition(term({{2, {u}}}));
    return a;
  };
  const std::vector<Case> cases = {
      {"MPS quadratic row", true,
       [](Model& m) {
         auto x = m.var("x");
         m.cons("plain", 1, term({{1, {x}}}), 0, 0);
         m.cons("quad", 2, term({{1, {x}}, {1, {x, x}}}), 0, 1);
       },
       core::UnsupportedOperationError, "MPS does not support the quadratic part of constraint 'quad'"},
      {"MPS nonlinear objective", true,
       [](Model& m) { m.obj("o", term({{1, {m.var("x")}, MF_EXP}})); },
       core::UnsupportedOperationError, "MPS does not support the nonlinear part of objective 'o'"},
      {"MPS quadratic objective", true,
       [](Model& m) { m.obj("o", term({{1, {m.var("x"), m.var("y")}}})); },
       core::UnsupportedOperationError, "MPS does not support the quadratic part of objective 'o'"},
      {"MPS indicator row", true,
       [](Model& m) {
         m.cons("ind", 2, term({{1, {m.var("b", 0, 1, 2)}, MF_IND_ONE}, {1, {m.var("x")}}}), 0, 3);
       },
       core::UnsupportedOperationError, "MPS does not support the indicator of constraint 'ind'"},
      {"MPS record of an auxiliary variable", true,
       [aux](Model& m) { m.cons("d", 1, term({{1, {aux(m)}}}), 1, 0); },
       core::UnsupportedOperationError, "MPS does not support the nonlinear part of constraint 'd'"},
      {"MPS row sense outside 1-4", true,
       [](Model& m) {
         m.cons("ne", 1, term({{1, {m.var("x")}}}), 1, 0);
         m.store().findCons("ne")->sense = core::Cons::NotEqual;
       },
       core::UnsupportedOperationError, "MPS has no row type for the sense 5 of constraint 'ne'"},
      {"MPS empty name", true, [](Model& m) { m.var(""); }, core::IOWriteError,
       "mps writer error when generate name, related name: "},
      {"MPS name of underscores", true, [](Model& m) { m.var("__"); }, core::IOWriteError,
       "mps writer error when generate name, related name: __"},
      {"LP nonlinear term", false,
       [](Model& m) {
         m.cons("ok", 1, term({{1, {m.var("x")}}}), 0, 0);
         m.cons("nl", 2, term({{1, {m.var("y")}, MF_SIN}}), 0, 1);
       },
       core::UnsupportedOperationError, "LP does not support the nonlinear part of constraint 'nl'"},
      {"LP nonlinear objective", false,
       [](Model& m) { m.obj("o", term({{1, {m.var("x"), m.var("y"), m.var("z")}}})); },
       core::UnsupportedOperationError, "LP does not support the nonlinear part of objective 'o'"},
      {"LP record of an auxiliary variable", false,
       [aux](Model& m) { m.cons("d", 1, term({{1, {aux(m)}}}), 1, 0); },
       core::UnsupportedOperationError, "LP does not support the nonlinear part of constraint 'd'"},
      {"LP quadratic term of an auxiliary variable", false,
       [aux](Model& m) { m.obj("o", term({{1, {aux(m), m.var("x")}}})); },
       core::UnsupportedOperationError, "LP does not support the nonlinear part of objective 'o'"},
      {"LP row sense outside 1-4", false,
       [](Model& m) {
         m.cons("lg", 1, term({{1, {m.var("x")}}}), 1, 0);
         m.store().findCons("lg")->sense = core::Cons::Logical;
       },
       core::UnsupportedOperationError, "LP has no row form for the sense 6 of constraint 'lg'"},
      {"LP two objectives", false,
       [](Model& m) {
         m.obj("o1", term({{1, {m.var("x")}}}));
         m.obj("o2", term({{1, {m.var("y")}}}));
       },
       core::IOWriteError, "LP does not support multiple objectives"},
      {"LP empty name", false, [](Model& m) { m.var(""); }, core::IOWriteError,
       "mps writer error when generate name, related name: "},
      {"MPS range whose lower bound is above its upper bound", true,
       [](Model& m) { m.cons("r", 3, term({{1, {m.var("x")}}}), 5, 3); },
       core::UnsupportedOperationError,
       "MPS cannot hold the range of constraint 'r': its lower bound 5 is above its upper "
       "bound 3"},
      {"MPS NaN coefficient", true,
       [](Model& m) { m.cons("c", 1, term({{NAN, {m.var("x")}}}), 1, 0); }, core::ValueError,
       "constraint 'c' has a NaN coefficient"},
      {"MPS NaN right-hand side", true,
       [](Model& m) { m.cons("c", 1, term({{1, {m.var("x")}}}), NAN, 0); }, core::ValueError,
       "constraint 'c' has a NaN lower bound"},
      {"MPS NaN right-hand side of an empty row", true,
       [](Model& m) { m.store().makeCons("e")->setUb(NAN); }, core::ValueError,
       "constraint 'e' has a NaN upper bound"},
      {"MPS NaN column bound", true, [](Model& m) { m.var("x")->lb = NAN; }, core::ValueError,
       "variable 'x' has a NaN lower bound"},
      {"MPS NaN objective constant", true,
       [](Model& m) { m.obj("o", term({{1, {m.var("x")}}}, NAN)); }, core::ValueError,
       "objective 'o' has a NaN constant"},
      {"MPS NaN weight", true,
       [](Model& m) { m.store().addSOS("s", 1, term({{NAN, {m.var("x")}}}), 0); },
       core::ValueError, "special ordered set 's' has a NaN weight"},
      {"LP NaN coefficient", false,
       [](Model& m) { m.cons("c", 2, term({{NAN, {m.var("x")}}}), 0, 1); }, core::ValueError,
       "constraint 'c' has a NaN coefficient"},
      {"LP NaN quadratic coefficient", false,
       [](Model& m) { m.obj("o", term({{NAN, {m.var("x"), m.var("y")}}})); }, core::ValueError,
       "objective 'o' has a NaN quadratic coefficient"},
      {"LP NaN range bound", false,
       [](Model& m) { m.cons("r", 3, term({{1, {m.var("x")}}}), 0, NAN); }, core::ValueError,
       "constraint 'r' has a NaN upper bound"},
      {"LP NaN column bound", false, [](Model& m) { m.var("x")->ub = NAN; }, core::ValueError,
       "variable 'x' has a NaN upper bound"},
      // A variable declared again under its name leaves the rows made
      // before with the old variable, which is no longer the store's.
      {"MPS row of a replaced variable", true,
       [](Model& m) {
         m.cons("c", 1, term({{1, {m.var("x")}}}), 1, 0);
         m.var("x");
       },
       core::LogicError, "the model refers to 'x', which the model store does not hold"},
      {"MPS objective of a replaced variable", true,
       [](Model& m) {
         m.obj("o", term({{1, {m.var("x")}}}));
         m.var("x");
       },
       core::LogicError, "the model refers to 'x', which the model store does not hold"},
      {"LP row of a replaced variable", false,
       [](Model& m) {
         m.cons("c", 1, term({{1, {m.var("x")}}}), 1, 0);
         m.var("x");
       },
       core::LogicError, "the model refers to 'x', which the model store does not hold"},
      {"LP quadratic objective of a replaced variable", false,
       [](Model& m) {
         auto y = m.var("y");
         m.obj("o", term({{1, {m.var("x"), y}}}));
         m.var("x");
       },
       core::LogicError, "the model refers to 'x', which the model store does not hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    std::string text;
    try {
      text = written([&](std::FILE* f) {
        try {
          // The store refuses some of these already when they are added.
          c.build(m);
          c.mpsFormat ? core::writeMps(m.store(), f, "* h\n") : core::writeLp(m.store(), f, 0, "\\ h\n");
          ADD_FAILURE() << "nothing raised";
        } catch (const core::Exception& e) {
          EXPECT_EQ(e.code(), c.code);
          EXPECT_EQ(e.message(), c.message);
        }
      });
    } catch (...) {
      ADD_FAILURE() << "unexpected exception";
    }
    EXPECT_EQ(text, "");
  }
}

TEST(WriterRefusals, MpsMultipleObjectivesAfterTheNameLine) {
  Model m;
  m.obj("o1", term({{1, {m.var("x")}}}));
  m.obj("o2", term({{1, {m.var("y")}}}));
  std::string text = written([&](std::FILE* f) {
    try {
      core::writeMps(m.store(), f, "* h\n");
      ADD_FAILURE() << "nothing raised";
    } catch (const core::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "IOWriteError: MPS does not support multiple objectives");
    }
  });
  EXPECT_EQ(text, "* written by qiro\n* h\nNAME                 m\n");
}

// An empty body is 0: a row whose bounds admit 0 constrains nothing and is
// left out, one whose bounds exclude 0 makes the model infeasible and is
// kept in both formats, as in the .nl file.
TEST(WriterRows, EmptyRowsAreKeptWhenTheyExcludeZero) {
  struct Case {
    const char* what;
    int boundType;
    double lb, ub;
    std::vector<std::string> mpsLines, lpLines;  // empty: the row is left out
  };
  const std::vector<Case> cases = {
      {"0 <= 3", 2, 0, 3, {}, {}},
      {"-1 <= 0 <= 1", 3, -1, 1, {}, {}},
      {"0 >= 1", 1, 1, 0, {" G  r                 ", "    RHS       r         1"},
       {" r:", "  +0 x >= 1"}},
      {"0 <= -2", 2, 0, -2, {" L  r                 ", "    RHS       r         -2"},
       {" r:", "  +0 x <= -2"}},
      {"0 = 2 from x - x", 4, 2, 2, {" E  r                 ", "    RHS       r         2"},
       {" r:", "  +0 x = 2"}},
      {"1 <= 0 <= 2", 3, 1, 2, {" E  r                 ", "    RNG       r         1"},
       {" rR:", "  +0 x <= 2", " rL:", "  +0 x >= 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    auto x = m.var("x");
    m.obj("o", term({{1, {x}}}));
    m.cons("r", c.boundType, term({{1, {x}}, {-1, {x}}}), c.lb, c.ub);  // x - x
    EXPECT_EQ(m.store().findCons("r")->nzCount, 0);
    const std::string mpsText = mps(m), lpText = lp(m);
    if (c.mpsLines.empty()) {
      EXPECT_EQ(mpsText.find(" r "), std::string::npos) << mpsText;
      EXPECT_EQ(lpText.find(" r"), std::string::npos) << lpText;
    } else {
      EXPECT_TRUE(hasLinesInOrder(mpsText, c.mpsLines));
      EXPECT_TRUE(hasLinesInOrder(lpText, c.lpLines));
    }
  }
}

// Section words and the file's fixed names read as such whatever their case,
// and long names break the readers: both get the suffix.
TEST(WriterNames, MpsNamesThatReadersMisreadGetTheSuffix) {
  Model m;
  const std::string longName(300, 'v');
  auto rhs = m.var("RHS", 0, 10);
  auto bound = m.var("bound", 0, 10);
  auto name = m.var("Name", 0, 10);
  auto lng = m.var(longName, 0, 10);
  m.cons("RHS", 1, term({{1, {rhs}}}), 1, 0);
  m.cons("objsense", 1, term({{1, {bound}}, {1, {name}}}), 2, 0);
  m.cons("MARKER", 1, term({{1, {lng}}}), 3, 0);
  m.cons("RHS_ok", 1, term({{1, {rhs}}}), 4, 0);
  const std::string text = mps(m);
  const std::string cut = std::string(128 - 3, 'v') + "@@3";  // 128 characters
  // Suffixes carry the indexes: rows RHS 0, objsense 1, MARKER 2; columns
  // RHS 0, bound 1, Name 2, the long one 3.
  EXPECT_TRUE(hasLinesInOrder(text, {" G  MARKER@@2          ", " G  RHS@@0            ",
                                     " G  RHS_ok            ", " G  objsense@@1          ",
                                     "    Name@@2   objsense@@1  1", "    RHS@@0    RHS_ok    1",
                                     "    RHS@@0    RHS@@0    1",
                                     "    bound@@1  objsense@@1  1",
                                     "    " + cut + "  MARKER@@2  1", "RHS",
                                     "    RHS       RHS@@0    1"}));
}

TEST(WriterNames, MpsNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b", "a_b"}, {"x__1", "x1"}, {"y_", "y"}, {"z,,", "z_"}, {"sp ace", "sp_ace"},
      {"x@@[1, 2]", "x_1__2"}, {"ok#$%&()/.;?{}|~", "ok#$%&()/.;?{}|~"},
  };
  for (const auto& [name, want] : cases) {
    std::string out;
    EXPECT_EQ(core::makeMpsName(out, name), want) << name;
  }
  std::string out;
  EXPECT_TRUE(core::filterMpsName(out, "a:b", 2));
  EXPECT_EQ(out, "a_");
  EXPECT_FALSE(core::filterMpsName(out, "a,b", 3));
}

TEST(WriterNames, LpNames) {
  struct Case {
    int limit;
    std::string name;
    int index;
    std::string want;
  };
  const std::vector<Case> cases = {
      {17, "c", 0, "c"},
      {17, "a,b", 3, "a,b"},
      {17, "sixteen_chars_ab", 2, "sixteen_chars_ab"},
      {17, "seventeen_chars_a", 2, "seventeen_cha@@2"},
      {17, "long_variable_name_number_one", 255, "long_variabl@@ff"},
      {17, "a:b", 26, "a_b@@1a"},
      {17, "neg", -2, "neg"},
      {17, "n g", -2, "n_g@@fffffffe"},
      // The suffix of every number of digits.
      {17, "a:b", 0x10, "a_b@@10"},
      {17, "a:b", 0xfff, "a_b@@fff"},
      {17, "a:b", 0xa0b0, "a_b@@a0b0"},
      {17, "a:b", 0x12345, "a_b@@12345"},
      {17, "a:b", 0xf00000, "a_b@@f00000"},
      {17, "a:b", 0x9abcdef, "a_b@@9abcdef"},
      {17, "a:b", 0x7fffffff, "a_b@@7fffffff"},
      {17, "long_variable_name_number_two", 0x1000000, "long_va@@1000000"},
      {100, "x#1$a", -1, "x[1,\"a\"]"},
      {100, "x$a$b#2", -1, "x[\"a\",\"b\",2]"},
      {10, "abcdefgh#1", -1, "abcd"},
      // Words the readers take for keywords, whatever their case, and names
      // that read as numbers.
      {17, "st", 1, "st@@1"},
      {17, "S.T.", 1, "S.T.@@1"},
      {17, "subject", 2, "subject@@2"},
      {17, "Bounds", 3, "Bounds@@3"},
      {17, "end", 4, "end@@4"},
      {17, "inf", 5, "inf@@5"},
      {17, "integers", 6, "integers@@6"},
      {17, "1x", 0, "_1x@@0"},
      {17, ".5", 0, "_.5@@0"},
      {17, "2", 0, "_2@@0"},
      {17, "9_long_name_of_17", 10, "_9_long_name_@@a"},
      {17, "state", 0, "state"},
      {17, "x.1", 0, "x.1"},
      {17, "MINIMIZE", 7, "MINIMIZE@@7"},
      {17, "Free", 8, "Free@@8"},
      {17, "gEn", 9, "gEn@@9"},
      {17, "mini", 0, "mini"},
      {17, "bin_1", 0, "bin_1"},
      {17, "infinity1", 0, "infinity1"},
      {17, "x\xe9", 11, "x_@@b"},
      {17, "plain", -1, "plain"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    std::string out;
    core::cleanName(out, c.limit, c.name, c.index);
    EXPECT_EQ(out, c.want) << c.name;
    // The check made before cleaning keeps exactly the names that cleaning
    // leaves as they are (it may leave the index text of -1 to cleaning).
    const bool keeps = core::keepsLpName(c.limit, c.name, c.index);
    if (c.index != -1) {
      EXPECT_EQ(keeps, out == c.name) << c.name;
    }
    if (keeps) {
      EXPECT_EQ(out, c.name);
    }
  }
  testing::internal::GetCapturedStderr();
  std::string out;
  EXPECT_THROW(core::cleanName(out, 17, "", 0), core::Exception);
}

TEST(WriterNumbers, SameTextAsPrintf) {
  const double values[] = {0.0, -0.0, 1, -1, 2.5, 1e20, 1e-5, 0.1, 1.0 / 3, -2.0 / 3,
                           123456789012.0, 1234567890123.0, 999999999999999.0, 1e15, 1e16,
                           12345678901234567.0, 5e-324, 1e-300, DBL_MAX, -DBL_MAX,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(), 4503599627370496.5,
                           9007199254740993.0, 0.000123456789012345678, 1e100 / 3};
  for (double v : values) {
    for (int precision : {12, 15}) {
      for (bool plus : {false, true}) {
        char want[128], have[64];
        std::snprintf(want, sizeof want, plus ? "%+.*g" : "%.*g", precision, v);
        const std::size_t n = core::formatGeneral(have, v, precision, plus);
        EXPECT_EQ(std::string(have, n), want) << precision << " " << plus;
      }
    }
  }
}

core::DecimalDigits toCharsDigits(double v);

// The shortest digits of std::to_chars in the shorter of the fixed and the
// scientific notation, fixed on a tie (written with zeros past the digits,
// as a whole number is), "+" in front of a non-negative value with plus.
std::string toCharsText(double v, bool plus) {
  char text[64];
  const char* end =
      std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific).ptr;
  const std::string scientific(text, static_cast<std::size_t>(end - text));
  const core::DecimalDigits g = toCharsDigits(v);
  const std::string digits(g.d, static_cast<std::size_t>(g.count));
  std::string fixed;
  if (g.exponent >= g.count - 1) {
    fixed = digits + std::string(static_cast<std::size_t>(g.exponent - g.count + 1), '0');
  } else if (g.exponent >= 0) {
    const auto point = static_cast<std::size_t>(g.exponent + 1);
    fixed = digits.substr(0, point) + "." + digits.substr(point);
  } else {
    fixed = "0." + std::string(static_cast<std::size_t>(-g.exponent - 1), '0') + digits;
  }
  const std::string sign = std::signbit(v) ? "-" : plus ? "+" : "";
  return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

// The number text of the files: the printf text where it reads back as the
// same double, otherwise the shortest text that does.
TEST(WriterNumbers, PrintfTextWhereExactOtherwiseShortest) {
  struct Case {
    double v;
    int precision;
    bool plus;
    const char* text;
  };
  const Case table[] = {
      {0.1, 12, false, "0.1"},
      {1e15, 12, false, "1e+15"},
      {-0.0, 15, true, "-0"},
      {0.0, 15, true, "+0"},
      {5e-324, 12, false, "4.94065645841e-324"},
      {1.0 / 3, 12, false, "0.3333333333333333"},
      {1.0 / 3, 15, true, "+0.3333333333333333"},
      {-2.0 / 3, 15, true, "-0.6666666666666666"},
      {123456789012.5, 12, false, "123456789012.5"},
      {9007199254740992.0, 12, false, "9007199254740992"},
      {DBL_MAX, 12, false, "1.7976931348623157e+308"},
      // Large whole numbers: printf's text where it reads back, otherwise
      // the shortest digits in the shorter notation.
      {1234567890123450000.0, 15, false, "1.23456789012345e+18"},
      {39679419986698208.0, 15, false, "39679419986698210"},
      // Subnormal numbers: printf's text only where it reads back.
      {-1.0348583633570242e-308, 12, false, "-1.034858363357024e-308"},
  };
  for (const auto& c : table) {
    char have[64];
    EXPECT_EQ(std::string(have, core::formatNumber(have, c.v, c.precision, c.plus)), c.text)
        << c.text;
  }

  // Random doubles of every kind: each text reads back as its double, is the
  // printf text where that one does, and is no longer than a %.16g or %.17g
  // text that reads back.
  auto printed = [](const char* format, int precision, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, precision, v);
    return std::string(buf);
  };
  auto readsBack = [](const std::string& text, double v) {
    return std::strtod(text.c_str(), nullptr) == v;
  };
  std::mt19937_64 rng(7);
  std::size_t failures = 0;
  for (int i = 0; i < 200000; ++i) {
    double v;
    if (i % 3 == 0) {
      const uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
    } else if (i % 3 == 1) {
      v = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 140) - 100);
    } else {
      v = static_cast<double>(static_cast<int64_t>(rng() % 6000000000ULL) - 3000000000LL) / 2;
    }
    if (!std::isfinite(v)) continue;
    const int precision = i % 2 ? 12 : 15;
    const bool plus = i % 4 < 2;
    const char* format = plus ? "%+.*g" : "%.*g";
    char have[64];
    const std::string text(have, core::formatNumber(have, v, precision, plus));
    const std::string general = printed(format, precision, v);
    const std::string g16 = printed(format, 16, v);
    bool ok = readsBack(text, v) && (text[0] == '+' || text[0] == '-') == (plus || v < 0);
    if (readsBack(general, v)) {
      ok = ok && text == general;
    } else {
      ok = ok && text.size() <= printed(format, 17, v).size() &&
           (!readsBack(g16, v) || text.size() <= g16.size()) && text == toCharsText(v, plus);
    }
    if (!ok && ++failures <= 5) ADD_FAILURE() << printed("%.*g", 17, v) << " written " << text;
  }
  EXPECT_EQ(failures, 0u);

  // The point at every place of the digits, before them and after them, for
  // values of 1 to 17 digits, in both notations.
  for (const char* digits : {"1", "15", "1234567", "123456789012345", "1234567890123456",
                             "12345678901234567", "10000000000000001", "9007199254740993"}) {
    for (int e = -8; e <= 26; ++e) {
      const std::string text = std::string(digits).insert(1, ".") + "e" + std::to_string(e);
      const double v = std::strtod(text.c_str(), nullptr);
      for (int precision : {12, 15}) {
        for (double signed_v : {v, -v}) {
          char have[64];
          const std::string written(have, core::formatNumber(have, signed_v, precision, true));
          const std::string general = printed("%+.*g", precision, signed_v);
          EXPECT_EQ(written, readsBack(general, signed_v) ? general : toCharsText(signed_v, true))
              << text << " " << precision;
        }
      }
    }
  }
}

// The digits and exponent of the shortest scientific text of std::to_chars,
// "d1.d2d3...e+x".
core::DecimalDigits toCharsDigits(double v) {
  char text[40];
  const char* end =
      std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::scientific).ptr;
  core::DecimalDigits g;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') g.d[g.count++] = *p;
  g.exponent = static_cast<int>(std::strtol(std::string(p + 1, end).c_str(), nullptr, 10));
  return g;
}

// "d1d2d3... x" for d1.d2d3... * 10^x.
std::string digitsText(const core::DecimalDigits& g) {
  return std::string(g.d, static_cast<std::size_t>(g.count)) + " " + std::to_string(g.exponent);
}

// The shortest digits are those of std::to_chars for every finite non-zero
// double: the fewest digits that read back, the nearest of them, the even
// one when two lie equally near.
TEST(WriterNumbers, ShortestDigitsAreThoseOfToChars) {
  struct Known {
    double v;
    const char* text;
  };
  const Known known[] = {
      {5e-324, "5 -324"},
      {1e-323, "1 -323"},  // 2^-1073: one digit, up at the next power of ten
      {1.5e-323, "15 -323"},
      {2.225073858507201e-308, "2225073858507201 -308"},  // largest subnormal
      {DBL_MIN, "22250738585072014 -308"},
      {DBL_MAX, "17976931348623157 308"},
      {std::ldexp(1.0, 1023), "898846567431158 307"},
      {0.1, "1 -1"},
      {-0.3, "3 -1"},
      {1e-5, "1 -5"},
      {1e23, "1 23"},
      {-1.0 / 3, "3333333333333333 -1"},
      {100.5, "1005 2"},
      {9007199254740992.0, "9007199254740992 15"},
      {123456789012345680.0, "12345678901234568 17"},
      // Exactly halfway between the two nearest of the fewest digits.
      {1125899906842624.25, "11258999068426242 15"},
      {1125899906842624.75, "11258999068426248 15"},
      {562949953421312.25, "5629499534213122 14"},
      {562949953421312.75, "5629499534213128 14"},
  };
  for (const auto& k : known) EXPECT_EQ(digitsText(core::shortestDigits(k.v)), k.text) << k.text;

  std::size_t failures = 0;
  std::size_t checked = 0;
  auto check = [&](double v) {
    if (!std::isfinite(v) || v == 0) return;
    ++checked;
    const core::DecimalDigits want = toCharsDigits(v);
    const core::DecimalDigits have = core::shortestDigits(v);
    const bool same = have.count == want.count && have.exponent == want.exponent &&
                      std::memcmp(have.d, want.d, static_cast<std::size_t>(want.count)) == 0;
    if (!same && ++failures <= 5) {
      char hex[40];
      std::snprintf(hex, sizeof hex, "%a", v);
      ADD_FAILURE() << hex << ": " << digitsText(have) << ", to_chars " << digitsText(want);
    }
  };
  auto withNeighbours = [&](double v) {
    double below = v, above = v;
    for (int i = 0; i < 3; ++i) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, HUGE_VAL);
      check(below);
      check(above);
    }
    check(v);
    check(-v);
  };
  auto fromBits = [](std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };

  // Powers of two (where the interval below is half as wide as above) and
  // of ten, and their neighbours.
  for (int e = -1074; e <= 1023; ++e) withNeighbours(std::ldexp(1.0, e));
  for (int e = -323; e <= 308; ++e) withNeighbours(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  // Subnormals: the smallest ones, where one or two digits suffice, and the
  // largest.
  for (std::uint64_t bits = 1; bits <= 20000; ++bits) check(fromBits(bits));
  for (std::uint64_t bits = (1ULL << 52) - 20000; bits < (1ULL << 52) + 20000; ++bits) check(fromBits(bits));
  std::mt19937_64 rng(11);
  // Decimals of 15, 16 and 17 digits at every scale, and their neighbours.
  for (int i = 0; i < 30000; ++i) {
    const int digits = 15 + i % 3;
    std::string text = std::to_string(1 + rng() % 9);
    for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + rng() % 10);
    text += "e" + std::to_string(static_cast<int>(rng() % 630) - 323);
    withNeighbours(std::strtod(text.c_str(), nullptr));
  }
  // Every significand pattern at the small binary exponents, where a value
  // can lie exactly halfway between two candidates of the fewest digits.
  for (int q = -60; q <= 60; ++q) {
    for (int i = 0; i < 2000; ++i) {
      std::uint64_t c = (rng() >> 11) | (1ULL << 52);
      c &= ~((1ULL << (i % 12)) - 1);  // low bits cleared: fewer binary digits
      check(std::ldexp(static_cast<double>(c), q));
    }
  }
  // Random bit patterns, and the values of models: coefficients, whole
  // numbers, tenths, quotients.
  for (int i = 0; i < 2000000; ++i) check(fromBits(rng()));
  std::uniform_real_distribution<double> uniform(-10, 10);
  for (int i = 0; i < 1000000; ++i) {
    switch (i % 5) {
      case 0: check(uniform(rng)); break;
      case 1: check(std::round(uniform(rng) * 1e6)); break;
      case 2: check(std::round(uniform(rng) * 1000) / 10); break;
      case 3: check(std::round(uniform(rng) * 1e6) / 1e4); break;
      default: check(static_cast<double>(static_cast<std::int64_t>(rng())) / static_cast<double>(rng() | 1)); break;
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << checked;
}

// The writers' lookup of columns and rows by address: objects that lie side
// by side get their own numbers, others none, and a span too wide for the
// number of objects is not indexed at all.
TEST(AddressIndex, NumbersObjectsByAddress) {
  // Every other slot of one block of memory holds a variable.
  constexpr int kSlots = 200;
  auto storage = std::make_unique<std::aligned_storage_t<sizeof(Var), alignof(Var)>[]>(kSlots);
  std::vector<const Var*> vars;
  for (int i = 0; i < kSlots; i += 2)
    vars.push_back(new (&storage[i]) Var("v" + std::to_string(i)));
  const Var* between = new (&storage[1]) Var("between");
  core::AddressIndex<Var> index;
  ASSERT_TRUE(index.build(vars));
  for (std::size_t i = 0; i < vars.size(); ++i) EXPECT_EQ(index.find(vars[i]), i);
  EXPECT_EQ(index.find(between), core::AddressIndex<Var>::kNone);
  const Var stranger("s");
  EXPECT_EQ(index.find(&stranger), core::AddressIndex<Var>::kNone);

  // Objects of an array, one next to the other.
  auto records = std::make_unique<core::Nonzero[]>(3);
  core::AddressIndex<core::Nonzero> side;
  ASSERT_TRUE(side.build({&records[2], &records[0], &records[1]}));
  EXPECT_EQ(side.find(&records[0]), 1u);
  EXPECT_EQ(side.find(&records[1]), 2u);
  EXPECT_EQ(side.find(&records[2]), 0u);

  // Objects in two blocks far apart, as the blocks of a large store lie: the
  // pages between hold none of them, and an object there has no number.
  using Slot = std::aligned_storage_t<sizeof(Var), alignof(Var)>;
  using Index = core::AddressIndex<Var>;
  constexpr std::size_t kPage = Index::kPageSlots << Index::kShift;
  constexpr std::size_t kApart = 40 * kPage / sizeof(Slot);
  auto spread = std::make_unique<Slot[]>(kApart + 3);
  std::vector<Var*> two;
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, kApart + 1, kApart + 2})
    two.push_back(new (&spread[at]) Var("w" + std::to_string(at)));
  const Var* gap = new (&spread[kApart / 2]) Var("gap");
  Index blocks;
  ASSERT_TRUE(blocks.build(two));
  for (std::size_t i = 0; i < two.size(); ++i) EXPECT_EQ(blocks.find(two[i]), i);
  EXPECT_EQ(blocks.find(gap), Index::kNone);
  EXPECT_EQ(blocks.find(vars[0]), Index::kNone);
  gap->~Var();
  for (const Var* v : two) v->~Var();

  // A variable on the stack and one on the heap lie too far apart.
  core::AddressIndex<Var> wide;
  EXPECT_FALSE(wide.build({&stranger, vars[0]}));
  EXPECT_EQ(wide.find(vars[0]), core::AddressIndex<Var>::kNone);

  between->~Var();
  for (const Var* v : vars) v->~Var();
}

}  // namespace
