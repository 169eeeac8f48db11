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
// index answers from compact arrays instead.
//
// Objects of one class never overlap, so two of them lie at least
// sizeof(T) bytes apart, and their addresses divided by the largest power of
// two not above sizeof(T) differ: that quotient, less the one of the lowest
// address, is the object's slot. The slots go in pages of kPageSlots, and
// only pages holding an object get memory: the entities lie in large blocks
// with other memory between them, whose pages a flat array would fill for
// nothing. A small table numbers the pages of the span from the lowest to the
// highest address put in. When the span has many more pages than there are
// entities, or the pages holding them many more slots than
// kMaxSlotsPerEntity an entity, the index is not built and answers nothing,
// and the writer reads the entities instead.
template <class T>
class AddressIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr unsigned kShift = std::bit_width(sizeof(T)) - 1;
  static constexpr std::size_t kMaxSlotsPerEntity = 16;
  // Slots a page: a page spans kPageSlots << kShift bytes of addresses.
  static constexpr unsigned kPageShift = 11;
  static constexpr std::size_t kPageSlots = std::size_t{1} << kPageShift;
  // Pages a few entities may take beyond kMaxSlotsPerEntity each.
  static constexpr std::size_t kSparePages = 16;

  // Numbers entities[i] with i; answers whether the index was built.
  // (P: pointers to T or to const T.)
  template <class P = const T*>
  bool build(const std::vector<P>& entities) {
    pages_.clear();
    slots_.clear();
    if (entities.empty()) return false;
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (const T* e : entities) {
      const auto a = reinterpret_cast<uintptr_t>(e);
      low = a < low ? a : low;
      high = a > high ? a : high;
    }
    const uintptr_t first = (low >> kShift) >> kPageShift;
    const std::size_t span = ((high >> kShift) >> kPageShift) - first + 1;
    if (span > entities.size() + 4096) return false;
    // The pages holding an entity, numbered in address order.
    std::vector<uint32_t> pages(span, 0);
    for (const T* e : entities) pages[pageOf(e) - first] = 1;
    uint32_t used = 0;
    for (uint32_t& page : pages) page = page ? used++ : kNone;
    if (used * kPageSlots > kMaxSlotsPerEntity * entities.size() + kSparePages * kPageSlots)
      return false;
    base_ = first << kPageShift;
    pages_.swap(pages);
    slots_.assign(used * kPageSlots, kNone);
    for (std::size_t i = 0; i < entities.size(); ++i)
      *slotOf(entities[i]) = static_cast<uint32_t>(i);
    return true;
  }

  bool built() const noexcept { return !slots_.empty(); }

  // The memory find(e) reads last, for prefetching (null: none).
  const void* slotAddress(const T* e) const noexcept { return slotOf(e); }

  // The number of e, or kNone for an entity that was not put in.
  uint32_t find(const T* e) const noexcept {
    const uint32_t* slot = slotOf(e);
    return slot ? *slot : kNone;
  }

 private:
  static uintptr_t pageOf(const T* e) noexcept {
    return (reinterpret_cast<uintptr_t>(e) >> kShift) >> kPageShift;
  }

  uint32_t* slotOf(const T* e) const noexcept {
    const uintptr_t slot = (reinterpret_cast<uintptr_t>(e) >> kShift) - base_;
    const uintptr_t page = slot >> kPageShift;
    if (page >= pages_.size() || pages_[page] == kNone) return nullptr;
    return const_cast<uint32_t*>(&slots_[(static_cast<std::size_t>(pages_[page]) << kPageShift) |
                                         (slot & (kPageSlots - 1))]);
  }

  uintptr_t base_ = 0;
  // The number of each page of the span among those holding an entity, or
  // kNone.
  std::vector<uint32_t> pages_;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> slots_;
};

}  // namespace core
