#include "Core/values/Entry.h"

#include "Core/values/Exception.h"

namespace core {

const TuplePtr& Entry::index() const { throw Exception(NotImplementedError, "entry index"); }

int Entry::compareIndex(const Tuple&) const {
  throw Exception(NotImplementedError, "entry index");
}

}  // namespace core
