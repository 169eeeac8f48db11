/*
 * Joins printed parts of a body with separators that depend on their sign, and collects either a
 * variable or, for an auxiliary variable that has a definition, the variables of that definition
 * into a set.
 */
#include "Core/model/Body.h"

#include "Core/algebra/Term.h"

namespace core {

void appendBodyPiece(std::string& out, const std::string& piece, bool first) {
  if (!first && !piece.empty()) out += piece[0] == '-' ? " " : " +";
  out += piece;
}

void collectVarOrDefinition(VarSet& set, Var& v) {
  if (v.isAuxiliary() && v.definition()) {
    collectTermVars(set, *v.definition());
  } else {
    set.insert(&v);
  }
}

}  // namespace core
