#include "Core/algebra/Mono.h"

#include "Core/values/Exception.h"

namespace core {

bool Mono::sameVars(const Mono&, const Mono&) {
  throw Exception(NotImplementedError, "monomial comparison");
}

uint64_t Mono::hash() const { throw Exception(NotImplementedError, "monomial hash"); }

}  // namespace core
