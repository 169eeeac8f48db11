// tensor_corpus: models of the round-trip tests of the term reformulations
// and of the tensor-to-scalar conversion (tests/roundtrip).
//
//   tensor_corpus --list        the model names, one a line
//   tensor_corpus NAME OUT.nl   builds model NAME, writes it with
//                               core::writeNl and prints one JSON line
//
// JSON keys: "n_var", "n_con" (the store's counts), "x0" (start values by
// variable name) and "optimum" (the known optimal objective value).
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Reformulate.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/TensorToScalar.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/interp/ConnameScope.h"
#include "Core/model/ModelStore.h"
#include "Core/model/NlWriter.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/Builders.h"

namespace {

using core::TermPtr;
using core::VarPtr;
using testsupport::at;
using testsupport::constants;

TermPtr linear(std::vector<std::pair<double, VarPtr>> items, double constant = 0) {
  auto t = std::make_shared<core::Term>(constant);
  for (const auto& [c, v] : items) t->addVarMono(v, c, MF_PRODUCT);
  return t;
}

struct Model {
  core::Workspace ws{"corpus"};
  core::ModelStore& store = ws.store();
  double optimum = 0;

  VarPtr var(const std::string& name, double lb, double ub, double start, int vclass = 0) {
    return store.addVar(name, vclass, at(lb), at(ub), 0, start);
  }
};

// min x + y  s.t.  x / y >= 2, the quotient through termDivide.
// x in [0, 10] from 3, y in [1, 10] from 2: optimum 3 at (2, 1).
void divide(Model& m) {
  VarPtr x = m.var("x", 0, 10, 3), y = m.var("y", 1, 10, 2);
  core::ConnameScope scope(&m.ws.parser(), "c");
  TermPtr q = core::termDivide(m.ws.parser(), linear({{1, x}}), linear({{1, y}}));
  m.store.addCons(m.ws, m.ws.parser().connames().makeName(), 1, 0, q, 2, 0);
  m.store.addObj("o", linear({{1, x}, {1, y}}));
  m.optimum = 3;
}

// min x + 3 / x, the fraction through termFraction; x in [0.5, 10] from 1:
// optimum 2 sqrt(3) at sqrt(3).
void fraction(Model& m) {
  VarPtr x = m.var("x", 0.5, 10, 1);
  core::ConnameScope scope(&m.ws.parser(), "f");
  TermPtr g = core::termFraction(m.ws.parser(), linear({{1, x}}), 3);
  m.store.addObj("o", core::Term::sum(linear({{1, x}}), g));
  m.optimum = 2 * std::sqrt(3.0);
}

// min x + y  s.t.  (x + 1)(y + 1) >= 4, the product through termMultiply;
// x, y in [0, 10] from 2 and 3: optimum 2 at (1, 1).
void product(Model& m) {
  VarPtr x = m.var("x", 0, 10, 2), y = m.var("y", 0, 10, 3);
  core::ConnameScope scope(&m.ws.parser(), "p");
  TermPtr p = core::termMultiply(m.ws.parser(), linear({{1, x}}, 1), linear({{1, y}}, 1));
  m.store.addCons(m.ws, m.ws.parser().connames().makeName(), 1, 0, p, 4, 0);
  m.store.addObj("o", linear({{1, x}, {1, y}}));
  m.optimum = 2;
}

core::NDMonoPtr ndMono(core::TermMatrixPtr coef, std::vector<core::NDVarPtr> factors) {
  return testsupport::mono(std::move(coef), core::TF_NONE, std::move(factors));
}

// The vector-mode model
//   min c'x  s.t.  A x + d >= b,  x(3) integer in [0, 10]
// with A = [2 1 0; 1 3 1; 0 1 2], d = (1, 0, -1), b = (5, 7, 3),
// c = (3, 2, 4). Its optimum is 8 at x = (0, 4, 0) (rows 5 >= 5, 12 >= 7,
// 3 >= 3), found by enumerating the 11^3 integer points.
void tensorModel(Model& m, int conversions) {
  core::TensorModel& tm = m.store.tensorModel;
  core::NDVarPtr x = tm.addVar("x", std::vector<uint64_t>{3, 1});
  x->setKind(core::NDVar::Integer);
  tm.setVarLowerBound("x", 0);
  tm.setVarUpperBound("x", 10);
  m.ws.symbols().addSymbol("x", core::MatrixVarType, core::makeSetPseudo(), 3, nullptr);
  auto e = std::make_shared<core::NDExpr>();
  e->addMono(ndMono(constants({3, 3}, {2, 1, 0, 1, 3, 1, 0, 1, 2}), {x}));
  e->addMono(ndMono(constants({3, 1}, {1, 0, -1}), {}));
  tm.addCon("ax", e, ">=", nullptr, constants({3, 1}, {5, 7, 3}));
  auto objective = std::make_shared<core::NDExpr>();
  objective->addMono(ndMono(constants({1, 3}, {3, 2, 4}), {x}));
  tm.setObjective("cx", objective, 0);
  for (int i = 0; i < conversions; ++i) core::TensorToScalar(&m.ws.parser()).convert(m.store);
  // Start values off the optimum, so the readers evaluate something.
  m.store.variables.at("x@@0")->setInit(1);
  m.store.variables.at("x@@1")->setInit(2);
  m.store.variables.at("x@@2")->setInit(3);
  m.optimum = 8;
}

struct Entry {
  const char* name;
  void (*build)(Model&);
};

const Entry kModels[] = {
    {"divide", divide},
    {"fraction", fraction},
    {"product", product},
    {"tensor_ip", [](Model& m) { tensorModel(m, 1); }},
    {"tensor_ip_twice", [](Model& m) { tensorModel(m, 2); }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const auto& e : kModels) std::printf("%s\n", e.name);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: tensor_corpus --list | tensor_corpus NAME OUT.nl\n");
    return 2;
  }
  for (const auto& e : kModels) {
    if (std::strcmp(argv[1], e.name) != 0) continue;
    try {
      Model m;
      e.build(m);
      std::FILE* f = std::fopen(argv[2], "w");
      if (!f) {
        std::perror(argv[2]);
        return 1;
      }
      core::writeNl(m.store, f);
      if (std::fclose(f) != 0) return 1;
      std::string x0;
      for (const auto& [name, v] : m.store.variables)
        if (!v->isAuxiliary()) x0 += fmt::format("{}\"{}\": {}", x0.empty() ? "" : ", ", name, v->init());
      std::printf("{\"n_var\": %zu, \"n_con\": %zu, \"optimum\": %.17g, \"x0\": {%s}}\n",
                  m.store.variables.size(), m.store.constraints.size(), m.optimum, x0.c_str());
      return 0;
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "tensor_corpus %s: %s\n", e.name, ex.what());
      return 1;
    }
  }
  std::fprintf(stderr, "tensor_corpus: no model %s\n", argv[1]);
  return 2;
}
