// Read statements: read templates, the line filters, the fields of data
// lines, plain, compressed and piped data files, and the placeholder of a
// file without data.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/data/ReadDef.h"
#include "Core/data/ReadInstr.h"
#include "Core/values/Entry.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

#include "support/CommaLocale.h"
#include "support/ModelText.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using testsupport::ModelText;
using testsupport::TempDir;

// Reads by hand-built trees. items: what a read yields, tuples in their
// bracketed text and entries as "index: value", joined by "; ".
struct ReadTree : testsupport::TreeBuilder {
  // Wraps a string as a string node of the builder's parser; the tests pass paths, templates and
  // comment and match patterns through it.
  core::CodeNodePtr text(const std::string& s) { return p().makeStringNode(s); }
  // With a template the read definition gets two children, path then template; without one it gets
  // only the path, and the read takes every field as a number, as WholeLineTemplates expects of "1
  // 2\n3 \n".
  core::CodeNodePtr def(const std::string& path, const char* tpl = nullptr) {
    return tpl ? node(core::i_read_new, {text(path), text(tpl)}) : node(core::i_read_new, {text(path)});
  }
  // Evaluates an i_read over the definition and renders its list: tuples in bracketed form,
  // entries as index and value. For example, "a 1" read as "<1s> 2n" gives "a: 1".
  std::string items(core::CodeNodePtr readDef) {
    const core::ListPtr list = node(core::i_read, {std::move(readDef)})->eval()->getList();
    std::string out;
    for (const core::List::Item& item : *list) {
      // The separator goes only between items, so a read that yields nothing renders as the empty
      // string.
      if (!out.empty()) out += "; ";
      if (const auto* t = std::get_if<core::TuplePtr>(&item)) out += (*t)->toString(1, true);
      if (const auto* e = std::get_if<core::EntryPtr>(&item)) out += (*e)->toString(2);
    }
    return out;
  }
  std::string items(const std::string& path, const char* tpl = nullptr) { return items(def(path, tpl)); }
};

// A read of path as model text, with what follows the name.
std::string readOf(const std::string& path, const std::string& rest = "") {
  // For example, readOf("f.txt", "as \"<1s>\"") gives read "f.txt" as "<1s>"; an empty rest adds
  // no trailing space.
  return "read \"" + path + "\"" + (rest.empty() ? "" : " " + rest);
}

// The detailed text of the set held by the first entry of a set symbol; the symbol must exist and
// have an entry.
std::string setOf(core::Workspace& ws, const char* name) {
  return ws.symbols().find(name)->entries().at(0)->getSet()->toString(1);
}

// With the file "# header\n\na 1\nb 2\n" and comment "#", the header and blank line are no data
// and count toward neither skip nor use. Only a and b are left: skip 1 keeps b, use 1 keeps a.
TEST(ReadStatements, CommentSkipUseAndMatchFilterTheLines) {
  TempDir dir;
  const std::string f = dir.file("f.txt", "# header\n\na 1\nb 2\n");
  struct Case {
    const char* params;
    const char* set;
    const char* values;
  };
  const std::vector<Case> cases = {
      {"", "List: |1|{\"a\", \"b\"}", "a: 1; b: 2"},
      {"skip 1", "List: |1|{\"b\"}", "b: 2"},
      {"use 1", "List: |1|{\"a\"}", "a: 1"},
      {"match \"^b\"", "List: |1|{\"b\"}", "b: 2"},
      // A later parameter of a kind replaces an earlier one.
      {"skip 5 skip 1", "List: |1|{\"b\"}", "b: 2"},
      {"use 1 skip 1 use 3", "List: |1|{\"b\"}", "b: 2"},
  };
  // Each case reads the file twice, once for a set and once for a parameter, so the same filters
  // must act alike under a one-field and a two-field template.
  for (const Case& c : cases) {
    ModelText m;
    // comment "#" is put before every case's own parameters; a later skip or use of the same kind
    // still replaces an earlier one.
    const std::string params = std::string("comment \"#\" ") + c.params;
    m.run("set I := {" + readOf(f, "as \"<1s>\" " + params) + "};" +
          "param p[I] := " + readOf(f, "as \"<1s> 2n\" " + params) + ";");
    EXPECT_EQ(setOf(m.ws, "I"), c.set) << c.params;
    EXPECT_EQ(testsupport::symbolEntries(m.ws, "p"), c.values) << c.params;
  }

  // Lines the match drops do not count against skip. The match sees the
  // whole line as read, comment and line end included, and "$" is the end
  // of that text.
  const std::string g = dir.file("g.txt", "a 1\nb 2 # x\nc 3\nb 4\nb 5 # x");
  struct Filter {
    const char* params;
    const char* items;
  };
  // Traces over g.txt. For "match ^b skip 1", the lines b 2, b 4 and b 5 match, and skip drops b
  // 2. "x$" fits only the last line, which has no line end. "x\n$" fits b 2, whose newline is part
  // of the text. For "# use 1", b 2 and b 5 match, and use keeps b 2.
  const std::vector<Filter> filters = {
      {"match \"^b\" skip 1", "[\"b\", 4], [\"b\", 5]"},
      {"match \"x$\"", "[\"b\", 5]"},
      {"match \"x\\n$\"", "[\"b\", 2]"},
      {"match \"[ac] \\d\"", "[\"a\", 1], [\"c\", 3]"},
      {"match \"^(c|b 4)\"", "[\"c\", 3], [\"b\", 4]"},
      {"match \"#\" use 1", "[\"b\", 2]"},
  };
  for (const Filter& c : filters) {
    ModelText m;
    // The two-field tuple template makes S a set of dimension 2, printed as Multi.
    m.run("S = {" + readOf(g, std::string("as \"<1s,2n>\" comment \"#\" ") + c.params) + "};");
    EXPECT_EQ(m.set("S"), std::string("Multi: |2|{") + c.items + "}") << c.params;
  }
}

TEST(ReadStatements, WholeLineTemplates) {
  TempDir dir;
  // The trailing space of "3 " adds no empty field: only three numbers are read.
  const std::string v = dir.file("v.txt", "1 2\n3 \n");
  const std::string s = dir.file("s.txt", "a b\nc\n");
  ReadTree t;
  EXPECT_EQ(t.items(v), "1; 2; 3");
  EXPECT_EQ(t.items(dir.file("v4.txt", "1 2\n3\n4   \n"), "n+"), "1; 2; 3; 4");
  // "<s+>" makes a one-element tuple of each field; "s+" yields the bare strings.
  EXPECT_EQ(t.items(s, "<s+>"), "[\"a\"]; [\"b\"]; [\"c\"]");
  EXPECT_EQ(t.items(s, "s+"), "\"a\"; \"b\"; \"c\"");
  EXPECT_EQ(t.items(v, "<n+>"), "[1]; [2]; [3]");
  // Values without index spread over a parameter's members in set order.
  ModelText m;
  // q has three members, taken in J's written order z, y, x, and the file's three values fill them
  // in that order.
  m.run("set J := {\"z\", \"y\", \"x\"};"
        "param q[J] := " + readOf(v) + ";"
        "set K := {" + readOf(s, "as \"<s+>\"") + "};");
  EXPECT_EQ(testsupport::symbolEntries(m.ws, "q"), "z: 1; y: 2; x: 3");
  EXPECT_EQ(setOf(m.ws, "K"), "List: |1|{\"a\", \"b\", \"c\"}");
}

// The template is parsed directly, with no file. Columns come back zero-based, so "1s" shows as
// "0s", and the largest column is zero-based too. A "+" template sets allFields with largest
// column 65535, which matches the 65536 fields LongLines sees taken from one line.
TEST(ReadStatements, TemplatesTakenApart) {
  ReadTree t;
  struct Case {
    const char* text;
    const char* parsed;  // count, flags, largest column, then column+type per field
  };
  const std::vector<Case> cases = {
      {"<1s,2n> 3n", "3 - - 2 0s 1n 2n"},
      {"<1s 2n>", "2 tuples - 1 0s 1n"},
      {"<1s>", "1 tuples - 0 0s"},
      {"<1s>  ", "1 tuples - 0 0s"},
      {"3n", "1 - - 2 2n"},
      // Text after the type letter up to a separator is ignored.
      {"1n2s", "1 - - 0 0n"},
      {"<1s> 2s 3n", "3 - - 2 0s 1s 2n"},
      {"<2s,2s,1n> 2n", "4 - - 1 1s 1s 0n 1n"},
      {"n+", "1 - all 65535 0n"},
      {"<s+>", "1 tuples all 65535 0s"},
      {"<65536n> 1n", "2 - - 65535 65535n 0n"},
  };
  for (const Case& c : cases) {
    core::ReadTemplate r;
    const int32_t count = core::parseReadTemplate(*t.node(core::i_nop), c.text, r);
    std::string parsed = std::to_string(count) + (r.tuplesOnly ? " tuples" : " -") +
                         (r.allFields ? " all " : " - ") + std::to_string(r.largestColumn);
    // One column number and one type letter for each field, in the order the template lists them.
    for (int32_t i = 0; i < r.fieldCount(); ++i)
      parsed += " " + std::to_string(r.columns[i]) + r.types[i];
    EXPECT_EQ(parsed, c.parsed) << c.text;
  }
}

TEST(ReadStatements, TemplateAndParameterErrorsStoreNothing) {
  TempDir dir;
  const std::string f = dir.file("f.txt", "a 1\n");
  struct Case {
    std::string rest;
    const char* error;
  };
  // Column 0 is refused as a value, and so is 65537, while 65536 parses above. A number too long
  // to be a column at all is a syntax error instead.
  const std::vector<Case> cases = {
      {"as \"1n 2n\"", "RuntimeError: invalid read template, only one field allowed"},
      {"as \"\"", "RuntimeError: invalid read template, only one field allowed"},
      {"as \"<> 2n\"", "RuntimeError: invalid read template, not enough fields"},
      {"as \"<0s> 1n\"", "ValueError: invalid field number 0"},
      {"as \"<65537s> 1n\"", "ValueError: invalid field number 65537"},
      {"as \"<99999999999s> 1n\"", "IOReadError: invalid read template syntax"},
      {"as \"<1x> 2n\"", "TypeError: invalid field type x"},
      {"as \"<s1> 2n\"", "IOReadError: invalid read template syntax"},
      {"as \"<1> 2n\"", "TypeError: invalid field type >"},
      {"as \"n+x\"", "RuntimeError: not a valid read template"},
      {"as \"1n+\"", "RuntimeError: not a valid read template"},
      {"as \"<n+\"", "RuntimeError: not a valid read template"},
      {"as \"<1s><2s> 3n\"", "RuntimeError: not a valid read template"},
      {"as \"<1s> 2n\" skip 1.5", "TypeError: skip value 1.5 is not an integer"},
      {"as \"<1s> 2n\" use 0", "ValueError: use value 0 should be positive"},
      {"as \"<1s> 2n\" skip -1", "ValueError: skip value -1 should be positive"},
      {"as \"<1s> 2n\" use 4294967297", "ValueError: use value 4294967297 is too large"},
      {"as \"<1s> 2n\" use 1e300", "TypeError: use value 1e+300 is not an integer"},
      {"as \"<1s> 2n\" match \"(a\"",
       "ValueError: invalid match pattern (a: missing closing parenthesis at offset 2"},
  };
  for (const Case& c : cases) {
    ModelText m;
    const std::string statement = "param p := " + readOf(f, c.rest) + ";";
    // errorText yields "no exception" when the statement does not throw; each case here must
    // throw.
    const std::string text = testsupport::errorText([&] { m.run(statement); });
    // Positioned at the statement.
    EXPECT_NE(text.find('\n'), std::string::npos) << statement << ": " << text;
    // The last line holds the error kind and message; the lines before it give the position.
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.error) << statement;
    EXPECT_EQ(testsupport::symbolText(m.ws, "p"), "none") << statement;
  }
  // A bad template fails before the file is opened.
  ModelText m;
  // The file "nope" does not exist, yet the error is the template's, so the template is checked
  // before any file access.
  EXPECT_EQ(m.failure("param p := " + readOf(dir / "nope", "as \"<1x> 2n\"") + ";"),
            "TypeError: invalid field type x");
}

TEST(ReadStatements, DataFieldsAndTheirErrors) {
  TempDir dir;
  ReadTree t;
  // The static counter gives each case its own file, d1.txt, d2.txt and so on, across every call
  // of this lambda.
  const auto file = [&](const std::string& content) {
    static int n = 0;
    return dir.file("d" + std::to_string(++n) + ".txt", content);
  };
  struct Case {
    const char* content;
    const char* tpl;
    const char* result;  // items, or the error without its position; @ is the file
  };
  const std::vector<Case> cases = {
      {"x 12kg\n", "<1s> 2n", "RuntimeError: try to read column 2 [12kg] as number in file: @ line 1"},
      {"4x\n", "<1n>", "RuntimeError: try to read column 1 [4x] as number in file: @ line 1"},
      {"1 2e\n", "n+", "RuntimeError: try to read column [2e] as number in file: @ line 1"},
      {"x 0x1A\n", "<1s> 2n", "x: 26"},
      {"x -.5\ny +3\nz .25e1\n", "<1s> 2n", "x: -0.5; y: 3; z: 2.5"},
      {"\"x y\" 3\n", "<1s> 2n", "x y: 3"},
      {"\"x y\"3\n", "<1s> 2n", "x y: 3"},
      {"a,,b\n", "<1s,2s,3s>", "[\"a\", \"\", \"b\"]"},
      {"a, b;c:d\te\n", "<1s,2s,3s,4s,5s>", "[\"a\", \"b\", \"c\", \"d\", \"e\"]"},
      {"a b  \n", "<1s,2s>", "[\"a\", \"b\"]"},
      {"a \"b c\n", "<1s,2s>", "[\"a\", \"b c\"]"},
      {"3 1 2\n", "<2n,3n> 1n", "[1, 2]: 3"},
      {"x 1e999\n", "<1s> 2n",
       "ValueError: @:1: column 2: `1e999` is beyond the range of a double (magnitudes from about "
       "4.9e-324 to 1.8e308, and 0)"},
      {"x 2.5e-310\ny 1e-400\n", "<1s> 2n",
       "ValueError: @:2: column 2: `1e-400` is beyond the range of a double (magnitudes from about "
       "4.9e-324 to 1.8e308, and 0)"},
      {"a\r\nb\r\n", "<1s>", "[\"a\"]; [\"b\"]"},
      {"x abc\n", "<1s> 2n", "RuntimeError: try to read column 2 [abc] as number in file: @ line 1"},
      {"\nx ..5\n", "<1s> 2n", "RuntimeError: try to read column 2 [..5] as number in file: @ line 2"},
      {"a 1\n\nx\n", "<1s> 2n", "RuntimeError: not enough fields in data in file: @ line 3"},
      {"x 1\n", "<1s> 3n", "RuntimeError: not enough fields in data in file: @ line 1"},
      {"1 1e999\n", "<n+>",
       "ValueError: @:1: `1e999` is beyond the range of a double (magnitudes from about 4.9e-324 "
       "to 1.8e308, and 0)"},
      {"1 -1e999\n", "n+",
       "ValueError: @:1: `-1e999` is beyond the range of a double (magnitudes from about 4.9e-324 "
       "to 1.8e308, and 0)"},
      {"1 x\n", "<n+>", "RuntimeError: try to read column [x] as number in file: @ line 1"},
      {"1,,2\n", "<n+>", "RuntimeError: try to read column [] as number in file: @ line 1"},
      {"1\n1 x\n", "n+",
       "FatalError: numeric field. read as \"x\", this is not a number.\n***            File \"@\", line 2"},
  };
  for (const Case& c : cases) {
    const std::string path = file(c.content);
    std::string result;
    const std::string error = testsupport::errorText([&] { result = t.items(path, c.tpl); });
    // Only when something was thrown does the result become the error text. It starts at the
    // expected kind, so the position lines before it drop out. If that kind is missing, the whole
    // text is kept so the failure shows it.
    if (error != "no exception") {
      // The kind and message, after the statement's position lines.
      const std::string_view expectedKind(c.result, std::string_view(c.result).find(':'));
      const std::size_t kind = error.find(expectedKind);
      result = kind == std::string::npos ? error : error.substr(kind);
    }
    std::string expected = c.result;
    // Errors name the file, so every '@' in the expectation is replaced by the case's path until
    // none is left.
    for (std::size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, path);
    EXPECT_EQ(result, expected) << c.content << " as " << c.tpl;
  }
}

// A file that is no UTF-8 text is refused at the line that shows it,
// saying what it looks like; the readers never take its bytes as fields.
TEST(ReadStatements, FilesThatAreNoTextAreRefused) {
  TempDir dir;
  ReadTree t;
  // A one-character string holding NUL; in a plain literal that byte would end the string.
  const std::string nul(1, '\0');
  // UTF-16 little-endian text of "a 1\n", with the byte order mark. bare16 is the same text
  // without the mark; both must be recognised.
  const std::string utf16 = "\xff\xfe" "a" + nul + " " + nul + "1" + nul + "\n" + nul;
  const std::string bare16 = "a" + nul + " " + nul + "1" + nul + "\n" + nul;
  struct Case {
    std::string name, content, error;
  };
  const std::string unicode =
      "UTF-16 text (as a spreadsheet's \"Unicode text\" export writes it), not UTF-8 text: save "
      "it as UTF-8 (\"CSV UTF-8\")";
  const Case cases[] = {
      {"nul.txt", "a 1\nb" + nul + "c 2\n",
       ":2: the file looks like binary data (a NUL byte at byte 2 of the line), not UTF-8 text"},
      {"bom16.txt", utf16, ": the file looks like " + unicode},
      {"bare16.txt", bare16, ": the file looks like " + unicode},
      {"packed.txt", std::string("\x1f\x8b\x08\x00", 4) + "rest\n",
       ": the file looks like gzip-compressed data, not UTF-8 text; a file whose name ends in .gz "
       "is read through gzip"},
      {"book.txt", "PK\x03\x04rest\n",
       ": the file looks like a zip archive (a spreadsheet workbook, say), not UTF-8 text"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name, c.content);
    const std::string error = testsupport::errorText([&] { t.items(path, "<1s> 2n"); });
    // Compared from "IOReadError" on: the path, then what the file looks like. The NUL case adds
    // ":2", its line number.
    EXPECT_EQ(error.substr(error.find("IOReadError")), "IOReadError: " + path + c.error) << c.name;
  }
}

TEST(ReadStatements, NumbersIgnoreTheHostLocale) {
  TempDir dir;
  const std::string f = dir.file("f.txt", "x 1.5\n");
  ReadTree t;
  std::string result;
  {
    testsupport::CommaLocaleScope comma;
    result = t.items(f, "<1s> 2n");
  }
  EXPECT_EQ(result, "x: 1.5");
}

TEST(ReadStatements, FileWithoutDataGivesThePlaceholder) {
  TempDir dir;
  const std::string f = dir.file("f.txt", "# only\n   \n# comments\n");
  ReadTree t;
  // With comment "#", every line is a comment or blank. The read still yields one entry: an empty
  // index and a set of dimension 0.
  const core::ListPtr list =
      t.node(core::i_read, {t.node(core::i_read_param,
                                   {t.def(f, "<1s> 2n"),
                                    t.node(core::i_read_comment, {t.text("#")})})})
          ->eval()
          ->getList();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(std::get<core::EntryPtr>(list->front())->index()->size(), 0);
  EXPECT_EQ(std::get<core::EntryPtr>(list->front())->getSet()->dimension, 0);

  ModelText m;
  // With the placeholder, p gets its default 7 for every member of I, and S is empty.
  m.run("set I := {1, 2};"
        "param p[I] := " + readOf(f, "as \"<1s> 2n\" comment \"#\"") + " default 7;"
        "set S := {" + readOf(f, "as \"<1s>\" comment \"#\"") + "};");
  EXPECT_EQ(testsupport::symbolText(m.ws, "p"), "List: |1|{1, 2}");
  const core::SymbolPtr p = m.ws.symbols().find("p");
  for (int i : {1, 2}) EXPECT_EQ(p->getEntry(*core::Tuple::fromInts({i}))->getNumber(), 7);
  EXPECT_EQ(setOf(m.ws, "S"), "Empty: |0|{}");
}

TEST(ReadStatements, DataFilesBesideTheModelFile) {
  TempDir dir;
  // Two p.txt files with different data show which directory a relative path resolves against: a 1
  // beside the model, b 2 beside the working directory.
  dir.mkdir("m/d");
  dir.file("m/d/p.txt", "a 1\n");
  dir.file("m/model.qmd", "param p := read \"d/p.txt\" as \"<1s> 2n\";\n");
  dir.mkdir("d");
  dir.file("d/p.txt", "b 2\n");
  testsupport::CwdGuard cwd(dir.path());
  {
    core::Workspace ws("m");
    testsupport::VerboseGuard loud(1);
    // Loading does not read the data; the read and its "Reading" line come during eval, where
    // stdout is captured.
    ws.loadModelFile("m/model.qmd", core::NameOrigin::Host);
    testing::internal::CaptureStdout();
    ws.eval("");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Reading m/d/p.txt\n"), std::string::npos) << out;
    EXPECT_EQ(testsupport::symbolEntries(ws, "p"), "a: 1");
  }
  // Text evaluated directly reads beside the current directory.
  ModelText m;
  m.run("param p := read \"d/p.txt\" as \"<1s> 2n\";");
  EXPECT_EQ(testsupport::symbolEntries(m.ws, "p"), "b: 2");
  EXPECT_EQ(m.failure("param q := read \"nope\" as \"<1s> 2n\";"),
            "IOReadError: No such file or directory: nope");
}

TEST(ReadStatements, CompressedDataFiles) {
  TempDir dir;
  const std::string content = "# header\n\na 1\nb 2\n";
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "k" + std::to_string(i) + " " + std::to_string(i) + "\n";
  // Only f.txt.gz exists, yet the read below names f.txt. The 20000 extra lines make the
  // compressed data large, and use 2 stops after a and b.
  const std::string whole = dir.gzipFile("f.txt.gz", content + big);
  ModelText m;
  m.run("param p := " + readOf(dir / "f.txt", "as \"<1s> 2n\" comment \"#\" use 2") + ";");
  EXPECT_EQ(testsupport::symbolEntries(m.ws, "p"), "a: 1; b: 2");
  // A damaged file never reads as data: the error names it.
  dir.head("t.txt.gz", whole, static_cast<std::size_t>(std::filesystem::file_size(whole) / 2));
  const std::string error = m.failure("param t := " + readOf(dir / "t.txt", "as \"<1s> 2n\" comment \"#\"") + ";");
  // rfind at position 0 checks that the error begins with the .gz path.
  EXPECT_EQ(error.rfind("IOReadError: " + (dir / "t.txt.gz") + ": ", 0), 0u) << error;
  EXPECT_EQ(testsupport::symbolText(m.ws, "t"), "none");
}

TEST(ReadStatements, LongLines) {
  TempDir dir;
  ReadTree t;
  const std::string word(10000, 'w');
  EXPECT_EQ(t.items(dir.file("long.txt", "a " + word + "\n"), "<2s>"), "[\"" + word + "\"]");

  std::string fields;
  // 70000 one-digit fields on one line. Only 65536 are taken, and with verbose 1 the loss is
  // warned on stderr.
  for (int i = 0; i < 70000; ++i) fields += std::to_string(i % 10) + " ";
  const std::string wide = dir.file("wide.txt", fields + "\n");
  testsupport::VerboseGuard loud(1);
  testing::internal::CaptureStderr();
  const core::ListPtr list = t.node(core::i_read, {t.def(wide)})->eval()->getList();
  const std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_EQ(list->size(), 65536u);
  EXPECT_NE(warned.find("More than 65536 input fields in line 1 of file " + wide + "\n"),
            std::string::npos)
      << warned;
  // Exactly as many fields as taken is no loss and no warning.
  std::string exact;
  // The trailing space after the last field adds no field, so exactly 65536 are read with no
  // warning.
  for (int i = 0; i < 65536; ++i) exact += "1 ";
  testing::internal::CaptureStderr();
  EXPECT_EQ(t.node(core::i_read, {t.def(dir.file("exact.txt", exact))})->eval()->getList()->size(),
            65536u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A match over a very long line matches or stops at its limit; it never
  // overflows the stack.
  const std::string huge = dir.file("huge.txt", std::string(200000, 'a') + " 1\n");
  // Each pattern must run over the line of 200000 characters and either finish or end with the
  // limit error.
  for (const char* pattern : {".*x", ".*1", "(a|b)*c", "(a|b)*1"}) {
    const std::string error = testsupport::errorText([&] {
      t.items(t.node(core::i_read_param,
                     {t.def(huge, "<2n>"), t.node(core::i_read_match, {t.text(pattern)})}));
    });
    EXPECT_TRUE(error == "no exception" || error.find("RuntimeError: match pattern reached a limit") !=
                                               std::string::npos)
        << pattern << ": " << error;
  }
}

TEST(ReadStatements, CommandsRunOnlyWithPipeInputOn) {
  TempDir dir;
  const std::string f = dir.file("f.txt", "a 1\nb 2\nc 3\n");
  ModelText m;
  // A path starting with "#" is a command whose output is read, and it is refused until pipe input
  // is turned on.
  const std::string read = "param p := read \"#cat " + f + "\" as \"<1s> 2n\"";
  EXPECT_EQ(m.failure(read + ";"), "IOReadError: pipe input is disabled: #cat " + f);
  m.ws.setPipeInput(true);
  m.run(read + ";");
  EXPECT_EQ(testsupport::symbolEntries(m.ws, "p"), "a: 1; b: 2; c: 3");
  // Stopping early is no failure of the command.
  m.run("param u := read \"#seq 1000000000 | sed 's/$/ 1/'\" as \"<1s> 2n\" use 2;");
  EXPECT_EQ(testsupport::symbolEntries(m.ws, "u"), "\"1\": 1; \"2\": 1");
  // A command that exits nonzero fails the read with its status, and q is left undeclared.
  EXPECT_EQ(m.failure("param q := read \"#cat " + f + "; exit 1\" as \"<1s> 2n\";"),
            "IOReadError: #cat " + f + "; exit 1: command exited with status 1");
  EXPECT_EQ(testsupport::symbolText(m.ws, "q"), "none");
}

}  // namespace
