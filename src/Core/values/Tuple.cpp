#include "Core/values/Tuple.h"

#include <utility>

#include "Core/values/Elem.h"

namespace core {

Tuple::Tuple(int32_t n) {
  elems_.reserve(n > 0 ? n : 0);
  for (int32_t i = 0; i < n; ++i) elems_.push_back(std::make_shared<Elem>());
}

TuplePtr Tuple::fromInts(const std::vector<int32_t>& values) {
  auto t = std::make_shared<Tuple>();
  t->elems_.reserve(values.size());
  for (int32_t v : values) t->elems_.push_back(makeNumberElem(static_cast<double>(v)));
  return t;
}

TuplePtr Tuple::fromElems(const std::vector<ElemPtr>& elems) {
  auto t = std::make_shared<Tuple>();
  t->elems_ = elems;
  return t;
}

TuplePtr Tuple::fromElems(std::vector<ElemPtr>&& elems) {
  auto t = std::make_shared<Tuple>();
  t->elems_ = std::move(elems);
  return t;
}

TuplePtr Tuple::concatInit(const Tuple& a, const Tuple& b) {
  auto t = std::make_shared<Tuple>();
  t->elems_.reserve(a.elems_.size() + b.elems_.size());
  for (const auto& e : a.elems_) t->elems_.push_back(copyElem(e));
  for (const auto& e : b.elems_) t->elems_.push_back(copyElem(e));
  return t;
}

ElemPtr Tuple::get(int32_t i) const noexcept {
  if (i < 0 || static_cast<std::size_t>(i) >= elems_.size()) return nullptr;
  return elems_[i];
}

void Tuple::set(int32_t i, ElemPtr e) {
  elems_.at(static_cast<std::size_t>(static_cast<int64_t>(i))) = std::move(e);
}

int Tuple::compare(const Tuple& a, const Tuple& b) {
  if (&a == &b) return 0;
  if (a.elems_.size() != b.elems_.size()) return a.elems_.size() < b.elems_.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.elems_.size(); ++i) {
    const int c = Elem::compare(*a.elems_[i], *b.elems_[i]);
    if (c != 0) return c;
  }
  return 0;
}

bool Tuple::equals(const Tuple& a, const Tuple& b) { return compare(a, b) == 0; }

bool Tuple::matches(const Tuple& a, const Tuple& b) {
  if (&a == &b) return true;
  if (a.elems_.size() != b.elems_.size()) return false;
  for (std::size_t i = 0; i < a.elems_.size(); ++i) {
    const Elem& x = *a.elems_[i];
    const Elem& y = *b.elems_[i];
    if (x.kind() != y.kind() || Elem::compare(x, y) != 0) return false;
  }
  return true;
}

uint32_t Tuple::hash() const {
  uint32_t h = 0;
  for (const auto& e : elems_) h = (h + e->hash()) * 1664525u + 1013904223u;
  return h;
}

std::string Tuple::toString(int mode, bool quote) const {
  std::string out;
  appendText(out, mode, quote);
  return out;
}

void Tuple::appendText(std::string& out, int mode, bool quote) const {
  const std::size_t n = elems_.size();
  if (n == 0) return;
  const bool brackets = mode == 1 || n > 1;
  if (brackets) out += '[';
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    const Elem& e = *elems_[i];
    if (e.kind() == Elem::Number) {
      appendNumberText(out, e.getNumber());
    } else {
      out += e.toString(quote);
    }
  }
  if (brackets) out += ']';
}

TuplePtr makeTuple(const Tuple& t) { return Tuple::fromElems(t.elems()); }

TuplePtr makeEmptyTuple(int32_t n) { return std::make_shared<Tuple>(n); }

TuplePtr concatTuples(const TuplePtr& a, const TuplePtr& b) {
  if (a && b) return Tuple::concatInit(*a, *b);
  if (b) return makeTuple(*b);
  if (a) return makeTuple(*a);
  return std::make_shared<Tuple>();
}

}  // namespace core
