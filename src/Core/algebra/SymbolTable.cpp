/*
 * Holds named code values in a tree of scopes, each with a parent index. Scope 0 is the root and
 * is present from construction. Lookups start from the current scope and walk toward the root.
 * Assignment rebinds a name where it is found, or else binds it in the current scope. Every change
 * takes a new global generation number.
 */
#include "Core/algebra/SymbolTable.h"

#include <atomic>

namespace core {

namespace {

std::string_view keyOf(std::string_view name) {
  // Everything from the first NUL on is ignored, so "a\0b" and "a" are the same key.
  const auto nul = name.find('\0');
  return nul == std::string_view::npos ? name : name.substr(0, nul);
}

}  // namespace

SymbolTable::SymbolTable() : scopes_(1) {}

uint64_t SymbolTable::newGeneration() noexcept {
  // Tables of different workspaces may change on different threads.
  static std::atomic<uint64_t> last{0};
  // Adding 1 makes the first generation 1, so a generation from this function is never 0.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

SymbolTable::Found SymbolTable::findNamedValue(std::string_view name) const {
  const std::string_view key = keyOf(name);
  int64_t s = current_;
  for (;;) {
    // at() throws for a scope index outside the table.
    const Scope& scope = scopes_.at(static_cast<std::size_t>(s));
    const auto it = scope.values.find(key);
    if (it != scope.values.end()) return {it->second, s};
    if (s == 0) return {};
    s = scope.parent;
  }
}

bool SymbolTable::assignNamedValue(std::string_view name, const std::shared_ptr<CodeNode>& value) {
  const std::string_view key = keyOf(name);
  const Found found = findNamedValue(key);
  // A binding whose value is null counts as not found, so the name is bound in the current scope.
  const int64_t s = found.value ? found.scope : current_;
  generation_ = newGeneration();
  scopes_.at(static_cast<std::size_t>(s)).values.insert_or_assign(std::string(key), value);
  return true;
}

std::vector<std::shared_ptr<CodeNode>> SymbolTable::takeNamedValues() {
  std::vector<std::shared_ptr<CodeNode>> nodes;
  generation_ = newGeneration();
  for (Scope& scope : scopes_) {
    // The nodes are moved out and every scope is emptied, but the scopes themselves stay.
    for (auto& [name, node] : scope.values) nodes.push_back(std::move(node));
    scope.values.clear();
  }
  return nodes;
}

}  // namespace core
