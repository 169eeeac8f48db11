// pelmora's MPS reader: files read into the problem the engines get, and
// files it must refuse with the line at fault.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MpsRead.h"

namespace {

using pelmora::Problem;

// Parses the text and records a failed parse as a non-fatal expectation, with the error and the
// whole text, so the test goes on and checks whatever the Problem holds.
Problem read(const std::string& text) {
  Problem p;
  std::string error;
  EXPECT_TRUE(pelmora::readMpsText(text, p, error)) << error << "\n" << text;
  return p;
}

// Expects the parse to fail and returns the error message, so a test can compare its start with
// the expected one.
std::string refusal(const std::string& text) {
  Problem p;
  std::string error;
  EXPECT_FALSE(pelmora::readMpsText(text, p, error)) << text;
  return error;
}

// Column j's coefficients by row number.
std::vector<std::pair<int, double>> column(const Problem& p, int j) {
  std::vector<std::pair<int, double>> entries;
  // The matrix is kept column by column: column j's entries sit at positions start[j] up to
  // start[j + 1], so start has one more entry than there are columns. index holds the row number
  // and value the coefficient.
  for (int k = p.start[j]; k < p.start[j + 1]; ++k) entries.emplace_back(p.index[k], p.value[k]);
  return entries;
}

// What qiro writes: a maximum, rows of each sense and a range, integer
// markers, every bound form it uses, the objective's constant as a fixed
// column, and two sets.
const char kWritten[] = R"(* written by qiro
NAME          model
OBJSENSE
    MAX
ROWS
 N  OBJROW
 L  cap
 G  low
 E  mix
 E  band
COLUMNS
    x         OBJROW    3
    x         cap       1         low       2
    MARKER    'MARKER'  'INTORG'
    n         OBJROW    -1.5
    n         mix       4
    MARKER    'MARKER'  'INTEND'
    b         band      1
    y         OBJROW    0
    @@const   OBJROW    7.25
RHS
    RHS       cap       10
    RHS       low       -2e-3
    RHS       mix       8
    RHS       band      1
RANGES
    RNG       band      2.5
BOUNDS
 UP BOUND     x         4
 LI BOUND     n         -3
 UI BOUND     n         9
 BV BOUND     b
 MI BOUND     y
 PL BOUND     y
 FX BOUND     @@const   1
SOS
 S1 first
              x         1
              n         2
 S2 second
              y         1
              b         2
              x         3
ENDATA
)";

TEST(MpsRead, TakesWhatQiroWrites) {
  // Five columns give six starts. The objective's constant is not taken into offset: @@const stays
  // a column fixed at 1 with cost 7.25. Column n is integer from the markers, b from BV. Row low
  // (G, right-hand side -2e-3) gets it as its lower bound. Row band (E, right-hand side 1, range
  // 2.5) becomes [1, 3.5].
  const Problem p = read(kWritten);
  EXPECT_TRUE(p.maximise);
  EXPECT_EQ(p.offset, 0.0);
  EXPECT_EQ(p.colNames, (std::vector<std::string>{"x", "n", "b", "y", "@@const"}));
  EXPECT_EQ(p.rowNames, (std::vector<std::string>{"cap", "low", "mix", "band"}));
  EXPECT_EQ(p.cost, (std::vector<double>{3, -1.5, 0, 0, 7.25}));
  EXPECT_EQ(p.integer, (std::vector<char>{0, 1, 1, 0, 0}));
  EXPECT_EQ(p.colLower, (std::vector<double>{0, -3, 0, -INFINITY, 1}));
  EXPECT_EQ(p.colUpper, (std::vector<double>{4, 9, 1, INFINITY, 1}));
  EXPECT_EQ(p.rowLower, (std::vector<double>{-INFINITY, -2e-3, 8, 1}));
  EXPECT_EQ(p.rowUpper, (std::vector<double>{10, INFINITY, 8, 3.5}));
  ASSERT_EQ(p.start.size(), 6u);
  EXPECT_EQ(column(p, 0), (std::vector<std::pair<int, double>>{{0, 1}, {1, 2}}));
  EXPECT_EQ(column(p, 1), (std::vector<std::pair<int, double>>{{2, 4}}));
  EXPECT_EQ(column(p, 2), (std::vector<std::pair<int, double>>{{3, 1}}));
  // Column y has only an objective coefficient, and objective coefficients go to cost, not into
  // the matrix, so its matrix column is empty; so is that of @@const.
  EXPECT_TRUE(column(p, 3).empty());
  EXPECT_TRUE(column(p, 4).empty());
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(p.sets[0].name, "first");
  EXPECT_EQ(p.sets[0].type, 1);
  EXPECT_EQ(p.sets[0].columns, (std::vector<int>{0, 1}));
  EXPECT_EQ(p.sets[1].type, 2);
  // Members keep the order they are listed in, not column order: y, b, x give 3, 2, 0, with
  // weights 1, 2, 3.
  EXPECT_EQ(p.sets[1].columns, (std::vector<int>{3, 2, 0}));
  EXPECT_EQ(p.sets[1].weights, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(pelmora::emptyColumn(p), -1);
}

// The model around one part under test: rows r (L) and e (E), columns x and
// y; the part is put in place of the marker of its section.
std::string model(const std::string& rows, const std::string& columns, const std::string& rhs,
                  const std::string& ranges, const std::string& bounds,
                  const std::string& tail = "") {
  // Builds a small model. N row obj, L row r and E row e come first, so rows added by a test
  // number from 2. Columns x (obj 1, r 1) and y (e 2) come before any added columns, which number
  // from 2. The tail follows BOUNDS, for a section such as SOS.
  return "NAME t\nROWS\n N obj\n L r\n E e\n" + rows + "COLUMNS\n x obj 1 r 1\n y e 2\n" +
         columns + "RHS\n" + rhs + "RANGES\n" + ranges + "BOUNDS\n" + bounds + tail +
         "ENDATA\n";
}

// One bounds text for column x, with the lower and upper bounds and the integer flag expected
// after reading it.
struct BoundCase {
  const char* bounds;
  double lower, upper;
  bool integer;
};

TEST(MpsRead, BoundLinesLeaveTheBoundsCommonReadersDo) {
  const BoundCase cases[] = {
      {"", 0, INFINITY, false},
      {" UP B x 5\n", 0, 5, false},
      // Below zero, with no lower bound given: no lower bound.
      {" UP B x -2\n", -INFINITY, -2, false},
      {" UI B x -2\n", -INFINITY, -2, true},
      // ... but a lower bound given first stays, and the bounds cross.
      {" LO B x 0\n UP B x -2\n", 0, -2, false},
      {" LO B x -1\n UP B x 3\n", -1, 3, false},
      {" FX B x 2.5\n", 2.5, 2.5, false},
      {" FR B x\n", -INFINITY, INFINITY, false},
      {" MI B x\n UP B x 3\n", -INFINITY, 3, false},
      {" BV B x\n", 0, 1, true},
      {" BV B x 1\n", 0, 1, true},
      {" LI B x 2\n", 2, INFINITY, true},
      {" UP B x 1e30\n LO B x -1e31\n", -INFINITY, INFINITY, false},
      {" UP B x Infinity\n LO B x -inf\n", -INFINITY, INFINITY, false},
      // Without the set name, as the fixed form has it.
      {" UP x 7\n", 0, 7, false},
      {" MI x\n", -INFINITY, INFINITY, false},
      // Lines of a second bound set are passed over.
      {" UP B x 5\n UP OTHER x 1\n", 0, 5, false},
  };
  // emptyColumn is expected to give 0 only when column 0's bounds cross (lower above upper), as
  // after LO 0 then UP -2, and -1 otherwise.
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.bounds);
    const Problem p = read(model("", "", "", "", c.bounds));
    EXPECT_EQ(p.colLower[0], c.lower);
    EXPECT_EQ(p.colUpper[0], c.upper);
    EXPECT_EQ(p.integer[0], c.integer ? 1 : 0);
    EXPECT_EQ(pelmora::emptyColumn(p), c.lower > c.upper ? 0 : -1);
  }
}

// Columns between the INTORG and INTEND markers with no bound line get the upper bound 1. A bound
// line on either side drops that default: b gets 7, and c keeps an infinite upper bound with lower
// bound 2. Column d, outside the markers, stays continuous on [0, infinity).
TEST(MpsRead, IntegerColumnsWithoutBoundLinesAreBinary) {
  const std::string text =
      "NAME\nROWS\n N o\nCOLUMNS\n M 'MARKER' 'INTORG'\n a o 1\n b o 1\n c o 1\n"
      " M 'MARKER' 'INTEND'\n d o 1\nBOUNDS\n UP B b 7\n LO B c 2\nENDATA\n";
  const Problem p = read(text);
  EXPECT_EQ(p.integer, (std::vector<char>{1, 1, 1, 0}));
  EXPECT_EQ(p.colLower, (std::vector<double>{0, 0, 2, 0}));
  EXPECT_EQ(p.colUpper, (std::vector<double>{1, 7, INFINITY, INFINITY}));
}

// Traced ranges: r (L, 4, range 3) gives [1, 4]; e (E, 6, range -1.5) gives [4.5, 6]; g (G, 1,
// range -2) gives [1, 3]; f (E, 2, range 0) gives [2, 2]. The N rows obj and spare are not rows of
// the problem. The right-hand side 2.5 of obj becomes offset -2.5. The right-hand side of spare,
// z's coefficient 9 there and the second RHS set OTHER are all passed over.
TEST(MpsRead, RowsTakeTheirRangesAndTheObjectiveItsConstant) {
  const std::string rows = " G g\n E f\n N spare\n";
  const std::string columns = " z obj 1 g 1\n z f 1 spare 9\n";
  const Problem p = read(model(rows, columns, " RHS r 4 e 6\n RHS g 1 f 2\n RHS obj 2.5\n"
                                              " RHS spare 1\n OTHER r 100\n",
                               " RNG r 3 e -1.5\n RNG g -2 f 0\n", ""));
  EXPECT_EQ(p.rowNames, (std::vector<std::string>{"r", "e", "g", "f"}));
  EXPECT_EQ(p.rowLower, (std::vector<double>{1, 4.5, 1, 2}));
  EXPECT_EQ(p.rowUpper, (std::vector<double>{4, 6, 3, 2}));
  EXPECT_EQ(p.offset, -2.5);
  // Column 2 is z, with entries only in g (row 2) and f (row 3).
  EXPECT_EQ(column(p, 2), (std::vector<std::pair<int, double>>{{2, 1}, {3, 1}}));
  // An E row with a positive range R spans [rhs, rhs + R]: 6 and 2 give [6, 8].
  const Problem positive = read(model("", "", " RHS e 6\n", " RNG e 2\n", ""));
  EXPECT_EQ(positive.rowLower[1], 6);
  EXPECT_EQ(positive.rowUpper[1], 8);
  // An infinite right-hand side on the side that frees the row.
  const Problem free = read(model("", "", " RHS r 1e30\n", "", ""));
  EXPECT_EQ(free.rowUpper[0], INFINITY);
}

// The sense is read either on the OBJSENSE line or on the line after it, as MAX, MAXIMIZE or
// MAXIMISE. MIN, or no OBJSENSE section at all, leaves a minimum.
TEST(MpsRead, ObjectiveSenseInEitherForm) {
  for (const char* sense : {"OBJSENSE\n    MAX\n", "OBJSENSE MAXIMIZE\n", "OBJSENSE\n MAXIMISE\n"})
    EXPECT_TRUE(read(std::string("NAME\n") + sense + "ROWS\n N o\nCOLUMNS\n x o 1\nENDATA\n")
                    .maximise)
        << sense;
  EXPECT_FALSE(read("NAME\nOBJSENSE\n MIN\nROWS\n N o\nCOLUMNS\n x o 1\nENDATA\n").maximise);
  EXPECT_FALSE(read("NAME\nROWS\n N o\nCOLUMNS\n x o 1\nENDATA\n").maximise);
}

// A line of the fixed form: the fields at columns 2, 5, 15, 25, 40 and 50.
std::string fixed(const std::vector<std::string>& fields) {
  // Zero-based offsets of the fixed-form fields. resize pads the line with blanks up to each
  // offset, so an empty field leaves its columns blank.
  static const std::size_t kAt[] = {1, 4, 14, 24, 39, 49};
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    line.resize(kAt[k], ' ');
    line += fields[k];
  }
  return line + "\n";
}

TEST(MpsRead, FixedFormNamesWithBlanksAndEmptySetFields) {
  // The names "LIM 1" and "X ONE" hold blanks, which only the fixed field positions allow. The RHS
  // and BOUNDS lines leave their set-name field empty.
  const std::string text = "NAME          FIXED\nROWS\n" + fixed({"N", "COST"}) +
                           fixed({"L", "LIM 1"}) + "COLUMNS\n" +
                           fixed({"", "X ONE", "COST", "1.0", "LIM 1", "2.0"}) +
                           fixed({"", "X TWO", "LIM 1", "3.0"}) + "RHS\n" +
                           fixed({"", "", "LIM 1", "6.0"}) + "BOUNDS\n" +
                           fixed({"UP", "", "X ONE", "2.0"}) + "ENDATA\n";
  const Problem p = read(text);
  EXPECT_EQ(p.rowNames, (std::vector<std::string>{"LIM 1"}));
  EXPECT_EQ(p.colNames, (std::vector<std::string>{"X ONE", "X TWO"}));
  EXPECT_EQ(p.cost, (std::vector<double>{1, 0}));
  // value holds only the matrix entries, 2 for X ONE and 3 for X TWO in LIM 1; X ONE's COST
  // coefficient goes to cost.
  EXPECT_EQ(p.value, (std::vector<double>{2, 3}));
  EXPECT_EQ(p.rowUpper, (std::vector<double>{6}));
  EXPECT_EQ(p.colUpper, (std::vector<double>{2, INFINITY}));
}

// 200-character names, CRLF line ends and two SOS forms. "S2 SOS name priority" is followed by
// members given as "set column:weight" or "set column weight". The set "empty" has no members. The
// bare "S1" is followed by members given without a set name.
TEST(MpsRead, LongNamesCrLfAndSetForms) {
  const std::string col(200, 'c'), row(200, 'r'), set(200, 's');
  const std::string text = "NAME\r\nROWS\r\n N o\r\n L " + row + "\r\nCOLUMNS\r\n " + col +
                           " o 1 " + row + " 1\r\n y o 1\r\nRHS\r\n RHS " + row +
                           " 3\r\nSOS\r\n S2 SOS " + set + " 4\r\n " + set + " " + col +
                           ":1.5\r\n " + set + " y 2\r\n S1 SOS empty\r\n S1\r\n y:1\r\n " +
                           col + " 2\r\nENDATA\r\n";
  const Problem p = read(text);
  EXPECT_EQ(p.colNames[0], col);
  EXPECT_EQ(p.rowNames[0], row);
  EXPECT_EQ(p.rowUpper[0], 3);
  // The empty set is left out.
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(p.sets[0].name, set);
  EXPECT_EQ(p.sets[0].priority, 4);
  EXPECT_EQ(p.sets[0].columns, (std::vector<int>{0, 1}));
  EXPECT_EQ(p.sets[0].weights, (std::vector<double>{1.5, 2}));
  // The second set lists y then the long column, so its columns are 1, 0.
  EXPECT_EQ(p.sets[1].columns, (std::vector<int>{1, 0}));
}

TEST(MpsRead, BadFilesAreRefusedWithTheirLine) {
  const std::string head = "NAME\nROWS\n N o\n L r\nCOLUMNS\n x o 1 r 1\n";  // lines 1-6
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {head + " y q 1\nENDATA\n", "line 7: unknown row \"q\""},
      {head + " y r nan\nENDATA\n", "line 7: the coefficient is not a number (NaN)"},
      {head + " y r 1e999\nENDATA\n", "line 7: the coefficient \"1e999\" is infinite"},
      {head + " y r 1x\nENDATA\n", "line 7: the coefficient \"1x\" is not a number"},
      {head + " y r\nENDATA\n", "line 7: a column line is given as"},
      {head + " x r 2\nENDATA\n", "line 7: column \"x\" has two coefficients in row \"r\""},
      {head + " y o 1\n x o 2\nENDATA\n", "line 8: the lines of column \"x\" are not together"},
      {head + " x o 2\nENDATA\n", "line 7: column \"x\" has two objective coefficients"},
      {head + " M 'MARKER' 'INTORG'\nRHS\nENDATA\n", "line 8: COLUMNS ends between integer"},
      {head + " M 'MARKER' 'INTEND'\nENDATA\n", "line 7: INTEND without INTORG"},
      {head + " M 'MARKER' 'SOMETHING'\nENDATA\n", "line 7: unknown marker"},
      {head + "RHS\n RHS r nan\nENDATA\n", "line 8: the right-hand side is not a number (NaN)"},
      {head + "RHS\n RHS r 1\n RHS r 2\nENDATA\n", "line 9: the right-hand side of row \"r\" is given twice"},
      {head + "RHS\n RHS r -1e30\nENDATA\n", "line 8: the right-hand side of row \"r\" leaves it no value"},
      {head + "RHS\n RHS o 1e30\nENDATA\n", "line 8: the objective's right-hand side is infinite"},
      {head + "RANGES\n RNG o 1\nENDATA\n", "line 8: a range on the N row \"o\""},
      {head + "RHS\n RHS r 1e30\nRANGES\n RNG r 1\nENDATA\n", "line 11: row \"r\" has a range and an infinite"},
      {head + "BOUNDS\n ZZ B x 3\nENDATA\n", "line 8: unknown bound type \"ZZ\""},
      {head + "BOUNDS\n SC B x 3\nENDATA\n", "line 8: semi-continuous bounds (SC) are not supported"},
      {head + "BOUNDS\n UP B z 3\nENDATA\n", "line 8: unknown column \"z\""},
      {head + "BOUNDS\n UP B x NaN\nENDATA\n", "line 8: the bound is not a number (NaN)"},
      {head + "BOUNDS\n UP B x\nENDATA\n", "line 8: unknown column \"B\""},
      {head + "SOS\n x 1\nENDATA\n", "line 8: a member line before the first set"},
      {head + "SOS\n S1 s\n x 1\n x 2\nENDATA\n", "line 10: the set \"s\" names column \"x\" twice"},
      {head + "SOS\n S1 s\n x inf\nENDATA\n", "line 9: the weight \"inf\" is infinite"},
      {head + "SOS\n S1 s\n x nan\nENDATA\n", "line 9: the weight is not a number (NaN)"},
      {head + "SOS\n S1 s\n q 1\nENDATA\n", "line 9: unknown column \"q\""},
      {head + "SOS\n S1 s\n t x 1\nENDATA\n", "line 9: a member line of set \"t\" inside set \"s\""},
      {head + "SOS\n S1 s\n x 1 2 3\nENDATA\n", "line 9: a member of a set is given as"},
      {head + "SOS\n S1 s 1.5\nENDATA\n", "line 8: the priority \"1.5\" is not a whole number"},
      {head + "SOS\n S1 s 2e9\nENDATA\n", "line 8: the priority \"2e9\" is too large"},
      {head + "QUADOBJ\n x x 1\nENDATA\n", "line 7: the section QUADOBJ is not supported"},
      {head + "FOO\nENDATA\n", "line 7: unknown section \"FOO\""},
      // A word that could reorder or hide the message is shown byte by byte.
      {head + "F\u202eOO\nENDATA\n", "line 7: unknown section \"F\\xe2\\x80\\xaeOO\""},
      {head + " y q\u00e9 1\nENDATA\n", "line 7: unknown row \"q\u00e9\""},
      {head + " y q\u0085 1\nENDATA\n", "line 7: unknown row \"q\\xc2\\x85\""},
      {head + "ROWS\nENDATA\n", "line 7: the section ROWS is out of place"},
      {head + "RHS\nCOLUMNS\nENDATA\n", "line 8: the section COLUMNS is out of place"},
      {"NAME\nROWS\n N o\n L o\nENDATA\n", "line 4: the row \"o\" is given twice"},
      {"NAME\nROWS\n X o\nENDATA\n", "line 3: unknown row type \"X\""},
      {"NAME\nROWS\n N\nENDATA\n", "line 3: a row is given as"},
      {"NAME\n x o 1\nENDATA\n", "line 2: a line outside the sections"},
      {"NAME\nOBJSENSE\n UP\nENDATA\n", "line 3: unknown objective sense \"UP\""},
      {"NAME\nROWS extra\nENDATA\n", "line 2: the section ROWS takes no words"},
      // Cut short: no ENDATA.
      {head, "line 7: the file ends without ENDATA"},
      {head.substr(0, head.size() - 4), "line 6: the file ends without ENDATA"},
      {"", "line 1: the file ends without ENDATA"},
  };
  // Only the start of each message is compared, so a case can give a prefix. refusal runs a second
  // time only to show the full message, and that call adds its own expectation of failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(refusal(c.text).starts_with(c.error)) << refusal(c.text);
  }
}

// The message names the path and the system's reason. Reading "/" fails because it is a directory;
// that reason's wording differs between systems, so only the prefix is checked.
TEST(MpsRead, FileErrorsNameThePath) {
  Problem p;
  std::string error;
  EXPECT_FALSE(pelmora::readMps("/nonexistent/m.mps", p, error));
  EXPECT_EQ(error, "cannot read /nonexistent/m.mps: No such file or directory");
  EXPECT_FALSE(pelmora::readMps("/", p, error));
  EXPECT_TRUE(error.starts_with("cannot read /: ")) << error;
}

}  // namespace
