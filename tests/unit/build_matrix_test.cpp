// Matrix operands and matrix arithmetic: matrix literals, sums, differences
// and products of lists, numeric and term matrices, element-wise products
// and quotients, transposes, subscripts and whole-matrix sums, run from model
// text; the matrix operations themselves where text does not reach them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/MatrixInstr.h"
#include "Core/build/MatrixOperands.h"
#include "Core/interp/CodeNode.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

#include "support/Builders.h"
#include "support/ModelText.h"
#include "support/StoreText.h"
#include "support/TestSupport.h"
#include "support/TreeBuilder.h"

namespace {

using core::CodeNodePtr;
using testsupport::ModelText;

// Extents are joined by "x": {2, 3} becomes "2x3" and a one-dimensional {3} becomes "3".
std::string extents(const std::vector<uint64_t>& dims) { return fmt::format("{}", fmt::join(dims, "x")); }

// A term as "2*a*b+c+3": each monomial's coefficient (left out when 1),
// its variables and "f<kind>:" before those of a function monomial; the
// constant last, or alone.
std::string termText(const core::Term& t) {
  std::vector<std::string> parts;
  for (const core::MonoPtr& m : t.monos()) {
    std::vector<std::string> factors;
    for (const core::VarPtr& v : m->factors) factors.push_back(v->name);
    // Only an exact 1 is left out, so -1 shows as "-1*", and a subtraction reads "+-1*u" because
    // parts are always joined by "+".
    const std::string coef = m->coef == 1 ? "" : fmt::format("{}*", m->coef);
    // A function monomial is marked by the number of its kind.
    const std::string kind = m->fun == MF_PRODUCT ? "" : fmt::format("f{}:", int(m->fun));
    parts.push_back(coef + kind + fmt::format("{}", fmt::join(factors, "*")));
  }
  // The constant comes last and only when nonzero, except that a term with no monomials prints it
  // anyway, so a zero term is "0".
  if (t.constant() != 0 || parts.empty()) parts.push_back(fmt::format("{}", t.constant()));
  return fmt::format("{}", fmt::join(parts, "+"));
}

// The cells of a term matrix in storage order.
std::string cells(const core::TermMatrix& m) {
  std::vector<std::string> texts;
  // For x(2, 3) the cells come row by row, as "x@@0 x@@1 x@@2" for its first row shows.
  for (const core::TermPtr& cell : m.cells) texts.push_back(termText(*cell));
  return fmt::format("{}", fmt::join(texts, " "));
}

// A value as the tests compare it: its kind, then its extents and contents.
// A transposed numeric matrix shows its stored extents followed by "T".
std::string show(const core::CodeNode& node) {
  // The kind is named first: "ndnumber" for a numeric matrix and "nmterm" for a term matrix.
  switch (node.kind()) {
    case core::NumberKind:
      return fmt::format("number {}", std::get<core::NumberKind>(node.value));
    case core::StringKind:
      return "string " + std::get<core::StringKind>(node.value);
    case core::ListKind:
      return "list " + std::get<core::ListKind>(node.value)->toString();
    case core::TermKind:
      return "term " + termText(*std::get<core::TermKind>(node.value));
    case core::NumericMatrixKind: {
      const core::NumericMatrix& n = *std::get<core::NumericMatrixKind>(node.value);
      // A transposed numeric matrix prints its values as stored, so the "T" is the only sign of
      // the transpose; a matrix without values prints "-".
      return fmt::format("ndnumber {}{} {}", extents(n.dims), n.transposed ? "T" : "",
                         n.values ? fmt::format("{}", fmt::join(*n.values, " ")) : "-");
    }
    case core::TermMatrixKind: {
      const core::TermMatrix& m = *std::get<core::TermMatrixKind>(node.value);
      return fmt::format("nmterm {} {}", extents(m.shape->dims), cells(m));
    }
    default:
      // Any other kind is shown by its kind name only.
      return "kind " + node.kindName(true, 0);
  }
}

// The value of an expression assigned to r, or the error it raises.
std::string result(ModelText& m, const std::string& expression) {
  // failure returns "no exception" when the statement runs; any other text is the error message
  // itself, returned in place of a value.
  const std::string error = m.failure("r = " + expression + ";");
  if (error != "no exception") return error;
  return show(*m.value("r"));
}

struct Case {
  const char* expression;
  const char* expected;
};

void expectResults(ModelText& m, const std::vector<Case>& cases) {
  // The expression is attached to the failure message so a broken case can be found.
  for (const Case& c : cases) EXPECT_EQ(result(m, c.expression), c.expected) << c.expression;
}

// The value a parameter declared with the literal binds.
std::string literal(const std::string& text) {
  ModelText m;
  const std::string error = m.failure("param L := " + text + ";");
  return error == "no exception" ? show(*m.value("L")) : error;
}

TEST(MatrixLiterals, BecomeNumericMatricesWhenTheyCan) {
  // A literal becomes a numeric matrix only when its rows are equally long and every entry is a
  // number; one row gives 1xN, a single number 1x1.
  const Case cases[] = {
      {"[1, 2; 3, 4]", "ndnumber 2x2 1 2 3 4"},
      {"[1, 2, 3]", "ndnumber 1x3 1 2 3"},
      {"[7]", "ndnumber 1x1 7"},
      // Rows of different length and entries that are no numbers keep the
      // list.
      {"[1, 2; 3]", "list 1 2 ;3"},
      {"[1, \"a\"]", "list 1 a"},
      {"[1, 2; 3, \"a\"]", "list 1 2 ;3 a"},
            // Nested brackets are a row of rows, not a matrix literal of numbers.
      {"[[1, 2], [3, 4]]", "list 1 2 ;3 4"},
      // Other values pass unchanged.
      {"5", "number 5"},
      {"\"s\"", "string s"},
      {"[1, 2] + 0", "ndnumber 1x2 1 2"},
  };
  // Each literal is bound in its own model.
  for (const Case& c : cases) EXPECT_EQ(literal(c.expression), c.expected) << c.expression;
  // An assignment keeps the list.
  ModelText m;
  m.run("B = [1, 2; 3, 4];");
  // Assigned with "=", the same literal stays a list with ";" between its rows.
  EXPECT_EQ(show(*m.value("B")), "list 1 2 ;3 4");
}

// A numeric matrix A and one with a zero, Z.
constexpr const char* kConstants = "param A := [1, 2; 3, 4]; param Z := [1, 0; 1, 1]; s = \"ab\";";

TEST(ConstantMatrices, SumsAndDifferences) {
  ModelText m;
  m.run(kConstants);
  // Worked cases: A + A' adds the transpose cell by cell, [1+1, 2+3; 3+2, 4+4] = 2 5 5 8; [5] + A
  // adds 5 to every cell; a one-element result such as [7] + 1 comes back as the number 8; strings
  // concatenate, "ab" + "cd" = "abcd".
  expectResults(m, {
                       {"A", "ndnumber 2x2 1 2 3 4"},
                       {"[1, 2] + [3, 4]", "list 4 6"},
                       {"[1, 2] - [3, 4]", "list -2 -2"},
                       // A list and a number: a numeric matrix, or the number
                       // itself for one element.
                       {"[1, 2] + 1", "ndnumber 1x2 2 3"},
                       {"[7] + 1", "number 8"},
                       {"1 - [1, 2]", "ndnumber 1x2 0 -1"},
                       {"A - 1", "ndnumber 2x2 0 1 2 3"},
                       // A one-cell constant broadcasts in a sum, either side,
                       // never in a difference.
                       {"[5] + A", "ndnumber 2x2 6 7 8 9"},
                       {"A + [5]", "ndnumber 2x2 6 7 8 9"},
                       {"[5] - A", "ShapeError: terms involved in matrix subtraction must have same shape"},
                       {"A - [5]", "ShapeError: terms involved in matrix subtraction must have same shape"},
                       {"A + [1, 2]", "ShapeError: terms involved in matrix addition must have same shape"},
                       // A transposed operand takes part as its transpose.
                       {"A + A'", "ndnumber 2x2 2 5 5 8"},
                       {"A - A", "ndnumber 2x2 0 0 0 0"},
                       {"\"ab\" + \"cd\"", "string abcd"},
                       {"[1, 2] - \"ab\"", "TypeError: unsupported operand type(s) for -: 'list' and 'string'"},
                       {"s - A", "TypeError: unsupported operand type(s) for -: 'string' and 'ndnumber'"},
                   });
  // Lists are added item by item: one of fewer items is no broadcast.
  EXPECT_EQ(m.failure("r = [1, 2] + [3, 4; 5, 6];"),
            "ShapeError: Error: list operands of lengths 1 and 2 do not match");
  // The operands are unchanged.
  EXPECT_EQ(show(*m.value("A")), "ndnumber 2x2 1 2 3 4");
}

TEST(ConstantMatrices, Products) {
  ModelText m;
  m.run(kConstants);
  // Matrix products in numbers: [1, 2; 3, 4] * [[5], [6]] is [1*5 + 2*6; 3*5 + 4*6] = 17; 39, and
  // A * A' is [1+4, 3+8; 3+8, 9+16] = 5 11 11 25. A 1x1 result such as [1, 1] * A * [1; 1] = 4 + 6
  // comes back as the number 10, and a string times 3 repeats it.
  expectResults(m, {
                       {"[[1, 2], [3, 4]] * [[5], [6]]", "list 17 ;39"},
                       {"[1, 2; 3, 4] * [[5], [6]]", "list 17 ;39"},
                       {"[1, 2] * [3, 4]", "ShapeError: Error: matrix shape is not matched"},
                       {"[[[1, 2], [3, 4]], [[5, 6], [7, 8]]] * [[[1, 2], [3, 4]], [[5, 6], [7, 8]]]",
                        "TypeError: Error: '*' operator only support 2D matrix multiplication in this "
                        "version."},
                       {"2 * A", "ndnumber 2x2 2 4 6 8"},
                       {"A * [1; 1]", "ndnumber 2x1 3 7"},
                       {"[1, 1] * A", "ndnumber 1x2 4 6"},
                       {"[1, 1] * A * [1; 1]", "number 10"},
                       {"A * A'", "ndnumber 2x2 5 11 11 25"},
                       {"A * [1, 2, 3]",
                        "ShapeError: Matrix multiplication of A and B need matched shape: A.shape[1] = "
                        "B.shape[0]. If you need element-wise multiplication, use operator '.*'"},
                       {"s * 3", "string ababab"},
                       {"[1, 2, 3] ^ 2", "ndnumber 1x3 1 4 9"},
                       {"-A", "ndnumber 2x2 -1 -2 -3 -4"},
                   });
}

TEST(ConstantMatrices, ElementWiseOperations) {
  ModelText m;
  m.run(kConstants);
  // A .* A squares each cell, giving 1 4 9 16, and A .* A' pairs cell (i, j) with (j, i): 1, 2*3,
  // 3*2, 16. [3] .* [2] stays a list, while adding 0 first turns each one-element list into a
  // number, so that product is the number 6. Z holds a 0, so A ./ Z is refused.
  expectResults(m, {
                       {"6 ./ 3", "number 2"},
                       {"2 .* 3", "number 6"},
                       {"[1, 2] .* [3, 4]", "list 3 8"},
                       {"[2, 4] ./ 2", "list 1 2"},
                       {"8 ./ [2, 4]", "list 4 2"},
                       {"2 .* [1, 2]", "list 2 4"},
                       {"A .* A", "ndnumber 2x2 1 4 9 16"},
                       {"A ./ A", "ndnumber 2x2 1 1 1 1"},
                       {"[3] .* [2]", "list 6"},
                       {"([3] + 0) .* ([2] + 0)", "number 6"},
                       // Scaling is "*": a number is one cell.
                       {"2 .* A", "ShapeError: Element-wise operation need both parts have the same shape."},
                       {"A .* A'", "ndnumber 2x2 1 6 6 16"},
                       {"A ./ [1, 2]", "ShapeError: Element-wise operation need both parts have the same shape."},
                       {"s .* 2", "string abab"},
                       {"2 .* s", "TypeError: unsupported operand type(s) for .*: 'number' and 'string'"},
                       {"A ./ s", "TypeError: unsupported operand type(s) for ./: 'string' and 'ndnumber'"},
                       // Every division by zero is refused.
                       {"A ./ Z", "ZeroDivisionError: Element-wise division encounters divide zero!"},
                       {"1 ./ 0", "ZeroDivisionError: Error: Division by zero"},
                       {"[1, 2] ./ [0, 1]", "ZeroDivisionError: Error: Division by zero"},
                       {"[2, 4] / 0", "ZeroDivisionError: Error: Division by zero"},
                       {"A / 0", "ZeroDivisionError: Error: Division by zero"},
                       {"[1, 2] / [1, 2]",
                        "ArithmeticError: matrix division is not supported in this version, if you need "
                        "element-wise division, please use operator './'"},
                   });
}

TEST(ConstantMatrices, TransposesMoveOnlyTheFlag) {
  ModelText m;
  m.run(kConstants);
  // A transpose sets or clears the flag and keeps the stored values, so A' still stores 1 2 3 4;
  // only an operation such as + 0 writes them out in transposed order, 1 3 2 4. A number is its
  // own transpose.
  expectResults(m, {
                       {"3'", "number 3"},
                       {"[1, 2, 3]'", "ndnumber 1x3T 1 2 3"},
                       {"A'", "ndnumber 2x2T 1 2 3 4"},
                       {"(A')'", "ndnumber 2x2 1 2 3 4"},
                       {"(A' + 0)", "ndnumber 2x2 1 3 2 4"},
                       {"s'", "TypeError: unsupported operand type(s) for transpose: 'string'"},
                   });
}

TEST(ConstantMatrices, SubscriptsAttributesAndSums) {
  ModelText m;
  m.run(kConstants);
  // Subscripts count from 0, so A[1, 1] is 4, A[0, 1] is 2, and row 2 lies past A's two rows. sum
  // adds every cell whether or not the matrix is transposed: 1 + 2 + 3 + 4 = 10.
  expectResults(m, {
                       {"A.row", "number 2"},
                       {"A.col", "number 2"},
                       {"A[1, 1]", "number 4"},
                       {"A[0, 1]", "number 2"},
                       {"A[2, 0]", "IndexError: matrix/vector index out-of-bound."},
                       {"sum([1, 2; 3, 4])", "number 10"},
                       {"sum(A)", "number 10"},
                       {"sum(A')", "number 10"},
                       {"sum([1, 2] + 0)", "number 3"},
                       {"sum(5)", "TypeError: sum() adds the cells of a list or a matrix, not of a number"},
                       {"sum(s)", "TypeError: sum() adds the cells of a list or a matrix, not of a string"},
                   });
}

// x is 2x3 with cells x@@0 to x@@5 row by row, z is a 3x1 column, u and y are single variables,
// and A is the 2x2 constant.
constexpr const char* kVariables = "var x(2, 3); var z(3); var u; var y; param A := [1, 2; 3, 4];";

TEST(VariableMatrices, ProductsSumsAndTransposes) {
  ModelText m;
  m.run(kVariables);
  // x' puts cell (j, i) of x at (i, j), so its first row is x@@0 x@@3. A * x has cell (0, 0) =
  // 1*x@@0 + 2*x@@3. [1, 2, 3] * z stays a 1x1 term matrix because it holds variables. A one-cell
  // constant [2] counts as a 1x1 matrix, so (1,1) against (3,1) is refused, while a one-cell
  // variable [u] scales. In [x, x; x] the block rows are 6 and 3 cells wide.
  expectResults(
      m, {
             {"x'", "nmterm 3x2 x@@0 x@@3 x@@1 x@@4 x@@2 x@@5"},
             {"(x')'", "nmterm 2x3 x@@0 x@@1 x@@2 x@@3 x@@4 x@@5"},
             {"[x, x] + 0",
              "nmterm 2x6 x@@0 x@@1 x@@2 x@@0 x@@1 x@@2 x@@3 x@@4 x@@5 "
              "x@@3 x@@4 x@@5"},
             {"[x; x] + 0",
              "nmterm 4x3 x@@0 x@@1 x@@2 x@@3 x@@4 x@@5 x@@0 x@@1 x@@2 "
              "x@@3 x@@4 x@@5"},
             {"[u, 1; 2, y] + 0", "nmterm 2x2 u 1 2 y"},
             {"[x, x; x] + 0", "RuntimeError: Partitioned-matrix combine error"},
             {"x * x", "ShapeError: [op=*]the shape of two operator is not matched: (2,3) v.s. (2,3)"},
             {"z * [1, 2, 3, 4]",
              "nmterm 3x4 z@@0 2*z@@0 3*z@@0 4*z@@0 z@@1 2*z@@1 3*z@@1 4*z@@1 "
              "z@@2 2*z@@2 3*z@@2 4*z@@2"},
             {"[1, 2, 3] * z", "nmterm 1x1 z@@0+2*z@@1+3*z@@2"},
             {"A * x",
              "nmterm 2x3 x@@0+2*x@@3 x@@1+2*x@@4 x@@2+2*x@@5 "
              "3*x@@0+4*x@@3 3*x@@1+4*x@@4 3*x@@2+4*x@@5"},
             // A one-cell variable side scales every cell, whatever holds
             // it; a constant coefficient is a true matrix product.
             {"x * [u]", "nmterm 2x3 x@@0*u x@@1*u x@@2*u x@@3*u x@@4*u x@@5*u"},
             {"[u] * z", "nmterm 3x1 u*z@@0 u*z@@1 u*z@@2"},
             {"[2] * z", "ShapeError: [op=*]the shape of two operator is not matched: (1,1) v.s. (3,1)"},
             {"x * 2", "nmterm 2x3 2*x@@0 2*x@@1 2*x@@2 2*x@@3 2*x@@4 2*x@@5"},
             {"u * \"a\"", "TypeError: unsupported operand type(s) for coeff: 'term' and 'string'"},
             // Sums: cell by cell, a number or a term added to every cell.
             {"x + [1, 2, 3; 4, 5, 6]", "nmterm 2x3 x@@0+1 x@@1+2 x@@2+3 x@@3+4 x@@4+5 x@@5+6"},
             {"1 - z", "nmterm 3x1 -1*z@@0+1 -1*z@@1+1 -1*z@@2+1"},
             {"z - u", "nmterm 3x1 z@@0+-1*u z@@1+-1*u z@@2+-1*u"},
             {"u + z", "nmterm 3x1 u+z@@0 u+z@@1 u+z@@2"},
             {"z - z", "nmterm 3x1 z@@0+-1*z@@0 z@@1+-1*z@@1 z@@2+-1*z@@2"},
             {"x + x'", "ShapeError: terms involved in matrix addition must have same shape"},
             {"x - [1, 2]", "ShapeError: terms involved in matrix subtraction must have same shape"},
             {"sum(x)", "term x@@0+x@@1+x@@2+x@@3+x@@4+x@@5"},
             {"sum(x * 0)", "term 0"},
             {"sum(u+1)", "term u+1"},
             {"norm1(x)", "NotImplementedError: norm1() is not supported on variable expressions"},
             {"norm2(x)", "NotImplementedError: norm2() is not supported on variable expressions"},
         });
  // The transpose shares the variables' cells; a sum over it copies them.
  m.run("t = x'; w = t + 1;");
  // After w = t + 1 the transpose still shows only the variables, so the sum left t's cells
  // unchanged.
  EXPECT_EQ(show(*m.value("t")), "nmterm 3x2 x@@0 x@@3 x@@1 x@@4 x@@2 x@@5");
}

TEST(VariableMatrices, ElementWiseProducts) {
  ModelText m;
  m.run(kVariables);
  // z .* [1, 2, 3] pairs a 3x1 with a 1x3 operand cell by cell and keeps 3x1, while [1, 2, 3] .* z
  // keeps 1x3. x .* x' has six cells on each side, but its extents are 2x3 and 3x2, so it is
  // refused.
  expectResults(
      m, {
             {"u .* y", "term u*y"},
             {"x .* x", "nmterm 2x3 x@@0*x@@0 x@@1*x@@1 x@@2*x@@2 x@@3*x@@3 x@@4*x@@4 x@@5*x@@5"},
             // Vectors match whichever way they stand; the left operand's
             // shape is the result's.
             {"z .* [1, 2, 3]", "nmterm 3x1 z@@0 2*z@@1 3*z@@2"},
             {"[1, 2, 3] .* z", "nmterm 1x3 z@@0 2*z@@1 3*z@@2"},
             {"x .* [1, 2, 3; 4, 5, 6]",
              "nmterm 2x3 x@@0 2*x@@1 3*x@@2 4*x@@3 5*x@@4 6*x@@5"},
             // Matrices of the same cell count but other extents do not.
             {"x .* x'", "TypeError: shapes of two operand are not matched when call .* "},
             {"z .* [1, 2]", "TypeError: shapes of two operand are not matched when call .* "},
             {"u .* \"a\"", "TypeError: unsupported operand type(s) for .* : 'term' and 'string'"},
         });
}

TEST(TensorExpressions, TransposesAndElementWiseProducts) {
  ModelText m;
  // With the parser in mode 1, the "let" statements below bind tensor expressions, which are read
  // back through getNDExpr.
  m.ws.parser().setMode(1);
  m.run("var V(3); var W(3); let E = V + W;");
  const core::TensorModel& tensors = m.ws.store().tensorModel;
  // The counter is read before the transposes, so the new auxiliaries are found by their offsets
  // from it, first + 1 and first + 2.
  const uint64_t first = tensors.auxCounter;
  const std::string aux0 = fmt::format("QIRO_TENSOR_GRAPH_AUX_VAR_{}", first + 1);
  const std::string aux1 = fmt::format("QIRO_TENSOR_GRAPH_AUX_VAR_{}", first + 2);

  m.run("let T = E';");
  const core::NDExprPtr t = m.value("T")->getNDExpr();
  // E' is a single monomial of transpose kind, and E itself is held by the new auxiliary, whose
  // definition prints as "V+W".
  ASSERT_EQ(t->getMonos().size(), 1u);
  EXPECT_EQ(t->getMonos()[0]->getFunction(), core::TF_TRANSPOSE);
  const core::NDVarPtr v0 = tensors.findVar(aux0);
  ASSERT_TRUE(v0);
  EXPECT_EQ(v0->getKind(), core::NDVar::Auxiliary);
  EXPECT_EQ(v0->getDefinition()->toString(), "V+W");

  // A second transpose stands for the first through the next variable.
  m.run("let TT = T';");
  const core::NDVarPtr v1 = tensors.findVar(aux1);
  ASSERT_TRUE(v1);
  // T's own text is the second auxiliary's definition, so a transpose of a transpose wraps the
  // first one again rather than undoing it.
  EXPECT_EQ(v1->getDefinition()->toString(), t->toString());
  // The two transposes advanced the counter by exactly two.
  EXPECT_EQ(tensors.auxCounter, first + 2);

  m.run("let P = E .* [1, 2, 3]; let Q = [1, 2, 3] .* E;");
  // Whichever side the constant stands on, the product is one element-wise monomial with the
  // constant as its coefficient, cells 1 2 3.
  for (const char* name : {"P", "Q"}) {
    const core::NDExprPtr p = m.value(name)->getNDExpr();
    ASSERT_EQ(p->getMonos().size(), 1u) << name;
    const core::NDMonoPtr& mono = p->getMonos()[0];
    EXPECT_EQ(mono->getFunction(), core::TF_ELEMENTWISE_PRODUCT) << name;
    ASSERT_TRUE(mono->getCoef()) << name;
    EXPECT_EQ(cells(*mono->getCoef()), "1 2 3") << name;
  }
  EXPECT_EQ(m.failure("let R = E .* \"a\";"),
            "TypeError: unsupported operand type(s) for .* : 'ndexpr' and 'string'");
  // A sum over a tensor expression is refused in this mode rather than built.
  EXPECT_EQ(m.failure("let R = sum(E);"),
            "TypeError: sum() of a tensor expression is not built in vector mode");
}

TEST(MatrixRelations, CellsBecomeRows) {
  ModelText m;
  m.run("param A := [1, 2; 3, 4]; param b := [5; 6]; param u := [7]; var w(2) >= 0; var y;");
  // Each cell of A * w becomes a row, numbered from 1 within its family: cell (0, 0) is w[0, 0] +
  // 2 w[1, 0] against b's 5. Against the single variable y, y moves into every row and the right
  // side becomes 0.
  m.run("subto m: A * w <= b; subto n: A * w <= y;");
  EXPECT_EQ(testsupport::storeRows(m.ws.store()),
            "m_1: w[0, 0] + 2 w[1, 0] <= 5\n"
            "m_2: 3 w[0, 0] + 4 w[1, 0] <= 6\n"
            "n_1: w[0, 0] + 2 w[1, 0] - y <= 0\n"
            "n_2: 3 w[0, 0] + 4 w[1, 0] - y <= 0\n");
  // The relation is formed as a difference, so a right side of another shape fails with the
  // subtraction message.
  EXPECT_EQ(m.failure("subto k: A * w <= [1, 2, 3];"),
            "ShapeError: terms involved in matrix subtraction must have same shape");
  // u has one cell, fewer than the two of A * w.
  EXPECT_EQ(m.failure("subto q: 0 <= A * w <= u;"),
            "ShapeError: a bound of a ranged constraint has fewer cells than its middle");
  // The refused statements added no rows; the four are those of m and n.
  EXPECT_EQ(m.ws.store().constraints.size(), 4u);
}

// A numeric parameter of shape (2, 2) made through the symbol registry,
// with the entries given as (row, column, value).
struct ShapedParameter {
  // The symbol gets its (2, 2) shape before any entry, and each triple becomes a number entry
  // whose tuple is (row, column).
  explicit ShapedParameter(const std::vector<std::vector<double>>& entries) {
    symbol = m.ws.symbols().addSymbol("p", core::NumberType, core::makeSetPseudo(), 4, nullptr);
    symbol->setShape(core::makeShape({2, 2}));
    for (const auto& e : entries)
      symbol->addEntry(core::makeNumberEntry(core::Tuple::fromInts({int(e[0]), int(e[1])}), e[2]));
  }
  // m is declared after the constructor, but members are initialized in declaration order, so m
  // exists before the constructor body uses m.ws.
  ModelText m;
  core::SymbolPtr symbol;
};

TEST(ShapedSymbols, EntriesTakeTheCellsTheirIndexNames) {
  {
    ShapedParameter p({{1, 1, 2}, {0, 0, 1}});
    // Entries (1, 1) = 2 and (0, 0) = 1 fill their own cells and the cells without an entry read
    // 0, so the matrix is 1 0 0 2 and its sum is 3, whatever order the entries were added in.
    EXPECT_EQ(result(p.m, "p + 0"), "ndnumber 2x2 1 0 0 2");
    EXPECT_EQ(result(p.m, "sum(p)"), "number 3");
    EXPECT_EQ(result(p.m, "p[1, 1]"), "number 2");
  }
  {
    ShapedParameter p({{0, 0, 1}, {2, 0, 5}});
    // Row 2 lies outside the 2x2 shape.
    EXPECT_EQ(result(p.m, "sum(p)"), "ShapeError: entry outside the shape of symbol p");
  }
  {
    ShapedParameter p({});
    // One string entry is enough for the sum to be refused.
    p.symbol->addEntry(core::makeStringEntry(core::Tuple::fromInts({0, 1}), "a"));
    EXPECT_EQ(result(p.m, "sum(p)"), "TypeError: unsupported type operation for symbol p");
  }
}

// Matrices of the given extents whose cells hold the constants in order.
core::TermMatrixPtr constants(std::vector<uint64_t> dims, const std::vector<double>& values) {
  // The matrix comes with one cell per position of its shape. cells.at checks each index, and with
  // fewer values than cells the rest are left as made, so the calls with {} serve only for their
  // shapes.
  auto m = std::make_shared<core::TermMatrix>(core::makeShape(std::move(dims)));
  for (std::size_t i = 0; i < values.size(); ++i) m->cells.at(i)->setConstant(values[i]);
  return m;
}

TEST(MatrixOperations, ProductShapes) {
  testsupport::TreeBuilder t;
  const CodeNodePtr node = t.node(core::i_nop);
  // All operands are ones, so every cell of a product equals the length of the summed dimension:
  // {2, 2} by {2, 1} gives 2 per cell. A one-dimensional operand acts as a row on either side, so
  // {3} by {3, 2} is 1x2 with cells 3, and {3, 1} by {4} is 3x4.
  const struct {
    std::vector<uint64_t> a, b;
    const char* expected;
  } cases[] = {
      {{3, 1}, {4}, "nmterm 3x4 1 1 1 1 1 1 1 1 1 1 1 1"},
      {{3}, {3, 2}, "nmterm 1x2 3 3"},
      {{2, 2}, {2, 1}, "nmterm 2x1 2 2"},
      {{1}, {1}, "nmterm 1x1 1"},
      {{2, 3}, {2, 3}, "ShapeError: [op=*]the shape of two operator is not matched: (2,3) v.s. (2,3)"},
      {{3}, {2}, "ShapeError: [op=*]the shape of two operator is not matched: (3) v.s. (2)"},
      {{}, {1}, "ShapeError: [op=*]matrix product needs operands of one or two dimensions: () v.s. (1)"},
      {{1, 1, 1}, {1},
       "ShapeError: [op=*]matrix product needs operands of one or two dimensions: (1,1,1) v.s. (1)"},
  };
  for (const auto& c : cases) {
    const auto ones = [](const std::vector<uint64_t>& dims) {
      const auto m = std::make_shared<core::TermMatrix>(core::makeShape(dims));
      for (const core::TermPtr& cell : m->cells) cell->setConstant(1);
      return m;
    };
    // The node is reset before each case and is read only when the product raised no error.
    node->setNumber(0);
    // termMatrixProduct leaves its result in the node passed in rather than returning it.
    const std::string error =
        testsupport::errorMessage([&] { core::termMatrixProduct(*node, ones(c.a), ones(c.b)); });
    EXPECT_EQ(error == "no exception" ? show(*node) : error, c.expected);
  }
}

TEST(MatrixOperations, DemotionAndBroadcast) {
  testsupport::TreeBuilder t;
  core::ModelStore& store = t.ws.store();
  const core::VarPtr v = store.addVar("v", 0, testsupport::kMinusInf, testsupport::kPlusInf, 0, 0);
  const CodeNodePtr node = t.node(core::i_nop);
  // Demotion rewrites the node in place, so each call stores the matrix first.
  const auto demoted = [&](const core::TermMatrixPtr& m) {
    node->setTermMatrix(m);
    core::demoteConstantTermMatrix(*node);
    return show(*node);
  };
  // A 1x1 constant becomes a plain number and a larger constant a numeric matrix; any variable
  // keeps the term matrix.
  EXPECT_EQ(demoted(constants({1, 1}, {4})), "number 4");
  EXPECT_EQ(demoted(constants({2, 1}, {4, 5})), "ndnumber 2x1 4 5");
  const core::TermMatrixPtr withVariable = constants({2, 1}, {4, 5});
  withVariable->cells[1]->addVarMono(v, 1, MF_PRODUCT);
  EXPECT_EQ(demoted(withVariable), "nmterm 2x1 4 v+5");

  // A one-cell constant takes the other operand's form in a sum, a term
  // broadcast is a copy per cell.
  const core::TermMatrixPtr one = constants({1, 1}, {10});
  // Added in place into the one-cell matrix, 10 + 4 = 14 and 10 + (v + 5) = v + 15, and one takes
  // the other operand's 2x1 shape.
  core::addTermMatrixInPlace(*one, *withVariable);
  EXPECT_EQ(cells(*one), "14 v+15");
  EXPECT_EQ(one->shape->dims, (std::vector<uint64_t>{2, 1}));
  // The term cell in one is a different object from withVariable's cell, not a shared pointer.
  EXPECT_NE(one->cells[1], withVariable->cells[1]);
  // The second argument gives only its 1x2 shape; each cell gets its own copy of v + 5.
  const core::TermMatrixPtr spread = core::broadcastTerm(withVariable->cells[1], *constants({1, 2}, {}));
  EXPECT_EQ(cells(*spread), "v+5 v+5");
  EXPECT_NE(spread->cells[0], spread->cells[1]);

  // The cell-by-cell operations refuse shapes that do not match rather
  // than leave cells out.
  const core::TermMatrixPtr row = constants({1, 2}, {1, 2});
  // row is 1x2 and withVariable is 2x1. Both have two cells, yet the subtraction is refused.
  testsupport::expectError([&] { core::subtractTermMatrices(*row, *withVariable); }, core::ShapeError,
                           "ShapeError: terms involved in matrix subtraction must have same shape");
  // A 1x2 and a one-dimensional 3 cannot be paired cell by cell.
  testsupport::expectError([&] { core::elementwiseTermProduct(*row, *constants({3}, {})); },
                           core::ShapeError,
                           "ShapeError: Element-wise operation need both parts have the same shape.");
  // This division fails with a TypeError even though both matrices are 2x1 and the divisor's cells
  // are the constant 1.
  testsupport::expectError([&] { core::divideTermMatrixInPlace(*withVariable, *constants({2, 1}, {1, 1})); },
                           core::TypeError,
                           "TypeError: Element-wise division now only support numeric parameters.");
}

TEST(MatrixOperations, OperandsOfEveryKind) {
  testsupport::TreeBuilder t;
  const CodeNodePtr node = t.node(core::i_nop);
  // toMatrixOperand returns null for values it does not take, shown as "none".
  const auto operand = [&]() -> std::string {
    const core::TermMatrixPtr m = core::toMatrixOperand(*node);
    return m ? fmt::format("{} {}", extents(m->shape->dims), cells(*m)) : "none";
  };
  node->setNumber(2.5);
  // A number becomes a 1x1 operand.
  EXPECT_EQ(operand(), "1x1 2.5");
  node->setString("a");
  EXPECT_EQ(operand(), "none");
  // A symbol without shape gives no operand.
  node->value.emplace<core::SymbolKind>(
      t.ws.symbols().addSymbol("n", core::NumberType, core::makeSetPseudo(), 1, nullptr));
  EXPECT_EQ(operand(), "none");
  // A transposed numeric matrix is taken as its transpose.
  auto n = std::make_shared<core::NumericMatrix>(std::vector<uint64_t>{2, 3},
                                                 std::make_shared<std::vector<double>>(
                                                     std::vector<double>{1, 2, 3, 4, 5, 6}));
  n->transposed = true;
  node->setNumericMatrix(n);
  // Stored as 2x3 with values 1 2 3 / 4 5 6 and flagged as transposed, the operand is 3x2 with
  // cell (i, j) = stored (j, i): rows 1 4, 2 5, 3 6.
  EXPECT_EQ(operand(), "3x2 1 4 2 5 3 6");
  // A block of one extent does not fit a block matrix.
  auto list = std::make_shared<core::List>();
  // The list's only element is a one-dimensional block of two cells.
  list->add(core::List::Elems, core::makeTensorElem(constants({2}, {1, 2})));
  node->setList(list);
  testsupport::expectError([&] { operand(); }, core::RuntimeError,
                           "RuntimeError: partitioned-matrix combine error, dim of sub-matrix should <= 2");
}

}  // namespace
