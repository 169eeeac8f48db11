#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Core/Forward.h"
#include "Core/values/SymbolType.h"

namespace core {

// The value of one instance of a symbol: its index tuple, a kind (a
// SymbolType code) and a value. Always made by the make functions below, so
// it is owned by a shared pointer; it keeps no link to itself (one entry per
// instance of every symbol: 16 bytes each), so whoever shares it needs that
// pointer. The kind and the index never change; the value only through
// setNumber.
class Entry {
 public:
  // The alternatives the value can hold (alternative()): 0 none, 1 number,
  // 2 text, 3 set, 4 variable, 5 constraint, 6 objective, 7 list.
  enum Alternative : uint8_t {
    NoValue = 0, NumberValue = 1, TextValue = 2, SetValue = 3, VarValue = 4, ConsValue = 5,
    ObjValue = 6, ListValue = 7,
  };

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
  // As above, keeping index itself whoever else holds it.
  struct SharedIndex {};
  Entry(SharedIndex, TuplePtr index, const VarPtr& var);
  Entry(SharedIndex, TuplePtr index, const ConsPtr& cons);
  Entry(const TuplePtr& index, const ObjPtr& obj);           // kind 12
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry();

  int32_t kind() const noexcept { return kind_; }
  // The kind name of the entry's kind ("number", "set", "var", ...).
  std::string kindName() const;
  const TuplePtr& index() const noexcept { return index_; }
  int32_t alternative() const noexcept { return alternative_; }

  // Typed getters: the wrong alternative throws std::bad_variant_access.
  double& getNumber() { return holding(NumberValue).number; }
  std::string& getString() { return *holding(TextValue).text; }
  SetPtr& getSet() { return holding(SetValue).set; }
  VarPtr& getVar() { return holding(VarValue).var; }
  ConsPtr& getCons() { return holding(ConsValue).cons; }
  ObjPtr& getObj() { return holding(ObjValue).obj; }
  ListPtr& getList() { return holding(ListValue).list; }
  const double& getNumber() const { return holding(NumberValue).number; }
  const std::string& getString() const { return *holding(TextValue).text; }
  const SetPtr& getSet() const { return holding(SetValue).set; }
  const VarPtr& getVar() const { return holding(VarValue).var; }
  const ConsPtr& getCons() const { return holding(ConsValue).cons; }
  const ObjPtr& getObj() const { return holding(ObjValue).obj; }
  const ListPtr& getList() const { return holding(ListValue).list; }

  // A hint to fetch the object a variable entry refers to into the cache.
  void prefetchValue() const noexcept {
    if (alternative_ == VarValue) __builtin_prefetch(value_.var.get());
  }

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
  // The value, tagged by alternative_: a tagged union rather than a
  // std::variant, so that an entry takes 40 bytes instead of 64; the text is
  // held through a pointer for the same reason.
  union Value {
    double number;
    std::string* text;
    SetPtr set;
    VarPtr var;
    ConsPtr cons;
    ObjPtr obj;
    ListPtr list;
    Value() noexcept : number(0.0) {}
    ~Value() {}
  };

  // The value when it holds alternative a; otherwise the exception that
  // std::get raises for a wrong alternative.
  Value& holding(Alternative a) {
    if (alternative_ != a) [[unlikely]]
      wrongAlternative();
    return value_;
  }
  const Value& holding(Alternative a) const {
    if (alternative_ != a) [[unlikely]]
      wrongAlternative();
    return value_;
  }
  [[noreturn]] static void wrongAlternative();
  // Destroys the value; alternative_ becomes NoValue.
  void clearValue() noexcept;

  TuplePtr index_;
  Value value_;
  int32_t kind_;
  Alternative alternative_ = NoValue;
};

EntryPtr makeNumberEntry(const TuplePtr& index, double number);
EntryPtr makeStringEntry(const TuplePtr& index, const std::string& text);
EntryPtr makeSetEntry(const TuplePtr& index, const SetPtr& set);
EntryPtr makeVarEntry(const TuplePtr& index, const VarPtr& var);
EntryPtr makeVarEntry(TuplePtr&& index, const VarPtr& var);
EntryPtr makeConsEntry(const TuplePtr& index, const ConsPtr& cons);
EntryPtr makeConsEntry(TuplePtr&& index, const ConsPtr& cons);
EntryPtr makeObjEntry(const TuplePtr& index, const ObjPtr& obj);
// Entries that keep index itself (never empty), shared with whoever holds it.
EntryPtr makeSharedIndexVarEntry(const TuplePtr& index, const VarPtr& var);
EntryPtr makeSharedIndexConsEntry(const TuplePtr& index, const ConsPtr& cons);
// The index tuple an entry made from index given up keeps (makeVarEntry,
// makeConsEntry): index itself when nothing else holds it, else a copy.
TuplePtr entryIndexTaken(TuplePtr&& index);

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
