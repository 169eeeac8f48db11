/*
 * Tests subscript and attribute access on code nodes that hold numeric matrices, term matrices,
 * lists, numbers and strings, and the binding of named values in a SymbolTable. The helpers fill
 * cell k with the number k, so the value a subscript returns shows which flat storage cell it
 * read. Error cases check both the exception code and its exact message. They also check that the
 * result node still holds what it held before the call. Term subscripts are checked to return a
 * copy that can be changed without touching the matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/SymbolTable.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/model/Var.h"
#include "Core/algebra/ValueAccess.h"
#include "Core/interp/CodeNode.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Tuple.h"

#include "support/TestSupport.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using core::ElemPtr;
using core::List;
using core::ListPtr;
using core::NumericMatrix;
using core::TuplePtr;
using testsupport::N;

// Every helper starts from this empty node and then sets its value variant.
CodeNodePtr node() { return CodeNode::make(nullptr, nullptr); }

// Cell i in storage order holds i, so a read value is its flat storage index. The transposed flag
// only changes how the stored dims are viewed, not where values sit.
CodeNodePtr numericNode(std::vector<uint64_t> dims, bool transposed = false) {
  auto values = std::make_shared<std::vector<double>>(NumericMatrix::countOf(dims));
  for (std::size_t i = 0; i < values->size(); ++i) (*values)[i] = double(i);
  auto m = std::make_shared<NumericMatrix>(std::move(dims), values);
  m->transposed = transposed;
  auto n = node();
  n->value.emplace<core::NumericMatrixKind>(m);
  return n;
}

// Cell k holds the constant k; the last cell also 2 x v.
CodeNodePtr termMatrixNode(std::vector<uint64_t> dims, const core::VarPtr& v = nullptr) {
  // Only the last cell also gets 2 x v, so a test can find that cell and tell a copy of it from
  // the stored term.
  auto m = std::make_shared<core::TermMatrix>(core::makeShape(dims));
  for (std::size_t k = 0; k < m->cells.size(); ++k) m->cells[k]->setConstant(double(k));
  if (v) m->cells.back()->addVarMono(v, 2, MF_PRODUCT);
  auto n = node();
  n->value.emplace<core::TermMatrixKind>(m);
  return n;
}

// A flat list of elements, used both as a value and as the inner rows of a list of lists.
ListPtr row(const std::vector<ElemPtr>& xs) {
  auto l = std::make_shared<List>();
  l->kind = List::Elems;
  for (const auto& x : xs) l->add(List::Elems, x);
  return l;
}

CodeNodePtr listNode(ListPtr l) {
  auto n = node();
  n->value.emplace<core::ListKind>(std::move(l));
  return n;
}

// Builds the index tuple passed to accessElementOrAttribute; an empty vector gives a tuple with no
// index.
TuplePtr I(std::vector<ElemPtr> xs) { return core::Tuple::fromElems(xs); }

// Each case needs a core::Exception with exactly this code and message text. A case that returns
// normally is reported as a failure.
TEST(ValueAccess, SubscriptErrorsFollowTheMessageTable) {
  // A two-level list built once and shared by the cases that need nested rows.
  const auto rowsOfTwo = [] {
    auto l = std::make_shared<List>();
    l->kind = List::Lists;
    l->add(List::Lists, row({N(1), N(2)}));
    l->add(List::Lists, row({N(3), N(4)}));
    return listNode(l);
  }();
  struct Case {
    const char* what;
    CodeNodePtr value;
    std::string op;
    TuplePtr index;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"one index, 2 x 4", numericNode({2, 4}), "[]", I({N(1)}), core::IndexError,
       "using dimension-unmatched index to access matrix/vector."},
      {"three indices, 2 x 4", numericNode({2, 4}), "[]", I({N(0), N(0), N(0)}), core::IndexError,
       "using dimension-unmatched index to access matrix/vector."},
      {"string index", numericNode({2, 3}), "[]", I({N(0), core::makeStringElem("a")}),
       core::IndexError, "must use numeric index to access matrix/vector."},
      {"1.5", numericNode({2, 3}), "[]", I({N(0), N(1.5)}), core::IndexError,
       "matrix/vector index should be non-negative integers."},
      {"-1", numericNode({2, 3}), "[]", I({N(-1), N(0)}), core::IndexError,
       "matrix/vector index should be non-negative integers."},
      {"2147483648", numericNode({2, 3}), "[]", I({N(0), N(2147483648.0)}), core::IndexError,
       "matrix/vector index should be non-negative integers."},
      {"(0,5) in 2 x 3", numericNode({2, 3}), "[]", I({N(0), N(5)}), core::IndexError,
       "matrix/vector index out-of-bound."},
      {"(2,0) in 2 x 3", numericNode({2, 3}), "[]", I({N(2), N(0)}), core::IndexError,
       "matrix/vector index out-of-bound."},
      {"4 in a vector of 4", numericNode({4}), "[]", I({N(4)}), core::IndexError,
       "matrix/vector index out-of-bound."},
      {"element list (0,0)", listNode(row({N(1), N(2)})), "[]", I({N(0), N(0)}), core::TypeError,
       "not find element when call []"},
      {"name in a list", listNode(row({core::makeNameElem("n")})), "[]", I({N(0)}),
       core::TypeError, "only support number/string/list when call []"},
      {"member of a list", rowsOfTwo, ".", I({N(0)}), core::NotImplementedError,
       "do not support getting member's attribute in this version."},
      {"a number", [] { auto n = node(); n->setNumber(1); return n; }(), "[]", I({N(0)}),
       core::TypeError, "the subscript [0] reads a value that has no index"},
      {"a text", [] { auto n = node(); n->setString("t"); return n; }(), "[]",
       I({core::makeStringElem("a"), N(2)}), core::TypeError,
       "the subscript [\"a\", 2] reads a value that has no index"},
      {"no index", numericNode({2, 3}), "[]", I({}), core::RuntimeError,
       "get member's attribute error."},
      {"term matrix, one index, 2 x 3", termMatrixNode({2, 3}), "[]", I({N(1)}), core::IndexError,
       "using dimension-unmatched index to access matrix/vector."},
      {"term matrix, string index", termMatrixNode({2, 3}), "[]",
       I({N(0), core::makeStringElem("a")}), core::IndexError,
       "must use numeric index to access matrix/vector."},
      {"term matrix, -1", termMatrixNode({2, 3}), "[]", I({N(0), N(-1)}), core::IndexError,
       "matrix/vector index should be non-negative integers."},
      {"term matrix (0,5) in 2 x 3", termMatrixNode({2, 3}), "[]", I({N(0), N(5)}),
       core::IndexError, "matrix/vector index out-of-bound."},
      {"no index tuple", rowsOfTwo, "[]", nullptr, core::RuntimeError,
       "get member's attribute error."},
  };
  for (const auto& c : cases) {
    // The result is set to "before" so that, after the throw, the last check can prove a failed
    // access wrote nothing into it.
    auto result = node();
    result->setString("before");
    try {
      core::accessElementOrAttribute(*c.value, c.op, c.index, *result);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), c.code) << c.what;
      EXPECT_EQ(e.message(), c.message) << c.what;
    }
    EXPECT_EQ(result->getString(), "before") << c.what;
  }
}

// Reads one number through "[]". This is only valid when the read cell is numeric, because
// getNumber is called on the result.
double subscript(const CodeNodePtr& value, const TuplePtr& index) {
  auto result = node();
  core::accessElementOrAttribute(*value, "[]", index, *result);
  return result->getNumber();
}

TEST(ValueAccess, NumericMatrixSubscripts) {
  // Storage is row-major, so (1, 2) in 2 x 3 is flat cell 1*3 + 2 = 5, which holds 5.
  EXPECT_EQ(subscript(numericNode({2, 3}), I({N(1), N(2)})), 5);
  EXPECT_EQ(subscript(numericNode({1, 4}), I({N(3)})), 3);   // a row vector takes one index
  EXPECT_EQ(subscript(numericNode({4}), I({N(3)})), 3);
  // Stored 2 x 3, seen 3 x 2: (2, 1) is stored (1, 2).
  EXPECT_EQ(subscript(numericNode({2, 3}, true), I({N(2), N(1)})), 5);
  // Stored as a column, seen as a row: one index runs along it.
  EXPECT_EQ(subscript(numericNode({4, 1}, true), I({N(2)})), 2);
  // A NaN held in the matrix is a value, not a miss.
  auto withNan = numericNode({2});
  // Overwrites flat cell 1, so reading index 1 must return the NaN rather than fail.
  std::get<core::NumericMatrixKind>(withNan->value)->set(1, std::nan(""));
  EXPECT_TRUE(std::isnan(subscript(withNan, I({N(1)}))));
}

// Cell (0, 1) of a 2 x 3 matrix is flat cell 1, so its constant is 1. Cell (1, 2) is the last
// cell, 5 + 2 v, so the subscript returns a term and not a number.
TEST(ValueAccess, TermMatrixSubscripts) {
  auto v = std::make_shared<core::Var>("v");
  auto value = termMatrixNode({2, 3}, v);
  EXPECT_EQ(subscript(value, I({N(0), N(1)})), 1);
  EXPECT_EQ(subscript(termMatrixNode({1, 4}), I({N(3)})), 3);
  auto result = node();
  core::accessElementOrAttribute(*value, "[]", I({N(1), N(2)}), *result);
  ASSERT_EQ(result->kind(), core::TermKind);
  core::TermPtr copy = std::get<core::TermKind>(result->value);
  EXPECT_EQ(copy->toString(3), "2*v +5");
  // Scaling the returned term by 3 leaves the stored last cell printing "2*v +5", which shows the
  // result is a separate term.
  copy->scale(3);
  const auto& m = std::get<core::TermMatrixKind>(value->value);
  EXPECT_EQ(m->cells.back()->toString(3), "2*v +5");
}

// Two indices go into the inner list and return its number or string. One index returns the inner
// list itself, the same pointer. Index 2 past the two rows throws std::out_of_range, not a
// core::Exception.
TEST(ValueAccess, ListSubscripts) {
  auto inner = row({N(3), core::makeStringElem("s")});
  auto l = std::make_shared<List>();
  l->kind = List::Lists;
  l->add(List::Lists, row({N(1), N(2)}));
  l->add(List::Lists, inner);
  auto value = listNode(l);
  auto result = node();
  core::accessElementOrAttribute(*value, "[]", I({N(1), N(0)}), *result);
  EXPECT_EQ(result->getNumber(), 3);
  core::accessElementOrAttribute(*value, "[]", I({N(1), N(1)}), *result);
  EXPECT_EQ(result->getString(), "s");
  core::accessElementOrAttribute(*value, "[]", I({N(1)}), *result);
  ASSERT_EQ(result->kind(), core::ListKind);
  EXPECT_EQ(std::get<core::ListKind>(result->value), inner);
  EXPECT_THROW(core::accessElementOrAttribute(*value, "[]", I({N(2)}), *result), std::out_of_range);
}

// "row" and "col" report the viewed shape. A one-dimension vector of n reads as 1 x n, and the
// transposed 2 x 3 reads as 3 x 2.
TEST(ValueAccess, MatrixAttributes) {
  struct Case {
    const char* what;
    CodeNodePtr value;
    double row, col;
  };
  const Case cases[] = {
      {"numeric vector of 5", numericNode({5}), 1, 5},
      {"numeric 2 x 3", numericNode({2, 3}), 2, 3},
      {"numeric 2 x 3 transposed", numericNode({2, 3}, true), 3, 2},
      {"term 2 x 3", termMatrixNode({2, 3}), 2, 3},
      {"term vector of 4", termMatrixNode({4}), 1, 4},
  };
  for (const auto& c : cases) {
    auto result = node();
    core::matrixAttribute(*c.value, "row", *result);
    EXPECT_EQ(result->getNumber(), c.row) << c.what;
    core::matrixAttribute(*c.value, "col", *result);
    EXPECT_EQ(result->getNumber(), c.col) << c.what;
  }
  // "shape" is not a supported attribute. The numeric message ends with a period, the term matrix
  // message has none, and a plain number gets "unsupported operation".
  struct Bad {
    CodeNodePtr value;
    const char* message;
  };
  auto number = node();
  number->setNumber(1);
  const Bad bad[] = {
      {numericNode({2, 3}), "unsupported attribute."},
      {termMatrixNode({2, 3}), "unsupported attribute"},
      {number, "unsupported operation"},
  };
  for (const auto& b : bad) {
    auto result = node();
    try {
      core::matrixAttribute(*b.value, "shape", *result);
      ADD_FAILURE() << b.message;
    } catch (const core::Exception& e) {
      EXPECT_EQ(e.code(), core::RuntimeError);
      EXPECT_EQ(e.message(), b.message);
    }
    // On every failure the result node stays uninitialized.
    EXPECT_EQ(result->kind(), core::UninitializedKind);
  }
}

// A new table has a single scope and current scope 0. Looking up an unbound name gives a null
// value reported in scope 0.
TEST(NamedValues, BindReplaceAndLookUpInScopeZero) {
  core::SymbolTable table;
  EXPECT_EQ(table.scopeCount(), 1u);
  EXPECT_EQ(table.currentScope(), 0);
  auto missing = table.findNamedValue("a");
  EXPECT_FALSE(missing.value);
  EXPECT_EQ(missing.scope, 0);

  auto first = node(), second = node();
  EXPECT_TRUE(table.assignNamedValue("a", first));
  EXPECT_EQ(table.findNamedValue("a").value, first);
  // Binding the same name again also returns true and replaces the earlier node; it does not add a
  // second entry.
  EXPECT_TRUE(table.assignNamedValue("a", second));
  EXPECT_EQ(table.findNamedValue("a").value, second);
  EXPECT_EQ(table.findNamedValue("a").scope, 0);
  // A name read from a larger buffer ends at its NUL.
  const char text[] = "a\0bc";
  // The view is four bytes long, but the lookup stops at the NUL and finds "a".
  EXPECT_EQ(table.findNamedValue(std::string_view(text, 4)).value, second);
  // "ab" is not bound, so matching is exact and not by prefix.
  EXPECT_FALSE(table.findNamedValue("ab").value);
}

}  // namespace
