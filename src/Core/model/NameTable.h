#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/values/Exception.h"

namespace core {

// The names a writer gives the entities of one store map, made once per
// write and found again by entity. Entries are kept in the map's name order;
// an entity is found through its index when the indexes of the map are
// distinct and within 0..n-1 (as renumbering leaves them), otherwise through
// a hash table. A name is made when it is first asked for, so a writer that
// never mentions an entity never makes its name.
template <class T>
class NameTable {
 public:
  using MakeName = std::function<void(std::string& out, const T& entity)>;

  NameTable(const std::map<std::string, std::shared_ptr<T>>& map, MakeName make)
      : make_(std::move(make)) {
    const std::size_t n = map.size();
    entities_.reserve(n);
    names_.resize(n);
    made_.assign(n, 0);
    posOfIndex_.assign(n, kNone);
    for (const auto& [key, entity] : map) {
      const uint32_t pos = static_cast<uint32_t>(entities_.size());
      entities_.push_back(entity.get());
      const int64_t index = entity->index;
      if (index >= 0 && static_cast<std::size_t>(index) < n && posOfIndex_[index] == kNone)
        posOfIndex_[index] = pos;
      else
        byIndexOnly_ = false;
    }
    if (!byIndexOnly_) {
      byEntity_.reserve(n);
      for (uint32_t pos = 0; pos < n; ++pos) byEntity_.emplace(entities_[pos], pos);
    }
  }

  std::size_t size() const noexcept { return entities_.size(); }
  const T& entity(std::size_t pos) const { return *entities_[pos]; }

  // The name of the entity at position pos of the name order.
  const std::string& name(std::size_t pos) {
    if (!made_[pos]) {
      make_(names_[pos], *entities_[pos]);
      made_[pos] = 1;
    }
    return names_[pos];
  }

  // Position of an entity of the map; raises LogicError for a foreign one.
  std::size_t position(const T* entity) const {
    if (byIndexOnly_) {
      const int64_t index = entity->index;
      if (index >= 0 && static_cast<std::size_t>(index) < entities_.size()) {
        const uint32_t pos = posOfIndex_[index];
        if (pos != kNone && entities_[pos] == entity) return pos;
      }
    } else {
      auto it = byEntity_.find(entity);
      if (it != byEntity_.end()) return it->second;
    }
    throw Exception(LogicError, "the model refers to '" + entity->name +
                                    "', which the model store does not hold");
  }

  const std::string& nameOf(const T* entity) { return name(position(entity)); }

  // Replaces the name at pos (used to make names unique).
  void setName(std::size_t pos, std::string name) {
    names_[pos] = std::move(name);
    made_[pos] = 1;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  MakeName make_;
  std::vector<const T*> entities_;
  std::vector<std::string> names_;
  std::vector<char> made_;
  std::vector<uint32_t> posOfIndex_;
  bool byIndexOnly_ = true;
  std::unordered_map<const T*, uint32_t> byEntity_;
};

}  // namespace core
