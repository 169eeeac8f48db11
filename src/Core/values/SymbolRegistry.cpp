/*
 * Keeps symbols by name, a new symbol replacing the one its name held. While an outermost
 * DeclarationGuard lives, each symbol made is recorded with what its name held before, so an
 * uncommitted declaration, or data with a repeated key, puts the earlier symbols back, latest
 * first. Names also map to kind codes, kept apart from the symbols.
 */
#include "Core/values/SymbolRegistry.h"

#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

namespace core {

SymbolPtr SymbolRegistry::find(const std::string& name) const {
  auto it = symbols_.find(name);
  return it == symbols_.end() ? nullptr : it->second;
}

SymbolPtr SymbolRegistry::addSymbol(const std::string& name, int32_t type, SetPtr indexSet,
                                    uint32_t expected, EntryPtr defaultEntry) {
  auto symbol =
      std::make_shared<Symbol>(name, type, std::move(indexSet), expected, std::move(defaultEntry));
  // The symbol shares kept_, so the names it may view live as long as it does.
  if (kept_) symbol->keep(kept_);
  auto [it, added] = symbols_.try_emplace(name, symbol);
  // Records the old symbol before the next line overwrites it; null means the name was new, so
  // restore erases it.
  if (made_) made_->push_back({symbol, added ? nullptr : it->second});
  if (!added) it->second = symbol;
  return symbol;
}

DeclarationGuard::DeclarationGuard(SymbolRegistry& symbols) : symbols_(symbols) {
  // A nested guard records into the outer guard's list; only the outermost one undoes or commits.
  if (symbols.made_ != nullptr) return;
  symbols.made_ = &made_;
  outer_ = true;
}

DeclarationGuard::~DeclarationGuard() {
  if (!outer_) return;
  symbols_.made_ = nullptr;
  if (committed_) return;
  // Latest first, so that a name made twice gets what it held first.
  for (auto undo = made_.rbegin(); undo != made_.rend(); ++undo)
    symbols_.restore(undo->symbol->name(), undo->previous);
}

void SymbolRegistry::restore(const std::string& name, SymbolPtr previous) {
  if (previous) {
    symbols_.insert_or_assign(name, std::move(previous));
  } else {
    symbols_.erase(name);
  }
}

// Empty when no made symbol has a repeated index; otherwise every made symbol is undone and the
// message names the first such symbol and its key.
std::string undoOnRepeatedKey(SymbolRegistry& symbols, const std::vector<MadeSymbol>& made) {
  for (const MadeSymbol& m : made) {
    if (!m.symbol->repeatedIndex()) [[likely]]
      continue;
    const TuplePtr key = m.symbol->firstRepeatedIndex();
    // Latest first, so that a name made twice gets what it held first.
    for (auto undo = made.rbegin(); undo != made.rend(); ++undo)
      symbols.restore(undo->symbol->name(), undo->previous);
    return "repeated key " + (key ? key->toString(0) : std::string("?")) + " in the data of " +
           m.symbol->name();
  }
  return {};
}

int32_t SymbolRegistry::nameKind(std::string_view name) const {
  auto it = nameKinds_.find(name);
  // 0 for a name never given a kind.
  return it == nameKinds_.end() ? 0 : it->second;
}

void SymbolRegistry::setNameKind(std::string_view name, int32_t kind) {
  auto it = nameKinds_.find(name);
  if (it == nameKinds_.end()) {
    nameKinds_.emplace(std::string(name), kind);
  } else {
    it->second = kind;
  }
}

std::string SymbolRegistry::toString() const {
  std::string out;
  for (const auto& [name, symbol] : symbols_) out += symbol->toString(1);
  return out;
}

}  // namespace core
