#include "Core/pyomo/PyomoGen.h"

namespace core {

void PyomoGen::translate(const CodeNodePtr&) {}

int PyomoGen::output(std::ostream&) { return 0; }

}  // namespace core
