#pragma once
#include "Core/Forward.h"

namespace core {

// The walk by which the tensor model names the coefficient matrices of its
// monomials as parameters.
class ParamBase {
 public:
  virtual void collectParams(TensorModel& model) = 0;
  virtual ~ParamBase() = default;
};

// The extents of an n-dimensional object; empty unless its creator sets them.
class NDBase {
 public:
  ShapePtr shape;
};

}  // namespace core
