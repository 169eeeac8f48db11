// Tuples, element, tuple and entry lists, subsets and power sets, and the
// element routines the list arithmetic uses.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetIterator.h"
#include "Core/values/SetRange.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using testsupport::N;
using testsupport::T;

// Hand-built trees with sets and element lists.
struct Trees : testsupport::TreeBuilder {
  // The error of evaluating the node, without its position.
  static std::string failure(const CodeNodePtr& n) {
    // Evaluates the node and returns only the "Kind: text" line of the error it raises.
    return testsupport::errorMessage([&] { n->eval(); });
  }
};

// "index: set" for every entry of a list of entries.
std::vector<std::string> entryTexts(const core::List& list) {
  std::vector<std::string> texts;
  // std::get throws std::bad_variant_access if an item is not an entry, so these helpers assume a
  // list built from entries.
  for (const auto& item : list) texts.push_back(std::get<core::List::Entries>(item)->toString(2));
  return texts;
}

TEST(Tuples, FromText) {
  core::Workspace ws("m");
  // Parentheses around one value give a plain number, (1), while angle brackets give a one-tuple,
  // <1>. Both () and <> give the empty tuple, and a tuple can mix numbers and strings.
  ws.eval("a = (1, 2); b = (1); c = <1>; d = (); e = <>; f = <1, \"x\">;");
  const auto tuple = [&](const char* name) {
    // std::get throws if the named value is not a tuple, so a wrong classification fails here and
    // not at the size check.
    return std::get<core::TupleKind>(ws.parser().findNamedValue(name).value->value);
  };
  EXPECT_EQ(tuple("a")->toString(0, true), "[1, 2]");
  EXPECT_EQ(ws.parser().findNamedValue("b").value->getNumber(), 1);
  EXPECT_EQ(tuple("c")->size(), 1);
  EXPECT_EQ(tuple("d")->size(), 0);
  EXPECT_EQ(tuple("e")->size(), 0);
  EXPECT_EQ(tuple("f")->toString(0, true), "[1, \"x\"]");
}

TEST(Tuples, CopyElementsAndRefuseNestedLists) {
  Trees t;
  CodeNodePtr list = t.elemList({t.number(1), t.number(2)});
  const core::ListPtr items = std::get<core::ListKind>(list->eval()->value);
  CodeNodePtr tuple = t.node(core::i_tuple_new, {list});
  const core::TuplePtr first = std::get<core::TupleKind>(tuple->eval()->value);
  EXPECT_EQ(first->toString(), "[1, 2]");
  // The tuple's elements are its own: changing them leaves the list alone.
  first->get(0)->getNumber() = 5;
  EXPECT_EQ(std::get<core::List::Elems>((*items)[0])->getNumber(), 1);

  // A matrix literal as a component is a nested list, which no tuple holds.
  CodeNodePtr row = t.node(core::i_elem_list_new, {t.number(3)});
  // rowMark set on the inner list node makes it a row, so the outer list holds a sub-list where
  // the tuple expects an element.
  row->rowMark = 1;
  CodeNodePtr nested = t.node(core::i_tuple_new, {t.elemList({t.number(1), row})});
  EXPECT_EQ(t.failure(nested), "TypeError: unsupported type");

  // Combining shares the elements of both tuples, in order.
  CodeNodePtr a = t.node(core::i_nop);
  a->value.emplace<core::TupleKind>(T({N(1)}));
  CodeNodePtr b = t.node(core::i_nop);
  b->value.emplace<core::TupleKind>(T({N(2), N(3)}));
  CodeNodePtr both = t.node(core::i_tuple_combine, {a, b});
  const core::TuplePtr combined = std::get<core::TupleKind>(both->eval()->value);
  EXPECT_EQ(combined->toString(), "[1, 2, 3]");
  // Pointer equality shows that combining shares b's element objects instead of copying them,
  // unlike i_tuple_new above.
  EXPECT_EQ(combined->get(1), std::get<core::TupleKind>(b->value)->get(0));
}

TEST(Lists, MatrixLiteralsKeepTheirRows) {
  core::Workspace ws("m");
  // A literal with ";" separators gets matrixForm 1, one sub-list per row, and each row has
  // matrixForm 0. A single row without ";" gets matrixForm 2 and is held as one sub-list of all
  // its items.
  ws.eval("two = [1, 2; 3, 4]; one = [1, 2, 3];");
  const auto list = [&](const char* name) {
    return std::get<core::ListKind>(ws.parser().findNamedValue(name).value->value);
  };
  const core::ListPtr two = list("two");
  EXPECT_EQ(two->matrixForm, 1);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_TRUE(two->isListList());
  EXPECT_EQ(two->subList(1)->toString(), "3 4");
  EXPECT_EQ(two->subList(1)->matrixForm, 0);
  const core::ListPtr one = list("one");
  EXPECT_EQ(one->matrixForm, 2);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->subList(0)->toString(), "1 2 3");
}

TEST(Lists, ChainsTakeAListOperandFirstAndRefuseOtherValues) {
  Trees t;
  // The bottom of a chain that is no list start contributes its items
  // first, in their order.
  CodeNodePtr leading = t.node(core::i_nop);
  auto items = std::make_shared<core::List>();
  items->add(core::List::Elems, N(10));
  items->add(core::List::Elems, N(20));
  // The leading node already holds a List value and is not an i_elem_list_new node. The chain
  // add(add(leading, 1), 2) therefore has to take over its items before appending 1 and 2.
  leading->setList(items);
  CodeNodePtr chain = t.node(core::i_elem_list_add,
                             {t.node(core::i_elem_list_add, {leading, t.number(1)}), t.number(2)});
  EXPECT_EQ(std::get<core::ListKind>(chain->eval()->value)->toString(), "10 20 1 2");

  // Values of other kinds are no list items.
  CodeNodePtr tuple = t.node(core::i_tuple_empty);
  // An empty tuple is refused both as the first item of a list and as a later one.
  EXPECT_EQ(t.failure(t.node(core::i_elem_list_new, {tuple})), "TypeError: unsupported type");
  EXPECT_EQ(t.failure(t.elemList({t.number(1), tuple})), "TypeError: unsupported type");

  // Tuple and entry lists flatten the same way.
  const auto tupleOf = [&](double x) {
    CodeNodePtr n = t.node(core::i_nop);
    n->value.emplace<core::TupleKind>(T({N(x)}));
    return n;
  };
  CodeNodePtr tuples = t.node(core::i_tuple_list_new, {tupleOf(1)});
  // This builds the left-deep chain add(add(new(<1>), <2>), <3>), which evaluates to the flat list
  // "1 2 3".
  for (double x : {2.0, 3.0}) tuples = t.node(core::i_tuple_list_add, {tuples, tupleOf(x)});
  EXPECT_EQ(std::get<core::ListKind>(tuples->eval()->value)->toString(), "1 2 3");
  const auto entryOf = [&](double index, CodeNodePtr value) {
    CodeNodePtr idx = tupleOf(index);
    return t.node(core::i_entry, {idx, std::move(value)});
  };
  CodeNodePtr entries = t.node(core::i_entry_list_new, {entryOf(1, t.number(5))});
  entries = t.node(core::i_entry_list_add, {entries, entryOf(2, t.p().makeStringNode("s"))});
  EXPECT_EQ(entryTexts(*std::get<core::ListKind>(entries->eval()->value)),
            (std::vector<std::string>{"1: 5", "2: \"s\""}));
  // An entry of a bare name or of another kind of value.
  EXPECT_EQ(t.failure(entryOf(1, t.p().makeNameNode("k"))), "NameError: unknown symbol 'k'");
  EXPECT_EQ(t.failure(entryOf(1, t.node(core::i_tuple_empty))), "TypeError: unsupported type");
}

TEST(Lists, TenThousandItemsInSourceOrderOnASmallStack) {
  Trees t;
  std::vector<CodeNodePtr> values;
  for (int i = 0; i < 10000; ++i) values.push_back(t.number(i));
  CodeNodePtr list = t.elemList(values);
  // 256 << 10 is 262144 bytes. Evaluating a list of 10000 items and releasing it both run inside
  // that stack, so neither may use a stack frame per item.
  testsupport::runWithStack(256 << 10, [&] {
    const core::ListPtr result = std::get<core::ListKind>(list->eval()->value);
    ASSERT_EQ(result->size(), 10000u);
    // Steps of 999 check 11 positions, 0 through 9990, so the source order is checked across the
    // whole list.
    for (int i = 0; i < 10000; i += 999)
      EXPECT_EQ(std::get<core::List::Elems>((*result)[i])->getNumber(), i);
    // The release happens inside the lambda so that it also runs on the small stack. std::move
    // leaves list empty, so it holds no references after the release.
    core::releaseCodeTree(std::move(list));
  });
}

TEST(Subsets, NumberedInOrderWithTheirRangeChecks) {
  Trees t;
  const auto three = [] { return std::make_shared<core::SetRange>(1, 3, 1); };
  const auto subsets = [&](core::SetPtr s, double k1, double k2) {
    // The children are the set, the smallest size k1 and the largest size k2. A k2 of -1 keeps
    // only subsets of size k1, as the first expectation shows.
    return t.node(core::i_entry_list_subsets, {t.set(std::move(s)), t.number(k1), t.number(k2)});
  };
  const auto texts = [&](const CodeNodePtr& n) {
    return entryTexts(*std::get<core::ListKind>(n->eval()->value));
  };
  // Entries are numbered from 0. With sizes 1 to 2 over {1, 2, 3}, the three singletons come
  // first, then the pairs. Each subset is listed with its larger member first, for example {2, 1}.
  EXPECT_EQ(texts(subsets(three(), 2, -1)),
            (std::vector<std::string>{"0: List: |1|{2, 1}", "1: List: |1|{3, 1}",
                                      "2: List: |1|{3, 2}"}));
  EXPECT_EQ(texts(subsets(three(), 1, 2)),
            (std::vector<std::string>{"0: List: |1|{1}", "1: List: |1|{2}", "2: List: |1|{3}",
                                      "3: List: |1|{2, 1}", "4: List: |1|{3, 1}",
                                      "5: List: |1|{3, 2}"}));
  const struct {
    core::SetPtr set;
    double k1, k2;
    const char* error;
  } refused[] = {
      {three(), 4, -1, "RuntimeError: illegal size for subsets 4, should be between 1 and 3"},
      {three(), 1, 5, "RuntimeError: illegal size for subsets 5, should be between 1 and 3"},
      {three(), 0, 2, "RuntimeError: illegal size for subsets 0, should be between 1 and 2"},
      {three(), 2, 1, "RuntimeError: illegal size for subsets 2, should be between 1 and 1"},
      {three(), 1.5, -1, "ValueError: size for subsets 1.5 is too big or not an integer"},
      {three(), 1, 3e9, "ValueError: size for subsets 3000000000 is too big or not an integer"},
      {std::make_shared<core::SetEmpty>(1), 1, -1,
       "ValueError: tried to build subsets of empty set"},
      // C(60, 10) subsets would be built.
      {std::make_shared<core::SetRange>(1, 60, 1), 10, -1, "ValueError: too many subsets: 75394027566"},
      {std::make_shared<core::SetRange>(1, 2000000, 1), 1, 2000000,
       "ValueError: too many subsets: inf"},
  };
  for (const auto& r : refused)
    EXPECT_EQ(t.failure(subsets(r.set, r.k1, r.k2)), r.error) << r.k1 << " " << r.k2;
}

TEST(Subsets, PowerSets) {
  Trees t;
  CodeNodePtr power = t.node(core::i_entry_list_powerset,
                             {t.set(std::make_shared<core::SetRange>(1, 3, 1))});
  const std::vector<std::string> texts = entryTexts(*std::get<core::ListKind>(power->eval()->value));
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0], "0: Empty: |1|{}");
  EXPECT_EQ(texts[7], "7: List: |1|{3, 2, 1}");
  const auto refused = [&](core::SetPtr s) {
    return t.failure(t.node(core::i_entry_list_powerset, {t.set(std::move(s))}));
  };
  // 2^25 = 33554432 is already refused, and 2^100 is reported as 1.26765e+30.
  EXPECT_EQ(refused(std::make_shared<core::SetRange>(1, 25, 1)),
            "ValueError: too many subsets: 33554432");
  EXPECT_EQ(refused(std::make_shared<core::SetRange>(1, 100, 1)),
            "ValueError: too many subsets: 1.26765e+30");
  // An empty set is refused here with a RuntimeError, while subsets of an empty set give a
  // ValueError.
  EXPECT_EQ(refused(std::make_shared<core::SetEmpty>(1)),
            "RuntimeError: tried to build power-set of empty set");
}

TEST(ElemRoutines, ArithmeticOfNumberElements) {
  EXPECT_EQ(core::addElems(N(3), N(5))->getNumber(), 8);
  EXPECT_EQ(core::subtractElems(N(3), N(5))->getNumber(), -2);
  EXPECT_EQ(core::multiplyElems(N(3), N(5))->getNumber(), 15);
  EXPECT_EQ(core::divideElems(N(1), N(4))->getNumber(), 0.25);
  // A NaN divisor is not zero, so the quotient is NaN rather than an error.
  EXPECT_TRUE(std::isnan(core::divideElems(N(1), N(NAN))->getNumber()));
  // Every zero divisor is an error, whatever its sign or dividend.
  for (double divisor : {0.0, -0.0})
    testsupport::expectError([&] { core::divideElems(N(0), N(divisor)); },
                             core::ZeroDivisionError, "ZeroDivisionError: Error: Division by zero");
  // A string operand is not turned into a language error; the failed std::get of the number
  // escapes as std::bad_variant_access.
  EXPECT_THROW(core::addElems(N(1), testsupport::S("a")), std::bad_variant_access);

  Trees t;
  CodeNodePtr target = t.number(7), zero = t.number(0.0);
  // negateNumberInto writes the negated number into the target and returns it. Negating 0.0 gives
  // -0.0, which the sign bit shows.
  EXPECT_TRUE(std::signbit(core::negateNumberInto(target, zero)->getNumber()));
  EXPECT_THROW(core::negateNumberInto(target, t.p().makeStringNode("s")), std::bad_variant_access);
  // The failing call leaves the -0.0 from before, which compares equal to 0.0.
  EXPECT_EQ(target->getNumber(), 0.0);  // kept what it had

  // Only the codes 1, 2 and 4 have a sense text; 5 and 0 give the empty string.
  EXPECT_EQ(core::senseText(1), ">=");
  EXPECT_EQ(core::senseText(2), "<=");
  EXPECT_EQ(core::senseText(4), "=");
  EXPECT_EQ(core::senseText(5), "");
  EXPECT_EQ(core::senseText(0), "");
  EXPECT_STREQ(core::elemKindName(7), "term matrix");
  EXPECT_STREQ(core::elemKindName(8), "unreachable");
}

TEST(ElemRoutines, BindingsDifferUntilTheEnd) {
  const auto a = std::make_shared<core::SetRange>(1, 3, 1);
  const auto b = std::make_shared<core::SetRange>(1, 3, 1);
  const core::TuplePtr pattern = T({testsupport::X("i")});
  const auto begin = a->begin(pattern), end = a->end(pattern);
  // begin and end of the same set and pattern differ, and the end positions of two equal but
  // separate sets also differ.
  EXPECT_TRUE(core::bindingsDiffer(*begin, *end));
  EXPECT_TRUE(core::bindingsDiffer(*a->end(pattern), *b->end(pattern)));  // other set
  // Kind, position and set equal: other ranges do not make them differ.
  auto moved = a->end(pattern);
  // Moving start on one end position does not make it differ from the other end.
  moved->start = 7;
  EXPECT_FALSE(core::bindingsDiffer(*moved, *end));
  // Then the patterns decide.
  auto bare = a->end(nullptr);
  EXPECT_FALSE(core::bindingsDiffer(*bare, *a->end(nullptr)));
  EXPECT_TRUE(core::bindingsDiffer(*bare, *end));
  EXPECT_FALSE(core::bindingsDiffer(*a->end(T({testsupport::X("i")})), *end));
  EXPECT_TRUE(core::bindingsDiffer(*a->end(T({testsupport::X("j")})), *end));
  // The loop of the iteration protocol visits every member.
  int members = 0;
  // The loop runs next() until the position no longer differs from end: three times for 1 to 3.
  for (auto it = a->begin(pattern); core::bindingsDiffer(*it, *end); it->next()) ++members;
  EXPECT_EQ(members, 3);
}

}  // namespace
