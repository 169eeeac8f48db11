// The MPS and LP writers: exact texts where the layout matters, the refusals
// of what a format cannot hold, and the name functions. Whether real readers
// understand the files is checked by tests/roundtrip/test_mps_lp.py.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/FileBuffer.h"
#include "Core/model/LpWriter.h"
#include "Core/model/ModelStore.h"
#include "Core/model/MpsWriter.h"
#include "Core/model/Obj.h"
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
                                        "RHS",
                                        "    RHS       OBJROW    -5",
                                        "    RHS       rg        1",
                                        "RANGES",
                                        "    RNG       rg        3",
                                        "BOUNDS",
                                        " BV BOUND     b         1",
                                        " LI BOUND     h         2.5",
                                        " UI BOUND     h         2.5",
                                        " FX BOUND     k         3",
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

TEST(LpWriter, EmptyModel) {
  Model m;
  EXPECT_EQ(lp(m, "\\ header\n"), "\\ header\n\\Problem name: m\n\nSubject to\nBounds\nEnd\n");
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

TEST(LpWriter, IndicatorRangeRowKeepsItsConditionInBothHalves) {
  Model m;
  auto x = m.var("x", 0, 8);
  auto b = m.var("b", 0, 1, Var::Binary);
  m.cons("r", 3, term({{1, {b}, MF_IND_ZERO}, {1, {x}}}), 1, 5);
  EXPECT_EQ(lp(m),
            "\\Problem name: m\n"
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
  EXPECT_EQ(lp(s), "\\Problem name: m\nMinimize\n o:\n  + [ +6 x^2 ] / 2\n\nSubject to\nBounds\n"
                   " 0 <= x <= +inf\nEnd\n");
  Model m;
  auto x = m.var("x");
  auto y = m.var("y");
  m.obj("o", term({{3, {x, x}}, {1, {x, y}}, {-0.5, {y, y}}}));
  EXPECT_TRUE(hasLinesInOrder(lp(m), {"Minimize", " o:", "  + [ +6 x^2 +2 x * y - y^2 ] / 2",
                                      "Subject to"}));
  // Seven items break the line after the sixth.
  Model w;
  std::vector<Item> items;
  for (int i = 1; i <= 6; ++i) items.push_back({static_cast<double>(i), {w.var("v" + std::to_string(i))}});
  w.obj("profit", term(items, 1.5), 1);
  EXPECT_TRUE(hasLinesInOrder(lp(w), {"Maximize", " profit:",
                                      "  +1.5 +6 v6 +5 v5 +4 v4 +3 v3 +2 v2", "  + v1",
                                      "Subject to"}));
}

TEST(LpWriter, NamesThatNeedCleaning) {
  Model m("my model\n");
  auto v = m.var("a b");
  auto w = m.var("long_variable_name_number_one");
  m.cons("r[1]", 1, term({{1, {v}}, {1, {w}}}), 1, 0);
  m.obj("total cost", term({{1, {v}}}));
  testing::internal::CaptureStderr();
  const std::string text = lp(m);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hasLinesInOrder(text, {"\\Problem name: my_model_", " total_cost:", "  + a_b@@0",
                                     " r_1_@@0:", "  + long_variable@@1 + a_b@@0 >= 1"}));
  EXPECT_NE(err.find("Warning: mps writer converts invalid name: from [a b] to [a_b].\n"),
            std::string::npos);
  EXPECT_TRUE(hasLinesInOrder(mps(m), {"NAME          my_model_"}));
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
    a->definition = term({{2, {u}}});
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
    c.build(m);
    std::string text;
    try {
      text = written([&](std::FILE* f) {
        try {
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
  EXPECT_EQ(text, "* h\nNAME                 m\n");
}

TEST(WriterRefusals, EmptyRowsAreLeftOut) {
  Model m;
  auto x = m.var("x");
  m.store().makeCons("empty")->setUb(3);
  m.cons("c", 1, term({{1, {x}}}), 1, 0);
  const std::string text = mps(m) + lp(m);
  EXPECT_EQ(text.find("empty"), std::string::npos);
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
      {100, "x#1$a", -1, "x[1,\"a\"]"},
      {100, "x$a$b#2", -1, "x[\"a\",\"b\",2]"},
      {10, "abcdefgh#1", -1, "abcd"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    std::string out;
    core::cleanName(out, c.limit, c.name, c.index);
    EXPECT_EQ(out, c.want) << c.name;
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

}  // namespace
