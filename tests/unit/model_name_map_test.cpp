#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Core/model/NameMap.h"

namespace {

// An entity as the map holds it: found under its name.
struct Named {
  Named(std::string name, int value) : name(std::move(name)), value(value) {}
  std::string name;
  int value;
};
using Map = core::NameMap<Named>;

std::shared_ptr<Named> named(const std::string& name, int value) {
  return std::make_shared<Named>(name, value);
}

std::vector<std::string> keys(const Map& m) {
  std::vector<std::string> out;
  for (const auto& [name, value] : m) out.push_back(name);
  return out;
}

using Expected = std::map<std::string, std::shared_ptr<Named>>;

std::vector<std::string> keys(const Expected& m) {
  std::vector<std::string> out;
  for (const auto& [name, value] : m) out.push_back(name);
  return out;
}

// Enters name, with one value, into the map and into the ordered map it is
// checked against.
void emplaceBoth(Map& m, Expected& expected, const std::string& name, int value) {
  auto v = named(name, value);
  m.try_emplace(name, v);
  expected.try_emplace(name, v);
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
  // Random bytes from a small alphabet (with NUL and bytes above 0x7f) and
  // random lengths: every byte of the prefix varies, buckets of every size.
  std::vector<std::string> random;
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  };
  const char alphabet[] = {'\0', 'a', 'b', 'c', '_', '9', '\x7f', '\x80', '\xff'};
  for (int i = 0; i < 20000; ++i) {
    std::string name(next() % 13, ' ');
    for (char& ch : name) ch = alphabet[next() % sizeof alphabet];
    random.push_back(name);
  }
  // Many names that share their first 8, 12, 20, 28, 36 or more bytes, some
  // of them ending there or in NULs: runs of ties at every depth, large and
  // small.
  std::vector<std::string> deep;
  const std::string stem(52, 'c');
  for (std::size_t len : {6, 7, 8, 9, 11, 12, 13, 16, 17, 20, 24, 28, 29, 32, 40, 48}) {
    const std::string head = stem.substr(0, len);
    for (const std::string tail : {std::string(), std::string(1, '\0'), std::string(2, '\0'),
                                   std::string("\x01"), std::string("\0\x01", 2), std::string("z"),
                                   std::string(5, '\0'), std::string("\xff")})
      deep.push_back(head + tail);
    for (int i = 0; i < 90; ++i) deep.push_back(head + std::to_string(i * 37 % 90));
  }
  const Case cases[] = {
      {"few", awkwardNames()}, {"many", many}, {"random", random}, {"deep", deep}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map m;
    Expected expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      emplaceBoth(m, expected, c.names[i], static_cast<int>(i));
      if (i % 1000 == 3 || i + 1 == c.names.size()) ASSERT_EQ(keys(m), keys(expected)) << i;
    }
    EXPECT_EQ(m.size(), expected.size());
    // every entry is found, with its value
    for (const auto& [name, value] : expected) ASSERT_EQ(m.at(name), value) << name;
  }
}

// Names made as a prefix, consecutive numbers and a suffix without digits
// (x_0, x_1, ... or x[1], x[2], ...) are ordered without comparing them;
// families that only nearly are so (a gap, a leading zero, another prefix
// or suffix, a number out of turn) take the sort. Either way the order is
// that of an ordered map, iterated once all are in.
TEST(NameMap, NumberedNamesIterateInByteOrder) {
  auto numbered = [](const std::string& prefix, int from, int count,
                     const std::string& suffix = "") {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(from + i) + suffix);
    return names;
  };
  auto with = [](std::vector<std::string> names, std::size_t at, const std::string& name) {
    names[at] = name;
    return names;
  };
  // Every name of prefix + numbers (each from its range, the last fastest,
  // joined by separator) + suffix.
  auto grid = [](const std::string& prefix, const std::vector<std::pair<int, int>>& ranges,
                 const std::string& separator, const std::string& suffix) {
    std::vector<std::string> names{prefix};
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      std::vector<std::string> longer;
      for (const std::string& name : names)
        for (int i = ranges[k].first; i <= ranges[k].second; ++i)
          longer.push_back(name + (k > 0 ? separator : "") + std::to_string(i));
      names.swap(longer);
    }
    for (std::string& name : names) name += suffix;
    return names;
  };
  auto without = [](std::vector<std::string> names, std::size_t last) {
    names.resize(names.size() - last);
    return names;
  };
  // The names of a two-number grid with rows numbers a row, made column by
  // column.
  auto byColumns = [](const std::vector<std::string>& names, std::size_t rows) {
    std::vector<std::string> out;
    const std::size_t columns = names.size() / rows;
    for (std::size_t j = 0; j < columns; ++j)
      for (std::size_t i = 0; i < rows; ++i) out.push_back(names[i * columns + j]);
    return out;
  };
  auto concat = [](const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  auto triangle = [](int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j)
        names.push_back("t[" + std::to_string(i) + ", " + std::to_string(j) + "]");
    return names;
  };
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"from 0", numbered("x_", 0, 1234)},
      {"from 1", numbered("c_", 1, 1000)},
      {"up to a power of ten", numbered("v", 1, 100)},
      {"no prefix", numbered("", 0, 321)},
      {"prefix ending in a digit", numbered("r2_", 7, 95)},
      {"two", numbered("x", 0, 2)},
      {"first far from 0", numbered("x_", 5000, 700)},
      {"a gap", with(numbered("x_", 0, 500), 499, "x_600")},
      {"a leading zero", with(numbered("x_", 0, 500), 5, "x_05")},
      {"another prefix", with(numbered("x_", 0, 500), 250, "y_250")},
      {"out of turn", with(with(numbered("x_", 0, 500), 10, "x_11"), 11, "x_10")},
      {"first with a leading zero", with(numbered("x_", 0, 300), 0, "x_00")},
      // A suffix that sorts after the digits puts x[1] after x[10]; one
      // that sorts before them (or a byte above 0x7f, after) as without.
      {"suffix after the digits", numbered("x[", 0, 1234, "]")},
      {"suffix before the digits", numbered("x(", 1, 1000, ")")},
      {"longer suffix", numbered("x@@[", 1, 999, "]_a")},
      {"suffix above 0x7f", numbered("x", 0, 500, "\xe9")},
      {"suffix with a NUL", numbered("x", 0, 500, std::string("\0z", 2))},
      {"another suffix", with(numbered("x[", 0, 500, "]"), 250, "x[250)")},
      {"a longer suffix", with(numbered("x[", 0, 500, "]"), 120, "x[120]]")},
      {"a gap with suffix", with(numbered("x[", 0, 500, "]"), 499, "x[600]")},
      {"numbers far from 0", numbered("v", 100000, 300, "]")},
      {"many numbers far from 0", numbered("v", 100000000, 5000)},
      // Several numbers a name, counting through a box, the last fastest.
      {"grid", grid("x[", {{0, 37}, {1, 29}}, ", ", "]")},
      {"grid of three", grid("r", {{1, 12}, {0, 10}, {1, 11}}, "_", "")},
      {"grid far from 0", grid("g[", {{2000, 2011}, {5, 9}}, ",", "]")},
      {"grid without its last cell", without(grid("x[", {{0, 37}, {1, 29}}, ", ", "]"), 1)},
      {"grid by columns", byColumns(grid("x[", {{0, 37}, {1, 29}}, ", ", "]"), 38)},
      // Families one after the other, a scalar among them; their names
      // interleave or not.
      {"families", concat({numbered("pde_", 1, 300), numbered("ic_", 1, 40), {"d"},
                           grid("y[", {{0, 20}, {0, 20}}, ", ", "]"), numbered("bc1_", 1, 50),
                           numbered("bc2_", 1, 50)})},
      {"families that interleave", concat({numbered("x_", 1, 100), numbered("x_", 1000, 100)})},
      {"triangle", triangle(40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Map m;
    Expected expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) emplaceBoth(m, expected, c.names[i], static_cast<int>(i));
    EXPECT_EQ(keys(m), keys(expected));
    // Entries made later are merged into the order.
    for (const std::string name : {"x_99999", "a", "x_", "x_1000000"}) emplaceBoth(m, expected, name, -1);
    EXPECT_EQ(keys(m), keys(expected));
  }
}

TEST(NameMap, LooksUpLikeAnOrderedMap) {
  Map m;
  auto one = named("b", 1);
  auto [it, inserted] = m.try_emplace("b", one);
  EXPECT_TRUE(inserted);
  EXPECT_EQ(it->second, one);
  EXPECT_EQ(it->first, "b");
  auto again = m.try_emplace("b", named("b", 2));
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first->second, one);  // the first value stays
  m.try_emplace("a", named("a", 0));
  m.try_emplace("c", named("c", 3));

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

  // insert_or_assign adds a new name and replaces the entity of a known one
  // in place
  m.insert_or_assign(named("d", 4));
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m.at("d")->value, 4);
  m.insert_or_assign(named("d", 5));
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m.at("d")->value, 5);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"a", "b", "c", "d"}));
  // a null entity is refused
  EXPECT_THROW(m.try_emplace("e", nullptr), std::invalid_argument);
  EXPECT_EQ(m.count("e"), 0u);
  // An entity handed over by move is taken only under a new name; under a
  // name the map has, the caller keeps it.
  auto taken = named("e", 6);
  const Named* const address = taken.get();
  EXPECT_TRUE(m.try_emplace_hashed(m.prepare("e"), "e", std::move(taken)).second);
  EXPECT_EQ(m.at("e").get(), address);
  EXPECT_EQ(m.at("e").use_count(), 1);
  auto kept = named("e", 7);
  EXPECT_FALSE(m.try_emplace_hashed(m.prepare("e"), "e", std::move(kept)).second);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(kept->value, 7);
  EXPECT_EQ(m.at("e")->value, 6);

  // copies compare equal until one changes
  Map copy = m;
  EXPECT_EQ(copy, m);
  copy.insert_or_assign(named("b", 1));
  EXPECT_FALSE(copy == m);
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(m.begin() == m.end());
}

TEST(NameMap, EntriesStayInPlaceAsTheMapGrows) {
  Map m;
  m.try_emplace("first", named("first", 0));
  std::shared_ptr<Named>& first = m.find("first")->second;
  // at every size the table passes through, names are found, others not
  for (int i = 0; i < 20000; ++i) {
    m.try_emplace("n" + std::to_string(i), named("n" + std::to_string(i), i));
    ASSERT_EQ(m.at("n" + std::to_string(i / 2))->value, i / 2);
    ASSERT_EQ(m.count("m" + std::to_string(i)), 0u);
  }
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(m.at("n" + std::to_string(i))->value, i);
    ASSERT_EQ(m.count("m" + std::to_string(i)), 0u);
  }
  first = named("first", -1);
  EXPECT_EQ(m.at("first")->value, -1);
  EXPECT_EQ(&m.find("first")->second, &first);
  // the key is the entity's own name, not a copy
  EXPECT_EQ(&m.find("first")->first, &first->name);
}

// Names are found whatever their hashes: many sharing one, crowded at the
// end of the table (their runs go on at its start), crowded at its start
// behind them, or spread. After every insertion, through each growth of
// the table, each name entered is found again under its hash; the name
// order stays that of an ordered map.
TEST(NameMap, FindsNamesWhateverTheirHashes) {
  uint64_t state = 1;
  auto draw = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  };
  struct Case {
    const char* what;
    std::function<uint32_t(int)> tag;
  };
  const std::vector<Case> cases = {
      {"one tag at the end", [](int) { return 0xffffffffu; }},
      {"one tag in the middle", [](int) { return 0x80000000u; }},
      {"a few tags", [](int i) { return static_cast<uint32_t>(i % 3) << 30; }},
      {"crowded at the end", [&](int) { return 0xfff00000u | (draw() & 0xfffff); }},
      {"at the end and the start",
       [&](int i) { return i % 2 != 0 ? 0xffff0000u | (draw() & 0xffff) : draw() & 0xffff; }},
      {"spread", [&](int) { return draw(); }},
  };
  for (const Case& c : cases) {
    Map m;
    Expected expected;
    std::vector<std::pair<std::string, uint64_t>> entered;
    for (int i = 0; i < 300; ++i) {
      const std::string name = "v" + std::to_string(i * 7 % 300);
      const uint64_t h = (static_cast<uint64_t>(c.tag(i)) << 32) | draw();
      auto v = named(name, i);
      const auto [it, inserted] = m.try_emplace_hashed(h, name, v);
      ASSERT_TRUE(inserted) << c.what << " " << name;
      expected.try_emplace(name, v);
      entered.emplace_back(name, h);
      for (const auto& [known, hash] : entered) {
        const auto [found, again] = m.try_emplace_hashed(hash, known, named(known, -1));
        ASSERT_FALSE(again) << c.what << " " << known << " after " << name;
        ASSERT_EQ(found->second, expected.at(known)) << c.what << " " << known;
      }
    }
    EXPECT_EQ(m.size(), 300u) << c.what;
    EXPECT_EQ(keys(m), keys(expected)) << c.what;
  }
}

// Names entered in series, as a model makes them, through prepare and
// try_emplace_hashed, are found by find and count, each once; names one
// byte away from them (the last digit run on past 9 or back before 0,
// a digit more or less) are not. Series that carry into a new digit, names
// of digits alone, the empty name and names that end in the bytes around
// the digits are among them.
TEST(NameMap, NamesInSeriesAreFoundUnderTheirPreparedHash) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  auto series = [](const std::string& prefix, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  };
  std::vector<std::string> mixed = series("x_", 0, 1200);
  for (const std::string& name : series("c_", 0, 1200)) mixed.push_back(name);
  std::vector<std::string> interleaved;
  for (int i = 0; i < 1200; ++i) {
    interleaved.push_back("y_" + std::to_string(i / 40) + "_" + std::to_string(i % 40));
    interleaved.push_back("u_" + std::to_string(i));
  }
  const std::vector<Case> cases = {
      {"one series", series("x_", 0, 3000)},
      {"digits alone", series("", 0, 3000)},
      {"two series after each other", mixed},
      {"two series taking turns", interleaved},
      {"around the digits",
       {"", "a", "a/", "a0", "a9", "a:", "0", "9", "/", ":", "a00", "a90", "a99", "a0/", "a9:"}},
  };
  for (const Case& c : cases) {
    Map m;
    Expected expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      const std::string& name = c.names[i];
      auto v = named(name, static_cast<int>(i));
      const auto [it, inserted] = m.try_emplace_hashed(m.prepare(name), name, v);
      ASSERT_TRUE(inserted) << c.what << " " << name;
      ASSERT_EQ(it->second, v) << c.what << " " << name;
      expected.try_emplace(name, v);
    }
    EXPECT_EQ(m.size(), c.names.size()) << c.what;
    for (const std::string& name : c.names) {
      ASSERT_TRUE(m.find(name) != m.end()) << c.what << " " << name;
      EXPECT_EQ(m.find(name)->second, expected.at(name)) << c.what << " " << name;
      EXPECT_FALSE(m.try_emplace(name, named(name, -1)).second) << c.what << " " << name;
      for (const std::string& near : {name + "0", name.substr(0, name.size() - (name.empty() ? 0 : 1)),
                                      name + ":", name + "/"})
        EXPECT_EQ(m.count(near), expected.count(near)) << c.what << " " << near;
      if (!name.empty() && name.back() >= '0' && name.back() <= '9') {
        std::string up = name, down = name;
        up.back() = static_cast<char>(name.back() + 1);
        down.back() = static_cast<char>(name.back() - 1);
        EXPECT_EQ(m.count(up), expected.count(up)) << c.what << " " << up;
        EXPECT_EQ(m.count(down), expected.count(down)) << c.what << " " << down;
      }
    }
    EXPECT_EQ(m.size(), c.names.size()) << c.what;
    EXPECT_EQ(keys(m), keys(expected)) << c.what;
  }
}

// Names of every length up to past the longest hashed inline, and the names
// one byte away from them at each position, are told apart: those entered
// are found under their prepared hash, by find and by a second insertion;
// the others are not. Each name is handed over as a view of a block of its
// own length, so that a read past its end shows under AddressSanitizer;
// among them are names that end in a run of nines or in a digit after a
// separator, whose next names in series are worked out from them.
TEST(NameMap, NamesOfEveryLengthAreToldApart) {
  const std::string text = "r_9_99_1x_0123456789_abcdefghijklmnop_29";
  std::vector<std::string> names;
  for (std::size_t n = 0; n <= text.size(); ++n) names.push_back(text.substr(0, n));
  for (const char* tail : {"_8", "_9", "_1_2", "_99", "9_9", "_0_9", "_a9"})
    for (std::size_t n = 0; n <= 18; ++n) names.push_back(text.substr(0, n) + tail);
  // One name in two a byte away enters; the other is looked for.
  std::vector<std::string> entered, absent;
  for (const std::string& name : names) {
    entered.push_back(name);
    for (std::size_t p = 0; p < name.size(); ++p) {
      std::string near = name;
      near[p] = static_cast<char>(near[p] == '9' ? '8' : near[p] + 1);
      (p % 2 == 0 ? entered : absent).push_back(near);
    }
  }
  std::vector<std::unique_ptr<char[]>> blocks;
  auto viewOf = [&blocks](const std::string& name) {
    blocks.push_back(std::make_unique<char[]>(name.size()));
    std::copy(name.begin(), name.end(), blocks.back().get());
    return std::string_view(blocks.back().get(), name.size());
  };
  Map m;
  Expected expected;
  for (const std::string& name : entered) {
    const std::string_view view = viewOf(name);
    auto v = named(name, 0);
    const bool inserted = m.try_emplace_hashed(m.prepare(view), view, v).second;
    ASSERT_EQ(inserted, expected.try_emplace(name, v).second) << name;
  }
  EXPECT_EQ(m.size(), expected.size());
  for (const std::string& name : entered) {
    const std::string_view view = viewOf(name);
    ASSERT_TRUE(m.find(view) != m.end()) << name;
    EXPECT_EQ(m.find(view)->second, expected.at(name)) << name;
    EXPECT_FALSE(m.try_emplace_hashed(m.prepare(view), view, named(name, -1)).second) << name;
  }
  for (const std::string& name : absent)
    EXPECT_EQ(m.count(viewOf(name)), expected.count(name)) << name;
  EXPECT_EQ(keys(m), keys(expected));
}

// An entity whose name changes after it went in is found, and ordered,
// under the key it went in with, which it keeps (a variable's key()).
TEST(NameMap, ARenamedEntityKeepsItsKey) {
  struct Keyed {
    explicit Keyed(std::string n) : name(n), made(std::move(n)) {}
    const std::string& key() const { return made; }
    std::string name;
    std::string made;
  };
  core::NameMap<Keyed> m;
  for (const char* n : {"b", "d", "a", "c"}) m.try_emplace(n, std::make_shared<Keyed>(n));
  m.at("b")->name = "z";
  m.at("c")->name = "a";
  std::vector<std::string> order, names;
  for (const auto& [key, entity] : m) {
    order.push_back(key);
    names.push_back(entity->name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z", "a", "d"}));
  EXPECT_EQ(m.at("b")->name, "z");
  EXPECT_EQ(m.count("z"), 0u);
  EXPECT_EQ(m.at("c")->name, "a");
  EXPECT_EQ(m.at("a")->name, "a");
}


// A clear that fetches in levels shows the caller each entity, level after
// level, while the entity still lives and before any entity after it goes,
// then releases the entries in the order made, as clear does; an entity a
// caller keeps stays. countMade counts the entries a predicate picks.
TEST(NameMap, ClearShowsEachEntityAheadLevelByLevel) {
  struct Logged {
    Logged(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
    ~Logged() { log.push_back("free " + name); }
    std::string name;
    std::vector<std::string>& log;
  };
  constexpr int k = core::NameMap<Logged>::kLevelAhead;
  for (const int n : {0, 1, 2 * k - 1, 3 * k, 3 * k + 1, 10 * k}) {
    SCOPED_TRACE(n);
    std::vector<std::string> log;
    core::NameMap<Logged> m;
    for (int i = 0; i < n; ++i) {
      const std::string name = "e" + std::to_string(i);
      m.try_emplace(name, std::make_shared<Logged>(name, log));
    }
    EXPECT_EQ(m.countMade([](const auto& entry) { return entry.second->name.size() == 2; }),
              static_cast<std::size_t>(std::min(n, 10)));
    std::shared_ptr<Logged> kept = n > 3 ? m.at("e3") : nullptr;
    m.clear<3>([&](const std::shared_ptr<Logged>& e) { log.push_back("before " + e->name); },
               [&](const Logged& e, int level) {
                 log.push_back("ahead " + std::to_string(level) + " " + e.name);
               });
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.begin(), m.end());
    // Each entity: its levels in order, before its release, and none once
    // it went; the releases in the order made.
    std::vector<std::string> freed, released;
    for (int i = 0; i < n; ++i) {
      const std::string name = "e" + std::to_string(i);
      int lastLevel = -1, levels = 0;
      bool gone = false;
      for (const std::string& line : log) {
        if (line == "before " + name) {
          gone = true;
          released.push_back(name);
        } else if (line == "free " + name) {
          ASSERT_TRUE(gone) << line;
          freed.push_back(name);
        } else if (line.rfind("ahead ", 0) == 0 && line.substr(line.find(' ', 6) + 1) == name) {
          ASSERT_FALSE(gone) << line;
          const int level = std::stoi(line.substr(6));
          EXPECT_GT(level, lastLevel) << line;
          lastLevel = level;
          ++levels;
        }
      }
      // Level l comes k x (3 - l) entries ahead: the entities with that many
      // before them see it, the rest start at a later level.
      EXPECT_EQ(levels, std::min(3, i / k)) << name;
      if (levels > 0) {
        EXPECT_EQ(lastLevel, 2) << name;
      }
    }
    std::vector<std::string> made;
    for (int i = 0; i < n; ++i) made.push_back("e" + std::to_string(i));
    EXPECT_EQ(released, made);
    if (kept) {
      made.erase(made.begin() + 3);
      EXPECT_EQ(kept->name, "e3");
    }
    EXPECT_EQ(freed, made);
  }
}

}  // namespace
