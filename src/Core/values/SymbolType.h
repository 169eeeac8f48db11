#pragma once
#include <cstdint>

namespace core {

// The value kinds shared by entries (their kind) and symbols (their type
// code). Entries are only ever made with Number, String, Set, Var, Constraint
// and Objective; the other codes exist for symbols.
enum SymbolType : int32_t {
  NoneType = 0,
  NumberType = 1,
  StringType = 2,
  SetType = 3,
  TensorType = 4,
  TermType = 5,
  VarType = 6,
  VarSolvedType = 7,
  MatrixNumberType = 8,
  MatrixVarType = 9,
  MatrixVarSolvedType = 10,
  ConstraintType = 11,
  ObjectiveType = 12,
};

// Whether a symbol of this type is a declared variable (scalar, indexed or
// tensor, solved or not).
constexpr bool isVariableType(int32_t code) noexcept {
  return code == VarType || code == VarSolvedType || code == MatrixVarType ||
         code == MatrixVarSolvedType;
}

// The kind name of a code ("number", "var", ...; "unreachable" outside
// 0..12), as entries report it.
const char* symbolKindName(int32_t code) noexcept;
// The type name of a code ("Numb", "Var", ...; "Error" outside 0..12), as
// symbol dumps print it.
const char* symbolTypeName(int32_t code) noexcept;

}  // namespace core
