/*
 * Checks the builtin function tables, the matrix builders and the constant-call leaves that run
 * them from parsed arguments, and then the kinds and texts of the parser's own values. Lookups go
 * by exact name into separate unary, binary and matrix tables. The builders read their options as
 * text and check shape, cell count and free memory before they fill any cells. Seeded results are
 * matched against the standard library's engine and distributions. The Calls fixture gives the
 * parser a current statement so that failing leaves report a position, and it builds leaves the
 * way the grammar does.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/front/BaseParser.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/BuiltinFunctions.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConstCallInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/model/Var.h"
#include "Core/values/Exception.h"
#include "workspace/Workspace.h"

#include "support/CommaLocale.h"
#include "support/TestSupport.h"

namespace {

using core::BuilderParams;
using core::CodeNodePtr;
using core::NumericMatrixPtr;
using testsupport::errorText;
using testsupport::expectError;
using testsupport::N;
using testsupport::S;
using testsupport::T;

using Values = std::vector<double>;
using Sizes = std::vector<uint64_t>;

// Quiet NaN, used as a function input, as a size argument, and as the expected number when a leaf
// holds no number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(BuiltinRegistry, NamesAreMatchedExactly) {
  EXPECT_EQ(core::BuiltinFunctionRegistry(), 1);
  // Names that differ from a table entry only in case, or by a prefix or suffix, are refused by
  // the lines below.
  for (const char* name : {"sin", "logb", "pow", "det", "relu", "identity", "fabs", "fmod"})
    EXPECT_TRUE(core::isBuiltinFunction(name)) << name;
  for (const char* name : {"Sin", "sinus", "", "Zeros", "read_csv"})
    EXPECT_FALSE(core::isBuiltinFunction(name)) << name;
  // A view is read up to its length only.
  EXPECT_NE(core::lookupUnaryFunction(std::string_view("sinh", 3)), nullptr);
  // The view ("sinh", 2) reads as "si", so this shows lookup uses the view's length rather than a
  // terminating null.
  EXPECT_EQ(core::lookupUnaryFunction(std::string_view("sinh", 2)), nullptr);
  // Reserved names have no function; each name lives in one table.
  EXPECT_EQ(core::lookupUnaryFunction("det"), nullptr);
  // "det" is a builtin name (above) yet has no entry in either the unary or the matrix table.
  EXPECT_EQ(core::lookupMatrixFunction("det"), nullptr);
  EXPECT_EQ(core::lookupBinaryFunction("sin"), nullptr);
  // Builders are compared as function pointers, so the table must hold exactly these functions.
  EXPECT_EQ(core::lookupMatrixFunction("zeros"), core::makeZeros);
  EXPECT_EQ(core::lookupMatrixFunction("random"), core::makeRandom);
}

TEST(BuiltinRegistry, FunctionValues) {
  struct Case {
    const char* name;
    double x;
    double expected;
  };
  // sgn gives 0 at 1e-17 but -1 at -1e-16, so values that small count as zero; NaN gives -1.
  // round(-2.5) = -3 rounds halves away from zero, and trunc(-2.7) = -2 cuts toward zero.
  const Case cases[] = {
      {"logb", 8, 3},       {"log2", 8, 3},      {"ln", std::numbers::e, 1},
      {"log", std::numbers::e, 1},                 {"log10", 1000, 3},
      {"abs", -2, 2},       {"fabs", -2, 2},     {"sgn", 1e-17, 0},
      {"sgn", -1e-16, -1},  {"sgn", 2, 1},       {"sgn", kNaN, -1},
      {"round", -2.5, -3},  {"trunc", -2.7, -2}, {"sqrt", 4, 2},
      {"cbrt", -8, -2},
  };
  for (const auto& c : cases) {
    const core::UnaryFunction f = core::lookupUnaryFunction(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_DOUBLE_EQ(f(c.x), c.expected) << c.name << "(" << c.x << ")";
  }
  EXPECT_DOUBLE_EQ(core::lookupBinaryFunction("pow")(2, 10), 1024);
  // atan2 takes y first: atan2(1, 0) is the angle of the point (0, 1), which is pi/2.
  EXPECT_DOUBLE_EQ(core::lookupBinaryFunction("atan2")(1, 0), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(core::lookupBinaryFunction("fmod")(7, 3), 1);
}

// Gives an empty vector for a null matrix or null cell storage, so comparisons never dereference
// null.
Values valuesOf(const NumericMatrixPtr& m) { return m && m->values ? *m->values : Values{}; }

TEST(MatrixBuilders, FixedMatrices) {
  const NumericMatrixPtr zeros = core::makeZeros({2, 3}, {});
  EXPECT_EQ(zeros->dims, (Sizes{2, 3}));
  EXPECT_FALSE(zeros->transposed);
  EXPECT_EQ(valuesOf(zeros), Values(6, 0.0));
  // Empty dims make a scalar with a single cell; the "mu" option has no effect on ones.
  const NumericMatrixPtr one = core::makeOnes({}, {{"mu", "3"}});
  EXPECT_TRUE(one->dims.empty());
  EXPECT_EQ(valuesOf(one), Values{1});
  // Cells are in row-major order: 3x3 identity puts 1 at indices 0, 4 and 8.
  EXPECT_EQ(valuesOf(core::makeIdentity({3, 3}, {})), (Values{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  expectError([] { core::makeIdentity({2, 3}, {}); }, core::ShapeError,
              "ShapeError: Error: identity() only support squared matrix");
  expectError([] { core::makeIdentity({4}, {}); }, core::ShapeError,
              "ShapeError: Error: identity() only support 2D matrix");
}

// The cells of a seeded normal builder with the standard library's engine
// and distribution.
Values standardNormal(uint32_t seed, std::size_t n, double mu, double sigma) {
  // Cells are drawn one after another from a single engine, so the n-th cell depends on every draw
  // before it.
  std::mt19937 engine(seed);
  std::normal_distribution<double> normal(mu, sigma);
  Values out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(normal(engine));
  return out;
}

// What makeNormal with seed 7 gives in a new process.
Values normalInChild() {
  // The child writes its five raw doubles into the pipe and leaves with _exit, which skips the
  // parent's copied stdio buffers and test teardown. A short write or short read yields an empty
  // vector, so partial data fails the comparison instead of passing.
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Values v = valuesOf(core::makeNormal({5}, {{"seed", "7"}}));
    const ssize_t written = write(fds[1], v.data(), v.size() * sizeof(double));
    _exit(written == static_cast<ssize_t>(v.size() * sizeof(double)) ? 0 : 1);
  }
  close(fds[1]);
  Values v(5);
  const ssize_t got = read(fds[0], v.data(), v.size() * sizeof(double));
  close(fds[0]);
  int status = 0;
  // Reaps the child so that no zombie process is left behind.
  waitpid(pid, &status, 0);
  return got == static_cast<ssize_t>(v.size() * sizeof(double)) ? v : Values{};
}

TEST(MatrixBuilders, SeededNormalCellsRepeatEverywhere) {
  const Values first = valuesOf(core::makeNormal({5}, {{"seed", "7"}}));
  EXPECT_EQ(first, valuesOf(core::makeNormal({5}, {{"seed", "7"}})));
  EXPECT_EQ(first, normalInChild());
  // With no mu or sigma given, the builder matches normal_distribution(0, 1).
  EXPECT_EQ(first, standardNormal(7, 5, 0, 1));
  EXPECT_EQ(valuesOf(core::makeNormal({2, 2}, {{"seed", "3"}, {"mu", "10"}, {"sigma", "2"}})),
            standardNormal(3, 4, 10, 2));
  // Without a seed the system's random device decides.
  EXPECT_NE(valuesOf(core::makeNormal({5}, {})), valuesOf(core::makeNormal({5}, {})));
  // The seed text is read up to the first character that is not a digit.
  EXPECT_EQ(valuesOf(core::makeNormal({3}, {{"seed", "1.5"}})),
            valuesOf(core::makeNormal({3}, {{"seed", "1"}})));
}

TEST(MatrixBuilders, UniformCellsUseTwoEngineWordsEach) {
  // mt19937 yields 32-bit words, so generate_canonical<double, 53> takes ceil(53/32) = 2 words per
  // cell. Each cell is l + (u - l) * canonical, e.g. -1 + 3 * x for l = -1 and u = 2.
  std::mt19937 engine(11);
  Values expected;
  for (int i = 0; i < 4; ++i)
    expected.push_back(-1 + 3 * std::generate_canonical<double, 53>(engine));
  EXPECT_EQ(valuesOf(core::makeRandom({4}, {{"l", "-1"}, {"u", "2"}, {"seed", "11"}})), expected);
  // With l equal to u every cell is that bound, and the unknown option "other" is ignored.
  EXPECT_EQ(valuesOf(core::makeRandom({2, 2}, {{"l", "5"}, {"u", "5"}, {"other", "x"}})),
            Values(4, 5.0));
  // Without l and u the cells fall in [0, 1).
  for (double c : valuesOf(core::makeRandom({1000}, {}))) {
    EXPECT_GE(c, 0.0);
    EXPECT_LT(c, 1.0);
  }
}

TEST(MatrixBuilders, ParameterTexts) {
  // sigma 0 leaves every cell at mu.
  EXPECT_EQ(valuesOf(core::makeNormal({2}, {{"mu", " 2abc"}, {"sigma", "0"}})), Values(2, 2.0));
  struct Case {
    core::MatrixBuilder builder;
    BuilderParams params;
    const char* message;
  };
  // "1e999" overflows a double and is refused like text, and an empty sigma is refused too.
  // 4294967296 is 2^32, one past the largest 32-bit seed, so it is reported as not an integer.
  // Every case is a TypeError.
  const Case cases[] = {
      {core::makeNormal, {{"mu", "abc"}}, "mu param in normal distribution should be numeric"},
      {core::makeNormal, {{"mu", "1e999"}}, "mu param in normal distribution should be numeric"},
      {core::makeNormal, {{"sigma", ""}}, "sigma param in normal distribution should be numeric"},
      {core::makeNormal, {{"seed", "-1"}}, "seed param should be positive"},
      {core::makeNormal, {{"seed", "x"}}, "seed param should be integer"},
      {core::makeNormal, {{"seed", "4294967296"}}, "seed param should be integer"},
      {core::makeRandom, {{"l", "a"}}, "'l' param in uniform distribution should be numeric"},
      {core::makeRandom, {{"u", "b"}}, "'u' param in uniform distribution should be numeric"},
      {core::makeRandom, {{"seed", "-3"}}, "seed param should be positive"},
  };
  for (const auto& c : cases)
    expectError([&] { c.builder({2}, c.params); }, core::TypeError,
                std::string("TypeError: ") + c.message);
}

TEST(MatrixBuilders, NumbersIgnoreTheHostLocale) {
  // Puts a comma decimal separator in effect for this scope; the assert below proves it took hold,
  // so the following checks really run under it.
  testsupport::CommaLocaleScope comma;
  // The locale is in effect: the C library now writes a comma.
  char text[32];
  std::snprintf(text, sizeof text, "%f", 1.5);
  ASSERT_STREQ(text, "1,500000");
  EXPECT_EQ(valuesOf(core::makeNormal({2}, {{"mu", "1.5"}, {"sigma", "0"}})), Values(2, 1.5));
  EXPECT_EQ(valuesOf(core::makeRandom({2}, {{"l", "0.25"}, {"u", "0.25"}})), Values(2, 0.25));
  // Literals are written with a dot and six decimals whatever the locale.
  EXPECT_EQ(core::literalText(core::LiteralValue(1.5)), "1.500000");
}

TEST(MatrixBuilders, OversizedShapesFailBeforeAllocating) {
  const long before = testsupport::peakRssKb();
  // 65536 * 65536 = 2^32 cells, more than the 2^31 - 1 limit, so each builder refuses before it
  // allocates.
  for (auto builder : {core::makeZeros, core::makeOnes, core::makeNormal, core::makeIdentity})
    expectError([&] { builder({65536, 65536}, {}); }, core::ShapeError,
                "ShapeError: shape (65536,65536) holds more than 2147483647 cells");
  // A peak-RSS rise under 10 MB shows that no 32 GB buffer was ever touched.
  EXPECT_LT(testsupport::peakRssKb() - before, 10 * 1024);
}

TEST(MatrixBuilders, ShapesBeyondTheMemoryLeftFailBeforeAllocating) {
  constexpr uint64_t kMB = uint64_t{1} << 20;
  // Limits the memory the builders treat as left to 8 MB.
  const testsupport::MemoryBudget budget(8 * kMB);
  const long before = testsupport::peakRssKb();
  // 2·10^6 numbers of 8 bytes: 16 MB.
  for (auto builder : {core::makeZeros, core::makeOnes, core::makeNormal, core::makeRandom})
    expectError([&] { builder({2000, 1000}, {}); }, core::MemoryError,
                "MemoryError: an array of 2000000 cells would take about 16 MB, more than the 8 MB "
                "of memory left");
  expectError([&] { core::makeIdentity({2000, 2000}, {}); }, core::MemoryError,
              "MemoryError: an array of 4000000 cells would take about 31 MB, more than the 8 MB "
              "of memory left");
  EXPECT_LT(testsupport::peakRssKb() - before, 10 * 1024);
  // What fits is made; in model text the refusal is at the call.
  EXPECT_EQ(core::makeOnes({1000, 1000}, {})->values->size(), 1000000u);
  core::Workspace ws("m");
  // 900,000,000 cells * 8 bytes / 2^20 = 6866.5, reported as 6867 MB; the seed option is accepted
  // by zeros and has no effect on it.
  const std::string text = errorText([&] { ws.eval("a = 1;\nb = zeros(300000000, 3, seed = 1);"); });
  EXPECT_NE(text.find("line 2"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.rfind('\n') + 1),
            "MemoryError: an array of 900000000 cells would take about 6867 MB, more than the 8 MB "
            "of memory left");
}

// A workspace whose parser state is inside a one-line chunk, with leaves and
// arguments built as the grammar builds them.
struct Calls {
  // Errors raised while a leaf evaluates take their file, line and text from this statement.
  Calls() {
    ws.parser().currentStatement =
        std::make_shared<core::Stmt>(core::ChunkStmt, "<stdin>", "x = f(1);", 1);
  }
  core::BaseParser& p() { return ws.parser(); }

  CodeNodePtr number(double x) { return p().makeNumberNode(x); }
  CodeNodePtr text(const char* s) { return p().makeStringNode(s); }
  // An i_nop leaf that holds the tuple itself, as a literal shape argument would.
  CodeNodePtr tuple(std::vector<core::ElemPtr> elems) {
    auto n = core::CodeNode::make(&p(), core::i_nop);
    n->value.emplace<core::TupleKind>(T(std::move(elems)));
    return n;
  }
  CodeNodePtr matrix(Sizes dims, Values values) {
    auto n = core::CodeNode::make(&p(), core::i_nop);
    n->setNumericMatrix(std::make_shared<core::NumericMatrix>(
        std::move(dims), std::make_shared<Values>(std::move(values))));
    return n;
  }
  // A constant-call leaf of name over (argument name or "", value) pairs.
  CodeNodePtr call(const char* name, std::vector<std::pair<const char*, CodeNodePtr>> args) {
    // An empty argument name makes a positional argument; any other name makes a named one.
    auto list = p().makeArgumentList();
    for (auto& [argName, value] : args)
      list->push_back(*argName ? p().makeNamedArg(argName, value) : p().makePositionalArg(value));
    return p().makeConstCallNode(p().makeFunctionCall(name, list));
  }

  // Initialized before the constructor body runs, so the parser exists when the statement is set.
  core::Workspace ws{"m"};
};

// The message of what() without the position lines.
std::string lastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }

TEST(ConstantCalls, EvaluateBuiltinsOverTheirArguments) {
  Calls c;
  // The second cell holds the term 1.0*x, so a math function over this matrix must refuse it.
  const auto variableCells = [&] {
    auto m = testsupport::constants({2}, {1, 2});
    m->cells[1] = testsupport::term({{1.0, {std::make_shared<core::Var>("x")}}});
    auto n = core::CodeNode::make(&c.p(), core::i_nop);
    n->setTermMatrix(m);
    return n;
  };
  // Holds only constant terms, so sqrt can work on it: {0, 4} gives {0, 2}.
  const auto constantCells = [&] {
    auto n = core::CodeNode::make(&c.p(), core::i_nop);
    n->setTermMatrix(testsupport::constants({2, 1}, {0, 4}));
    return n;
  };
  const auto boolLeaf = [&] {
    auto n = core::CodeNode::make(&c.p(), core::i_nop);
    n->setBool(true);
    return n;
  };
  const auto emptyMatrix = [&] {
    auto n = core::CodeNode::make(&c.p(), core::i_nop);
    n->setNumericMatrix(nullptr);
    return n;
  };
  struct Case {
    const char* what;
    CodeNodePtr leaf;
    Sizes dims;       // of a matrix result
    Values values;    // the number, or the matrix's cells
    std::string error;  // the message's last line, when it fails
  };
  const std::string badShape = "TypeError: Error: invalid shape parameter";
  // zeros(2.7, 3) truncates 2.7 to 2, giving six cells. A text size counts as 0, so ones(2, "a")
  // has dims {2, 0} and no cells. With mu given twice the first value, 1, is used, and sigma may
  // also be given as the text "0".
  const Case cases[] = {
      {"sqrt(4)", c.call("sqrt", {{"", c.number(4)}}), {}, {2}, ""},
      {"pow(2, 10)", c.call("pow", {{"", c.number(2)}, {"", c.number(10)}}), {}, {1024}, ""},
      {"sqrt of a matrix", c.call("sqrt", {{"", c.matrix({2}, {4, 9})}}), {2}, {2, 3}, ""},
      {"sqrt of constant terms", c.call("sqrt", {{"", constantCells()}}), {2, 1}, {0, 2}, ""},
      {"zeros(2.7, 3)", c.call("zeros", {{"", c.number(2.7)}, {"", c.number(3)}}), {2, 3},
       Values(6, 0), ""},
      {"zeros()", c.call("zeros", {}), {}, {0}, ""},
      {"ones(2, \"a\")", c.call("ones", {{"", c.number(2)}, {"", c.text("a")}}), {2, 0}, {}, ""},
      {"zeros(shape = (2, 3))", c.call("zeros", {{"shape", c.tuple({N(2), N(3)})}}), {2, 3},
       Values(6, 0), ""},
      {"normal(shape = <3>, mu = 1, mu = 5, sigma = 0)",
       c.call("normal", {{"shape", c.tuple({N(3)})},
                         {"mu", c.number(1)},
                         {"mu", c.number(5)},
                         {"sigma", c.number(0)}}),
       {3}, {1, 1, 1}, ""},
      {"normal(3, mu = 1, sigma = 0)",
       c.call("normal", {{"", c.number(3)}, {"mu", c.number(1)}, {"sigma", c.text("0")}}), {3},
       {1, 1, 1}, ""},
      {"zeros(2, 3, seed = 1)",
       c.call("zeros", {{"", c.number(2)}, {"", c.number(3)}, {"seed", c.number(1)}}), {2, 3},
       {0, 0, 0, 0, 0, 0}, ""},
      {"zeros(2, shape = (2, 3))",
       c.call("zeros", {{"", c.number(2)}, {"shape", c.tuple({N(2), N(3)})}}), {}, {},
       "ValueError: zeros() is given its shape both by sizes and by shape"},
      {"zeros(shape = (2, -1))", c.call("zeros", {{"shape", c.tuple({N(2), N(-1)})}}), {}, {},
       badShape},
      {"zeros(shape = (2.5))", c.call("zeros", {{"shape", c.tuple({N(2.5)})}}), {}, {}, badShape},
      {"zeros(-1)", c.call("zeros", {{"", c.number(-1)}}), {}, {}, badShape},
      {"zeros(3e9)", c.call("zeros", {{"", c.number(3e9)}}), {}, {}, badShape},
      {"zeros(NaN)", c.call("zeros", {{"", c.number(kNaN)}}), {}, {}, badShape},
      {"zeros(shape = 3)", c.call("zeros", {{"shape", c.number(3)}}), {}, {}, badShape},
      {"zeros(shape = ())", c.call("zeros", {{"shape", c.tuple({})}}), {}, {},
       "TypeError: invalid tuple-typed parameter, empty value"},
      {"zeros(shape = (2, \"a\"))", c.call("zeros", {{"shape", c.tuple({N(2), S("a")})}}), {}, {},
       "TypeError: invalid tuple-typed parameter,all entries should be numbers."},
      {"zeros(65536, 65536)", c.call("zeros", {{"", c.number(65536)}, {"", c.number(65536)}}), {},
       {}, "ShapeError: shape (65536,65536) holds more than 2147483647 cells"},
      {"sin of variable cells", c.call("sin", {{"", variableCells()}}), {}, {},
       "TypeError: Math function cannot be applied."},
      {"exp of an empty matrix value", c.call("exp", {{"", emptyMatrix()}}), {}, {},
       "TypeError: Math function cannot be applied due to error."},
      {"zeros(true)", c.call("zeros", {{"", boolLeaf()}}), {}, {},
       "TypeError: unsupported operand type(s) for eval: 'bool'"},
      {"sin(1, 2)", c.call("sin", {{"", c.number(1)}, {"", c.number(2)}}), {}, {},
       "TypeError: function 'sin' takes 1 argument(s), 2 given"},
      {"pow(2)", c.call("pow", {{"", c.number(2)}}), {}, {},
       "TypeError: function 'pow' takes 2 argument(s), 1 given"},
      {"pow(2, \"a\")", c.call("pow", {{"", c.number(2)}, {"", c.text("a")}}), {}, {},
       "TypeError: function 'pow' takes numbers"},
      {"sin(\"a\")", c.call("sin", {{"", c.text("a")}}), {}, {},
       "TypeError: function 'sin' takes a number or a numeric matrix"},
      {"det(1)", c.call("det", {{"", c.number(1)}}), {}, {},
       "TypeError: function 'det' cannot be called in a constant expression"},
  };
  // A failing case is checked only by its message's last line, since the position lines before it
  // come from the fixture's statement.
  for (const auto& k : cases) {
    if (!k.error.empty()) {
      EXPECT_EQ(lastLine(errorText([&] { k.leaf->eval(); })), k.error) << k.what;
      continue;
    }
    const CodeNodePtr result = k.leaf->eval();
    // A successful evaluation stores its result in the leaf and returns that same leaf.
    EXPECT_EQ(result, k.leaf) << k.what;
    if (k.leaf->kind() == core::NumberKind) {
      ASSERT_EQ(k.values.size(), 1u) << k.what;
      EXPECT_DOUBLE_EQ(k.leaf->getNumber(), k.values[0]) << k.what;
      continue;
    }
    ASSERT_EQ(k.leaf->kind(), core::NumericMatrixKind) << k.what;
    const NumericMatrixPtr& m = k.leaf->getNumericMatrix();
    EXPECT_EQ(m->dims, k.dims) << k.what;
    EXPECT_EQ(valuesOf(m), k.values) << k.what;
  }
}

TEST(ConstantCalls, MisfitCallsFailAtTheirNode) {
  Calls c;
  auto chunk = std::make_shared<core::Stmt>(core::ChunkStmt, "<stdin>", "a;\nx = sin(1, 2);", 1);
  chunk->location() = core::SourceLocation(&chunk->filename(), 2, 5);
  c.p().currentStatement = chunk;
  const CodeNodePtr leaf = c.call("sin", {{"", c.number(1)}, {"", c.number(2)}});
  const std::string text = errorText([&] { leaf->eval(); });
  EXPECT_TRUE(text.starts_with("*** File \"<stdin>\", line 2, column 5\n")) << text;
  // Called outside a node, the same failure carries no position.
  auto call = std::dynamic_pointer_cast<core::FunctionCall>(leaf->hir);
  ASSERT_TRUE(call);
  expectError([&] { call->eval(); }, core::TypeError,
              "TypeError: function 'sin' takes 1 argument(s), 2 given");
}

TEST(ConstantCalls, FunctionsWorkOnCopies) {
  Calls c;
  const CodeNodePtr source = c.matrix({2}, {0, 1});
  const CodeNodePtr sine = c.call("sin", {{"", source}});
  // Evaluating twice gives sin of the original cells both times, so the function never writes its
  // result into its argument.
  for (int run = 0; run < 2; ++run) {
    sine->eval();
    EXPECT_EQ(valuesOf(sine->getNumericMatrix()), (Values{std::sin(0.0), std::sin(1.0)}));
  }
  EXPECT_EQ(valuesOf(source->getNumericMatrix()), (Values{0, 1}));
  // The result is a new matrix and not the source's storage.
  EXPECT_NE(sine->getNumericMatrix(), source->getNumericMatrix());
  // Every evaluation calls again: an unseeded builder gives new cells.
  const CodeNodePtr random = c.call("random", {{"", c.number(4)}});
  const Values first = valuesOf(random->eval()->getNumericMatrix());
  EXPECT_NE(valuesOf(random->eval()->getNumericMatrix()), first);
}

TEST(ConstantCalls, BuilderArgumentsMustBeNamedArguments) {
  Calls c;
  auto list = c.p().makeArgumentList();
  list->push_back(c.p().makePositionalArg(c.number(2)));
  // A plain constant expression in place of a positional or named argument makes the builder call
  // fail.
  list->push_back(c.p().makeConstExpr(c.number(3)));
  const CodeNodePtr leaf = c.p().makeConstCallNode(c.p().makeFunctionCall("zeros", list));
  expectError([&] { leaf->eval(); }, core::TypeError,
              "TypeError: Error: Math function calling with unrecognized parameter, please "
              "ensure that your parameter list is correctly formatted");
}

TEST(ConstantCalls, TheLeafKeepsNumbersMatricesOrNaN) {
  Calls c;
  struct Case {
    const char* what;
    std::shared_ptr<core::HIRNode> hir;
    int32_t kind;
    double number;  // for a number result
  };
  // Only an argument that holds a number gives that number; an argument holding text, or a bare
  // expression, leaves NaN. An argument holding a matrix gives a matrix.
  const Case cases[] = {
      {"argument of a number", c.p().makePositionalArg(c.number(2.5)), core::NumberKind, 2.5},
      {"argument of a text", c.p().makePositionalArg(c.text("a")), core::NumberKind, kNaN},
      {"plain expression", c.p().makeConstExpr(c.number(2.5)), core::NumberKind, kNaN},
      {"argument of a matrix", c.p().makePositionalArg(c.matrix({1}, {7})),
       core::NumericMatrixKind, 0},
  };
  for (const auto& k : cases) {
    const CodeNodePtr leaf = c.p().makeConstCallNode(k.hir);
    ASSERT_EQ(leaf->eval()->kind(), k.kind) << k.what;
    if (k.kind != core::NumberKind) continue;
    if (std::isnan(k.number)) {
      EXPECT_TRUE(std::isnan(leaf->getNumber())) << k.what;
    } else {
      EXPECT_EQ(leaf->getNumber(), k.number) << k.what;
    }
  }
  // Without a parser value the leaf keeps what it holds.
  const CodeNodePtr bare = c.p().makeConstCallNode(nullptr);
  bare->setNumber(4);
  EXPECT_EQ(bare->eval()->getNumber(), 4);
}

TEST(ParserValues, KindsNamesAndTexts) {
  Calls c;
  auto args = c.p().makeArgumentList();
  auto call = c.p().makeFunctionCall("sin", args);
  auto arg = c.p().makeNamedArg("mu", c.number(1));
  auto expr = c.p().makeConstExpr(c.number(1));
  auto statements = c.p().makeStatementList();
  struct Case {
    std::shared_ptr<core::HIRNode> value;
    const char* typeName;
    uint8_t hirKind;
    uint8_t exprKind;
    const char* text;
  };
  // Lists and the statement list are plain HIRNodes; expressions, arguments and calls are
  // StaticExpressions, each with the kind numbers shown.
  const Case cases[] = {
      {c.p().makeLiteralRow(), "HIRNode", 3, 0, ""},
      {c.p().makeTableList(), "HIRNode", 3, 0, ""},
      {c.p().makeNameList(), "HIRNode", 3, 0, ""},
      {args, "HIRNode", 3, 0, ""},
      {statements, "HIRNode", 4, 0, ""},
      {expr, "StaticExpression", 1, 0, ""},
      {arg, "StaticExpression", 1, 2, ""},
      {call, "StaticExpression", 1, 6, "name = sin"},
  };
  const auto kept = [&](const std::shared_ptr<core::HIRNode>& value) {
    // Each made value must be found by pointer in the parser's kept values.
    for (const auto& held : c.p().hirValues())
      if (held == value) return true;
    return false;
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(kept(k.value)) << k.typeName << " " << int(k.hirKind);
    EXPECT_EQ(k.value->typeName(), k.typeName) << k.typeName;
    EXPECT_EQ(k.value->hirKind, k.hirKind) << k.text;
    EXPECT_EQ(k.value->exprKind, k.exprKind) << k.text;
    EXPECT_EQ(k.value->toString(), k.text);
    if (k.value != arg && k.value != call) {
      // Evaluating any value other than the named argument and the call gives the variant's first
      // alternative.
      EXPECT_EQ(k.value->eval().index(), 0u) << k.typeName;
    }
  }
  // A positional argument always gets the name "p_#", even when it holds no node.
  EXPECT_EQ(c.p().makePositionalArg(nullptr)->name, "p_#");
  // Lists keep their items in order.
  auto row = c.p().makeLiteralRow();
  row->emplace_back(std::in_place_index<core::NumberLiteral>, 1.0);
  row->emplace_back(std::in_place_index<core::StringLiteral>, "a");
  auto table = c.p().makeTableList();
  table->push_back(row);
  ASSERT_EQ(table->size(), 1u);
  // The row keeps its items in order, so index 1 holds the string literal.
  EXPECT_EQ((*table)[0]->at(1), core::LiteralValue(std::string("a")));
  // Identifiers and properties are not kept by the parser state.
  const std::size_t count = c.p().hirValues().size();
  auto properties = c.p().makeProperties();
  EXPECT_EQ(properties->parser, &c.p());
  // New properties point back to their parser, with no type, lower bound or start value set.
  EXPECT_FALSE(properties->type || properties->lower || properties->startValue);
  EXPECT_FALSE(core::BaseParser::makeIdentifier()->name);
  EXPECT_EQ(c.p().hirValues().size(), count);
}

}  // namespace
