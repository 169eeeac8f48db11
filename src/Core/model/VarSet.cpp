#include "Core/model/VarSet.h"

#include "Core/algebra/Term.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

void collect(VarSet& set, const Term& term, int depth) {
  if (depth > kMaxDefinitionDepth)
    throw Exception(RecursionError, "auxiliary variable definitions nested too deeply");
  for (const auto& m : term.monos()) {
    const auto& fs = m->factors;
    for (std::size_t i = 0; i < fs.size(); ++i) {
      if (i > 0 && fs[i] == fs[i - 1]) continue;  // one per run of equal factors
      const VarPtr& v = fs[i];
      if (!v) continue;
      if (v->isAuxiliary() && v->definition) {
        collect(set, *v->definition, depth + 1);
      } else {
        set.insert(v);
      }
    }
  }
}

}  // namespace

void collectTermVars(VarSet& set, const Term& term) { collect(set, term, 0); }

}  // namespace core
