// Public data frames (their settings, rows, text and CSV files) and the
// model's setData, which declares a frame's table as a set and parameters.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qiro/dataframe.h"
#include "qiro/qiro.h"

#include "support/FakeSolver.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using qiro::DataElem;
using qiro::DataFrame;
using qiro::QIRO;
using Cells = std::vector<DataElem>;
using testsupport::failure;
using testsupport::outOfRange;
using testsupport::printed;

DataElem text(const char* s) { return std::string(s); }

TEST(PublicDataFrame, DefaultsAndColumnsConstructor) {
  const DataFrame frame;
  EXPECT_EQ(frame.getDelimiter(), ",");
  EXPECT_EQ(frame.getHeader(), -1);
  EXPECT_EQ(frame.getSkip(), -1);
  EXPECT_EQ(frame.getEncode(), ENCODE::UTF8);
  EXPECT_EQ(frame.getRowCount(), 0u);
  EXPECT_EQ(frame.getColumnCount(), 0u);
  EXPECT_TRUE(frame.getUseColumns().empty());
  EXPECT_TRUE(frame.getHeaders().empty());
  EXPECT_EQ(frame.toString(), "");

  const DataFrame columns({0, 2, 3}, {1});
  EXPECT_EQ(columns.getUseColumns(), (std::vector<uint64_t>{0, 2, 3}));
  EXPECT_EQ(columns.getIndexColumns(), (std::vector<uint64_t>{1}));
}

TEST(PublicDataFrame, SettersChainAndCopiesShareOneTable) {
  DataFrame frame;
  DataFrame& same = frame.setPattern("ns").setDelimiter(";").setComment("#").setHeader(0)
                        .setSkip(2).setEncode(ENCODE::GBK).setIndexColumnName("S")
                        .setDataColumnNames({"a"});
  EXPECT_EQ(&same, &frame);
  const DataFrame copy = frame;
  frame.addRow({1.0, text("u")});
  frame.setHeaders({"k", "v"});
  EXPECT_EQ(copy.getRowCount(), 1u);
  EXPECT_EQ(copy.getHeaders(), (std::vector<std::string>{"k", "v"}));
  EXPECT_EQ(copy.getPattern(), "ns");
  EXPECT_EQ(copy.getDelimiter(), ";");
  EXPECT_EQ(copy.getComment(), "#");
  EXPECT_EQ(copy.getHeader(), 0);
  EXPECT_EQ(copy.getSkip(), 2);
  EXPECT_EQ(copy.getEncode(), ENCODE::GBK);
  EXPECT_EQ(copy.getIndexColumnName(), "S");
  EXPECT_EQ(copy.getDataColumnNames(), (std::vector<std::string>{"a"}));
}

TEST(PublicDataFrame, RowsOfAnotherLengthThanTheColumnCountAreRefusedWhole) {
  DataFrame frame;
  frame.setHeaders({"a", "b", "c"});
  EXPECT_EQ(frame.getColumnCount(), 3u);
  frame.addRow({1.0, 2.0, 3.0});
  EXPECT_EQ(failure([&] { frame.addRow({5.0, text("x")}); }),
            "IOReadError: row 1: 2 cells, expected 3");
  EXPECT_EQ(failure([&] { frame.addRow({1.0, 2.0, 3.0, 4.0}); }),
            "IOReadError: row 1: 4 cells, expected 3");
  EXPECT_EQ(frame.getRowCount(), 1u);

  // Without headers the first row fixes the count.
  DataFrame rows;
  rows.addRow({1.0, 2.0});
  EXPECT_EQ(rows.getColumnCount(), 2u);
  EXPECT_EQ(failure([&] { rows.addRow({1.0}); }), "IOReadError: row 1: 1 cell, expected 2");
  EXPECT_EQ(rows.getRowCount(), 1u);
}

TEST(PublicDataFrame, CellsOutsideTheTableAreOutOfRange) {
  DataFrame frame;
  frame.addRow({1.0, 2.0}).addRow({3.0, 4.0});
  struct Case {
    uint64_t row, col;
    const char* message;
  } cases[] = {
      {2, 0, "index 2 out of range for DataFrame with 2 rows"},
      {uint64_t(-1), 0, "index -1 out of range for DataFrame with 2 rows"},
      {1, 2, "column 2 out of range for row 1 of DataFrame with 2 columns"},
      {0, 2, "column 2 out of range for row 0 of DataFrame with 2 columns"},
      {0, uint64_t(-1), "column -1 out of range for row 0 of DataFrame with 2 columns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outOfRange([&] { frame.getValue(c.row, c.col); }), c.message);
    EXPECT_EQ(outOfRange([&] { frame.setValue(c.row, c.col, 9.0); }), c.message);
  }
  EXPECT_EQ(outOfRange([&] { DataFrame().getValue(0, 0); }),
            "index 0 out of range for DataFrame with 0 rows");
  EXPECT_EQ(frame.getValue(1, 0), DataElem(3.0));
  frame.setValue(1, 0, text("t"));
  EXPECT_EQ(frame.getValue(1, 0), text("t"));
}

TEST(PublicDataFrame, TextAlignsCellsInTheirColumns) {
  DataFrame xy;
  xy.setHeaders({"x", "y"}).addRow({1.5, text("abc")});
  EXPECT_EQ(xy.getValue(0, 1), text("abc"));
  EXPECT_EQ(xy.toString(), "x   y   \n1.5 abc ");

  DataFrame ab;
  ab.setHeaders({"a", "b"}).addRow({1.0, 2.0}).addRow({30.0, 4.0});
  EXPECT_EQ(ab.toString(), "a  b \n1  2 \n30 4 ");
  // A cell wider than its column is printed whole.
  ab.setValue(0, 1, text("wide"));
  const std::string after = ab.toString();
  EXPECT_NE(after.find("1  wide \n"), std::string::npos) << after;
}

TEST(PublicDataFrame, ReadsCsvFiles) {
  testsupport::TempDir dir;
  const std::string path = dir.file("data.csv",
                                    "Empty X Y Index1\n"
                                    "# a comment line\n"
                                    "1 a 2.5 10\n"
                                    "2 b 3.5 20\n"
                                    "3 c 4.5 30\n");
  DataFrame frame;
  DataFrame& same = frame.readCSV(path, "nsnn", 0, 1, " ", "#", ENCODE::UTF8);
  EXPECT_EQ(&same, &frame);
  EXPECT_EQ(frame.getHeaders(), (std::vector<std::string>{"Empty", "X", "Y", "Index1"}));
  ASSERT_EQ(frame.getRowCount(), 3u);
  EXPECT_EQ(frame.getValue(0, 1), text("a"));
  // The pattern's letters apply when a model takes the table; the frame
  // keeps the cells as read.
  EXPECT_EQ(frame.getValue(2, 2), text("4.5"));
  EXPECT_EQ(frame.getValue(2, 3), text("30"));
  // The settings stay.
  EXPECT_EQ(frame.getPattern(), "nsnn");
  EXPECT_EQ(frame.getSkip(), 1);
  EXPECT_EQ(frame.getDelimiter(), " ");
  EXPECT_EQ(frame.getComment(), "#");

  DataFrame missing;
  EXPECT_EQ(failure([&] { missing.readCSV("missing.csv"); }),
            "IOReadError: cannot open CSV file 'missing.csv': No such file or directory");

  // GBK text (the two characters of "Chinese") read back as UTF-8.
  const std::string gbk = dir.file("gbk.csv", "k,\xD6\xD0\xCE\xC4\n");
  DataFrame encoded;
  encoded.setEncode(ENCODE::GBK).readCSV(gbk);
  ASSERT_EQ(encoded.getRowCount(), 1u);
  EXPECT_EQ(encoded.getValue(0, 1), text("\xE4\xB8\xAD\xE6\x96\x87"));
}

// What a file holds decides how much of it is read: a device is refused
// unread (it would be read without end), a FIFO is read as the stream its
// writer makes, and a line longer than the memory left ends the read with
// the file and the line named, before it takes the memory.
TEST(PublicDataFrame, ReadsOnlyWhatCanEnd) {
  testsupport::TempDir dir;
  DataFrame device;
  {
    const testsupport::AddressSpaceBound bound(uint64_t{1} << 30);
    EXPECT_EQ(failure([&] { device.readCSV("/dev/zero"); }),
              "TypeError: /dev/zero is not a regular file");
  }
  EXPECT_EQ(device.getRowCount(), 0u);

  const std::string fifo = dir / "stream.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo) << "a,1\nb,2\n"; });
  DataFrame streamed;
  streamed.readCSV(fifo);
  writer.join();
  ASSERT_EQ(streamed.getRowCount(), 2u);
  EXPECT_EQ(streamed.getValue(1, 1), DataElem(2.0));

  // Under a budget of 4 MB a line may take a quarter of it.
  const std::string longLine =
      dir.file("long.csv", "a,1\n" + std::string(2u << 20, 'x') + ",2\nc,3\n");
  const testsupport::MemoryBudget budget(uint64_t{4} << 20);
  DataFrame tooLong;
  EXPECT_EQ(failure([&] { tooLong.readCSV(longLine); }),
            "MemoryError: readCSV: " + longLine + ":2: line longer than the memory left");
  EXPECT_EQ(tooLong.getRowCount(), 0u);
  const std::string fits = dir.file("fits.csv", "a,1\n" + std::string(1u << 19, 'x') + ",2\n");
  EXPECT_EQ(DataFrame().readCSV(fits).getRowCount(), 2u);
}

// The frame of the setData cases: headers i, j, cost, price, two rows, all
// four columns used.
DataFrame costFrame() {
  DataFrame frame;
  frame.addRow({1.0, text("a"), 10.0, 5.0}).addRow({2.0, text("b"), 20.0, 6.0});
  frame.setHeaders({"i", "j", "cost", "price"}).setUseColumns({0, 1, 2, 3});
  return frame;
}

// The value of a number expression of the model: the lower bound of a new
// variable.
double valueOf(QIRO& model, const std::string& expression) {
  static int counter = 0;
  const std::string name = "probe" + std::to_string(++counter);
  model.eval("var " + name + " >= " + expression + ";");
  return model.getVariable(name).lb();
}

bool declared(const QIRO& model, const std::string& name) {
  try {
    printed([&] { model.display(name); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(PublicDataFrame, SetDataDeclaresTheTable) {
  QIRO model;
  {
    DataFrame frame = costFrame();
    frame.setIndexColumns({1, 0});
    model.setData(frame);
  }
  // The frame is gone; the names and values stay.
  EXPECT_EQ(valueOf(model, "cost[2, \"b\"]"), 20);
  EXPECT_EQ(valueOf(model, "price[1, \"a\"]"), 5);
  EXPECT_EQ(valueOf(model, "card(ji)"), 2);
  EXPECT_FALSE(declared(model, "i"));

  QIRO named;
  DataFrame frame = costFrame();
  frame.setIndexColumnName("S").setDataColumnNames({"a", "b"});
  named.setData(frame);
  EXPECT_EQ(valueOf(named, "a[1, \"a\"] + 100 * b[2, \"b\"] + 1000 * card(S)"), 2610);
  EXPECT_FALSE(declared(named, "cost"));
}

// A parameter that setData replaces leaves the rows built from it as they
// were: the replacement is warned about once, naming every such row.
TEST(PublicDataFrame, SetDataOfAParameterRowsReadWarns) {
  QIRO model;
  DataFrame first = costFrame();
  first.setIndexColumns({0, 1});
  model.setData(first);
  model.eval("var x >= 0;\nminimize o: sum {<i, j> in ij} cost[i, j] * x;");
  DataFrame second = costFrame();
  second.setIndexColumnName("K").setDataColumnNames({"price", "cost"});
  testing::internal::CaptureStderr();
  model.setData(second);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: `cost` changes, but objective `o` (<stdin>:2) was built with its earlier "
            "value and keeps it\n");
  // A parameter no row read is replaced without a word.
  DataFrame third = costFrame();
  third.setIndexColumnName("L").setDataColumnNames({"price", "other"});
  testing::internal::CaptureStderr();
  model.setData(third);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The source copy holds the text given to eval without its write
// statements (their ";" and lines kept, so the lines after keep their
// numbers), and
// each table where it was given, as a data statement; it loads into a model
// with the same data.
TEST(PublicDataFrame, TheSourceCopyHoldsTheTablesWhereTheyWereGiven) {
  testsupport::TempDir dir;
  QIRO model("copy");
  model.eval("param n := 2;  # write \"no.lp\"; stays: a comment\n");
  DataFrame frame = costFrame();
  frame.setIndexColumns({0, 1});
  model.setData(frame);
  const std::string lp = dir / "a.lp";
  model.eval("var x >= 0;\nwrite \"" + lp + "\";\nminimize o: sum {<i, j> in ij} cost[i, j] * x;\n" +
             "forall {i in 1 .. n} { write \"" + lp + "\"; } print \"write;\";");
  model.write(dir.path().string(), "qmd");
  const std::string copy = testsupport::fileText(dir / "copy.qmd");
  EXPECT_EQ(copy,
            "param n := 2;  # write \"no.lp\"; stays: a comment\n"
            "param : ij : cost, price :=\n1 \"a\" 10 5\n2 \"b\" 20 6\n;\n"
            "var x >= 0;\n;\nminimize o: sum {<i, j> in ij} cost[i, j] * x;\n"
            "forall {i in 1 .. n} { ; } print \"write;\";\n");
  QIRO again;
  again.read(dir / "copy.qmd");
  EXPECT_EQ(valueOf(again, "cost[2, \"b\"] + price[1, \"a\"] + card(ij)"), 27);
}

// A table given again with nothing run since replaces the one it gave
// before in the copy as in the model, also when other tables were given in
// turn with it: the copy holds the values the model holds, each table once.
TEST(PublicDataFrame, TheSourceCopyKeepsATableGivenAgainOnce) {
  testsupport::TempDir dir;
  QIRO model("again");
  for (const double cost : {11.0, 12.0, 13.0}) {
    DataFrame frame = costFrame();
    frame.setIndexColumns({0, 1}).setValue(0, 2, cost);
    model.setData(frame);
    DataFrame need;
    need.addRow({text("x"), cost - 10}).setHeaders({"k", "need"}).setUseColumns({0, 1});
    model.setData(need.setIndexColumns({0}));
  }
  model.eval("param was := cost[1, \"a\"] + need[\"x\"];\n");
  model.write(dir.path().string(), "qmd");
  const std::string copy = testsupport::fileText(dir / "again.qmd");
  EXPECT_EQ(copy,
            "param : ij : cost, price :=\n1 \"a\" 13 5\n2 \"b\" 20 6\n;\n"
            "param : k : need :=\n\"x\" 3\n;\n"
            "param was := cost[1, \"a\"] + need[\"x\"];\n");
  QIRO copied;
  copied.read(dir / "again.qmd");
  EXPECT_EQ(valueOf(copied, "was + cost[1, \"a\"] + need[\"x\"]"), 32);
}

TEST(PublicDataFrame, SetDataRefusesFramesItCannotName) {
  struct Case {
    const char* what;
    std::function<void(DataFrame&)> prepare;
    const char* error;  // nullptr: the loader's error, whatever its text
  } cases[] = {
      {"3 headers for 4 columns", [](DataFrame& f) { f.setHeaders({"i", "j", "cost"}); },
       "headers size not equal to column count"},
      {"index column 5", [](DataFrame& f) { f.setIndexColumns({0, 5}); },
       "IndexError: index column 5 is outside the 4 headers"},
      {"empty index headers",
       [](DataFrame& f) { f.setHeaders({"", "", "cost", "price"}).setIndexColumns({0, 1}); },
       "index column name unspecified"},
      {"all index columns", [](DataFrame& f) { f.setIndexColumns({0, 1, 2, 3}); },
       "row column names unspecified"},
      {"no headers, no names",
       [](DataFrame& f) {
         f = DataFrame();
         f.addRow({1.0, 2.0});
       },
       "row column names unspecified"},
      {"only an index name, no headers",
       [](DataFrame& f) {
         f = DataFrame();
         f.addRow({1.0, 2.0}).setIndexColumnName("S");
       },
       "row column names unspecified"},
      {"no rows, named",
       [](DataFrame& f) {
         f = DataFrame();
         f.setHeaders({"i", "cost"}).setIndexColumns({0});
       },
       "ValueError: setData: the data frame has no rows"},
      {"no rows, nothing else", [](DataFrame& f) { f = DataFrame(); },
       "ValueError: setData: the data frame has no rows"},
      {"use columns too few for the names",
       [](DataFrame& f) { f.setIndexColumns({0}).setUseColumns({2}); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFrame frame = costFrame();
    c.prepare(frame);
    QIRO model;
    testing::internal::CaptureStderr();
    const std::string error = failure([&] { model.setData(frame); });
    testing::internal::GetCapturedStderr();
    if (c.error == nullptr) {
      EXPECT_NE(error, "no exception");
      continue;
    }
    EXPECT_EQ(error, c.error);
    for (const char* name : {"i", "j", "ij", "cost", "price", "S"})
      EXPECT_FALSE(declared(model, name)) << name;
  }
}

// A frame declares names of its own: one a variable, set, constraint or
// objective holds, the index set's name for a column, or a name given
// twice is refused before anything is declared, as model text refuses it;
// an indexed parameter's is replaced; a set the model declares is not the
// table's to replace.
TEST(PublicDataFrame, SetDataRefusesNamesInUse) {
  const struct {
    const char* model;
    const char* index;
    std::vector<std::string> data;
    const char* error;  // nullptr: loaded
  } cases[] = {
      {"var cost;", "S", {"cost", "price"},
       "NameError: name `cost` already in use by a variable: a column of the table cannot "
       "replace it"},
      {"set price := {1};", "S", {"cost", "price"},
       "NameError: name `price` already in use by a set: a column of the table cannot replace it"},
      {"var x; subto price: x >= 1;", "S", {"cost", "price"},
       "NameError: name `price` already in use by a constraint: a column of the table cannot "
       "replace it"},
      {"var x; minimize cost: x;", "S", {"cost", "price"},
       "NameError: name `cost` already in use by an objective: a column of the table cannot "
       "replace it"},
      {"var S;", "S", {"cost", "price"},
       "NameError: name `S` already in use by a variable: the table's index set cannot replace it"},
      {"", "S", {"S", "price"}, "NameError: `S` names both the table's index set and a column"},
      {"", "S", {"cost", "cost"}, "NameError: `cost` names two columns of the table"},
      {"param cost[{1}] := 3;", "S", {"cost", "price"}, nullptr},
      {"set S := {7};", "S", {"cost", "price"},
       "NameError: name `S` already in use by a set: the table's index set cannot replace it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    QIRO model;
    if (*c.model) model.eval(c.model);
    DataFrame frame = costFrame();
    frame.setIndexColumnName(c.index).setDataColumnNames(c.data);
    const std::string error = failure([&] { model.setData(frame); });
    EXPECT_EQ(error, c.error ? c.error : "no exception");
    if (c.error) {
      // Nothing of the frame was declared.
      for (const char* name : {"S", "cost", "price"})
        EXPECT_EQ(declared(model, name), std::string(c.model).find(name) != std::string::npos)
            << name;
    } else {
      EXPECT_EQ(valueOf(model, "price[2, \"b\"] + card(S)"), 8);
    }
  }
  // A parameter without an index is a value the name stands for: the column
  // would not replace it, and the name keeps its value.
  QIRO model;
  model.eval("param cost := 3;");
  DataFrame frame = costFrame();
  frame.setIndexColumnName("S").setDataColumnNames({"cost", "price"});
  EXPECT_EQ(failure([&] { model.setData(frame); }),
            "NameError: name `cost` already in use by a parameter without an index: a column of "
            "the table cannot replace it");
  EXPECT_EQ(valueOf(model, "cost"), 3);
  EXPECT_FALSE(declared(model, "price"));
}

TEST(PublicDataFrame, SetDataRemovesARepeatedIndexColumnOnce) {
  DataFrame frame = costFrame();
  frame.setIndexColumns({0, 0}).setUseColumns({0, 1, 2, 3});
  QIRO model;
  testing::internal::CaptureStderr();
  const std::string error = failure([&] { model.setData(frame); });
  testing::internal::GetCapturedStderr();
  // The set "ii" and the three names j, cost and price: the loader takes
  // column 0 as the key and pairs the names with columns 1 to 3.
  ASSERT_EQ(error, "no exception");
  EXPECT_TRUE(declared(model, "ii"));
  EXPECT_TRUE(declared(model, "j"));
  EXPECT_EQ(valueOf(model, "cost[1] + 100 * price[2]"), 610);
}

// A frame taken into a model lives on its own: the model keeps nothing of
// it, and it outlives the model.
TEST(PublicDataFrame, FramesOutliveTheModel) {
  DataFrame frame = costFrame();
  frame.setIndexColumns({0, 1});
  {
    QIRO model;
    model.setData(frame);
  }
  frame.addRow({3.0, text("c"), 30.0, 7.0});
  EXPECT_EQ(frame.getRowCount(), 3u);
  QIRO again;
  again.setData(frame);
  EXPECT_EQ(valueOf(again, "card(ij) + 100 * cost[3, \"c\"]"), 3003);
}

}  // namespace
