#pragma once
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/model/Nonzero.h"
#include "Core/model/Var.h"
#include "Core/model/VarSet.h"

namespace core {

// Pieces shared by the bodies of constraints and objectives: a chain of
// coefficient records, quadratic terms and a nonlinear term.

// Appends one printed part of a body, joined by " +" or, before a leading
// minus, by " ".
void appendBodyPiece(std::string& out, const std::string& piece, bool first);

// Inserts v, or the variables of its definition when it is auxiliary.
void collectVarOrDefinition(VarSet& set, Var& v);
// The same for a variable held by a pointer, which the set then shares
// without asking the variable for it.
inline void collectVarOrDefinition(VarSet& set, const VarPtr& v) {
  if (v->isAuxiliary() && v->definition()) {
    collectVarOrDefinition(set, *v);
  } else {
    set.insert(v);
  }
}

// Inserts the variables of a body into set: the non-auxiliary linear
// variables with a nonzero coefficient (unless nonlinearOnly), then those of
// the nonlinear term, the quadratic terms and the auxiliary linear variables.
// next is the record member that walks the chain of the body.
template <class Record>
void collectBodyVars(VarSet& set, const std::type_identity_t<Record>* head, RecordLink<Record> Record::*next,
                     QuadTerms quadTerms, const Term* nonlinear,
                     bool nonlinearOnly) {
  if (!nonlinearOnly) {
    for (const Record* r = head; r; r = r->*next)
      if (!r->var->isAuxiliary() && r->coef != 0.0) set.insert(r->var);
  }
  if (nonlinear) collectTermVars(set, *nonlinear);
  for (const auto& q : quadTerms) {
    collectVarOrDefinition(set, q.a);
    if (q.b != q.a) collectVarOrDefinition(set, q.b);
  }
  for (const Record* r = head; r; r = r->*next)
    if (r->var->isAuxiliary()) collectVarOrDefinition(set, *r->var);
}

}  // namespace core
