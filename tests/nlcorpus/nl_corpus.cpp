// nl_corpus: the models of the .nl round-trip tests (tests/roundtrip).
//
//   nl_corpus --list        the model names, one a line
//   nl_corpus NAME OUT.nl   builds model NAME through the C++ API, writes it
//                           with core::writeNl and prints one JSON line of
//                           what the store itself knows
//
// Every variable has a non-zero start value, so the readers evaluate at the
// start values of the file. Auxiliary variables are made by hand the way the
// term reformulations make them (quotients, fractions and products of sums).
//
// JSON keys: "n_var", "n_con", "n_obj" (the store's counts of columns, rows
// and objectives); "columns" (variable names by .nl column) and "x0" (their
// start values); "objectives" (Obj::value by objective index) and
// "constraints" (Cons::bodyValue by .nl row), both at the start values;
// "linear" ([row, column, coefficient] of every record of a linear row, for
// models of at most 1000 rows).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlWriter.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "NlBenchModels.h"
#include "support/Json.h"
#include "support/StartPoint.h"
#include "workspace/Workspace.h"

#include "support/Builders.h"

namespace {

using core::Bound;
using core::TermPtr;
using core::Var;
using core::VarPtr;
using testsupport::kMinusInf;
using testsupport::kPlusInf;
using testsupport::at;
using testsupport::Item;
using testsupport::term;

TermPtr plus(const TermPtr& a, const TermPtr& b) { return core::Term::sum(a, b); }

// One model under construction.
struct Model {
  explicit Model(const std::string& name) : ws(name), store(ws.store()) {}

  VarPtr var(const std::string& name, int vclass, Bound lb, Bound ub, double start) {
    return store.addVar(name, vclass, lb, ub, 0, start);
  }
  void cons(const std::string& name, int boundType, const TermPtr& body, double lb,
            double ub = 0) {
    store.addCons(ws, name, boundType, 0, body, lb, ub);
  }
  void obj(const std::string& name, const TermPtr& body, int sense = 0) {
    store.addObj(name, body)->sense = sense;
  }

  // An auxiliary variable named as the reformulations name them.
  VarPtr aux(const std::string& base, const std::string& suffix, const TermPtr& definition) {
    const std::string name = fmt::format("@@{}{}_{}", base, suffix, store.auxVarCounter());
    store.nextAuxVar();
    VarPtr v = store.addVar(name, Var::Auxiliary, kMinusInf, kPlusInf, 0, 0);
    v->setDefinition(definition);
    return v;
  }
  // a / b as A * C with A := a, B := b, C := 1 / B.
  TermPtr divide(const std::string& base, const TermPtr& a, const TermPtr& b) {
    VarPtr A = aux(base, "_a", a);
    VarPtr B = aux(base, "_b", b);
    VarPtr C = aux(base, "_b_frac", term({{1, {B}, MF_RECIP}}));
    return term({{1, {A, C}}});
  }
  // c / b as G with F := b, G := c / F.
  TermPtr fraction(const std::string& base, const TermPtr& b, double c) {
    VarPtr F = aux(base, "_frac", b);
    VarPtr G = aux(base, "_b_frac", term({{c, {F}, MF_RECIP}}));
    return term({{1, {G}}});
  }
  // The product of two sums as A * B with A := a, B := b.
  TermPtr multiply(const std::string& base, const TermPtr& a, const TermPtr& b) {
    VarPtr A = aux(base, "_a", a);
    VarPtr B = aux(base, "_b", b);
    return term({{1, {A, B}}});
  }

  core::Workspace ws;
  core::ModelStore& store;
};

// ---- The models ------------------------------------------------------------------

// min 2x + 3y + z + 4; x + y + z >= 6, x + 3y >= 6, 1 <= x - y <= 5;
// x in [0, 10], y >= 0, z fixed at 2. Optimum 15 at (3, 1, 2).
void lp(Model& m) {
  VarPtr x = m.var("x", 0, at(0), at(10), 1);
  VarPtr y = m.var("y", 0, at(0), kPlusInf, 2);
  VarPtr z = m.var("z", 0, at(2), at(2), 2);
  m.cons("c1", 1, term({{1, {x}}, {1, {y}}, {1, {z}}}), 6);
  m.cons("c2", 1, term({{1, {x}}, {3, {y}}}), 6);
  m.cons("c3", 3, term({{1, {x}}, {-1, {y}}}), 1, 5);
  m.obj("cost", term({{2, {x}}, {3, {y}}, {1, {z}}}, 4));
}

// max c + 10b + 3i - j; c + 2i <= 7.5, c - b >= 0.5, 3b + i <= 4.5;
// b binary, c in [0, 10], i in [0, 10] and j in [0, 3] integer, declared b,
// c, i, j. Optimum 18.5 at c 5.5, b 1, i 1, j 0.
void milp(Model& m) {
  VarPtr b = m.var("b", Var::Binary, at(0), at(1), 1);
  VarPtr c = m.var("c", Var::Continuous, at(0), at(10), 1);
  VarPtr i = m.var("i", Var::Integer, at(0), at(10), 1);
  VarPtr j = m.var("j", Var::Integer, at(0), at(3), 1);
  m.cons("r1", 2, term({{1, {c}}, {2, {i}}}), 0, 7.5);
  m.cons("r2", 1, term({{1, {c}}, {-1, {b}}}), 0.5);
  m.cons("r3", 2, term({{3, {b}}, {1, {i}}}), 0, 4.5);
  m.obj("profit", term({{1, {c}}, {10, {b}}, {3, {i}}, {-1, {j}}}), 1);
}

// min x^2 + y^2 + xy - 3x + 1; x + y = 2, -1 <= x - y <= 2; x, y free.
// Optimum -1 at (2, 0).
void qp(Model& m) {
  VarPtr x = m.var("x", 0, kMinusInf, kPlusInf, 1);
  VarPtr y = m.var("y", 0, kMinusInf, kPlusInf, 0.5);
  m.cons("e1", 4, term({{1, {x}}, {1, {y}}}), 2, 2);
  m.cons("r1", 3, term({{1, {x}}, {-1, {y}}}), -1, 2);
  m.obj("q", term({{1, {x, x}}, {1, {y, y}}, {1, {x, y}}, {-3, {x}}}, 1));
}

// min exp(x) - 2x + y; ln(y) >= 1; y in [1, 10], x free.
// Optimum 2 - 2 ln 2 + e at (ln 2, e).
void explog(Model& m) {
  VarPtr y = m.var("y", 0, at(1), at(10), 2);
  VarPtr x = m.var("x", 0, kMinusInf, kPlusInf, 1);
  m.cons("logy", 1, term({{1, {y}, MF_LN}}), 1);
  m.obj("f", term({{1, {x}, MF_EXP}, {-2, {x}}, {1, {y}}}));
}

// min (x^2 + 1) / x + y; y / (x + 1) >= 0.5; x in [0.5, 4], y in [0, 10];
// both quotients through auxiliary variables. Optimum 0.5 + 2 sqrt(1.5) at
// x = sqrt(2/3), y = (x + 1) / 2.
void division(Model& m) {
  VarPtr x = m.var("x", 0, at(0.5), at(4), 2);
  VarPtr y = m.var("y", 0, at(0), at(10), 2);
  m.obj("f", plus(m.divide("f", term({{1, {x, x}}}, 1), term({{1, {x}}})), term({{1, {y}}})));
  m.cons("ratio", 1, m.divide("ratio", term({{1, {y}}}), term({{1, {x}}}, 1)), 0.5);
}

// min (x - 1)^2 + (y - 2)^2; (x + 1)(y + 2) <= 20, 3 / (x + 1) + y >= 1;
// x in [0, 5], y in [-5, 5]. The square of x - 1 is the square of one
// auxiliary variable, that of y - 2 a product of two. Optimum 0 at (1, 2).
void auxmul(Model& m) {
  VarPtr x = m.var("x", 0, at(0), at(5), 0.5);
  VarPtr y = m.var("y", 0, at(-5), at(5), 1.5);
  m.cons("prod", 2, m.multiply("prod", term({{1, {x}}}, 1), term({{1, {y}}}, 2)), 0, 20);
  m.cons("frac", 1, plus(m.fraction("frac", term({{1, {x}}}, 1), 3), term({{1, {y}}})), 1);
  VarPtr d = m.aux("dist", "_a", term({{1, {x}}}, -1));
  m.obj("dist", plus(term({{1, {d, d}}}),
                     m.multiply("dist", term({{1, {y}}}, -2), term({{1, {y}}}, -2))));
}

// One row per written function kind, and the objective sin(x) + 5.
void funcs(Model& m) {
  VarPtr x = m.var("x", 0, at(0.1), at(0.9), 0.5);
  VarPtr y = m.var("y", 0, at(0.1), at(2), 0.7);
  VarPtr z = m.var("z", 0, at(1.1), at(3), 1.5);
  VarPtr w = m.var("w", 0, at(-3), at(-1), -2);
  VarPtr s = m.aux("sum", "_a", term({{1, {x}}, {1, {y}}}));
  const std::vector<std::pair<std::string, TermPtr>> rows = {
      {"f03_exp", term({{2, {x, y}, MF_EXP}})},
      {"f04_sqrt", term({{1, {y}, MF_SQRT}}, 1)},
      {"f05_log10", term({{-1, {z}, MF_LOG10}})},
      {"f06_ln", term({{1, {x, x, y}, MF_LN}})},
      {"f07_sin", term({{1, {x}, MF_SIN}, {1, {y}}})},
      {"f08_cos", term({{0.5, {x, y, z}, MF_COS}})},
      {"f09_tan", term({{1, {x}, MF_TAN}})},
      {"f10_asin", term({{1, {x}, MF_ASIN}})},
      {"f11_acos", term({{3, {x}, MF_ACOS}})},
      {"f12_atan", term({{1, {y, z}, MF_ATAN}})},
      {"f13_atan2", term({{2, {x}, MF_ATAN2}})},
      {"f14_sinh", term({{1, {y}, MF_SINH}})},
      {"f15_cosh", term({{1, {x}, MF_COSH}})},
      {"f16_tanh", term({{1, {z}, MF_TANH}})},
      {"f17_asinh", term({{1, {y}, MF_ASINH}})},
      {"f18_acosh", term({{1, {z}, MF_ACOSH}})},
      {"f19_atanh", term({{1, {x}, MF_ATANH}})},
      {"f20_abs", term({{1.5, {w}, MF_ABS}})},
      {"f22_pow", term({{2.5, {y}, MF_POW}})},
      {"f24_recip", term({{3, {x, z}, MF_RECIP}})},
      {"f27_lt", term({{0.7, {x}, MF_LT}})},
      {"f28_le", term({{0.5, {x}, MF_LE}})},
      {"f29_eq", term({{0.5, {x}, MF_EQ}})},
      {"f30_ge", term({{1, {y}, MF_GE}})},
      {"f31_gt", term({{0.5, {y}, MF_GT}})},
      {"f32_ne", term({{1.5, {z}, MF_NE}})},
      {"f35_not", term({{1, {x}, MF_NOT}})},
      {"f38_log2", term({{2, {z}, MF_LOG2}})},
      {"f39_log1p", term({{1, {x}, MF_LOG1P}})},
      {"fx_auxexp", term({{-1, {s}, MF_EXP}}, 2)},
  };
  for (const auto& [name, body] : rows) m.cons(name, 2, body, 0, 100);
  m.obj("sin5", term({{1, {x}, MF_SIN}}, 5));
}

// max ln(x) + ln(y) + 5; 1 <= x + 2y <= 4; x in [0.1, 3], y in [0.1, 10].
// Optimum 5 + ln 2 at (2, 1).
void maxnl(Model& m) {
  VarPtr x = m.var("x", 0, at(0.1), at(3), 1);
  VarPtr y = m.var("y", 0, at(0.1), at(10), 1);
  m.cons("budget", 3, term({{1, {x}}, {2, {y}}}), 1, 4);
  m.obj("utility", term({{1, {x}, MF_LN}, {1, {y}, MF_LN}}, 5), 1);
}

// Every column class: a, b (integer) nonlinear in both constraints and
// objectives; c, d (binary) in constraints only; e, f (integer) in the
// objective only; k, g, h (binary), i (integer) linear. Declared in reverse.
void classes(Model& m) {
  VarPtr k = m.var("k", 0, at(1.5), at(1.5), 1.5);
  VarPtr i = m.var("i", Var::Integer, at(0), at(7), 3);
  VarPtr h = m.var("h", Var::Binary, at(0), at(1), 1);
  VarPtr g = m.var("g", 0, at(-2), kPlusInf, -1.5);
  VarPtr f = m.var("f", Var::Integer, at(0), at(3), 1);
  VarPtr e = m.var("e", 0, kMinusInf, at(4), 0.7);
  VarPtr d = m.var("d", Var::Binary, at(0), at(1), 1);
  VarPtr c = m.var("c", 0, at(-1e15), at(1e15), 0.3);
  VarPtr b = m.var("b", Var::Integer, at(0), at(5), 2);
  VarPtr a = m.var("a", 0, kMinusInf, kPlusInf, 1.1);
  m.cons("r1", 2, term({{1, {a, c}}, {1, {b, d}}, {1, {b}, MF_SIN}, {1, {g}}, {1, {h}}}), 0, 10);
  m.cons("r2", 1, term({{1, {a}, MF_EXP}, {1, {i}}, {1, {k}}}), 0);
  m.cons("r3", 2, term({{1, {g}}, {2, {h}}, {-1, {i}}}), 0, 4);
  m.obj("o", term({{1, {a, a}}, {1, {b, e}}, {1, {f, f}}, {1, {g}}, {1, {k}}}));
}

// Numbers the formatter must carry exactly enough: the integer range edges,
// 1e15, thirds and tiny values; and a row without entries.
void numbers(Model& m) {
  VarPtr u = m.var("u", 0, at(-1e15), at(1e15), 0.1);
  VarPtr v = m.var("v", 0, at(0), at(2147483647.0), 1.0 / 3);
  VarPtr w = m.var("w", 0, kMinusInf, at(2147483646.5), -2.5);
  VarPtr t = m.var("t", 0, kMinusInf, kPlusInf, 1e-7);
  m.cons("n1", 2, term({{2147483647.0, {u}}, {2147483646.0, {v}}, {-2147483646.0, {w}}}), 0,
         1e300);
  m.cons("n2", 1, term({{1e15, {u}}, {0.1, {v}}, {1.0 / 3, {w}}}), -1e15);
  m.cons("n3", 3, term({{1e-300, {t}}, {123456789012345.5, {u}}}), -1e20, 1e20);
  m.cons("n4", 2, term({}), 0, 5);
  m.obj("o", term({{2.5, {u}}, {-1e-7, {t}}}, 7.25), 1);
}

// min x^2 + 2y^2 - 2x + 4y + 3, no constraint. Optimum 0 at (1, -1).
void noconstraint(Model& m) {
  VarPtr x = m.var("x", 0, kMinusInf, kPlusInf, 2);
  VarPtr y = m.var("y", 0, kMinusInf, kPlusInf, 2);
  m.obj("o", term({{1, {x, x}}, {2, {y, y}}, {-2, {x}}, {4, {y}}}, 3));
}

// x + y = 3, x - y = 1 and no objective. Solution (2, 1).
void noobjective(Model& m) {
  VarPtr x = m.var("x", 0, at(-10), at(10), 1);
  VarPtr y = m.var("y", 0, at(-10), at(10), 1);
  m.cons("e1", 4, term({{1, {x}}, {1, {y}}}), 3, 3);
  m.cons("e2", 4, term({{1, {x}}, {-1, {y}}}), 1, 1);
}

// Thirty nested definitions: a_0 := x + 1, a_k := a_{k-1} / 2 + y; the
// objective holds a_29 as a record, a row holds it in a product.
void auxchain(Model& m) {
  VarPtr x = m.var("x", 0, at(0), at(1), 0.25);
  VarPtr y = m.var("y", 0, at(0), at(1), 0.5);
  VarPtr a = m.aux("chain", "_a", term({{1, {x}}}, 1));
  for (int k = 1; k < 30; ++k) a = m.aux("chain", "_a", term({{0.5, {a}}, {1, {y}}}));
  m.obj("o", term({{1, {a}}, {1, {x}}}));
  m.cons("r", 2, term({{1, {a, x}}, {1, {y}}}), 0, 10);
}

void linear1e5(Model& m) { nlbench::linearModel(m.ws, 100000, true); }
void quadaux1e5(Model& m) { nlbench::quadAuxModel(m.ws, 100000); }

struct Entry {
  const char* name;
  void (*build)(Model&);
};
const Entry kModels[] = {
    {"lp", lp},
    {"milp", milp},
    {"qp", qp},
    {"explog", explog},
    {"division", division},
    {"auxmul", auxmul},
    {"funcs", funcs},
    {"maxnl", maxnl},
    {"classes", classes},
    {"numbers", numbers},
    {"noconstraint", noconstraint},
    {"noobjective", noobjective},
    {"auxchain", auxchain},
    {"linear_1e5", linear1e5},
    {"quadaux_1e5", quadaux1e5},
};

// ---- JSON ----------------------------------------------------------------------

using testsupport::json::array;
using testsupport::json::number;
using testsupport::json::quoted;

std::string report(core::ModelStore& store) {
  const testsupport::NlOrder order = testsupport::nlStartPoint(store);
  const std::vector<core::Cons*>& rows = order.rows;
  std::string out = "{";
  out += fmt::format("\"n_var\":{},\"n_con\":{},\"n_obj\":{},", order.columns.size(),
                     rows.size(), order.objectives.size());
  out += testsupport::startPointJson(order);
  if (rows.size() <= 1000) {
    std::vector<std::string> linear;
    for (const core::Cons* c : rows) {
      if (c->nlKind == 6) continue;
      for (const core::Nonzero* z = c->nzHead; z; z = z->nextInCons)
        linear.push_back(
            fmt::format("[{},{},{}]", c->nlRow, z->var->nlColumn, number(z->coef)));
    }
    out += ",\"linear\":" + array(linear, [](const std::string& s) { return s; });
  }
  return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& e : kModels) std::printf("%s\n", e.name);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: nl_corpus --list | nl_corpus NAME OUT.nl\n");
    return 2;
  }
  const Entry* entry = nullptr;
  for (const auto& e : kModels)
    if (std::strcmp(argv[1], e.name) == 0) entry = &e;
  if (!entry) {
    std::fprintf(stderr, "nl_corpus: no model %s\n", argv[1]);
    return 2;
  }
  try {
    Model m(entry->name);
    entry->build(m);
    std::FILE* f = std::fopen(argv[2], "w");
    if (!f) {
      std::perror(argv[2]);
      return 1;
    }
    core::writeNl(m.store, f);
    if (std::fclose(f) != 0) {
      std::perror(argv[2]);
      return 1;
    }
    std::printf("%s\n", report(m.store).c_str());
  } catch (const core::Exception& e) {
    std::fprintf(stderr, "nl_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
