#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The variables an expression depends on, keyed by variable identity, in
// the order they were first inserted. Most sets are small (the variables of
// one row): they are a plain array searched item by item; a set grown past
// kSmallSet variables also keeps a table of positions by address.
class VarSet {
 public:
  using const_iterator = std::vector<VarPtr>::const_iterator;
  static constexpr std::size_t kSmallSet = 16;

  void insert(const VarPtr& v) {
    if (!contains(v.get())) add(v);
  }
  // The same for a variable known by address (shared from itself when it
  // is not in the set yet).
  void insert(Var* v);
  void insertAll(const VarSet& other) {
    for (const VarPtr& v : other) insert(v);
  }
  // Room for n variables without growing.
  void reserve(std::size_t n) { vars_.reserve(n); }
  bool contains(const VarPtr& v) const { return contains(v.get()); }
  bool contains(const Var* v) const;
  std::size_t size() const noexcept { return vars_.size(); }
  bool empty() const noexcept { return vars_.empty(); }
  const_iterator begin() const noexcept { return vars_.begin(); }
  const_iterator end() const noexcept { return vars_.end(); }

 private:
  void add(const VarPtr& v);
  void enter(const Var* v, uint32_t position);

  std::vector<VarPtr> vars_;
  // Positions plus 1 by address, once the set is larger than kSmallSet.
  std::vector<uint32_t> table_;
};

// Inserts the variables of a term into set; an auxiliary variable with a
// definition contributes the variables of its definition instead.
void collectTermVars(VarSet& set, const Term& term);

}  // namespace core
