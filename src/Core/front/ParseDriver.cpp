#include <istream>

#include "Core/front/BaseParser.h"
#include "Core/values/Exception.h"

namespace core {

int BaseParser::runGrammar(std::istream&) {
  throw Exception(NotImplementedError, "the parser of the model language is not built yet");
}

}  // namespace core
