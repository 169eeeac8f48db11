#pragma once
#include <cstdint>
#include <deque>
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
// never mentions an entity never makes its name; a name equal to the
// entity's own is not copied.
template <class T>
class NameTable {
 public:
  // Writes the entity's name for the file into out.
  using MakeName = std::function<void(std::string& out, const T& entity)>;

  NameTable(const std::map<std::string, std::shared_ptr<T>>& map, MakeName make)
      : make_(std::move(make)) {
    const std::size_t n = map.size();
    entities_.reserve(n);
    names_.assign(n, nullptr);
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
    if (!names_[pos]) {
      make_(scratch_, *entities_[pos]);
      if (scratch_ == entities_[pos]->name) {
        names_[pos] = &entities_[pos]->name;
      } else {
        changed_.push_back(scratch_);
        names_[pos] = &changed_.back();
      }
    }
    return *names_[pos];
  }
  // Whether the name at pos differs from the entity's own (made first).
  bool renamed(std::size_t pos) { return &name(pos) != &entities_[pos]->name; }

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
    if (names_[pos] && names_[pos] != &entities_[pos]->name) {
      *const_cast<std::string*>(names_[pos]) = std::move(name);
    } else {
      changed_.push_back(std::move(name));
      names_[pos] = &changed_.back();
    }
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  MakeName make_;
  std::vector<const T*> entities_;
  // Each name is the entity's own or one of changed_ (a deque keeps them in
  // place as it grows).
  std::vector<const std::string*> names_;
  std::deque<std::string> changed_;
  std::string scratch_;
  std::vector<uint32_t> posOfIndex_;
  bool byIndexOnly_ = true;
  std::unordered_map<const T*, uint32_t> byEntity_;
};

}  // namespace core
