#pragma once
// The large models of the .nl writer benchmark, shared with the round-trip
// corpus (tests/nlcorpus), which writes their 10^5-row sizes and has them
// read back.
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/Term.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

namespace nlbench {

// A start value that is never 0.
inline double start(int i) { return 1.0 + 0.25 * (i % 7); }

// The model of bench/store_build: n variables in [0, 10] and n rows
// x_i + 2 x_{i+1} - 3 x_{i+2} <= 100 (indices modulo n). With full set, every
// variable gets a non-zero start value and the model the objective
// minimize sum x_i.
inline void linearModel(core::Workspace& ws, int n, bool full) {
  core::ModelStore& store = ws.store();
  std::vector<core::VarPtr> x;
  x.reserve(n);
  for (int i = 0; i < n; ++i)
    x.push_back(store.addVar(fmt::format("x{}", i), 0, {0, 0.0}, {0, 10.0}, 0,
                             full ? start(i) : 0.0));
  for (int i = 0; i < n; ++i) {
    auto body = std::make_shared<core::Term>();
    body->addVarMono(x[i], 1.0, MF_PRODUCT);
    body->addVarMono(x[(i + 1) % n], 2.0, MF_PRODUCT);
    body->addVarMono(x[(i + 2) % n], -3.0, MF_PRODUCT);
    store.addCons(ws, fmt::format("c{}", i), 2, 0, body, 0, 100);
  }
  if (full) {
    auto goal = std::make_shared<core::Term>();
    for (int i = 0; i < n; ++i) goal->addVarMono(x[i], 1.0, MF_PRODUCT);
    store.addObj("total", goal);
  }
}

// n variables in [-10, 10] with non-zero starts, n auxiliary variables
// a_i := x_i - x_{i+2} + 1 and n rows
//   x_i * x_{i+1} + 2 x_{i+2} - a_i <= 100   (i odd: x_i * x_i in place of the product)
// whose Jacobian rows hold x_i, x_{i+1} (i even) and x_{i+2}; objective
// minimize sum x_i.
inline void quadAuxModel(core::Workspace& ws, int n) {
  core::ModelStore& store = ws.store();
  std::vector<core::VarPtr> x;
  x.reserve(n);
  for (int i = 0; i < n; ++i)
    x.push_back(
        store.addVar(fmt::format("x{}", i), 0, {0, -10.0}, {0, 10.0}, 0, 0.5 * start(i)));
  for (int i = 0; i < n; ++i) {
    auto def = std::make_shared<core::Term>(1.0);
    def->addVarMono(x[i], 1.0, MF_PRODUCT);
    def->addVarMono(x[(i + 2) % n], -1.0, MF_PRODUCT);
    core::VarPtr a = store.addVar(fmt::format("@@q{}_a_{}", i, store.auxVarCounter()),
                                  core::Var::Auxiliary, {2, -DBL_MAX}, {1, DBL_MAX}, 0, 0);
    store.nextAuxVar();
    a->setDefinition(def);

    auto body = std::make_shared<core::Term>();
    auto product = std::make_shared<core::Mono>(1.0, x[i], MF_PRODUCT);
    product->multiplyVar(i % 2 == 1 ? x[i] : x[(i + 1) % n]);
    body->appendMono(product);
    body->addVarMono(x[(i + 2) % n], 2.0, MF_PRODUCT);
    body->addVarMono(a, -1.0, MF_PRODUCT);
    store.addCons(ws, fmt::format("q{}", i), 2, 0, body, 0, 100);
  }
  auto goal = std::make_shared<core::Term>();
  for (int i = 0; i < n; ++i) goal->addVarMono(x[i], 1.0, MF_PRODUCT);
  store.addObj("total", goal);
}

}  // namespace nlbench
