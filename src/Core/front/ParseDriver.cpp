/*
 * Runs one parse of the input: a scanner over the stream and a parser, both bound to this parser
 * state.
 */
#include <istream>

#include "Core/front/BaseParser.h"
#include "Core/front/Parser.h"
#include "Core/front/Scanner.h"

namespace core {

int BaseParser::runGrammar(std::istream& input, std::size_t length) {
  Scanner scanner(input, *this, length);
  Parser parser(scanner, *this);
  parser.set_debug_level(debugLevel());
  return parser.parse();
}

}  // namespace core
