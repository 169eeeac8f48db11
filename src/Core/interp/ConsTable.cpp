/*
 * Numbers constraint records from 1 in the order they are entered, and keeps a separate slot for
 * the conditional constraint set last.
 */
#include "Core/interp/ConsTable.h"

#include <memory>
#include <utility>

#include "Core/model/Cons.h"

namespace core {

ConsPtr ConsTable::create(const std::string& name, const TuplePtr& index) {
  auto cons = std::make_shared<Cons>(name);
  cons->index = -1;
  cons->indexTuple = index;
  entries_.push_back(cons);
  ++count_;
  return cons;
}

void ConsTable::append(ConsPtr cons) {
  entries_.push_back(std::move(cons));
  ++count_;
}

void ConsTable::setLast(ConsPtr cons) { last_ = std::move(cons); }

ConsPtr ConsTable::at(uint64_t n) const {
  // Number 0 and any number past count_ give null; number n lives in slot n - 1.
  if (n == 0 || n > count_) return nullptr;
  return entries_[n - 1];
}

}  // namespace core
