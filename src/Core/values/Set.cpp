#include "Core/values/Set.h"

#include <fmt/format.h>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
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

namespace {

// The detailed text of a set is made whole, in a string that moves to a
// larger block as it grows: a set that takes no room of its own (a range,
// a product) can still ask for more text than the memory left. Its size is
// told from the texts of members spread evenly over the set, and refused
// before any is made when it would not fit.
void checkRoomForText(const Set& set) {
  constexpr int64_t kSampled = 64;
  if (set.count <= kSampled) return;
  uint64_t sampled = 0;
  const auto member = makeEmptyTuple(set.dimension);
  for (int64_t k = 0; k < kSampled; ++k) {
    // The last member among them: the widest of a range of numbers.
    set.getTuple(k == kSampled - 1 ? set.count - 1 : k * (set.count / kSampled), member, 0);
    sampled += member->toString(0, true).size() + 2;  // and ", "
  }
  const auto members = static_cast<uint64_t>(set.count);
  const long double text = static_cast<long double>(sampled) / kSampled * members;
  // The string and the block it moves to while it grows.
  const long double peak = 2 * text;
  const uint64_t bytes = peak >= 1.8e19L ? UINT64_MAX : static_cast<uint64_t>(peak);
  checkRoomForSized(bytes, [&] {
    return fmt::format("the text of the {} members of the set", members);
  });
}

}  // namespace

std::string Set::toString(int32_t mode) const {
  constexpr int kShortMembers = 5;
  const bool detailed = mode == 1;
  if (detailed) checkRoomForText(*this);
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
