/*
 * Keeps the workspace's defines in a name-ordered map of shared Define objects; remove and
 * takeBodies detach bodies and parameters from the Define objects and hand the bodies back.
 */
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

std::shared_ptr<CodeNode> DefineManager::remove(const std::shared_ptr<Define>& define) {
  if (!define) return nullptr;
  auto it = defines_.find(define->name());
  // Erases only when the map still holds this very define, so a later define registered under the
  // same name stays registered.
  if (it != defines_.end() && it->second == define) defines_.erase(it);
  std::shared_ptr<CodeNode> body = define->body();
  define->setParams(nullptr);
  define->setBody(nullptr);
  return body;
}

std::vector<std::shared_ptr<CodeNode>> DefineManager::takeBodies() {
  std::vector<std::shared_ptr<CodeNode>> bodies;
  for (auto& [name, define] : defines_) {
    if (define->body()) bodies.push_back(define->body());
    define->setParams(nullptr);
    define->setBody(nullptr);
  }
  return bodies;
}

}  // namespace core
