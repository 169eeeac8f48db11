/*
 * Tests for TensorToScalar, which turns the tensor model held in a workspace's model store into
 * scalar variables, rows and an objective in that same store. The Model fixture declares each
 * tensor variable both in the tensor model and as a matrix-variable symbol, because conversion
 * attaches each element variable to an entry of that symbol. Element variables are named "name@@k"
 * by row-major position. Each tensor constraint becomes rows "_tensor2scalar_cons_<name>_<k>"
 * numbered from 1. The tests cover bounds and kinds, the moving of constants to the right-hand
 * side, error codes, repeated conversion, stale rows, start-value warnings, flattening variables
 * and nl output.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/NDCon.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDObj.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/TensorToScalar.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlWriter.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::NDExpr;
using core::NDExprPtr;
using core::NDMonoPtr;
using core::NDVar;
using core::NDVarPtr;
using core::TermMatrix;
using core::TermMatrixPtr;
using testsupport::Dims;
using testsupport::constants;
using testsupport::expr;

// Reorders the shared helper's arguments so the function code comes last and defaults to 0. The
// coefficient-placement flag keeps the helper's own default.
NDMonoPtr mono(TermMatrixPtr coef, std::vector<NDVarPtr> factors, uint32_t fun = 0) {
  return testsupport::mono(std::move(coef), fun, std::move(factors));
}

// The coefficients of a row by variable name.
std::map<std::string, double> row(const core::Cons& c) {
  std::map<std::string, double> out;
  // Follows the row's nonzero list through nextInCons. A variable appearing twice would keep only
  // its last coefficient in the map.
  for (const core::Nonzero* r = c.nzHead; r; r = r->nextInCons) out[r->var->name] = r->coef;
  return out;
}

// A workspace whose tensor model the tests fill as the statements would.
struct Model {
  // Members initialise in declaration order, so the workspace exists before store and tm bind to
  // it. Declaring ws below them would bind references to an unbuilt object.
  core::Workspace ws{"m"};
  core::ModelStore& store = ws.store();
  core::TensorModel& tm = store.tensorModel;

  // A declared tensor variable with its symbol, as the declaration makes it.
  NDVarPtr declare(const std::string& name, Dims dims, double lb = -DBL_MAX, double ub = DBL_MAX) {
    NDVarPtr v = tm.addVar(name, dims);
    tm.setVarLowerBound(name, lb);
    tm.setVarUpperBound(name, ub);
    // Conversion attaches each element variable to an entry of this matrix-variable symbol. A
    // tensor variable without one fails with a LogicError naming it.
    ws.symbols().addSymbol(name, core::MatrixVarType, core::makeSetPseudo(), 10, nullptr);
    return v;
  }
  // Each call builds a fresh converter on the workspace's parser and converts the whole store.
  void convert() { core::TensorToScalar(&ws.parser()).convert(store); }
  core::ConsPtr cons(const std::string& family, int k) const {
    // The rows of a tensor constraint are numbered from 1, so k is 1-based.
    return store.findCons("_tensor2scalar_cons_" + family + "_" + std::to_string(k));
  }
};

TEST(TensorToScalar, ElementVariablesWithBoundsAndEntries) {
  Model m;
  // y (2x3) becomes six continuous elements, y@@0 to y@@5, each carrying the tensor bounds 0 and
  // 10.
  m.declare("y", {2, 3}, 0, 10);
  m.declare("s", {});
  NDVarPtr k = m.declare("k", {2});
  k->setKind(NDVar::Integer);
  NDVarPtr b = m.declare("b", {1});
  b->setKind(NDVar::Binary);
  auto aux = std::make_shared<NDVar>(expr({mono(nullptr, {k})}));
  aux->setKind(NDVar::Auxiliary);
  m.tm.addAuxVar(aux);
  m.convert();

  const auto symbol = m.ws.symbols().find("y");
  ASSERT_EQ(symbol->entries().size(), 6u);
  // Element i is numbered by its row-major position and is reachable three ways: by name in the
  // store, by findElement on the tensor variable, and through the symbol entry at the one-value
  // tuple (i).
  for (int i = 0; i < 6; ++i) {
    const std::string name = "y@@" + std::to_string(i);
    const core::VarPtr v = m.store.variables.at(name);
    EXPECT_EQ(v->vclass, core::Var::Continuous);
    EXPECT_EQ(v->lb, 0);
    EXPECT_EQ(v->ub, 10);
    EXPECT_EQ(m.tm.findVar("y")->findElement(name), v);
    const core::EntryPtr e = symbol->getEntry(*core::Tuple::fromInts({i}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getVar(), v);
  }
  // A scalar variable with no extents gets exactly one element, s@@0.
  EXPECT_TRUE(m.store.variables.count("s@@0"));
  EXPECT_FALSE(m.store.variables.count("s@@1"));
  EXPECT_EQ(m.store.variables.at("k@@1")->vclass, core::Var::Integer);
  EXPECT_EQ(m.store.variables.at("b@@0")->vclass, core::Var::Binary);
  // Ten element variables in all; the auxiliary defined by k yields none.
  EXPECT_EQ(m.store.variables.size(), 6u + 1 + 2 + 1);  // nothing for the auxiliary
}

TEST(TensorToScalar, ATimesXAgainstTheRightHandSide) {
  Model m;
  NDVarPtr x = m.declare("x", {2, 1}, 0, 10);
  const auto A = constants({3, 2}, {1, 2, 3, 4, 5, 6});
  const auto c = constants({3, 1}, {0.5, 1, -1});
  // The constant term c has no factors, so conversion moves it to the right-hand side. Each bound
  // is the right-hand value minus c_i; for example, row 1 of "ge" gets 10 - 0.5 = 9.5.
  auto e = expr({mono(A, {x}), mono(c, {})});  // A*x + c
  m.tm.addCon("ge", e, ">=", nullptr, constants({3, 1}, {10, 20, 30}));
  // A one-cell right-hand side is applied to every row of the three-row body.
  m.tm.addCon("one", e, ">=", nullptr, constants({1, 1}, {7}));
  m.tm.addCon("le", e, "<=", nullptr, constants({3, 1}, {10, 20, 30}));
  m.tm.addCon("eq", e, "==", nullptr, constants({1, 1}, {4}));
  // The empty sense string gives 0, so the range sense is set by hand. The first matrix is the
  // lower side and the second the upper.
  m.tm.addCon("rg", e, "", constants({3, 1}, {1, 2, 3}), constants({3, 1}, {10, 20, 30}));
  m.tm.constraints.at("rg")->setSense(core::NDCon::Range);
  m.convert();

  for (int i = 0; i < 3; ++i) {
    const double ci = c->cells[i]->constant();
    // Row i of A*x has coefficients A[i][0] and A[i][1], stored row-major at positions 2i and
    // 2i+1.
    const std::map<std::string, double> body{{"x@@0", A->cells[2 * i]->constant()},
                                             {"x@@1", A->cells[2 * i + 1]->constant()}};
    struct Row {
      const char* family;
      int sense;
      double lb, ub;
    };
    const Row rows[] = {
        {"ge", core::Cons::Lower, 10.0 * (i + 1) - ci, DBL_MAX},
        {"one", core::Cons::Lower, 7 - ci, DBL_MAX},
        {"le", core::Cons::Upper, -DBL_MAX, 10.0 * (i + 1) - ci},
        {"eq", core::Cons::Equal, 4 - ci, 4 - ci},
        {"rg", core::Cons::Range, i + 1 - ci, 10.0 * (i + 1) - ci},
    };
    for (const auto& r : rows) {
      const core::ConsPtr con = m.cons(r.family, i + 1);
      ASSERT_TRUE(con) << r.family << i;
      EXPECT_EQ(con->sense, r.sense) << r.family << i;
      // A one-sided row keeps only the bound of its side.
      if (r.sense != core::Cons::Upper) {
        EXPECT_DOUBLE_EQ(con->lb, r.lb) << r.family << i;
      }
      if (r.sense != core::Cons::Lower) {
        EXPECT_DOUBLE_EQ(con->ub, r.ub) << r.family << i;
      }
      EXPECT_EQ(row(*con), body) << r.family << i;
    }
  }
  // Five tensor constraints of three rows each.
  EXPECT_EQ(m.store.constraints.size(), 15u);
  // Conversion leaves the tensor model intact, including both monomials of the shared expression.
  EXPECT_EQ(m.tm.constraints.size(), 5u);  // the tensor part stays
  EXPECT_EQ(m.tm.constraints.at("ge")->getExpr()->getMonos().size(), 2u);
  // The constraint-name family used for the rows is closed again after conversion.
  EXPECT_EQ(m.ws.parser().connames().name(), "");  // the family is closed
}

TEST(TensorToScalar, ObjectiveKeepsItsSense) {
  for (uint32_t sense : {0u, 1u, 2u}) {
    Model m;
    NDVarPtr x = m.declare("x", {2, 1});
    m.tm.setObjective("o", expr({mono(constants({1, 2}, {3, 4}), {x}), mono(constants({1}, {5}), {})}),
                      sense);
    m.convert();
    // The converted objective is stored under this fixed name, whatever name setObjective got.
    const core::ObjPtr o = m.store.findObj("qiro_internal_obj_name");
    ASSERT_TRUE(o);
    // Senses 1 and 2 both become store sense 1; only 0 stays 0. The coefficient-only monomial
    // becomes the constant 5, and the 1x2 coefficient gives x@@0 3 and x@@1 4.
    EXPECT_EQ(o->sense, sense == 0 ? 0 : 1);
    EXPECT_EQ(o->constant, 5);
    std::map<std::string, double> coefs;
    for (const core::NonzeroObj* r = o->nzHead; r; r = r->nextInObj) coefs[r->var->name] = r->coef;
    EXPECT_EQ(coefs, (std::map<std::string, double>{{"x@@0", 3}, {"x@@1", 4}}));
  }
}

TEST(TensorToScalar, OpenCasesRaiseNamedErrors) {
  struct Case {
    const char* what;
    void (*build)(Model&);
    int code;
    const char* needle;
  };
  // The objective must have exactly one cell: two cells raise ShapeError and no cell raises
  // LogicError. Constraint faults name the tensor constraint. A right-hand side of the wrong
  // length gives ShapeError, while a one-cell one would be broadcast.
  const Case cases[] = {
      {"two-cell objective",
       [](Model& m) { m.tm.setObjective("o", expr({mono(nullptr, {m.declare("x", {2})})}), 0); },
       core::ShapeError, "objective"},
      {"objective of no cell",
       [](Model& m) { m.tm.setObjective("o", expr({mono(nullptr, {m.declare("x", {0})})}), 0); },
       core::LogicError, "objective"},
      {"missing element",
       [](Model& m) {
         NDVarPtr old = m.declare("x", {2});
         m.tm.addVar("x", Dims{2});  // replaces x; the constraint keeps the old object
         m.tm.addCon("c", expr({mono(nullptr, {old})}), ">=", nullptr, constants({1}, {0}));
       },
       core::LogicError, "tensor constraint c"},
      {"expression without monomials",
       [](Model& m) {
         // An expression holding no monomial at all.
         m.tm.addCon("c", std::make_shared<NDExpr>(), ">=", nullptr, constants({1}, {0}));
       },
       core::LogicError, "tensor constraint c"},
      {"sense 0",
       [](Model& m) {
         // "=" is not a recognised sense, so the constraint reaches conversion with sense 0.
         m.tm.addCon("c", expr({mono(nullptr, {m.declare("x", {2})})}), "=", nullptr,
                     constants({1}, {0}));
       },
       core::LogicError, "tensor constraint c"},
      {"sense 5",
       [](Model& m) {
         m.tm.addCon("c", expr({mono(nullptr, {m.declare("x", {2})})}), ">=", nullptr,
                     constants({1}, {0}));
         // A code outside the known senses, set directly and so bypassing addCon's parsing.
         m.tm.constraints.at("c")->setSense(5);
       },
       core::LogicError, "tensor constraint c"},
      {"no right-hand side",
       [](Model& m) {
         m.tm.addCon("c", expr({mono(nullptr, {m.declare("x", {2})})}), ">=", nullptr, nullptr);
       },
       core::LogicError, "tensor constraint c"},
      {"short right-hand side",
       [](Model& m) {
         // Two right-hand cells against three rows: neither a match nor a single broadcast cell.
         m.tm.addCon("c", expr({mono(nullptr, {m.declare("x", {3})})}), "==", nullptr,
                     constants({2}, {0, 0}));
       },
       core::ShapeError, "tensor constraint c"},
      {"range without lower matrix",
       [](Model& m) {
         m.tm.addCon("c", expr({mono(nullptr, {m.declare("x", {2})})}), "", nullptr,
                     constants({1}, {0}));
         m.tm.constraints.at("c")->setSense(core::NDCon::Range);
       },
       core::LogicError, "tensor constraint c"},
      {"short lower matrix",
       [](Model& m) {
         m.tm.addCon("c", expr({mono(nullptr, {m.declare("x", {3})})}), "",
                     constants({2}, {0, 0}), constants({1}, {0}));
         m.tm.constraints.at("c")->setSense(core::NDCon::Range);
       },
       core::ShapeError, "tensor constraint c"},
      {"variable without symbol", [](Model& m) { m.tm.addVar("z", Dims{2}); }, core::LogicError,
       "tensor variable z"},
  };
  for (const auto& c : cases) {
    Model m;
    c.build(m);
    try {
      // Every case must throw, so reaching the next line is a failure.
      m.convert();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), c.code) << c.what << ": " << e.what();
      EXPECT_NE(e.message().find(c.needle), std::string::npos) << c.what << ": " << e.what();
    }
    // After a failed conversion the model is not marked converted, and the row-name family is
    // closed just as after a success.
    EXPECT_FALSE(m.tm.converted()) << c.what;
    EXPECT_EQ(m.ws.parser().connames().name(), "") << c.what;
  }

  Model m;  // a constraint without expression is skipped
  auto con = std::make_shared<core::NDCon>("none");
  con->setSense(core::NDCon::GreaterEqual);
  // The entry goes straight into the map rather than through addCon, so markChanged is called by
  // hand.
  m.tm.constraints["none"] = con;
  m.tm.markChanged();
  EXPECT_NO_THROW(m.convert());
  // The constraint without an expression yields no row.
  EXPECT_TRUE(m.store.constraints.empty());
}

// What a second conversion may touch: the entities by name and the objects
// themselves, with their indexes.
struct Snapshot {
  // Each entry keeps the object's address and its index, so equality fails if an object is
  // rebuilt, even under the same name and index.
  std::map<std::string, std::pair<const void*, int>> vars, cons, objs;
  std::size_t entries = 0;
  Snapshot(const Model& m, const char* symbol) {
    for (const auto& [n, v] : m.store.variables) vars[n] = {v.get(), v->index};
    for (const auto& [n, c] : m.store.constraints) cons[n] = {c.get(), c->index};
    for (const auto& [n, o] : m.store.objectives) objs[n] = {o.get(), o->index};
    // The named symbol must exist, since its entry count is read without a check.
    entries = m.ws.symbols().find(symbol)->entries().size();
  }
  // The defaulted comparison (C++20) compares all four members.
  bool operator==(const Snapshot&) const = default;
};

TEST(TensorToScalar, ConvertingAgainChangesNothingUntilTheModelChanges) {
  Model m;
  NDVarPtr x = m.declare("x", {2, 1}, 0, 10);
  m.tm.addCon("c", expr({mono(constants({3, 2}, {1, 2, 3, 4, 5, 6}), {x})}), ">=", nullptr,
              constants({1, 1}, {1}));
  m.tm.setObjective("o", expr({mono(constants({1, 2}, {1, 1}), {x})}), 0);
  m.convert();
  const Snapshot first(m, "x");
  // With no change in between, the second conversion keeps every object, index and entry.
  m.convert();
  EXPECT_TRUE(Snapshot(m, "x") == first);

  // One more constraint: exactly its rows are added; the earlier rows are
  // rebuilt under their names and indexes; no variable or entry is repeated.
  m.tm.addCon("d", expr({mono(nullptr, {x})}), "<=", nullptr, constants({1}, {8}));
  // d over the 2x1 variable x adds two rows. The new upper bound must reach the existing element
  // objects rather than new ones.
  m.tm.setVarUpperBound("x", 9);
  m.convert();
  const Snapshot third(m, "x");
  // vars compares addresses too, so the element variables are the very same objects as before.
  EXPECT_EQ(third.vars, first.vars);
  EXPECT_EQ(third.entries, first.entries);
  EXPECT_EQ(third.cons.size(), first.cons.size() + 2);
  // The rows of c keep their indexes under their names.
  for (const auto& [name, c] : first.cons) EXPECT_EQ(third.cons.at(name).second, c.second) << name;
  EXPECT_EQ(third.objs.at("qiro_internal_obj_name").second, 0);
  EXPECT_EQ(m.store.variables.at("x@@1")->ub, 9);  // the new bound reaches the elements
  // c_3 is the third row of A, 5 and 6. Its right-hand side was the single broadcast cell.
  EXPECT_EQ(row(*m.cons("c", 3)), (std::map<std::string, double>{{"x@@0", 5}, {"x@@1", 6}}));
  EXPECT_EQ(m.cons("d", 2)->ub, 8);
}

TEST(TensorToScalar, RowsOfALargerEarlierVersionBecomeFree) {
  Model m;
  NDVarPtr x = m.declare("x", {3});
  m.tm.addCon("c", expr({mono(nullptr, {x})}), ">=", nullptr, constants({1}, {1}));
  m.convert();
  ASSERT_TRUE(m.cons("c", 3));
  NDVarPtr y = m.declare("y", {2});
  // Replacing "c" with a two-row constraint over y rewrites c_1 and c_2.
  m.tm.addCon("c", expr({mono(nullptr, {y})}), ">=", nullptr, constants({1}, {2}));
  m.convert();
  EXPECT_EQ(row(*m.cons("c", 2)), (std::map<std::string, double>{{"y@@1", 1}}));
  // The third row of the earlier version stays in the store, emptied and with free bounds, so the
  // count stays at three.
  const core::ConsPtr stale = m.cons("c", 3);
  EXPECT_TRUE(row(*stale).empty());
  EXPECT_EQ(stale->lb, -DBL_MAX);
  EXPECT_EQ(stale->ub, DBL_MAX);
  EXPECT_EQ(m.store.constraints.size(), 3u);
}

TEST(TensorToScalar, StartValueViolationsDoNotStopTheConversion) {
  const int saved = verbose;
  // Raised so that start-value warnings are printed. It is restored right after the capture,
  // before any assertion runs.
  verbose = 3;
  Model m;
  NDVarPtr x = m.declare("x", {3}, 0, 10);
  x->setKind(NDVar::Integer);  // the store checks the start values of integer rows
  m.tm.addCon("c", expr({mono(nullptr, {x})}), ">=", nullptr, constants({1}, {5}));
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(m.convert());
  const std::string err = testing::internal::GetCapturedStderr();
  verbose = saved;
  EXPECT_EQ(m.store.constraints.size(), 3u);
  // The warning reaches stderr, yet all three rows are still made.
  EXPECT_NE(err.find("Constraint violation for startval"), std::string::npos);
}

TEST(TensorToScalar, AuxiliaryVariablesOfFunctionsAreRegistered) {
  Model m;
  NDVarPtr x = m.declare("x", {2});
  m.tm.addCon("c", expr({mono(nullptr, {x}, core::TF_SQRT)}), "<=", nullptr, constants({1}, {3}));
  m.convert();
  // x@@0, x@@1, then the two variables flattening made for sqrt.
  ASSERT_EQ(m.store.variables.size(), 4u);
  const core::VarPtr f0 = m.store.variables.at("x_flatten_0");
  // Flattening variables are indexed after the two elements, in order.
  EXPECT_EQ(f0->index, 2);
  EXPECT_EQ(m.store.variables.at("x_flatten_1")->index, 3);
  EXPECT_TRUE(f0->isAuxiliary());
  // The row holding sqrt becomes nonlinear.
  ASSERT_TRUE(m.cons("c", 1)->nonlinear());

  // Registering a term again leaves the store alone; a different variable
  // under a taken name is refused.
  core::TensorToScalar t(&m.ws.parser());
  auto again = std::make_shared<core::Term>();
  again->addVarMono(f0, 1, MF_SQRT);
  // f0 is already in the store, so registering it again adds nothing.
  t.registerAuxVars(again, m.store);
  EXPECT_EQ(m.store.variables.size(), 4u);
  auto impostor = std::make_shared<core::Var>("x_flatten_0");
  impostor->vclass = core::Var::Auxiliary;
  auto clash = std::make_shared<core::Term>();
  clash->addVarMono(impostor, 1, MF_PRODUCT);
  // A different object under a taken name is refused with core::Exception.
  EXPECT_THROW(t.registerAuxVars(clash, m.store), core::Exception);

  // Definitions are followed: an auxiliary defined by another one.
  auto inner = std::make_shared<core::Var>("inner");
  inner->vclass = core::Var::Auxiliary;
  auto outer = std::make_shared<core::Var>("outer");
  outer->vclass = core::Var::Auxiliary;
  outer->setDefinition(std::make_shared<core::Term>());
  outer->definition()->addVarMono(inner, 2, MF_PRODUCT);
  auto top = std::make_shared<core::Term>();
  top->addVarMono(outer, 1, MF_PRODUCT);
  // outer is registered before the variable its definition uses, at indexes 4 and then 5.
  t.registerAuxVars(top, m.store);
  EXPECT_EQ(m.store.variables.at("outer")->index, 4);
  EXPECT_EQ(m.store.variables.at("inner")->index, 5);
}

}  // namespace

namespace {

// Flattening numbers the variables it makes afresh each time, so converting a
// changed model registers new ones beside the earlier ones; those are no
// longer used by any row and must not reach the written model.
TEST(TensorToScalar, ReconvertedFunctionsStillWrite) {
  Model m;
  NDVarPtr x = m.declare("x", {2}, 1, 4);
  m.tm.addCon("c", expr({mono(nullptr, {x}, core::TF_SQRT)}), "<=", nullptr, constants({1}, {3}));
  // The first conversion makes x_flatten_0 and x_flatten_1.
  m.convert();
  m.tm.addCon("d", expr({mono(nullptr, {x})}), ">=", nullptr, constants({1}, {2}));
  m.convert();
  EXPECT_EQ(m.store.variables.size(), 6u);  // x@@0, x@@1 and two pairs of x_flatten_k
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  // Writes the nl text into a temporary file that is read back. tmpfile can return null, hence the
  // assertion above.
  EXPECT_NO_THROW(core::writeNl(m.store, f));
  std::rewind(f);
  char header[256] = {};
  ASSERT_TRUE(std::fgets(header, sizeof header, f));  // g3 ...
  ASSERT_TRUE(std::fgets(header, sizeof header, f));  // vars, constraints, ...
  std::fclose(f);
  // In the nl header, the second line starts with the numbers of variables and constraints. Here
  // that is two variables and four rows (c and d with two rows each), so no flatten variable is
  // counted there.
  EXPECT_EQ(std::string(header).substr(0, 5), " 2 4 ");
}

}  // namespace
