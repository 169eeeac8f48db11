#include "Core/values/Set.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetProd.h"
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
// told before any is made, and refused when it would not fit.

// Members walked to tell their text.
constexpr int64_t kSampled = 64;

// The text of all members of set, each followed by ", ", about. Sampled
// from members spread evenly over the set (the last one among them: the
// widest of a range of numbers), or walked whole: a set of at most
// walkedUpTo members. A product's text is its factors': each member of
// either factor is written once beside every member of the other, so a few
// long members of a factor are counted as often as they are written, where
// samples of the product could all miss them.
long double textOfMembers(const Set& set, int64_t walkedUpTo) {
  if (set.kind == SetHead::ProdKind) {
    const auto& product = static_cast<const SetProd&>(set);
    const Set& a = *product.first();
    const Set& b = *product.second();
    // Each factor walked whole up to a million members, a little work
    // beside the text of a product that large.
    constexpr int64_t kWalkedFactor = int64_t{1} << 20;
    // A member of the product is its factors' members inside one pair of
    // brackets, where a member of more than one component had its own.
    const int brackets = 2 - (a.dimension > 1 ? 2 : 0) - (b.dimension > 1 ? 2 : 0);
    return textOfMembers(a, kWalkedFactor) * static_cast<long double>(b.count) +
           textOfMembers(b, kWalkedFactor) * static_cast<long double>(a.count) +
           static_cast<long double>(brackets) * static_cast<long double>(set.count);
  }
  if (set.count <= walkedUpTo) {
    long double text = 0;
    auto it = set.begin(TuplePtr());
    auto e = set.end(TuplePtr());
    for (; *it != *e; it->next()) {
      const TuplePtr t = it->tuple();
      if (!t) break;
      text += static_cast<long double>(t->toString(0, true).size() + 2);
    }
    return text;
  }
  uint64_t sampled = 0;
  const auto member = makeEmptyTuple(set.dimension);
  for (int64_t k = 0; k < kSampled; ++k) {
    set.getTuple(k == kSampled - 1 ? set.count - 1 : k * (set.count / kSampled), member, 0);
    sampled += member->toString(0, true).size() + 2;
  }
  return static_cast<long double>(sampled) / kSampled * static_cast<long double>(set.count);
}

std::string textRefusal(int64_t members) {
  return fmt::format("the text of the {} members of the set", members);
}

// The string and the block it moves to while it grows, for text bytes.
uint64_t textPeak(long double text) {
  return 2 * text >= 1.8e19L ? UINT64_MAX : static_cast<uint64_t>(2 * text);
}

void checkRoomForText(const Set& set) {
  if (set.count <= kSampled) return;
  checkRoomForSized(textPeak(textOfMembers(set, kSampled)),
                    [&] { return textRefusal(set.count); });
}

// The text grown to a block beside which the next one (peak, both) does not
// fit: refused with the size of the whole text, told by all its members.
void checkRoomForGrowingText(const Set& set, uint64_t peak) {
  if (!roomWorthChecking(peak)) return;
  const std::optional<uint64_t> room = memoryRoom();
  if (room && peak > *room)
    checkMemoryRoom(std::max(peak, textPeak(textOfMembers(set, INT64_MAX))),
                    textRefusal(set.count));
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
    const std::string member = t->toString(0, detailed);
    // The text as it grows, where the members told beforehand were
    // shorter than those that follow: the block it moves to next, beside
    // it, must fit in the memory left.
    if (detailed && text.size() + member.size() + 2 > text.capacity())
      checkRoomForGrowingText(*this, 3 * static_cast<uint64_t>(text.capacity()));
    if (shown > 0) text += ", ";
    text += member;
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
