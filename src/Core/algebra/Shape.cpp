#include "Core/algebra/Shape.h"

namespace core {

ShapePtr makeShape(std::vector<uint64_t> dims) { return std::make_shared<Shape>(std::move(dims)); }

uint64_t shapeAt(const Shape& shape, int32_t i) {
  int64_t adjusted = i;
  if (adjusted < 0) adjusted += static_cast<int64_t>(shape.dims.size());
  return shape.dims.at(static_cast<std::size_t>(adjusted));
}

}  // namespace core
