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

TuplePtr Set::tupleAt(int64_t position) const {
  auto t = makeEmptyTuple(dimension);
  getTuple(position, t, 0);
  return t;
}

const char* setKindName(int32_t kind) noexcept {
  switch (kind) {
    case SetHead::EmptyKind: return "Empty";
    case SetHead::PseudoKind: return "Pseudo";
    case SetHead::ListKind: return "List";
    case SetHead::RangeKind: return "Range";
    case SetHead::ProdKind: return "Product";
    case SetHead::MultiKind: return "Multi";
    default: return "Unknown";
  }
}

std::string Set::toString(int32_t mode) const {
  constexpr int kShortMembers = 5;
  const bool detailed = mode == 1;
  std::string text;
  if (detailed) text = fmt::format("{}: |{}|", setKindName(kind), dimension);
  text += '{';
  auto it = begin(TuplePtr());
  auto e = end(TuplePtr());
  int shown = 0;
  for (; *it != *e; it->next()) {
    const TuplePtr t = it->tuple();
    if (!t) break;
    if (shown > 0) text += ", ";
    text += t->toString(0, detailed);
    if (++shown == kShortMembers && !detailed) {
      text += "...";
      break;
    }
  }
  text += '}';
  return text;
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
