// Parameters declared from data calls in model text: read_csv over a column
// list with or without a key set, a matrix from one name, Ones and Zeros,
// and the errors of the calls at their statements.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/data/BuiltinModules.h"
#include "Core/values/Entry.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

#include "support/ModelText.h"
#include "support/SymbolText.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CwdGuard;
using testsupport::ModelText;
using testsupport::entryList;
using testsupport::shapeText;
using testsupport::TempDir;

// Looks up the entry at a one-integer key and returns its number; the double key is cast to
// int32_t, so pass whole numbers of keys that exist.
double value(core::Workspace& ws, const char* name, double key) {
  return ws.symbols().find(name)->getEntry(*core::Tuple::fromInts({static_cast<int32_t>(key)}))->getNumber();
}

// Runs the statements in a temporary directory holding the files.
struct CsvModel : ModelText {
  // dir is declared before cwd, so the directory exists before the guard moves into it, and
  // relative names such as "data.csv" resolve there.
  CsvModel() : cwd(dir.path()) {
    // data.csv has a header line and three keyed rows; m.csv is a 2 x 3 matrix without a header.
    dir.file("data.csv", "id,cost,cap\n1,10,5\n2,20,6\n3,30,7\n");
    dir.file("m.csv", "1,2,3\n4,5,6\n");
  }
  TempDir dir;
  CwdGuard cwd;
};

TEST(ReadCsvText, KeySetsVectorsAndMatrices) {
  CsvModel m;
  m.run("param : I : cost cap := read_csv(\"data.csv\", header=0);");
  EXPECT_EQ(m.ws.symbols().find("I")->entries().at(0)->getSet()->toString(1), "List: |1|{1, 2, 3}");
  EXPECT_EQ(shapeText(m.ws, "I"), "(3,1)");
  EXPECT_EQ(value(m.ws, "cost", 2), 20);
  EXPECT_EQ(value(m.ws, "cap", 3), 7);
  // The key set is a set like any other: the next statements use it.
  m.run("param total := sum {i in I} cost[i] * cap[i];");
  // 10 * 5 + 20 * 6 + 30 * 7 = 380.
  EXPECT_EQ(m.number("total"), 10 * 5 + 20 * 6 + 30 * 7);

  // The header written before the input reads the same.
  m.run("param : J : c2, k2 := read_csv(header=0, input=\"data.csv\");");
  EXPECT_EQ(entryList(m.ws, "c2"), entryList(m.ws, "cost"));

  // use_col "0,,2" keeps columns 0 and 2, giving the same two columns as "0,2". With two names, a
  // takes column 0 and b takes column 2.
  m.run("param M := read_csv(\"m.csv\");"
        "param M02 := read_csv(\"m.csv\", use_col=\"0,,2\");"
        "param : a b := read_csv(\"m.csv\", use_col=\"0,2\");");
  EXPECT_EQ(entryList(m.ws, "M"), "[0, 0]=1 [0, 1]=2 [0, 2]=3 [1, 0]=4 [1, 1]=5 [1, 2]=6");
  EXPECT_EQ(shapeText(m.ws, "M"), "(2,3)");
  EXPECT_EQ(entryList(m.ws, "M02"), "[0, 0]=1 [0, 1]=3 [1, 0]=4 [1, 1]=6");
  EXPECT_EQ(entryList(m.ws, "b"), "[0]=3 [1]=6");
  EXPECT_EQ(shapeText(m.ws, "a"), "(2,1)");

  // Patterns: the key 007 stays a text under s.
  m.dir.file("p.csv", "007,1.5\n008,2\n");
  m.run("param : K : r := read_csv(\"p.csv\", pattern=\"sn\");");
  EXPECT_EQ(entryList(m.ws, "r"), "[\"007\"]=1.5 [\"008\"]=2");
}

TEST(ReadCsvText, KeywordsAndEncodings) {
  CsvModel m;
  // Another encoding warns and reads UTF-8.
  const std::string warned =
      m.warnings("param : L : c3 k3 := read_csv(\"data.csv\", header=0, encoding=\"latin1\");");
  EXPECT_EQ(warned,
            "Warning: not supported encoding: latin1, try to use utf-8 as default. Supported "
            "encodings are GBK and UTF-8.\n");
  EXPECT_EQ(value(m.ws, "k3", 1), 5);
  // GBK keys arrive as UTF-8.
  m.dir.file("gbk.csv", "\xb1\xb1\xbe\xa9,1\n\xc9\xcf\xba\xa3,2\n");
  m.run("param : City : pop := read_csv(\"gbk.csv\", encoding=\"gbk\");");
  EXPECT_EQ(entryList(m.ws, "pop"), "[\"北京\"]=1 [\"上海\"]=2");
  // An unknown keyword: the KeyError's message after the statement's text.
  const std::string error =
      testsupport::errorText([&] { m.run("param : x := read_csv(\"data.csv\", names=1);"); });
  EXPECT_NE(error.find("IOReadError: call read_csv function error, maybe the data format is error: "
                       "parameter key names is wrong\n" +
                       core::readCsvHelp()),
            std::string::npos)
      << error;
  // rfind at position 0 checks that the error begins with the statement's location line.
  EXPECT_EQ(error.rfind("*** File \"<stdin>\", line 1", 0), 0u) << error;
  EXPECT_EQ(entryList(m.ws, "x"), "none");
}

TEST(ReadCsvText, FailuresAtTheStatement) {
  CsvModel m;
  // short.csv's second row has 2 cells under 3 columns; bad.csv holds a non-number where pattern
  // "sn" asks for one.
  m.dir.file("short.csv", "1,2,3\n4,5\n");
  m.dir.file("bad.csv", "007,abc\n");
  struct Case {
    const char* statement;
    const char* error;
  };
  const Case cases[] = {
      {"param : s := read_csv(\"short.csv\");",
       "IOReadError: short.csv:2: 2 cells, expected 3"},
      {"param : Q : v := read_csv(\"bad.csv\", pattern=\"sn\");",
       "ValueError: bad.csv:1: column 2: `abc` is not a number; if line 1 is a header line, read "
       "it with header=0"},
      {"param : u w := read_csv(\"m.csv\", use_col=\"0,1,2\");",
       "IOReadError: call read_csv function error, maybe the data format is error: read_csv() "
       "format error: unmatched dimension. Try to assign 3 columns to 2 params."},
      {"param : n := read_csv(\"none.csv\");",
       "IOReadError: cannot open CSV file 'none.csv': No such file or directory"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.failure(c.statement), c.error);
    // Stderr is captured and discarded, so the dimension message printed there stays out of the
    // test output.
    testing::internal::GetCapturedStderr();
  }
}

TEST(ReadCsvText, OnesZerosAndUnknownFunctions) {
  ModelText m;
  m.run("param O := Ones(2, 3);\n"
        "param Z := Zeros(4);");
  EXPECT_EQ(entryList(m.ws, "O"), "[0, 0]=1 [0, 1]=1 [0, 2]=1 [1, 0]=1 [1, 1]=1 [1, 2]=1");
  EXPECT_EQ(shapeText(m.ws, "O"), "(2,3)");
  EXPECT_EQ(entryList(m.ws, "Z"), "[0]=0 [1]=0 [2]=0 [3]=0");
  EXPECT_EQ(shapeText(m.ws, "Z"), "(4)");
  struct Case {
    const char* statement;
    const char* error;
  };
  const Case cases[] = {
      {"param F1 := Ones(2, 3, 4);",
       "ArithmeticError: call BLAS function error.: ones/zeros only support building 1D or 2D "
       "vector/matrix."},
      {"param F2 := Ones(2.5);",
       "ArithmeticError: call BLAS function error.: ones() calling error.: shape should be a "
       "integer."},
      {"param F3 := Ones();", "ArithmeticError: call BLAS function error.: no size given"},
      {"param F4 := Zeros(\"a\");",
       "ArithmeticError: call BLAS function error.: zeros() calling error.: shape should be a "
       "numeric value."},
      {"param : F5 F6 := Ones(2);", "ValueError: Ones() fills one parameter, not 2"},
      {"param O2 := foo(3);", "NameError: function 'foo' is not supported in data declarations"},
  };
  // m.failure returns the error text of a failing statement; each case is tagged with its
  // statement so a mismatch names it.
  for (const Case& c : cases) EXPECT_EQ(m.failure(c.statement), c.error) << c.statement;
  for (const char* name : {"F1", "F2", "F3", "F4", "F5", "F6", "O2"})
    EXPECT_EQ(entryList(m.ws, name), "none") << name;

  // The lower-case builder is a constant: a 2 x 3 matrix, no symbol.
  m.run("param O3 := ones(2, 3);");
  EXPECT_EQ(entryList(m.ws, "O3"), "none");
  const core::CodeNodePtr o3 = m.value("O3");
  ASSERT_EQ(o3->kind(), core::NumericMatrixKind);
  EXPECT_EQ(o3->getNumericMatrix()->languageDims(), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(*o3->getNumericMatrix()->values, std::vector<double>(6, 1.0));
}

}  // namespace
