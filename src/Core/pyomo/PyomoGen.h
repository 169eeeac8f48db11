#pragma once
#include <ostream>

#include "Core/Forward.h"

namespace core {

// The generator of Pyomo scripts, one per parser state. The statements are
// not translated yet: translate and output do nothing.
class PyomoGen {
 public:
  explicit PyomoGen(BaseParser* parser) : parser_(parser) {}

  // Adds the Pyomo text of one statement.
  void translate(const CodeNodePtr& root);
  // Writes the script collected so far; returns 0.
  int output(std::ostream& out);

 private:
  BaseParser* parser_;
};

}  // namespace core
