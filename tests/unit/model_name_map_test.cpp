#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/model/NameMap.h"

namespace {

using Map = core::NameMap<int>;

std::vector<std::string> keys(const Map& m) {
  std::vector<std::string> out;
  for (const auto& [name, value] : m) out.push_back(name);
  return out;
}

std::vector<std::string> keys(const std::map<std::string, std::shared_ptr<int>>& m) {
  std::vector<std::string> out;
  for (const auto& [name, value] : m) out.push_back(name);
  return out;
}

// Names that a sort on the first bytes alone gets wrong: shared 8-byte
// prefixes, a prefix of another name, bytes above 0x7f, an embedded NUL, the
// empty name, digits that do not sort as numbers.
std::vector<std::string> awkwardNames() {
  return {"x_10",      "x_2",       "x_1",          "abcdefgh",  "abcdefghi", "abcdefgh\x01",
          "abcdefga",  "abcdefgh_a", std::string("ab\0c", 4), "ab",        "",          "\xff",
          "\x80zz",    "Z",         "a",            "abcdefghij"};
}

// The name order is the byte order of an ordered map, for few names
// (comparison sort) and for many (radix sort on the first bytes), built in
// a scattered order and iterated between insertions.
TEST(NameMap, IteratesInTheOrderOfAnOrderedMap) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 6000; ++i) many.push_back("row_" + std::to_string(i * 7919 % 6000));
  for (int i = 0; i < 3000; ++i) many.push_back("longprefix_" + std::to_string(i) + "_end");
  for (const auto& n : awkwardNames()) many.push_back(n);
  const Case cases[] = {{"few", awkwardNames()}, {"many", many}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map m;
    std::map<std::string, std::shared_ptr<int>> expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      auto value = std::make_shared<int>(static_cast<int>(i));
      m.try_emplace(c.names[i], value);
      expected.try_emplace(c.names[i], value);
      if (i % 1000 == 3 || i + 1 == c.names.size()) ASSERT_EQ(keys(m), keys(expected)) << i;
    }
    EXPECT_EQ(m.size(), expected.size());
    // every entry is found, with its value
    for (const auto& [name, value] : expected) ASSERT_EQ(m.at(name), value) << name;
  }
}

TEST(NameMap, LooksUpLikeAnOrderedMap) {
  Map m;
  auto one = std::make_shared<int>(1);
  auto [it, inserted] = m.try_emplace("b", one);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(it->second, one);
  auto again = m.try_emplace("b", std::make_shared<int>(2));
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first->second, one);  // the first value stays
  m.try_emplace("a", std::make_shared<int>(0));
  m.try_emplace("c", std::make_shared<int>(3));

  EXPECT_EQ(m.count("a"), 1u);
  EXPECT_EQ(m.count("z"), 0u);
  EXPECT_TRUE(m.find("z") == m.end());
  EXPECT_THROW(m.at("z"), std::out_of_range);
  // the entry found steps on in name order
  auto found = m.find("b");
  ++found;
  EXPECT_EQ(found->first, "c");
  ++found;
  EXPECT_TRUE(found == m.end());

  // operator[] makes an empty entry for a new name
  EXPECT_EQ(m["d"], nullptr);
  EXPECT_EQ(m.size(), 4u);
  m["d"] = std::make_shared<int>(4);
  EXPECT_EQ(*m.at("d"), 4);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"a", "b", "c", "d"}));

  // copies compare equal until one changes
  Map copy = m;
  EXPECT_EQ(copy, m);
  copy["b"] = std::make_shared<int>(1);
  EXPECT_FALSE(copy == m);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(m.begin() == m.end());
}

TEST(NameMap, EntriesStayInPlaceAsTheMapGrows) {
  Map m;
  std::shared_ptr<int>& first = m["first"];
  const std::string* key = &m.find("first")->first;
  for (int i = 0; i < 20000; ++i) m.try_emplace("n" + std::to_string(i), std::make_shared<int>(i));
  first = std::make_shared<int>(-1);
  EXPECT_EQ(*m.at("first"), -1);
  EXPECT_EQ(&m.find("first")->first, key);
}

}  // namespace
