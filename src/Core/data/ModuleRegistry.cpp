/*
 * Every lookup finds no function and returns null, whatever module and name it is given.
 */
#include "Core/data/ModuleRegistry.h"

namespace core {

BuiltinModuleFunction ModuleRegistry::findFunction(std::string_view, std::string_view) const {
  return nullptr;
}

}  // namespace core
