// The write dispatcher: which writer a format code reaches, renumbering
// before LP, MPS and flat writes, the default objective of an empty .nl
// write, and the flat text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/NDVar.h"
#include "Core/algebra/Term.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/ModelWriter.h"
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
using core::VarPtr;
using testsupport::written;

// The flat writer (code 7) puts this banner before the tensor model's text, so whole flat outputs
// are compared against it followed by toString().
const std::string kBanner = "###################\n# Flat QIRO output \n###################\n\n";

// Text written by writeModel; stderr captured into err.
std::string write(ModelStore& store, int code, const std::string& header, std::string* err) {
  // Stderr is captured around the write so that warnings from the writer, such as the
  // default-objective notice, land in err and not in the test log.
  testing::internal::CaptureStderr();
  std::string text;
  try {
    text = written([&](std::FILE* f) { core::writeModel(store, f, code, header); });
  } catch (...) {
    // On a throw the capture is still ended and discarded, so gtest is not left capturing; the
    // exception then reaches the caller unchanged.
    testing::internal::GetCapturedStderr();
    throw;
  }
  *err = testing::internal::GetCapturedStderr();
  return text;
}

VarPtr var(ModelStore& store, const std::string& name) {
  // These are the same bound pairs the writer tests use for a lower bound of 0 and no upper bound.
  return store.addVar(name, 0, Bound{0, 0.0}, Bound{1, DBL_MAX}, 0, 0);
}

TermPtr linear(const std::vector<VarPtr>& vars) {
  auto t = std::make_shared<Term>();
  // Each variable adds one monomial with coefficient 1, so linear({a, b}) is a + b.
  for (const auto& v : vars) t->addVarMono(v, 1.0, MF_PRODUCT);
  return t;
}

TEST(WriteDispatch, EachCodeReachesItsWriter) {
  core::Workspace ws("m");
  ModelStore& store = ws.store();
  auto x = var(store, "x");
  // The row and objective give the LP, MPS and .nl writers something to print, and the tensor
  // variable X makes the flat text non-empty.
  store.addCons(ws, "c", 1, 0, linear({x}), 1, 0);
  store.addObj("o", linear({x}));
  store.tensorModel.addVar("X", std::vector<uint64_t>{2});
  std::string err;
  // rfind(prefix, 0) is 0 only when the text starts with prefix. The LP header is written first as
  // it is given, while the MPS header follows the "written by" line.
  EXPECT_EQ(write(store, 0, "\\ h\n", &err).rfind("\\ h\n\\Problem name: m\nMinimize\n", 0), 0u);
  EXPECT_EQ(write(store, 2, "* h\n", &err).rfind("* written by qiro\n* h\nNAME                 m\n", 0), 0u);
  // A text .nl file opens with its "g" header line.
  EXPECT_EQ(write(store, 5, "ignored", &err).rfind("g3 ", 0), 0u);
  EXPECT_EQ(write(store, 7, "ignored", &err), kBanner + store.tensorModel.toString());
  EXPECT_NE(store.tensorModel.toString().find("X"), std::string::npos);
  // err is overwritten by each write, so only the flat write's stderr is checked here.
  EXPECT_EQ(err, "");
}

TEST(WriteDispatch, OtherCodesAreRefused) {
  core::Workspace ws("m");
  std::string err;
  // Codes around and between the accepted 0, 2, 5 and 7 must each raise a FatalError whose message
  // names the code.
  for (int code : {-1, 1, 3, 4, 6, 8}) {
    try {
      write(ws.store(), code, "", &err);
      ADD_FAILURE() << "code " << code << " raised nothing";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::FatalError);
      EXPECT_NE(e.message().find(std::to_string(code)), std::string::npos) << e.message();
    }
  }
  // No refused code adds an objective to the empty store.
  EXPECT_TRUE(ws.store().objectives.empty());
}

TEST(WriteDispatch, RenumbersBeforeLpMpsAndFlatOnly) {
  // a, b, c carry the indexes 9, 3, 7; the rows 5 and 2.
  auto build = [](core::Workspace& ws, bool quadratic) {
    ModelStore& store = ws.store();
    auto a = var(store, "a"), b = var(store, "b"), c = var(store, "c");
    a->index = 9;
    b->index = 3;
    c->index = 7;
    store.addCons(ws, "r", 1, 0, linear({a, b}), 1, 0);
    store.addCons(ws, "s", 1, 0, linear({b, c}), 1, 0);
    store.findCons("r")->index = 5;
    store.findCons("s")->index = 2;
    auto goal = linear({a, b, c});
    if (quadratic) {
      // c times c gives a quadratic term, which makes c nonlinear for the .nl writer.
      auto m = std::make_shared<core::Mono>(1.0, c, MF_PRODUCT);
      m->multiplyVar(c);
      goal->appendMono(m);
    }
    store.addObj("o", goal)->index = 4;
  };
  auto indexes = [](ModelStore& store) {
    std::vector<int> out;
    for (const auto& [name, v] : store.variables) out.push_back(v->index);
    for (const auto& [name, c] : store.constraints) out.push_back(c->index);
    // Only the first objective is read, since build adds exactly one.
    out.push_back(store.objectives.begin()->second->index);
    return out;
  };
  for (int code : {0, 2, 7}) {
    SCOPED_TRACE(code);
    core::Workspace ws("m");
    build(ws, false);
    std::string err;
    write(ws.store(), code, "", &err);
    // Renumbering keeps the old order but closes the gaps. b 3, c 7 and a 9 become 0, 1 and 2. The
    // rows s 2 and r 5 become 0 and 1, and the one objective becomes 0.
    EXPECT_EQ(indexes(ws.store()), (std::vector<int>{2, 0, 1, 1, 0, 0}));
  }
  // The .nl writer numbers by its own order instead: the nonlinear column c
  // comes first.
  core::Workspace ws("m");
  build(ws, true);
  std::string err;
  write(ws.store(), 5, "", &err);
  // c takes 0, then b and a follow. The objective keeps its index 4.
  EXPECT_EQ(indexes(ws.store()), (std::vector<int>{2, 1, 0, 1, 0, 4}));
}

TEST(WriteDispatch, EmptyNlWriteGetsTheDefaultObjectiveOnce) {
  core::Workspace ws("m");
  ModelStore& store = ws.store();
  var(store, "x");
  std::string err;
  // A variable alone, with no objective or constraint, makes the .nl writer add a zero objective
  // and warn once.
  write(store, 5, "", &err);
  EXPECT_EQ(err,
            "Warning: Empty objective and constraint(maybe after presolve), add zero objective as "
            "default.\n");
  ASSERT_EQ(store.objectives.size(), 1u);
  EXPECT_TRUE(store.hasObj("_QIRO_default_zero_obj"));
  // The second write finds that objective already in the store, so it neither warns nor adds
  // another one.
  write(store, 5, "", &err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(store.objectives.size(), 1u);
}

TEST(WriteDispatch, OnlyAnEmptyNlWriteAddsAnObjective) {
  // The LP, MPS and flat writers add no objective to the same store, and the .nl writer adds none
  // once a constraint exists.
  for (int code : {0, 2, 7}) {
    core::Workspace ws("m");
    var(ws.store(), "x");
    std::string err;
    write(ws.store(), code, "", &err);
    EXPECT_EQ(err, "") << code;
    EXPECT_TRUE(ws.store().objectives.empty()) << code;
  }
  core::Workspace ws("m");
  auto x = var(ws.store(), "x");
  ws.store().addCons(ws, "c", 1, 0, linear({x}), 1, 0);
  std::string err;
  write(ws.store(), 5, "", &err);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(ws.store().objectives.empty());
}

TEST(WriteDispatch, FlatTextOfAnEmptyTensorModel) {
  core::Workspace ws("m");
  std::string err;
  // With no tensor variables, the flat text is the banner, a minimize objective of 0 and an empty
  // s.t. section.
  EXPECT_EQ(write(ws.store(), 7, "", &err), kBanner + "\nminimize\n\t0;\ns.t.\n");
}

}  // namespace
