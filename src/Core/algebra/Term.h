#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// A constant plus a list of shared monomials over variables.
class Term {
 public:
  // A deep copy: every monomial copied, variables shared.
  TermPtr clone() const;
  uint32_t hash() const;
  std::string toString(int mode, bool flag) const;
};

// Sum (modulo 2^32) of the hashes of the terms; 0 for none.
uint32_t hashTerms(const std::vector<TermPtr>& terms);

}  // namespace core
