#include "Core/interp/SetInstr.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/data/SetDecl.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetProd.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SetRange.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

using SetOperation = SetPtr (*)(Workspace&, const SetPtr&, const SetPtr&);

// The element of a literal set or of a component of a literal tuple set:
// numbers and strings; a name is an unknown symbol; another kind fails as
// the typed access of a number would.
void checkLiteralElem(const CodeNode& node, const Elem& e) {
  switch (e.kind()) {
    case Elem::Number:
    case Elem::String:
      return;
    case Elem::Name:
      node.fail(NameError, "unknown symbol '" + std::string(e.getName()) + "'");
    default:
      throw std::bad_variant_access();
  }
}

// The operands of a set operation: when both have members, the same
// dimension and, in their first members, the same kinds of components.
void checkOperands(const CodeNode& node, const Set& a, const Set& b, const char* operation) {
  if (a.count == 0 || b.count == 0) return;
  if (a.dimension != b.dimension)
    node.fail(ValueError, std::string(operation) + " of sets should have same dimension");
  const TuplePtr x = a.tupleAt(0), y = b.tupleAt(0);
  for (int32_t k = 0; k < a.dimension; ++k) {
    if (x->elems()[k]->kind() != y->elems()[k]->kind())
      node.fail(TypeError, std::string(operation) + " of sets should have same types");
  }
}

// The members of a set, for a memory check.
uint64_t membersOf(const Set& set) { return static_cast<uint64_t>(std::max<int64_t>(set.count, 0)); }

// A set operation is made only when the most members its result can have
// fit in the memory left (a set grown in a loop is refused before it would
// outgrow it): both operands for a union or a symmetric difference, the
// first for a difference, the smaller for an intersection.
void checkRoomForOperation(SetOperation op, const Set& a, const Set& b) {
  uint64_t most = membersOf(a);
  if (op == setUnion || op == setSymDiff)
    most += membersOf(b);
  else if (op == setIntersect)
    most = std::min(most, membersOf(b));
  checkRoomForSetMembers(most);
}

CodeNodePtr combineSets(const CodeNodePtr& node, SetOperation op, const char* operation) {
  const SetPtr a = node->evalChildSet(0);
  const SetPtr b = node->evalChildSet(1);
  checkOperands(*node, *a, *b, operation);
  atNode(*node, [&] { checkRoomForOperation(op, *a, *b); });
  node->setSet(op(workspaceOf(*node), a, b));
  return node;
}

// The union or intersection of child 1 over the index set of child 0.
CodeNodePtr combineOver(const CodeNodePtr& node, SetOperation op, const char* operation) {
  const IdxSetPtr idx = loopIndexSet(*node, 0);
  SetPtr result;
  for (IndexWalk walk(idx); walk.next();) {
    const SetPtr s = node->evalChildSet(1);
    if (!result) {
      result = s;
      continue;
    }
    checkOperands(*node, *result, *s, operation);
    atNode(*node, [&] { checkRoomForOperation(op, *result, *s); });
    result = op(workspaceOf(*node), result, s);
  }
  if (!result) result = std::make_shared<SetEmpty>(static_cast<int32_t>(idx->pattern()->size()));
  node->setSet(std::move(result));
  return node;
}

// The range from from to upto by step, whose sign already points from from
// to upto (or that has one member). A step too large for a range set (only
// 2^31 can be) leaves at most two members, which make a list set.
SetPtr rangeSet(const CodeNode& node, int32_t from, int32_t upto, int64_t step) {
  const int64_t count = (static_cast<int64_t>(upto) - from) / step + 1;
  if (count == 1) return std::make_shared<SetRange>(from, from, 1);
  if (step <= INT32_MAX) return std::make_shared<SetRange>(from, upto, static_cast<int32_t>(step));
  auto list = std::make_shared<List>();
  list->add(List::Elems, makeNumberElem(from));
  list->add(List::Elems, makeNumberElem(static_cast<double>(from + step)));
  return makeSet(workspaceOf(node), list, 0);
}

struct RangeBounds {
  int32_t from;
  int32_t upto;
  int32_t step;
};

RangeBounds rangeBounds(CodeNode& node) {
  const int32_t from = integralArgument(node, node.evalChildNumber(0), "\"from\" value");
  const int32_t upto = integralArgument(node, node.evalChildNumber(1), "\"upto\" value");
  const int32_t step = integralArgument(node, node.evalChildNumber(2), "\"step\" value");
  return {from, upto, step};
}

// The number of components of a written tuple: one plus the appends down
// its element list; 1 for any other expression.
int32_t writtenDimension(const CodeNode* value) {
  if (!value || value->handler() != i_tuple_new || value->children.empty()) return 1;
  int32_t n = 1;
  for (const CodeNode* list = value->children[0].get(); list && list->handler() == i_elem_list_add;
       list = list->children.empty() ? nullptr : list->children[0].get())
    ++n;
  return n;
}

// A member and its value in argmin and argmax, with its place in the
// iteration.
struct Ranked {
  double value;
  int64_t order;
  TuplePtr member;
};

CodeNodePtr selectBest(const CodeNodePtr& node, bool smallest) {
  const int32_t k = integralArgument(*node, node->evalChildNumber(0), "Invalid size");
  if (k <= 0) node->fail(IndexError, "size should bigger than 1, now it is " + std::to_string(k));
  const IdxSetPtr idx = loopIndexSet(*node, 1);
  // Best first; a NaN is never better than a number; equal values keep
  // their iteration order.
  const auto better = [smallest](const Ranked& a, const Ranked& b) {
    const bool na = std::isnan(a.value), nb = std::isnan(b.value);
    if (na != nb) return nb;
    if (!na && a.value != b.value) return smallest ? a.value < b.value : a.value > b.value;
    return a.order < b.order;
  };
  // Only the k best members so far are kept, in a heap whose top is the
  // worst of them, so a walk over many members holds no more than k.
  const std::size_t n = static_cast<std::size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(k), membersOf(*idx->set())));
  atNode(*node, [&] { checkRoomForSetMembers(n); });
  std::vector<Ranked> ranked;
  int64_t order = 0;
  for (IndexWalk walk(idx); walk.next();) {
    Ranked candidate{node->evalChildNumber(2), order++, nullptr};
    const bool full = !ranked.empty() && ranked.size() >= n;
    if (full && !better(candidate, ranked.front())) continue;
    candidate.member = walk.member();
    if (full) {
      std::pop_heap(ranked.begin(), ranked.end(), better);
      ranked.back() = std::move(candidate);
    } else {
      ranked.push_back(std::move(candidate));
    }
    std::push_heap(ranked.begin(), ranked.end(), better);
  }
  if (ranked.empty()) {
    warnAt(*node->children[0], 206, "Warning: argmin/argmax over empty set");
    node->setSet(std::make_shared<SetEmpty>(static_cast<int32_t>(idx->pattern()->size())));
    return node;
  }
  std::sort_heap(ranked.begin(), ranked.end(), better);
  auto list = std::make_shared<List>();
  for (const Ranked& r : ranked) list->add(List::Tuples, r.member);
  node->setSet(makeSet(workspaceOf(*node), list, 2));
  return node;
}

}  // namespace

CodeNodePtr i_set_empty(CodeNodePtr node) {
  node->setSet(std::make_shared<SetEmpty>(node->evalChildSize(0)));
  return node;
}

CodeNodePtr i_set_pseudo(CodeNodePtr node) {
  node->setSet(makeSetPseudo());
  return node;
}

CodeNodePtr i_set_indexset(CodeNodePtr node) {
  const SymbolPtr& symbol = node->evalChildSymbol(0);
  if (!symbol) node->fail(LogicError, "index set of no symbol");
  node->setSet(symbol->indexSet());
  return node;
}

CodeNodePtr i_set_new_elem(CodeNodePtr node) {
  const ListPtr list = node->evalChildList(0);
  for (const List::Item& item : *list) {
    const ElemPtr* e = std::get_if<ElemPtr>(&item);
    if (!e || !*e) node->fail(TypeError, "unsupported type");
    checkLiteralElem(*node, **e);
  }
  atNode(*node, [&] { checkRoomForSetMembers(list->size()); });
  node->setSet(makeSet(workspaceOf(*node), list, 2));
  return node;
}

CodeNodePtr i_set_new_tuple(CodeNodePtr node) {
  const ListPtr list = node->evalChildList(0);
  std::vector<const Tuple*> tuples;
  tuples.reserve(list->size());
  for (const List::Item& item : *list) {
    const TuplePtr* t = std::get_if<TuplePtr>(&item);
    if (!t || !*t) node->fail(TypeError, "wrong type of set elements, wrong read template?");
    tuples.push_back(t->get());
  }
  // A list without tuples (a read that found nothing) has no dimension to
  // take: the empty set of dimension 0, as "{}" is.
  if (tuples.empty()) {
    node->setSet(std::make_shared<SetEmpty>(0));
    return node;
  }
  const Tuple& first = *tuples[0];
  if (first.size() == 0 && tuples.size() == 1) {
    node->setSet(std::make_shared<SetEmpty>(0));
    return node;
  }
  for (const Tuple* t : tuples) {
    if (t->size() != first.size()) {
      node->fail(ValueError, "different dimension tuples in set initialisation, " + t->toString() +
                                 " vs. " + first.toString());
    }
    for (const ElemPtr& e : t->elems()) checkLiteralElem(*node, *e);
  }
  atNode(*node, [&] { checkRoomForSetMembers(list->size()); });
  node->setSet(makeSet(workspaceOf(*node), list, 2));
  return node;
}

CodeNodePtr i_set_range(CodeNodePtr node) {
  const RangeBounds r = rangeBounds(*node);
  const int64_t d = static_cast<int64_t>(r.upto) - r.from;
  if (d == 0) {
    node->setSet(rangeSet(*node, r.from, r.upto, 1));
    return node;
  }
  if (r.step == 0) node->fail(ValueError, "Zero step value in range");
  const int64_t magnitude = std::llabs(static_cast<int64_t>(r.step));
  node->setSet(rangeSet(*node, r.from, r.upto, d > 0 ? magnitude : -magnitude));
  return node;
}

CodeNodePtr i_set_range2(CodeNodePtr node) {
  const RangeBounds r = rangeBounds(*node);
  if (r.step == 0) node->fail(ValueError, "Zero step value in range");
  const int64_t d = static_cast<int64_t>(r.upto) - r.from;
  if ((r.step > 0 && d < 0) || (r.step < 0 && d > 0)) {
    node->setSet(std::make_shared<SetEmpty>(1));
    return node;
  }
  node->setSet(rangeSet(*node, r.from, r.upto, r.step));
  return node;
}

CodeNodePtr i_set_cross(CodeNodePtr node) {
  const SetPtr a = node->evalChildSet(0);
  const SetPtr b = node->evalChildSet(1);
  node->setSet(std::make_shared<SetProd>(a, b));
  return node;
}

CodeNodePtr i_set_union(CodeNodePtr node) { return combineSets(node, setUnion, "Union"); }
CodeNodePtr i_set_minus(CodeNodePtr node) { return combineSets(node, setMinus, "Minus"); }
CodeNodePtr i_set_inter(CodeNodePtr node) {
  return combineSets(node, setIntersect, "Intersection");
}
CodeNodePtr i_set_sdiff(CodeNodePtr node) {
  return combineSets(node, setSymDiff, "Symmetric Difference");
}

CodeNodePtr i_set_union2(CodeNodePtr node) { return combineOver(node, setUnion, "Union"); }
CodeNodePtr i_set_inter2(CodeNodePtr node) {
  return combineOver(node, setIntersect, "Intersection");
}

CodeNodePtr i_set_proj(CodeNodePtr node) {
  const SetPtr set = node->evalChildSet(0);
  const TuplePtr components = node->evalChildTuple(1);
  for (const ElemPtr& e : components->elems()) {
    if (e->kind() != Elem::Number) {
      node->fail(TypeError,
                 fmt::format("illegal value type in tuple: '{}', only numbers are possible",
                             elemKindName(e->kind())));
    }
    const double x = e->getNumber();
    if (!(std::fabs(x) <= INT32_MAX) || std::trunc(x) != x) {
      node->fail(IndexError,
                 "index value " + argumentText(x) + " in proj too big or not an integer");
    }
    if (x < 1 || x > set->dimension) {
      node->fail(IndexError, fmt::format("illegal index {}, set has only dimension {}",
                                         static_cast<int32_t>(x), set->dimension));
    }
  }
  // Every member is projected before repeats are dropped.
  atNode(*node, [&] { checkRoomForSetMembers(membersOf(*set)); });
  node->setSet(setProject(workspaceOf(*node), set, components));
  return node;
}

CodeNodePtr i_set_expr(CodeNodePtr node) {
  const IdxSetPtr idx = loopIndexSet(*node, 0);
  atNode(*node, [&] { checkRoomForSetMembers(membersOf(*idx->set())); });
  auto list = std::make_shared<List>();
  for (IndexWalk walk(idx); walk.next();) {
    const CodeNodePtr value = node->evalChild(1);
    int32_t kind = List::Elems;
    List::Item item;
    switch (value->kind()) {
      case NumberKind:
        item = makeNumberElem(std::get<NumberKind>(value->value));
        break;
      case StringKind:
        item = makeStringElem(std::get<StringKind>(value->value));
        break;
      case TupleKind:
        kind = List::Tuples;
        item = makeTuple(*std::get<TupleKind>(value->value));
        break;
      case NameKind:
        node->fail(NameError,
                   "unknown symbol '" + std::string(std::get<NameKind>(value->value)) + "'");
      default:
        node->fail(TypeError, "unsupported type");
    }
    // Elements and tuples do not mix in one set.
    if (!list->empty() && kind != list->kind) node->fail(TypeError, "unsupported type");
    list->add(kind, item);
  }
  if (list->empty()) {
    warnAt(*node->children[0], 202, "Warning: indexing over empty set");
    node->setSet(std::make_shared<SetEmpty>(writtenDimension(node->children.at(1).get())));
    return node;
  }
  node->setSet(makeSet(workspaceOf(*node), list, 2));
  return node;
}

CodeNodePtr i_set_idxset(CodeNodePtr node) {
  const IdxSetPtr idx = node->evalChildIdxSet(0);
  node->setSet(expandIdxSet(&workspaceOf(*node), idx));
  return node;
}

CodeNodePtr i_set_argmin(CodeNodePtr node) { return selectBest(node, true); }
CodeNodePtr i_set_argmax(CodeNodePtr node) { return selectBest(node, false); }

CodeNodePtr i_bool_is_elem(CodeNodePtr node) {
  const TuplePtr t = node->evalChildTuple(0);
  const SetPtr set = node->evalChildSet(1);
  checkIndexTuple(*node, *t, *set);
  node->setBool(set->dimension == t->size() && set->indexOf(*t, 0) >= 0);
  return node;
}

}  // namespace core
