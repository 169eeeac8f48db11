#pragma once
#include <string>

#include "Core/Forward.h"

namespace core {

// Opens a constraint family on the parser state's name manager for as long
// as it lives: when active, construction makes the family current (the name
// "_" becomes a fresh anonymous family) and restarts its counter at 1;
// destruction, also while an exception unwinds, empties the names.
class ConnameScope {
 public:
  ConnameScope(BaseParser* parser, const std::string& family, bool active = true);
  ~ConnameScope();
  ConnameScope(const ConnameScope&) = delete;
  ConnameScope& operator=(const ConnameScope&) = delete;

  // Whether the family's first member name was still free in the model when
  // the scope opened it; 0 for an inactive scope.
  int freeFlag() const noexcept { return free_; }
  bool active() const noexcept { return active_; }

 private:
  int free_ = 0;
  BaseParser* parser_;
  bool active_;
};

}  // namespace core
