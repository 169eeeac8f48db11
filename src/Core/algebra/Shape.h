#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The extents of an array, outermost first. Shared between holders: a change
// made in place is seen by every holder.
class Shape {
 public:
  Shape() = default;
  explicit Shape(std::vector<uint64_t> dims) : dims(std::move(dims)) {}

  std::size_t size() const noexcept { return dims.size(); }

  std::vector<uint64_t> dims;
};

ShapePtr makeShape(std::vector<uint64_t> dims = {});

// Extent i; a negative i counts from the end. Out of range throws
// std::out_of_range.
uint64_t shapeAt(const Shape& shape, int32_t i);
inline uint64_t shapeAt(const ShapePtr& shape, int32_t i) { return shapeAt(*shape, i); }

// The most cells an array may hold.
constexpr uint64_t kMaxCells = 2147483647;

// The product of the extents (1 for none). A shape of more than kMaxCells
// cells raises ShapeError.
uint64_t cellCount(const Shape& shape);

// Throws MemoryError when an array of cells taking bytesPerCell each would
// take more than the memory left (see checkRoomForSized): arrays made from a
// shape alone are checked before they are allocated.
void checkCellRoom(uint64_t cells, uint64_t bytesPerCell);

// "(2,3)": the extents in parentheses, separated by commas.
std::string extentsText(const Shape& shape);

}  // namespace core
