#pragma once
// The iterator type of the constraint, objective and variable handles.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

namespace qiro {

// Walks the instances of a handle by position: an input iterator whose
// items are handles, made as they are read. Over a symbol it holds a copy of
// the handle it was made from, the position and the instance count at its
// making, and dereferencing takes the instance at the position from that
// handle (so a symbol handle with instances added later sees them). A
// handle on one instance without its symbol walks that one instance: the
// iterator gives the handle back. Iterators compare by position alone.
template <class Handle>
class HandleIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Handle;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Handle;

  // Over the instances of the symbol of owner.
  HandleIterator(const Handle& owner, int32_t at, uint64_t instances)
      : handle(owner), single(false), position(at), count(instances) {}
  // Over the one instance owner stands for.
  HandleIterator(const Handle& owner, int32_t at)
      : handle(owner), single(true), position(at), count(1) {}

  Handle operator*() const {
    if (single) return handle;
    return handle.get(static_cast<uint64_t>(static_cast<int64_t>(position)));
  }
  HandleIterator& operator++() {
    ++position;
    return *this;
  }
  HandleIterator operator++(int) {
    HandleIterator before = *this;
    ++position;
    return before;
  }
  bool operator==(const HandleIterator& other) const { return position == other.position; }
  bool operator!=(const HandleIterator& other) const { return position != other.position; }

 private:
  Handle handle;
  bool single;
  int32_t position;
  uint64_t count;
};

}  // namespace qiro
