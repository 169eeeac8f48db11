#include "Core/interp/TupleInstr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/ArithInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/InstrSupport.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetFactory.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// The most entries a subset or power-set list may have.
constexpr uint64_t kMaxSubsets = uint64_t{1} << 24;

// One item of a list with its kind.
struct Item {
  int32_t kind;
  List::Item item;
};

// The list item of a node's value; TypeError "unsupported type" at the list
// node for a kind that lists do not hold.
Item toItem(const CodeNode& listNode, const CodeNode& value) {
  switch (value.kind()) {
    case NumberKind:
      return {List::Elems, makeNumberElem(std::get<NumberKind>(value.value))};
    case StringKind:
      return {List::Elems, makeStringElem(std::get<StringKind>(value.value))};
    case NameKind:
      return {List::Elems, makeNameElem(std::get<NameKind>(value.value))};
    case TermKind:
      return {List::Elems, makeTermElem(std::get<TermKind>(value.value))};
    case BoolKind:
      return {List::Elems, std::make_shared<Elem>(std::get<BoolKind>(value.value))};
    case ListKind:
      return {List::Lists, std::get<ListKind>(value.value)};
    case SymbolKind:
      return {List::Elems, makeSymbolElem(std::get<SymbolKind>(value.value))};
    case TermMatrixKind:
      return {List::Elems, makeTensorElem(std::get<TermMatrixKind>(value.value))};
    default:
      listNode.fail(TypeError, "unsupported type");
  }
}

// The matrix form of an element list: rows joined by ";" (1), a single row
// (2), or an ordinary list (0).
void markMatrixForm(const CodeNode& node, List& list) {
  list.matrixForm = node.rowJoin ? 1 : node.rowMark ? 2 : 0;
}

// A list of the items in order; its kind is that of the last item.
ListPtr listOf(std::vector<Item>& items) {
  auto list = std::make_shared<List>();
  list->reserve(items.size());
  list->itemKinds.reserve(items.size());
  for (Item& i : items) {
    list->push_back(std::move(i.item));
    list->pushKind(i.kind);
  }
  if (!items.empty()) list->kind = items.back().kind;
  return list;
}

// The items of a list whose kind is wanted, in order (all of them, or up to
// the first of another kind when stopAtOther).
void takeItems(const List& list, int32_t wanted, bool stopAtOther, std::vector<Item>& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int32_t k = i < list.itemKinds.size() ? list.itemKinds[i] : static_cast<int32_t>(list[i].index());
    if (k != wanted || list[i].index() != static_cast<std::size_t>(wanted)) {
      if (stopAtOther) return;
      continue;
    }
    out.push_back({k, list[i]});
  }
}

// The nodes of a left-leaning chain of append nodes (handler add) from the
// top down to the first node of another handler, which is returned as the
// bottom; the chain comes out bottom-most first.
std::vector<CodeNode*> appendChain(CodeNode& top, CodeNode::Handler add, CodeNode*& bottom) {
  std::vector<CodeNode*> chain{&top};
  CodeNode* below = top.children.at(0).get();
  while (below && below->handler() == add) {
    chain.push_back(below);
    below = below->children.at(0).get();
  }
  if (!below) chain.back()->evalChild(0);  // raises the missing-operand error
  bottom = below;
  return {chain.rbegin(), chain.rend()};
}

// The item of an operand of a list of the wanted kind: a converted value,
// a copy of a tuple or an entry.
Item itemOf(const CodeNode& listNode, const CodeNode& value, int32_t wanted) {
  if (wanted == List::Elems) return toItem(listNode, value);
  if (wanted == List::Tuples) return {List::Tuples, makeTuple(*std::get<TupleKind>(value.value))};
  return {List::Entries, std::get<EntryKind>(value.value)};
}

// The items that the bottom operand of an append chain contributes: the
// item of the start node's own operand, or those of a list value.
void bottomItems(CodeNode& listNode, CodeNode& bottom, CodeNode::Handler start, int32_t wanted,
                 std::vector<Item>& items) {
  if (bottom.handler() == start) {
    items.push_back(itemOf(listNode, *bottom.evalChild(0), wanted));
    return;
  }
  const CodeNodePtr value = bottom.eval();
  const List& list = *std::get<ListKind>(value->value);
  if (wanted == List::Elems) {
    if (list.isElemList() || list.isListList()) takeItems(list, list.kind, false, items);
  } else {
    takeItems(list, wanted, true, items);
  }
}

// Evaluates an append chain in source order: the bottom operand first, then
// each node's appended operand; the list is stored in the top node.
ListPtr appendAll(CodeNode& top, CodeNode::Handler add, CodeNode::Handler start, int32_t wanted) {
  CodeNode* bottom = nullptr;
  const std::vector<CodeNode*> chain = appendChain(top, add, bottom);
  std::vector<Item> items;
  items.reserve(chain.size() + 1);
  bottomItems(top, *bottom, start, wanted, items);
  for (CodeNode* node : chain) items.push_back(itemOf(top, *node->evalChild(1), wanted));
  return listOf(items);
}

// The list of an append chain of tuples or entries, stored in its top node.
CodeNodePtr appendList(const CodeNodePtr& node, CodeNode::Handler add, CodeNode::Handler start,
                       int32_t wanted) {
  node->setList(appendAll(*node, add, start, wanted));
  return node;
}

// A list of the one operand of the node (a tuple or an entry).
CodeNodePtr startList(const CodeNodePtr& node, int32_t wanted) {
  std::vector<Item> items{itemOf(*node, *node->evalChild(0), wanted)};
  node->setList(listOf(items));
  return node;
}

// A size of a subset list: an integer in the 32-bit range, else ValueError.
int32_t subsetSize(const CodeNode& node, double x) {
  if (!(x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()) ||
      x != std::trunc(x))
    node.fail(ValueError, "size for subsets " + numberText(x) + " is too big or not an integer");
  return static_cast<int32_t>(x);
}

// A number of subsets: exact while it fits in 64 bits, else approximate.
struct SubsetCount {
  bool exact = true;
  uint64_t value = 0;
  long double approx = 0;
};

// The number of subsets of n members with k1 to k2 members.
SubsetCount subsetCount(int64_t n, int32_t k1, int32_t k2) {
  constexpr unsigned __int128 kMax = std::numeric_limits<uint64_t>::max();
  SubsetCount count;
  unsigned __int128 c = 1, total = 0;  // C(n, k) for the k of the loop, and the sum
  long double approx = 1;
  for (int32_t k = 0; k <= k2 && !std::isinf(count.approx); ++k) {
    if (k > 0) {
      approx = approx * static_cast<long double>(n - k + 1) / k;
      if (count.exact) c = c * static_cast<unsigned __int128>(n - k + 1) / static_cast<unsigned>(k);
      if (c > kMax) count.exact = false;
    }
    if (k < k1) continue;
    count.approx += approx;
    if (count.exact) {
      total += c;
      if (total > kMax) count.exact = false;
    }
  }
  count.value = static_cast<uint64_t>(total);
  return count;
}

void checkSubsetCount(const CodeNode& node, const SubsetCount& count) {
  if (count.exact && count.value <= kMaxSubsets) return;
  node.fail(ValueError, count.exact ? fmt::format("too many subsets: {}", count.value)
                                    : fmt::format("too many subsets: {:.6g}", count.approx));
}

// The value of a one-operand element list node: a copy of a matrix
// operand, else a list of the operand's item.
void setElemListValue(CodeNode& node, CodeNode& value) {
  switch (value.kind()) {
    case TermMatrixKind:
      node.setTermMatrix(cloneTermMatrix(value.getTermMatrix()));
      return;
    case NumericMatrixKind:
      node.setNumericMatrix(cloneNumericMatrix(value.getNumericMatrix()));
      return;
    default: {
      std::vector<Item> items{toItem(node, value)};
      ListPtr list = listOf(items);
      markMatrixForm(node, *list);
      node.setList(std::move(list));
      return;
    }
  }
}

// Whether the operand is a number or a text; it is then taken as the next
// of the values.
bool takePlain(const CodeNode& value, SubscriptValues& values) {
  const std::size_t k = values.count;
  switch (value.kind()) {
    case NumberKind:
      values.numbers[k] = std::get<NumberKind>(value.value);
      break;
    case StringKind:
      if (values.texts.size() <= k) values.texts.resize(k + 1);
      values.texts[k] = makeStringElem(std::get<StringKind>(value.value));
      break;
    default:
      return false;
  }
  values.count = k + 1;
  return true;
}

// What i_expr_add or i_expr_sub gives for a local reference bound to a
// number and a number written in the text, as in y[i + 1, j - 1], without
// running the node or its operands: true with the sum or difference (also
// stored as the node's value); false, with nothing done, for any other node.
bool localOffset(CodeNode& node, double& out) {
  const CodeNode::Handler handler = node.handler();
  if ((handler != i_expr_add && handler != i_expr_sub) || node.children.size() != 2) return false;
  CodeNode* left = node.children[0].get();
  const CodeNode* right = node.children[1].get();
  if (!left || !right || right->handler() != i_nop) return false;
  const double* offset = std::get_if<NumberKind>(&right->value);
  double x = 0;
  if (!offset || !localNumber(*left, x)) return false;
  out = handler == i_expr_add ? x + *offset : x - *offset;
  node.setNumber(out);
  return true;
}

// Operand i of a list node taken when it is a local reference bound to a
// number, the most common operand of a subscript, such a reference plus or
// minus a number, or other arithmetic of numbers that numberTree reads, as
// in x[(i + 1) mod n], read without running it; false, with nothing
// evaluated, otherwise.
bool takeLocalNumber(CodeNode& parent, std::size_t i, SubscriptValues& values) {
  CodeNode* operand = i < parent.children.size() ? parent.children[i].get() : nullptr;
  double x = 0;
  if (!operand) return false;
  // Only a local reference is read by localNumber: another operand is not
  // handed to it.
  const bool taken = operand->handler() == i_local_deref
                         ? localNumber(*operand, x)
                         : localOffset(*operand, x) || operatorNumber(*operand, x);
  if (!taken) return false;
  values.numbers[values.count++] = x;
  return true;
}

// The element of value k (taken from the values when it is a text).
ElemPtr elemOf(SubscriptValues& values, std::size_t k) {
  return values.isText(k) ? std::move(values.texts[k]) : makeNumberElem(values.numbers[k]);
}

// How subscriptValues found a subscript.
enum class Subscript {
  Plain,   // every operand a number or text: their values are taken
  Listed,  // evaluated, and listed in the list node's value
  Other,   // not a chain of operands; nothing evaluated
};

// The operands of a subscript of several operands, as in y[i + 1, j]: a
// chain of append nodes over a first operand. The operands are evaluated in
// order and numbers and texts taken at once, without the list of items and
// the copies of its elements in between. Past an operand of another kind
// the list is made as the append node makes it and stored in its value.
Subscript subscriptValues(CodeNode& top, SubscriptValues& values) {
  // The chain from the top down; a longer one takes the general path.
  CodeNode* chain[SubscriptValues::kMost];
  std::size_t n = 0;
  CodeNode* below = &top;
  while (below && below->handler() == i_elem_list_add) {
    if (n + 1 == SubscriptValues::kMost || below->children.empty()) return Subscript::Other;
    chain[n++] = below;
    below = below->children[0].get();
  }
  if (!below || below->handler() != i_elem_list_new) return Subscript::Other;
  // Operand k is child 0 of below for k = 0, else child 1 of chain[n - k].
  const auto parentOf = [&](std::size_t j) -> CodeNode& { return j == 0 ? *below : *chain[n - j]; };
  // Mostly every operand is a loop index bound to a number or such an index
  // plus or minus a number, as in x[i, j]: those are read first, in order.
  std::size_t k = 0;
  while (k <= n && takeLocalNumber(parentOf(k), k == 0 ? 0 : 1, values)) ++k;
  if (k > n) return Subscript::Plain;
  std::vector<Item> items;
  const auto take = [&](const CodeNode& value) {
    if (items.empty()) {
      if (takePlain(value, values)) return;
      // The values so far are the items toItem makes of their elements.
      items.reserve(n + 1);
      for (std::size_t j = 0; j < values.count; ++j)
        items.push_back({List::Elems, elemOf(values, j)});
    }
    items.push_back(toItem(top, value));
  };
  const auto step = [&](CodeNode& parent, std::size_t i) {
    if (items.empty() && takeLocalNumber(parent, i, values)) return;
    take(*parent.evalChild(static_cast<int32_t>(i)));
  };
  // Operand k was not taken that way: it is evaluated.
  take(*parentOf(k).evalChild(k == 0 ? 0 : 1));
  for (++k; k <= n; ++k) step(parentOf(k), 1);
  if (items.empty()) return Subscript::Plain;
  ListPtr list = listOf(items);
  markMatrixForm(top, *list);
  top.setList(std::move(list));
  return Subscript::Listed;
}

}  // namespace

void setSubscriptTuple(CodeNode& node, SubscriptValues& values) {
  TuplePtr* held = std::get_if<TupleKind>(&node.value);
  const std::size_t count = values.count;
  if (!held || !*held || held->use_count() != 1 ||
      static_cast<std::size_t>((*held)->size()) != count)
    held = &node.value.emplace<TupleKind>(Tuple::ofSize(count));
  const std::span<ElemPtr> elems = (*held)->elems();
  for (std::size_t k = 0; k < count; ++k) {
    if (!values.isText(k) && elems[k] && elems[k].use_count() == 1 &&
        !isIntegerTableElem(elems[k])) {
      elems[k]->value().emplace<double>(values.numbers[k]);
    } else {
      elems[k] = elemOf(values, k);
    }
  }
}

CodeNodePtr i_elem_list_new(CodeNodePtr node) {
  setElemListValue(*node, *node->evalChild(0));
  return node;
}

CodeNodePtr i_elem_list_add(CodeNodePtr node) {
  ListPtr list = appendAll(*node, i_elem_list_add, i_elem_list_new, List::Elems);
  markMatrixForm(*node, *list);
  node->setList(std::move(list));
  return node;
}

bool localSubscript(CodeNode& node, SubscriptValues& values) {
  // The operands as subscriptValues finds them: a chain of append nodes
  // over the first operand.
  CodeNode* chain[SubscriptValues::kMost];
  std::size_t n = 0;
  CodeNode* below = node.children.empty() ? nullptr : node.children[0].get();
  while (below && below->handler() == i_elem_list_add) {
    if (n + 1 == SubscriptValues::kMost || below->children.size() < 2) return false;
    chain[n++] = below;
    below = below->children[0].get();
  }
  if (!below || below->handler() != i_elem_list_new || !takeLocalNumber(*below, 0, values))
    return false;
  for (std::size_t j = n; j-- > 0;)
    if (!takeLocalNumber(*chain[j], 1, values)) return false;
  return true;
}

bool evalSubscript(CodeNode& node, SubscriptValues& values) {
  // A subscript of numbers and texts, as in x[i] or y[i + 1, j], the most
  // common tuple: its values are taken directly, without the list in
  // between.
  CodeNode* listNode = node.children.empty() ? nullptr : node.children[0].get();
  if (listNode && listNode->handler() == i_elem_list_new) {
    if (takeLocalNumber(*listNode, 0, values)) return true;
    const CodeNodePtr value = listNode->evalChild(0);
    if (takePlain(*value, values)) return true;
    setElemListValue(*listNode, *value);
  } else if (listNode && listNode->handler() == i_elem_list_add) {
    switch (subscriptValues(*listNode, values)) {
      case Subscript::Plain:
        return true;
      case Subscript::Listed:
        break;
      case Subscript::Other:
        node.evalChild(0);
        break;
    }
  } else {
    node.evalChild(0);
  }
  const ListPtr list = std::get<ListKind>(node.children[0]->value);
  std::vector<ElemPtr> elems;
  elems.reserve(list->size());
  for (const List::Item& item : *list) {
    if (item.index() != List::Elems || !std::get<List::Elems>(item))
      node.fail(TypeError, "unsupported type");
    elems.push_back(copyElem(*std::get<List::Elems>(item)));
  }
  node.value.emplace<TupleKind>(Tuple::fromElems(elems));
  return false;
}

CodeNodePtr i_tuple_new(CodeNodePtr node) {
  SubscriptValues values;
  if (evalSubscript(*node, values)) setSubscriptTuple(*node, values);
  return node;
}

CodeNodePtr i_tuple_empty(CodeNodePtr node) {
  node->value.emplace<TupleKind>(makeEmptyTuple(0));
  return node;
}

CodeNodePtr i_tuple_combine(CodeNodePtr node) {
  const TuplePtr a = node->evalChildTuple(0);
  const TuplePtr b = node->evalChildTuple(1);
  auto t = Tuple::ofSize(static_cast<std::size_t>(a->size() + b->size()));
  std::copy(b->elems().begin(), b->elems().end(),
            std::copy(a->elems().begin(), a->elems().end(), t->elems().begin()));
  node->value.emplace<TupleKind>(std::move(t));
  return node;
}

CodeNodePtr i_tuple_list_new(CodeNodePtr node) { return startList(node, List::Tuples); }

CodeNodePtr i_tuple_list_add(CodeNodePtr node) {
  return appendList(node, i_tuple_list_add, i_tuple_list_new, List::Tuples);
}

CodeNodePtr i_entry(CodeNodePtr node) {
  const TuplePtr index = node->evalChildTuple(0);
  const CodeNodePtr value = node->evalChild(1);
  EntryPtr entry;
  switch (value->kind()) {
    case NumberKind:
      entry = makeNumberEntry(index, value->getNumber());
      break;
    case StringKind:
      entry = makeStringEntry(index, value->getString());
      break;
    case SetKind:
      entry = makeSetEntry(index, std::get<SetKind>(value->value));
      break;
    case NameKind:
      node->fail(NameError, "unknown symbol '" + std::string(value->getName()) + "'");
    default:
      node->fail(TypeError, "unsupported type");
  }
  node->value.emplace<EntryKind>(std::move(entry));
  return node;
}

CodeNodePtr i_entry_list_new(CodeNodePtr node) { return startList(node, List::Entries); }

CodeNodePtr i_entry_list_add(CodeNodePtr node) {
  return appendList(node, i_entry_list_add, i_entry_list_new, List::Entries);
}

CodeNodePtr i_entry_list_subsets(CodeNodePtr node) {
  const SetPtr set = node->evalChildSet(0);
  const int32_t k1 = subsetSize(*node, node->evalChildNumber(1));
  int32_t k2 = subsetSize(*node, node->evalChildNumber(2));
  const int64_t n = set->count;
  if (k2 == -1) k2 = k1 <= n ? k1 : static_cast<int32_t>(n);
  if (n <= 0) node->fail(ValueError, "tried to build subsets of empty set");
  if (k1 <= 0 || k2 < k1)
    node->fail(RuntimeError,
               fmt::format("illegal size for subsets {}, should be between 1 and {}", k1, k2));
  if (k2 > n)
    node->fail(RuntimeError,
               fmt::format("illegal size for subsets {}, should be between {} and {}", k2, k1, n));
  checkSubsetCount(*node, subsetCount(n, k1, k2));
  Workspace& workspace = workspaceOf(*node);
  ListPtr list;
  int64_t counter = 0;
  for (int32_t k = k1; k <= k2; ++k) setSubsets(workspace, set, k, list, counter);
  node->setList(std::move(list));
  return node;
}

CodeNodePtr i_entry_list_powerset(CodeNodePtr node) {
  const SetPtr set = node->evalChildSet(0);
  const int64_t n = set->count;
  if (n <= 0) node->fail(RuntimeError, "tried to build power-set of empty set");
  SubsetCount count;
  count.exact = n < 64;
  count.value = count.exact ? uint64_t{1} << n : 0;
  count.approx = std::ldexp(1.0L, static_cast<int>(std::min<int64_t>(n, 1 << 20)));
  checkSubsetCount(*node, count);
  Workspace& workspace = workspaceOf(*node);
  ListPtr list;
  int64_t counter = 0;
  for (int64_t k = 0; k <= n; ++k) setSubsets(workspace, set, static_cast<int32_t>(k), list, counter);
  node->setList(std::move(list));
  return node;
}

}  // namespace core
