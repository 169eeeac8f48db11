#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/NDBase.h"

namespace core {

// The function a tensor monomial applies to the product of its factors.
enum TensorFun : uint32_t {
  TF_NONE = 0,
  TF_SQRT = 1,
  TF_I = 2,
  TF_LOG = 3,
  TF_EXP = 4,
  TF_LN = 5,
  TF_SIN = 6,
  TF_COS = 7,
  TF_TAN = 8,
  TF_ASIN = 9,
  TF_ACOS = 10,
  TF_ATAN = 11,
  TF_SINH = 12,
  TF_COSH = 13,
  TF_TANH = 14,
  TF_ASINH = 15,
  TF_ACOSH = 16,
  TF_ATANH = 17,
  TF_ABS = 18,
  TF_SGN = 19,
  TF_POW = 20,
  TF_RECIPROCAL = 21,
  TF_MIN = 22,
  TF_MAX = 23,
  TF_LOG2 = 24,
  TF_LOG1P = 25,
  TF_TRANSPOSE = 26,
  TF_NORM2 = 27,
  TF_NORM1 = 28,
  TF_NORM = 29,
  TF_INVERSE = 30,
  TF_DET = 31,
  TF_TR = 32,
  TF_ELEMENTWISE_PRODUCT = 33,
};

// A tensor monomial: coefficient x product of factors (or product x
// coefficient), with a function applied. An empty coefficient means 1. The
// factors are shared, never copied.
class NDMono : public NDBase, public ParamBase {
 public:
  NDMono() = default;

  // Names the coefficient as a parameter of the model, then walks the factors.
  void collectParams(TensorModel& model) override;

  void setCoef(const TermMatrixPtr& coefficient, bool coefFirst) {
    coefficient_ = coefficient;
    coefFirst_ = coefFirst;
  }
  void addFactor(const NDVarPtr& var) { factors_.push_back(var); }

  const TermMatrixPtr& getCoef() const noexcept { return coefficient_; }
  bool isCoefFirst() const noexcept { return coefFirst_; }
  const std::string& getName() const noexcept { return name_; }
  void setName(const std::string& name) { name_ = name; }
  uint32_t getFunction() const noexcept { return function_; }
  void setFunction(uint32_t code) noexcept { function_ = code; }
  const std::vector<NDVarPtr>& getFactors() const noexcept { return factors_; }

  // A copy with a deep copy of the coefficient, the same name, flag, function
  // and factor variables; its shape is empty.
  NDMonoPtr clone() const;
  // In place: every coefficient cell times -1, or a (1, 1) coefficient -1
  // when there is none.
  void negate();

  std::string toString() const;

 private:
  TermMatrixPtr coefficient_;
  std::string name_;
  bool coefFirst_ = true;
  uint32_t function_ = TF_NONE;
  std::vector<NDVarPtr> factors_;
};

// A monomial with no coefficient, an empty name, the coefficient first, the
// given function and no factors.
NDMonoPtr makeNDMono(uint32_t function);

}  // namespace core
