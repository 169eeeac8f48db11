/*
 * Turns a symbol type code into its name by indexing two tables kept in enum order, one of kind
 * names and one of type names, with a fallback word for any code outside them.
 */
#include "Core/values/SymbolType.h"

namespace core {

namespace {

// One per code from NoneType to ObjectiveType; both tables must keep this length.
constexpr int32_t kTypeCount = 13;

constexpr const char* kKindNames[kTypeCount] = {
    "uninitialized", "number",          "string",          "set",
    "tensor",        "term",            "var",             "variable(solved)",
    "number matrix ", "variable matrix", "variable(solved) matrix", "constraint",
    "objective",
};

constexpr const char* kTypeNames[kTypeCount] = {
    "None",       "Numb",      "Strg",            "Set",        "Tensor",
    "Term",       "Var",       "VarSolved",       "MatrixNumb", "MatrixVar",
    "MatrixVarSolved", "Constraint", "Objective",
};

}  // namespace

const char* symbolKindName(int32_t code) noexcept {
  // Negative codes and codes of 13 or more never index the table: 13 gives "unreachable".
  return code >= 0 && code < kTypeCount ? kKindNames[code] : "unreachable";
}

const char* symbolTypeName(int32_t code) noexcept {
  return code >= 0 && code < kTypeCount ? kTypeNames[code] : "Error";
}

}  // namespace core
