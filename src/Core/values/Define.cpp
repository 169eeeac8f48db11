#include "Core/values/Define.h"

namespace core {

std::shared_ptr<Define> DefineManager::add(std::string_view name, int32_t kind) {
  auto define = std::make_shared<Define>(name, kind);
  defines_.insert_or_assign(std::string(name), define);
  return define;
}

std::shared_ptr<Define> DefineManager::find(std::string_view name) const {
  auto it = defines_.find(name);
  return it == defines_.end() ? nullptr : it->second;
}

}  // namespace core
