#pragma once
#include <any>
#include <memory>
#include <string_view>

#include "Core/Forward.h"

namespace core {

class HIRNode;
template <class T>
class HIRNodeList;

// A function of a built-in module: takes the call's arguments, returns what
// it made (empty when nothing).
using BuiltinModuleFunction = std::any (*)(const HIRNodeList<std::shared_ptr<HIRNode>>& args);

// The built-in function modules of a parser state. No module is registered
// yet, so no function is found.
class ModuleRegistry {
 public:
  // The function of that name: with a module name, that module's; with an
  // empty one, the first module's that knows it. Null when none knows it.
  BuiltinModuleFunction findFunction(std::string_view module, std::string_view name) const;
};

}  // namespace core
