#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"
#include "qiro/tuple.h"

namespace qiro {

namespace {

// A number element for an int or a double, a text element for a string;
// nothing for a variant without value.
core::ElemPtr elemOf(const Tuple::Value& value) {
  switch (value.index()) {
    case 0: return core::makeNumberElem(static_cast<double>(std::get<0>(value)));
    case 1: return core::makeNumberElem(std::get<1>(value));
    case 2: return core::makeStringElem(std::get<2>(value));
    default: return nullptr;
  }
}

bool isInt32(double d) {
  return d == std::trunc(d) && d >= std::numeric_limits<int32_t>::min() &&
         d <= std::numeric_limits<int32_t>::max();
}

// The error of a position outside a tuple of size elements.
std::out_of_range outside(int i, int64_t size) {
  return std::out_of_range("index " + std::to_string(i) + " out of range for Tuple with " +
                           std::to_string(size) + (size == 1 ? " element" : " elements"));
}

}  // namespace

Tuple::Tuple(const std::vector<Value>& values) : Tuple(static_cast<uint64_t>(values.size())) {
  for (std::size_t i = 0; i < values.size(); ++i) set(static_cast<int>(i), values[i]);
}

Tuple::Tuple(uint64_t n) {
  // Each position gets an element of its own; positions are ints, so a size
  // beyond what they address is refused rather than wrapped around.
  constexpr uint64_t kMost = std::numeric_limits<int32_t>::max();
  if (n > kMost)
    throw core::Exception(core::ValueError,
                          "a Tuple of " + std::to_string(n) + " elements: a Tuple holds at most " +
                              std::to_string(kMost));
  std::vector<core::ElemPtr> elems;
  elems.reserve(n);
  for (uint64_t i = 0; i < n; ++i) elems.push_back(std::make_shared<core::Elem>());
  tuple = core::Tuple::fromElems(elems);
}

Tuple::Tuple(const std::vector<int>& values) : tuple(core::Tuple::fromInts(values)) {}

Tuple::Tuple(std::shared_ptr<core::Tuple> tuple) : tuple(std::move(tuple)) {}

bool Tuple::empty() const { return tuple->size() == 0; }

uint64_t Tuple::getSize() const { return static_cast<uint64_t>(tuple->size()); }

Tuple::Value Tuple::get(int i) const {
  const core::ElemPtr elem = tuple->get(i);
  if (!elem) throw outside(i, tuple->size());
  switch (elem->kind()) {
    case core::Elem::Number: {
      const double d = elem->getNumber();
      if (isInt32(d)) return static_cast<int32_t>(d);
      return d;
    }
    case core::Elem::String: return elem->getString();
    default: throw core::Exception(core::TypeError, "the value of this index is empty");
  }
}

void Tuple::set(int i, const Value& value) {
  // No instance has a NaN in its index, and NaN equals nothing: a lookup
  // with it could only fail later, far from here.
  if (value.index() == 1 && std::isnan(std::get<1>(value)))
    throw core::Exception(core::ValueError,
                          "Tuple::set: NaN equals no index: an index holds numbers and texts");
  core::ElemPtr elem = elemOf(value);
  if (!elem) return;
  if (i < 0 || i >= tuple->size()) throw outside(i, tuple->size());
  tuple->set(i, std::move(elem));
}

bool Tuple::equal(const Tuple& other) const { return core::Tuple::equals(*tuple, *other.tuple); }

int Tuple::compare(const Tuple& other) { return core::Tuple::compare(*tuple, *other.tuple); }

std::string Tuple::toString() const {
  std::string s = tuple->toString(2, true);
  if (s.empty()) s = "none";
  return "(" + s + ")";
}

}  // namespace qiro
