// The built-in modules: the registry's lookups, the arguments of read_csv,
// the shapes of Ones and Zeros, and the pattern letters of read_csv.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/data/BuiltinModules.h"
#include "Core/data/CSVReader.h"
#include "Core/values/Exception.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// Arguments as a call writes them: "name=value" pairs, a name of "" for a
// positional argument; a value is a number or a text.
struct Arg {
  // A name of "" marks a positional argument; `arguments` tests its first character, so it must
  // never be null.
  const char* name;
  std::variant<double, std::string> value;
};

// Builds the list in the order given: a double becomes a number node and a text a string node,
// then each is wrapped as a positional argument or as a named argument under its interned name.
std::shared_ptr<core::ArgumentList> arguments(TreeBuilder& t, const std::vector<Arg>& args) {
  auto list = t.p().makeArgumentList();
  for (const Arg& a : args) {
    // Index 0 is the double alternative of the variant, so texts take the string-node branch.
    core::CodeNodePtr value = a.value.index() == 0
                                  ? t.number(std::get<double>(a.value))
                                  : t.p().makeStringNode(std::get<std::string>(a.value));
    // The cast gives both branches of the conditional one common pointer type, since the
    // positional and named nodes have different types.
    list->push_back(*a.name == '\0' ? std::static_pointer_cast<core::HIRNode>(
                                          t.p().makePositionalArg(std::move(value)))
                                    : t.p().makeNamedArg(t.p().intern(a.name), std::move(value)));
  }
  return list;
}

// Joins the numbers with commas, for example {0, 2} gives "0,2"; an empty vector gives "", which
// the cases below use for "no columns".
std::string columns(const std::vector<uint64_t>& c) {
  std::string out;
  for (uint64_t x : c) out += (out.empty() ? "" : ",") + std::to_string(x);
  return out;
}

TEST(BuiltinModules, Lookups) {
  core::ModuleRegistry registry;
  // The first key is the module name and the second the function name; a hit returns the builtin's
  // function itself.
  EXPECT_EQ(registry.findFunction("", "read_csv"), core::builtinReadCsv);
  EXPECT_EQ(registry.findFunction("", "Ones"), core::builtinOnes);
  EXPECT_EQ(registry.findFunction("", "Zeros"), core::builtinZeros);
  // Names are exact: the lower-case builders are not module functions.
  for (const char* name : {"ones", "zeros", "READ_CSV", "foo", ""})
    EXPECT_EQ(registry.findFunction("", name), nullptr) << name;
  // Both modules have empty names, so a named lookup finds nothing.
  EXPECT_EQ(registry.findFunction("io", "read_csv"), nullptr);
  // ASSERT stops the test here, so the next line never dereferences a null module.
  ASSERT_NE(registry.findModule(""), nullptr);
  EXPECT_NE(registry.findModule("")->findFunction("read_csv"), nullptr);
  EXPECT_EQ(registry.findModule("la"), nullptr);
}

TEST(BuiltinModules, ReadCsvArguments) {
  TempDir dir;
  const std::string a = dir.file("a.csv", "h,k\n1,2\n3,4\n");
  const std::string b = dir.file("b.csv", "9\n");
  TreeBuilder t;
  struct Case {
    std::vector<Arg> args;
    const char* rows;
    int header;
    const char* use;
    const char* keys;
  };
  // Each case gives the row count as text, the header index (-1 for none) and the use and key
  // columns joined by commas. For example, header 2.7 arrives as "2.700000", is read as 2, and
  // that line leaves the 3 lines of a.csv as 2 rows.
  const Case cases[] = {
      {{{"", a}}, "3", -1, "", ""},
      {{{"input", a}}, "3", -1, "", ""},
      // The first positional argument is the input.
      {{{"", a}, {"", b}}, "3", -1, "", ""},
      // Keyword order does not matter; numbers arrive as texts with six
      // decimals and are read up to the first other character.
      {{{"header", 0.0}, {"", a}}, "2", 0, "", ""},
      {{{"", a}, {"header", 2.7}}, "2", 2, "", ""},
      {{{"", a}, {"use_col", std::string("0,,2")}}, "3", -1, "0,2", ""},
      {{{"", a}, {"use_col", 3.0}}, "3", -1, "3", ""},
      {{{"", a}, {"use_col", 0.0}, {"use_col", std::string("1")}}, "3", -1, "0,1", ""},
      {{{"", a}, {"keys", std::string("1, 0")}}, "3", -1, "", "1,0"},
      {{{"", a}, {"skip", 1.0}, {"comment", std::string("3")}}, "1", -1, "", ""},
      {{{"sep", std::string(";")}, {"delimiter", std::string("\\s")}, {"", a}}, "3", -1, "", ""},
  };
  for (const Case& c : cases) {
    // Null is returned when there is no input, so ASSERT_TRUE guards the dereferences below.
    const std::shared_ptr<core::CSVReader> reader = core::readCsv(*arguments(t, c.args));
    ASSERT_TRUE(reader);
    // The streamed argument count tells which case failed.
    EXPECT_EQ(std::to_string(reader->rows().size()), c.rows) << c.args.size();
    EXPECT_EQ(reader->header(), c.header);
    EXPECT_EQ(columns(reader->useColumns()), c.use);
    EXPECT_EQ(columns(reader->indexColumns()), c.keys);
  }
  const auto read = [&](const std::vector<Arg>& args) { return core::readCsv(*arguments(t, args)); };
  EXPECT_EQ(read({{"", b}, {"pattern", std::string("sn")}})->pattern(), "sn");
  // "\s+" expands to the set of a space and a tab, and the run merging is kept apart from that
  // set.
  EXPECT_EQ(read({{"", a}, {"delimiter", std::string("\\s+")}})->delimiter(), " \t");
  EXPECT_EQ(read({{"", a}, {"encoding", std::string("GBK")}})->encoding(), core::CSVReader::GBK);
  EXPECT_EQ(read({{"", a}, {"encoding", std::string("utf8")}})->encoding(), core::CSVReader::UTF8);
  // Without an input nothing is read.
  EXPECT_FALSE(read({}));
  EXPECT_FALSE(read({{"sep", std::string(";")}}));
  // The builtin wraps the reader in a std::any, which stays empty when no reader was made.
  EXPECT_FALSE(core::builtinReadCsv(*arguments(t, {})).has_value());
  // any_cast throws if the any holds another type, so this also checks the wrapped type.
  EXPECT_TRUE(std::any_cast<std::shared_ptr<core::CSVReader>>(
      core::builtinReadCsv(*arguments(t, {{"", a}}))));

  // Another encoding warns and reads UTF-8.
  testing::internal::CaptureStderr();
  // An unsupported encoding only warns on stderr; the read still goes on and yields all three
  // lines.
  const auto latin = read({{"", a}, {"encoding", std::string("latin1")}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: not supported encoding: latin1, try to use utf-8 as default. Supported "
            "encodings are GBK and UTF-8.\n");
  EXPECT_EQ(latin->encoding(), core::CSVReader::UTF8);
  EXPECT_EQ(latin->rows().size(), 3u);
}

TEST(BuiltinModules, ReadCsvFailures) {
  TreeBuilder t;
  const auto read = [&](const std::vector<Arg>& args) {
    // args is copied into the returned thunk, so it outlives the temporary vector; t is captured
    // by reference and must outlive the thunk.
    return [&t, args] { core::readCsv(*arguments(t, args)); };
  };
  // Pinning the help text's length makes any change to it visible here, since the KeyError message
  // ends with that text.
  EXPECT_EQ(core::readCsvHelp().size(), 807u);
  testsupport::expectError(read({{"", std::string("x.csv")}, {"names", std::string("a")}}),
                           core::KeyError,
                           "KeyError: parameter key names is wrong\n" + core::readCsvHelp());
  testsupport::expectError(read({{"header", std::string("top")}}), core::TypeError,
                           "TypeError: value should be integer, but you set to top, will set "
                           "to -1 no header");
  // The number is formatted with six decimals in the message, as 1e10 shows.
  testsupport::expectError(read({{"skip", 1e10}}), core::TypeError,
                           "TypeError: value should be integer, but you set to 10000000000.000000, "
                           "will set to -1 no header");
  // Only a substring of the message is checked; ADD_FAILURE records a call that did not throw.
  for (const char* bad : {"0,x", "-1"}) {
    try {
      read({{"use_col", std::string(bad)}})();
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("is not a column number"), std::string::npos);
    }
  }
  // The message ends with the system's text for the open failure.
  testsupport::expectError(read({{"", std::string("/no/such.csv")}}), core::IOReadError,
                           "IOReadError: cannot open CSV file '/no/such.csv': No such file or directory");
}

TEST(BuiltinModules, Shapes) {
  TreeBuilder t;
  const auto shape = [&](const std::vector<Arg>& args) {
    // An empty argument list yields an empty ShapeArgs, printed as "none", rather than an error.
    const core::ShapeArgs dims = core::parseShapeArgs(*arguments(t, args));
    return dims ? columns(*dims) : std::string("none");
  };
  EXPECT_EQ(shape({{"", 3.0}}), "3");
  EXPECT_EQ(shape({{"", 2.0}, {"", 3.0}}), "2,3");
  EXPECT_EQ(shape({}), "none");
  EXPECT_FALSE(core::builtinOnes(*arguments(t, {})).has_value());
  EXPECT_EQ(columns(*std::any_cast<core::ShapeArgs>(core::builtinZeros(*arguments(t, {{"", 4.0}})))),
            "4");
  struct Case {
    Arg arg;
    const char* cause;
  };
  // Non-integers, zero, negatives and texts are each refused with their own cause.
  const Case failures[] = {
      {{"", 2.5}, "shape should be a integer."},
      {{"", 0.0}, "shape should > 0."},
      {{"", -3.0}, "shape should > 0."},
      {{"", std::string("a")}, "shape should be a numeric value."},
  };
  for (const Case& c : failures) {
    // The same cause appears from all three entry points, with ones() and zeros() adding their own
    // prefix.
    testsupport::expectError([&] { core::parseShapeArgs(*arguments(t, {c.arg})); }, core::ShapeError,
                             std::string("ShapeError: ") + c.cause);
    testsupport::expectError([&] { core::builtinOnes(*arguments(t, {c.arg})); }, core::ShapeError,
                             std::string("ShapeError: ones() calling error.: ") + c.cause);
    testsupport::expectError([&] { core::builtinZeros(*arguments(t, {c.arg})); }, core::ShapeError,
                             std::string("ShapeError: zeros() calling error.: ") + c.cause);
  }
}

TEST(BuiltinModules, PatternLetters) {
  // Stderr is captured to prove that none of these lookups warns.
  testing::internal::CaptureStderr();
  // The second argument is a zero-based position, so position 1 of "nsn" is its 's'.
  EXPECT_EQ(core::parseCsvPattern("nsn", 1), 's');
  EXPECT_EQ(core::parseCsvPattern("nsn", 2), 'n');
  // A trailing "+" repeats the letter before it for every later position.
  EXPECT_EQ(core::parseCsvPattern("n+", 7), 'n');
  EXPECT_EQ(core::parseCsvPattern("s+", 0), 's');
  // An empty pattern returns 0 and prints no warning.
  EXPECT_EQ(core::parseCsvPattern("", 3), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  // A position past the end of a pattern without "+", or an unknown letter, prints one warning
  // each and falls back to 's'.
  EXPECT_EQ(core::parseCsvPattern("nsn", 5), 's');
  EXPECT_EQ(core::parseCsvPattern("nxn", 1), 's');
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: cannot parse pattern:nsn at position 5, use 's'(i.e. std::string) as "
            "default pattern.\n"
            "Warning: cannot parse pattern:nxn at position 1, use 's'(i.e. std::string) as "
            "default pattern.\n");
}

}  // namespace
