#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>

#include "Core/Forward.h"

namespace core {

// Turns the tensor part of a model store into scalar entities of the same
// store: a variable per element of every declared tensor variable (named
// name + "@@" + linear position, with an entry (position) in the variable's
// symbol), a constraint per cell of every tensor constraint (named by a
// constraint family "_tensor2scalar_cons_" + name) and the objective
// "qiro_internal_obj_name". The tensor part stays as it is.
//
// Converting is idempotent: while the tensor model has not changed since the
// last complete conversion, convert does nothing. After a change everything
// is converted again: element variables already made are reused (bounds and
// class brought up to date), constraints and the objective are rebuilt under
// their names and keep their indexes.
//
// Made on the stack for one conversion; it owns nothing.
class TensorToScalar {
 public:
  explicit TensorToScalar(BaseParser* parser);

  // Variables, then constraints, then the objective.
  void convert(ModelStore& store);
  void convertVariables(ModelStore& store);
  void convertConstraints(ModelStore& store);
  void convertObjective(ModelStore& store);

  // Gives every auxiliary variable a term uses (and, through their
  // definitions, the ones those use) its place in the store, numbered after
  // the variables already there. A variable already in the store stays as it
  // is; another variable of the same name raises LogicError.
  void registerAuxVars(const TermPtr& term, ModelStore& store);

 private:
  void registerVar(const VarPtr& var, ModelStore& store, int depth);
  void registerTerm(const Term& term, ModelStore& store, int depth);

  BaseParser* parser_;
  // Variables whose definitions have been walked during this conversion.
  std::unordered_set<const Var*> walked_;
};

// At a tensor statement, before the model is converted: refuses a body whose
// flattened cells would hold a coefficient that is not a finite number, or
// like terms that add up beyond the largest number, with the ValueError the
// store gives a scalar row ("WHAT 'NAME' has an infinite coefficient: ...").
// Only a body whose coefficients could come near the largest number is
// flattened for it; the model is left as it was.
void checkTensorCoefficients(const NDExprPtr& expression, const char* what,
                             const std::string& name);

// Scalar variable class of a tensor variable kind: 0 continuous, 2 integer,
// 3 binary, 1 auxiliary; anything else continuous.
int32_t scalarVarKind(uint32_t kind) noexcept;
// Scalar constraint sense of a tensor constraint sense: 0 to 4 as they are,
// anything else 0.
int32_t scalarConsSense(uint32_t sense) noexcept;

}  // namespace core
