/*
 * Tests core::List, a container whose items are elements, tuples, nested lists or entries, each
 * paired with a kind code in itemKinds that printing and flattening read by position. Helpers
 * build rows of numbers and lists of rows carrying a matrixForm value. The cases cover the
 * builders, cursors over mixed items, position lookup with at(), subList and shape, flatten, text
 * output, and partitionedMatrixShape. That last function prints a line to stdout and then throws a
 * RuntimeError when blocks cannot be combined.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/Shape.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Tuple.h"

#include "support/TestSupport.h"

namespace {

using core::ElemPtr;
using core::List;
using core::ListPtr;
using core::TuplePtr;
using testsupport::N;
using testsupport::S;

// Builds a position tuple from number elements, so at() can be given fractional, negative or huge
// positions.
TuplePtr I(std::vector<double> positions) {
  std::vector<ElemPtr> elems;
  for (double p : positions) elems.push_back(N(p));
  return core::Tuple::fromElems(elems);
}

// A list of number elements.
ListPtr row(std::vector<double> xs) {
  auto l = std::make_shared<List>();
  l->kind = List::Elems;
  for (double x : xs) l->add(List::Elems, N(x));
  return l;
}

// A list of nested lists with the given matrix form.
ListPtr rows(std::vector<ListPtr> items, int32_t form = 0) {
  auto l = std::make_shared<List>();
  l->kind = List::Lists;
  for (const auto& r : items) l->add(List::Lists, r);
  l->matrixForm = form;
  return l;
}

// Throws std::bad_variant_access if the item does not hold an element.
double numberOf(const List::Item& item) { return std::get<List::Elems>(item)->getNumber(); }

// Reproduces the message that libstdc++'s std::vector::at puts into std::out_of_range, so the
// tests can check which index and size reached the vector.
std::string rangeText(std::size_t n, std::size_t size) {
  return "vector::_M_range_check: __n (which is " + std::to_string(n) +
         ") >= this->size() (which is " + std::to_string(size) + ")";
}

template <class F>
std::string outOfRangeText(F f) {
  // Returns the out_of_range text, or "no exception" when the call returns normally; other
  // exception types pass through to the test.
  try {
    f();
  } catch (const std::out_of_range& e) {
    return e.what();
  }
  return "no exception";
}

TEST(List, BuildersAndChanges) {
  ElemPtr e = N(1);
  auto l = List::fromElem(e);
  // getNumber returns a writable reference, yet changing the original after fromElem must not
  // reach the list.
  e->getNumber() = 2;  // the list holds a copy
  EXPECT_EQ(l->kind, List::Elems);
  EXPECT_EQ(numberOf((*l)[0]), 1);

  TuplePtr t = I({1, 2});
  auto lt = List::fromTuple(t);
  EXPECT_TRUE(lt->isTupleList());
  const TuplePtr& held = std::get<List::Tuples>((*lt)[0]);
  // fromTuple stores a new tuple object, but the element pointers inside it are the same ones.
  EXPECT_NE(held, t);                            // a new tuple
  EXPECT_EQ(held->elems()[0], t->elems()[0]);    // over the same elements
  EXPECT_EQ(lt->toString(), "[1, 2]");

  auto nested = List::fromList(l);
  EXPECT_TRUE(nested->isListList());
  EXPECT_EQ(std::get<List::Lists>((*nested)[0]), l);

  // reverse turns items and item kinds together.
  auto mixed = List::fromElem(N(7));
  mixed->add(List::Lists, row({8, 9}));
  // Kind code 1 marks an element item and 4 a list item. reverse must swap both vectors, or
  // toString would read each item with the wrong kind.
  ASSERT_EQ(mixed->itemKinds, (std::vector<int32_t>{1, 4}));
  mixed->reverse();
  EXPECT_EQ(mixed->itemKinds, (std::vector<int32_t>{4, 1}));
  // Variant index 4 is the nested-list alternative.
  EXPECT_EQ((*mixed)[0].index(), 4u);
  EXPECT_EQ(numberOf((*mixed)[1]), 7);

  // Appending through the item vector needs pushKind to stay printable.
  auto direct = std::make_shared<List>();
  // push_back alone leaves itemKinds shorter than the items. toString reads itemKinds by position,
  // and FlattenKeepsItemKindsSoItPrints shows an empty itemKinds ending in out_of_range.
  direct->push_back(N(3));
  direct->pushKind(List::Elems);
  EXPECT_EQ(direct->toString(), "3");
}

TEST(List, CursorsRunToTheEndAndStay) {
  auto l = row({1, 2, 3});
  List::Cursor c = l->cbegin();
  // nextTuple returns false on an element item but still advances, so three calls reach cend.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(l->nextTuple(c));
  EXPECT_EQ(c, l->cend());
  // At the end, nextItem yields an empty item (index 0) and leaves the cursor at cend.
  EXPECT_EQ(l->nextItem(c).index(), 0u);
  EXPECT_EQ(c, l->cend());

  auto m = List::fromElem(N(1));
  m->add(List::Tuples, I({2}));
  m->add(List::Lists, row({3}));
  List::Cursor d = m->cbegin();
  EXPECT_TRUE(m->nextElem(d));
  EXPECT_TRUE(m->nextTuple(d));
  EXPECT_FALSE(m->nextEntry(d));  // a list item: empty, but the cursor moves on
  EXPECT_FALSE(m->nextList(d));   // at the end
}

TEST(List, IndexingByPositions) {
  auto single = rows({row({10, 11, 12})}, 2);  // one bracketed row
  auto matrix = rows({row({1, 2}), row({3, 4})}, 1);
  auto flat = row({5, 6, 7});

  // An empty position tuple, or nullptr, addresses no item: the result is the list's own kind with
  // an empty item.
  auto [k0, none] = matrix->at(I({}));
  EXPECT_EQ(k0, List::Lists);
  EXPECT_EQ(none.index(), 0u);
  EXPECT_EQ(matrix->at(nullptr).first, List::Lists);

  // With matrixForm 2, a single position reaches into the one row, so [1] gives the element 11
  // rather than a row.
  auto [k1, inRow] = single->at(I({1}));
  EXPECT_EQ(k1, List::Elems);
  EXPECT_EQ(numberOf(inRow), 11);

  auto [k2, cell] = matrix->at(I({1, 0}));
  EXPECT_EQ(k2, List::Elems);
  EXPECT_EQ(numberOf(cell), 3);

  // With matrixForm 1, a single position stops at a row and returns it as a list.
  auto [k3, r] = matrix->at(I({1}));
  EXPECT_EQ(k3, List::Lists);
  EXPECT_EQ(std::get<List::Lists>(r)->toString(), "3 4");

  // A position beyond the last level yields NoKind and an empty item instead of an error.
  auto [k4, past] = flat->at(I({1, 0}));
  EXPECT_EQ(k4, List::NoKind);
  EXPECT_EQ(past.index(), 0u);

  // Only positions that name no item throw; the two cases below show the message vector::at
  // produces.
  EXPECT_EQ(numberOf(flat->at(I({2.9})).second), 7);  // truncated toward zero
  // -1 arrives at vector::at as SIZE_MAX. 3 equals the size and is rejected as well.
  EXPECT_EQ(outOfRangeText([&] { flat->at(I({-1})); }), rangeText(SIZE_MAX, 3));
  EXPECT_EQ(outOfRangeText([&] { flat->at(I({3})); }), rangeText(3, 3));
  EXPECT_THROW(flat->at(I({1e30})), std::out_of_range);
  // A string cannot serve as a position, and reading it as a number throws bad_variant_access.
  EXPECT_THROW(flat->at(core::Tuple::fromElems({S("a")})), std::bad_variant_access);
  // A level of lists whose item is no list.
  auto broken = rows({row({1})});
  broken->add(List::Lists, N(2));
  EXPECT_THROW(broken->at(I({1, 0})), std::bad_variant_access);
}

TEST(List, SubListAndShape) {
  // On a one-element list, subList(0) yields an empty pointer because the item is no list. On an
  // empty list the range check throws first.
  EXPECT_FALSE(List::fromElem(N(1))->subList(0));
  auto emptyElems = std::make_shared<List>();
  emptyElems->kind = List::Elems;
  EXPECT_EQ(outOfRangeText([&] { emptyElems->subList(0); }), rangeText(0, 0));
  auto m = rows({row({1, 2, 3}), row({4, 5, 6})});
  EXPECT_EQ(m->subList(1)->toString(), "4 5 6");
  EXPECT_THROW(m->subList(2), std::out_of_range);

  // An element list's shape is its length, so an empty one gives {0}.
  EXPECT_EQ(emptyElems->shape(), std::vector<uint64_t>{0});
  EXPECT_EQ(row({1, 2, 3, 4, 5})->shape(), std::vector<uint64_t>{5});
  EXPECT_EQ(m->shape(), (std::vector<uint64_t>{2, 3}));
  auto emptyLists = std::make_shared<List>();
  emptyLists->kind = List::Lists;
  // A list of lists reads its first item for the second dimension, so an empty one throws instead
  // of giving a shape.
  EXPECT_EQ(outOfRangeText([&] { emptyLists->shape(); }), rangeText(0, 0));
  // The second dimension comes from the first row only: rows of 0 and 1 items give {2, 0}.
  EXPECT_EQ(rows({emptyElems, row({1})})->shape(), (std::vector<uint64_t>{2, 0}));
}

TEST(List, FlattenKeepsItemKindsSoItPrints) {
  auto m = rows({row({1, 2}), row({3, 4})}, 1);
  auto f = m->flatten();
  EXPECT_EQ(f->kind, List::Elems);
  EXPECT_EQ(f->size(), 4u);
  // The result carries one kind code per item so it can be printed, and its matrixForm is 0.
  EXPECT_EQ(f->itemKinds, (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(f->matrixForm, 0);
  EXPECT_EQ(f->toString(), "1 2 3 4");
  // The items compare equal because they hold the same element pointer.
  EXPECT_EQ((*f)[2], (*m->subList(1))[0]);  // items are shared, not copied

  auto flat = row({5, 6});
  auto g = flat->flatten();
  // A flat element list yields a result whose kind stays NoKind, though its items still print.
  EXPECT_EQ(g->kind, List::NoKind);
  EXPECT_EQ(g->toString(), "5 6");

  // Deeper nesting and mixed leaves.
  auto deep = rows({rows({row({1}), row({2})}), List::fromTuple(I({3, 4}))});
  auto h = deep->flatten();
  EXPECT_EQ(h->kind, List::Elems);
  // The inner tuple list contributes one tuple item, kind code 2, which prints in brackets.
  EXPECT_EQ(h->itemKinds, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(h->toString(), "1 2 [3, 4]");

  auto bad = row({1});
  // 9 is no valid kind code, and both flatten and toString reject it with core::Exception.
  bad->itemKinds[0] = 9;
  EXPECT_THROW(bad->flatten(), core::Exception);
  EXPECT_THROW(bad->toString(), core::Exception);
  bad->itemKinds.clear();
  EXPECT_THROW(bad->toString(), std::out_of_range);
}

TEST(List, Text) {
  EXPECT_EQ(List().toString(), "");
  EXPECT_EQ(row({1, 2, 3})->toString(), "1 2 3");
  // The rows of a list of lists are joined by " ;".
  EXPECT_EQ(rows({row({1, 2}), row({3, 4})})->toString(), "1 2 ;3 4");
  auto s = List::fromElem(S("a b"));
  s->add(List::Elems, N(2.5));
  EXPECT_EQ(s->toString(), "a b 2.5");
  // Passing true quotes string elements; inside a tuple the same flag leaves them bare.
  EXPECT_EQ(s->toString(true), "\"a b\" 2.5");
  auto t = List::fromTuple(core::Tuple::fromElems({S("x"), N(1)}));
  EXPECT_EQ(t->toString(true), "[x, 1]");
  // An item that does not hold what its kind says.
  auto wrong = List::fromElem(N(1));
  wrong->itemKinds[0] = List::Tuples;
  EXPECT_THROW(wrong->toString(), std::bad_variant_access);
}

// Holds both outputs of a failing partitionedMatrixShape: what it wrote to stdout and the
// exception text.
struct CombineFailure {
  std::string stdoutText;
  std::string what;
};

// Stdout is captured around the call and returned in every path; what reads "no exception" if the
// call succeeds.
CombineFailure combineFailure(const List& l) {
  testing::internal::CaptureStdout();
  try {
    core::partitionedMatrixShape(l);
  } catch (const core::Exception& e) {
    return {testing::internal::GetCapturedStdout(), e.what()};
  }
  return {testing::internal::GetCapturedStdout(), "no exception"};
}

TEST(List, PartitionedMatrixShape) {
  auto dims = [](const ListPtr& l) { return core::partitionedMatrixShape(l)->dims; };
  using D = std::vector<uint64_t>;
  // dims are rows by columns. A form-2 list holding one row gives {1, 3}, and an empty list gives
  // {0, 0}.
  EXPECT_EQ(dims(rows({row({1, 2}), row({3, 4})}, 1)), (D{2, 2}));
  EXPECT_EQ(dims(rows({row({1, 2, 3})}, 2)), (D{1, 3}));
  EXPECT_EQ(dims(std::make_shared<List>()), (D{0, 0}));
  // Blocks side by side: [[1 2; 3 4], [5; 6]] is 2 x 3.
  auto left = rows({row({1, 2}), row({3, 4})}, 1);
  auto right = rows({row({5}), row({6})}, 1);
  // Form 0 sets blocks side by side, so row counts must match and columns add up: 2 + 1 = 3.
  EXPECT_EQ(dims(rows({left, right}, 0)), (D{2, 3}));
  // Stacked blocks: [[1 2; 3 4]; [5 6]] is 3 x 2.
  EXPECT_EQ(dims(rows({left, row({5, 6})}, 1)), (D{3, 2}));

  const std::string mismatch = "Partitioned-matrix combine error: shapes are not match.\n";
  const std::string unsupported =
      "Partitioned-matrix combine error: only support numeric or variable expression.\n";
  struct Case {
    const char* name;
    ListPtr list;
    std::string out;
    std::string what;
  };
  auto withString = row({1});
  withString->add(List::Elems, S("a"));
  auto withTuple = row({1});
  withTuple->add(List::Tuples, I({2}));
  // Shape mismatches and non-numeric items print different stdout lines. Their exception texts
  // differ only by a final period, and a failure inside a nested row surfaces unchanged.
  const Case cases[] = {
      {"rows of 2 and 3", rows({row({1, 2}), row({1, 2, 3})}, 1), mismatch,
       "RuntimeError: Partitioned-matrix combine error"},
      {"2-row block beside a number", rows({left, row({7})}, 0), mismatch,
       "RuntimeError: Partitioned-matrix combine error"},
      {"2-row block beside 1-row block", rows({left, rows({row({7, 8})}, 1)}, 0), mismatch,
       "RuntimeError: Partitioned-matrix combine error"},
      {"string element", withString, unsupported, "RuntimeError: Partitioned-matrix combine error."},
      {"tuple item", withTuple, unsupported, "RuntimeError: Partitioned-matrix combine error."},
      {"nested failure", rows({row({1}), withString}, 1), unsupported,
       "RuntimeError: Partitioned-matrix combine error."},
  };
  for (const auto& c : cases) {
    const CombineFailure f = combineFailure(*c.list);
    EXPECT_EQ(f.stdoutText, c.out) << c.name;
    EXPECT_EQ(f.what, c.what) << c.name;
  }
}

}  // namespace
