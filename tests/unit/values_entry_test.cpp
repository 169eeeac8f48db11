#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Core/algebra/Mono.h"
#include "Core/algebra/Term.h"
#include "Core/model/Bound.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/EntryPool.h"
#include "Core/values/Exception.h"
#include "Core/values/HashIndex.h"
#include "Core/values/List.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetList.h"
#include "Core/values/SetMulti.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/CommaLocale.h"
#include "support/TestSupport.h"

namespace {

using core::ElemPtr;
using core::EntryPtr;
using core::TuplePtr;
using testsupport::N;
using testsupport::S;
using testsupport::T;

TEST(Entry, TextsByMode) {
  core::ModelStore store("m");
  core::Workspace ws("qiro_default_name");
  auto cons = store.makeCons("c");
  auto obj = store.makeObj("o");
  auto var = store.makeVar("v");
  auto list = std::make_shared<core::List>();
  list->add(core::List::Elems, N(1));
  list->add(core::List::Elems, N(2));
  auto set = core::makeSet(ws, list, 2);

  struct Case {
    EntryPtr entry;
    std::string mode1, mode2, mode0;
  } cases[] = {
      {core::makeNumberEntry(T({N(1)}), 2.5), "[1] -> 2.5", "1: 2.5", "2.5"},
      {core::makeStringEntry(T({S("a"), N(2)}), "abc"), "[\"a\", 2] -> \"abc\"", "[a, 2]: \"abc\"",
       "abc"},
      // The empty index gives no prefix.
      {core::makeNumberEntry(T({}), 3), "3", "3", "3"},
      {core::makeNumberEntry(nullptr, 0.1), "0.1", "0.1", "0.1"},
      {core::makeNumberEntry(T({}), 100), "100", "100", "100"},
      {core::makeNumberEntry(T({}), 1e-7), "1e-07", "1e-07", "0"},
      {core::makeNumberEntry(T({}), -0.0), "-0", "-0", "-0"},
      {core::makeNumberEntry(T({}), 1e20), "1e+20", "1e+20", "100000000000000000000"},
      // Strings are unescaped between quotes, bare as stored.
      {core::makeStringEntry(T({}), "a\\tb"), "\"a\tb\"", "\"a\tb\"", "a\\tb"},
      {core::makeSetEntry(T({S("s")}), set), "[\"s\"] -> List: |1|{1, 2}", "s: List: |1|{1, 2}",
       "List: |1|{1, 2}"},
      {core::makeConsEntry(T({N(4)}), cons), "[4] -> " + cons->toString(), "4: " + cons->toString(),
       cons->toString()},
      {core::makeObjEntry(T({}), obj), obj->toString(), obj->toString(), "Entry-ERR"},
      {core::makeVarEntry(T({N(1)}), var), "[1] -> " + var->toString(1), "1: " + var->toString(2),
       var->toString(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode0);
    EXPECT_EQ(c.entry->toString(1), c.mode1);
    EXPECT_EQ(c.entry->toString(2), c.mode2);
    EXPECT_EQ(c.entry->toString(0), c.mode0);
    // A decimal comma in the host's locale changes none of them.
    const testsupport::CommaLocaleScope comma;
    EXPECT_EQ(c.entry->toString(1), c.mode1);
    EXPECT_EQ(c.entry->toString(2), c.mode2);
    EXPECT_EQ(c.entry->toString(0), c.mode0);
  }

  // A variable defined by a term prints without its index.
  auto aux = store.makeVar("@@d_0");
  aux->vclass = core::Var::Auxiliary;
  aux->setDefinition(std::make_shared<core::Term>(7.0));
  EXPECT_EQ(core::makeVarEntry(T({N(1)}), aux)->toString(2), aux->toString(2));
}

TEST(Entry, KindsGettersAndSetNumber) {
  core::ModelStore store("m");
  auto s = core::makeStringEntry(T({}), "abc");
  EXPECT_EQ(s->kind(), core::StringType);
  EXPECT_EQ(s->kindName(), "string");
  EXPECT_THROW(s->getNumber(), std::bad_variant_access);
  s->setNumber(4);
  EXPECT_EQ(s->getNumber(), 4);
  EXPECT_THROW(s->getString(), std::bad_variant_access);
  EXPECT_EQ(s->kind(), core::StringType);
  s->setNumber(5);
  EXPECT_EQ(s->getNumber(), 5);

  // Overwriting a shared value with a number lets go of it; an entry lets go
  // of its value when it goes.
  auto var = store.makeVar("held");
  const long holders = var.use_count();
  auto v = core::makeVarEntry(T({}), var);
  EXPECT_EQ(var.use_count(), holders + 1);
  v->setNumber(1);
  EXPECT_EQ(var.use_count(), holders);
  EXPECT_EQ(v->kind(), core::VarType);
  core::makeVarEntry(T({}), var);
  EXPECT_EQ(var.use_count(), holders);
  // A wrong alternative raises what std::get raises for one.
  std::string expected;
  try {
    std::variant<std::monostate, bool> none;
    (void)std::get<1>(none);
  } catch (const std::bad_variant_access& e) {
    expected = e.what();
  }
  try {
    (void)v->getVar();
    ADD_FAILURE() << "no exception";
  } catch (const std::bad_variant_access& e) {
    EXPECT_EQ(e.what(), expected);
  }

  EXPECT_EQ(core::makeSetEntry(T({}), nullptr)->kindName(), "set");
  EXPECT_EQ(core::makeVarEntry(T({}), store.makeVar("x"))->kindName(), "var");
  EXPECT_EQ(core::makeConsEntry(T({}), store.makeCons("c"))->kindName(), "constraint");
  EXPECT_EQ(core::makeObjEntry(T({}), store.makeObj("o"))->kind(), core::ObjectiveType);
  EXPECT_THROW(core::makeNumberEntry(T({}), 1)->getList(), std::bad_variant_access);

  EXPECT_STREQ(core::symbolKindName(8), "number matrix ");
  EXPECT_STREQ(core::symbolKindName(13), "unreachable");
  EXPECT_STREQ(core::symbolKindName(-1), "unreachable");
  EXPECT_STREQ(core::symbolTypeName(10), "MatrixVarSolved");
  EXPECT_STREQ(core::symbolTypeName(0), "None");
  EXPECT_STREQ(core::symbolTypeName(13), "Error");
  // The codes the kinds name.
  const std::vector<std::string> kinds{"uninitialized", "number", "string", "set", "tensor",
                                       "term", "var", "variable(solved)", "number matrix ",
                                       "variable matrix", "variable(solved) matrix",
                                       "constraint", "objective"};
  for (int32_t code = 0; code < 13; ++code) EXPECT_EQ(core::symbolKindName(code), kinds[code]);
}

TEST(Entry, IndexSharesElementsButNotTheVector) {
  auto index = T({S("a"), N(2)});
  auto e = core::makeNumberEntry(index, 1);
  EXPECT_NE(e->index(), index);
  EXPECT_EQ(e->index()->elems()[0], index->elems()[0]);
  index->set(1, N(3));
  EXPECT_EQ(e->index()->size(), 2);
  EXPECT_EQ(e->compareIndex(*T({S("a"), N(2)})), 0);
  EXPECT_NE(e->compareIndex(*T({S("a"), N(3)})), 0);
  EXPECT_NE(e->compareIndex(*T({S("a")})), 0);

  // A tuple handed over is kept when nothing else holds it; one that is still
  // held elsewhere is copied, so later changes there do not reach the entry.
  core::ModelStore store("m");
  const std::vector<std::function<core::EntryPtr(core::TuplePtr&&)>> takers{
      [&](core::TuplePtr&& t) { return core::makeVarEntry(std::move(t), store.makeVar("x")); },
      [&](core::TuplePtr&& t) { return core::makeConsEntry(std::move(t), store.makeCons("c")); }};
  for (const auto& take : takers) {
    auto alone = T({N(1)});
    const core::Tuple* kept = alone.get();
    EXPECT_EQ(take(std::move(alone))->index().get(), kept);
    auto held = T({N(1)});
    auto taken = take(core::TuplePtr(held));
    EXPECT_NE(taken->index(), held);
    held->set(0, N(2));
    EXPECT_EQ(taken->index()->get(0)->getNumber(), 1);
    EXPECT_EQ(take(nullptr)->index()->size(), 0);
  }

  // The entry hash index keys entries by their index.
  core::HashIndex byIndex(core::HashIndex::EntryKind, 4);
  byIndex.insertEntry(e);
  EXPECT_EQ(byIndex.findEntry(*T({S("a"), N(2)})), e);
  EXPECT_EQ(byIndex.findEntry(*T({S("a"), N(1)})), nullptr);
}

TEST(Entry, AuxiliaryVariables) {
  core::ModelStore store("m");
  const core::Bound zero{core::Bound::Finite, 0};
  const core::Bound one{core::Bound::Finite, 1};
  ASSERT_EQ(store.auxVarCounter(), 0);

  core::VarPtr first;
  auto entry = core::createAuxVarEntry(store, "x", "_b", core::Var::Binary, zero, one, first);
  auto second = core::makeAuxVarEntry(store, "x", "_r", core::Var::Continuous, zero, one);
  EXPECT_EQ(first->name, "@@x_b_0");
  EXPECT_EQ(second->getVar()->name, "@@x_r_1");
  EXPECT_EQ(store.auxVarCounter(), 2);
  EXPECT_EQ(entry->getVar(), first);
  EXPECT_EQ(entry->kind(), core::VarType);
  ASSERT_EQ(entry->index()->size(), 1);
  EXPECT_EQ(entry->index()->elems()[0]->kind(), core::Elem::String);
  EXPECT_EQ(entry->index()->elems()[0]->getString(), "x_b_0");

  EXPECT_EQ(first->vclass, core::Var::Binary);
  EXPECT_EQ(first->lb, 0);
  EXPECT_EQ(first->ub, 1);
  EXPECT_EQ(first->priority(), 0);
  EXPECT_EQ(first->init(), 0);
  EXPECT_EQ(store.variables.at("@@x_b_0"), first);

  core::VarPtr third;
  core::makeAuxVar(store, "y", "_abs", core::Var::Continuous, zero, one, third);
  EXPECT_EQ(third->name, "@@y_abs_2");
  EXPECT_EQ(store.auxVarCounter(), 3);
  EXPECT_EQ(store.variables.size(), 3u);
}

// Entries feed the set builders: the members are their index tuples.
TEST(Entry, SetsAndListsFromEntries) {
  core::Workspace ws("qiro_default_name");
  auto oneDim = std::make_shared<core::List>();
  auto oneDimTuples = std::make_shared<core::List>();
  auto twoDim = std::make_shared<core::List>();
  auto twoDimTuples = std::make_shared<core::List>();
  for (const char* name : {"b", "a", "b", "c"}) {
    for (int k : {2, 1}) {
      oneDim->add(core::List::Entries, core::makeNumberEntry(T({S(name), N(k)}), k));
      oneDimTuples->add(core::List::Tuples, T({S(name)}));
      twoDim->add(core::List::Entries, core::makeNumberEntry(T({S(name), N(k)}), k));
      twoDimTuples->add(core::List::Tuples, T({S(name), N(k)}));
    }
  }
  // Components after the first are ignored by the list set builder.
  EXPECT_EQ(core::SetList::fromEntries(ws, oneDim, 1)->toString(1),
            core::SetList::fromTuples(ws, oneDimTuples, 1)->toString(1));
  EXPECT_EQ(core::SetList::fromEntries(ws, oneDim, 1)->toString(1), "List: |1|{\"b\", \"a\", \"c\"}");
  auto fromEntries = core::makeSet(ws, twoDim, 1);
  EXPECT_EQ(fromEntries->kind, core::SetHead::MultiKind);
  EXPECT_EQ(fromEntries->toString(1), core::makeSet(ws, twoDimTuples, 1)->toString(1));
  EXPECT_EQ(fromEntries->count, 6);
  // A one-component index goes to a list set.
  auto scalarIndexed = core::List::fromEntry(core::makeNumberEntry(T({N(5)}), 1));
  EXPECT_EQ(core::makeSet(ws, scalarIndexed, 2)->toString(1), "List: |1|{5}");

  EXPECT_THROW(core::SetList::fromEntries(ws, oneDimTuples, 1), core::Exception);
  auto emptyIndex = core::List::fromEntry(core::makeNumberEntry(T({}), 1));
  EXPECT_THROW(core::SetList::fromEntries(ws, emptyIndex, 1), core::Exception);

  // fromEntry shares the entry.
  auto entry = core::makeStringEntry(T({N(1)}), "x\\ty");
  auto list = core::List::fromEntry(entry);
  EXPECT_TRUE(list->isEntryList());
  EXPECT_EQ(std::get<core::EntryPtr>(list->front()), entry);

  // Entry items print their bare value in the list text.
  list->add(core::List::Entries, core::makeNumberEntry(T({N(2)}), 2.5));
  list->add(core::List::Elems, N(3));
  EXPECT_EQ(list->toString(), "x\\ty 2.5 3");
}

// Number entries i = 0 .. n-1 of value i, each indexed by the positions
// i + 0.5, i + 1.5, ... (integers would be shared elements, kept): made one
// after the other, they span blocks of the thread's entry pool.
std::vector<EntryPtr> pooledEntries(int n, int positions) {
  std::vector<EntryPtr> out;
  for (int i = 0; i < n; ++i) {
    std::vector<ElemPtr> index;
    for (int k = 0; k < positions; ++k) index.push_back(N(i + k + 0.5));
    out.push_back(core::makeNumberEntry(core::Tuple::fromElems(std::move(index)), i));
  }
  return out;
}

// The bytes the C library's heap has handed out; 0 where it does not tell
// (another heap, or the sanitizer's).
std::size_t heapInUse() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

bool wholeEntries(const std::vector<EntryPtr>& entries, int positions) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const core::Entry& e = *entries[i];
    if (e.getNumber() != static_cast<double>(i) || e.index()->size() != positions) return false;
    for (int k = 0; k < positions; ++k)
      if (e.index()->get(k)->getNumber() != static_cast<double>(i) + k + 0.5) return false;
  }
  return true;
}

TEST(EntryPool, EntriesOutliveTheirThreadAndDieOnAnyThread) {
  // Every index length the pool holds and one longer, made on a thread that
  // ends before they are read and let go.
  const int lengths = static_cast<int>(core::kPooledTuplePositions) + 2;
  std::vector<std::vector<EntryPtr>> made(lengths);
  std::thread([&] {
    for (int p = 0; p < lengths; ++p) made[p] = pooledEntries(2000, p);
  }).join();
  for (int p = 0; p < lengths; ++p) EXPECT_TRUE(wholeEntries(made[p], p)) << p;
  made.clear();

  // Entries and monomials made in turn on one thread, each kind in a pool
  // of the thread's own: a slot let go, here or on another thread, comes
  // back to its own pool and is taken by the next of its kind, the others
  // unharmed.
  std::thread([&] {
    const auto x = std::make_shared<core::Var>("x");
    std::vector<EntryPtr> entries;
    std::vector<core::MonoPtr> monos;
    for (int i = 0; i < 100; ++i) {
      entries.push_back(core::makeNumberEntry(T({N(i + 0.5)}), i));
      monos.push_back(core::makeMono(i, x, MF_PRODUCT));
    }
    const core::Entry* firstEntry = entries[0].get();
    const core::Mono* firstMono = monos[0].get();
    entries[0].reset();
    monos[0].reset();
    const EntryPtr again = core::makeNumberEntry(T({N(0.5)}), 0);
    const core::MonoPtr monoAgain = core::makeMono(7, x, MF_EXP);
    EXPECT_EQ(again.get(), firstEntry);
    EXPECT_EQ(monoAgain.get(), firstMono);
    const core::Entry* second = entries[1].get();
    std::thread([gone = std::move(entries[1])]() mutable { gone.reset(); }).join();
    EXPECT_EQ(core::makeNumberEntry(nullptr, 9).get(), second);
    entries[0] = again;
    entries[1] = core::makeNumberEntry(T({N(1.5)}), 1);
    EXPECT_TRUE(wholeEntries(entries, 1));
    for (std::size_t i = 1; i < monos.size(); ++i) EXPECT_EQ(monos[i]->coef, i);
  }).join();

  // A pool grown large gives its memory back to the heap once its last
  // entry is let go (a workspace's end), and goes on making.
  std::thread([&] {
    const std::size_t before = heapInUse();
    auto entries = pooledEntries(80000, 1);
    const std::size_t grown = heapInUse();
    std::vector<EntryPtr>().swap(entries);
    const std::size_t after = heapInUse();
    if (before != 0) {
      EXPECT_GT(grown, before + (4u << 20));
      EXPECT_LT(after, before + (1u << 20));
    }
    entries = pooledEntries(1000, 3);
    EXPECT_TRUE(wholeEntries(entries, 3));
  }).join();

  // Held by a static object: let go at exit, after the thread's pool closed.
  static const EntryPtr held = core::makeNumberEntry(T({N(1), S("a")}), 5);
  EXPECT_EQ(held->getNumber(), 5);
}

}  // namespace
