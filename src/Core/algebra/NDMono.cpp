/*
 * Builds tensor monomials and prints them as text: a coefficient matrix, a list of shared factor
 * variables and a function code applied to their product. collectParams registers the coefficient
 * with the model under a name, and toString then prints that name in place of the matrix. clone
 * copies the coefficient deeply but shares the factor objects. negate changes the coefficient in
 * place and creates one when it is missing.
 */
#include "Core/algebra/NDMono.h"

#include <array>

#include "Core/algebra/NDVar.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"

namespace core {

namespace {

// The written name of each function code; codes without one print as "f".
const char* functionText(uint32_t code) {
  // Indexed by TensorFun code; a null entry falls back to "f".
  static const std::array<const char*, 33> names = {
      nullptr, "SQRT",  "I",     "LOG",   "EXP",  "LOG",   "SIN",   "COS",   "TAN",
      "ASIN",  "ACOS",  "ATAN",  "SINH",  "COSH", "TANH",  "ASINH", "ACOSH", "ATANH",
      nullptr, "SGN",   "f",     "f",     "MIN",  "MAX",   "LOG2",  nullptr, nullptr,
      "NORM2", "NORM1", nullptr, nullptr, "Det",  "Tr"};
  // Codes past the table, such as TF_ELEMENTWISE_PRODUCT (33), also print as "f".
  const char* name = code < names.size() ? names[code] : nullptr;
  return name ? name : "f";
}

}  // namespace

void NDMono::collectParams(TensorModel& model) {
  // The name the model returns replaces any earlier name, so toString prints it instead of the
  // matrix text.
  if (coefficient_) name_ = model.registerParam(coefficient_);
  for (const auto& f : factors_)
    if (f) f->collectParams(model);
}

NDMonoPtr NDMono::clone() const {
  auto m = std::make_shared<NDMono>();
  m->coefficient_ = cloneTermMatrix(coefficient_);
  m->name_ = name_;
  m->coefFirst_ = coefFirst_;
  m->function_ = function_;
  // Copies the pointer vector only, so the clone and the original use the same NDVar objects.
  m->factors_ = factors_;
  return m;
}

void NDMono::negate() {
  if (coefficient_) {
    // The name is left as it is.
    for (const auto& cell : coefficient_->cells) cell->scale(-1.0);
    return;
  }
  coefficient_ = std::make_shared<TermMatrix>(uint64_t{1});
  coefficient_->cells[0]->setConstant(-1.0);
}

std::string NDMono::toString() const {
  std::string x;
  for (std::size_t i = 0; i < factors_.size(); ++i) {
    if (i > 0) x += '*';
    // A null factor adds nothing, but its '*' separator is still written.
    if (factors_[i]) x += factors_[i]->factorText();
  }
  if (coefficient_) {
    const std::string c = name_.empty() ? coefficient_->toString() : name_;
    if (function_ == TF_ELEMENTWISE_PRODUCT) return c + ".*" + x;
    if (x.empty()) {
      x = c;
    } else {
      // For example, coefficient "A" with factors x and y gives "A*x*y", or "x*y*A" when
      // coefFirst_ is false.
      x = coefFirst_ ? c + "*" + x : x + "*" + c;
    }
    if (function_ == TF_NONE) return x;
  } else if (function_ == TF_NONE || function_ == TF_ELEMENTWISE_PRODUCT) {
    return x;
  }
  switch (function_) {
    case TF_ABS:
      return "|" + x + "|";
    case TF_TRANSPOSE:
      return "(" + x + ")^T";
    case TF_NORM:
      // Strips one pair of outer parentheses, so "(a)" becomes "a^2".
      if (x.size() >= 2 && x.front() == '(' && x.back() == ')') x = x.substr(1, x.size() - 2);
      return x + "^2";
    case TF_INVERSE:
      return "(" + x + ")^-1";
    default:
      return std::string(functionText(function_)) + "(" + x + ")";
  }
}

NDMonoPtr makeNDMono(uint32_t function) {
  auto m = std::make_shared<NDMono>();
  m->setFunction(function);
  return m;
}

}  // namespace core
