/*
 * Builds set symbols from set declarations. Each handler reads the name and index set through
 * declaredIndex, which turns the index set's condition into a concrete member set with
 * expandIdxSet. It then registers a SetType symbol whose size comes from entryCountHint and fills
 * its entries. i_newsym_set1 evaluates child 2 once per member, walking expandedIndexSet so the
 * condition is not tested a second time. i_newsym_set2 takes ready-made entries from a list, and
 * i_newsym_set_partition groups members by a key tuple, making one entry per distinct key.
 */
#include "Core/data/SetDecl.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Core/build/ConsInstr.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/LogicInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// Marked noreturn, so the callers carry on afterwards as if the index set had members.
[[noreturn]] void emptyIndexSet(const CodeNode& node) {
  node.fail(IndexError, "empty index set for set");
}

// Tuples compared by value.
struct TupleHash {
  // The hash comes from the tuple's contents, not its pointer, so equal keys made on different
  // members land in one group.
  std::size_t operator()(const TuplePtr& t) const { return t->hash(); }
};
struct TupleEqual {
  bool operator()(const TuplePtr& a, const TuplePtr& b) const { return Tuple::equals(*a, *b); }
};

}  // namespace

CodeNodePtr i_newsym_set1(CodeNodePtr node) {
  const DeclaredIndex d = declaredIndex(*node);
  // An entry, and a set in it, for every member.
  checkRoomForSetMembers(static_cast<uint64_t>(std::max<int64_t>(d.members->count, 0)));
  const SymbolPtr symbol = workspaceOf(*node).symbols().addSymbol(
      d.name, SetType, d.members, entryCountHint(static_cast<uint64_t>(d.members->count)), nullptr);
  if (d.members->count == 0) emptyIndexSet(*node);
  warnFixedIndexTuple(*node->children.at(1), *d.idxSet->pattern());
  // Its members keep what they were computed from, as rows do.
  noteDeclarationSources(*node, {1, 2}, "set", d.name);
  // The walk runs over the already filtered members with the condition replaced by true, so each
  // member binds its names once.
  for (IndexWalk walk(expandedIndexSet(d.idxSet, d.members)); walk.next();) {
    // Evaluated inside the loop because the expression may use the names the walk has just bound
    // for this member.
    const SetPtr set = node->evalChildSet(2);
    symbol->addEntry(makeSetEntry(walk.member(), set));
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_set2(CodeNodePtr node) {
  DeclaredIndex d = declaredIndex(*node);
  // The entry list is evaluated before the empty check, so an error inside the list is reported
  // first.
  const ListPtr entries = node->evalChildList(2);
  if (d.members->count == 0) emptyIndexSet(*node);
  Workspace& workspace = workspaceOf(*node);
  // With dimension 0 there is no declared index, so the index set is built from the entries' own
  // tuples and the membership test below passes for each of them.
  if (d.members->dimension == 0) d.members = makeSet(workspace, entries, 2);
  const SymbolPtr symbol = workspace.symbols().addSymbol(
      d.name, SetType, d.members, entryCountHint(entries->size()), nullptr);
  for (const List::Item& item : *entries) {
    const EntryPtr* entry = std::get_if<EntryPtr>(&item);
    // An item that is not a non-null entry stops the declaration, and the entries added before it
    // stay in the symbol.
    if (!entry || !*entry) node->fail(TypeError, "unsupported type");
    const Tuple& index = *(*entry)->index();
    checkIndexTuple(*node, index, *d.members);
    // A negative position means the tuple is not a member of the index set.
    if (d.members->indexOf(index, 0) < 0)
      node->fail(NameError, "invalid element " + index.toString(0) + " for symbol `" + d.name +
                                "`: not in its index set");
    symbol->addEntry(*entry);
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_set_partition(CodeNodePtr node) {
  const DeclaredIndex d = declaredIndex(*node);
  if (d.members->count == 0) emptyIndexSet(*node);
  warnFixedIndexTuple(*node->children.at(1), *d.idxSet->pattern());
  // Every member goes into a group.
  checkRoomForSetMembers(static_cast<uint64_t>(d.members->count));
  // Group i holds the members of keys->at(i), in walk order.
  std::unordered_map<TuplePtr, std::size_t, TupleHash, TupleEqual> groupOf;
  std::vector<ListPtr> groups;
  auto keys = std::make_shared<List>();
  for (IndexWalk walk(expandedIndexSet(d.idxSet, d.members)); walk.next();) {
    // The key is evaluated per member, since it may depend on the names bound for that member.
    const TuplePtr key = makeTuple(*node->evalChildTuple(2));
    // try_emplace stores the next group number only for a key not seen before; for a repeat it
    // returns the existing slot. For example, keys a, b, a give groups 0 and 1, and the third
    // member joins group 0.
    const auto [it, added] = groupOf.try_emplace(key, groups.size());
    if (added) {
      // A new group starts as a list holding just this member, and its key is pushed at the same
      // moment, so keys and groups stay aligned by position.
      groups.push_back(List::fromTuple(walk.member()));
      keys->add(List::Tuples, key);
    } else {
      groups[it->second]->add(List::Tuples, walk.member());
    }
  }
  Workspace& workspace = workspaceOf(*node);
  const SetPtr keySet = makeSet(workspace, keys, 0);
  const SymbolPtr symbol = workspace.symbols().addSymbol(
      d.name, SetType, keySet, entryCountHint(static_cast<uint64_t>(keySet->count)), nullptr);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const TuplePtr& key = std::get<TuplePtr>((*keys)[i]);
    // Group i pairs with the i-th key because both were pushed together when the key first
    // appeared.
    symbol->appendEntry(makeSetEntry(key, makeSet(workspace, groups[i], 0)));
  }
  node->setVoid();
  return node;
}

DeclaredIndex declaredIndex(CodeNode& node) {
  DeclaredIndex d;
  d.name = std::string(node.evalChildName(0));
  d.idxSet = node.evalChildIdxSet(1);
  d.members = expandIdxSet(&workspaceOf(node), d.idxSet);
  return d;
}

SetPtr expandIdxSet(Workspace* workspace, const std::shared_ptr<IdxSet>& idxSet) {
  if (!idxSet) throw Exception(LogicError, "no index set to expand");
  const SetPtr& set = idxSet->set();
  if (set->dimension == 0) return set->count == 0 ? set : makeSetPseudo();
  if (idxSet->unconditional()) return set;
  // The workspace is needed only from here on, where a new set is built; the earlier returns
  // accept a null one.
  if (!workspace) throw Exception(LogicError, "no workspace");
  // The members that pass are collected from a walk over the whole set.
  checkRoomForSetMembers(static_cast<uint64_t>(std::max<int64_t>(set->count, 0)));
  auto members = std::make_shared<List>();
  // Walking the original idxSet tests its condition, so only the members that pass are collected.
  for (IndexWalk walk(idxSet); walk.next();) members->add(List::Tuples, walk.member());
  // An empty result takes its dimension from the pattern's length, since no member tuple is left
  // to supply it.
  if (members->empty())
    return std::make_shared<SetEmpty>(static_cast<int32_t>(idxSet->pattern()->size()));
  return makeSet(*workspace, members, 2);
}

std::shared_ptr<IdxSet> expandedIndexSet(const std::shared_ptr<IdxSet>& idxSet, SetPtr expanded) {
  if (!idxSet) throw Exception(LogicError, "no index set to expand");
  const CodeNodePtr& condition = idxSet->condition();
  // When nothing was filtered out and the condition is already true, the original index set is
  // reused unchanged.
  if (expanded == idxSet->set() && condition->handler() == i_bool_true) return idxSet;
  // An existing always-true condition is reused; otherwise a new true node is made under the same
  // owner, so the walk never retests a condition the expansion has already applied.
  CodeNodePtr always = condition->handler() == i_bool_true
                           ? condition
                           : CodeNode::make(condition->owner(), i_bool_true);
  bool free = true;
  // free stays true only while every pattern element is a non-null name; one fixed or null element
  // makes it false, and an empty pattern leaves it true.
  for (const ElemPtr& e : idxSet->pattern()->elems()) free = free && e && e->kind() == Elem::Name;
  return std::make_shared<IdxSet>(*idxSet->pattern(), std::move(expanded), std::move(always), free);
}

// Counts at or above the 32-bit maximum are capped to it: 5 gives 5, and 2^40 gives 4294967295.
uint32_t entryCountHint(uint64_t count) {
  constexpr uint64_t kMost = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(count < kMost ? count : kMost);
}

}  // namespace core
