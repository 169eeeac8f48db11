/*
 * Tests for symbols and their lookups: indexes with defaults and shapes, compact grid forms that
 * hold numbers, variables and constraints without building entries, hints kept by readers,
 * constraints numbered in tables or deferred, suffixes, dumps, index statistics, the registry and
 * a workspace's built-in symbols. Most tests build a Symbol next to a reference, either a
 * HashIndex or a second symbol fed the same entries one by one. They compare every lookup over a
 * fixed set of probe indexes, after each entry and again at the end, so the fast paths must agree
 * with the plain entry table. Indexes of numbers and texts come from the key, mixedKey and box
 * helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Core/interp/ConsTable.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/HashIndex.h"
#include "Core/values/List.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"

namespace {

using core::Tuple;
using testsupport::expectError;
using testsupport::peakRssKb;

// Builds an index set holding the given numbers, in the order given, for a symbol to range over.
core::SetPtr numberSet(core::Workspace& ws, std::initializer_list<double> members) {
  auto list = std::make_shared<core::List>();
  for (double m : members) list->add(core::List::Elems, core::makeNumberElem(m));
  return core::makeSet(ws, list, 1);
}

TEST(Symbol, LookupWithDefaultEntry) {
  core::Workspace ws("m");
  auto def = core::makeNumberEntry(core::makeEmptyTuple(0), 9);
  // p ranges over {1, 2, 3} with default 9: an index inside the set without its own entry gets the
  // default, and one outside the set or of another length gets null.
  core::Symbol p("p", core::NumberType, numberSet(ws, {1, 2, 3}), 10, def);
  auto own = core::makeNumberEntry(Tuple::fromInts({1}), 5);
  p.addEntry(own);
  EXPECT_EQ(p.getEntry(*Tuple::fromInts({1})), own);
  EXPECT_EQ(p.getEntry(*Tuple::fromInts({2})), def);
  EXPECT_EQ(p.getEntry(*Tuple::fromInts({4})), nullptr);
  EXPECT_EQ(p.getEntry(*Tuple::fromInts({1, 1})), nullptr);
  EXPECT_EQ(p.getEntryPtr(Tuple::fromInts({3})), def);
}

TEST(Symbol, ColumnVectorVariablesFindTheirCells) {
  core::ModelStore store("m");
  auto v = store.makeVar("x");
  core::Symbol x("x", core::VarType, core::makeSetPseudo(), 10, nullptr);
  // Shape 3 by 1 makes x a column vector, so the single subscript 2 reaches the cell stored under
  // (2, 0).
  x.setShape({3, 1});
  auto cell = core::makeVarEntry(Tuple::fromInts({2, 0}), v);
  x.addEntry(cell);
  EXPECT_EQ(x.getEntry(*Tuple::fromInts({2})), cell);
  EXPECT_EQ(x.getEntry(*Tuple::fromInts({2, 0})), cell);
  // As a matrix type, the one-position index no longer maps to the cell; only the full pair would
  // find it.
  x.setType(core::MatrixVarType);
  EXPECT_EQ(x.getEntry(*Tuple::fromInts({2})), nullptr);
}

TEST(Symbol, FirstOfEqualIndexesWinsAndTypeComesFromFirstEntry) {
  core::ModelStore store("m");
  core::Symbol s("s", core::NoneType, core::makeSetPseudo(), 1, nullptr);
  auto first = core::makeVarEntry(Tuple::fromInts({1}), store.makeVar("a"));
  s.addEntry(first);
  // A second entry under index 1 is kept in the list and counted, but lookups still return the
  // first.
  s.addEntry(core::makeNumberEntry(Tuple::fromInts({1}), 2));
  // A NoneType symbol takes its type from its first entry, here a variable, not from the number
  // added later.
  EXPECT_EQ(s.type(), core::VarType);
  EXPECT_EQ(s.getEntry(*Tuple::fromInts({1})), first);
  EXPECT_EQ(s.entries().size(), 2u);
  EXPECT_EQ(std::get<double>(s.getSuffix("count")), 2.0);

  core::Symbol typed("t", core::NumberType, core::makeSetPseudo(), 1, nullptr);
  typed.addEntry(first);
  // A symbol created with a type keeps it even when its first entry is a variable.
  EXPECT_EQ(typed.type(), core::NumberType);
}

// A one-element index: a number, or a text when given as a string.
core::TuplePtr key(const std::variant<double, std::string>& k) {
  // Variant position 0 is the number alternative; anything else is a text.
  if (k.index() == 0) return Tuple::fromElems({core::makeNumberElem(std::get<0>(k))});
  return Tuple::fromElems({core::makeStringElem(std::get<1>(k))});
}

// Lookups in a sequence, as loops make them, after entries made in order:
// each finds the first entry with its index (its position), or none (-1),
// whatever lookup came before.
TEST(Symbol, LookupSequencesFindTheFirstEntryOfEachIndex) {
  using Key = std::variant<double, std::string>;
  struct Case {
    const char* what;
    std::vector<Key> entries;
    std::vector<std::pair<Key, int>> lookups;
  };
  // Each lookup pairs an index with the position of the entry it must find, or -1 for none; the
  // case name goes into the failure message.
  const std::vector<Case> cases = {
      {"in order, twice", {1.0, 2.0, 3.0}, {{1.0, 0}, {2.0, 1}, {3.0, 2}, {1.0, 0}, {2.0, 1}}},
      {"backwards and missing", {1.0, 2.0, 3.0}, {{3.0, 2}, {2.0, 1}, {4.0, -1}, {1.0, 0}}},
      {"a repeat after ascending indexes", {1.0, 2.0, 3.0, 2.0}, {{3.0, 2}, {2.0, 1}}},
      {"a repeat of the first", {1.0, 2.0, 1.0}, {{2.0, 1}, {1.0, 0}, {2.0, 1}, {1.0, 0}}},
      {"texts", {"a", "b", "a"}, {{"b", 1}, {"a", 0}}},
      {"numbers and texts", {1.0, "a"}, {{1.0, 0}, {5.0, -1}, {1.0, 0}, {"a", 1}, {"b", -1}}},
  };
  for (const Case& c : cases) {
    core::Symbol s("s", core::NumberType, core::makeSetPseudo(), 1, nullptr);
    for (std::size_t i = 0; i < c.entries.size(); ++i)
      s.addEntry(core::makeNumberEntry(key(c.entries[i]), static_cast<double>(i)));
    for (std::size_t j = 0; j < c.lookups.size(); ++j) {
      const auto& [k, want] = c.lookups[j];
      const core::EntryPtr found = s.getEntry(*key(k));
      if (want < 0) {
        EXPECT_EQ(found, nullptr) << c.what << ", lookup " << j;
      } else {
        // The found entry is compared by pointer, so an equal entry at another position would
        // fail.
        EXPECT_EQ(found, s.entries().at(static_cast<std::size_t>(want))) << c.what << ", lookup " << j;
      }
    }
  }
}

// An index of numbers and texts: a number, or a text when given as a string.
using Mixed = std::vector<std::variant<double, std::string>>;
core::TuplePtr mixedKey(const Mixed& k) {
  std::vector<core::ElemPtr> elems;
  for (const auto& e : k)
    elems.push_back(e.index() == 0 ? core::makeNumberElem(std::get<0>(e))
                                   : core::makeStringElem(std::get<1>(e)));
  return Tuple::fromElems(elems);
}

// All integer indexes of n positions with values lo to hi, in order.
std::vector<Mixed> box(std::size_t n, int lo, int hi) {
  std::vector<Mixed> out;
  // k starts at lo in every position and advances like an odometer, with the last position
  // fastest; for example box(2, 0, 1) yields (0, 0), (0, 1), (1, 0), (1, 1), and box(0, ...)
  // yields only the empty index.
  Mixed k(n, double(lo));
  for (;;) {
    out.push_back(k);
    // d scans from the right for the first position that is not yet at hi.
    std::size_t d = n;
    while (d > 0 && std::get<0>(k[d - 1]) == hi) k[--d] = double(lo);
    // Every position has wrapped, so (hi, ..., hi) was the last index pushed.
    if (d == 0) return out;
    // Bumps the position left of the wrapped run by one; positions to its right are already back
    // at lo.
    k[d - 1] = std::get<0>(k[d - 1]) + 1;
  }
}

// Entries made in row-major order over ranges are found by their numbers;
// whatever the order of the entries, after each one every lookup agrees
// with the hash index holding the same entries: the first entry with an
// equal index, none, or the same error.
TEST(Symbol, LookupsAgreeWithTheHashIndexWhateverTheOrderOfEntries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Takes a by value so it can append to it and return the joined list without touching either
  // input.
  const auto concat = [](std::vector<Mixed> a, const std::vector<Mixed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<Mixed> entries;
  };
  // Entries are numbered by position, so lookups and the reference index can be compared by which
  // entry they return.
  const std::vector<Case> cases = {
      {"a range", box(1, 0, 6)},
      {"a range of negative numbers", box(1, -3, 2)},
      {"a product of ranges", box(2, 1, 3)},
      {"a product with its last row cut short", concat(box(2, 0, 2), {{3.0, 0.0}, {3.0, 1.0}})},
      {"one row so far", {{5.0, -1.0}, {5.0, 0.0}, {5.0, 1.0}}},
      {"three dimensions", concat(box(3, 0, 1), {{2.0, 0.0, 0.0}})},
      {"the outer dimension steps first",
       {{0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {1.0, 0.0, 1.0}}},
      {"a repeated index", concat(box(1, 0, 3), {{2.0}, {4.0}, {2.0}})},
      {"a gap", {{0.0}, {1.0}, {3.0}, {2.0}}},
      {"a row longer than the first", concat(box(2, 0, 1), {{1.0, 2.0}, {2.0, 0.0}})},
      {"a row cut short before the next", {{0.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {2.0, 0.0}}},
      {"a number that is no integer", {{0.0, 0.0}, {0.0, 0.5}, {0.0, 1.0}, {0.0, 2.0}}},
      {"a text among numbers", {{1.0, 0.0}, {1.0, 1.0}, {1.0, "a"}, {1.0, 2.0}}},
      {"texts first", {{"a", 0.0}, {"a", 1.0}}},
      {"indexes of other lengths", {{0.0}, {1.0}, {1.0, 0.0}, {2.0}, {}}},
      {"the empty index", {{}}},
      {"numbers too large for a grid", {{2147483647.0}, {2147483648.0}, {1e300}}},
      {"descending", {{3.0}, {2.0}, {1.0}}},
  };
  // Probes of one, two and three positions range wider than any case's entries, so hits and misses
  // at and beyond the grid edges are asked.
  std::vector<Mixed> probes = concat(concat(box(1, -2, 5), box(2, -2, 5)), box(3, -1, 3));
  // Also probed: a fraction, negative zero, NaN, the infinities and values past the signed 32-bit
  // range, alone and as a second position.
  for (double x : {0.5, -0.0, nan, inf, -inf, 2147483648.0, 1e300}) {
    probes.push_back({x});
    probes.push_back({1.0, x});
  }
  // Texts at each position, and the empty index.
  for (const Mixed& p : std::vector<Mixed>{{}, {"a"}, {1.0, "a"}, {"a", 1.0}, {0.0, 0.0, "a"}})
    probes.push_back(p);

  // Turns a lookup into the entry's address, with null as 0, or into the error code it threw, so
  // the symbol and the reference can be compared as plain strings.
  const auto outcome = [](const std::function<core::EntryPtr()>& lookup) {
    try {
      return std::to_string(reinterpret_cast<std::uintptr_t>(lookup().get()));
    } catch (const core::Exception& e) {
      return std::string("error ") + std::to_string(e.code());
    }
  };
  for (const Case& c : cases) {
    // One symbol is asked after each entry, the other only after the last.
    core::Symbol s("s", core::NumberType, core::makeSetPseudo(), 1, nullptr);
    // quiet gets the same entries but is asked only after the last one, so lookups made in one go
    // at the end are covered as well as lookups between additions.
    core::Symbol quiet("q", core::NumberType, core::makeSetPseudo(), 1, nullptr);
    // The reference index holds the same entries and defines the expected answer, errors included.
    core::HashIndex reference(core::HashIndex::EntryKind, 1);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const auto entry = core::makeNumberEntry(mixedKey(c.entries[i]), static_cast<double>(i));
      s.addEntry(entry);
      quiet.addEntry(entry);
      reference.insertEntry(entry);
      const bool last = i + 1 == c.entries.size();
      for (const Mixed& p : probes) {
        const core::TuplePtr probe = mixedKey(p);
        // The reference is asked first; its address or error is what both symbols must give for
        // the probe.
        const std::string want = outcome([&] { return reference.findEntry(*probe); });
        ASSERT_EQ(outcome([&] { return s.getEntry(*probe); }), want)
            << c.what << ", after entry " << i << ", probe " << probe->toString(1);
        if (last)
          ASSERT_EQ(outcome([&] { return quiet.getEntry(*probe); }), want)
              << c.what << ", asked at the end, probe " << probe->toString(1);
        std::vector<double> numbers;
        for (const auto& e : p)
          if (e.index() == 0) numbers.push_back(std::get<0>(e));
        // numberedEntry takes numbers only, so probes holding a text skip it.
        if (numbers.size() != p.size()) continue;
        // A null slot from numberedEntry is not compared; only a slot it does return must hold the
        // same entry the reference finds.
        if (const core::EntryPtr* found = s.numberedEntry(numbers.data(), numbers.size()))
          ASSERT_EQ(std::to_string(reinterpret_cast<std::uintptr_t>(found->get())), want)
              << c.what << ", after entry " << i << ", probe " << probe->toString(1);
      }
    }
    // Each entry counts in the index, repeated indexes included, whether the symbol was asked
    // often or only at the end.
    EXPECT_EQ(s.index().count(), c.entries.size()) << c.what;
    EXPECT_EQ(quiet.index().count(), c.entries.size()) << c.what;
  }
}

// Numbers, variables and constraints added through addNumberEntry,
// addVarEntry and addConsEntry are kept compactly while their indexes form
// a grid: fast lookups then answer without making the entries, and once
// made the entries read exactly as the same entries added one by one (the
// dump, every lookup, the repeated index, the count, the type); a variable
// or constraint that holds its tuple shares it with its entry, one that
// holds none is given none.
TEST(Symbol, EntriesKeptCompactlyReadAsEntriesAddedOneByOne) {
  const auto concat = [](std::vector<Mixed> a, const std::vector<Mixed>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  using Compact = core::Symbol::Compact;
  // Numbered: the constraints are entered in a table first and given to the
  // symbol by their numbers there, which other constraints interrupt now
  // and then.
  enum Kind { Numbers, Vars, Conses, GridConses, NumberedConses, NumberedGridConses };
  struct Case {
    const char* what;
    std::vector<Mixed> entries;
    // The entries of each kind that are still kept compactly at the end
    // (numbers and constraints without tuples, variables, constraints with
    // tuples).
    bool compact[3];
  };
  // Each case lists its entries and whether numbers, variables and constraints with tuples should
  // still be compact after the last entry.
  const std::vector<Case> cases = {
      {"a range", box(1, 0, 6), {true, true, true}},
      {"a product of ranges", box(2, 1, 3), {true, true, true}},
      {"three dimensions, the last row cut short",
       concat(box(3, 0, 1), {{2.0, 0.0, 0.0}, {2.0, 0.0, 1.0}}),
       {true, true, true}},
      {"a repeated index", concat(box(1, 0, 3), {{2.0}, {4.0}}), {false, false, false}},
      {"a gap", {{0.0}, {1.0}, {3.0}, {2.0}}, {false, false, false}},
      {"a number that is no integer", {{0.0, 0.0}, {0.0, 0.5}, {0.0, 1.0}}, {false, false, false}},
      // The grid would give 0 back for the index of a number.
      {"negative zero", {{-0.0}, {1.0}, {2.0}}, {false, true, true}},
      {"negative zero later", {{-1.0, 0.0}, {-1.0, 1.0}, {0.0, -0.0}, {0.0, 1.0}},
       {false, true, true}},
      {"a text among numbers", {{1.0, 0.0}, {1.0, 1.0}, {1.0, "a"}}, {false, false, false}},
      {"texts only", {{"a"}, {"b"}}, {false, false, false}},
      {"the empty index", {{}}, {false, false, false}},
  };
  // Probes reach past the entries on every side so that lookups falling outside the grid are asked
  // too.
  std::vector<Mixed> probes = concat(concat(box(1, -2, 7), box(2, -1, 3)), box(3, -1, 2));
  for (double x : {0.5, -0.0}) {
    probes.push_back({x});
    probes.push_back({1.0, x});
  }
  for (const Mixed& p : std::vector<Mixed>{{}, {"a"}, {1.0, "a"}}) probes.push_back(p);

  // One workspace and one model store serve every case; numberSet and makeVar draw on them.
  core::Workspace ws("m");
  core::ModelStore store("m");
  // Readers that keep hints of their last lookup: one reader goes through
  // every symbol of every case, and three take the probes of one symbol,
  // two by two in turn, while its entries grow. Whatever a hint holds, a
  // lookup finds what one without finds.
  core::GridHint everySymbol;
  // Describes an entry by kind, index and value, with variables and constraints given by address,
  // so equal text means the very same object.
  const auto describe = [](const core::EntryPtr& e) -> std::string {
    if (!e) return "none";
    std::string value;
    switch (e->alternative()) {
      case core::Entry::NumberValue:
        value = std::to_string(e->getNumber());
        break;
      case core::Entry::VarValue:
        value = std::to_string(reinterpret_cast<std::uintptr_t>(e->getVar().get()));
        break;
      default:
        value = std::to_string(reinterpret_cast<std::uintptr_t>(e->getCons().get()));
    }
    return std::to_string(e->kind()) + " " + e->index()->toString(1) + " " + value;
  };
  for (const Case& c : cases) {
    for (const Kind kind :
         {Numbers, Vars, Conses, GridConses, NumberedConses, NumberedGridConses}) {
      // Grid kinds give the constraint no tuple and hand the index to the symbol instead.
      const bool grid = kind == GridConses || kind == NumberedGridConses;
      // A plain symbol; one whose index is rebuilt after the entries, as a
      // constraint statement does; one with a default entry.
      for (const int variant : {0, 1, 2}) {
        const std::string what = std::string(c.what) + ", kind " + std::to_string(kind) +
                                 ", variant " + std::to_string(variant);
        // Variant 2 gives both symbols a default of -1 and a set of -1 to 7, which the expected
        // form below treats as ruling out any compact form.
        const core::EntryPtr def =
            variant == 2 ? core::makeNumberEntry(core::makeEmptyTuple(0), -1) : nullptr;
        const core::SetPtr set = variant == 2 ? numberSet(ws, {-1, 0, 1, 2, 3, 4, 5, 6, 7})
                                              : core::makeSetPseudo();
        // a is filled through the compact-capable calls and b with plain entries; b is the
        // yardstick for every comparison.
        core::Symbol a("a", core::NoneType, set, 1, def);
        core::Symbol b("b", core::NoneType, set, 1, def);
        std::vector<core::VarPtr> vars;
        std::vector<core::ConsPtr> conses;
        // Kept while the entries grow.
        core::GridHint inTurn[3];
        // The source maps a number back to its constraint in the table; the constraint's number is
        // passed as table->count() right after it is created.
        auto table = std::make_shared<core::ConsTable>();
        const auto source = std::make_shared<const core::Symbol::ConsSource>(
            [table](uint64_t n) { return table->numbered(n); });
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
          const core::TuplePtr key = mixedKey(c.entries[i]);
          switch (kind) {
            case NumberedConses:
            case NumberedGridConses: {
              // Every third entry an unrelated constraint is created first, so the numbers given
              // to the symbol are not always one apart.
              if (i % 3 == 2) table->create("other", nullptr);
              const core::ConsPtr k =
                  table->create("k" + std::to_string(conses.size()), nullptr);
              // In grid form the index goes to the symbol and the constraint keeps none; otherwise
              // the constraint holds its own tuple, marked by entryIndexTaken.
              if (grid) {
                k->indexTuple = nullptr;
                a.addNumberedConsEntry(k, makeTuple(*key), table->count(), source);
              } else {
                k->indexTuple = core::entryIndexTaken(makeTuple(*key));
                a.addNumberedConsEntry(k, table->count(), source);
              }
              // b always gets a plain entry for the same constraint, whichever way a was fed.
              b.addEntry(core::makeConsEntry(key, k));
              conses.push_back(k);
              break;
            }
            case Numbers:
              a.addNumberEntry(key, 10.0 + static_cast<double>(i));
              b.addEntry(core::makeNumberEntry(key, 10.0 + static_cast<double>(i)));
              break;
            case Vars:
            case Conses: {
              // An entity holding its own index tuple, which the entry shares.
              const auto holding = [&](const auto& made, auto& kept, const auto& entryOf) {
                // The entity holds its tuple before it is added, so a's entry can share that
                // tuple.
                made->indexTuple = core::entryIndexTaken(makeTuple(*key));
                // Picks the variable or the constraint overload at compile time from the entity's
                // type.
                if constexpr (std::is_same_v<std::decay_t<decltype(made)>, core::VarPtr>) {
                  a.addVarEntry(made);
                } else {
                  a.addConsEntry(made);
                }
                b.addEntry(entryOf(key, made));
                kept.push_back(made);
              };
              if (kind == Vars) {
                holding(store.makeVar("v" + std::to_string(vars.size())), vars,
                        [](const auto& k, const auto& v) { return core::makeVarEntry(k, v); });
              } else {
                holding(std::make_shared<core::Cons>("k" + std::to_string(conses.size())), conses,
                        [](const auto& k, const auto& c) { return core::makeConsEntry(k, c); });
              }
              break;
            }
            case GridConses: {
              // The index goes to the symbol alongside the constraint; the constraint itself holds
              // no tuple.
              const auto k = std::make_shared<core::Cons>("k" + std::to_string(conses.size()));
              a.addConsEntry(k, makeTuple(*key));
              b.addEntry(core::makeConsEntry(key, k));
              conses.push_back(k);
              break;
            }
          }
          // Subscripts of numbers read the kept values, or leave it to the
          // entries (which they then make).
          if (a.compactForm() == Compact::None) continue;
          for (std::size_t k = 0; k < probes.size(); ++k) {
            const Mixed& p = probes[k];
            std::vector<double> numbers;
            for (const auto& e : p)
              if (e.index() == 0) numbers.push_back(std::get<0>(e));
            // Only all-number probes can take the numbered reads.
            if (numbers.size() != p.size()) continue;
            // b's lookup is the expected entry; a's numbered read must point at the same value
            // whenever it finds one.
            const core::EntryPtr want = b.getEntry(*mixedKey(p));
            const std::string probe = what + ", probe " + mixedKey(p)->toString(1);
            // Probes rotate over three hints two at a time: probes 0 and 1 use hint 0, 2 and 3
            // hint 1, 4 and 5 hint 2, and 6 and 7 hint 0 again, so each hint sees jumps between
            // unrelated points.
            core::GridHint& reader = inTurn[(k / 2) % 3];
            if (kind == Numbers) {
              const double* x = a.numberedNumber(numbers.data(), numbers.size());
              // A null read is allowed even when b has the entry; only a found value must match.
              if (x) {
                ASSERT_TRUE(want) << probe;
                ASSERT_EQ(*x, want->getNumber()) << probe;
              }
              // The hinted reads must return the very same pointer as the plain one, null
              // included, whatever the hint holds.
              ASSERT_EQ(a.numberedNumber(numbers.data(), numbers.size(), &reader), x) << probe;
              ASSERT_EQ(a.numberedNumber(numbers.data(), numbers.size(), &everySymbol), x)
                  << probe;
            } else if (kind == Vars) {
              const core::VarPtr* v = a.numberedVar(numbers.data(), numbers.size());
              if (v) {
                ASSERT_TRUE(want) << probe;
                ASSERT_EQ(v->get(), want->getVar().get()) << probe;
              }
              ASSERT_EQ(a.numberedVar(numbers.data(), numbers.size(), &reader), v) << probe;
              ASSERT_EQ(a.numberedVar(numbers.data(), numbers.size(), &everySymbol), v) << probe;
            }
          }
        }
        // Variant 1 rebuilds both indexes after the entries, and the checks below must see no
        // difference.
        if (variant == 1) {
          a.rebuildIndex();
          b.rebuildIndex();
        }
        // Picks the flag: grid constraints keep no tuple and follow the numbers flag, numbered
        // constraints follow plain constraints, and Numbers, Vars and Conses index by their own
        // enum values 0, 1 and 2.
        const bool compact = c.compact[grid                     ? Numbers
                                       : kind == NumberedConses ? Conses
                                                                : kind];
        // Expected form: None if the case breaks the grid or a default is set, otherwise the form
        // of the kind. For example, "negative zero" with Vars in variant 0 reads compact[1], which
        // is true, so Compact::Vars.
        const Compact kept = !compact || variant == 2 ? Compact::None
                             : kind == Numbers       ? Compact::Numbers
                             : kind == Vars          ? Compact::Vars
                             : grid                  ? Compact::GridConses
                                                     : Compact::Conses;
        ASSERT_EQ(a.compactForm(), kept) << what;
        // The type must come out the same whether it was set by compact additions or by plain
        // entries.
        EXPECT_EQ(a.type(), b.type()) << what;
        // The first reader makes the entries.
        EXPECT_EQ(a.toString(1).substr(a.toString(1).find('\n')),
                  b.toString(1).substr(b.toString(1).find('\n')))
            << what;
        // The dumps above are compared from the first line break on, which skips the name line
        // where a and b differ; after that read nothing is held compactly any more.
        EXPECT_EQ(a.compactForm(), Compact::None) << what;
        const auto lookup = [&](const core::Symbol& s, const Mixed& p) {
          try {
            return describe(s.getEntry(*mixedKey(p)));
          } catch (const core::Exception& e) {
            // Errors are compared by message, so a and b must fail in the same way.
            return std::string("error ") + e.what();
          }
        };
        // Every probe, texts included, must now read the same in a and b.
        for (const Mixed& p : probes)
          ASSERT_EQ(lookup(a, p), lookup(b, p)) << what << ", probe " << mixedKey(p)->toString(1);
        EXPECT_EQ(a.repeatedIndex(), b.repeatedIndex()) << what;
        EXPECT_EQ(a.index().count(), b.index().count()) << what;
        EXPECT_EQ(a.numberSuffix(38), b.numberSuffix(38)) << what;
        ASSERT_EQ(a.entries().size(), c.entries.size()) << what;
        for (std::size_t i = 0; i < vars.size(); ++i)
          EXPECT_EQ(a.entries()[i]->index(), vars[i]->indexTuple) << what << ", entry " << i;
        for (std::size_t i = 0; i < conses.size(); ++i) {
          EXPECT_EQ(a.entries()[i]->getCons(), conses[i]) << what << ", entry " << i;
          if (grid) {
            // Grid constraints were given no tuple and still hold none once their entries are
            // made.
            EXPECT_EQ(conses[i]->indexTuple, nullptr) << what << ", entry " << i;
          } else {
            EXPECT_EQ(a.entries()[i]->index(), conses[i]->indexTuple) << what << ", entry " << i;
          }
        }
      }
    }
  }
}

// A reader's hint names the grid it was taken in: in another grid, where
// the point one step on lies elsewhere, or past the end of a row, the
// lookup finds what one without a hint finds.
TEST(Symbol, GridHintsServeOnlyTheirOwnGrid) {
  // Numbers 10 * first index + second: row-major grids of unlike layouts.
  const auto grid = [](const char* name, int first, std::size_t dims, int hi) {
    // Each cell holds the digits of its index read in base 10, so index (2, 3) holds 23 and a
    // wrong cell shows in its value.
    auto s = std::make_unique<core::Symbol>(name, core::NoneType, core::makeSetPseudo(), 1,
                                            nullptr);
    for (const Mixed& k : box(dims, first, hi)) {
      double x = 0;
      for (const auto& e : k) x = 10 * x + std::get<0>(e);
      s->addNumberEntry(mixedKey(k), x);
    }
    return s;
  };
  const auto a = grid("a", 0, 1, 5);  // 0 .. 5
  const auto b = grid("b", 1, 1, 6);  // 1 .. 6
  const auto c = grid("c", 0, 2, 2);  // 0 .. 2 by 0 .. 2
  const auto d = grid("d", 1, 2, 3);  // 1 .. 3 by 1 .. 3
  ASSERT_EQ(a->compactForm(), core::Symbol::Compact::Numbers);
  ASSERT_EQ(d->compactForm(), core::Symbol::Compact::Numbers);
  struct Step {
    const core::Symbol* symbol;
    std::vector<double> numbers;
  };
  // Walks switch symbols so a hint last set in one grid is offered to another; steps such as 6 in
  // a, (1, 3) in c and (2, 4) in d lie past the end of a row.
  const std::vector<std::vector<Step>> walks = {
      {{a.get(), {2}}, {b.get(), {3}}, {b.get(), {4}}, {a.get(), {5}}, {a.get(), {6}}},
      {{c.get(), {1, 1}}, {d.get(), {1, 2}}, {c.get(), {1, 2}}, {c.get(), {1, 3}},
       {c.get(), {2, 0}}, {c.get(), {2, 1}}, {d.get(), {2, 2}}, {d.get(), {2, 3}},
       {d.get(), {2, 4}}, {d.get(), {3, 1}}, {c.get(), {2, 2}}, {c.get(), {2, 3}}},
  };
  for (std::size_t w = 0; w < walks.size(); ++w) {
    // One hint serves the whole walk, across all of its symbols.
    core::GridHint hint;
    for (std::size_t k = 0; k < walks[w].size(); ++k) {
      const Step& step = walks[w][k];
      const double* plain = step.symbol->numberedNumber(step.numbers.data(), step.numbers.size());
      const double* hinted =
          step.symbol->numberedNumber(step.numbers.data(), step.numbers.size(), &hint);
      // The hinted read must return the same pointer as the plain one, null included.
      ASSERT_EQ(hinted, plain) << "walk " << w << ", step " << k;
      double want = 0;
      for (double x : step.numbers) want = 10 * want + x;
      // For example, step (2, 1) in c must read 21.
      if (plain) EXPECT_EQ(*plain, want) << "walk " << w << ", step " << k;
    }
  }
}

// Constraints kept by their numbers in one table, then one of another
// table or one without a number (or the other way round): every one of them
// reads as its entry, in order, with its index.
TEST(Symbol, ConstraintsOfOtherTablesOrNoneJoinNumberedOnes) {
  std::shared_ptr<core::ConsTable> tables[2] = {std::make_shared<core::ConsTable>(),
                                                std::make_shared<core::ConsTable>()};
  const auto sourceOf = [](const std::shared_ptr<core::ConsTable>& t) {
    return std::make_shared<const core::Symbol::ConsSource>(
        [t](uint64_t n) { return t->numbered(n); });
  };
  // Each source looks numbers up in its own table only.
  const core::Symbol::SharedConsSource sources[2] = {sourceOf(tables[0]), sourceOf(tables[1])};
  // Each step: the table the constraint is numbered in (-1 for none).
  const std::vector<std::vector<int>> cases = {
      {0, 0, 1, 1}, {0, 0, -1, 0}, {-1, 0, 0}, {1, 1, 0}, {0, -1}};
  for (const bool grid : {false, true}) {
    for (const auto& steps : cases) {
      // The case number is the element's offset from the start of cases.
      SCOPED_TRACE(::testing::Message() << "grid " << grid << ", case " << &steps - &cases[0]);
      core::Symbol s("c", core::NoneType, core::makeSetPseudo(), 1, nullptr);
      std::vector<core::ConsPtr> made;
      for (std::size_t i = 0; i < steps.size(); ++i) {
        const int t = steps[i];
        // Both tables hold constraints under the same numbers.
        const core::ConsPtr k = t < 0 ? std::make_shared<core::Cons>("k" + std::to_string(i))
                                      : tables[t]->create("k" + std::to_string(i), nullptr);
        // A decoy in the other table keeps both tables at the same count, so a number resolved in
        // the wrong table would find the decoy instead.
        if (t >= 0) tables[1 - t]->create("decoy", nullptr);
        core::TuplePtr index = Tuple::fromInts({static_cast<int>(i) + 1});
        // Outside grid form the constraint holds its tuple; in grid form the tuple goes to the
        // symbol below.
        if (!grid) k->indexTuple = core::entryIndexTaken(std::move(index));
        if (t < 0) {
          // A constraint without a table number joins through the plain calls, in the same form as
          // the rest.
          grid ? s.addConsEntry(k, std::move(index)) : s.addConsEntry(k);
        } else if (grid) {
          s.addNumberedConsEntry(k, std::move(index), tables[t]->count(), sources[t]);
        } else {
          s.addNumberedConsEntry(k, tables[t]->count(), sources[t]);
        }
        made.push_back(k);
      }
      EXPECT_EQ(s.type(), core::ConstraintType);
      ASSERT_EQ(s.entries().size(), made.size());
      for (std::size_t i = 0; i < made.size(); ++i) {
        const core::TuplePtr index = Tuple::fromInts({static_cast<int>(i) + 1});
        EXPECT_EQ(s.entries()[i]->getCons(), made[i]) << "entry " << i;
        // Indexes are compared as text because in grid form the entry's tuple is made by the
        // symbol.
        EXPECT_EQ(s.entries()[i]->index()->toString(1), index->toString(1)) << "entry " << i;
        // Looking up by index must return the constraint made at that step, whatever table it came
        // from.
        EXPECT_EQ(s.getEntry(*index)->getCons(), made[i]) << "entry " << i;
      }
    }
  }
}

// The statistics line of an index of this size holding these entries.
std::string statLine(uint32_t expected, const std::vector<core::EntryPtr>& entries) {
  // Fills a fresh HashIndex of the given expected size with the entries and captures what
  // printStat writes.
  core::HashIndex index(core::HashIndex::EntryKind, expected);
  for (const auto& e : entries) index.insertEntry(e);
  char* text = nullptr;
  std::size_t size = 0;
  // open_memstream gathers the output in a malloc'd buffer whose address and length are set in
  // text and size.
  std::FILE* out = open_memstream(&text, &size);
  index.printStat(out);
  // text and size are final only after the stream is closed, so they are read afterwards and the
  // buffer is then freed.
  std::fclose(out);
  std::string line(text, size);
  std::free(text);
  return line;
}

// Entries that wait for a lookup before they go into the index (in a grid,
// or ascending) are counted by its statistics all the same, also in the
// index replaced when outgrown.
TEST(Symbol, IndexStatisticsCountEveryEntry) {
  for (const int step : {1, 2}) {  // a grid; ascending with gaps
    std::vector<core::EntryPtr> entries;
    // 4 * 53 + 1 = 213 entries, with indexes spaced step apart, one more than 4 * 53.
    for (int i = 0; i < 4 * 53 + 1; ++i)
      entries.push_back(core::makeNumberEntry(Tuple::fromInts({step * i}), i));
    // The expected output is one line for an index expected to hold 53 and one for 213, each
    // holding all 213 entries, matching the outgrown index and its replacement.
    const std::string want = statLine(53, entries) + statLine(4 * 53 + 1, entries);
    const int saved = verbose;
    // verbose is 3 while the entries are added and when the symbol leaves scope, and 0 only around
    // the lookup.
    verbose = 3;
    testing::internal::CaptureStderr();
    {
      core::Symbol s("s", core::NumberType, core::makeSetPseudo(), 1, nullptr);
      for (const auto& e : entries) s.addEntry(e);
      verbose = 0;
      // The lookup makes the waiting entries go into the index.
      EXPECT_EQ(s.getEntry(*Tuple::fromInts({step * 7})), entries[7]) << step;
      verbose = 3;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    verbose = saved;
    EXPECT_EQ(err, want) << step;
    // The total of 213 shows that no waiting entry was missed.
    EXPECT_NE(want.find("sum=   213"), std::string::npos) << step;
  }
}

TEST(Symbol, Suffixes) {
  core::Symbol flat("f", core::NumberType, core::makeSetPseudo(), 8, nullptr);
  for (int i = 0; i < 5; ++i) flat.addEntry(core::makeNumberEntry(Tuple::fromInts({i}), i));
  // A one-dimensional symbol counts as one row with a column per entry: 5 entries give shape (1,
  // 5).
  EXPECT_EQ(std::get<double>(flat.getSuffix("row")), 1.0);
  EXPECT_EQ(std::get<double>(flat.getSuffix("col")), 5.0);
  EXPECT_EQ(std::get<double>(flat.getSuffix("count")), 5.0);
  EXPECT_EQ(std::get<std::string>(flat.getSuffix("shape")), "(1, 5)");

  core::Symbol m("m", core::MatrixNumberType, core::makeSetPseudo(), 8, nullptr);
  // Shape alone sets rows and columns; the count is 2 * 3 = 6 with no entries added.
  m.setShape({2, 3});
  EXPECT_EQ(std::get<double>(m.getSuffix("row")), 2.0);
  EXPECT_EQ(std::get<double>(m.getSuffix("col")), 3.0);
  EXPECT_EQ(std::get<double>(m.getSuffix("count")), 6.0);
  EXPECT_EQ(std::get<std::string>(m.getSuffix("shape")), "(2, 3)");

  // lb and astatus are recognised as number and string suffixes but unsupported for symbols;
  // is_int and rows are unknown, so they raise a different error.
  expectError([&] { m.getSuffix("lb"); }, core::NotImplementedError,
              "NotImplementedError: unsupported number suffix for symbol");
  expectError([&] { m.getSuffix("astatus"); }, core::NotImplementedError,
              "NotImplementedError: unsupported string suffix for symbol");
  expectError([&] { m.getSuffix("is_int"); }, core::UnknownError,
              "UnknownError: unknown suffix for symbol");
  expectError([&] { m.getSuffix("rows"); }, core::UnknownError,
              "UnknownError: unknown suffix for symbol");
}

TEST(Symbol, Dumps) {
  core::SymbolRegistry registry;
  auto p = registry.addSymbol("p", core::NumberType, core::makeSetPseudo(), 1, nullptr);
  p->addEntry(core::makeNumberEntry(core::makeEmptyTuple(0), 3));
  // Level 1 gives the header lines and then the entries indented by four spaces; level 0 below
  // gives only the value.
  EXPECT_EQ(p->toString(1), "Name  : p\nType  : Numb\nIndex : Pseudo: |0|{}\nEntries:\n    3");

  core::ModelStore store("m");
  auto c = registry.addSymbol("c", core::ConstraintType, core::makeSetPseudo(), 1, nullptr);
  c->addEntry(core::makeConsEntry(Tuple::fromInts({1}), store.makeCons("c_1")));
  // Only the prefix is checked, because the constraint's own text follows it.
  EXPECT_EQ(c->toString(1).rfind("Name  : c\nType  : Constraint\nCount : 1\nEntries:\n    ", 0), 0u);

  // The registry dump puts c before p, though p was added first.
  EXPECT_EQ(registry.toString(), c->toString(1) + p->toString(1));
  EXPECT_EQ(core::makeSymbolElem(p)->toString(), p->toString(1));
  EXPECT_EQ(p->toString(0), "3");
}

TEST(Symbol, DeferredConstraintEntriesReadAsIfAddedAtOnce) {
  // Whichever reader comes first finds the deferred entries in place, in
  // order with those added directly; entries deferred after a read follow.
  core::ModelStore store("m");
  const auto c1 = store.makeCons("c1"), c2 = store.makeCons("c2"), c3 = store.makeCons("c3");
  // The first entry deferred with its constraint, or by its number alone
  // (the source gives c1 under 1).
  const std::vector<core::ConsPtr> numbered{c1};
  bool byNumber = false;
  const auto fill = [&](core::Symbol& s) {
    // The source gives c1 for number 1 and null for any other number.
    s.setConsSource([&](uint64_t n) -> const core::ConsPtr* {
      return n >= 1 && n <= numbered.size() ? &numbered[n - 1] : nullptr;
    });
    if (byNumber) {
      s.deferNumberedConsEntry(1);
    } else {
      s.deferConsEntry(1, c1);
    }
    s.addEntry(core::makeConsEntry(Tuple::fromInts({2}), c2));
    s.deferConsEntry(1, c3);  // a repeated index: lookups find the first
  };
  // Each reader checks one view: the list, lookups, the index count, the repeated index, the count
  // suffix and the dump.
  const std::vector<std::pair<const char*, std::function<void(const core::Symbol&)>>> readers{
      {"entries", [&](const core::Symbol& s) {
         ASSERT_EQ(s.entries().size(), 3u);
         EXPECT_EQ(s.entries()[0]->getCons(), c1);
         EXPECT_EQ(s.entries()[1]->getCons(), c2);
         EXPECT_EQ(s.entries()[2]->getCons(), c3);
         EXPECT_EQ(s.entries()[2]->index()->toString(), "1");
       }},
      {"getEntry", [&](const core::Symbol& s) {
         EXPECT_EQ(s.getEntry(*Tuple::fromInts({1}))->getCons(), c1);
         EXPECT_EQ(s.getEntry(*Tuple::fromInts({2}))->getCons(), c2);
       }},
      {"index", [&](const core::Symbol& s) { EXPECT_EQ(s.index().count(), 3u); }},
      {"repeatedIndex", [&](const core::Symbol& s) {
         EXPECT_TRUE(s.repeatedIndex());
         EXPECT_EQ(s.firstRepeatedIndex()->toString(), "1");
       }},
      {"count", [&](const core::Symbol& s) { EXPECT_EQ(s.numberSuffix(38), 3.0); }},
      {"text", [&](const core::Symbol& s) {
         // eager holds the same three entries added directly, so its dump is the text the deferred
         // symbol must produce.
         core::Symbol eager("_con", core::ConstraintType, core::makeSetPseudo(), 10, nullptr);
         eager.addEntry(core::makeConsEntry(Tuple::fromInts({1}), c1));
         eager.addEntry(core::makeConsEntry(Tuple::fromInts({2}), c2));
         eager.addEntry(core::makeConsEntry(Tuple::fromInts({1}), c3));
         EXPECT_EQ(s.toString(1), eager.toString(1));
         EXPECT_NE(s.toString(1).find("Count : 3\n"), std::string::npos);
       }},
  };
  for (const bool numbers : {false, true}) {
    byNumber = numbers;
    for (const auto& [name, read] : readers) {
      SCOPED_TRACE(std::string(name) + (numbers ? " by number" : ""));
      core::Symbol s("_con", core::ConstraintType, core::makeSetPseudo(), 10, nullptr);
      fill(s);
      read(s);
      // An entry deferred after a read must still show up in lookups and in the list.
      s.deferConsEntry(4, c2);
      EXPECT_EQ(s.getEntry(*Tuple::fromInts({4}))->getCons(), c2);
      EXPECT_EQ(s.entries().size(), 4u);
    }
  }
  // The statistics line of a talkative library counts entries never read.
  const int saved = verbose;
  verbose = 3;
  testing::internal::CaptureStderr();
  {
    core::Symbol s("_con", core::ConstraintType, core::makeSetPseudo(), 10, nullptr);
    fill(s);
  }
  const std::string stat = testing::internal::GetCapturedStderr();
  verbose = saved;
  // A symbol made with size 10 also gets a 53-slot table, as size 1 does in
  // IndexIsRebuiltWhenOutgrown, and all 3 entries are counted.
  EXPECT_NE(stat.find("size=      53 sum=     3"), std::string::npos) << stat;
}

TEST(Symbol, DeferredConstraintEntriesFoundAgainByNumber) {
  // Runs of numbers whose constraints the source gives, broken by numbers
  // out of step and by entries deferred with their constraints, come out
  // in the order deferred.
  core::ModelStore store("m");
  std::vector<core::ConsPtr> table;
  for (int i = 1; i <= 6; ++i) table.push_back(store.makeCons("c" + std::to_string(i)));
  const core::ConsPtr other = store.makeCons("other");
  core::Symbol s("_con", core::ConstraintType, core::makeSetPseudo(), 10, nullptr);
  // Number n gives table[n - 1], c1 to c6; any other number gives null.
  s.setConsSource([&](uint64_t n) -> const core::ConsPtr* {
    return n >= 1 && n <= table.size() ? &table[n - 1] : nullptr;
  });
  // Null: deferred by number alone.
  const std::vector<std::pair<double, core::ConsPtr>> deferred{
      {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, other},     {5, nullptr},
      {6, nullptr}, {4, nullptr}, {2.5, table[1]}, {0, table[0]}, {6, nullptr}};
  for (const auto& [number, cons] : deferred) {
    if (cons) {
      s.deferConsEntry(number, cons);
    } else {
      s.deferNumberedConsEntry(static_cast<uint64_t>(number));
    }
  }
  ASSERT_EQ(s.entries().size(), deferred.size());
  for (std::size_t i = 0; i < deferred.size(); ++i) {
    SCOPED_TRACE(i);
    const auto index = Tuple::fromElems({core::makeNumberElem(deferred[i].first)});
    EXPECT_EQ(s.entries()[i]->index()->toString(), index->toString());
    const core::ConsPtr& cons = deferred[i].second;
    // Entries deferred by number resolve to table[number - 1]; those given a constraint keep it,
    // even under a number the table also covers.
    EXPECT_EQ(s.entries()[i]->getCons(),
              cons ? cons : table[static_cast<std::size_t>(deferred[i].first) - 1]);
  }
  // Index 4 was first deferred with other, so lookups return it rather than c4, which came later
  // by number.
  EXPECT_EQ(s.getEntry(*Tuple::fromInts({4}))->getCons(), other);
}

TEST(SymbolRegistry, ReplaceAndNameKinds) {
  core::SymbolRegistry registry;
  auto first = registry.addSymbol("a", core::NumberType, core::makeSetPseudo(), 1, nullptr);
  // Adding under a name already taken replaces the symbol the registry finds.
  auto second = registry.addSymbol("a", core::StringType, core::makeSetPseudo(), 1, nullptr);
  EXPECT_EQ(registry.find("a"), second);
  EXPECT_EQ(first->type(), core::NumberType);  // earlier holders keep the old one
  EXPECT_EQ(registry.find("b"), nullptr);
  // A name starts at kind 0, and setting it again overwrites the kind rather than combining: 3
  // then 2 gives 2.
  EXPECT_EQ(registry.nameKind("a"), 0);
  registry.setNameKind("a", 3);
  registry.setNameKind("a", 2);
  EXPECT_EQ(registry.nameKind("a"), 2);
}

TEST(SymbolRegistry, IndexIsRebuiltWhenOutgrown) {
  core::Symbol s("s", core::NumberType, core::makeSetPseudo(), 1, nullptr);
  // A symbol expecting 1 entry starts with a 53-slot table.
  EXPECT_EQ(s.index().tableSize(), 53u);
  for (int i = 0; i < 4 * 53 + 1; ++i) s.addEntry(core::makeNumberEntry(Tuple::fromInts({i}), i));
  // 213 entries, one more than 4 * 53, outgrow it and it is replaced by 503 slots, with every
  // entry still found.
  EXPECT_EQ(s.index().tableSize(), 503u);
  for (int i = 0; i < 4 * 53 + 1; ++i)
    ASSERT_EQ(s.getEntry(*Tuple::fromInts({i}))->getNumber(), i);
}

TEST(Workspace, BuiltInSymbols) {
  // Peak RSS is in kilobytes, so the bound below is 4 MiB over the workspace's construction.
  const long before = peakRssKb();
  core::Workspace ws("m");
  EXPECT_LT(peakRssKb() - before, 4 * 1024L);  // no eager table for _con
  const auto& symbols = ws.symbols().symbols();
  // A new workspace holds exactly three built-in symbols.
  ASSERT_EQ(symbols.size(), 3u);
  auto aux = ws.symbols().find("@@");
  auto con = ws.symbols().find("_con");
  auto ncons = ws.symbols().find("_ncons");
  EXPECT_EQ(aux->type(), core::VarType);
  EXPECT_EQ(aux->index().tableSize(), 103u);
  EXPECT_EQ(con->type(), core::ConstraintType);
  // _con reports a table of 10000019 slots while holding no entries.
  EXPECT_EQ(con->index().tableSize(), 10000019u);
  EXPECT_TRUE(con->entries().empty());
  EXPECT_EQ(ncons->type(), core::NumberType);
  ASSERT_EQ(ncons->entries().size(), 1u);
  // _ncons holds one entry under the empty index, starting at 0.
  EXPECT_EQ(ncons->getEntry(Tuple())->getNumber(), 0.0);
  // @@ and _con share the same index set object.
  EXPECT_EQ(aux->indexSet(), con->indexSet());
  EXPECT_EQ(aux->defaultEntry(), nullptr);
}

}  // namespace
