#pragma once
#include <functional>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The working record of the argmin/argmax selection: entries kept ordered by
// a comparison of two entries.
struct EntryHeap {
  using Order = std::function<bool(const EntryPtr&, const EntryPtr&)>;
  std::vector<EntryPtr> entries;
  Order order;
};

// No entries, the given order.
inline void initHeap(EntryHeap& heap, EntryHeap::Order order) {
  heap.entries.clear();
  heap.order = std::move(order);
}

}  // namespace core
