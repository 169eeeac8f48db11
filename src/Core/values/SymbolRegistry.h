#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Forward.h"

namespace core {

struct MadeSymbol;

// The symbols of one workspace by name, and the scanner's classification of
// names.
class SymbolRegistry {
 public:
  SymbolPtr find(const std::string& name) const;
  // A new symbol under name; an earlier symbol of that name is replaced and
  // lives on only with its other holders.
  SymbolPtr addSymbol(const std::string& name, int32_t type, SetPtr indexSet, uint32_t expected,
                      EntryPtr defaultEntry);
  // Every symbol added from now on keeps p alive as long as it lives (the
  // names its model read).
  void keepWithSymbols(std::shared_ptr<const void> p) noexcept { kept_ = std::move(p); }
  // Gives a name back what it held before a declaration replaced it: the
  // earlier symbol, or nothing.
  void restore(const std::string& name, SymbolPtr previous);
  // 0 for a name that was never registered.
  int32_t nameKind(std::string_view name) const;
  void setNameKind(std::string_view name, int32_t kind);
  // The dumps of every symbol in name order, one directly after the other.
  std::string toString() const;

  const std::map<std::string, SymbolPtr>& symbols() const noexcept { return symbols_; }

 private:
  friend class DeclarationGuard;

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>()(s);
    }
  };

  std::shared_ptr<const void> kept_;
  std::map<std::string, SymbolPtr> symbols_;
  std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> nameKinds_;
  // While a DeclarationGuard is active: every name addSymbol gives a symbol,
  // with what it held before.
  std::vector<MadeSymbol>* made_ = nullptr;
};

// A symbol a declaration made, and what its name held before (null when
// nothing).
struct MadeSymbol {
  SymbolPtr symbol;
  SymbolPtr previous;
};

// A declaration that fails makes nothing: while a guard lives, the symbols
// the registry makes are noted, and unless commit() was called the guard
// gives every name it saw made back what it held before (an earlier symbol,
// or nothing), so the name can be declared again. A guard made while
// another is active leaves the noting to the outer one.
class DeclarationGuard {
 public:
  explicit DeclarationGuard(SymbolRegistry& symbols);
  ~DeclarationGuard();
  DeclarationGuard(const DeclarationGuard&) = delete;
  DeclarationGuard& operator=(const DeclarationGuard&) = delete;
  void commit() noexcept { committed_ = true; }

 private:
  SymbolRegistry& symbols_;
  std::vector<MadeSymbol> made_;
  bool outer_ = false;
  bool committed_ = false;
};

// A declaration whose data repeats a key makes nothing: when a symbol made
// holds two entries of one index, every name made gets back what it held
// before, and the answer is the message of the ValueError the declaration
// raises, naming the key and the symbol. Empty when no key repeats.
std::string undoOnRepeatedKey(SymbolRegistry& symbols, const std::vector<MadeSymbol>& made);

}  // namespace core
