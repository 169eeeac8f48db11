/*
 * Checks NumericMatrix, which holds a row-major vector of doubles behind a shared pointer, its
 * extents in dims, and a transposed flag that makes the language see those extents reversed.
 * Matrices are built either from nested List literals, whose nesting depth sets the number of
 * extents and whose rows must agree in length, or from grid, which fills the values directly.
 * Lookups by flat offset throw when out of range, while lookups by multi-index return NaN.
 * Attributes, cloning and matrixToString all honour the transposed flag, and the text form picks
 * its number format from the values it actually shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"

namespace {

using core::List;
using core::ListPtr;
using core::NumericMatrix;
using core::NumericMatrixPtr;

// A flat list of number elements; given on its own, it makes a one-extent matrix.
ListPtr row(const std::vector<double>& xs) {
  auto l = std::make_shared<List>();
  l->kind = List::Elems;
  for (double x : xs) l->add(List::Elems, core::makeNumberElem(x));
  return l;
}

// A list of lists; each level of nesting adds one extent.
ListPtr rows(const std::vector<ListPtr>& items) {
  auto l = std::make_shared<List>();
  l->kind = List::Lists;
  for (const auto& r : items) l->add(List::Lists, r);
  return l;
}

// An n x m matrix of the values f(i, j).
template <class F>
NumericMatrixPtr grid(int n, int m, F f) {
  auto v = std::make_shared<std::vector<double>>();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) v->push_back(f(i, j));
  // Values are stored row by row, so (i, j) sits at offset i*m + j; for example, (1, 2) of a 2 x 3
  // grid is at offset 5.
  return std::make_shared<NumericMatrix>(std::vector<uint64_t>{uint64_t(n), uint64_t(m)}, v);
}

double at(const NumericMatrix& m, std::vector<uint64_t> index) { return m.valueAtIndex(index); }

TEST(NumericMatrix, BuiltFromListLiterals) {
  // A single row wrapped in a list keeps both extents, giving 1 x 3 rather than a plain vector.
  NumericMatrix one(rows({row({1, 2, 3})}));
  EXPECT_EQ(one.dims, (std::vector<uint64_t>{1, 3}));
  EXPECT_FALSE(one.transposed);
  NumericMatrix plain(row({1, 2, 3}));
  EXPECT_EQ(plain.dims, (std::vector<uint64_t>{3}));
  NumericMatrix two(rows({row({1, 2, 3}), row({4, 5, 6})}));
  EXPECT_EQ(two.dims, (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(*two.values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(two.valueAt(5), 6);
  two.set(0, 9);
  EXPECT_EQ(two.valueAt(0), 9);
  // One past the last offset and -1 both throw, and so does set at offset 6.
  EXPECT_THROW(two.valueAt(6), std::out_of_range);
  EXPECT_THROW(two.valueAt(-1), std::out_of_range);
  EXPECT_THROW(two.set(6, 1), std::out_of_range);
}

TEST(NumericMatrix, RaggedLiteralsAreRefused) {
  // All three literals must fail with the same code and message, whether the mismatch lies in the
  // outer rows or in an inner block.
  const ListPtr cases[] = {
      rows({row({1, 2, 3}), row({4, 5})}),     // short row, read past its end before
      rows({row({1, 2}), row({3, 4, 5})}),     // long row, cut silently before
      rows({rows({row({1}), row({2})}), rows({row({3})})}),  // short inner block
  };
  for (const auto& l : cases) {
    try {
      NumericMatrix m(l);
      ADD_FAILURE() << "ragged literal accepted";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::ShapeError);
      EXPECT_EQ(e.message(), "rows of different length");
    }
  }
  // A list of lists that also holds a bare number has a mixed shape and is refused with
  // core::Exception.
  auto mixed = rows({row({1, 2})});
  mixed->add(List::Elems, core::makeNumberElem(3));  // a number where a row belongs
  EXPECT_THROW(NumericMatrix{mixed}, core::Exception);
  auto text = row({1});
  text->add(List::Elems, core::makeStringElem("a"));
  // A string element cannot be read as a number, so this throws from std::variant rather than as a
  // shape error.
  EXPECT_THROW(NumericMatrix{text}, std::bad_variant_access);
}

TEST(NumericMatrix, MultiIndexLookupBoundsEveryPosition) {
  auto m = grid(2, 3, [](int i, int j) { return 10 * i + j; });
  EXPECT_EQ(at(*m, {1, 2}), 12);
  EXPECT_EQ(at(*m, {0, 0}), 0);
  // The flat offset 0*3 + 5 = 5 lies inside the six values, but position 5 exceeds extent 1 (three
  // columns), so the lookup gives NaN rather than the value at (1, 2).
  EXPECT_TRUE(std::isnan(at(*m, {0, 5})));  // inside the value count, beyond extent 1
  EXPECT_TRUE(std::isnan(at(*m, {2, 0})));
  // An index with fewer or more positions than there are extents also yields NaN.
  EXPECT_TRUE(std::isnan(at(*m, {1})));
  EXPECT_TRUE(std::isnan(at(*m, {})));
  EXPECT_TRUE(std::isnan(at(*m, {0, 0, 0})));

  m->transposed = true;  // the language sees 3 x 2
  // With the flag set, the index is reversed into stored order before lookup, so language (2, 1)
  // reads stored (1, 2), which is offset 5.
  std::vector<uint64_t> index{2, 1};
  EXPECT_EQ(m->valueAtIndex(index), 12);  // the last value
  EXPECT_EQ(index, (std::vector<uint64_t>{1, 2}));  // reversed in place
  EXPECT_TRUE(std::isnan(at(*m, {1})));
  EXPECT_TRUE(std::isnan(at(*m, {1, 2})));  // (2, 1) stored: beyond extent 0
  EXPECT_EQ(m->languageDims(), (std::vector<uint64_t>{3, 2}));
}

TEST(NumericMatrix, Attributes) {
  auto m = grid(2, 3, [](int, int) { return 0.0; });
  struct Case {
    const char* name;
    std::vector<double> plain, transposed;
  };
  // row and col give the first and second language extents, shape gives both, and size gives
  // nothing; transposing swaps the first two.
  const Case cases[] = {
      {"row", {2}, {3}},
      {"col", {3}, {2}},
      {"shape", {2, 3}, {3, 2}},
      {"size", {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<double> out;
    m->transposed = false;
    core::numericMatrixAttribute(*m, c.name, out);
    EXPECT_EQ(out, c.plain) << c.name;
    out.clear();
    m->transposed = true;
    core::numericMatrixAttribute(*m, c.name, out);
    EXPECT_EQ(out, c.transposed) << c.name << " transposed";
  }
  NumericMatrix vector(row({4, 5, 6}));
  std::vector<double> out;
  // A one-extent matrix has no second extent, so col throws, while shape gives the single extent.
  EXPECT_THROW(core::numericMatrixAttribute(vector, "col", out), std::out_of_range);
  core::numericMatrixAttribute(vector, "shape", out);
  EXPECT_EQ(out, (std::vector<double>{3}));
}

TEST(NumericMatrix, CloneCopiesExtentsFlagAndValues) {
  auto m = grid(2, 2, [](int i, int j) { return i + j; });
  m->transposed = true;
  auto c = core::cloneNumericMatrix(m);
  ASSERT_TRUE(c);
  EXPECT_NE(c, m);
  // The values vector itself is copied rather than shared, so setting offset 0 of m below leaves
  // the clone's value at 0.
  EXPECT_NE(c->values, m->values);
  EXPECT_EQ(c->dims, m->dims);
  EXPECT_TRUE(c->transposed);
  EXPECT_EQ(*c->values, *m->values);
  m->set(0, 42);
  EXPECT_EQ(c->valueAt(0), 0);
  // A default-built matrix and a null pointer both clone to null.
  EXPECT_FALSE(core::cloneNumericMatrix(std::make_shared<NumericMatrix>()));
  EXPECT_FALSE(core::cloneNumericMatrix(nullptr));
}

// Builds a two-extent matrix from rows of values and returns its text form.
std::string text(const std::vector<std::vector<double>>& r) {
  std::vector<ListPtr> items;
  for (const auto& x : r) items.push_back(row(x));
  return core::matrixToString(NumericMatrix(rows(items)));
}

TEST(NumericMatrixText, ColumnFormat) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<std::vector<double>> values;
    const char* text;
  };
  // Across these cases, whole values print as integers padded to the widest, any fraction switches
  // every value to five decimals, a long final value switches to exponent form, and zero still
  // prints as 0 among fractions.
  const Case cases[] = {
      {"rows on lines", {{1, 2, 3}, {4, 5, 6}}, "[[1, 2, 3],\n [4, 5, 6]]"},
      {"width 2, no decimals", {{1, -2, 10}}, "[[ 1, -2, 10]]"},
      {"a half switches to five decimals", {{1, 0.5, -2}}, "[[ 1.00000,  0.50000, -2.00000]]"},
      {"zero stays 0", {{0, 0.25}}, "[[0, 0.25000]]"},
      {"last value decides {:e}", {{1, 12345678901.0}}, "[[1.000000e+00, 1.234568e+10]]"},
      {"an earlier long value does not", {{12345678901.0, 1}}, "[[12345678901,           1]]"},
      {"nan and infinities", {{nan, inf, -inf, 1}}, "[[ nan,  inf, -inf,    1]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.values), c.text) << c.what;
  // A one-extent matrix prints as a single bracketed line.
  EXPECT_EQ(core::matrixToString(NumericMatrix(row({7, 8}))), "[7, 8]");
}

TEST(NumericMatrixText, TransposedPrintsTheTranspose) {
  auto m = grid(2, 3, [](int i, int j) { return 3 * i + j + 1; });
  m->transposed = true;
  // The stored 2 x 3 values 1 to 6 print as their 3 x 2 transpose, one row per line.
  EXPECT_EQ(core::matrixToString(*m), "[[1, 4],\n [2, 5],\n [3, 6]]");
}

TEST(NumericMatrixText, LargeMatricesShowThreePlusThree) {
  // A 10 x 10 matrix is printed in full, with no ellipsis.
  auto full = grid(10, 10, [](int, int) { return 1.0; });
  EXPECT_EQ(core::matrixToString(*full).find("..."), std::string::npos);

  // The values away from the shown corner are wide and fractional: they must
  // not decide the format. The last shown value (39, 39) is long.
  auto m = grid(40, 40, [](int i, int j) {
    // Only the first three and last three rows and columns are shown, which is 36 values in all.
    const bool shown = (i < 3 || i > 36) && (j < 3 || j > 36);
    if (i == 39 && j == 39) return 12345678901.0;
    return shown ? double(i * 100 + j) : 0.5e9;
  });
  const std::string t = core::matrixToString(*m);
  const std::string first = "[[0.000000e+00, 1.000000e+00, 2.000000e+00, ... 3.700000e+01, "
                            "3.800000e+01, 3.900000e+01],\n [1.000000e+02,";
  EXPECT_EQ(t.substr(0, first.size()), first);
  // The rows between the third and the 38th are replaced by a single line holding the ellipsis.
  EXPECT_NE(t.find("],\n ...\n [3.700000e+03,"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 16), ", 1.234568e+10]]");
  // Six newlines separate seven lines: three shown rows, the ellipsis line, and the last three
  // rows.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 6);

  // Offset 1599 is 39*40 + 39, the last value.
  m->set(1599, 1);  // a short last value: plain integers, width from the 36 shown
  const std::string plain = core::matrixToString(*m);
  // The widest shown values, such as 3938, have four digits, so every column is padded to four
  // characters.
  EXPECT_EQ(plain.substr(0, 40), "[[   0,    1,    2, ...   37,   38,   39");
}

}  // namespace
