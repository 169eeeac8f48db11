#pragma once
// Texts of terms and of the auxiliary variables of a store, for comparing
// what term handlers build.

#include <fmt/format.h>

#include <cfloat>
#include <string>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "workspace/Workspace.h"

#include "support/ModelText.h"

namespace testsupport {

// A monomial as "coef factor*factor", with "f<kind>:" before the factors of a
// function monomial.
inline std::string monoText(const core::Mono& m) {
  std::string factors;
  for (const core::VarPtr& v : m.factors) factors += (factors.empty() ? "" : "*") + v->name;
  const std::string kind = m.fun == MF_PRODUCT ? "" : fmt::format("f{}:", int(m.fun));
  return fmt::format("{} {}{}", m.coef, kind, factors);
}

// The monomials in order, then " | constant" when the constant is not 0.
inline std::string termText(const core::Term& t) {
  std::string text;
  for (const core::MonoPtr& m : t.monos()) text += (text.empty() ? "" : ", ") + monoText(*m);
  if (t.constant() != 0) text += fmt::format(" | {}", t.constant());
  return text;
}

// The text of the term an assignment bound to the name, or "kind " and the
// kind of another value.
inline std::string termOf(ModelText& m, const char* name) {
  const core::CodeNodePtr node = m.value(name);
  if (node->kind() != core::TermKind) return "kind " + node->kindName(true, 0);
  return termText(*node->getTerm());
}

// The auxiliary variables of the store in name order: name, class, whether
// unbounded, and the definition.
inline std::string auxVariables(core::Workspace& ws) {
  std::string out;
  for (const auto& [name, v] : ws.store().variables) {
    if (!v->isAuxiliary()) continue;
    const bool free = v->lb == -DBL_MAX && v->ub == DBL_MAX;
    out += fmt::format("{} c{}{} := {}\n", name, v->vclass, free ? "" : " bounded",
                       v->definition() ? termText(*v->definition()) : "none");
  }
  return out;
}

}  // namespace testsupport
