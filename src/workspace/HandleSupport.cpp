#include "workspace/HandleSupport.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

#include "Core/interp/DerefInstr.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"

namespace core::handles {

void checkValid(bool hasSymbol, bool hasInstance) {
  if (!hasSymbol && !hasInstance) throw Exception(ValueError, "object points to empty entity");
}

void checkSymbol(bool hasSymbol, bool hasInstance) {
  checkValid(hasSymbol, hasInstance);
  if (!hasSymbol) throw Exception(ValueError, "object must be a symbol entity");
}

void checkInstance(const SymbolPtr& symbol, bool hasInstance, const HandleWords& words) {
  checkValid(symbol != nullptr, hasInstance);
  if (hasInstance) return;
  const std::string name(symbol->name());
  const std::size_t count = symbol->entries().size();
  const auto lower = [](std::string word) {
    word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    return word;
  };
  const std::string word = lower(count == 1 ? words.one : words.many);
  if (count == 0)
    throw Exception(ValueError, fmt::format("{}: `{}` holds no {}", words.noInstance, name,
                                            lower(words.many)));
  throw Exception(ValueError,
                  fmt::format("{}: `{}` is indexed and holds {} {}; pick one by position or by "
                              "index ({}[0] or {}.find(key) in Python, get(0) or get(Tuple) in "
                              "C++)",
                              words.noInstance, name, count, word, name, name));
}

void checkSymbolType(const SymbolPtr& symbol, const HandleWords& words) {
  if (!symbol) throw Exception(TypeError, "symbol is null");
  const int32_t type = symbol->type();
  if (type != words.symbolType && type != words.otherSymbolType)
    throw Exception(TypeError, words.wrongType);
}

void checkInstancePointer(bool present) {
  if (!present) throw Exception(TypeError, "var is null");
}

void refuseNonFinite(double value, const char* member, const char* what) {
  if (!std::isfinite(value))
    throw Exception(ValueError, std::string(member) + ": " +
                                    (std::isnan(value) ? "NaN" : "an infinite value") + " is no " +
                                    what + "; give a finite number");
}

bool isScalarSymbol(const Symbol& symbol) {
  return !symbol.indexSet() || symbol.indexSet()->dimension == 0;
}

namespace {

const EntryPtr& ofKind(const EntryPtr& entry, int32_t kind, const char* wrongType) {
  if (entry->kind() != kind) throw Exception(TypeError, wrongType);
  return entry;
}

}  // namespace

namespace {

// An index as model text writes it: [7], ["a", 2].
std::string indexText(const Tuple& tuple) {
  std::string text = "[";
  for (std::size_t i = 0; i < tuple.elems().size(); ++i) {
    if (i > 0) text += ", ";
    const ElemPtr& elem = tuple.elems()[i];
    text += elem ? keyText(*elem, true) : std::string("none");
  }
  return text + "]";
}

}  // namespace

EntryPtr entryByTuple(const SymbolPtr& symbol, const Tuple& tuple, const HandleWords& words) {
  if (!symbol) throw Exception(IndexError, "not an entity that can be accessed by tuple");
  const EntryPtr entry = symbol->getEntry(tuple);
  if (!entry)
    throw Exception(IndexError, fmt::format("{} has no instance with the index {}",
                                            symbol->name(), indexText(tuple)));
  return ofKind(entry, words.entryKind, words.wrongType);
}

EntryPtr entryAt(const SymbolPtr& symbol, uint64_t position, const HandleWords& words,
                 const char* wrongType) {
  if (!symbol) throw Exception(IndexError, "not an entity that can be accessed by index");
  const auto& entries = symbol->entries();
  // std::out_of_range as vector::at throws it (Python's IndexError), with
  // the symbol and its count.
  if (position >= entries.size()) {
    std::string word = entries.size() == 1 ? words.one : words.many;
    word[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])));
    // A negative position reaches here widened with its sign: it is told as
    // the caller wrote it.
    throw std::out_of_range(fmt::format("position {} is out of range: {} has {} {}",
                                        static_cast<int64_t>(position), symbol->name(),
                                        entries.size(), word));
  }
  return ofKind(entries[position], words.entryKind, wrongType);
}

uint64_t instanceCount(const SymbolPtr& symbol, bool hasInstance) {
  if (symbol) return symbol->entries().size();
  if (hasInstance) return 1;
  throw Exception(ValueError, "object points to empty entity");
}

std::string symbolText(const std::string& name, uint64_t count, const HandleWords& words) {
  return fmt::format("<Symbol {} with {} {}>", name, count, count == 1 ? words.one : words.many);
}

std::string instanceText(const char* kind, const std::string& name, const std::string& text) {
  return fmt::format("<{} {}: {}>", kind, name, text);
}

namespace {

// Whether stored is the store's name of a row of family: the family, "_"
// and the row's number.
bool isRowOf(std::string_view stored, std::string_view family) {
  if (stored.size() <= family.size() + 1 || !stored.starts_with(family) ||
      stored[family.size()] != '_')
    return false;
  for (const char c : stored.substr(family.size() + 1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Gives row index (an empty one for none) as its index in family, when it
// has none yet and the store names it as a row of family. The index only
// serves messages: it is set on a row the caller holds as const.
void setFamilyIndex(const Cons& row, std::string_view family, const TuplePtr& index) {
  if (row.indexTuple || !isRowOf(row.name, family)) return;
  const_cast<Cons&>(row).indexTuple = index ? index : Tuple::ofSize(0);
}

}  // namespace

void noteFamilyIndex(const Symbol& symbol, const Entry& entry) {
  if (entry.kind() != ConstraintType) return;
  if (const ConsPtr& cons = entry.getCons()) setFamilyIndex(*cons, symbol.name(), entry.index());
}

namespace {

// The family of row, by the store's name of the row, gives every row of
// its own without an index the row's index.
void noteIndexByFamily(const Cons& row) {
  const std::shared_ptr<const SymbolRegistry> symbols = ModelStore::symbolsOf(row);
  if (!symbols) return;
  const std::size_t cut = row.name.rfind('_');
  if (cut == std::string::npos || cut == 0) return;
  const std::string family = row.name.substr(0, cut);
  if (!isRowOf(row.name, family)) return;
  const SymbolPtr symbol = symbols->find(family);
  if (!symbol || symbol->type() != ConstraintType) return;
  // A family on a grid gives its rows' indexes without making an entry for
  // each; one kept compactly by its rows' own indexes has them set.
  symbol->visitConsIndices(
      [&](const Cons& member, const TuplePtr& index) { setFamilyIndex(member, family, index); });
}

}  // namespace

void noteRowIndex(const Cons& row) {
  if (!row.indexTuple) noteIndexByFamily(row);
}

std::string aboutRow(std::string message, const Cons& row) {
  noteRowIndex(row);
  if (!row.indexTuple) return message;
  return withStatedName(std::move(message), row.name, row.indexTuple);
}

}  // namespace core::handles
