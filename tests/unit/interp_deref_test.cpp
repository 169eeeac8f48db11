// References to declared symbols, model objects and their suffixes, local
// names and solved variables.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/TupleInstr.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/LocalManager.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SetRange.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNode;
using core::CodeNodePtr;
using testsupport::errorText;
using testsupport::N;
using testsupport::T;

// Symbols and model entities of a workspace, and trees over them.
struct Model : testsupport::TreeBuilder {
  // Each call adds a new symbol to the workspace's table under the given name. The type argument
  // alone sets how later references read the symbol's entries. ValuesByTheSymbolsType declares "s"
  // again for every case it runs.
  core::SymbolPtr declare(const char* name, int type) {
    return ws.symbols().addSymbol(name, type, core::makeSetPseudo(), 1, nullptr);
  }
  core::VarPtr variable(const char* name, double value) {
    // The bounds at(1) and at(9) are fixed here, which is why the suffix test reads lb back as 1.
    core::VarPtr v = ws.store().addVar(name, 0, testsupport::at(1), testsupport::at(9), 0, 0);
    // The solution value is written directly, so any solved read of this variable returns it. A
    // VarSolvedType symbol, for example, reads 4 for the variable made with value 4.
    v->val = value;
    return v;
  }
  // i_symbol_deref of the symbol at the index.
  CodeNodePtr deref(const core::SymbolPtr& symbol, core::TuplePtr index) {
    // The index travels as the value of an i_nop node, so the deref handler reads the tuple as
    // given without evaluating any index expressions.
    CodeNodePtr tuple = node(core::i_nop);
    tuple->value.emplace<core::TupleKind>(std::move(index));
    return node(core::i_symbol_deref, {p().makeSymbolNode(symbol), tuple});
  }
  // Returns the node that the last assignment to the name in evaluated text bound, as found by the
  // parser's named-value lookup.
  CodeNodePtr named(const char* name) { return ws.parser().findNamedValue(name).value; }
  // The error of running model text, without its position.
  std::string failure(const std::string& text) {
    // errorMessage gives only the final "Kind: text" line. errorText, used elsewhere, keeps the
    // "*** File" header and the caret line as well.
    return testsupport::errorMessage([&] { ws.eval(text); });
  }
};

// p has a number at [1, 2] and a string at [2, 2]. Index components are evaluated before the
// lookup, so p[3 - 2, 1 + 1] becomes [1, 2] and reads 12.
TEST(SymbolReference, IndexesAndTheirErrors) {
  Model m;
  core::SymbolPtr p = m.declare("p", core::NumberType);
  p->addEntry(core::makeNumberEntry(T({N(1), N(2)}), 12));
  p->addEntry(core::makeStringEntry(T({N(2), N(2)}), "s"));
  m.ws.eval("a = p[1, 2]; b = p[2, 2]; d = p[3 - 2, 1 + 1];");
  EXPECT_EQ(m.named("a")->getNumber(), 12);
  EXPECT_EQ(m.named("b")->getString(), "s");
  EXPECT_EQ(m.named("d")->getNumber(), 12);
  // Only model entities have suffixes.
  EXPECT_EQ(m.failure("c = p[1, 2].val;"), "TypeError: unsupported type");

  // Without a suffix the unknown index is shown as the index tuple, "[1, 3]". A single component
  // appears bare, as "3" in the positioned text below.
  EXPECT_EQ(m.failure("x = p[1, 3];"), "IndexError: unknown index [1, 3] for symbol \"p\"");
  // With a suffix the index is shown wrapped once more: [1, 3] becomes "[[1, 3]]" and [7] becomes
  // "[7]".
  EXPECT_EQ(m.failure("x = p[1, 3].val;"), "IndexError: unknown index [[1, 3]] for symbol \"p\"");
  EXPECT_EQ(m.failure("x = p[7].val;"), "IndexError: unknown index [7] for symbol \"p\"");
  // A misspelt loop index is a name, not an index.
  EXPECT_EQ(m.failure("x = p[1, k];"), "NameError: unknown symbol 'k'");
  // The unknown name is reported whatever its position, even as a third component that p's
  // two-component entries could never match.
  EXPECT_EQ(m.failure("x = p[k, 2];"), "NameError: unknown symbol 'k'");
  EXPECT_EQ(m.failure("x = p[1, 2, k];"), "NameError: unknown symbol 'k'");
  // The positioned text of the index error.
  EXPECT_EQ(errorText([&] { m.ws.eval("x = p[3];"); }),
            "*** File \"<stdin>\", line 1, column 9\n"
            "***   x = p[3];\n"
            "              ^\n"
            "IndexError: unknown index 3 for symbol \"p\"");
}

// Each case declares "s" with one type and one scalar entry, dereferences it with the empty index,
// and checks either the kind of the result or the end of the error. The StringType case holds a
// number entry and still yields "number", so the entry's value decides the kind there. VarType
// yields a term, VarSolvedType yields the variable's number, and the two tensor types are refused.
TEST(SymbolReference, ValuesByTheSymbolsType) {
  Model m;
  core::VarPtr v = m.variable("v", 4);
  const struct {
    int type;
    core::EntryPtr entry;
    const char* kind;
    std::string error;
  } cases[] = {
      {core::NumberType, core::makeNumberEntry(nullptr, 2), "number", ""},
      {core::StringType, core::makeNumberEntry(nullptr, 2.5), "number", ""},
      {core::SetType, core::makeSetEntry(nullptr, core::makeSetPseudo()), "set", ""},
      {core::VarType, core::makeVarEntry(nullptr, v), "term", ""},
      {core::VarSolvedType, core::makeVarEntry(nullptr, v), "number", ""},
      {core::ConstraintType, core::makeConsEntry(nullptr, std::make_shared<core::Cons>("c")),
       "entry", ""},
      {core::TensorType, core::makeNumberEntry(nullptr, 1), "", "TypeError: unsupported types: Tensor"},
      {core::MatrixVarType, core::makeVarEntry(nullptr, v), "",
       "TypeError: unsupported types: MatrixVar"},
  };
  for (const auto& c : cases) {
    core::SymbolPtr s = m.declare("s", c.type);
    s->addEntry(c.entry);
    CodeNodePtr n = m.deref(s, T({}));
    // The captured error is attached to the kind check's message, so an unexpected throw shows its
    // reason instead of just a wrong kind.
    const std::string error = errorText([&] { n->eval(); });
    if (c.error.empty()) {
      EXPECT_EQ(n->kindName(true, 0), c.kind) << c.type << ": " << error;
    } else {
      // ends_with is used because errorText puts the positioned header in front of the message.
      EXPECT_TRUE(error.ends_with(c.error)) << error;
    }
  }
  // A variable gives the term 1 * v; a solved one its value.
  core::SymbolPtr x = m.declare("x", core::VarType);
  // x[3] holds v, whose value is 4. As a VarType symbol it reads as the term 1 * v: one monomial
  // with coefficient 1.0 and constant 0.0.
  x->addEntry(core::makeVarEntry(T({N(3)}), v));
  const core::TermPtr term = m.deref(x, T({N(3)}))->eval()->getTerm();
  ASSERT_EQ(term->numMonos(), 1);
  EXPECT_EQ(term->monos().front()->getCoef(), 1.0);
  EXPECT_EQ(term->constant(), 0.0);
  // Only the symbol's type changes here. The same entry now reads as v->val, which is 4.
  x->setType(core::VarSolvedType);
  EXPECT_EQ(m.deref(x, T({N(3)}))->eval()->getNumber(), 4);

  // Without entry and without shape, the symbol itself.
  core::SymbolPtr bare = m.declare("bare", core::NumberType);
  // A symbol with no entries and no shape reads as a node holding the symbol itself.
  EXPECT_EQ(m.deref(bare, T({}))->eval()->getSymbol(), bare);
  // A variable matrix with a tensor variable: its tensor expression.
  core::SymbolPtr tensor = m.declare("w", core::MatrixVarType);
  // With a shape but no tensor variable named "w", the reference still yields the symbol.
  tensor->setShape(std::vector<uint64_t>{2, 2});
  EXPECT_EQ(m.deref(tensor, T({}))->eval()->kind(), core::SymbolKind);
  // After a 2 x 2 tensor variable "w" is added to the store's tensor model, the same deref node
  // shape yields an ND expression that prints as "w". The tensor variable is looked up at each
  // evaluation.
  m.ws.store().tensorModel.addVar("w", std::vector<uint64_t>{2, 2});
  EXPECT_EQ(m.deref(tensor, T({}))->eval()->getNDExpr()->toString(), "w");
}

// x is 2 x 2, but only cells (0, 1) and (1, 1) have variables. Read row-major, the flat position
// is row * 2 + column: (0, 1) goes to 1 with 5, and (1, 1) goes to 3 with 7. The cells at
// positions 0 and 2 default to 0.
TEST(SymbolReference, SolvedVariableMatrices) {
  Model m;
  // A solved variable over a 2 x 2 shape with two of four instances.
  core::SymbolPtr x = m.declare("x", core::VarSolvedType);
  x->setShape(std::vector<uint64_t>{2, 2});
  x->addEntry(core::makeVarEntry(T({N(0), N(1)}), m.variable("x01", 5)));
  x->addEntry(core::makeVarEntry(T({N(1), N(1)}), m.variable("x11", 7)));
  // Capture must start before the evaluation that warns, and GetCapturedStderr ends it.
  testing::internal::CaptureStderr();
  m.ws.eval("w = x;");
  const std::string warnings = testing::internal::GetCapturedStderr();
  const CodeNodePtr whole = m.named("w");
  EXPECT_EQ(*whole->getNumericMatrix()->values, (std::vector<double>{0, 5, 0, 7}));
  EXPECT_EQ(whole->getNumericMatrix()->dims, (std::vector<uint64_t>{2, 2}));
  const std::string line = "Warning: some variable entries has no solution value, use 0 as default.\n";
  // The warning line appears twice, matching the two cells that lack a variable.
  EXPECT_EQ(warnings, line + line);

  // A solved tensor variable reads the element variables of its scalar
  // conversion.
  core::SymbolPtr y = m.declare("y", core::MatrixVarSolvedType);
  // Before a tensor variable named "y" exists, a subscript fails, and the index is shown in angle
  // brackets.
  EXPECT_EQ(m.failure("a = y[1];"), "IndexError: unknown index <1> for symbol \"y\"");
  // The 3 x 1 tensor gets element variables named y@@0 to y@@2, with values 10, 11 and 12.
  core::NDVarPtr var = m.ws.store().tensorModel.addVar("y", std::vector<uint64_t>{3, 1});
  for (int i = 0; i < 3; ++i) {
    const std::string key = "y@@" + std::to_string(i);
    var->setElement(m.variable(key.c_str(), 10 + i), key);
  }
  // y[2.9] reads the element at 2 (value 12), so a fractional subscript is cut down. Rounding
  // would give 3, which is outside the tensor. y[1, 0] names the same element as y[1], because the
  // second dimension has width 1.
  m.ws.eval("a = y[1]; b = y[2.9]; c = y[1, 0];");
  EXPECT_EQ(m.named("a")->getNumber(), 11);
  EXPECT_EQ(m.named("b")->getNumber(), 12);
  EXPECT_EQ(m.named("c")->getNumber(), 11);
  // The reference without an index gives a term matrix with one cell per element. Each cell's
  // constant is that element's solved value.
  CodeNodePtr all = m.deref(y, T({}))->eval();
  const core::TermMatrixPtr& cells = all->getTermMatrix();
  ASSERT_EQ(cells->cells.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cells->cells[i]->constant(), 10 + i);
  const struct {
    const char* subscript;
    const char* shown;
  } outside[] = {{"5", "5"}, {"3", "3"}, {"-1", "-1"}, {"0, 1", "[0, 1]"}, {"0, 0, 0", "[0, 0, 0]"}};
  for (const auto& o : outside) {
    EXPECT_EQ(m.failure(std::string("d = y[") + o.subscript + "];"),
              std::string("IndexError: unknown index <") + o.shown + "> for symbol \"y\"")
        << o.subscript;
  }
  // A string subscript fails with a NameError that names the tensor, unlike the IndexError given
  // for numbers out of range.
  EXPECT_EQ(m.failure("d = y[\"a\"];"), "NameError: invalid index for entry in tensor y: index [a]");
}

TEST(ObjectSuffix, ReadsEntitiesSymbolsAndMatrices) {
  Model m;
  core::SymbolPtr x = m.declare("x", core::VarType);
  x->addEntry(core::makeVarEntry(T({N(3)}), m.variable("x3", 2)));
  core::SymbolPtr c = m.declare("c", core::ConstraintType);
  c->addEntry(core::makeConsEntry(T({}), std::make_shared<core::Cons>("c")));
  // x[3].lb reads the bound set in variable(). c.status reads the constraint's own state. x.row
  // applies the suffix to the symbol x rather than to one of its entries.
  m.ws.eval("lb = x[3].lb; status = c.status; row = x.row;");
  EXPECT_EQ(m.named("lb")->getNumber(), 1);
  EXPECT_EQ(m.named("status")->getString(), "none");
  EXPECT_EQ(m.named("row")->getNumber(), 1);  // a symbol's suffix

  // An entity's refusal is raised again at the suffix name.
  EXPECT_EQ(errorText([&] { m.ws.eval("a = x[3].dual;"); }),
            "*** File \"<stdin>\", line 1, column 14\n"
            "***   a = x[3].dual;\n"
            "                   ^\n"
            "NotImplementedError: unsupported number suffix for variable");
  // Unknown suffixes are reported per entity kind: "variable" here and "constraint" in the next
  // check.
  EXPECT_EQ(m.failure("a = x[3].bogus;"), "UnknownError: unknown suffix for variable");
  EXPECT_EQ(m.failure("a = c.bogus;"), "UnknownError: unknown suffix for constraint");

  // Hand-built objects of the other kinds.
  const auto getter = [&](CodeNodePtr object, const char* suffix) {
    // A getter node takes the object as its first child and the suffix as a name node as its
    // second.
    return m.node(core::i_object_getter, {std::move(object), m.p().makeNameNode(suffix)});
  };
  CodeNodePtr matrix = m.node(core::i_nop);
  // A 2 x 3 matrix of zeros: "col" reads its second dimension, 3.
  matrix->setNumericMatrix(std::make_shared<core::NumericMatrix>(
      std::vector<uint64_t>{2, 3}, std::make_shared<std::vector<double>>(6, 0.0)));
  EXPECT_EQ(getter(matrix, "col")->eval()->getNumber(), 3);
  const auto failure = [](const CodeNodePtr& n) {
    return testsupport::errorMessage([&] { n->eval(); });
  };
  // Matrices answer only some suffixes; "shape" is refused with a ValueError.
  EXPECT_EQ(failure(getter(matrix, "shape")), "ValueError: unsupported suffix");
  // Each refused object fails with its own message: a number gives "code type error", and a set
  // entry gives "unsupported type".
  EXPECT_EQ(failure(getter(m.p().makeNumberNode(1), "lb")), "TypeError: code type error");
  CodeNodePtr setEntry = m.node(core::i_nop);
  setEntry->value.emplace<core::EntryKind>(core::makeSetEntry(nullptr, core::makeSetPseudo()));
  EXPECT_EQ(failure(getter(setEntry, "lb")), "TypeError: unsupported type");
  // i_object_deref needs a symbol in its first child. A number there is refused with a message
  // that names var as the valid type.
  CodeNodePtr notSymbol = m.node(core::i_object_deref, {m.p().makeNumberNode(1),
                                                        m.node(core::i_tuple_empty)});
  EXPECT_EQ(failure(notSymbol), "TypeError: unsupported type, valid type is var");
}

TEST(LocalReference, BoundNamesAndOthers) {
  Model m;
  const auto local = [&](const char* name) {
    // Each call builds and evaluates a new i_local_deref node for the name.
    return m.node(core::i_local_deref, {m.p().makeNameNode(name)})->eval();
  };
  EXPECT_EQ(local("i")->getName(), "i");  // unbound: the name itself
  // push binds names without any matching pop. Later pushes of the same name hide earlier ones for
  // the rest of the test.
  m.p().push("i", N(4));
  m.p().push("s", testsupport::S("text"));
  m.p().push("t", core::makeTermElem(std::make_shared<core::Term>(1.0)));
  EXPECT_EQ(local("i")->getNumber(), 4);
  EXPECT_EQ(local("s")->getString(), "text");
  // A local bound to a term is refused when read, unlike numbers and strings.
  const std::string shown = errorText([&] { local("t"); });
  EXPECT_TRUE(shown.ends_with("TypeError: unsupported type: term")) << shown;
  // The innermost binding wins.
  m.p().push("i", N(5));
  EXPECT_EQ(local("i")->getNumber(), 5);
}

}  // namespace

// A read of a named value keeps the node it found, but every binding made
// since, however it was made, and the emptying of the named values are seen.
TEST(NamedValueReference, SeesEveryChangeOfTheBinding) {
  Model m;
  // The node has a string child naming "a" instead of a symbol node, so it reads a named value by
  // name.
  const CodeNodePtr read = m.node(core::i_symbol_deref, {m.p().makeStringNode("a")});
  const CodeNodePtr one = m.p().makeNumberNode(1);
  const CodeNodePtr two = m.p().makeNumberNode(2);
  // Each call evaluates the same node again, so the result reflects the bindings at that moment.
  const auto missing = [&] { return testsupport::errorMessage([&] { read->eval(); }); };
  EXPECT_EQ(missing(), "NameError: name 'a' is not defined");
  // Once "a" is bound, the node returns the bound node itself, so pointer equality holds, and
  // repeated reads return the same node.
  m.p().bindNamedValue("a", one);
  EXPECT_EQ(read->eval(), one);
  EXPECT_EQ(read->eval(), one);
  m.p().bindNamedValue("b", two);  // another name: a is still one
  EXPECT_EQ(read->eval(), one);
  m.p().bindNamedValue("a", two);
  EXPECT_EQ(read->eval(), two);
  // takeNamedValues hands over both bindings, "a" and "b", and leaves none. The node that read "a"
  // before now fails as it did at the start.
  EXPECT_EQ(m.p().takeNamedValues().size(), 2u);
  EXPECT_EQ(missing(), "NameError: name 'a' is not defined");
}
