/*
 * Builds sets from lists and carries out the set algebra. Members are walked through the generic
 * iterator protocol and tested with indexOf, so operands of any set class can be mixed. Each
 * result gathers its tuples in a Collector: a nonempty list is handed to makeSet, and an empty one
 * becomes a SetEmpty of the given dimension. makeSet picks the set class from the list kind and
 * the width of the first tuple. setSubsets enumerates k-subsets with stepCombination, and the
 * subset and equality tests compare counts before walking a's members.
 */
#include "Core/values/SetFactory.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetList.h"
#include "Core/values/SetMulti.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

constexpr int32_t kDimensionMessage = 165;

// Calls f(t) for every member tuple of set, in position order.
template <typename F>
void forEachMember(const Set& set, F&& f) {
  auto it = set.begin(TuplePtr());
  auto e = set.end(TuplePtr());
  for (; *it != *e; it->next()) {
    TuplePtr t = it->tuple();
    // An empty pointer means the iterator stands on no member, and that ends the walk even if it
    // never reached e.
    if (!t) break;
    f(std::move(t));
  }
}

bool isMember(const Tuple& t, const Set& set) {
  // The size test comes first because indexOf raises IndexError on a tuple too short for the set,
  // and it would match a wider tuple on its leading components alone.
  return t.size() == set.dimension && set.indexOf(t, 0) >= 0;
}

// The tuples collected by an operation, and the set they make.
class Collector {
 public:
  void add(TuplePtr t) { list_->add(List::Tuples, std::move(t)); }
  SetPtr finish(Workspace& workspace, uint32_t mode, int32_t emptyDimension) const {
    // makeSet refuses an empty list, so an empty result has to be built here instead.
    if (list_->empty()) return std::make_shared<SetEmpty>(emptyDimension);
    return makeSet(workspace, list_, mode);
  }

 private:
  ListPtr list_ = std::make_shared<List>();
};

enum class Op { Minus, Intersect, Union, SymDiff };

const char* opName(Op op) {
  switch (op) {
    case Op::Minus: return "Minus";
    case Op::Intersect: return "Intersection";
    case Op::Union: return "Union";
    default: return "Symmetric Difference";
  }
}

SetPtr combine(Workspace& workspace, const SetPtr& a, const SetPtr& b, Op op) {
  // Only operands that both have members are checked, so an empty operand of any dimension
  // combines freely.
  if (a->count > 0 && b->count > 0 && a->dimension != b->dimension)
    throw Exception(ValueError, fmt::format("{} of sets should have same dimension", opName(op)));
  Collector out;
  forEachMember(*a, [&](TuplePtr t) {
    // Union keeps every member of a, Intersect keeps those found in b, and Minus and SymDiff keep
    // those not in b; for a = {1,2} and b = {2,3}, Intersect keeps 2 and Minus keeps 1.
    const bool keep = op == Op::Union || (op == Op::Intersect) == isMember(*t, *b);
    if (keep) out.add(std::move(t));
  });
  // Union and SymDiff then add b's members that are missing from a; in the example that is 3,
  // giving {1,2,3} and {1,3}.
  if (op == Op::Union || op == Op::SymDiff) {
    forEachMember(*b, [&](TuplePtr t) {
      if (!isMember(*t, *a)) out.add(std::move(t));
    });
  }
  // When a is a SetEmpty, an empty result takes b's dimension.
  const int32_t dimension = a->kind == SetHead::EmptyKind ? b->dimension : a->dimension;
  return out.finish(workspace, 0, dimension);
}

// The first tuple a list stands for: the first tuple item, or the index of
// the first entry item.
TuplePtr firstTuple(const List& list, int32_t kind) {
  const ListItem& item = list.front();
  if (kind == List::Entries) {
    const EntryPtr* entry = std::get_if<EntryPtr>(&item);
    // An entry stands for its index tuple, so that tuple's width decides the set class.
    if (entry && *entry) return (*entry)->index();
    throw Exception(TypeError, "set from a list: item 0 is not an entry");
  }
  const TuplePtr* tuple = std::get_if<TuplePtr>(&item);
  if (tuple && *tuple) return *tuple;
  throw Exception(TypeError, "set from a list: item 0 is not a tuple");
}

}  // namespace

SetPtr makeSet(Workspace& workspace, const ListPtr& list, uint32_t mode) {
  if (!list || list->empty()) throw Exception(ValueError, "cannot make a set from an empty list");
  // A list whose kind was never set is judged by its first item.
  const int32_t kind = list->kind != List::NoKind ? list->kind
                                                  : static_cast<int32_t>(list->front().index());
  switch (kind) {
    case List::Elems:
      return SetList::fromElems(workspace, list, mode);
    case List::Tuples:
    case List::Entries: {
      // Only the first item's width is checked: one component gives a list set, and more give a
      // multi-dimensional set.
      const bool single = firstTuple(*list, kind)->size() == 1;
      if (single) {
        if (kind == List::Tuples) return SetList::fromTuples(workspace, list, mode);
        return SetList::fromEntries(workspace, list, mode);
      }
      return SetMulti::build(workspace, list, mode);
    }
    default:
      throw Exception(TypeError, "a set is made from elements, tuples or entries, not nested lists");
  }
}

SetPtr setMinus(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  return combine(workspace, a, b, Op::Minus);
}

SetPtr setIntersect(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  return combine(workspace, a, b, Op::Intersect);
}

SetPtr setUnion(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  return combine(workspace, a, b, Op::Union);
}

SetPtr setSymDiff(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  return combine(workspace, a, b, Op::SymDiff);
}

SetPtr setProject(Workspace& workspace, const SetPtr& set, const TuplePtr& indices) {
  // A missing indices tuple counts as zero components.
  const int64_t m = indices ? indices->size() : 0;
  if (m == 0) throw Exception(ValueError, "projection on no component");
  std::vector<int32_t> components;
  components.reserve(static_cast<std::size_t>(m));
  for (const ElemPtr& e : indices->elems()) {
    if (!e || e->kind() != Elem::Number)
      throw Exception(TypeError, "projection component numbers must be numbers");
    // Truncation turns 2.7 into 2; a NaN fails both comparisons below and is refused.
    const double p = std::trunc(e->getNumber());
    if (!(p >= 1 && p <= set->dimension)) {
      throw Exception(IndexError, fmt::format("illegal index {}, set has only dimension {}",
                                              numberText(e->getNumber()), set->dimension));
    }
    // Components are stored 0-based, so indices (1, 3) give components 0 and 2.
    components.push_back(static_cast<int32_t>(p) - 1);
  }
  Collector out;
  forEachMember(*set, [&](const TuplePtr& t) {
    auto u = Tuple::ofSize(components.size());
    for (std::size_t k = 0; k < components.size(); ++k)
      u->elems()[k] = copyElem(t->elems()[components[k]]);
    out.add(std::move(u));
  });
  // Mode 1 drops repeats silently: projecting {(1,2),(1,3)} on component 1 gives the single member
  // (1).
  return out.finish(workspace, 1, static_cast<int32_t>(m));
}

bool stepCombination(int32_t c[], int32_t n, int32_t k, int32_t i) {
  ++c[i];
  // c[i] may reach at most n-1-i and overflows at n-i. For n = 3 and k = 2, starting at (1,0): the
  // first step gives (2,0). The next makes c[0] = 3, so c[1] steps to 1 and c[0] restarts at 2,
  // giving (2,1). Then c[0] overflows again and c[1] reaches 2 at i = k-1, so the walk is done
  // after C(3,2) = 3 combinations.
  if (c[i] != n - i) return false;
  if (i == k - 1) return true;
  const bool done = stepCombination(c, n, k, i + 1);
  // Restarting just above the new neighbour keeps the order strictly decreasing.
  c[i] = c[i + 1] + 1;
  return done;
}

ListPtr& setSubsets(Workspace& workspace, const SetPtr& set, int32_t k, ListPtr& out,
                    int64_t& counter) {
  if (k < 0 || k > set->count)
    throw Exception(ValueError, fmt::format("subsets of {} members out of a set of {}", k, set->count));
  auto indexOf = [&counter] {
    return Tuple::fromElems({makeNumberElem(static_cast<double>(counter))});
  };
  // k = 0 replaces out rather than appending to it, so calling it first starts a fresh power set.
  if (k == 0) {
    out = List::fromEntry(makeSetEntry(indexOf(), std::make_shared<SetEmpty>(set->dimension)));
    ++counter;
    return out;
  }
  // The combination holds positions as int32_t, so larger sets are refused.
  if (set->count > std::numeric_limits<int32_t>::max())
    throw Exception(ValueError, fmt::format("subsets of a set of {} members", set->count));
  const auto n = static_cast<int32_t>(set->count);
  std::vector<int32_t> c(static_cast<std::size_t>(k));
  // Starts at the lowest combination, (k-1, ..., 1, 0); for k = 3 that is (2,1,0).
  for (int32_t j = 0; j < k; ++j) c[j] = k - 1 - j;
  do {
    auto members = std::make_shared<List>();
    for (int32_t j = 0; j < k; ++j) members->add(List::Tuples, set->tupleAt(c[j]));
    // Each subset is built by makeSet from whole member tuples, so the subsets of a
    // multi-dimensional set are again multi-dimensional sets.
    const EntryPtr entry = makeSetEntry(indexOf(), makeSet(workspace, members, 0));
    // The first subset starts the list when out is absent or empty; later ones are appended as
    // entries.
    if (!out || out->empty())
      out = List::fromEntry(entry);
    else
      out->add(List::Entries, entry);
    ++counter;
  } while (!stepCombination(c.data(), n, k, 0));
  return out;
}

bool setIsSubset(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  // This is tested before the dimensions, so an empty a is a subset even of a set of another
  // dimension.
  if (a->count == 0) return true;
  if (a->dimension != b->dimension) {
    // The two detailed texts are built only when the limiter lets warning 165 through.
    if (workspace.allowMessage(kDimensionMessage)) {
      const std::string text = "Warning: comparison of different dimension sets.\n" +
                               a->toString(1) + "\n" + b->toString(1) + "\n";
      std::fputs(text.c_str(), stderr);
      std::fflush(stderr);
    }
    return false;
  }
  if (a->count > b->count) return false;
  bool subset = true;
  auto it = a->begin(TuplePtr());
  auto e = a->end(TuplePtr());
  for (; *it != *e; it->next()) {
    const TuplePtr t = it->tuple();
    if (!t) break;
    if (!isMember(*t, *b)) {
      subset = false;
      break;
    }
  }
  return subset;
}

bool setIsProperSubset(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  return a->count < b->count && setIsSubset(workspace, a, b);
}

bool setEquals(Workspace& workspace, const SetPtr& a, const SetPtr& b) {
  // The count test runs first and spares the walk when the counts differ.
  return a->count == b->count && setIsSubset(workspace, a, b);
}

}  // namespace core
