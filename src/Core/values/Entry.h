#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "Core/Forward.h"
#include "Core/values/SymbolType.h"

namespace core {

// The value of one instance of a symbol: its index tuple, a kind (a
// SymbolType code) and a value. Always made by the make functions below, so
// it is owned by a shared pointer and can hand out shared pointers to itself.
// The kind and the index never change; the value only through setNumber.
class Entry : public std::enable_shared_from_this<Entry> {
 public:
  // Alternatives: 0 none, 1 number, 2 text, 3 set, 4 variable, 5 constraint,
  // 6 objective, 7 list.
  using Value = std::variant<std::monostate, double, std::string, SetPtr, VarPtr, ConsPtr, ObjPtr,
                             ListPtr>;

  // Each constructor keeps a new tuple sharing the elements of index (a
  // missing index counts as the empty tuple).
  Entry(const TuplePtr& index, double number);                // kind 1
  Entry(const TuplePtr& index, const std::string& text);     // kind 2
  Entry(const TuplePtr& index, const SetPtr& set);           // kind 3
  Entry(const TuplePtr& index, const VarPtr& var);           // kind 6
  Entry(const TuplePtr& index, const ConsPtr& cons);         // kind 11
  // As above, but each keeps index itself when nothing else holds it.
  Entry(TuplePtr&& index, const VarPtr& var);
  Entry(TuplePtr&& index, const ConsPtr& cons);
  Entry(const TuplePtr& index, const ObjPtr& obj);           // kind 12
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  int32_t kind() const noexcept { return kind_; }
  // The kind name of the entry's kind ("number", "set", "var", ...).
  std::string kindName() const;
  const TuplePtr& index() const noexcept { return index_; }
  const Value& value() const noexcept { return value_; }

  // Typed getters: the wrong alternative throws std::bad_variant_access.
  double& getNumber() { return std::get<1>(value_); }
  std::string& getString() { return std::get<2>(value_); }
  SetPtr& getSet() { return std::get<3>(value_); }
  VarPtr& getVar() { return std::get<4>(value_); }
  ConsPtr& getCons() { return std::get<5>(value_); }
  ObjPtr& getObj() { return std::get<6>(value_); }
  ListPtr& getList() { return std::get<7>(value_); }
  const double& getNumber() const { return std::get<1>(value_); }
  const std::string& getString() const { return std::get<2>(value_); }
  const SetPtr& getSet() const { return std::get<3>(value_); }
  const VarPtr& getVar() const { return std::get<4>(value_); }
  const ConsPtr& getCons() const { return std::get<5>(value_); }
  const ObjPtr& getObj() const { return std::get<6>(value_); }
  const ListPtr& getList() const { return std::get<7>(value_); }

  // Tuple::compare of this entry's index with t.
  int compareIndex(const Tuple& t) const;

  // The value becomes the number x, whatever it held; the kind stays.
  void setNumber(double x);

  // Modes 1 and 2: the index text (mode 1 bracketed and quoted, then " -> ";
  // mode 2 plain, then ": "; nothing for the empty index) followed by the
  // value's text. Other modes: the bare value (numbers through "%f" without
  // trailing zeros), "Entry-ERR" for kinds without such a text.
  std::string toString(int32_t mode) const;

 private:
  TuplePtr index_;
  int32_t kind_;
  Value value_;
};

EntryPtr makeNumberEntry(const TuplePtr& index, double number);
EntryPtr makeStringEntry(const TuplePtr& index, const std::string& text);
EntryPtr makeSetEntry(const TuplePtr& index, const SetPtr& set);
EntryPtr makeVarEntry(const TuplePtr& index, const VarPtr& var);
EntryPtr makeVarEntry(TuplePtr&& index, const VarPtr& var);
EntryPtr makeConsEntry(const TuplePtr& index, const ConsPtr& cons);
EntryPtr makeConsEntry(TuplePtr&& index, const ConsPtr& cons);
EntryPtr makeObjEntry(const TuplePtr& index, const ObjPtr& obj);

// Auxiliary variables of the reformulations, named "@@" + base + suffix + "_"
// + the store's auxiliary-variable counter, which each call advances (also
// when the creation then fails). The variable is added to the store with the
// class and bounds given, priority 0 and start value 0.
//
// The variable, handed back through var, and a variable entry whose index is
// the one string element of the name without its leading "@@".
EntryPtr createAuxVarEntry(ModelStore& store, const std::string& base, const char* suffix,
                           int32_t vclass, const Bound& lower, const Bound& upper, VarPtr& var);
// The same entry, without handing back the variable.
EntryPtr makeAuxVarEntry(ModelStore& store, const char* base, const char* suffix, int32_t vclass,
                         const Bound& lower, const Bound& upper);
// The variable only, handed back through var.
void makeAuxVar(ModelStore& store, const std::string& base, const char* suffix, int32_t vclass,
                const Bound& lower, const Bound& upper, VarPtr& var);

}  // namespace core
