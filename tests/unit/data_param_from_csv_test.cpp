// Parameters from data calls: the loader that turns a read table into
// parameters and an index set, and the declaration instruction that calls
// read_csv, Ones or Zeros, on trees built by hand.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/algebra/Shape.h"
#include "Core/data/CSVReader.h"
#include "Core/data/DataFrameInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"

#include "support/SymbolText.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CSVReader;
using testsupport::entryList;
using testsupport::shapeText;
using testsupport::TempDir;
using testsupport::TreeBuilder;

// Returns the printed index set of the named symbol, or "-" when the symbol is absent or has no
// index set, so a test can tell "no set" apart from an empty set such as "Pseudo: |0|{}".
std::string indexSet(core::Workspace& ws, const char* name) {
  const core::SymbolPtr symbol = ws.symbols().find(name);
  return symbol && symbol->indexSet() ? symbol->indexSet()->toString(1) : "-";
}

// Wraps each name as a string element, in the given order, building the name list that
// loadParamFromCSV takes.
core::ListPtr names(const std::vector<std::string>& list) {
  auto out = std::make_shared<core::List>();
  for (const std::string& n : list) out->add(core::List::Elems, core::makeStringElem(n));
  return out;
}

// Parses the text from an in-memory stream and returns the filled reader by value; the pattern and
// use columns are handed over as given, empty by default.
CSVReader table(const std::string& text, const std::string& pattern = "",
                std::vector<uint64_t> use = {}) {
  std::istringstream in(text);
  CSVReader reader;
  // Pattern and use columns are set before readLines, because the pattern types the cells while
  // the lines are read: a cell that the pattern marks as a number fails here, not later in the
  // loader.
  reader.setPattern(pattern).setUseColumns(std::move(use));
  reader.readLines(in);
  return reader;
}

void load(core::Workspace& ws, const std::string& set, const std::vector<std::string>& params,
          const CSVReader& reader) {
  // The parameter count is passed beside the list, narrowed to int32_t; here it always equals the
  // list's size.
  core::loadParamFromCSV(set, names(params), static_cast<int32_t>(params.size()), ws, reader);
}

TEST(ParamFromCsv, VectorsAndMatrices) {
  core::Workspace ws{"m"};
  load(ws, "", {"v"}, table("5\n6\n7\n"));
  EXPECT_EQ(entryList(ws, "v"), "[0]=5 [1]=6 [2]=7");
  EXPECT_EQ(shapeText(ws, "v"), "(3,1)");
  // A single column becomes a vector over the row numbers 0..n-1, so its index set lists them; a
  // full matrix instead gets the empty Pseudo set checked below.
  EXPECT_EQ(indexSet(ws, "v"), "List: |1|{0, 1, 2}");

  load(ws, "", {"m"}, table("1,2,3\n4,5,6\n"));
  EXPECT_EQ(entryList(ws, "m"), "[0, 0]=1 [0, 1]=2 [0, 2]=3 [1, 0]=4 [1, 1]=5 [1, 2]=6");
  EXPECT_EQ(shapeText(ws, "m"), "(2,3)");
  EXPECT_EQ(indexSet(ws, "m"), "Pseudo: |0|{}");

  // One use column reads a vector; two read a matrix with positions 0, 1.
  load(ws, "", {"c1"}, table("1,2,3\n4,5,6\n", "", {1}));
  EXPECT_EQ(entryList(ws, "c1"), "[0]=2 [1]=5");
  load(ws, "", {"m02"}, table("1,2,3\n4,5,6\n", "", {0, 2}));
  // With use {0, 2} the kept columns are renumbered 0 and 1, so the cell at row 1, column 2 (6)
  // appears at [1, 1].
  EXPECT_EQ(entryList(ws, "m02"), "[0, 0]=1 [0, 1]=3 [1, 0]=4 [1, 1]=6");
  EXPECT_EQ(shapeText(ws, "m02"), "(2,2)");

  // A matrix with texts gets no shape; a pattern decides the kinds.
  load(ws, "", {"mt"}, table("1,x\n2,y\n"));
  EXPECT_EQ(entryList(ws, "mt"), "[0, 0]=1 [0, 1]=\"x\" [1, 0]=2 [1, 1]=\"y\"");
  // "-" means shapeText found no shape for the symbol.
  EXPECT_EQ(shapeText(ws, "mt"), "-");
  load(ws, "", {"mp"}, table("1,2\n3,4\n", "sn"));
  // Pattern "sn" reads column 0 as text and column 1 as a number, so "1" and "3" are quoted while
  // 2 and 4 stay numbers.
  EXPECT_EQ(entryList(ws, "mp"), "[0, 0]=\"1\" [0, 1]=2 [1, 0]=\"3\" [1, 1]=4");
}

TEST(ParamFromCsv, KeyedTables) {
  core::Workspace ws{"m"};
  // With a set name, the first column is the key and each further column fills one parameter in
  // order: a from column 1, b from column 2.
  load(ws, "I", {"a", "b"}, table("1,10,5\n2,20,6\n3,30,7\n"));
  EXPECT_EQ(entryList(ws, "a"), "[1]=10 [2]=20 [3]=30");
  EXPECT_EQ(entryList(ws, "b"), "[1]=5 [2]=6 [3]=7");
  EXPECT_EQ(indexSet(ws, "a"), "List: |1|{1, 2, 3}");
  // The key set carries the shape (3,1), while the keyed parameters carry none.
  EXPECT_EQ(shapeText(ws, "I"), "(3,1)");
  EXPECT_EQ(shapeText(ws, "a"), "-");
  const core::SymbolPtr set = ws.symbols().find("I");
  EXPECT_EQ(set->type(), core::SetType);
  EXPECT_EQ(set->entries().at(0)->getSet()->toString(1), "List: |1|{1, 2, 3}");
  // The set's entry and b's index set are compared as pointers, so they must be the same object,
  // not just print alike.
  EXPECT_EQ(set->entries().at(0)->getSet(), ws.symbols().find("b")->indexSet());

  // Text keys; two key columns give pairs.
  load(ws, "S", {"p"}, table("x,1\ny,2\n"));
  EXPECT_EQ(entryList(ws, "p"), "[\"x\"]=1 [\"y\"]=2");
  // Three use columns and one parameter leave the first two columns as the key, giving pairs and a
  // Multi index set of arity 2.
  load(ws, "P", {"q"}, table("1,a,7\n1,b,8\n", "", {0, 1, 2}));
  EXPECT_EQ(entryList(ws, "q"), "[1, \"a\"]=7 [1, \"b\"]=8");
  EXPECT_EQ(indexSet(ws, "q").substr(0, 9), "Multi: |2");

  // Without a set the rows are numbered.
  load(ws, "", {"c", "d"}, table("1,2\n3,4\n"));
  EXPECT_EQ(entryList(ws, "c"), "[0]=1 [1]=3");
  EXPECT_EQ(entryList(ws, "d"), "[0]=2 [1]=4");
  EXPECT_EQ(shapeText(ws, "d"), "(2,1)");

  // Patterns: the key 007 stays a text under s.
  load(ws, "K", {"r"}, table("007,1.5\n8,2\n", "sn"));
  EXPECT_EQ(entryList(ws, "r"), "[\"007\"]=1.5 [\"8\"]=2");
}

TEST(ParamFromCsv, ARowWithoutEveryColumnIsRefusedAndNothingIsDeclared) {
  // A row shorter than the columns taken (here rows of one cell under two
  // headers): passed over, its key and value would be lost without a word.
  core::Workspace ws{"m"};
  CSVReader reader;
  // The row is built by hand with one cell, and two headers are set after it, so the reader holds
  // a row shorter than the columns it claims.
  reader.addRow(std::make_shared<core::CSVRow>(core::CSVRow{1.0}));
  reader.setHeaders({"k", "v"});
  // Stderr is captured to check that the refusal is only thrown and prints nothing.
  testing::internal::CaptureStderr();
  testsupport::expectError([&] { load(ws, "K", {"w"}, reader); }, core::IOReadError,
                           "IOReadError: row 0: 1 cell, expected 2");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Neither the set nor the parameter exists afterwards, so the length check runs before anything
  // is declared.
  EXPECT_EQ(ws.symbols().find("K"), nullptr);
  EXPECT_EQ(ws.symbols().find("w"), nullptr);
}

TEST(ParamFromCsv, Failures) {
  core::Workspace ws{"m"};
  struct Case {
    const char* set;
    std::vector<std::string> params;
    const char* text;
    const char* pattern;
    std::vector<uint64_t> use;
    const char* error;
    const char* stderrLine;
  };
  const Case cases[] = {
      {"", {"a", "b"}, "1,2,3\n", "", {0, 1, 2},
       "ValueError: read_csv() format error: unmatched dimension. Try to assign 3 columns to 2 "
       "params.",
       "read_csv() format error: unmatched dimension. Try to assign 3 columns to 2 params.\n"},
      {"I", {"a", "b", "c"}, "1,2,3\n", "", {0, 1},
       "ValueError: read_csv() format error: unmatched dimension. At least 3 params in LHS, but "
       "use_col only select 2 columns.",
       "read_csv() format error: unmatched dimension. At least 3 params in LHS, but use_col only "
       "select 2 columns.\n"},
      {"I", {"a"}, "007,abc\n", "sn", {},
       "ValueError: read_csv: line 1: column 2: `abc` is not a number; if line 1 is a header "
       "line, read it with header=0", ""},
      {"", {"m"}, "1,2\nx,3\n", "nn", {},
       "ValueError: read_csv: line 2: column 1: `x` is not a number", ""},
      {"I", {"a"}, "", "", {}, "ValueError: read_csv: the table has no usable row", ""},
  };
  for (const Case& c : cases) {
    // A cell the pattern says is a number is refused as the file is read.
    testing::internal::CaptureStderr();
    // The table is built inside the lambda, so reading errors thrown by readLines are caught by
    // errorText just like loader errors.
    const std::string error =
        testsupport::errorText([&] { load(ws, c.set, c.params, table(c.text, c.pattern, c.use)); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrLine);
    EXPECT_EQ(error, c.error);
  }
  // A use column beyond a row.
  EXPECT_THROW(load(ws, "", {"u"}, table("1,2\n", "", {0, 5})), std::out_of_range);
  EXPECT_THROW(load(ws, "I", {"u"}, table("1,2\n", "", {4, 1})), std::out_of_range);
}

// The declaration i_newsym_parm_df over a set name, parameter names, a
// function name and the call's arguments.
struct DataCall : TreeBuilder {
  // Builds an i_newsym_parm_df node with four children: the set name, a list of parameter-name
  // leaves, the function name, and a HIR node holding the positional arguments. children[3] is
  // therefore the argument list that later tests extend with named arguments.
  core::CodeNodePtr call(const char* set, const std::vector<const char*>& params,
                         const char* function, const std::vector<core::CodeNodePtr>& args) {
    std::vector<core::CodeNodePtr> nameLeaves;
    for (const char* p : params) nameLeaves.push_back(name(p));
    auto list = this->p().makeArgumentList();
    for (const core::CodeNodePtr& a : args) list->push_back(this->p().makePositionalArg(a));
    return node(core::i_newsym_parm_df,
                {name(set), elemList(nameLeaves), name(function), this->p().makeHirNode(list)});
  }
  std::string run(const char* set, const std::vector<const char*>& params, const char* function,
                  const std::vector<core::CodeNodePtr>& args) {
    // The declaration is built fresh and evaluated inside errorMessage, which yields "no
    // exception" on success or the error's text.
    return testsupport::errorMessage([&] { call(set, params, function, args)->eval(); });
  }
};

TEST(DataCallDeclarations, OnesAndZeros) {
  DataCall t;
  // Ones(2, 3) gives a 2 x 3 matrix of ones with shape (2,3); Zeros(4) gives a one-dimensional
  // shape (4), unlike the (3,1) vectors read from tables.
  EXPECT_EQ(t.run("", {"O"}, "Ones", {t.number(2), t.number(3)}), "no exception");
  EXPECT_EQ(entryList(t.ws, "O"),
            "[0, 0]=1 [0, 1]=1 [0, 2]=1 [1, 0]=1 [1, 1]=1 [1, 2]=1");
  EXPECT_EQ(shapeText(t.ws, "O"), "(2,3)");
  EXPECT_EQ(t.run("", {"Z"}, "Zeros", {t.number(4)}), "no exception");
  EXPECT_EQ(entryList(t.ws, "Z"), "[0]=0 [1]=0 [2]=0 [3]=0");
  EXPECT_EQ(shapeText(t.ws, "Z"), "(4)");

  struct Case {
    std::vector<double> args;
    const char* error;
  };
  // Three sizes, a non-integer size and no size are refused. So is 65536 x 65536, whose 4294967296
  // cells exceed 2147483647.
  const Case failures[] = {
      {{2, 3, 4},
       "ArithmeticError: call BLAS function error.: ones/zeros only support building 1D or 2D "
       "vector/matrix."},
      {{2.5}, "ArithmeticError: call BLAS function error.: ones() calling error.: shape should be a "
              "integer."},
      {{}, "ArithmeticError: call BLAS function error.: no size given"},
      {{65536, 65536},
       "ArithmeticError: call BLAS function error.: shape (65536,65536) holds more than 2147483647 "
       "cells"},
  };
  for (const Case& c : failures) {
    std::vector<core::CodeNodePtr> args;
    for (double x : c.args) args.push_back(t.number(x));
    EXPECT_EQ(t.run("", {"F"}, "Ones", args), c.error);
    // After each refusal F is still undeclared.
    EXPECT_EQ(entryList(t.ws, "F"), "none");
  }
  // Ones and Zeros fill exactly one parameter; with two names the call is refused and A is not
  // declared.
  EXPECT_EQ(t.run("", {"A", "B"}, "Zeros", {t.number(2)}),
            "ValueError: Zeros() fills one parameter, not 2");
  EXPECT_EQ(entryList(t.ws, "A"), "none");
}

TEST(DataCallDeclarations, ReadCsvAndUnknownFunctions) {
  TempDir dir;
  const std::string path = dir.file("data.csv", "id,cost,cap\n1,10,5\n2,20,6\n3,30,7\n");
  DataCall t;
  // Wraps a key and value as a named argument, cast to HIRNode so it can be pushed into the
  // declaration's argument list.
  auto named = [&](const char* key, core::CodeNodePtr value) {
    return std::static_pointer_cast<core::HIRNode>(t.p().makeNamedArg(t.p().intern(key), value));
  };
  core::CodeNodePtr decl = t.call("I", {"cost", "cap"}, "read_csv", {t.p().makeStringNode(path)});
  // header=0 is appended after the positional path by reaching into children[3]; it takes
  // "id,cost,cap" as the header line, leaving the keys 1, 2 and 3.
  std::dynamic_pointer_cast<core::ArgumentList>(decl->children[3]->hir)
      ->push_back(named("header", t.number(0)));
  decl->eval();
  // The declaration itself evaluates to VoidKind; its results live only in the workspace.
  EXPECT_EQ(decl->kind(), core::VoidKind);
  EXPECT_EQ(entryList(t.ws, "cost"), "[1]=10 [2]=20 [3]=30");
  EXPECT_EQ(entryList(t.ws, "cap"), "[1]=5 [2]=6 [3]=7");
  EXPECT_EQ(shapeText(t.ws, "I"), "(3,1)");

  // Failures inside the call keep their cause after the statement's text.
  core::CodeNodePtr wrongKey = t.call("", {"x"}, "read_csv", {t.p().makeStringNode(path)});
  std::dynamic_pointer_cast<core::ArgumentList>(wrongKey->children[3]->hir)
      ->push_back(named("names", t.number(0)));
  const std::string text = testsupport::errorText([&] { wrongKey->eval(); });
  EXPECT_NE(text.find("IOReadError: call read_csv function error, maybe the data format is error: "
                      "parameter key names is wrong\n" +
                      core::readCsvHelp()),
            std::string::npos)
      << text;
  // A missing file reports the system's message directly, without the "call read_csv function
  // error" wrapping.
  EXPECT_EQ(t.run("", {"x"}, "read_csv", {t.p().makeStringNode(dir / "none.csv")}),
            "IOReadError: cannot open CSV file '" + (dir / "none.csv") +
                "': No such file or directory");
  // With no arguments at all, the call fails as "no input file given" inside the wrapped read_csv
  // error.
  EXPECT_EQ(t.run("", {"x"}, "read_csv", {}),
            "IOReadError: call read_csv function error, maybe the data format is error: call "
            "read_csv get an error.: no input file given");
  EXPECT_EQ(entryList(t.ws, "x"), "none");

  // A function the modules do not know declares nothing.
  EXPECT_EQ(t.run("", {"O2"}, "foo", {t.number(3)}),
            "NameError: function 'foo' is not supported in data declarations");
  EXPECT_EQ(t.run("", {"O3"}, "ones", {t.number(3)}),
            "NameError: function 'ones' is not supported in data declarations");
  EXPECT_EQ(entryList(t.ws, "O2"), "none");
}

}  // namespace
