/*
 * Turns a not-equal relation over integer terms into one auxiliary binary and two big-M rows after
 * validating the term; addNamedAuxConstraint names, adds and fetches each row.
 */
#include "Core/build/NotEqualCons.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/InstrSupport.h"
#include "Core/model/Bound.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// NaN and infinities count as non-integral.
bool integral(double x) { return std::isfinite(x) && std::floor(x) == x; }

}  // namespace

bool expandNotEqual(const CodeNode& node, const TermPtr& d, double c, std::vector<ConsPtr>& rows) {
  if (d->monos().empty()) node.fail(ValueError, "empty variable set for unequal constraint");
  if (!d->allVarsInteger()) node.fail(ValueError, "!= only work on integer or binary value");
  for (const MonoPtr& m : d->monos())
    if (!integral(m->coef)) node.fail(ValueError, "!= needs integral coefficients");
  const Bound lower = d->lowerBound(), upper = d->upperBound();
  if (lower.kind != Bound::Finite || upper.kind != Bound::Finite)
    node.fail(ValueError, "variable in '!=' operator not bounded");
  // Reached only after every check passed, so a fractional c still needs a bounded integer D.
  if (!integral(c)) return false;

  Workspace& ws = workspaceOf(node);
  // Example: D in [0,5], c = 2 gives M = max(4, 3) = 4; b = 0 forces D <= 1, b = 1 forces D >= 3.
  const double bigM = std::max(upper.value - c + 1.0, c + 1.0 - lower.value);
  const std::string base = node.owner()->connames().makeName();
  VarPtr b;
  atNode(node, [&] {
    const EntryPtr entry = createAuxVarEntry(ws.store(), base, "_b", 2, Bound{Bound::Finite, 0.0},
                                             Bound{Bound::Finite, 1.0}, b);
    const TermPtr below = d->clone();
    // Both rows give b the coefficient -M; only relation and right side differ.
    below->addVarMono(b, -bigM, MF_PRODUCT);
    rows.push_back(addNamedAuxConstraint(ws, base, "_a", below, 2, c - 1.0, 0));
    const TermPtr above = d->clone();
    above->addVarMono(b, -bigM, MF_PRODUCT);
    rows.push_back(addNamedAuxConstraint(ws, base, "_b", above, 1, c + 1.0 - bigM, 0));
    // The binary's entry joins "@@" only after both rows exist.
    ws.symbols().find("@@")->addEntry(entry);
  });
  return true;
}

ConsPtr addNamedAuxConstraint(Workspace& ws, const std::string& base, const char* suffix,
                              const TermPtr& body, int32_t rel, double rhs, uint32_t bits) {
  ModelStore& store = ws.store();
  // The name takes the counter before nextAuxCons advances it.
  const std::string name = base + suffix + "_" + std::to_string(store.auxConsCounter());
  store.nextAuxCons();
  store.addCons(ws, name, rel, bits | Cons::kLogicalRow, body, rhs, rhs);
  // The row is fetched back by name, not taken from addCons.
  return store.findCons(name);
}

}  // namespace core
