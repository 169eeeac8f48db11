#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Forward.h"

namespace core {

// One item of a list: nothing, an element, a tuple, an entry or a nested
// list; the alternative index is the item kind. Copying an item shares its
// object.
using ListItem = std::variant<std::monostate, ElemPtr, TuplePtr, EntryPtr, ListPtr>;

// Values addressed by a tuple of positions.
class Indexable {
 public:
  // (kind of what was found, the item); kind 0 with the none item when the
  // tuple reaches past the nesting.
  virtual std::pair<int32_t, ListItem> at(const TuplePtr& index) const = 0;
  virtual ~Indexable() = default;
};

// The value of list literals and of the list-building instructions: an
// ordered sequence of items, each an element, a tuple, an entry or a nested
// list (a row of a matrix literal). Handlers use the item vector directly
// (size, element access, iterators, push_back); an item appended that way
// needs its kind pushed with pushKind.
//
// Positions read from index elements are the numbers truncated toward zero;
// every position is checked with the vector's checked access, so a bad
// position raises std::out_of_range. An item that does not hold what its kind
// promises raises std::bad_variant_access.
class List : public std::vector<ListItem>, private Indexable {
 public:
  using Item = ListItem;
  using Base = std::vector<ListItem>;
  // A cursor is a position in the item sequence: start it at cbegin().
  using Cursor = Base::const_iterator;
  using Base::at;

  // What the list (or an item) holds.
  enum Kind : int32_t { NoKind = 0, Elems = 1, Tuples = 2, Entries = 3, Lists = 4 };

  // Builders: a new list holding one item.
  // A deep copy of the element.
  static ListPtr fromElem(const ElemPtr& elem);
  // A new tuple over the same elements.
  static ListPtr fromTuple(const TuplePtr& tuple);
  // The entry itself, shared.
  static ListPtr fromEntry(const EntryPtr& entry);
  // The list itself, shared.
  static ListPtr fromList(const ListPtr& list);

  // kind := k; the item (sharing its object) and k are appended.
  void add(int32_t k, const Item& item);
  // Appends k to the item kinds only.
  void pushKind(int32_t k) { itemKinds.push_back(k); }
  // Reverses the items and the item kinds in place.
  void reverse();

  bool isElemList() const noexcept { return kind == Elems; }
  bool isTupleList() const noexcept { return kind == Tuples; }
  bool isEntryList() const noexcept { return kind == Entries; }
  bool isListList() const noexcept { return kind == Lists; }

  // The item at the cursor, moving the cursor on; at the end the none item,
  // and the cursor stays.
  Item nextItem(Cursor& cursor) const;
  // nextItem, then the pointer the item holds when it is of the asked kind,
  // an empty pointer otherwise (the cursor moves on either way).
  ElemPtr nextElem(Cursor& cursor) const;
  TuplePtr nextTuple(Cursor& cursor) const;
  EntryPtr nextEntry(Cursor& cursor) const;
  ListPtr nextList(Cursor& cursor) const;

  // The nested list at position i of a list of lists; an empty pointer for a
  // list of another kind. i is checked first.
  ListPtr subList(int32_t i) const;
  // Walks the index positions down the nesting (see List.cpp).
  std::pair<int32_t, Item> at(const TuplePtr& index) const override;
  // The item count, then the item count of each first nested list down the
  // nesting. Rows of unequal length are not noticed.
  std::vector<uint64_t> shape() const;
  // The leaves of all nested lists, depth-first in item order, with their
  // item kinds. Its kind is that of the first innermost list for a list of
  // lists, 0 otherwise.
  ListPtr flatten() const;
  // The item texts joined by one blank; a nested list other than the first
  // is preceded by ";".
  std::string toString(bool quote = false) const;

  // What the list holds as a whole (Kind).
  int32_t kind = NoKind;
  // The kind of each item, in item order.
  std::vector<int32_t> itemKinds;
  // How a matrix literal was written: 0 for every list except the list of its
  // rows, 1 for rows separated by ";", 2 for a single row.
  int32_t matrixForm = 0;
};

// The rows and columns of a block-matrix literal whose blocks are numbers,
// terms or block rows. Failures print a line on standard output and raise
// RuntimeError.
ShapePtr partitionedMatrixShape(const List& list);
inline ShapePtr partitionedMatrixShape(const ListPtr& list) { return partitionedMatrixShape(*list); }

}  // namespace core
