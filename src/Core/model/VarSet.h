#pragma once
#include <cstddef>
#include <memory>
#include <unordered_set>

#include "Core/Forward.h"

namespace core {

// The variables an expression depends on, keyed by variable identity.
class VarSet {
 public:
  using Set = std::unordered_set<VarPtr>;

  VarSet() : vars_(1) { vars_.max_load_factor(1.0f); }

  void insert(const VarPtr& v) { vars_.insert(v); }
  void insertAll(const VarSet& other) { vars_.insert(other.vars_.begin(), other.vars_.end()); }
  bool contains(const VarPtr& v) const { return vars_.count(v) != 0; }
  std::size_t size() const noexcept { return vars_.size(); }
  bool empty() const noexcept { return vars_.empty(); }
  Set::const_iterator begin() const noexcept { return vars_.begin(); }
  Set::const_iterator end() const noexcept { return vars_.end(); }

 private:
  Set vars_;
};

// Inserts the variables of a term into set; an auxiliary variable with a
// definition contributes the variables of its definition instead.
void collectTermVars(VarSet& set, const Term& term);

}  // namespace core
