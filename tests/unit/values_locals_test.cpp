/*
 * Tests core::LocalManager, a stack of frames that bind names to values, and core::DefineManager.
 * A frame is pushed from a pattern tuple and a value tuple: each name element in the pattern binds
 * the value at its position, and other pattern parts bind nothing. LocalScope pushes a frame when
 * built and pops it when destroyed. Lookups and bindingsText read innermost first, so inner
 * bindings hide outer ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "Core/algebra/Term.h"
#include "Core/values/Define.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/LocalManager.h"
#include "Core/values/StringStore.h"
#include "Core/values/Tuple.h"

namespace {

using core::LocalManager;
using core::LocalScope;
using core::Tuple;

// Names are interned before becoming elements, while the lookups below pass plain text.
core::ElemPtr name(const char* text) { return core::makeNameElem(core::internString(text)); }

TEST(LocalManager, NestedFramesAsInALoopWithADefineCall) {
  LocalManager locals;
  auto iPattern = Tuple::fromElems({name("i")});
  auto jPattern = Tuple::fromElems({name("j")});
  {
    LocalScope outer(locals, *iPattern, *Tuple::fromInts({1}));
    LocalScope inner(locals, *jPattern, *Tuple::fromElems({core::makeStringElem("b")}));
    // An empty pattern pushes a frame with no bindings.
    LocalScope call(locals, Tuple(), Tuple());

    EXPECT_EQ(locals.lookup("j")->getString(), "b");
    EXPECT_EQ(locals.lookup("i")->getNumber(), 1.0);
    EXPECT_EQ(locals.lookup("k"), nullptr);
    EXPECT_EQ(locals.lookup(""), nullptr);
    // The index tuple lists values outermost first, [1, b], while bindingsText and print go
    // innermost first.
    EXPECT_EQ(locals.currentIndexTuple()->toString(), "[1, b]");
    // valuesText joins the same values with "_".
    EXPECT_EQ(locals.valuesText(), "1_b");
    EXPECT_EQ(locals.bindingsText(), "j = b, i = 1");
    std::ostringstream out;
    locals.print(out);
    // Printing runs from the top of the stack, with each frame's bindings above its marker and
    // strings quoted. The empty frame shows only its marker.
    EXPECT_EQ(out.str(), "Frame Bottom\nj = \"b\"\nFrame Bottom\ni = 1\nFrame Bottom\n");
    // depth counts stack slots, not frames: three markers plus two bindings make 5.
    EXPECT_EQ(locals.depth(), 5u);
  }
  // Leaving the block destroys the three scopes in reverse order and empties the stack.
  EXPECT_EQ(locals.depth(), 0u);
  EXPECT_EQ(locals.currentIndexTuple()->size(), 0);
  EXPECT_EQ(locals.valuesText(), "");
  EXPECT_EQ(locals.bindingsText(), "");
}

TEST(LocalManager, PopsExactlyOneFrameEach) {
  LocalManager locals;
  locals.pushFrame(*Tuple::fromElems({name("i")}), *Tuple::fromInts({1}));
  locals.pushFrame(*Tuple::fromElems({name("j")}), *Tuple::fromInts({2}));
  locals.pushFrameBottom();
  // popFrame removes down to and including the nearest marker. Here that is the bare marker alone,
  // and the next call removes j together with its marker.
  locals.popFrame();  // the bare marker
  EXPECT_EQ(locals.depth(), 4u);
  locals.popFrame();
  EXPECT_EQ(locals.lookup("j"), nullptr);
  EXPECT_NE(locals.lookup("i"), nullptr);
  locals.popFrame();
  locals.popFrame();  // popping an empty stack is harmless
  EXPECT_EQ(locals.depth(), 0u);
}

TEST(LocalManager, PatternFixedPartsBindNothingAndInnerHidesOuter) {
  LocalManager locals;
  auto pattern = Tuple::fromElems({name("i"), core::makeNumberElem(3), name("j")});
  LocalScope scope(locals, *pattern, *Tuple::fromInts({1, 3, 5}));
  // The fixed 3 in the pattern binds nothing and is left out of the index tuple, which keeps only
  // 1 and 5.
  EXPECT_EQ(locals.currentIndexTuple()->toString(), "[1, 5]");
  {
    LocalScope inner(locals, *Tuple::fromElems({name("i")}), *Tuple::fromInts({9}));
    EXPECT_EQ(locals.lookup("i")->getNumber(), 9.0);
  }
  EXPECT_EQ(locals.lookup("i")->getNumber(), 1.0);
}

TEST(LocalManager, BoundValuesAreCopies) {
  LocalManager locals;
  auto value = core::makeNumberElem(4);
  locals.push(core::internString("x"), value);
  // Changing the element after push does not reach the stored value.
  value->getNumber() = 7;
  EXPECT_EQ(locals.lookup("x")->getNumber(), 4.0);
}

TEST(LocalManager, SharingFrameBindsTheElementsThemselves) {
  LocalManager locals;
  const auto values = Tuple::fromInts({1, 2});
  {
    LocalScope scope(locals, *Tuple::fromElems({name("i"), core::makeNumberElem(0)}), *values,
                     LocalScope::Shared);
    // A Shared frame stores the value element itself, so lookup returns the same pointer.
    EXPECT_EQ(locals.lookup("i"), values->get(0));
    // A one-value index tuple prints as the bare value, without brackets.
    EXPECT_EQ(locals.currentIndexTuple()->toString(), "1");
  }
  EXPECT_EQ(locals.depth(), 0u);
  EXPECT_FALSE(locals.lookup("i"));
  // A missing value is refused as by a copying frame, the stack unchanged.
  EXPECT_THROW(locals.pushFrameSharing(*Tuple::fromElems({name("a"), name("b")}),
                                       *Tuple::fromInts({1})),
               core::Exception);
  EXPECT_EQ(locals.depth(), 0u);
}

TEST(LocalManager, IndexTupleSharesPlainValuesAndCopiesTerms) {
  // A term element equals only itself, so the index must hold a copy of a
  // bound term (as the entry it names is looked up later by value); plain
  // values are shared.
  LocalManager locals;
  auto term = std::make_shared<core::Term>();
  term->setConstant(2);
  const auto values = Tuple::fromElems({core::makeNumberElem(1), core::makeStringElem("b"),
                                        name("n"), core::makeTermElem(term)});
  LocalScope scope(locals, *Tuple::fromElems({name("i"), name("s"), name("m"), name("t")}),
                   *values, LocalScope::Shared);
  const auto index = locals.currentIndexTuple();
  ASSERT_EQ(index->size(), 4);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(index->get(k), values->get(k)) << k;
  // The term is a distinct element holding a distinct term, yet it prints the same.
  EXPECT_NE(index->get(3), values->get(3));
  EXPECT_NE(index->get(3)->getTerm(), values->get(3)->getTerm());
  EXPECT_EQ(index->get(3)->toString(), values->get(3)->toString());
}

TEST(LocalManager, MissingValueIsRefusedAndStackUnchanged) {
  LocalManager locals;
  locals.pushFrame(*Tuple::fromElems({name("i")}), *Tuple::fromInts({1}));
  const auto depth = locals.depth();
  try {
    // Two names but only one value: a LogicError, and nothing of the failed frame stays on the
    // stack.
    locals.pushFrame(*Tuple::fromElems({name("a"), name("b")}), *Tuple::fromInts({1}));
    FAIL() << "no exception";
  } catch (const core::Exception& e) {
    EXPECT_EQ(e.code(), core::LogicError);
  }
  EXPECT_EQ(locals.depth(), depth);
  // A null value is refused as well.
  EXPECT_THROW(locals.push("z", nullptr), core::Exception);
  locals.popFrame();
  EXPECT_EQ(locals.depth(), 0u);  // the outer frame is still intact and pops whole
}

TEST(LocalManager, Counters) {
  LocalManager locals;
  // Both counters return 1 first, after construction or after a reset.
  EXPECT_EQ(locals.nextInBlockNo(), 1);
  EXPECT_EQ(locals.nextInBlockNo(), 2);
  locals.resetInBlockNo();
  EXPECT_EQ(locals.nextInBlockNo(), 1);
  EXPECT_EQ(locals.nextAndNo(), 1);
  locals.resetAndNo();
  EXPECT_EQ(locals.nextAndNo(), 1);
}

TEST(Defines, AddFindReplace) {
  core::DefineManager defines;
  // A new define has neither parameters nor a body until they are set.
  auto f = defines.add(core::internString("f"), 0);
  EXPECT_EQ(f->params(), nullptr);
  EXPECT_EQ(f->body(), nullptr);
  f->setKind(3);
  EXPECT_EQ(defines.find("f"), f);
  EXPECT_EQ(defines.find("f")->kind(), 3);
  EXPECT_EQ(defines.find("ff"), nullptr);
  // Adding under an existing name redirects find to the new define.
  auto g = defines.add("f", 1);
  EXPECT_EQ(defines.find("f"), g);
  EXPECT_EQ(f->kind(), 3);  // the old define lives on for its holders
  EXPECT_EQ(f->name(), "f");
  defines.clear();
  EXPECT_EQ(defines.find("f"), nullptr);
}

}  // namespace
