#include "Core/algebra/TermMatrix.h"

#include "Core/values/Exception.h"

namespace core {

std::string TermMatrix::toString() const {
  throw Exception(NotImplementedError, "tensor text");
}

TermMatrixPtr cloneTermMatrix(const TermMatrixPtr&) {
  throw Exception(NotImplementedError, "tensor copy");
}

}  // namespace core
