/*
 * Builds and prints the entries of symbols: each Entry pairs an index tuple with one value held in
 * a hand-managed union, whose alternative_ tag tells clearValue which member to destroy.
 * Constructors copy the index, take it when the caller hands over its only reference, or keep the
 * given pointer as it is (SharedIndex). The make functions place entries in the thread's entry
 * pool when there is one, and the aux functions name, register and wrap auxiliary variables of a
 * ModelStore.
 */
#include "Core/values/Entry.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "Core/model/Bound.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/EntryPool.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

TuplePtr indexCopy(const TuplePtr& index) {
  // A null index becomes an empty tuple, so entries built through here always have an index_ that
  // toString can ask for its size.
  return index ? makeTuple(*index) : Tuple::ofSize(0);
}

// index itself when the caller gives up the only reference to it, as no one
// else can change it then; else a copy.
TuplePtr indexTaken(TuplePtr&& index) {
  if (index && index.use_count() == 1) return std::move(index);
  return indexCopy(index);
}

// The bare number text: "%f" as the C locale writes it (whatever locale
// the host set), then the trailing zeros, then the trailing points removed
// (2.5, 3, 100; 1e-7 gives 0).
std::string plainNumber(double x) {
  // 328 bytes hold the longest fixed text with six decimals: a sign, the 309 integer digits of the
  // largest double, the point and six digits.
  char buffer[328];
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, x,
                                         std::chars_format::fixed, 6)
                               .ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// An entry made from args in a slot of the thread's entry pool (from the
// heap once the thread is ending).
template <class... Args>
EntryPtr pooledEntry(Args&&... args) {
  if (EntityPool* pool = threadEntryPool()) return pool->make<Entry>(std::forward<Args>(args)...);
  return std::make_shared<Entry>(std::forward<Args>(args)...);
}

}  // namespace

Entry::Entry(const TuplePtr& index, double number)
    : index_(indexCopy(index)), kind_(NumberType), alternative_(NumberValue) {
  value_.number = number;
}

Entry::Entry(const TuplePtr& index, const std::string& text)
    : index_(indexCopy(index)), kind_(StringType) {
  value_.text = new std::string(text);
  alternative_ = TextValue;
}

Entry::Entry(const TuplePtr& index, const SetPtr& set)
    : index_(indexCopy(index)), kind_(SetType), alternative_(SetValue) {
  // The union member holds no object yet, so the pointer is built in place; clearValue ends it
  // with an explicit destructor call.
  new (&value_.set) SetPtr(set);
}

Entry::Entry(const TuplePtr& index, const VarPtr& var)
    : index_(indexCopy(index)), kind_(VarType), alternative_(VarValue) {
  new (&value_.var) VarPtr(var);
}

Entry::Entry(const TuplePtr& index, const ConsPtr& cons)
    : index_(indexCopy(index)), kind_(ConstraintType), alternative_(ConsValue) {
  new (&value_.cons) ConsPtr(cons);
}

Entry::Entry(TuplePtr&& index, const VarPtr& var)
    : index_(indexTaken(std::move(index))), kind_(VarType), alternative_(VarValue) {
  new (&value_.var) VarPtr(var);
}

Entry::Entry(TuplePtr&& index, const ConsPtr& cons)
    : index_(indexTaken(std::move(index))), kind_(ConstraintType), alternative_(ConsValue) {
  new (&value_.cons) ConsPtr(cons);
}

// The given tuple pointer is kept without a copy, so the index is shared with every other holder
// of that pointer.
Entry::Entry(SharedIndex, TuplePtr index, const VarPtr& var)
    : index_(std::move(index)), kind_(VarType), alternative_(VarValue) {
  new (&value_.var) VarPtr(var);
}

Entry::Entry(SharedIndex, TuplePtr index, const ConsPtr& cons)
    : index_(std::move(index)), kind_(ConstraintType), alternative_(ConsValue) {
  new (&value_.cons) ConsPtr(cons);
}

Entry::Entry(const TuplePtr& index, const ObjPtr& obj)
    : index_(indexCopy(index)), kind_(ObjectiveType), alternative_(ObjValue) {
  new (&value_.obj) ObjPtr(obj);
}

Entry::~Entry() { clearValue(); }

// Reading the bool of a variant that holds monostate makes std::get throw std::bad_variant_access,
// the exception Elem's readers throw for a wrong alternative; the abort is never reached when that
// throw happens.
void Entry::wrongAlternative() {
  // The very exception (and text) of std::get asked for an alternative that
  // a variant does not hold.
  std::variant<std::monostate, bool> none;
  (void)std::get<1>(none);
  std::abort();
}

// Number values need no cleanup; setting NoValue afterwards keeps a later call, such as the
// destructor after setNumber, from destroying the same member twice.
void Entry::clearValue() noexcept {
  switch (alternative_) {
    case TextValue:
      delete value_.text;
      break;
    case SetValue:
      value_.set.~SetPtr();
      break;
    case VarValue:
      value_.var.~VarPtr();
      break;
    case ConsValue:
      value_.cons.~ConsPtr();
      break;
    case ObjValue:
      value_.obj.~ObjPtr();
      break;
    case ListValue:
      value_.list.~ListPtr();
      break;
    default:
      break;
  }
  alternative_ = NoValue;
}

std::string Entry::kindName() const { return symbolKindName(kind_); }

int Entry::compareIndex(const Tuple& t) const { return Tuple::compare(*index_, t); }

void Entry::setNumber(double x) {
  // Switching from another alternative frees it first, e.g. a text entry's string is deleted
  // before the number is stored.
  if (alternative_ != NumberValue) clearValue();
  value_.number = x;
  alternative_ = NumberValue;
}

std::string Entry::toString(int32_t mode) const {
  // Modes 1 and 2 prefix the index, mode 1 as "index -> value" and mode 2 as "index: value"; an
  // entry with an empty index prints its value alone.
  if (mode == 1 || mode == 2) {
    std::string text;
    if (index_->size() > 0)
      text = mode == 1 ? index_->toString(1, true) + " -> " : index_->toString(0, false) + ": ";
    switch (kind_) {
      case NumberType:
        // The general format keeps six significant digits, so 1234567 prints as 1.23457e+06 here
        // but as 1234567 in the bare modes through plainNumber.
        return text + fmt::format("{:g}", getNumber());
      case StringType:
        return text + "\"" + unescapeString(getString()) + "\"";
      case SetType:
        return text + getSet()->toString(1);
      case VarType: {
        const Var& var = *getVar();
        // A variable defined by a term prints as its definition alone.
        if (var.vclass == Var::Auxiliary) text.clear();
        return text + var.toString(mode);
      }
      case ConstraintType:
        return text + getCons()->toString();
      case ObjectiveType:
        return text + getObj()->toString();
      default:
        throw Exception(NotImplementedError, "this type does not implement the printing operation");
    }
  }
  // Any other mode prints the bare value; an objective or unknown kind yields "Entry-ERR" instead
  // of throwing.
  switch (kind_) {
    case NumberType:
      return plainNumber(getNumber());
    case StringType:
      return getString();
    case SetType:
      return getSet()->toString(1);
    case VarType:
      return getVar()->toString(mode);
    case ConstraintType:
      return getCons()->toString();
    default:
      return "Entry-ERR";
  }
}

EntryPtr makeNumberEntry(const TuplePtr& index, double number) {
  return pooledEntry(index, number);
}

EntryPtr makeStringEntry(const TuplePtr& index, const std::string& text) {
  return pooledEntry(index, text);
}

EntryPtr makeSetEntry(const TuplePtr& index, const SetPtr& set) {
  return pooledEntry(index, set);
}

EntryPtr makeVarEntry(const TuplePtr& index, const VarPtr& var) {
  return pooledEntry(index, var);
}

EntryPtr makeVarEntry(TuplePtr&& index, const VarPtr& var) {
  return pooledEntry(std::move(index), var);
}

EntryPtr makeConsEntry(const TuplePtr& index, const ConsPtr& cons) {
  return pooledEntry(index, cons);
}

EntryPtr makeConsEntry(TuplePtr&& index, const ConsPtr& cons) {
  return pooledEntry(std::move(index), cons);
}

EntryPtr makeObjEntry(const TuplePtr& index, const ObjPtr& obj) {
  return pooledEntry(index, obj);
}

EntryPtr makeSharedIndexVarEntry(const TuplePtr& index, const VarPtr& var) {
  return pooledEntry(Entry::SharedIndex{}, index, var);
}

EntryPtr makeSharedIndexConsEntry(const TuplePtr& index, const ConsPtr& cons) {
  return pooledEntry(Entry::SharedIndex{}, index, cons);
}

// Hands the index on without a copy when the caller's reference is its only one, else a copy, the
// same choice the index-taking constructors make.
TuplePtr entryIndexTaken(TuplePtr&& index) { return indexTaken(std::move(index)); }

namespace {

// Names the next auxiliary variable of the store, advances the counter, then
// adds the variable; the name is handed back too.
VarPtr newAuxVar(ModelStore& store, const std::string& base, const char* suffix, int32_t vclass,
                 const Bound& lower, const Bound& upper, std::string& name) {
  // The counter is read before nextAuxVar advances it, so each call gets its own number: base "x",
  // suffix "ub" and counter 3 give "@@xub_3".
  name = fmt::format("@@{}{}_{:d}", base, suffix ? suffix : "", store.auxVarCounter());
  store.nextAuxVar();
  return store.addVar(name, vclass, lower, upper, 0, 0);
}

EntryPtr auxEntry(const std::string& name, const VarPtr& var) {
  // The entry's index is a one-element tuple holding the name without its two leading characters,
  // "xub_3" for "@@xub_3".
  return makeVarEntry(Tuple::fromElems({makeStringElem(name.substr(2))}), var);
}

}  // namespace

EntryPtr createAuxVarEntry(ModelStore& store, const std::string& base, const char* suffix,
                           int32_t vclass, const Bound& lower, const Bound& upper, VarPtr& var) {
  std::string name;
  var = newAuxVar(store, base, suffix, vclass, lower, upper, name);
  return auxEntry(name, var);
}

EntryPtr makeAuxVarEntry(ModelStore& store, const char* base, const char* suffix, int32_t vclass,
                         const Bound& lower, const Bound& upper) {
  std::string name;
  // A null base counts as an empty one, giving names such as "@@ub_4".
  const VarPtr var = newAuxVar(store, base ? base : "", suffix, vclass, lower, upper, name);
  return auxEntry(name, var);
}

// Names and registers the variable like the entry makers but builds no entry; the variable comes
// back through var.
void makeAuxVar(ModelStore& store, const std::string& base, const char* suffix, int32_t vclass,
                const Bound& lower, const Bound& upper, VarPtr& var) {
  std::string name;
  var = newAuxVar(store, base, suffix, vclass, lower, upper, name);
}

}  // namespace core
