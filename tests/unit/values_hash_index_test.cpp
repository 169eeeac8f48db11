/*
 * Exercises core::HashIndex in its element, tuple and number kinds. Cases cover how a size hint
 * picks the bucket count, duplicate and missing keys, exact number matching, errors passed on from
 * element comparison, and the statistics line printed to stderr on destruction at verbose level 3.
 * The last two tests keep many indexes alive in vectors, so peakRssKb sees their combined memory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/HashIndex.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"

#include "support/TestSupport.h"

namespace {

using core::HashIndex;
using testsupport::VerboseGuard;
using testsupport::peakRssKb;

TEST(HashIndex, TableSizes) {
  // Each pair holds a hint and the expected tableSize. The hint gets the first size in this
  // sequence that is not below it, so 54 skips 53 and gets 103. Every hint above 10000019 gets
  // 50000017, even 60000000 and 4000000000.
  const std::pair<uint32_t, uint64_t> cases[] = {
      {0, 53}, {53, 53}, {54, 103}, {10000019, 10000019}, {10000020, 50000017},
      {60000000, 50000017}, {4000000000u, 50000017}};
  for (auto [n, size] : cases) EXPECT_EQ(HashIndex(3, n).tableSize(), size) << n;
}

TEST(HashIndex, FirstInsertWins) {
  HashIndex index(HashIndex::ElemKind, 10);
  auto e = core::makeNumberElem(7);
  // The second insert of an equal number is counted, but the lookup keeps returning the position
  // stored first, 4 rather than 9.
  index.insertElem(e, 4);
  index.insertElem(core::makeNumberElem(7), 9);
  EXPECT_EQ(index.count(), 2u);
  EXPECT_EQ(index.findElem(*core::makeNumberElem(7)), 4);
  EXPECT_EQ(index.findElem(*core::makeNumberElem(8)), -1);
}

TEST(HashIndex, EmptyIndexFindsNothing) {
  // A hint of 0 still yields a table of 53 buckets, and every kind of lookup on it reports
  // absence.
  HashIndex index(HashIndex::TupleKind, 0);
  EXPECT_FALSE(index.findTuple(*core::Tuple::fromInts({1})));
  EXPECT_EQ(index.findElem(*core::makeNumberElem(1)), -1);
  EXPECT_FALSE(index.containsNumber(0.0));
  // findEntry reports a miss with nullptr rather than by throwing.
  EXPECT_EQ(index.findEntry(core::Tuple()), nullptr);
}

TEST(HashIndex, TuplesAndNumbers) {
  HashIndex tuples(HashIndex::TupleKind, 100);
  for (int i = 0; i < 100; ++i) tuples.insertTuple(core::Tuple::fromInts({i, i + 1}));
  EXPECT_TRUE(tuples.findTuple(*core::Tuple::fromInts({42, 43})));
  EXPECT_FALSE(tuples.findTuple(*core::Tuple::fromInts({43, 42})));

  HashIndex numbers(HashIndex::NumberKind, 10);
  numbers.insertNumber(-0.0);
  numbers.insertNumber(2.5);
  EXPECT_TRUE(numbers.containsNumber(0.0));  // negative zero shares the bucket of zero
  EXPECT_TRUE(numbers.containsNumber(2.5));
  EXPECT_FALSE(numbers.containsNumber(NAN));
  EXPECT_FALSE(numbers.containsNumber(1.0));
  // Numbers compare exactly, as they hash: a neighbour is another number.
  numbers.insertNumber(0.3);
  numbers.insertNumber(INFINITY);
  // 0.1 + 0.2 differs from 0.3 in binary floating point, so the exact comparison misses it.
  EXPECT_FALSE(numbers.containsNumber(0.1 + 0.2));
  EXPECT_TRUE(numbers.containsNumber(INFINITY));
}

TEST(HashIndex, ElementLookupPassesTypeErrorsOn) {
  HashIndex index(HashIndex::ElemKind, 1);
  index.insertElem(core::makeStringElem("a"), 0);
  // A name with the same text lands in the same bucket and is a different kind.
  EXPECT_THROW(index.findElem(*core::makeNameElem("a")), core::Exception);
}

TEST(HashIndex, StatisticsLineOnDestruction) {
  {
    VerboseGuard v(3);
    testing::internal::CaptureStderr();
    {
      HashIndex index(HashIndex::ElemKind, 3);
      for (int i = 0; i < 3; ++i) index.insertElem(core::makeNumberElem(i + 1.0), i);
    }
    // With 3 keys in 53 buckets, sum is the key count and max 1 means no bucket holds two keys.
    // zero counts the 50 empty buckets, filled counts the 3 used ones, and avg is sum over filled,
    // 3 / 3 = 1.0.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "HashStat: size=      53 sum=     3 min=  0 max=  1 avg= 1.0 zero=    50 "
              "filled=     3\n");
  }
  {
    VerboseGuard v(2);
    testing::internal::CaptureStderr();
    { HashIndex index(HashIndex::ElemKind, 3); index.insertElem(core::makeNumberElem(1), 0); }
    // At verbose level 2 the destructor prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(HashIndex, HugeHintsCostMemoryOnlyForUsedBuckets) {
  const long before = peakRssKb();
  std::vector<std::unique_ptr<HashIndex>> indexes;
  for (int i = 0; i < 50; ++i) {
    indexes.push_back(std::make_unique<HashIndex>(HashIndex::TupleKind, 10000000));
    for (int j = 0; j < 10; ++j) indexes.back()->insertTuple(core::Tuple::fromInts({j * 997}));
  }
  EXPECT_TRUE(indexes[49]->findTuple(*core::Tuple::fromInts({9 * 997})));
  // Fifty indexes, each hinted at ten million, must together add less than 50 MiB of peak RSS.
  EXPECT_LT(peakRssKb() - before, 50L * 1024);
}

// A table sized for a handful of records (the entries of a scalar
// symbol) allocates buckets for that handful, not a whole page of them.
TEST(HashIndex, SmallTablesTakeOnlyTheirOwnBuckets) {
  const long before = peakRssKb();
  std::vector<std::unique_ptr<HashIndex>> indexes;
  for (int i = 0; i < 4000; ++i) {
    indexes.push_back(std::make_unique<HashIndex>(HashIndex::TupleKind, 1));
    indexes.back()->insertTuple(core::Tuple::fromInts({i}));
  }
  EXPECT_TRUE(indexes[3999]->findTuple(*core::Tuple::fromInts({3999})));
  EXPECT_FALSE(indexes[3999]->findTuple(*core::Tuple::fromInts({3998})));
  // 4000 one-key indexes must together add less than 16 MiB, about 4 KiB each.
  EXPECT_LT(peakRssKb() - before, 16L * 1024);
}

}  // namespace
