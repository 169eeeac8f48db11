#include "Core/algebra/Term.h"

#include "Core/values/Exception.h"

namespace core {

TermPtr Term::clone() const { throw Exception(NotImplementedError, "term copy"); }

uint32_t Term::hash() const { throw Exception(NotImplementedError, "term hash"); }

std::string Term::toString(int, bool) const { throw Exception(NotImplementedError, "term text"); }

uint32_t hashTerms(const std::vector<TermPtr>& terms) {
  uint32_t sum = 0;
  for (const auto& t : terms) sum += t->hash();
  return sum;
}

}  // namespace core
