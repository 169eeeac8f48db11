/*
 * Tests for the text helpers: a multiplicative hash, a store that hands out copies of texts,
 * store-owned std::string buffers, field splitting and extension stripping. Each test calls the
 * helpers directly and checks them against literal results. The store is reached only through free
 * functions, so the null test compares its size before and after the call rather than against a
 * fixed count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/values/StringStore.h"
#include "workspace/Utilities.h"

namespace {

TEST(StringStore, HashValues) {
  EXPECT_EQ(core::stringHash(""), 0u);
  EXPECT_EQ(core::stringHash("a"), 97u);
  // Each step multiplies by 131 and adds the byte: 97 * 131 + 98 = 12805, then 12805 * 131 + 99 =
  // 1677554 for "abc".
  EXPECT_EQ(core::stringHash("ab"), 12805u);
  EXPECT_EQ(core::stringHash("abc"), 1677554u);
  // A byte above 127 counts as a negative number: 'a' * 131 + (-61).
  EXPECT_EQ(core::stringHash("a\xc3"), 97u * 131u - 61u);
  // The top bit is always cleared.
  std::string longText(64, '\xff');
  // Sixty-four bytes wrap the running value many times over, so only a long input shows the bound
  // holds after overflow.
  EXPECT_LT(core::stringHash(longText.c_str()), 0x80000000u);
}

TEST(StringStore, InternCopiesEveryTimeAndNeverMoves) {
  const char* a = core::internString("same");
  const char* b = core::internString("same");
  // Equal texts get distinct pointers: the store copies on each call and never shares a copy.
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, b);
  const char* empty = core::internString("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');

  // Earlier pointers stay readable while the store grows by a million texts.
  std::vector<const char*> early;
  for (int i = 0; i < 100; ++i) early.push_back(core::internString(std::to_string(i).c_str()));
  // A million further copies force any growth the store makes; the reads below then show that
  // earlier copies kept their address.
  for (int i = 0; i < 1000000; ++i) core::internString("filler text that is long enough");
  for (int i = 0; i < 100; ++i) EXPECT_STREQ(early[i], std::to_string(i).c_str());
  EXPECT_STREQ(a, "same");
}

TEST(StringStore, NullPointerThrowsAndStoresNothing) {
  const auto before = core::stringStoreSize();
  EXPECT_THROW(core::internString(nullptr), std::logic_error);
  EXPECT_EQ(core::stringStoreSize(), before);
}

TEST(StringStore, NewStoreStringKeepsItsRoom) {
  std::string* empty = core::newStoreString(0);
  EXPECT_TRUE(empty->empty());
  std::string* s = core::newStoreString(100);
  const char* data = s->data();
  for (int i = 0; i < 100; ++i) s->push_back('x');
  // The data pointer is unchanged after 100 pushes, so the requested room was reserved up front
  // and no reallocation happened.
  EXPECT_EQ(s->data(), data);
  EXPECT_EQ(s->size(), 100u);
  core::adoptStoreString(new std::string("adopted"));
}

TEST(SplitString, FieldsWithAndWithoutTrim) {
  using V = std::vector<std::string>;
  EXPECT_EQ(core::splitString("a, b,,c", ',', false), (V{"a", " b", "c"}));
  EXPECT_EQ(core::splitString("a, b,,c", ',', true), (V{"a", "b", "c"}));
  EXPECT_EQ(core::splitString("   ", ' ', true), V{});
  EXPECT_EQ(core::splitString("x,", ',', false), V{"x"});
  EXPECT_EQ(core::splitString("", ',', false), V{});
  // Split on spaces, the input gives fields "1" and "\t2\n"; trimming also removes tab and
  // newline, which leaves "1" and "2".
  EXPECT_EQ(core::splitString(" 1 \t2\n", ' ', true), (V{"1", "2"}));
}

TEST(StripExtension, LastComponentOnly) {
  EXPECT_EQ(core::stripExtension("dir/m.qmd"), "dir/m");
  EXPECT_EQ(core::stripExtension("m.tar.gz"), "m.tar");
  // A dot in a directory name is not an extension when the last component has none.
  EXPECT_EQ(core::stripExtension("dir.old/m"), "dir.old/m");
  EXPECT_EQ(core::stripExtension(".qmd"), "");
}

}  // namespace
