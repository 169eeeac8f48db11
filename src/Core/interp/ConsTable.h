#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "Core/Forward.h"

namespace core {

// The workspace's numbering of the constraints that statements make: the
// constraint under number n (counting from 1, in the order they were
// entered; nothing is ever removed), and the conditional constraint made
// last. Constraints of the model store and records the store does not hold
// (placeholders of presolved relations, tensor constraints) alike.
class ConsTable {
 public:
  // A new record that the model store does not hold: named name, index -1,
  // the index tuple shared, otherwise as the store makes a new constraint;
  // entered under the next number.
  ConsPtr create(const std::string& name, const TuplePtr& index);
  // Enters cons under the next number.
  void append(ConsPtr cons);
  void setLast(ConsPtr cons);
  // The conditional constraint set last; empty until setLast.
  ConsPtr last() const { return last_; }
  // How many constraints were entered; the number of the newest one.
  uint64_t count() const noexcept { return count_; }
  // The constraint under number n, 1 <= n <= count(); empty otherwise.
  ConsPtr at(uint64_t n) const;
  // The same in place (null for no such number); it stays where it is, and
  // the same, for as long as the table lives.
  const ConsPtr* numbered(uint64_t n) const noexcept {
    return n == 0 || n > count_ ? nullptr : &entries_[n - 1];
  }

 private:
  // In chunks, which never move: a table of millions grows without copies,
  // and takes no room ahead beyond a chunk.
  std::deque<ConsPtr> entries_;
  // entries_.size(), which the deque would work out from its chunks.
  uint64_t count_ = 0;
  ConsPtr last_;
};

}  // namespace core
