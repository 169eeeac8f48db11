#pragma once
// Texts of a workspace's symbols for comparisons in tests.

#include <fmt/format.h>

#include <string>

#include "Core/algebra/Shape.h"
#include "Core/values/Entry.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace testsupport {

// The entries of a symbol in entry order as "[index]=value" joined by
// blanks, numbers in the "{:g}" form and texts quoted; "none" when there is
// no such symbol.
inline std::string entryList(core::Workspace& ws, const char* name) {
  const core::SymbolPtr symbol = ws.symbols().find(name);
  if (!symbol) return "none";
  std::string out;
  for (const core::EntryPtr& e : symbol->entries()) {
    if (!out.empty()) out += ' ';
    out += e->index()->toString(1, true) + "=" +
           (e->kind() == core::NumberType ? fmt::format("{:g}", e->getNumber())
                                          : "\"" + e->getString() + "\"");
  }
  return out;
}

// The symbol's shape as "(2,3)"; "-" without one.
inline std::string shapeText(core::Workspace& ws, const char* name) {
  const core::SymbolPtr symbol = ws.symbols().find(name);
  return symbol && symbol->shape() ? core::extentsText(*symbol->shape()) : "-";
}

}  // namespace testsupport
