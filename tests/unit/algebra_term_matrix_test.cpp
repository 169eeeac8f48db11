/*
 * Tests for TermMatrix, a shaped grid of Term cells, and for the helpers built on it. A matrix
 * keeps its own shape and a separate storageShape object, and each cell is its own Term stored
 * row-major, so in a 3x2 matrix the index {2,1} is cell 5. The tests cover construction and the
 * cell-count limit, bounds-checked indexing, and transposition as a reordering of the same cells.
 * They also check matrix products and their shape rules, the shortened text layout, deep cloning
 * into tensor elements, and the shape of partitioned block matrices.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"

#include "support/TestSupport.h"

namespace {

using core::TermMatrix;
using core::TermMatrixPtr;
using core::TermPtr;
using Dims = std::vector<uint64_t>;
using testsupport::errorText;

// A matrix of the given extents whose cells hold the constants in order.
TermMatrixPtr constants(Dims dims, std::vector<double> values) {
  // A size mismatch fails the test, but only the cells that fit are filled.
  auto m = std::make_shared<TermMatrix>(core::makeShape(std::move(dims)));
  EXPECT_EQ(m->cells.size(), values.size());
  for (std::size_t i = 0; i < values.size() && i < m->cells.size(); ++i) m->cells[i]->setConstant(values[i]);
  return m;
}

// A matrix whose cell i holds the constant i.
TermMatrixPtr counting(Dims dims) {
  // The product of the extents: no extents give one cell, and any 0 gives none.
  uint64_t n = 1;
  for (uint64_t d : dims) n *= d;
  std::vector<double> values;
  for (uint64_t i = 0; i < n; ++i) values.push_back(static_cast<double>(i));
  return constants(std::move(dims), values);
}

std::vector<double> cellValues(const TermMatrix& m) {
  std::vector<double> out;
  for (const auto& c : m.cells) out.push_back(c->constant());
  return out;
}

TEST(TermMatrix, Construction) {
  struct Case {
    const char* what;
    core::ShapePtr shape;
    std::size_t cells;
  };
  const Case cases[] = {
      {"no extents: one cell", core::makeShape({}), 1},
      {"an extent of 0: no cell", core::makeShape({3, 0, 2}), 0},
      {"2 x 3", core::makeShape({2, 3}), 6},
  };
  for (const auto& c : cases) {
    TermMatrix m(c.shape);
    EXPECT_EQ(m.cells.size(), c.cells) << c.what;
    ASSERT_TRUE(m.shape && m.storageShape) << c.what;
    // The matrix keeps its own copy of the shape plus a second, separate storageShape with the
    // same extents.
    EXPECT_NE(m.shape, c.shape) << c.what << ": the given shape object is not kept";
    EXPECT_NE(m.shape, m.storageShape) << c.what;
    EXPECT_EQ(m.shape->dims, c.shape->dims) << c.what;
    EXPECT_EQ(m.storageShape->dims, c.shape->dims) << c.what;
    for (const auto& cell : m.cells) {
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->constant(), 0.0);
      EXPECT_EQ(cell->numMonos(), 0);
    }
    // Each cell is a distinct Term object.
    if (m.cells.size() > 1) {
      EXPECT_NE(m.cells[0], m.cells[1]) << c.what;
    }
  }

  // A null shape gives neither shape nor cells.
  TermMatrix none{core::ShapePtr()};
  EXPECT_FALSE(none.shape);
  EXPECT_FALSE(none.storageShape);
  EXPECT_TRUE(none.cells.empty());

  // The integer constructor makes an n x 1 column, also for n = 0.
  TermMatrix column(uint64_t{4});
  EXPECT_EQ(column.shape->dims, (Dims{4, 1}));
  EXPECT_EQ(column.cells.size(), 4u);
  EXPECT_EQ(TermMatrix(uint64_t{0}).shape->dims, (Dims{0, 1}));

  // Too many cells fail before anything is allocated, also where the 64-bit
  // product of the extents would wrap around.
  EXPECT_EQ(errorText([] { TermMatrix(core::makeShape({65536, 65536})); }),
            "ShapeError: shape (65536,65536) holds more than 2147483647 cells");
  EXPECT_THROW(TermMatrix(core::makeShape({1ull << 32, 1ull << 32, 2})), core::Exception);
  EXPECT_THROW(TermMatrix(uint64_t{1} << 31), core::Exception);
  // Exactly the limit passes the count check, and nothing is allocated.
  EXPECT_NO_THROW(core::cellCount(core::Shape({2147483647})));
}

TEST(TermMatrix, AtBoundsEveryPosition) {
  TermMatrixPtr m = counting({3, 2});
  struct Case {
    std::vector<int32_t> index;
    int expected;  // cell number, -1 for none
  };
  // at needs one coordinate per dimension, each within its extent; fewer, more or out-of-range
  // coordinates return null. The position is row-major, so {2,1} in 3x2 is 2*2+1 = 5.
  const Case cases[] = {
      {{0, 0}, 0}, {{2, 1}, 5}, {{1, 0}, 2},
      {{0, 5}, -1},   // would alias the last cell by linear position
      {{1, 3}, -1},   // likewise
      {{3, 0}, -1},  {{-1, 1}, -1}, {{0, -1}, -1},
      {{}, -1},      {{1}, -1},     {{0, 0, 0}, -1},
  };
  for (const auto& c : cases) {
    const TermPtr cell = m->at(c.index);
    if (c.expected < 0) {
      EXPECT_FALSE(cell) << ::testing::PrintToString(c.index);
    } else {
      EXPECT_EQ(cell, m->cells[c.expected]) << ::testing::PrintToString(c.index);
    }
  }
  // A default matrix has no shape, so any index finds nothing.
  EXPECT_FALSE(TermMatrix().at({0}));

  // The cell is shared: changing it changes the matrix.
  m->at({2, 1})->setConstant(42);
  // Cells are padded to the widest text, two characters here.
  EXPECT_EQ(m->toString(), "[[ 0,  1],\n [ 2,  3],\n [ 4, 42]]");
}

TEST(TermMatrix, TransposeReversesEveryDimension) {
  TermMatrixPtr m = counting({2, 3, 4});
  const std::vector<double> before = cellValues(*m);
  // holder keeps the original shape object; transpose rewrites its extents in place, and
  // storageShape's as well.
  const core::ShapePtr holder = m->shape;
  m->transpose();
  EXPECT_EQ(holder->dims, (Dims{4, 3, 2}));
  EXPECT_EQ(m->storageShape->dims, (Dims{4, 3, 2}));
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(m->at({k, j, i})->constant(), i * 12 + j * 4 + k) << i << j << k;
  EXPECT_EQ(m->at({3, 2, 1})->constant(), 23);
  // Transposing twice restores both the shape and the cell order.
  m->transpose();
  EXPECT_EQ(m->shape->dims, (Dims{2, 3, 4}));
  EXPECT_EQ(cellValues(*m), before);

  TermMatrixPtr rows = counting({2, 3});
  const TermPtr first = rows->cells[1];
  rows->transpose();
  EXPECT_EQ(cellValues(*rows), (std::vector<double>{0, 3, 1, 4, 2, 5}));
  // Cell 1 of the 2x3 matrix moves to position 2 as the same Term object.
  EXPECT_EQ(rows->cells[2], first);  // moved, not copied

  TermMatrixPtr vector = counting({5});
  vector->transpose();
  // A 1-D matrix keeps its order.
  EXPECT_EQ(cellValues(*vector), (std::vector<double>{0, 1, 2, 3, 4}));

  // A cell vector shorter than the shape is reported, not read past.
  TermMatrixPtr broken = counting({2, 2});
  broken->cells.pop_back();
  // transpose throws std::out_of_range and leaves the shape as it was.
  EXPECT_THROW(broken->transpose(), std::out_of_range);
  EXPECT_EQ(broken->shape->dims, (Dims{2, 2}));
}

TEST(TermMatrix, Matmul) {
  TermMatrixPtr a = constants({2, 3}, {1, 2, 3, 4, 5, 6});
  // Each result cell is a row of A times a column of B; for example, cell 0 is 1*7 + 2*9 + 3*11 =
  // 58.
  a->matmul(constants({3, 2}, {7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(a->shape->dims, (Dims{2, 2}));
  EXPECT_EQ(cellValues(*a), (std::vector<double>{58, 64, 139, 154}));

  // Unmatched inner sizes leave A as it was.
  TermMatrixPtr b = constants({2, 3}, {1, 2, 3, 4, 5, 6});
  const std::string before = b->toString();
  // The inner sizes, 3 and 2, differ. The error is a ShapeError, and A keeps its values and shape.
  EXPECT_EQ(errorText([&] { b->matmul(constants({2, 2}, {1, 2, 3, 4})); }),
            "ShapeError: Matrix multiplication of A and B need matched shape: A.shape[1] = B.shape[0]. "
            "If you need element-wise multiplication, use operator '.*'");
  EXPECT_EQ(b->toString(), before);
  EXPECT_EQ(b->shape->dims, (Dims{2, 3}));

  struct Case {
    const char* what;
    Dims a, b, result;
  };
  // A 1-D operand is read as a row. After a column it forms an outer product, and before a matrix
  // it becomes 1 x n.
  const Case shapes[] = {
      {"column times vector: outer product", {3, 1}, {4}, {3, 4}},
      {"vector times matrix", {3}, {3, 2}, {1, 2}},
      {"vector of one times vector", {1}, {5}, {1, 5}},
  };
  for (const auto& c : shapes) {
    TermMatrixPtr x = counting(c.a);
    x->matmul(counting(c.b));
    EXPECT_EQ(x->shape->dims, c.result) << c.what;
  }
  TermMatrixPtr outer = constants({3, 1}, {1, 2, 3});
  outer->matmul(constants({2}, {10, 20}));
  // The outer product of (1,2,3) and (10,20), row by row.
  EXPECT_EQ(cellValues(*outer), (std::vector<double>{10, 20, 20, 40, 30, 60}));

  const Case unsupported[] = {
      {"3-D A", {2, 2, 2}, {2, 2}, {}},
      {"A without extents", {}, {1}, {}},
      {"3-D B", {2, 2}, {2, 2, 2}, {}},
  };
  // Operands with three dimensions or with no extents raise ShapeError and leave A's shape
  // untouched.
  for (const auto& c : unsupported) {
    TermMatrixPtr x = counting(c.a);
    const Dims dims = x->shape->dims;
    try {
      x->matmul(counting(c.b));
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::ShapeError) << c.what;
    }
    EXPECT_EQ(x->shape->dims, dims) << c.what;
  }

  // Variables: the cells are sums of term products.
  auto x = std::make_shared<core::Var>("x");
  auto y = std::make_shared<core::Var>("y");
  auto v = std::make_shared<TermMatrix>(core::makeShape({2, 1}));
  v->cells[0]->addVarMono(x, 1.0, MF_PRODUCT);
  v->cells[1]->addVarMono(y, 1.0, MF_PRODUCT);
  TermMatrixPtr coef = constants({1, 2}, {2, -3});
  coef->matmul(v);
  // The single cell holds the term 2*x + (-3)*y, printed with its signs.
  EXPECT_EQ(coef->toString(), "[[2*x -3*y]]");
}

TEST(TermMatrix, Text) {
  EXPECT_EQ(constants({2, 2}, {1, 2, 3, 4})->toString(), "[[1, 2],\n [3, 4]]");
  // With more than 50 cells, long extents are cut to their first and last three entries; 50 cells
  // print in full.
  EXPECT_EQ(counting({60})->toString(), "[ 0,  1,  2, ... 57, 58, 59]");
  EXPECT_EQ(counting({51})->toString(), "[ 0,  1,  2, ... 48, 49, 50]");
  EXPECT_EQ(counting({50})->toString().find("..."), std::string::npos);
  EXPECT_EQ(counting({0})->toString(), "[]");
  EXPECT_EQ(counting({2, 0})->toString(), "[[],\n []]");
  // A matrix with no extents prints its one cell bare.
  EXPECT_EQ(constants({}, {7})->toString(), "7");
  // A default matrix prints as empty brackets.
  EXPECT_EQ(TermMatrix().toString(), "[]");

  // 5 x 10 = 50 cells print in full.
  std::string full;
  // Builds the 5x10 text: each row in brackets, numbers below 10 padded to two characters, and
  // rows joined by ",\n ".
  for (int r = 0; r < 5; ++r) {
    full += r == 0 ? "[[" : " [";
    for (int c = 0; c < 10; ++c) full += (c ? ", " : "") + std::string(r * 10 + c < 10 ? " " : "") +
                                         std::to_string(r * 10 + c);
    full += r == 4 ? "]]" : "],\n";
  }
  EXPECT_EQ(counting({5, 10})->toString(), full);

  // 7 x 8: rows 0-2 and 4-6, columns 0-2 and 5-7.
  EXPECT_EQ(counting({7, 8})->toString(),
            "[[ 0,  1,  2, ...  5,  6,  7],\n"
            " [ 8,  9, 10, ... 13, 14, 15],\n"
            " [16, 17, 18, ... 21, 22, 23],\n"
            " ...\n"
            " [32, 33, 34, ... 37, 38, 39],\n"
            " [40, 41, 42, ... 45, 46, 47],\n"
            " [48, 49, 50, ... 53, 54, 55]]");
  // 6 x 10: an extent of 6 is never shortened.
  EXPECT_EQ(counting({6, 10})->toString(),
            "[[ 0,  1,  2, ...  7,  8,  9],\n"
            " [10, 11, 12, ... 17, 18, 19],\n"
            " [20, 21, 22, ... 27, 28, 29],\n"
            " [30, 31, 32, ... 37, 38, 39],\n"
            " [40, 41, 42, ... 47, 48, 49],\n"
            " [50, 51, 52, ... 57, 58, 59]]");
  // Three dimensions: the gap grows with the level.
  EXPECT_EQ(counting({2, 1, 2})->toString(), "[[[0, 1]],\n [[2, 3]]]");

  // A cell text above the capped width of 100 is cut to 97 characters and "...".
  const std::string name(101, 'v');
  auto m = constants({2}, {1, 2});
  m->cells[0]->addVarMono(std::make_shared<core::Var>(name), 1.0, MF_PRODUCT);
  // With the constant set to 0, the cell text is just the name.
  m->cells[0]->setConstant(0);
  ASSERT_EQ(m->cells[0]->toString(3), name);
  EXPECT_EQ(m->toString(), "[" + name.substr(0, 97) + "..., " + std::string(99, ' ') + "2]");
  // One cell alone is never cut.
  auto one = constants({1}, {0});
  one->cells[0]->addVarMono(std::make_shared<core::Var>(name), 1.0, MF_PRODUCT);
  EXPECT_EQ(one->toString(), "[" + name + "]");
}

TEST(TermMatrix, CloneAndTensorElements) {
  TermMatrixPtr m = constants({2, 2}, {1, 2, 3, 4});
  auto x = std::make_shared<core::Var>("x");
  m->cells[3]->addVarMono(x, 2.0, MF_PRODUCT);

  // cloneTermMatrix copies the shape, storageShape, cells and monomials, but the monomials still
  // point at the same variables. A null input gives null.
  TermMatrixPtr copy = core::cloneTermMatrix(m);
  EXPECT_NE(copy->shape, m->shape);
  EXPECT_NE(copy->storageShape, copy->shape);
  EXPECT_EQ(copy->toString(), m->toString());
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NE(copy->cells[i], m->cells[i]);
  EXPECT_NE(copy->cells[3]->monos().front(), m->cells[3]->monos().front());
  EXPECT_EQ(copy->cells[3]->monos().front()->factors[0], x);  // variables shared
  EXPECT_FALSE(core::cloneTermMatrix(nullptr));

  // A tensor element holds its own deep copy, and copies of it are deep too.
  core::ElemPtr e = core::makeTensorElem(m);
  EXPECT_EQ(e->kind(), core::Elem::Tensor);
  EXPECT_NE(e->getTensor(), m);
  m->cells[0]->setConstant(9);
  m->transpose();
  EXPECT_EQ(e->toString(), "[[     1,      2],\n [     3, 2*x +4]]");
  // copyElem copies the held tensor as well.
  core::ElemPtr again = core::copyElem(e);
  EXPECT_NE(again->getTensor(), e->getTensor());
  EXPECT_EQ(core::Elem::compare(*again, *e), 1);
  EXPECT_EQ(core::Elem::compare(*e, *e), 0);
  // Equal content gives equal hashes, and an element's hash is hashTerms over its cells.
  EXPECT_EQ(again->hash(), e->hash());
  EXPECT_EQ(e->hash(), core::hashTerms(e->getTensor()->cells));
  // An element holding no tensor hashes and prints without a crash.
  core::Elem empty{TermMatrixPtr()};
  EXPECT_EQ(empty.hash(), 0u);
  EXPECT_EQ(empty.toString(), "");
}

TEST(TermMatrix, TensorBlocksInBlockMatrixShape) {
  using core::List;
  // Wraps a counting matrix of the given extents in a tensor element.
  auto block = [](Dims dims) {
    return core::makeTensorElem(counting(dims));
  };
  auto list = [](std::vector<core::ElemPtr> elems, int32_t form) {
    auto l = std::make_shared<List>();
    for (const auto& e : elems) l->add(List::Elems, e);
    // Form 0 lays the elements side by side; form 1, used below, stacks lists as rows.
    l->matrixForm = form;
    return l;
  };
  // Side by side, the row counts must agree and the columns add up: 2x3 and 2x1 give 2x4. A 1-D
  // block of three counts as 1x3, and a number as 1x1.
  EXPECT_EQ(core::partitionedMatrixShape(list({block({2, 3}), block({2, 1})}, 0))->dims, (Dims{2, 4}));
  EXPECT_EQ(core::partitionedMatrixShape(list({block({3}), core::makeNumberElem(1)}, 0))->dims,
            (Dims{1, 4}));
  // Stacked: a 2 x 3 block over a row of three numbers.
  auto stacked = std::make_shared<List>();
  stacked->add(List::Lists, list({block({2, 3})}, 0));
  stacked->add(List::Lists, list({core::makeNumberElem(1), core::makeNumberElem(2),
                                  core::makeNumberElem(3)}, 0));
  stacked->matrixForm = 1;
  // Stacked, a 2x3 block over a 1x3 row gives 3x3.
  EXPECT_EQ(core::partitionedMatrixShape(stacked)->dims, (Dims{3, 3}));
  // A tensor of no extents is one cell, like a number.
  EXPECT_EQ(core::partitionedMatrixShape(list({block({}), block({1, 2})}, 0))->dims, (Dims{1, 3}));

  struct Case {
    const char* what;
    std::shared_ptr<List> l;
    std::string out;
    std::string error;
  };
  const Case failures[] = {
      {"3-D block", list({block({2, 2, 2})}, 0),
       "Partitioned-matrix combine error: dim of sub-matrix should <= 2.\n",
       "RuntimeError: Partitioned-matrix combine error."},
      {"rows differ", list({block({2, 3}), block({3, 1})}, 0),
       "Partitioned-matrix combine error: shapes are not match.\n",
       "RuntimeError: Partitioned-matrix combine error"},
      {"element holding no tensor", list({core::makeTensorElem(nullptr)}, 0),
       "Partitioned-matrix combine error: only support numeric or variable expression.\n",
       "RuntimeError: Partitioned-matrix combine error."},
  };
  // Each failure prints a reason to stdout and throws a RuntimeError. Only the text for differing
  // rows lacks the final period.
  for (const auto& c : failures) {
    testing::internal::CaptureStdout();
    const std::string error = errorText([&] { core::partitionedMatrixShape(c.l); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
