#pragma once
// The iterator type of the constraint, objective and variable handles.

#include <cstdint>
#include <memory>
#include <utility>

namespace core {
class Symbol;
}

namespace qiro {

// Walks the instances of a symbol by position. It holds the symbol, the
// position and the instance count at its making; iterators compare by
// position alone. Dereferencing makes a handle on the whole symbol and takes
// the instance at the position from it, so an iterator of a handle without
// symbol fails there with TypeError "symbol is null".
template <class Handle>
class HandleIterator {
 public:
  HandleIterator(std::shared_ptr<core::Symbol> symbol, int32_t position, uint64_t count)
      : symbol(std::move(symbol)), position(position), count(count) {}

  Handle operator*() const {
    return Handle(symbol).get(static_cast<uint64_t>(static_cast<int64_t>(position)));
  }
  HandleIterator& operator++() {
    ++position;
    return *this;
  }
  bool operator==(const HandleIterator& other) const { return position == other.position; }
  bool operator!=(const HandleIterator& other) const { return position != other.position; }

 private:
  std::shared_ptr<core::Symbol> symbol;
  int32_t position;
  uint64_t count;
};

}  // namespace qiro
