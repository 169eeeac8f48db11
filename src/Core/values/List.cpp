#include "Core/values/List.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "Core/algebra/Shape.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// The pointer an item holds in alternative K; a wrong alternative or an
// empty pointer raises std::bad_variant_access.
template <std::size_t K>
const std::variant_alternative_t<K, ListItem>& held(const ListItem& item) {
  const auto& p = std::get<K>(item);
  if (!p) throw std::bad_variant_access();
  return p;
}

// The position an index element names: its number truncated toward zero,
// taken as unsigned so that negative positions fail the checked access too.
std::size_t positionOf(const ElemPtr& e) {
  const double x = e->getNumber();
  // NaN and values beyond 64 bits name no position.
  const int64_t p = x > -9.2e18 && x < 9.2e18 ? static_cast<int64_t>(x) : -1;
  return static_cast<std::size_t>(p);
}

std::size_t toIndex(int32_t i) { return static_cast<std::size_t>(static_cast<int64_t>(i)); }

// The first list down the nesting whose kind is not "lists".
const List& innermostFirst(const List& list) {
  const List* current = &list;
  while (current->kind == List::Lists) current = held<4>(current->List::Base::at(0)).get();
  return *current;
}

[[noreturn]] void invalidItemKind(std::size_t i, int32_t k) {
  throw Exception(ValueError, fmt::format("list item {} has the invalid kind {}", i, k));
}

void gatherLeaves(const List& list, List& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int32_t k = list.itemKinds.at(i);
    switch (k) {
      case List::Elems:
      case List::Tuples:
      case List::Entries:
        out.push_back(list[i]);
        out.pushKind(k);
        break;
      case List::Lists:
        gatherLeaves(*held<4>(list[i]), out);
        break;
      default:
        invalidItemKind(i, k);
    }
  }
}

constexpr const char* kUnsupportedBlock =
    "Partitioned-matrix combine error: only support numeric or variable expression.";
constexpr const char* kDimTooHigh = "Partitioned-matrix combine error: dim of sub-matrix should <= 2.";
constexpr const char* kShapeMismatch = "Partitioned-matrix combine error: shapes are not match.";

[[noreturn]] void combineError(const char* line, const char* message) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  throw Exception(RuntimeError, message);
}

}  // namespace

ListPtr List::fromElem(const ElemPtr& elem) {
  auto list = std::make_shared<List>();
  list->add(Elems, copyElem(*elem));
  return list;
}

ListPtr List::fromTuple(const TuplePtr& tuple) {
  auto list = std::make_shared<List>();
  list->add(Tuples, makeTuple(*tuple));
  return list;
}

ListPtr List::fromEntry(const EntryPtr& entry) {
  auto list = std::make_shared<List>();
  list->add(Entries, entry);
  return list;
}

ListPtr List::fromList(const ListPtr& nested) {
  auto list = std::make_shared<List>();
  list->add(Lists, nested);
  return list;
}

void List::add(int32_t k, const Item& item) {
  kind = k;
  push_back(item);
  itemKinds.push_back(k);
}

void List::reverse() {
  std::reverse(Base::begin(), Base::end());
  std::reverse(itemKinds.begin(), itemKinds.end());
}

List::Item List::nextItem(Cursor& cursor) const {
  if (cursor == cend()) return Item();
  return *cursor++;
}

ElemPtr List::nextElem(Cursor& cursor) const {
  const Item item = nextItem(cursor);
  return item.index() == Elems ? std::get<Elems>(item) : ElemPtr();
}

TuplePtr List::nextTuple(Cursor& cursor) const {
  const Item item = nextItem(cursor);
  return item.index() == Tuples ? std::get<Tuples>(item) : TuplePtr();
}

EntryPtr List::nextEntry(Cursor& cursor) const {
  const Item item = nextItem(cursor);
  return item.index() == Entries ? std::get<Entries>(item) : EntryPtr();
}

ListPtr List::nextList(Cursor& cursor) const {
  const Item item = nextItem(cursor);
  return item.index() == Lists ? std::get<Lists>(item) : ListPtr();
}

ListPtr List::subList(int32_t i) const {
  const Item& item = Base::at(toIndex(i));
  if (kind != Lists) return ListPtr();
  return held<4>(item);
}

// With n indices:
//  - n = 0: (the list's kind, the none item);
//  - n = 1 on a list holding exactly one row: the item at that position of
//    the row (a single bracketed row is indexed inside);
//  - otherwise each index steps one level down while the level holds lists;
//    indices left over at a level of leaves give (0, the none item).
std::pair<int32_t, List::Item> List::at(const TuplePtr& index) const {
  const std::size_t n = index ? index->elems().size() : 0;
  if (n == 0) return {kind, Item()};
  const auto& positions = index->elems();
  if (n == 1 && size() == 1 && kind == Lists) {
    const ListPtr row = subList(0);
    return {row->kind, row->Base::at(positionOf(positions[0]))};
  }
  const List* current = this;
  for (std::size_t i = 0;; ++i) {
    const Item& item = current->Base::at(positionOf(positions[i]));
    if (current->kind == Lists) {
      const ListPtr& nested = held<4>(item);
      if (i + 1 == n) return {Lists, item};
      current = nested.get();
    } else {
      if (i + 1 < n) return {NoKind, Item()};
      return {current->kind, item};
    }
  }
}

std::vector<uint64_t> List::shape() const {
  std::vector<uint64_t> extents{size()};
  const List* current = this;
  while (current->kind == Lists) {
    current = held<4>(current->Base::at(0)).get();
    extents.push_back(current->size());
  }
  return extents;
}

ListPtr List::flatten() const {
  auto out = std::make_shared<List>();
  if (kind == Lists) out->kind = innermostFirst(*this).kind;
  gatherLeaves(*this, *out);
  return out;
}

std::string List::toString(bool quote) const {
  std::string text;
  for (std::size_t i = 0; i < size(); ++i) {
    const int32_t k = itemKinds.at(i);
    if (i > 0) text += ' ';
    const Item& item = (*this)[i];
    switch (k) {
      case Elems:
        text += held<1>(item)->toString(quote);
        break;
      case Tuples:
        text += held<2>(item)->toString(0, false);
        break;
      case Entries:
        text += held<3>(item)->toString(0);
        break;
      case Lists:
        if (i > 0) text += ';';
        text += held<4>(item)->toString(quote);
        break;
      default:
        invalidItemKind(i, k);
    }
  }
  return text;
}

// Each item gives the shape of one block: a number or term (1), a nested list
// its own combined shape (rows, columns). Blocks of matrix form 1 are stacked
// and must agree in their columns; any other list places them side by side,
// and they must agree in their rows. A block of one extent e is one row of e
// columns.
ShapePtr partitionedMatrixShape(const List& list) {
  std::vector<std::vector<uint64_t>> blocks;
  for (std::size_t i = 0; i < list.size(); ++i) {
    switch (list.itemKinds.at(i)) {
      case List::Elems: {
        const ElemPtr& e = held<1>(list[i]);
        switch (e->kind()) {
          case Elem::Number:
          case Elem::TermVal:
            blocks.push_back({1});
            break;
          case Elem::Tensor: {
            const TermMatrixPtr& m = e->getTensor();
            if (!m || !m->shape) combineError(kUnsupportedBlock, "Partitioned-matrix combine error.");
            std::vector<uint64_t> dims = m->shape->dims;
            if (dims.size() > 2) combineError(kDimTooHigh, "Partitioned-matrix combine error.");
            // A tensor of no extents holds one cell, like a number.
            if (dims.empty()) dims = {1};
            blocks.push_back(std::move(dims));
            break;
          }
          default:
            combineError(kUnsupportedBlock, "Partitioned-matrix combine error.");
        }
        break;
      }
      case List::Tuples:
      case List::Entries:
        combineError(kUnsupportedBlock, "Partitioned-matrix combine error.");
      case List::Lists:
        blocks.push_back(partitionedMatrixShape(*held<4>(list[i]))->dims);
        break;
      default:
        break;  // not a block
    }
  }

  uint64_t rows = 0;
  uint64_t columns = 0;
  if (list.matrixForm == 1) {
    for (const auto& b : blocks) {
      const uint64_t blockRows = b.size() == 1 ? 1 : b[0];
      const uint64_t blockColumns = b.size() == 1 ? b[0] : b[1];
      if (columns != 0 && blockColumns != columns)
        combineError(kShapeMismatch, "Partitioned-matrix combine error");
      columns = blockColumns;
      rows += blockRows;
    }
  } else {
    for (const auto& b : blocks) {
      if (b.size() == 1) {
        if (rows > 1) combineError(kShapeMismatch, "Partitioned-matrix combine error");
        rows = 1;
        columns += b[0];
      } else {
        if (rows != 0 && b[0] != rows)
          combineError(kShapeMismatch, "Partitioned-matrix combine error");
        rows = b[0];
        columns += b[1];
      }
    }
  }
  return makeShape({rows, columns});
}

}  // namespace core
