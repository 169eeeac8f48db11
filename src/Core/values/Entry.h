#pragma once
#include <memory>

#include "Core/Forward.h"

namespace core {

// The value of one instance of a symbol: its index tuple, a kind and a value.
class Entry : public std::enable_shared_from_this<Entry> {
 public:
  const TuplePtr& index() const;
  // Tuple::compare of this entry's index with t.
  int compareIndex(const Tuple& t) const;
};

}  // namespace core
