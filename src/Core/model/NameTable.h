#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/model/NameMap.h"
#include "Core/values/Exception.h"

namespace core {

// The names a writer gives the entities of one store map, made once per
// write and found again by entity. Entries are kept in the map's name order;
// an entity is found through its index when the indexes of the map are
// distinct and within 0..n-1 (as renumbering leaves them), otherwise through
// a hash table. A name is made when it is first asked for, so a writer that
// never mentions an entity never makes its name; a name equal to the
// entity's own is not copied.
// Raises LogicError for an entity that is not one of the store's.
template <class T>
[[noreturn]] void refuseForeign(const T& entity) {
  throw Exception(LogicError, "the model refers to '" + entity.name +
                                  "', which the model store does not hold");
}

// Tells the entities of a store map from others: the first few by their
// names, then through their indexes when the indexes of the map are
// distinct and within 0..n-1 (as renumbering leaves them), otherwise
// through a hash set.
template <class T>
class MapMembers {
 public:
  explicit MapMembers(const NameMap<T>& map) : map_(map) {}

  // Raises LogicError for an entity that is not one of the map's.
  void check(const T* entity) {
    // The first few are looked up by name; the table is made for more.
    if (!made_ && ++looks_ <= kLooks + map_.size() / 64) {
      const auto it = map_.find(NameMap<T>::keyOf(*entity));
      if (it == map_.end() || it->second.get() != entity) refuseForeign(*entity);
      return;
    }
    if (!made_) make();
    if (distinct_) {
      const int64_t index = entity->index;
      if (index >= 0 && static_cast<std::size_t>(index) < byIndex_.size() &&
          byIndex_[index] == entity)
        return;
    } else if (all_.count(entity) != 0) {
      return;
    }
    refuseForeign(*entity);
  }

 private:
  void make() {
    made_ = true;
    const std::size_t n = map_.size();
    byIndex_.assign(n, nullptr);
    map_.forEachMade([&](const auto& entry) {
      const int64_t index = entry.second->index;
      if (!distinct_) return;
      if (index < 0 || static_cast<std::size_t>(index) >= n || byIndex_[index]) {
        distinct_ = false;
      } else {
        byIndex_[index] = entry.second.get();
      }
    });
    if (distinct_) return;
    std::vector<const T*>().swap(byIndex_);
    all_.reserve(n);
    map_.forEachMade([&](const auto& entry) { all_.insert(entry.second.get()); });
  }

  static constexpr std::size_t kLooks = 64;
  const NameMap<T>& map_;
  std::size_t looks_ = 0;
  bool made_ = false;
  bool distinct_ = true;
  std::vector<const T*> byIndex_;
  std::unordered_set<const T*> all_;
};

template <class T>
class NameTable {
 public:
  // Writes the entity's name for the file into out.
  using MakeName = std::function<void(std::string& out, const T& entity)>;
  // Whether make would give the entity's own name: told without making it.
  using KeepsName = std::function<bool(const T& entity)>;

  NameTable(const NameMap<T>& map, MakeName make, KeepsName keeps = {})
      : make_(std::move(make)), keeps_(std::move(keeps)) {
    const std::size_t n = map.size();
    slots_.assign(n, Slot{});
    slotOfPos_.resize(n);
    map.forEachMadeByPosition([&](std::size_t p, const auto& entry) {
      const auto pos = static_cast<uint32_t>(p);
      const int64_t index = entry.second->index;
      if (byIndexOnly_ && index >= 0 && static_cast<std::size_t>(index) < n &&
          !slots_[index].entity) {
        slots_[index] = Slot{entry.second.get(), nullptr, pos};
        slotOfPos_[pos] = static_cast<uint32_t>(index);
      } else {
        byIndexOnly_ = false;
      }
    });
    if (!byIndexOnly_) {
      uint32_t pos = 0;
      // Slots by position, found through a hash table.
      slotOfEntity_.reserve(n);
      for (const auto& [key, entity] : map) {
        slots_[pos] = Slot{entity.get(), nullptr, pos};
        slotOfPos_[pos] = pos;
        slotOfEntity_.emplace(entity.get(), pos);
        ++pos;
      }
    }
  }

  std::size_t size() const noexcept { return slots_.size(); }
  const T& entity(std::size_t pos) const { return *slots_[slotOfPos_[pos]].entity; }

  // For a loop over the positions in name order, whose entities lie
  // scattered over memory: starts fetching the entity kAhead positions
  // after pos, and its slot twice as far ahead.
  [[gnu::always_inline]] void prefetchAhead(std::size_t pos) const {
    if (pos + 2 * kAhead < slots_.size()) __builtin_prefetch(&slots_[slotOfPos_[pos + 2 * kAhead]]);
    if (pos + kAhead < slots_.size()) {
      const char* e = reinterpret_cast<const char*>(slots_[slotOfPos_[pos + kAhead]].entity);
      __builtin_prefetch(e);
      __builtin_prefetch(e + 64);
      __builtin_prefetch(e + 128);
    }
  }

  // The name of the entity at position pos of the name order.
  const std::string& name(std::size_t pos) { return nameInSlot(slotOfPos_[pos]); }
  // Whether the name at pos differs from the entity's own (made first).
  bool renamed(std::size_t pos) {
    const uint32_t s = slotOfPos_[pos];
    return &nameInSlot(s) != &slots_[s].entity->name;
  }

  // Position of an entity of the map; raises LogicError for a foreign one.
  std::size_t position(const T* entity) const { return slots_[slotOf(entity)].pos; }

  const std::string& nameOf(const T* entity) { return nameInSlot(slotOf(entity)); }

  // Replaces the name at pos (used to make names unique).
  void setName(std::size_t pos, std::string name) {
    Slot& slot = slots_[slotOfPos_[pos]];
    if (slot.name && slot.name != &slot.entity->name) {
      *const_cast<std::string*>(slot.name) = std::move(name);
    } else {
      changed_.push_back(std::move(name));
      slot.name = &changed_.back();
    }
  }

 private:
  // The entity and its name (once made) sit together, so that finding the
  // name of an entity touches the entity and one slot.
  struct Slot {
    const T* entity = nullptr;
    const std::string* name = nullptr;
    uint32_t pos = 0;
  };

  uint32_t slotOf(const T* entity) const {
    if (byIndexOnly_) {
      const int64_t index = entity->index;
      if (index >= 0 && static_cast<std::size_t>(index) < slots_.size() &&
          slots_[index].entity == entity)
        return static_cast<uint32_t>(index);
    } else {
      auto it = slotOfEntity_.find(entity);
      if (it != slotOfEntity_.end()) return it->second;
    }
    refuseForeign(*entity);
  }

  const std::string& nameInSlot(uint32_t s) {
    Slot& slot = slots_[s];
    if (!slot.name && keeps_ && keeps_(*slot.entity)) slot.name = &slot.entity->name;
    if (!slot.name) {
      make_(scratch_, *slot.entity);
      if (scratch_ == slot.entity->name) {
        slot.name = &slot.entity->name;
      } else {
        changed_.push_back(scratch_);
        slot.name = &changed_.back();
      }
    }
    return *slot.name;
  }

  static constexpr std::size_t kAhead = 16;

  MakeName make_;
  KeepsName keeps_;
  // By index when the indexes of the map are distinct and within 0..n-1
  // (byIndexOnly_), otherwise by position.
  std::vector<Slot, HugePageAllocator<Slot>> slots_;
  std::vector<uint32_t, HugePageAllocator<uint32_t>> slotOfPos_;
  bool byIndexOnly_ = true;
  std::unordered_map<const T*, uint32_t> slotOfEntity_;
  // Each name is the entity's own or one of changed_ (a deque keeps them in
  // place as it grows).
  std::deque<std::string> changed_;
  std::string scratch_;
};

}  // namespace core
