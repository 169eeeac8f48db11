#pragma once
#include <memory>

#include "Core/Forward.h"
#include "Core/algebra/SymbolTable.h"
#include "Core/interp/ConnameManager.h"
#include "Core/values/Define.h"
#include "Core/values/LocalManager.h"

namespace core {

class Stmt;

// The parser and interpreter state of a workspace, made with the workspace
// and living as long as it: the named values (one scope), the local
// bindings, the defines, the constraint names, and the addresses of the
// workspace and of its model store. Every code node keeps a plain pointer to
// the parser state that made it.
class BaseParser : public SymbolTable, public LocalManager, public DefineManager {
 public:
  BaseParser(ModelStore* store, Workspace* workspace);
  ~BaseParser() override;
  BaseParser(const BaseParser&) = delete;
  BaseParser& operator=(const BaseParser&) = delete;

  ConnameManager& connames() noexcept { return connames_; }
  const ConnameManager& connames() const noexcept { return connames_; }
  ModelStore* store() const noexcept { return store_; }
  Workspace* workspace() const noexcept { return workspace_; }

  // The statement chunk being parsed; every node made meanwhile keeps it.
  std::shared_ptr<Stmt> currentStatement;

 private:
  ConnameManager connames_;
  ModelStore* store_;
  Workspace* workspace_;
};

}  // namespace core
