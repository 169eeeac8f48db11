/*
 * Builds monomials in the calling thread's pool and falls back to the heap once the thread is
 * ending. Each monomial keeps its factors in a small vector with two in-place slots.
 * Multiplication places each factor next to an equal one, so equal factors always form runs;
 * sameVars and hash rely on this to treat a factor list as a multiset. The text form and the
 * numeric value both depend on the function kind: the coefficient multiplies the result, serves as
 * an operand, or is ignored, and the indicator kinds value 0.
 */
#include "Core/algebra/Mono.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/model/EntityPool.h"
#include "Core/model/Var.h"
#include "Core/ThreadOwned.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// The thread's monomial pool. A long body (an objective over every
// variable) fills regions of several MiB, which are backed by huge pages.
using MonoPool = ThreadOwned<EntityPool::ThreadPool<kMonoPoolPlace, true>>;

// The pool, made on the thread's first monomial; null once the thread is
// ending (its thread-local objects are being destroyed, or static objects
// after them on the main thread).
EntityPool* openMonoPool() {
  // A null owner means the thread's owned objects are being torn down, so no pool is returned.
  auto* owner = MonoPool::open();
  return owner ? owner->pool.get() : nullptr;
}

template <class... Args>
MonoPtr pooledMono(Args&&... args) {
  // The pool that is already open is used first, and a pool is opened only on the thread's first
  // monomial. If even that fails, make_shared still makes the monomial while the thread ends.
  EntityPool* pool = currentMonoPool();
  if (!pool && !(pool = openMonoPool())) return std::make_shared<Mono>(std::forward<Args>(args)...);
  return pool->make<Mono>(std::forward<Args>(args)...);
}

}  // namespace

EntityPool* threadMonoPool() {
  EntityPool* pool = currentMonoPool();
  return pool ? pool : openMonoPool();
}

void releaseMonoMemory(const Mono* mono, std::size_t given) noexcept {
  // This never opens a pool; with no current pool, nothing is released.
  if (EntityPool* pool = currentMonoPool()) pool->releaseEmptyBlocks(mono, given);
}

MonoPtr makeMono(double coef, MFun fun) { return pooledMono(coef, fun); }

MonoPtr makeMono(double coef, const VarPtr& var, MFun fun) { return pooledMono(coef, var, fun); }

MonoPtr makeMono(double coef, VarPtr&& var, MFun fun) { return pooledMono(coef, std::move(var), fun); }

MonoPtr Mono::clone() const {
  // Mostly a monomial of one variable: made as one is made, without copying
  // a list of factors.
  if (factors.size() == 1) return pooledMono(coef, factors.front(), fun);
  // With several factors the whole monomial is copied, factor list included, through FactorList's
  // copy constructor.
  return pooledMono(*this);
}

FactorList::FactorList(const FactorList& other) { assign(other.begin(), other.end()); }

FactorList::FactorList(FactorList&& other) noexcept {
  // Heap storage is taken over by pointer. other is left empty with in-place capacity, so its
  // destructor frees nothing.
  if (other.cap_ > kInPlace) {
    heap_ = other.heap_;
    cap_ = other.cap_;
    size_ = other.size_;
    other.cap_ = kInPlace;
    other.size_ = 0;
    return;
  }
  // In-place factors cannot be stolen, so each is moved into this list's own buffer, and clear
  // then destroys other's moved-from pointers.
  for (uint32_t i = 0; i < other.size_; ++i) ::new (static_cast<void*>(local() + i)) VarPtr(std::move(other.local()[i]));
  size_ = other.size_;
  other.clear();
}

FactorList& FactorList::operator=(const FactorList& other) {
  if (this != &other) assign(other.begin(), other.end());
  return *this;
}

FactorList& FactorList::operator=(FactorList&& other) noexcept {
  if (this != &other) {
    // The old factors and any heap block are released first. The move constructor then runs on
    // this same storage and leaves other empty.
    release();
    ::new (static_cast<void*>(this)) FactorList(std::move(other));
  }
  return *this;
}

VarPtr& FactorList::at(std::size_t i) {
  // Shares the bounds test and the error of the const overload.
  return const_cast<VarPtr&>(static_cast<const FactorList&>(*this).at(i));
}

const VarPtr& FactorList::at(std::size_t i) const {
  if (i >= size_)  // the text std::vector gives
    throw std::out_of_range(fmt::format(
        "vector::_M_range_check: __n (which is {}) >= this->size() (which is {})", i, size_));
  return data()[i];
}

void FactorList::reserve(std::size_t n) {
  // Only grows; a smaller n never shrinks the storage.
  if (n > cap_) grow(n);
}

void FactorList::appendGrowing(VarPtr v) {
  // Reached only from emplace_back on a full list, so the capacity doubles: 2 becomes 4, and 4
  // becomes 8.
  grow(2 * static_cast<std::size_t>(cap_));
  ::new (static_cast<void*>(data() + size_)) VarPtr(std::move(v));
  ++size_;
}

void FactorList::grow(std::size_t n) {
  VarPtr* fresh = std::allocator<VarPtr>().allocate(n);
  VarPtr* old = data();
  // Each factor is moved into the new block and its old slot is destroyed.
  for (uint32_t i = 0; i < size_; ++i) {
    ::new (static_cast<void*>(fresh + i)) VarPtr(std::move(old[i]));
    old[i].~VarPtr();
  }
  // The old block is freed only when it was heap storage, because the in-place buffer belongs to
  // the list itself.
  if (cap_ > kInPlace) std::allocator<VarPtr>().deallocate(heap_, cap_);
  heap_ = fresh;
  // From here on cap_ above kInPlace makes data() read heap_, which is why n must exceed kInPlace.
  cap_ = static_cast<uint32_t>(n);
}

FactorList::iterator FactorList::insert(const_iterator pos, const VarPtr& v) {
  const auto at = static_cast<std::size_t>(pos - begin());
  VarPtr keep(v);  // v may be one of the factors
  // The list grows before d is taken, because growing moves the factors to a new block.
  if (size_ == cap_) grow(2 * static_cast<std::size_t>(cap_));
  VarPtr* d = data();
  ::new (static_cast<void*>(d + size_)) VarPtr();
  ++size_;
  std::move_backward(d + at, d + size_ - 1, d + size_);
  d[at] = std::move(keep);
  return d + at;
}

void FactorList::assign(const_iterator first, const_iterator last) {
  const auto n = static_cast<std::size_t>(last - first);
  // A range longer than the capacity is built in a new list with exactly n slots and then moved
  // in.
  if (n > cap_) {
    // first may point into this list: copy before releasing.
    FactorList fresh;
    fresh.grow(n);
    for (const_iterator it = first; it != last; ++it) fresh.emplace_back(*it);
    *this = std::move(fresh);
    return;
  }
  VarPtr* d = data();
  std::size_t i = 0;
  // Slots that already hold a factor are assigned, free slots within the capacity are constructed,
  // and factors beyond n are destroyed. Assigning 1 factor to a list of 3 makes one assignment and
  // two destructions.
  for (; i < n && i < size_; ++i) d[i] = first[i];
  for (; i < n; ++i) ::new (static_cast<void*>(d + i)) VarPtr(first[i]);
  for (std::size_t j = n; j < size_; ++j) d[j].~VarPtr();
  size_ = static_cast<uint32_t>(n);
}

void FactorList::clear() noexcept {
  VarPtr* d = data();
  // The capacity and any heap block are kept; only the factors are destroyed.
  for (uint32_t i = 0; i < size_; ++i) d[i].~VarPtr();
  size_ = 0;
}

void FactorList::releaseHeap() noexcept {
  clear();
  // The list returns to the empty in-place state.
  if (cap_ > kInPlace) std::allocator<VarPtr>().deallocate(heap_, cap_);
  cap_ = kInPlace;
}

bool FactorList::equal(const VarPtr* a, std::size_t na, const VarPtr* b, std::size_t nb) noexcept {
  // Compares the stored pointers, so two lists are equal only when they hold the same variables in
  // the same order.
  return na == nb && std::equal(a, a + na, b);
}

MonoPtr Mono::product(const Mono& a, const Mono& b) {
  // The result takes a's kind; b's kind is not consulted.
  auto r = makeMono(a.coef * b.coef, a.fun);
  // One reservation covers both lists, so the inserts below do not grow the list again.
  r->factors.reserve(a.factors.size() + b.factors.size());
  r->factors.assign(a.factors.begin(), a.factors.end());
  // b's factors go through multiplyVar rather than a plain append, so a factor already in a joins
  // its run: a = [x, y] and b = [x] give [x, x, y].
  for (const auto& v : b.factors) r->multiplyVar(v);
  return r;
}

void Mono::multiplyVar(const VarPtr& v) {
  // Equality here is pointer identity, as shared_ptr comparison gives.
  const auto it = std::find(factors.begin(), factors.end(), v);
  if (it == factors.end()) {
    factors.push_back(v);
  } else {
    // The new factor goes right after the first equal one. Because equal factors are already
    // adjacent, the run stays unbroken: [x, y] times x gives [x, x, y].
    factors.insert(it + 1, v);
  }
}

void Mono::multiply(const Mono& other) {
  coef *= other.coef;
  // Copy first: other may be this monomial.
  const FactorList more = other.factors;
  // Each insert keeps the runs adjacent, so the result still suits sameVars and hash.
  for (const auto& v : more) multiplyVar(v);
}

bool Mono::sameVars(const Mono& a, const Mono& b) {
  const std::size_t n = a.factors.size();
  if (n != b.factors.size()) return false;
  // With one factor each, a direct comparison is enough.
  if (n == 1) return a.factors[0] == b.factors[0];
  std::size_t i = 0;
  // Walks a run by run. Each run's variable must first appear in b at the start of an equally long
  // stretch. For a = [x, x, y] and b = [y, x, x], the x run of 2 is found at b[1] and the y run at
  // b[0], so the result is true.
  while (i < n) {
    const Var* v = a.factors[i].get();
    std::size_t run = 1;
    while (i + run < n && a.factors[i + run].get() == v) ++run;
    std::size_t j = 0;
    while (j < n && b.factors[j].get() != v) ++j;
    // The variable is missing from b, or too few slots remain after its first place in b to hold
    // the run.
    if (j == n || n - j < run) return false;
    for (std::size_t k = 0; k < run; ++k)
      if (b.factors[j + k].get() != v) return false;
    i += run;
  }
  return true;
}

uint64_t fnv1a64(const uint64_t* words, std::size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (std::size_t i = 0; i < n; ++i) {
    const uint64_t w = words[i];
    // Each word is fed low byte first, eight bytes per word.
    for (int byte = 0; byte < 8; ++byte) {
      h ^= (w >> (8 * byte)) & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

uint64_t fnv1a64(const std::vector<uint64_t>& words) { return fnv1a64(words.data(), words.size()); }

uint64_t Mono::hash() const {
  // The factor addresses in order; a short list is sorted on the stack.
  constexpr std::size_t kOnStack = 8;
  const std::size_t n = factors.size();
  const auto word = [this](std::size_t i) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(factors[i].get()));
  };
  // A single address needs no sorting.
  if (n == 1) {
    const uint64_t w = word(0);
    return fnv1a64(&w, 1);
  }
  if (n <= kOnStack) {
    uint64_t words[kOnStack];
    for (std::size_t i = 0; i < n; ++i) words[i] = word(i);
    // Sorting makes the hash independent of factor order, so lists with the same multiset hash
    // alike.
    std::sort(words, words + n);
    return fnv1a64(words, n);
  }
  // Longer lists are sorted in a heap vector instead of on the stack.
  std::vector<uint64_t> words;
  words.reserve(n);
  for (std::size_t i = 0; i < n; ++i) words.push_back(word(i));
  std::sort(words.begin(), words.end());
  return fnv1a64(words);
}

std::string funText(const std::string& x, uint32_t code) {
  const char* prefix = nullptr;
  const char* suffix = ")";
  switch (code) {
    case MF_EXP: prefix = "e^("; break;
    case MF_SQRT: prefix = "sqrt("; break;
    case MF_LOG10: prefix = "log10("; break;
    case MF_LN: prefix = "ln("; break;
    case MF_SIN: prefix = "sin("; break;
    case MF_COS: prefix = "cos("; break;
    case MF_TAN: prefix = "tan("; break;
    case MF_ASIN: prefix = "asin("; break;
    case MF_ACOS: prefix = "acos("; break;
    case MF_ATAN:
    // Both arctangent kinds print as atan(; for MF_ATAN2, toString adds the coefficient inside,
    // giving atan(x, c).
    case MF_ATAN2: prefix = "atan("; break;
    case MF_SINH: prefix = "sinh("; break;
    case MF_COSH: prefix = "cosh("; break;
    case MF_TANH: prefix = "tanh("; break;
    case MF_ASINH: prefix = "asinh("; break;
    case MF_ACOSH: prefix = "acosh("; break;
    case MF_ATANH: prefix = "atanh("; break;
    case MF_ABS: prefix = "|"; suffix = "|"; break;
    case MF_SGN: prefix = "sgn("; break;
    case MF_RECIP: prefix = "1/("; break;
    case MF_MIN: prefix = "min("; break;
    case MF_MAX: prefix = "max("; break;
    case MF_LOG2: prefix = "log2("; break;
    // Printed as ln(x + 1).
    case MF_LOG1P: prefix = "ln("; suffix = " + 1)"; break;
    // Kinds without a case here, such as the comparisons and the logical kinds, print as f(...).
    default: prefix = "f("; break;
  }
  return prefix + x + suffix;
}

std::string coefText(double c) {
  // DBL_MAX and -DBL_MAX print as infinities.
  if (c == DBL_MAX) return "inf";
  if (c == -DBL_MAX) return "-inf";
  constexpr double kTwo63 = 9223372036854775808.0;
  // Whole values within the int64 range print without a decimal point, so 3.0 gives 3. Values such
  // as 2.5 and 1e20 fall through to {:g}, giving 2.5 and 1e+20.
  if (c >= -kTwo63 && c < kTwo63 && static_cast<double>(static_cast<int64_t>(c)) == c)
    return fmt::format("{:d}", static_cast<int64_t>(c));
  return fmt::format("{:g}", c);
}

namespace {

// A null factor prints as nothing, and the join in toString then leaves out its '*'.
std::string factorText(const VarPtr& v, int mode) { return v ? v->toString(mode) : std::string(); }

bool isOperandKind(uint32_t code) {
  // The kinds whose coefficient toString writes inside the function's parentheses.
  return code == MF_ATAN2 || (code >= MF_LT && code <= MF_NE) || code == MF_COUNT ||
         code == MF_NUMBEROF;
}

}  // namespace

std::string Mono::toString(int mode) const {
  const std::size_t n = factors.size();
  // One factor, coefficient 1 and mode 1: the factor's text alone.
  if (n <= 1 && coef == 1.0 && mode == 1) return factorText(factors.at(0), 1);

  // The caller's mode is kept only for a lone factor with coefficient 1; otherwise the factors
  // print in mode 3.
  const int factorMode = (n <= 1 && coef == 1.0) ? mode : 3;
  // For printing, a coefficient within 1e-15 of 1 counts as 1.
  const bool isOne = std::fabs(coef - 1.0) < 1e-15;
  // A sum keeps its parentheses where it is multiplied, or negated; a
  // function's own parentheses enclose a single factor.
  const bool grouped = n > 1 || (fun == MF_PRODUCT && !isOne);
  std::string body;
  for (std::size_t i = 0; i < n; ++i) {
    std::string t = grouped && factors[i] ? factors[i]->factorText()
                                          : factorText(factors[i], factorMode);
    // No '*' is written next to an empty piece.
    if (i > 0 && !body.empty() && !t.empty()) body += '*';
    body += t;
  }

  const bool isMinusOne = std::fabs(coef + 1.0) < 1e-15;
  // A coefficient of -1 prints as a bare minus only for products; other kinds fall through to the
  // cases below.
  if (isMinusOne && fun == MF_PRODUCT) return "-" + body;
  if (isOne) {
    // A power with exponent 1 also drops the exponent and prints as its body.
    if (fun == MF_PRODUCT || fun == MF_POW || fun == MF_SGNPOW) return body;
    return funText(body, fun);
  }
  if (fun == MF_PRODUCT) return coefText(coef) + "*" + body;
  // For example, x*y with exponent 2 prints as (x*y)^2.
  if (fun == MF_POW || fun == MF_SGNPOW) return "(" + body + ")^" + coefText(coef);
  // A function kind with a coefficient other than 1: an operand goes inside
  // the parentheses, a multiplier in front.
  if (isOperandKind(fun)) return funText(body + ", " + coefText(coef), fun);
  // A coefficient that is neither a multiplier nor an operand is not printed: MF_OR with
  // coefficient 5 on x*y prints as f(x*y).
  if (!coefIsMultiplier(fun)) return funText(body, fun);
  // A multiplier kind prints the coefficient in front: 2 with MF_SIN on x gives 2*sin(x).
  return coefText(coef) + "*" + funText(body, fun);
}

// Depth starts at 0 and is passed one level deeper to each variable.
double Mono::value() const { return valueAt(0); }

double Mono::valueAt(int depth) const {
  // Indicator marks have no value of their own.
  if (fun == MF_IND_ONE || fun == MF_IND_ZERO) return 0.0;
  const std::size_t n = factors.size();
  std::vector<double> xs;
  xs.reserve(n);
  for (const auto& v : factors) {
    // A null factor raises ValueError instead of being read.
    if (!v) throw Exception(ValueError, "monomial has an empty variable factor");
    xs.push_back(v->valueAt(depth + 1));
  }
  // Most kinds act on the product p. The min, max, or, and, count and numberof kinds use the
  // individual values in xs instead.
  double p = 1.0;
  for (double x : xs) p *= x;
  const double c = coef;
  switch (fun) {
    case MF_PRODUCT: return c * p;
    case MF_EXP: return c * std::exp(p);
    case MF_SQRT: return c * std::sqrt(p);
    case MF_LOG10: return c * std::log10(p);
    case MF_LN: return c * std::log(p);
    case MF_SIN: return c * std::sin(p);
    case MF_COS: return c * std::cos(p);
    case MF_TAN: return c * std::tan(p);
    case MF_ASIN: return c * std::asin(p);
    case MF_ACOS: return c * std::acos(p);
    case MF_ATAN: return c * std::atan(p);
    // The coefficient is the second atan2 argument, not a multiplier.
    case MF_ATAN2: return std::atan2(p, c);
    case MF_SINH: return c * std::sinh(p);
    case MF_COSH: return c * std::cosh(p);
    case MF_TANH: return c * std::tanh(p);
    case MF_ASINH: return c * std::asinh(p);
    case MF_ACOSH: return c * std::acosh(p);
    case MF_ATANH: return c * std::atanh(p);
    case MF_ABS: return c * std::fabs(p);
    case MF_SGN: return c * static_cast<double>((p > 0) - (p < 0));
    case MF_POW: return std::pow(p, c);
    // The sign of the product times its magnitude raised to c: p = -8 and c = 1/3 give about -2.
    case MF_SGNPOW: return static_cast<double>((p > 0) - (p < 0)) * std::pow(std::fabs(p), c);
    case MF_RECIP: return c / p;
    // The coefficient is unused, and no factors give 0.
    case MF_MIN: return n == 0 ? 0.0 : *std::min_element(xs.begin(), xs.end());
    case MF_MAX: return n == 0 ? 0.0 : *std::max_element(xs.begin(), xs.end());
    // Comparisons test the product against the coefficient and yield 1 or 0.
    case MF_LT: return p < c ? 1.0 : 0.0;
    case MF_LE: return p <= c ? 1.0 : 0.0;
    case MF_EQ: return p == c ? 1.0 : 0.0;
    case MF_GE: return p >= c ? 1.0 : 0.0;
    case MF_GT: return p > c ? 1.0 : 0.0;
    case MF_NE: return p != c ? 1.0 : 0.0;
    case MF_OR: return std::any_of(xs.begin(), xs.end(), [](double x) { return x != 0.0; }) ? 1.0 : 0.0;
    case MF_AND: return std::all_of(xs.begin(), xs.end(), [](double x) { return x != 0.0; }) ? 1.0 : 0.0;
    case MF_NOT: return p == 0.0 ? 1.0 : 0.0;
    case MF_COUNT:
      return static_cast<double>(std::count_if(xs.begin(), xs.end(), [](double x) { return x != 0.0; }));
    // For example, factor values [2, 2, 3, 2] give 2.
    case MF_NUMBEROF:
      // How many of the later factors equal the first.
      return n == 0 ? 0.0
                    : static_cast<double>(std::count(xs.begin() + 1, xs.end(), xs.front()));
    case MF_LOG2: return c * std::log2(p);
    case MF_LOG1P: return c * std::log1p(p);
    default:
      // Any other code, including one stored through setFun, raises ValueError.
      throw Exception(ValueError, fmt::format("unknown function kind {} in a monomial",
                                              static_cast<uint32_t>(fun)));
  }
}

}  // namespace core
