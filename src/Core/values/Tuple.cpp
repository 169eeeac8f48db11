#include "Core/values/Tuple.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "Core/values/Elem.h"
#include "Core/values/EntryPool.h"

namespace core {

namespace {

// Allocates each block it is asked for with room for `extra` more bytes at
// its end, where a tuple keeps its element pointers: allocate_shared asks
// for one block holding the shared count and the tuple, the tuple being its
// last part, so the pointers right after the tuple lie inside the block.
template <class T>
struct TupleBlockAllocator {
  using value_type = T;

  explicit TupleBlockAllocator(std::size_t extra) noexcept : extra(extra) {}
  template <class U>
  TupleBlockAllocator(const TupleBlockAllocator<U>& other) noexcept : extra(other.extra) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T) + extra)); }
  void deallocate(T* p, std::size_t n) noexcept {
#ifdef __cpp_sized_deallocation
    ::operator delete(p, n * sizeof(T) + extra);
#else
    // clang before 19 leaves sized deallocation off by default.
    (void)n;
    ::operator delete(p);
#endif
  }

  template <class U>
  bool operator==(const TupleBlockAllocator<U>& other) const noexcept {
    return extra == other.extra;
  }

  std::size_t extra;
};

}  // namespace

Tuple::Tuple(Positions n) noexcept : size_(static_cast<uint32_t>(n.n)) {
  ElemPtr* p = data();
  for (uint32_t i = 0; i < size_; ++i) ::new (static_cast<void*>(p + i)) ElemPtr();
}

Tuple::~Tuple() {
  ElemPtr* p = data();
  for (uint32_t i = 0; i < size_; ++i) p[i].~ElemPtr();
}

TuplePtr Tuple::ofSize(std::size_t n) {
  if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("tuple too long");
  // Index tuples are made by the million: up to a few positions, each
  // length has its exact slot in the thread's entry pool.
  if (n <= kPooledTuplePositions) {
    if (EntityPool* pool = threadEntryPool())
      return pool->makeWithRoom<Tuple>(n * sizeof(ElemPtr), Positions(n));
  }
  return std::allocate_shared<Tuple>(TupleBlockAllocator<Tuple>(n * sizeof(ElemPtr)),
                                     Positions(n));
}

TuplePtr Tuple::fromInts(const std::vector<int32_t>& values) {
  auto t = ofSize(values.size());
  ElemPtr* p = t->data();
  for (int32_t v : values) *p++ = makeNumberElem(static_cast<double>(v));
  return t;
}

TuplePtr Tuple::fromElems(std::span<const ElemPtr> elems) {
  auto t = ofSize(elems.size());
  ElemPtr* p = t->data();
  for (const auto& e : elems) *p++ = e;
  return t;
}

TuplePtr Tuple::fromElems(std::vector<ElemPtr>&& elems) {
  auto t = ofSize(elems.size());
  ElemPtr* p = t->data();
  for (auto& e : elems) *p++ = std::move(e);
  elems.clear();
  return t;
}

TuplePtr Tuple::concatInit(const Tuple& a, const Tuple& b) {
  auto t = ofSize(std::size_t{a.size_} + b.size_);
  ElemPtr* p = t->data();
  for (const auto& e : a.elems()) *p++ = copyElem(e);
  for (const auto& e : b.elems()) *p++ = copyElem(e);
  return t;
}

ElemPtr Tuple::get(int32_t i) const noexcept {
  if (i < 0 || static_cast<uint32_t>(i) >= size_) return nullptr;
  return data()[i];
}

void Tuple::set(int32_t i, ElemPtr e) {
  if (i < 0 || static_cast<uint32_t>(i) >= size_)
    throw std::out_of_range("tuple index out of range");
  data()[i] = std::move(e);
}

int Tuple::compare(const Tuple& a, const Tuple& b) {
  if (&a == &b) return 0;
  if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
  const ElemPtr* x = a.data();
  const ElemPtr* y = b.data();
  for (uint32_t i = 0; i < a.size_; ++i) {
    const int c = Elem::compare(*x[i], *y[i]);
    if (c != 0) return c;
  }
  return 0;
}

bool Tuple::equals(const Tuple& a, const Tuple& b) { return compare(a, b) == 0; }

bool Tuple::matches(const Tuple& a, const Tuple& b) {
  if (&a == &b) return true;
  if (a.size_ != b.size_) return false;
  const ElemPtr* xs = a.data();
  const ElemPtr* ys = b.data();
  for (uint32_t i = 0; i < a.size_; ++i) {
    const Elem& x = *xs[i];
    const Elem& y = *ys[i];
    if (x.kind() != y.kind() || Elem::compare(x, y) != 0) return false;
  }
  return true;
}

uint32_t Tuple::hash() const {
  uint32_t h = 0;
  for (const auto& e : elems()) h = (h + e->hash()) * 1664525u + 1013904223u;
  return h;
}

std::string Tuple::toString(int mode, bool quote) const {
  std::string out;
  appendText(out, mode, quote);
  return out;
}

namespace {

// The most positions appendWholeNumbers takes.
constexpr std::size_t kMostWholeNumbers = 8;

// The text appendText gives for positions that are all whole numbers inside
// the 64-bit integers, as in the names of indexed symbols, put together in
// one buffer and appended at once; false, with nothing appended, for any
// other tuple.
bool appendWholeNumbers(std::string& out, const ElemPtr* elems, std::size_t n, bool brackets) {
  if (n > kMostWholeNumbers) return false;
  constexpr double kTwo63 = 9223372036854775808.0;
  char text[2 + kMostWholeNumbers * 22];
  char* const end = text + sizeof text;
  char* p = text;
  if (brackets) *p++ = '[';
  for (std::size_t i = 0; i < n; ++i) {
    const Elem& e = *elems[i];
    if (e.kind() != Elem::Number) return false;
    const double x = e.getNumber();
    if (!(x >= -kTwo63 && x < kTwo63)) return false;
    const auto whole = static_cast<int64_t>(x);
    if (static_cast<double>(whole) != x) return false;
    if (i > 0) {
      *p++ = ',';
      *p++ = ' ';
    }
    p = std::to_chars(p, end, whole).ptr;
  }
  if (brackets) *p++ = ']';
  out.append(text, p);
  return true;
}

}  // namespace

void Tuple::appendText(std::string& out, int mode, bool quote) const {
  const std::size_t n = size_;
  if (n == 0) return;
  const bool brackets = mode == 1 || n > 1;
  if (appendWholeNumbers(out, data(), n, brackets)) return;
  if (brackets) out += '[';
  const ElemPtr* elems = data();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    appendKeyElem(out, *elems[i], quote);
  }
  if (brackets) out += ']';
}

TuplePtr makeTuple(const Tuple& t) { return Tuple::fromElems(t.elems()); }

TuplePtr makeEmptyTuple(int32_t n) {
  auto t = Tuple::ofSize(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (auto& e : t->elems()) e = std::make_shared<Elem>();
  return t;
}

TuplePtr concatTuples(const TuplePtr& a, const TuplePtr& b) {
  if (a && b) return Tuple::concatInit(*a, *b);
  if (b) return makeTuple(*b);
  if (a) return makeTuple(*a);
  return Tuple::ofSize(0);
}

}  // namespace core
