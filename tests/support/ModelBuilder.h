#pragma once
// Builds models on one workspace with short calls, for the corpus programs of
// the round-trip tests (free of GoogleTest).

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

namespace testsupport {

struct ModelBuilder {
  static constexpr double kInf = DBL_MAX;

  core::Workspace ws{"corpus"};
  core::ModelStore& store = ws.store();

  // A variable; -kInf and kInf stand for the missing bounds.
  core::VarPtr var(const std::string& name, int vclass, double lb, double ub) {
    const core::Bound lo =
        lb == -kInf ? core::Bound{core::Bound::MinusInf, -kInf} : core::Bound{core::Bound::Finite, lb};
    const core::Bound hi =
        ub == kInf ? core::Bound{core::Bound::PlusInf, kInf} : core::Bound{core::Bound::Finite, ub};
    return store.addVar(name, vclass, lo, hi, 0, 0);
  }

  // sum of coef * var, plus a constant
  static core::TermPtr lin(std::vector<std::pair<double, core::VarPtr>> items,
                           double constant = 0) {
    auto t = std::make_shared<core::Term>(constant);
    for (auto& [k, v] : items) t->addVarMono(v, k, MF_PRODUCT);
    return t;
  }

  // boundType 1 (>= lb), 2 (<= ub), 3 (lb <= . <= ub) or 4 (= lb)
  void cons(const std::string& name, int boundType, const core::TermPtr& body, double lb,
            double ub, uint32_t attrs = 0) {
    store.addCons(ws, name, boundType, attrs, body, lb, ub);
  }
  void ge(const std::string& name, const core::TermPtr& body, double lb) {
    cons(name, 1, body, lb, 0);
  }
  void le(const std::string& name, const core::TermPtr& body, double ub) {
    cons(name, 2, body, 0, ub);
  }

  core::ObjPtr objective(const std::string& name, const core::TermPtr& body, bool maximize) {
    auto o = store.addObj(name, body);
    o->sense = maximize ? 1 : 0;
    return o;
  }

  // A set of the members with the weights 1, 2, 3, ...
  void sos(const std::string& name, int type, const std::vector<core::VarPtr>& members) {
    auto t = std::make_shared<core::Term>();
    for (std::size_t i = 0; i < members.size(); ++i)
      t->addVarMono(members[i], static_cast<double>(i + 1), MF_PRODUCT);
    store.addSOS(name, type, t, 0);
  }
};

}  // namespace testsupport
