#pragma once
// The iterator type of the constraint, objective and variable handles.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace core {
class Symbol;
}

namespace qiro {

// Walks the instances of a handle by position. Over a symbol it holds the
// symbol, the position and the instance count at its making, and
// dereferencing makes a handle on the whole symbol and takes the instance at
// the position from it. A handle on one instance without its symbol walks
// that one instance: the iterator holds a copy of the handle and gives it
// back. Iterators compare by position alone.
template <class Handle>
class HandleIterator {
 public:
  HandleIterator(std::shared_ptr<core::Symbol> symbol, int32_t position, uint64_t count)
      : symbol(std::move(symbol)), position(position), count(count) {}
  // Over the one instance of a handle without symbol: position 0 is the
  // instance, 1 the end.
  HandleIterator(const Handle& instance, int32_t position)
      : single(instance), position(position), count(1) {}

  Handle operator*() const {
    if (single) return *single;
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
  std::optional<Handle> single;
  int32_t position;
  uint64_t count;
};

}  // namespace qiro
