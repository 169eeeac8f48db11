#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// An n-dimensional array of terms in row-major order.
class TermMatrix {
 public:
  ShapePtr shape;
  ShapePtr storageShape;
  std::vector<TermPtr> cells;

  std::string toString() const;
};

// A deep copy: new shapes, every term cloned.
TermMatrixPtr cloneTermMatrix(const TermMatrixPtr& source);

}  // namespace core
