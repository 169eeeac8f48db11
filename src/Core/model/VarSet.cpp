/*
 * Implements the variable set the header declares, keeping items in insertion order: up to four
 * shared pointers live in the set's own buffer, more in a heap block that doubles when full. Once
 * a set passes sixteen items it also keeps a table of positions keyed by address, probed linearly.
 * collectTermVars fills a set from a term and puts the variables of an auxiliary variable's
 * definition in place of that variable.
 */
#include "Core/model/VarSet.h"

#include <cstdint>
#include <memory>
#include <new>

#include "Core/algebra/Term.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// Drops the four low bits, which alignment keeps mostly alike, multiplies, and folds the high half
// into the low half before masking to the power-of-two table size.
std::size_t slotOf(const Var* v, std::size_t mask) {
  const uint64_t h = (reinterpret_cast<uintptr_t>(v) >> 4) * 0x9e3779b97f4a7c15ull;
  return static_cast<std::size_t>(h ^ (h >> 32)) & mask;
}

}  // namespace

VarSet::~VarSet() {
  std::destroy_n(vars_, size_);
  if (vars_ != held()) ::operator delete(vars_);
}

// Moves each pointer into a fresh block of n and destroys the moved-from one; the inline buffer is
// never freed.
void VarSet::grow(std::size_t n) {
  auto* moved = static_cast<VarPtr*>(::operator new(n * sizeof(VarPtr)));
  for (std::size_t i = 0; i < size_; ++i) {
    ::new (moved + i) VarPtr(std::move(vars_[i]));
    vars_[i].~VarPtr();
  }
  if (vars_ != held()) ::operator delete(vars_);
  vars_ = moved;
  room_ = n;
}

void VarSet::insert(Var* v) {
  if (!contains(v)) add(VarPtr(VarPtr(), v));
}

// Small sets are scanned. Larger ones probe from the hashed slot until an empty slot, since
// entries hold position plus 1 and 0 marks empty.
bool VarSet::contains(const Var* v) const {
  if (table_.empty()) {
    for (const VarPtr& w : *this)
      if (w.get() == v) return true;
    return false;
  }
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = slotOf(v, mask); table_[i] != 0; i = (i + 1) & mask)
    if (vars_[table_[i] - 1].get() == v) return true;
  return false;
}

void VarSet::add(const VarPtr& v) {
  if (size_ == room_) grow(2 * room_);
  ::new (vars_ + size_) VarPtr(v);
  ++size_;
  if (size_ <= kSmallSet) return;
  // The rebuilt table is the smallest power of two that is at least 64 and at least four times the
  // item count, so it stays at most half full and every probe ends. The 17th item gets 128 slots
  // and the 65th gets 512.
  if (2 * size_ > table_.size()) {
    // (Re)build the table at twice the size.
    std::size_t capacity = 64;
    while (capacity < 4 * size_) capacity <<= 1;
    table_.assign(capacity, 0);
    for (std::size_t p = 0; p < size_; ++p) enter(vars_[p].get(), static_cast<uint32_t>(p));
  } else {
    enter(v.get(), static_cast<uint32_t>(size_ - 1));
  }
}

void VarSet::enter(const Var* v, uint32_t position) {
  const std::size_t mask = table_.size() - 1;
  std::size_t i = slotOf(v, mask);
  while (table_[i] != 0) i = (i + 1) & mask;
  table_[i] = position + 1;
}

namespace {

void collect(VarSet& set, const Term& term, int depth) {
  if (depth > kMaxDefinitionDepth)
    throw Exception(RecursionError, "auxiliary variable definitions nested too deeply");
  for (const auto& m : term.monos()) {
    const auto& fs = m->factors;
    for (std::size_t i = 0; i < fs.size(); ++i) {
      // Adjacent equal factors, as in x*x, need only one lookup.
      if (i > 0 && fs[i] == fs[i - 1]) continue;  // one per run of equal factors
      const VarPtr& v = fs[i];
      if (!v) continue;
      if (v->isAuxiliary() && v->definition()) {
        collect(set, *v->definition(), depth + 1);
      } else {
        set.insert(v);
      }
    }
  }
}

}  // namespace

void collectTermVars(VarSet& set, const Term& term) { collect(set, term, 0); }

}  // namespace core
