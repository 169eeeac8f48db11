// The CSV reader: cells and numbers, splitting lines, the line loop with its
// header, comment and skip lines, GBK files, rows added by hand and the
// table's text.

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "Core/data/CSVReader.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"

#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace {

using core::CSVField;
using core::CSVReader;
using testsupport::TempDir;

// A cell as text: a number as "n:" and its "{:g}" form, a text as "s:" and
// the text.
std::string cellImage(const CSVField& cell) {
  return (cell.index() == 0 ? "n:" : "s:") + core::cellText(cell);
}

std::string rowImage(const core::CSVRow& row) {
  std::string out;
  for (const CSVField& cell : row) out += (out.empty() ? "" : "|") + cellImage(cell);
  return out;
}

std::string tableImage(const CSVReader& reader) {
  std::string out;
  for (const core::CSVRowPtr& row : reader.rows()) out += "[" + rowImage(*row) + "]";
  return out;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += "<" + n + ">";
  return out;
}

CSVReader readText(const std::string& text, CSVReader reader = CSVReader()) {
  std::istringstream in(text);
  reader.readLines(in);
  return reader;
}

TEST(CsvCells, NumbersAndTexts) {
  struct Case {
    const char* field;
    const char* cell;
  };
  const Case cases[] = {
      {" 42 ", "n:42"},     {"+.5", "n:0.5"},      {"-3.5e2", "n:-350"}, {"5.", "n:5"},
      {"\t7\r", "n:7"},     {"1E3", "n:1000"},     {"0e-500", "n:0"},    {"-0", "n:-0"},
      {"1e400", "s:1e400"}, {"1e-400", "s:1e-400"}, {"1e-310", "n:1e-310"},
      {"4.9e-324", "n:4.94066e-324"}, {"-2.5e-310", "n:-2.5e-310"}, {"2e-324", "s:2e-324"},
      {"0x10", "s:0x10"},   {"inf", "s:inf"},      {"nan", "s:nan"},     {"12abc", "s:12abc"},
      {"", "s:"},           {"1e", "s:1e"},        {"+-5", "s:+-5"},     {"- 5", "s:- 5"},
      {".", "s:."},         {"1 2", "s:1 2"},      {" x y ", "s:x y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cellImage(core::makeCell(c.field)), c.cell) << "field '" << c.field << "'";
  }
  // The number test itself takes trimmed texts.
  EXPECT_TRUE(core::isNumberText("-2.5e-3"));
  EXPECT_FALSE(core::isNumberText(" 42"));
  // Under any pattern every cell is a text; the letter n of a typed cell
  // reads numbers.
  core::CSVRow row;
  core::appendParsedCell(row, " 42 ", "n");
  EXPECT_EQ(rowImage(row), "s:42");
  EXPECT_EQ(cellImage(core::makeTypedCell("42", 'n')), "n:42");
  EXPECT_EQ(cellImage(core::makeTypedCell(" 42 ", 's')), "s:42");

  CSVField cell = std::string("3.25");
  EXPECT_TRUE(core::cellToNumber(cell));
  EXPECT_EQ(cellImage(cell), "n:3.25");
  CSVField word = std::string("abc");
  EXPECT_FALSE(core::cellToNumber(word));
  EXPECT_EQ(cellImage(word), "s:abc");
  CSVField big = 123456789.0;
  EXPECT_TRUE(core::cellToText(big));
  EXPECT_EQ(cellImage(big), "s:1.23457e+08");
}

TEST(CsvCells, SplittingLines) {
  struct Case {
    const char* delimiter;
    const char* line;
    const char* row;
  };
  const Case cases[] = {
      {",", "1,x,2.5", "n:1|s:x|n:2.5"},
      {",", "lone", "s:lone"},
      {",", "", ""},
      // Empty fields: between two delimiters and at the start of a line; a
      // delimiter at the end adds nothing.
      {",", "a,,b", "s:a|s:|s:b"},
      {",", ",a", "s:|s:a"},
      {",", "a,b,", "s:a|s:b"},
      // Quoted fields keep their delimiters, a doubled quote is one quote,
      // and their text is kept as written.
      {",", "\"a,b\",2", "s:a,b|n:2"},
      {",", "\"x\"\"y\"", "s:x\"y"},
      {",", "\" p \",\"7\"", "s: p |n:7"},
      {",", "\"ab\"c ,d", "s:abc|s:d"},
      {",", "\"open,x", "s:open,x"},
      {",", "say \"hi\",1", "s:say \"hi\"|n:1"},
      // Blank runs merge under \s+; blanks at either end add nothing.
      {"\\s+", "a  b\t c", "s:a|s:b|s:c"},
      {"\\s+", "  a b  \t", "s:a|s:b"},
      {"\\s", "a  b", "s:a|s:|s:b"},
      // Every character of the set splits on its own.
      {"\\t;,", "1\t2;3,4", "n:1|n:2|n:3|n:4"},
      {"|", "1|2", "n:1|n:2"},
  };
  for (const Case& c : cases) {
    CSVReader reader;
    reader.setDelimiter(reader.expandDelimiter(c.delimiter));
    EXPECT_EQ(rowImage(*reader.splitLine(c.line)), c.row) << c.delimiter << " on " << c.line;
  }
}

TEST(CsvCells, DelimiterExpansion) {
  struct Case {
    const char* spec;
    const char* set;
    bool merge;
  };
  const Case cases[] = {
      {",", ",", false},       {"\\t", "\t", false},    {"\\s", " \t", false},
      {"\\s+", " \t", true},   {"\\t;,", "\t;,", false}, {"\\\\", "\\", false},
      {"a\\", "a\\", false},   {"\\n\\r", "\n\r", false}, {"\\|", "|", false},
      {",,", ",", false},
  };
  for (const Case& c : cases) {
    CSVReader reader;
    EXPECT_EQ(reader.expandDelimiter(c.spec), c.set) << c.spec;
    EXPECT_EQ(reader.mergeBlankRuns(), c.merge) << c.spec;
  }
  // After a read the delimiter field holds the set.
  CSVReader reader = readText("a b\n", CSVReader().setDelimiter("\\s"));
  EXPECT_EQ(reader.delimiter(), " \t");
  EXPECT_EQ(tableImage(reader), "[s:a|s:b]");
}

TEST(CsvRead, HeaderCommentAndSkipLines) {
  struct Case {
    int header;
    int skip;
    const char* comment;
    const char* headers;
    const char* rows;
  };
  const char* text = "h0,h1\n1,2\n#x,y\n3,4\n";
  const Case cases[] = {
      {-1, -1, "", "<><>", "[s:h0|s:h1][n:1|n:2][s:#x|s:y][n:3|n:4]"},
      {0, -1, "#", "<h0><h1>", "[n:1|n:2][n:3|n:4]"},
      {0, 1, "", "<h0><h1>", "[n:1|n:2][s:#x|s:y][n:3|n:4]"},
      // The header is parsed even among the skipped lines and the comments.
      {2, 1, "", "<#x><y>", "[n:1|n:2][n:3|n:4]"},
      {2, -1, "#", "<#x><y>", "[s:h0|s:h1][n:1|n:2][n:3|n:4]"},
      {-1, 3, "", "<><>", "[n:3|n:4]"},
  };
  for (const Case& c : cases) {
    CSVReader reader =
        readText(text, CSVReader().setHeader(c.header).setSkip(c.skip).setComment(c.comment));
    EXPECT_EQ(joined(reader.headers()), c.headers) << c.header << " " << c.skip;
    EXPECT_EQ(tableImage(reader), c.rows) << c.header << " " << c.skip;
  }
}

TEST(CsvRead, LineEndsBlankLinesAndHeaders) {
  // CRLF: the carriage return leaves the last cell and the last header.
  CSVReader crlf = readText("a,b\r\n1,x\r\n2,y", CSVReader().setHeader(0));
  EXPECT_EQ(joined(crlf.headers()), "<a><b>");
  EXPECT_EQ(tableImage(crlf), "[n:1|s:x][n:2|s:y]");
  // Blank lines carry no row, wherever they are.
  CSVReader blanks = readText("\n  \n1,2\n\n3,4\n \t\n");
  EXPECT_EQ(tableImage(blanks), "[n:1|n:2][n:3|n:4]");
  // A line of tab delimiters is a row of empty cells, not a blank line.
  CSVReader tabs = readText(" \t \n1\t2\n", CSVReader().setDelimiter("\\t"));
  EXPECT_EQ(tableImage(tabs), "[s:|s:][n:1|n:2]");
  // Without a header line the first row gives as many empty names as cells.
  CSVReader bare = readText("1,2,3\n");
  EXPECT_EQ(joined(bare.headers()), "<><><>");
  EXPECT_EQ(bare.numColumns(), 3u);
  // Names align to the last use columns.
  CSVReader aligned = readText("b,c\n1,2,3\n", CSVReader().setHeader(0).setUseColumns({0, 1, 2}));
  EXPECT_EQ(joined(aligned.headers()), "<><b><c>");
  EXPECT_EQ(aligned.numColumns(), 3u);
  // An empty file gives nothing.
  CSVReader empty = readText("");
  EXPECT_TRUE(empty.rows().empty());
  EXPECT_TRUE(empty.headers().empty());
  EXPECT_EQ(empty.numColumns(), 0u);
  // Reading again appends.
  CSVReader twice = readText("1,2\n");
  std::istringstream more("3,4\n");
  twice.readLines(more);
  EXPECT_EQ(tableImage(twice), "[n:1|n:2][n:3|n:4]");
}

// Serves its text, then fails.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device gone"); }

 private:
  std::string text_;
};

TEST(CsvRead, RowsAreNeverLostSilently) {
  TempDir dir;
  // A short or long row after the first data row names its line.
  CSVReader reader;
  reader.setFilePath(dir.file("short.csv", "# c\n1,2,3\n4,5\n"));
  reader.setComment("#");
  testsupport::expectError([&] { reader.read(); }, core::IOReadError,
                           "IOReadError: " + reader.filePath() + ":3: 2 cells, expected 3");
  testsupport::expectError([] { readText("1\n2,3\n"); }, core::IOReadError,
                           "IOReadError: line 2: 2 cells, expected 1");
  // A file's odd row is named by its line. A row with a cell the header has
  // no name for is refused, also when all rows have it, saying what the
  // cell looks like; a line that ends with its delimiter is told why it is
  // short.
  const std::string emptyLast =
      " (the line ends with its delimiter: a cell left empty at the end is no cell; write its "
      "value)";
  struct Case {
    const char* file;
    const char* text;
    bool header;
    std::string error;  // after the file's path
  };
  const Case cases[] = {
      {"extra.csv", "city,demand\nseattle,350,9\nsandiego,600\n", true,
       ":2: 3 cells, expected 2 as in the header (`350,9` may be a number with a decimal comma, "
       "which splits it: write 350.9)"},
      {"thousands.csv", "plant,cap\nseattle,1,000\ndenver,2,500\n", true,
       ":2: 3 cells, expected 2 as in the header (`1,000` looks like a number with a thousands "
       "separator, which splits it: write 1000)"},
      {"millions.csv", "plant,cap\nseattle,350\ndenver,-2,500,000.5\n", true,
       ":3: 4 cells, expected 2 as in the header (`-2,500,000.5` looks like a number with a "
       "thousands separator, which splits it: write -2500000.5)"},
      {"stray.csv", "city,demand\nNew York, NY,350\n", true,
       ":2: 3 cells, expected 2 as in the header (a stray delimiter: cell 3, `350`, has no column "
       "in the header; a cell that holds a delimiter is written in double quotes)"},
      {"empty_last.csv", "city,supply\nseattle,350\nsandiego,\n", true,
       ":3: 1 cell, expected 2" + emptyLast},
      {"empty_first.csv", "city,supply\nsandiego,\nseattle,350\n", true,
       ":2: 1 cell, expected 2 as in the header" + emptyLast},
      {"single.csv", "1,2\n3\n", false, ":2: 1 cell, expected 2"},
  };
  for (const Case& c : cases) {
    CSVReader odd;
    odd.setFilePath(dir.file(c.file, c.text));
    if (c.header) odd.setHeader(0);
    testsupport::expectError([&] { odd.read(); }, core::IOReadError,
                             "IOReadError: " + odd.filePath() + c.error);
  }
  // A quoted cell holds the delimiter; without a header line the cells of
  // a row are what its delimiters make.
  CSVReader quoted = readText("city,demand\n\"New York, NY\",350\n", CSVReader().setHeader(0));
  EXPECT_EQ(tableImage(quoted), "[s:New York, NY|n:350]");
  EXPECT_EQ(tableImage(readText("seattle,1,000\n")), "[s:seattle|n:1|n:0]");
  // Missing files and read errors.
  testsupport::expectError([] { CSVReader().setFilePath("nope").read(); }, core::IOReadError,
                           "IOReadError: cannot open CSV file 'nope': No such file or directory");
  CSVReader directory;
  directory.setFilePath(dir.path().string());
  EXPECT_EQ(testsupport::errorText([&] { directory.read(); }),
            "IOReadError: cannot open CSV file '" + dir.path().string() + "': Is a directory");
  FailingBuffer failing("1,2\n3,4\n");
  std::istream in(&failing);
  CSVReader partial;
  EXPECT_EQ(testsupport::errorText([&] { partial.readLines(in); }).rfind("IOReadError:  read failed", 0),
            0u);
}

// A read that fails adds nothing: the rows before the faulty line, the
// header's names and the widths stay as they were, and the corrected file
// then reads. A cell the pattern says is a number is checked before any row
// is kept.
TEST(CsvRead, AFailedReadAddsNothing) {
  TempDir dir;
  CSVReader frame;
  frame.setHeader(0).setFilePath(dir.file("first.csv", "k,v\na,1\nb,2\n"));
  frame.read();
  const std::string before = frame.toString();
  struct Case {
    const char* text;
    const char* pattern;
    std::string error;  // after the file's path
  };
  const Case cases[] = {
      {"k,v\nc,3\nd,4\ne,1,500\n", "",
       ":4: 3 cells, expected 2 as in the header (`1,500` looks like a number with a thousands "
       "separator, which splits it: write 1500)"},
      {"k,v\nc,3\nd,x\n", "sn", ":3: column `v`: `x` is not a number"},
      {"k,v\nc,3\nd,1e999\n", "sn",
       ":3: column `v`: `1e999` is beyond the range of a double (magnitudes from about 4.9e-324 "
       "to 1.8e308, and 0)"},
  };
  for (const Case& c : cases) {
    frame.setPattern(c.pattern).setFilePath(dir.file("update.csv", c.text));
    const std::string error = testsupport::errorText([&] { frame.read(); });
    EXPECT_EQ(error.substr(error.find(": ") + 2), frame.filePath() + c.error);
    EXPECT_EQ(frame.rows().size(), 2u) << c.text;
    EXPECT_EQ(frame.toString(), before) << c.text;
  }
  frame.setPattern("sn").setFilePath(dir.file("update.csv", "k,value\nc,3\nd,4.9e-324\n"));
  frame.read();
  ASSERT_EQ(frame.rows().size(), 4u);
  EXPECT_EQ(frame.headers(), (std::vector<std::string>{"k", "value"}));
  EXPECT_EQ(frame.rowLine(3), 3u);
}

// A read checks the cells a load takes as numbers under the pattern, and
// no others: letter i is use column i's, or column i's without use columns.
// Under "n+" without use columns a load takes as many columns as it has
// names for, and checks them itself. A refused read adds no row.
TEST(CsvRead, ThePatternChecksTheCellsALoadTakesAsNumbers) {
  TempDir dir;
  const std::string described = "1,10,first plant\n2,20,second plant\n";
  const std::string misplaced = "1,10,first plant\n2,x,second plant\n";
  struct Case {
    const char* pattern;
    std::vector<uint64_t> use;
    std::string text;
    std::string error;  // after the file's path; empty when the file reads
  };
  const Case cases[] = {
      {"n+", {}, described, ""},
      {"n+", {}, misplaced, ""},
      {"nns", {}, described, ""},
      {"n+", {0, 1}, described, ""},
      {"sn", {2, 0}, described, ""},
      {"nn", {}, misplaced, ":2: column 2: `x` is not a number"},
      {"n+", {0, 1}, misplaced, ":2: column 2: `x` is not a number"},
      {"sn", {2, 1}, misplaced, ":2: column 2: `x` is not a number"},
      {"n+", {0, 2}, described, ":1: column 3: `first plant` is not a number"},
  };
  for (const Case& c : cases) {
    CSVReader reader;
    reader.setFilePath(dir.file("first.csv", "0,0,none\n"));
    reader.read();
    reader.setPattern(c.pattern).setUseColumns(c.use).setFilePath(dir.file("d.csv", c.text));
    const std::string error = testsupport::errorText([&] { reader.read(); });
    if (c.error.empty()) {
      EXPECT_EQ(error, "no exception") << c.pattern;
      EXPECT_EQ(reader.rows().size(), 3u) << c.pattern;
    } else {
      EXPECT_EQ(error, "ValueError: " + reader.filePath() + c.error) << c.pattern;
      EXPECT_EQ(reader.rows().size(), 1u) << c.pattern;
    }
  }
}

// What the rows take is counted against the memory left as they are read
// (here a budget of 32 MB): a stream without a known size is refused once
// its rows pass the room, a file of a known size near its start, by what the
// whole file would take; either way nothing is kept.
TEST(CsvRead, RowsAreCountedAgainstTheMemoryLeft) {
  struct Budget {
    Budget() { core::setMemoryBudget(uint64_t{32} << 20); }
    ~Budget() { core::setMemoryBudget(std::nullopt); }
  } budget;
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "key" + std::to_string(i) + "," + std::to_string(i % 9) + "\n";
  // 100,000 rows fit; a stream of 10 times as many does not.
  EXPECT_EQ(readText(text).rows().size(), 100000u);
  std::string many;
  for (int i = 0; i < 10; ++i) many += text;
  std::istringstream stream(many);
  CSVReader endless;
  const std::string refused = testsupport::errorText([&] { endless.readLines(stream); });
  EXPECT_TRUE(refused.starts_with("MemoryError: the rows read from the input would take about "))
      << refused;
  EXPECT_TRUE(refused.ends_with(" MB, more than the 32 MB of memory left")) << refused;
  EXPECT_TRUE(endless.rows().empty());
  TempDir dir;
  CSVReader file;
  file.setFilePath(dir.file("big.csv", many));
  const std::string early = testsupport::errorText([&] { file.read(); });
  EXPECT_TRUE(early.starts_with("MemoryError: the rows read from " + file.filePath() +
                                " would take about "))
      << early;
  EXPECT_TRUE(file.rows().empty());
}

// An allocation that fails while a read goes on (here the cells of a line
// of millions, under a bound on the address space that lets the line itself
// be read) names the line of that read, and the rows of the earlier read
// stay as they were.
TEST(CsvRead, AnAllocationThatFailsNamesTheLineOfThisRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space of a sanitizer build cannot be bounded";
#else
  TempDir dir;
  CSVReader reader;
  reader.setFilePath(dir.file("first.csv", "k,v\na,1\nb,2\n"));
  reader.read();
  std::string cells(6 << 20, ',');
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = '1';
  reader.setFilePath(dir.file("second.csv", "c,3\nd,4\ne,5\nf,6\n" + cells + "\n"));
  cells = std::string();
  std::string refused;
  {
    const testsupport::AddressSpaceBound bound(uint64_t{32} << 20);
    try {
      reader.read();
    } catch (const core::Exception& e) {
      refused = e.what();
    }
  }
  EXPECT_EQ(refused, "MemoryError: " + reader.filePath() + ":5: out of memory");
  EXPECT_EQ(tableImage(reader), "[s:k|s:v][s:a|n:1][s:b|n:2]");
#endif
}

TEST(CsvRead, LongLines) {
  // Lines longer than the read block of 1 MiB, lines across its ends, and a
  // file that ends without a line feed.
  std::string wide;
  for (int i = 0; i < 150000; ++i) wide += (i ? ",123456" : "123456") + std::to_string(i % 10);
  const std::string text = wide + "\n" + wide + "\n" + wide;
  CSVReader reader = readText(text);
  ASSERT_EQ(reader.rows().size(), 3u);
  for (const core::CSVRowPtr& row : reader.rows()) {
    ASSERT_EQ(row->size(), 150000u);
    EXPECT_EQ(std::get<double>(row->front()), 1234560);
    EXPECT_EQ(std::get<double>(row->back()), 1234569);
  }
}

TEST(CsvRead, GbkFiles) {
  // The converter the GBK files need.
  iconv_t cd = iconv_open("UTF-8", "GBK");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  iconv_close(cd);

  TempDir dir;
  // 北京, 上海 and 成本 in GBK, and a line of more than 4 KB.
  const std::string beijing = "\xb1\xb1\xbe\xa9";
  const std::string shanghai = "\xc9\xcf\xba\xa3";
  std::string longKey;
  for (int i = 0; i < 1500; ++i) longKey += shanghai;
  std::string longKeyUtf8;
  for (int i = 0; i < 1500; ++i) longKeyUtf8 += "上海";
  const std::string path = dir.file(
      "gbk.csv", "key,\xb3\xc9\xb1\xbe\n" + beijing + ",1\n" + shanghai + ",2\n" + longKey + ",3\n");
  CSVReader reader;
  reader.setFilePath(path).setHeader(0).setEncode(CSVReader::GBK).read();
  EXPECT_EQ(joined(reader.headers()), "<key><成本>");
  ASSERT_EQ(reader.rows().size(), 3u);
  EXPECT_EQ(core::cellText(reader.rows()[0]->at(0)), "北京");
  EXPECT_EQ(core::cellText(reader.rows()[1]->at(0)), "上海");
  EXPECT_EQ(core::cellText(reader.rows()[2]->at(0)), longKeyUtf8);
  EXPECT_EQ(cellImage(reader.rows()[2]->at(1)), "n:3");
  // The same file read as UTF-8 keeps its bytes.
  CSVReader raw;
  raw.setFilePath(path).setHeader(0).read();
  EXPECT_EQ(core::cellText(raw.rows()[0]->at(0)), beijing);

  // A byte that is no GBK names its line and offset.
  CSVReader bad;
  bad.setFilePath(dir.file("bad.csv", "a,1\nab\xff,2\n")).setEncode(CSVReader::GBK);
  testsupport::expectError([&] { bad.read(); }, core::IOReadError,
                           "IOReadError: " + bad.filePath() + " line 2, byte 2: invalid GBK sequence");
  CSVReader cut;
  cut.setFilePath(dir.file("cut.csv", "a," + beijing.substr(0, 1))).setEncode(CSVReader::GBK);
  testsupport::expectError([&] { cut.read(); }, core::IOReadError,
                           "IOReadError: " + cut.filePath() + " line 1, byte 2: incomplete GBK sequence");
}

// A gzip-compressed file is read through gzip, whatever its name; a file
// of another kind is refused saying what it looks like.
TEST(CsvRead, CompressedFilesAndFilesThatAreNoText) {
  TempDir dir;
  std::string text = "plant,cap\n";
  for (int i = 0; i < 20000; ++i) text += "p" + std::to_string(i) + "," + std::to_string(i) + "\n";
  for (const char* name : {"big.csv.gz", "big.csv"}) {
    CSVReader packed;
    packed.setFilePath(dir.gzipFile(name, text)).setHeader(0).read();
    ASSERT_EQ(packed.rows().size(), 20000u) << name;
    EXPECT_EQ(core::cellText(packed.rows()[19999]->at(0)), "p19999");
    EXPECT_EQ(packed.rowLine(19999), 20001u);
  }
  // Cut short, it fails as the gzip stream says.
  const std::string whole = dir.gzipFile("whole.csv.gz", text);
  const auto size = std::filesystem::file_size(whole);
  std::ifstream in(whole, std::ios::binary);
  std::string bytes(size / 2, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  CSVReader cut;
  cut.setFilePath(dir.file("cut.csv.gz", bytes)).setHeader(0);
  const std::string error = testsupport::errorText([&] { cut.read(); });
  EXPECT_EQ(error, "IOReadError: " + cut.filePath() + ": unexpected end of file");
  EXPECT_TRUE(cut.rows().empty());

  const std::string nul(1, '\0');
  CSVReader unicode;
  unicode.setFilePath(dir.file("unicode.csv", "\xff\xfe" "a" + nul + "," + nul + "1" + nul));
  testsupport::expectError([&] { unicode.read(); }, core::IOReadError,
                           "IOReadError: " + unicode.filePath() +
                               ": the file looks like UTF-16 text (as a spreadsheet's \"Unicode "
                               "text\" export writes it), not UTF-8 text: save it as UTF-8 (\"CSV "
                               "UTF-8\")");
  CSVReader binary;
  binary.setFilePath(dir.file("binary.csv", "a,1\nb,2" + nul + "\n"));
  testsupport::expectError([&] { binary.read(); }, core::IOReadError,
                           "IOReadError: " + binary.filePath() +
                               ":2: the file looks like binary data (a NUL byte at byte 4 of the "
                               "line), not UTF-8 text");
}

TEST(CsvTable, AddedRowsAndText) {
  CSVReader reader;
  reader.setHeaders({"a", "bb"});
  reader.addRow(std::make_shared<core::CSVRow>(core::CSVRow{1.0, std::string("x")}));
  reader.addRow(std::make_shared<core::CSVRow>(core::CSVRow{10.5, std::string("yyy")}));
  EXPECT_EQ(reader.getColumnCount(), (std::vector<uint64_t>{4, 3}));
  EXPECT_EQ(reader.toString(), "a    bb  \n1    x   \n10.5 yyy ");
  // A row too long or too short changes nothing, and is named with both
  // counts.
  testsupport::expectError(
      [&] {
        reader.addRow(std::make_shared<core::CSVRow>(core::CSVRow{1.0, 2.0, 3.0}));
      },
      core::IOReadError, "IOReadError: row 2: 3 cells, expected 2");
  auto shortRow = std::make_shared<core::CSVRow>();
  core::appendCell(shortRow, CSVField(1e6));
  testsupport::expectError([&] { reader.addRow(shortRow); }, core::IOReadError,
                           "IOReadError: row 2: 1 cell, expected 2");
  EXPECT_EQ(reader.rows().size(), 2u);
  core::appendCell(shortRow, CSVField(std::string("z")));
  reader.addRow(shortRow);
  EXPECT_EQ(reader.toString(), "a     bb  \n1     x   \n10.5  yyy \n1e+06 z   ");

  // A reader without columns takes them from its first row; the header line
  // shows empty names.
  CSVReader bare;
  bare.addRow(std::make_shared<core::CSVRow>(core::CSVRow{std::string("p"), 2.0}));
  EXPECT_EQ(bare.getColumnCount(), (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(bare.toString(), "    \np 2 ");
  EXPECT_EQ(CSVReader().toString(), "");
}

TEST(CsvTable, WidthsFollowTheLinesInOrder) {
  // A header line after the data sets each width to its name's length; rows
  // after it widen them again; a wider row adds columns at the front.
  CSVReader reader = readText("12345,1\nab,cdef\n7,8\n", CSVReader().setHeader(1));
  EXPECT_EQ(reader.getColumnCount(), (std::vector<uint64_t>{2, 4}));
  EXPECT_EQ(reader.toString(), "ab cdef \n12345 1    \n7  8    ");
  CSVReader grown;
  grown.setHeaders({"h"});
  grown.addRow(std::make_shared<core::CSVRow>(core::CSVRow{std::string("wide")}));
  std::istringstream in("1,2\n");
  grown.readLines(in);
  EXPECT_EQ(joined(grown.headers()), "<><h>");
  EXPECT_EQ(grown.getColumnCount(), (std::vector<uint64_t>{1, 4}));
}

}  // namespace
