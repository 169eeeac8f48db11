/*
 * Implements the helpers for array shapes: signed extent lookup, cell counting capped at
 * kMaxCells, a memory check before an allocation, and extent text for messages.
 */
#include "Core/algebra/Shape.h"

#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"

namespace core {

ShapePtr makeShape(std::vector<uint64_t> dims) { return std::make_shared<Shape>(std::move(dims)); }

uint64_t shapeAt(const Shape& shape, int32_t i) {
  int64_t adjusted = i;
  // For example, -1 gives the last extent; int64_t keeps the sum from wrapping.
  if (adjusted < 0) adjusted += static_cast<int64_t>(shape.dims.size());
  return shape.dims.at(static_cast<std::size_t>(adjusted));
}

uint64_t cellCount(const Shape& shape) {
  // A zero extent gives 0 before the cap is checked, so (0, 4294967296) does not throw.
  for (uint64_t e : shape.dims)
    if (e == 0) return 0;
  uint64_t count = 1;
  for (uint64_t e : shape.dims) {
    // Dividing instead of multiplying finds an overflow before it happens; count stays at least 1.
    if (e > kMaxCells / count)
      throw Exception(ShapeError, "shape " + extentsText(shape) + " holds more than " +
                                      std::to_string(kMaxCells) + " cells");
    count *= e;
  }
  return count;
}

void checkCellRoom(uint64_t cells, uint64_t bytesPerCell) {
  uint64_t bytes = 0;
  // An overflowing byte count is saturated so the room check fails instead of seeing a small
  // wrapped number.
  if (__builtin_mul_overflow(cells, bytesPerCell, &bytes)) bytes = UINT64_MAX;
  // The description is built only when the check needs a message.
  checkRoomForSized(bytes, [cells] { return "an array of " + std::to_string(cells) + " cells"; });
}

std::string extentsText(const Shape& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.dims.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(shape.dims[i]);
  }
  return text + ")";
}

}  // namespace core
