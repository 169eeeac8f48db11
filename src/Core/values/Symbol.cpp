#include "Core/values/Symbol.h"

#include "Core/values/Exception.h"

namespace core {

std::string Symbol::toString(int) const { throw Exception(NotImplementedError, "symbol text"); }

}  // namespace core
