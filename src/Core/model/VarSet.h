#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The variables an expression depends on, keyed by variable identity, in
// the order they were first inserted. Most sets are small (the variables of
// one row): they are a plain array searched item by item, held in the set
// itself up to kHeld variables, on the heap beyond; a set grown past
// kSmallSet variables also keeps a table of positions by address.
class VarSet {
 public:
  using const_iterator = const VarPtr*;
  static constexpr std::size_t kSmallSet = 16;
  static constexpr std::size_t kHeld = 4;

  VarSet() noexcept = default;
  ~VarSet();
  VarSet(const VarSet&) = delete;
  VarSet& operator=(const VarSet&) = delete;

  void insert(const VarPtr& v) {
    if (!contains(v.get())) add(v);
  }
  // The same for a variable a record of the set's owner names, known by
  // address: the set points to it without sharing it, as the records' pool,
  // which the owner holds, keeps it alive (see RecordPool). Such a pointer
  // is good for as long as the records stay: a set is made afresh whenever
  // it is read (the writers').
  void insert(Var* v);
  void insertAll(const VarSet& other) {
    for (const VarPtr& v : other) insert(v);
  }
  // Room for n variables without growing.
  void reserve(std::size_t n) {
    if (n > room_) grow(n);
  }
  bool contains(const VarPtr& v) const { return contains(v.get()); }
  bool contains(const Var* v) const;
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const_iterator begin() const noexcept { return vars_; }
  const_iterator end() const noexcept { return vars_ + size_; }

 private:
  VarPtr* held() noexcept { return reinterpret_cast<VarPtr*>(held_); }
  void add(const VarPtr& v);
  void grow(std::size_t n);
  void enter(const Var* v, uint32_t position);

  // size_ variables at vars_, with room for room_: held_ or a heap block.
  VarPtr* vars_ = held();
  std::size_t size_ = 0;
  std::size_t room_ = kHeld;
  alignas(VarPtr) unsigned char held_[kHeld * sizeof(VarPtr)];
  // Positions plus 1 by address, once the set is larger than kSmallSet.
  std::vector<uint32_t> table_;
};

// Inserts the variables of a term into set; an auxiliary variable with a
// definition contributes the variables of its definition instead.
void collectTermVars(VarSet& set, const Term& term);

}  // namespace core
