#pragma once
// The index tuple of the public interface: picks one instance out of an
// indexed constraint, objective or variable.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "qiro/export.h"

namespace core {
class Tuple;
}

namespace qiro {

class Constraint;
class Objective;
class Variable;

// A fixed-length sequence of elements, each a whole number, a real number or
// a text. Copies share their elements: set through one copy shows in all.
class QIRO_EXPORT Tuple {
 public:
  // A whole number (32-bit), a real number or a text.
  using Value = std::variant<int32_t, double, std::string>;

  // One element per value, in order (each as set takes it).
  explicit Tuple(const std::vector<Value>& values);
  // n elements that hold nothing yet (get fails on them until they are set).
  explicit Tuple(uint64_t n);
  // One number element per int, in order.
  explicit Tuple(const std::vector<int>& values);

  Tuple(const Tuple&) = default;
  Tuple(Tuple&&) noexcept = default;
  Tuple& operator=(const Tuple&) = default;
  Tuple& operator=(Tuple&&) noexcept = default;
  ~Tuple() = default;

  bool empty() const;
  uint64_t getSize() const;
  // Element i: an int for a whole number within the 32-bit range, a double
  // for any other number, the text of a text. std::out_of_range outside the
  // tuple (negative positions included); TypeError for an element that holds
  // nothing.
  Value get(int i) const;
  // Element i becomes a new element made from value; std::out_of_range
  // outside the tuple, ValueError for NaN (which equals no index); the
  // tuple is then unchanged.
  void set(int i, const Value& value);
  bool equal(const Tuple& other) const;
  // Shorter tuples order first; then element by element; 0 when equal.
  int compare(const Tuple& other);
  // "(none)" for no element, "(3)" for one, "([1, \"a\"])" for several.
  std::string toString() const;

 private:
  friend class Constraint;
  friend class Objective;
  friend class Variable;
  // A tuple holding exactly these elements (not copied).
  explicit Tuple(std::shared_ptr<core::Tuple> tuple);

  // The variable a tuple of Variable::index came from, which keeps the
  // names of its model (the elements may view them); empty for a tuple
  // made by the caller.
  std::shared_ptr<const void> keep;
  std::shared_ptr<core::Tuple> tuple;
};

}  // namespace qiro
