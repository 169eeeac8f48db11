#include "Core/values/Set.h"

#include <fmt/format.h>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/SetIterator.h"
#include "Core/values/Tuple.h"

namespace core {

Set::~Set() = default;

int64_t Set::indexOfPtr(const TuplePtr& t, int32_t offset) const {
  static const Tuple kEmpty;
  return indexOf(t ? *t : kEmpty, offset);
}

std::unique_ptr<SetIterator> Set::begin(const TuplePtr& pattern) const {
  return std::unique_ptr<SetIterator>(newBegin(pattern, 0));
}

std::unique_ptr<SetIterator> Set::end(const TuplePtr& pattern) const {
  return std::unique_ptr<SetIterator>(newEnd(pattern, 0));
}

SetIterator* Set::beginAll() const { return beginAt(0); }
SetIterator* Set::endAll() const { return endAt(0); }
SetIterator* Set::beginAt(int32_t offset) const { return newBegin(TuplePtr(), offset); }
SetIterator* Set::endAt(int32_t offset) const { return newEnd(TuplePtr(), offset); }
SetIterator* Set::beginRaw(const TuplePtr& pattern) const { return newBegin(pattern, 0); }
SetIterator* Set::endRaw(const TuplePtr& pattern) const { return newEnd(pattern, 0); }

const Elem& Set::componentAt(const Tuple& t, int32_t i) const {
  const ElemPtr e = t.get(i);
  if (!e) {
    throw Exception(IndexError,
                    fmt::format("tuple of {} elements has no component {} for a set of dimension {}",
                                t.size(), i, dimension));
  }
  return *e;
}

bool Set::isFreeAt(const TuplePtr& pattern, int32_t i) const {
  if (!pattern) return true;
  return componentAt(*pattern, i).kind() == Elem::Name;
}

void Set::checkPosition(int64_t position) const {
  if (position < 0 || position >= count) {
    throw Exception(IndexError,
                    fmt::format("position {} outside a set of {} members", position, count));
  }
}

}  // namespace core
