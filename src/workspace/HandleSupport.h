#pragma once
// What the public constraint, objective and variable handles share: their
// checks, their lookups of a symbol's instances and their text form.

#include <cstdint>
#include <string>

#include "Core/Forward.h"

namespace core::handles {

// The words one kind of handle uses in its messages and texts.
struct HandleWords {
  // Symbol types the symbol constructor accepts.
  int32_t symbolType;
  int32_t otherSymbolType;  // -1 when only one is accepted
  // The entry kind the lookups accept.
  int32_t entryKind;
  // TypeError of the symbol constructor and of the lookups.
  const char* wrongType;
  // ValueError of a handle without instance.
  const char* noInstance;
  // The word of toString for a count of one, and for any other count.
  const char* one;
  const char* many;
};

// ValueError "object points to empty entity" when the handle holds nothing.
void checkValid(bool hasSymbol, bool hasInstance);
// Then ValueError "object must be a symbol entity" without a symbol.
void checkSymbol(bool hasSymbol, bool hasInstance);
// Then ValueError words.noInstance without an instance, followed by what
// the symbol holds and how to pick one of its instances.
void checkInstance(const SymbolPtr& symbol, bool hasInstance, const HandleWords& words);

// The symbol constructor's checks: TypeError "symbol is null" for an empty
// pointer, words.wrongType for a symbol of another type.
void checkSymbolType(const SymbolPtr& symbol, const HandleWords& words);
// TypeError "var is null" for an empty instance pointer.
void checkInstancePointer(bool present);
// ValueError "MEMBER: NaN is no WHAT; give a finite number" (or "an
// infinite value") unless value is finite.
void refuseNonFinite(double value, const char* member, const char* what);
// A symbol of dimension 0 (or without index set).
bool isScalarSymbol(const Symbol& symbol);

// The entry of the instance with this index tuple: IndexError "not an entity
// that can be accessed by tuple" without a symbol, "NAME has no instance
// with the index [KEY]" when no entry answers; TypeError words.wrongType for
// an entry of another kind.
EntryPtr entryByTuple(const SymbolPtr& symbol, const Tuple& tuple, const HandleWords& words);
// The entry at a position: IndexError "not an entity that can be accessed by
// index" without a symbol, std::out_of_range at or past the count ("position
// 5 is out of range: x has 3 variables"; a negative position, widened with
// its sign, told as the caller wrote it), TypeError wrongType (the lookup's
// own message) for an entry of another kind.
EntryPtr entryAt(const SymbolPtr& symbol, uint64_t position, const HandleWords& words,
                 const char* wrongType);

// With a symbol its number of entries; 1 for an instance alone; ValueError
// "object points to empty entity" for neither.
uint64_t instanceCount(const SymbolPtr& symbol, bool hasInstance);
// "<Symbol NAME with COUNT WORD>".
std::string symbolText(const std::string& name, uint64_t count, const HandleWords& words);
// "<KIND NAME: TEXT>".
std::string instanceText(const char* kind, const std::string& name, const std::string& text);

// The row of entry, an entry of symbol, is given its index in that family
// (an empty one for a family without index) when it has none yet and
// symbol is its family: the store names the rows of c as c_1, c_2, ...,
// which the model text never does. The list of every row ("_con") and the
// parts the model makes of a row of its own give nothing.
void noteFamilyIndex(const Symbol& symbol, const Entry& entry);
// Gives row its index in its family, found by name among the symbols of
// the model the row belongs to while that model lives (see aboutRow), so
// that a handle's messages name the row as the model text does also after
// the model is gone.
void noteRowIndex(const Cons& row);
// message with the store's name of row replaced by the row as the model
// text states it (`c[1]`, `k["sd"]`, `machine`) when the row knows its
// index in its family, or its family, found by name among the symbols of
// the model the row belongs to while that model lives, gives it (to every
// row of the family without one, so that the family is gone through once);
// unchanged otherwise.
std::string aboutRow(std::string message, const Cons& row);

}  // namespace core::handles
