#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/model/HugePages.h"

namespace core {

// Numbers entities of one class (columns, rows) by their addresses, for the
// writers: a record names its variable and constraint by pointer, and
// reading the entity behind each pointer costs a cache and TLB miss per
// record, since the entities lie scattered over the model's memory. This
// index answers from one compact array instead.
//
// Objects of one class never overlap, so two of them lie at least
// sizeof(T) bytes apart, and their addresses divided by the largest power of
// two not above sizeof(T) differ: that quotient, less the one of the lowest
// address, is the position in the array. The array spans from the lowest to
// the highest address put in; when that span is too wide for the number of
// entities (kMaxSlotsPerEntity), the index is not built and answers
// nothing, and the writer reads the entities instead.
template <class T>
class AddressIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr unsigned kShift = std::bit_width(sizeof(T)) - 1;
  static constexpr std::size_t kMaxSlotsPerEntity = 16;

  // Numbers entities[i] with i; answers whether the index was built.
  // (P: pointers to T or to const T.)
  template <class P = const T*>
  bool build(const std::vector<P>& entities) {
    slots_.clear();
    if (entities.empty()) return false;
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (const T* e : entities) {
      const auto a = reinterpret_cast<uintptr_t>(e);
      low = a < low ? a : low;
      high = a > high ? a : high;
    }
    const std::size_t span = (high >> kShift) - (low >> kShift) + 1;
    if (span > kMaxSlotsPerEntity * entities.size() + 4096) return false;
    base_ = low >> kShift;
    slots_.assign(span, kNone);
    for (std::size_t i = 0; i < entities.size(); ++i)
      slots_[(reinterpret_cast<uintptr_t>(entities[i]) >> kShift) - base_] =
          static_cast<uint32_t>(i);
    return true;
  }

  bool built() const noexcept { return !slots_.empty(); }

  // The memory find(e) reads, for prefetching.
  const void* slotAddress(const T* e) const noexcept {
    const uintptr_t slot = (reinterpret_cast<uintptr_t>(e) >> kShift) - base_;
    return slot < slots_.size() ? &slots_[slot] : nullptr;
  }

  // The number of e, or kNone for an entity that was not put in.
  uint32_t find(const T* e) const noexcept {
    const uintptr_t slot = (reinterpret_cast<uintptr_t>(e) >> kShift) - base_;
    return slot < slots_.size() ? slots_[slot] : kNone;
  }

 private:
  uintptr_t base_ = 0;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> slots_;
};

}  // namespace core
