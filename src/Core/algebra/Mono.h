#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Core/Forward.h"
#include "Core/model/EntityPool.h"

namespace core {
class EntityPool;
}

// The function kind of a monomial. With MF_PRODUCT the monomial is
// coef * x1 * ... * xn; the indicator marks flag the indicator variable of a
// conditional constraint; every other kind applies a function to the product
// of the factors, the coefficient being a multiplier or an operand (see
// core::coefIsMultiplier).
enum MFun : uint32_t {
  MF_PRODUCT = 0,
  MF_IND_ONE = 1,   // the constraint holds when the variable is 1
  MF_IND_ZERO = 2,  // the constraint holds when the variable is 0
  MF_EXP = 3,
  MF_SQRT = 4,
  MF_LOG10 = 5,
  MF_LN = 6,
  MF_SIN = 7,
  MF_COS = 8,
  MF_TAN = 9,
  MF_ASIN = 10,
  MF_ACOS = 11,
  MF_ATAN = 12,
  MF_ATAN2 = 13,  // coefficient: second operand
  MF_SINH = 14,
  MF_COSH = 15,
  MF_TANH = 16,
  MF_ASINH = 17,
  MF_ACOSH = 18,
  MF_ATANH = 19,
  MF_ABS = 20,
  MF_SGN = 21,
  MF_POW = 22,     // coefficient: exponent
  MF_SGNPOW = 23,  // coefficient: exponent
  MF_RECIP = 24,   // coefficient: numerator
  MF_MIN = 25,
  MF_MAX = 26,
  MF_LT = 27,  // comparisons: coefficient is the second operand
  MF_LE = 28,
  MF_EQ = 29,
  MF_GE = 30,
  MF_GT = 31,
  MF_NE = 32,
  MF_OR = 33,
  MF_AND = 34,
  MF_NOT = 35,
  MF_COUNT = 36,     // coefficient: operand count
  MF_NUMBEROF = 37,  // coefficient: operand count
  MF_LOG2 = 38,
  MF_LOG1P = 39,
};

namespace core {

// The factor list of a monomial: a vector of variables that keeps up to two
// of them in place, without an allocation of its own (most monomials are
// linear or quadratic); beyond that the factors move to the heap.
class FactorList {
 public:
  using value_type = VarPtr;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = VarPtr&;
  using const_reference = const VarPtr&;
  using iterator = VarPtr*;
  using const_iterator = const VarPtr*;

  static constexpr uint32_t kInPlace = 2;

  FactorList() noexcept {}
  FactorList(const FactorList& other);
  FactorList(FactorList&& other) noexcept;
  FactorList& operator=(const FactorList& other);
  FactorList& operator=(FactorList&& other) noexcept;
  ~FactorList() { release(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return cap_; }

  VarPtr* data() noexcept { return cap_ > kInPlace ? heap_ : local(); }
  const VarPtr* data() const noexcept { return cap_ > kInPlace ? heap_ : local(); }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }

  // No bounds test.
  VarPtr& operator[](std::size_t i) noexcept { return data()[i]; }
  const VarPtr& operator[](std::size_t i) const noexcept { return data()[i]; }
  // Throws std::out_of_range when i is not below size().
  VarPtr& at(std::size_t i);
  const VarPtr& at(std::size_t i) const;
  VarPtr& front() noexcept { return data()[0]; }
  const VarPtr& front() const noexcept { return data()[0]; }
  VarPtr& back() noexcept { return data()[size_ - 1]; }
  const VarPtr& back() const noexcept { return data()[size_ - 1]; }

  void reserve(std::size_t n);
  void push_back(const VarPtr& v) { emplace_back(v); }
  void push_back(VarPtr&& v) { emplace_back(std::move(v)); }
  // Inserts v before pos; the position of the new factor.
  iterator insert(const_iterator pos, const VarPtr& v);
  void assign(const_iterator first, const_iterator last);
  void clear() noexcept;

  friend bool operator==(const FactorList& a, const FactorList& b) noexcept {
    return equal(a.begin(), a.size(), b.data(), b.size());
  }
  friend bool operator==(const FactorList& a, const std::vector<VarPtr>& b) noexcept {
    return equal(a.begin(), a.size(), b.data(), b.size());
  }

 private:
  static bool equal(const VarPtr* a, std::size_t na, const VarPtr* b, std::size_t nb) noexcept;

  VarPtr* local() noexcept { return reinterpret_cast<VarPtr*>(local_); }
  const VarPtr* local() const noexcept { return reinterpret_cast<const VarPtr*>(local_); }
  // Appends v: inline while there is room, else through appendGrowing.
  template <class V>
  void emplace_back(V&& v) {
    if (size_ == cap_) [[unlikely]] {
      appendGrowing(VarPtr(std::forward<V>(v)));  // v may be one of the factors
      return;
    }
    ::new (static_cast<void*>(data() + size_)) VarPtr(std::forward<V>(v));
    ++size_;
  }
  // Appends v to a full list, which grows first.
  void appendGrowing(VarPtr v);
  // Moves the factors into storage for n of them (n above kInPlace).
  void grow(std::size_t n);
  // Destroys the factors and frees the heap storage, if any. The factors in
  // place (the common case, run for every monomial destroyed) go inline.
  void release() noexcept {
    if (cap_ > kInPlace) {
      releaseHeap();
      return;
    }
    // At most two factors, counted once: releasing a variable cannot touch
    // this list, though the compiler must assume it might.
    static_assert(kInPlace == 2);
    const uint32_t n = size_;
    VarPtr* d = local();
    if (n == 1) {
      d[0].~VarPtr();
    } else if (n == 2) {
      d[0].~VarPtr();
      d[1].~VarPtr();
    }
    size_ = 0;
  }
  // The same for factors on the heap.
  void releaseHeap() noexcept;

  uint32_t size_ = 0;
  uint32_t cap_ = kInPlace;  // above kInPlace: the factors are at heap_
  union {
    alignas(VarPtr) unsigned char local_[kInPlace * sizeof(VarPtr)];
    VarPtr* heap_;
  };
};

// A monomial: a coefficient, a function kind and its variable factors.
// Equal factors always stand next to each other (a power is a run of the
// same variable); multiplyVar keeps it so, and equality and hash rely on it.
class Mono {
 public:
  // No factor.
  Mono(double coef, MFun fun) : fun(fun), coef(coef) {}
  // One factor; an empty pointer is stored as it is.
  Mono(double coef, const VarPtr& var, MFun fun) : fun(fun), coef(coef) { factors.push_back(var); }
  Mono(double coef, VarPtr&& var, MFun fun) : fun(fun), coef(coef) {
    factors.push_back(std::move(var));
  }

  // Same kind, coefficient and factors (the variables shared).
  MonoPtr clone() const;
  // Kind of a, coefficient a * b, a's factors then b's inserted by multiplyVar.
  static MonoPtr product(const Mono& a, const Mono& b);

  // Inserts v after the first equal factor, or appends it.
  void multiplyVar(const VarPtr& v);
  // coef *= other.coef and each of other's factors multiplied in; kind kept.
  void multiply(const Mono& other);
  void scale(double k) noexcept { coef *= k; }
  void addCoef(double v) noexcept { coef += v; }
  void negate() noexcept { coef = -coef; }

  double getCoef() const noexcept { return coef; }
  MFun getFun() const noexcept { return fun; }
  void setFun(uint32_t code) noexcept { fun = static_cast<MFun>(code); }
  std::size_t numVars() const noexcept { return factors.size(); }
  // No bounds test: i must be below numVars().
  VarPtr& getVar(std::size_t i) { return factors[i]; }
  const VarPtr& getVar(std::size_t i) const { return factors[i]; }

  // One factor and kind 0, 1 or 2.
  bool isLinear() const noexcept { return factors.size() == 1 && fun <= MF_IND_ZERO; }

  // The factor multisets of a and b are equal (kind and coefficient ignored).
  static bool sameVars(const Mono& a, const Mono& b);
  // Depends only on the factor multiset.
  uint64_t hash() const;

  std::string toString(int mode) const;

  // The value at the variables' current values (auxiliary variables are
  // valued by their definitions). Indicator marks value 0.
  double value() const;
  double valueAt(int depth) const;

  MFun fun;
  double coef;
  FactorList factors;
};

// A new monomial, as by make_shared, but in a slot of the calling thread's
// monomial pool (a pool of fixed-size slots, see EntityPool). The monomial
// may die on any thread; the pool lives while the thread or any monomial
// from it does. Once the thread is ending, monomials come from the heap.
MonoPtr makeMono(double coef, MFun fun);
MonoPtr makeMono(double coef, const VarPtr& var, MFun fun);
MonoPtr makeMono(double coef, VarPtr&& var, MFun fun);

// The calling thread's monomial pool: null before the thread's first
// monomial, and again once the thread is ending. While it is set, a
// monomial made in it (EntityPool::make) is what makeMono makes, so that a
// caller making monomials by the million can make them without the call.
inline constexpr int kMonoPoolPlace = 0;
inline EntityPool* currentMonoPool() noexcept { return EntityPool::owned(kMonoPoolPlace); }
// currentMonoPool(), made on the thread's first call; null once the thread
// is ending.
EntityPool* threadMonoPool();

// After the calling thread let go of given monomials made one after the
// other (mono one of them), in order: the memory they leave unused in its
// monomial pool goes back to the system (see
// EntityPool::releaseEmptyBlocks). Nothing happens for monomials of no pool.
void releaseMonoMemory(const Mono* mono, std::size_t given) noexcept;

// The written form of a function kind applied to the argument text x;
// "f(" x ")" for kinds without a form of their own.
std::string funText(const std::string& x, uint32_t code);

// 64-bit FNV-1a over the bytes of the words, least significant byte first.
uint64_t fnv1a64(const std::vector<uint64_t>& words);
uint64_t fnv1a64(const uint64_t* words, std::size_t n);

// Whether the coefficient of kind code multiplies the function's value. Only
// such monomials may merge with like ones or drop out at coefficient 0; for
// the others the coefficient is an operand (exponent, comparison value,
// count) or is not used.
constexpr bool coefIsMultiplier(uint32_t code) noexcept {
  constexpr uint64_t kMultipliers =
      (1ull << MF_PRODUCT) | (1ull << MF_EXP) | (1ull << MF_SQRT) | (1ull << MF_LOG10) |
      (1ull << MF_LN) | (1ull << MF_SIN) | (1ull << MF_COS) | (1ull << MF_TAN) |
      (1ull << MF_ASIN) | (1ull << MF_ACOS) | (1ull << MF_ATAN) | (1ull << MF_SINH) |
      (1ull << MF_COSH) | (1ull << MF_TANH) | (1ull << MF_ASINH) | (1ull << MF_ACOSH) |
      (1ull << MF_ATANH) | (1ull << MF_ABS) | (1ull << MF_SGN) | (1ull << MF_RECIP) |
      (1ull << MF_LOG2) | (1ull << MF_LOG1P);
  return code < 64 && ((kMultipliers >> code) & 1u) != 0;
}

// Text of a coefficient: "inf", "-inf", an integer text, or the general format.
std::string coefText(double c);

}  // namespace core
