#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The values that assignments bind to bare names, as the evaluated code
// nodes, in scopes. The parser state makes it with one scope (index 0, its
// own parent) and nothing adds scopes, so every name lives in scope 0. The
// nodes are shared with the code trees that produced them.
class SymbolTable {
 public:
  struct Found {
    std::shared_ptr<CodeNode> value;
    int64_t scope = 0;
  };

  SymbolTable();

  // The node bound to name in the current scope or an enclosing one, with
  // the scope that holds it; (empty, 0) when the name is unbound. The name
  // ends at its first NUL when it holds one.
  Found findNamedValue(std::string_view name) const;
  // Binds name to value where it is already bound (replacing the node),
  // otherwise in the current scope. Always true.
  bool assignNamedValue(std::string_view name, const std::shared_ptr<CodeNode>& value);

  // Empties every scope and hands out the nodes that were bound.
  std::vector<std::shared_ptr<CodeNode>> takeNamedValues();

  int64_t currentScope() const noexcept { return current_; }
  std::size_t scopeCount() const noexcept { return scopes_.size(); }

  // Changes whenever a binding may have changed (every assignment, the
  // emptying of the scopes), and differs between any two tables: a reader
  // that found a name's node when the generation was g finds the same node
  // again while generation() is still g.
  uint64_t generation() const noexcept { return generation_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>()(s);
    }
  };
  struct Scope {
    std::unordered_map<std::string, std::shared_ptr<CodeNode>, Hash, std::equal_to<>> values;
    int64_t parent = 0;
  };

  // A generation no table has had yet.
  static uint64_t newGeneration() noexcept;

  int64_t current_ = 0;
  std::vector<Scope> scopes_;
  uint64_t generation_ = newGeneration();
};

}  // namespace core
