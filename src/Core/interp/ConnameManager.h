#pragma once
#include <cstdint>
#include <string>

#include "Core/Forward.h"

namespace core {

// Names the constraints of a family: the family c gives c_1, c_2, ... in
// the order they are made. A statement without a family name passes "_",
// which becomes a fresh anonymous family.
class ConnameManager {
 public:
  // Empties the last and the current name; the counters stay.
  void reset();
  void nextIndex() noexcept { ++counter_; }
  // The family name in force.
  std::string name() const { return current_; }
  // The current name, "_" and the counter; also kept as the last name.
  std::string makeName();
  // Opens the family: "_" becomes "_QIRO_ANON_CONS_<n>", the counter
  // restarts at 1. Answers whether the family's first member name is still
  // free in the store.
  bool makeAnonName(const ModelStore& store, const std::string& family);

  int32_t counter() const noexcept { return counter_; }
  const std::string& lastName() const noexcept { return last_; }
  int32_t anonymousCounter() const noexcept { return anonCounter_; }

 private:
  int32_t counter_ = 1;
  std::string last_;
  std::string current_;
  // The length of current_ and "_" at the start of last_ when makeName
  // made last_ from current_ (0 when not, or not since current_ changed).
  std::size_t stem_ = 0;
  int32_t anonCounter_ = 0;
};

}  // namespace core
