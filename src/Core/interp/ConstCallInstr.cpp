/*
 * Evaluates constant expressions that hold no model variables. NameExpr::eval turns one argument
 * into a literal: a number, a string or a numeric matrix, where term matrices must hold only
 * constants and tuples become one row. FunctionCall::evalAt tries unary functions first, then
 * binary ones, then matrix builders, and ends with an arity or unsupported-function error.
 * i_cexpr_eval runs the parser value a code node carries and stores the resulting number or matrix
 * back on that node.
 */
#include "Core/interp/ConstCallInstr.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/BuiltinFunctions.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// Marked noreturn so that callers can use it as a guard without writing a return after it.
[[noreturn]] void typeError(const char* message) { throw Exception(TypeError, message); }

// The numbers of a term matrix whose cells are all constants.
NumericMatrixPtr constantCells(const TermMatrixPtr& terms) {
  if (!terms) typeError("Math function cannot be applied.");
  std::vector<uint64_t> dims = terms->shape ? terms->shape->dims : std::vector<uint64_t>();
  auto values = std::make_shared<std::vector<double>>();
  // A term matrix without cells stands for all zeros of its shape; the cell count goes through
  // checkCellRoom before the vector is filled.
  if (terms->cells.empty()) {
    const uint64_t count = cellCount(Shape(dims));
    checkCellRoom(count, sizeof(double));
    values->assign(count, 0.0);
  } else {
    values->reserve(terms->cells.size());
    for (const TermPtr& cell : terms->cells) {
      // A cell with any monomial depends on a variable; only the constant part of a monomial-free
      // cell is read.
      if (!cell || cell->numMonos() != 0) typeError("Math function cannot be applied.");
      values->push_back(cell->constant());
    }
  }
  return std::make_shared<NumericMatrix>(std::move(dims), std::move(values));
}

// A 1 x n matrix of the tuple's numbers.
NumericMatrixPtr tupleRow(const TuplePtr& tuple) {
  // Rejects a null or empty tuple; the tuple (1, 2, 3) gives the 1 x 3 matrix [1 2 3].
  if (!tuple || tuple->size() == 0) typeError("invalid tuple-typed parameter, empty value");
  auto values = std::make_shared<std::vector<double>>();
  values->reserve(static_cast<std::size_t>(tuple->size()));
  for (const ElemPtr& e : tuple->elems()) {
    if (!e || e->kind() != Elem::Number)
      typeError("invalid tuple-typed parameter,all entries should be numbers.");
    values->push_back(e->getNumber());
  }
  return std::make_shared<NumericMatrix>(
      std::vector<uint64_t>{1, static_cast<uint64_t>(tuple->size())}, std::move(values));
}

// An extent of a builder call: a whole number from 0 to the largest array.
uint64_t extent(double x) {
  // The negated form also rejects NaN, because every comparison with NaN is false. For example, 3
  // passes, while 2.5, -1 and NaN all fail.
  if (!(x >= 0 && x <= static_cast<double>(kMaxCells) && x == std::trunc(x)))
    typeError("Error: invalid shape parameter");
  return static_cast<uint64_t>(x);
}

}  // namespace

LiteralValue NameExpr::eval() {
  // An argument without a code node evaluates to the literal it already holds.
  if (!node) return literal;
  const CodeNodePtr result = node->eval();
  if (!result) throw Exception(LogicError, "argument without value");
  switch (result->kind()) {
    case NumberKind:
      return LiteralValue(std::in_place_index<NumberLiteral>, result->getNumber());
    case StringKind:
      return LiteralValue(std::in_place_index<StringLiteral>, result->getString());
    case NumericMatrixKind:
      return LiteralValue(std::in_place_index<MatrixLiteral>,
                          cloneNumericMatrix(result->getNumericMatrix()));
    case TermMatrixKind:
      return LiteralValue(std::in_place_index<MatrixLiteral>,
                          constantCells(result->getTermMatrix()));
    case TupleKind:
      return LiteralValue(std::in_place_index<MatrixLiteral>,
                          tupleRow(std::get<TupleKind>(result->value)));
    default:
      throw Exception(TypeError, fmt::format("unsupported operand type(s) for eval: '{}'",
                                             result->kindName(true, 0)));
  }
}

LiteralValue FunctionCall::eval() { return evalAt(nullptr); }

LiteralValue FunctionCall::evalAt(const CodeNode* at) {
  // With a node, the error is raised through that node's fail; the throw that follows covers a
  // null node.
  const auto misfit = [&](const std::string& message) {
    if (at) at->fail(TypeError, message);
    throw Exception(TypeError, message);
  };
  // A call without an argument list counts as having zero arguments.
  const std::size_t n = args ? args->size() : 0;
  const auto argument = [&](std::size_t i) -> NameExpr& {
    // Every argument must be a NameExpr; anything else is a TypeError.
    auto* arg = dynamic_cast<NameExpr*>((*args)[i].get());
    if (!arg)
      typeError(
          "Error: Math function calling with unrecognized parameter, please ensure that your "
          "parameter list is correctly formatted");
    return *arg;
  };

  const UnaryFunction unary = lookupUnaryFunction(name);
  // A unary function is taken only with exactly one argument; other counts fall through to the
  // binary and builder lookups.
  if (unary && n == 1) {
    LiteralValue x = argument(0).eval();
    if (x.index() == NumberLiteral) return unary(std::get<NumberLiteral>(x));
    if (x.index() == MatrixLiteral) {
      NumericMatrixPtr& m = std::get<MatrixLiteral>(x);
      if (!m || !m->values) typeError("Math function cannot be applied due to error.");
      // The function is applied cell by cell, in place, to the matrix of the literal that is
      // returned.
      for (double& v : *m->values) v = unary(v);
      return x;
    }
    misfit(fmt::format("function '{}' takes a number or a numeric matrix", name));
  }

  const BinaryFunction binary = lookupBinaryFunction(name);
  if (binary && n == 2) {
    const LiteralValue x = argument(0).eval();
    const LiteralValue y = argument(1).eval();
    // Both arguments must be numbers; a matrix argument is refused.
    if (x.index() != NumberLiteral || y.index() != NumberLiteral)
      misfit(fmt::format("function '{}' takes numbers", name));
    return binary(std::get<NumberLiteral>(x), std::get<NumberLiteral>(y));
  }

  const MatrixBuilder builder = lookupMatrixFunction(name);
  // A builder is taken whatever the argument count; its extents come from the arguments.
  if (builder) {
    // Every argument is evaluated once, in order, before any is used.
    std::vector<LiteralValue> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) values.push_back(argument(i).eval());
    std::vector<uint64_t> sizes;
    BuilderParams params;
    // zeros(2, 3): each positional number is an extent (cut to a whole
    // number), also beside named arguments (normal(3, seed = 2)); "shape"
    // gives the extents instead, never both. Of equal names the first wins.
    bool bySize = false, byShape = false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view argName = argument(i).name;
      const LiteralValue& v = values[i];
      if (argName == kPositionalArgument) {
        bySize = true;
        // The number is truncated first, so zeros(2.7, 3) gives the sizes {2, 3}; a positional
        // argument that is not a number gives extent 0.
        sizes.push_back(v.index() == NumberLiteral ? extent(std::trunc(std::get<NumberLiteral>(v)))
                                                   : 0);
      } else if (argName == "shape") {
        byShape = true;
        if (v.index() != MatrixLiteral || !std::get<MatrixLiteral>(v) ||
            !std::get<MatrixLiteral>(v)->values)
          typeError("Error: invalid shape parameter");
        // Values given through "shape" are not truncated: shape = [2.5] fails the whole-number
        // check in extent.
        for (double x : *std::get<MatrixLiteral>(v)->values) sizes.push_back(extent(x));
      } else {
        // Other named arguments pass as text; try_emplace keeps the first of any duplicate name.
        params.try_emplace(std::string(argName), literalText(v));
      }
    }
    if (bySize && byShape) {
      const std::string message =
          fmt::format("{}() is given its shape both by sizes and by shape", name);
      if (at) at->fail(ValueError, message);
      throw Exception(ValueError, message);
    }
    return LiteralValue(std::in_place_index<MatrixLiteral>, builder(sizes, params));
  }

  // The name is known but the argument count is wrong. A name that is both unary and binary gets
  // the unary message.
  if (unary) misfit(fmt::format("function '{}' takes 1 argument(s), {} given", name, n));
  if (binary) misfit(fmt::format("function '{}' takes 2 argument(s), {} given", name, n));
  misfit(fmt::format("function '{}' cannot be called in a constant expression", name));
  // misfit always throws; this return only satisfies the return type.
  return LiteralValue();
}

CodeNodePtr i_cexpr_eval(CodeNodePtr node) {
  const std::shared_ptr<HIRNode> hir = node->hir;
  // A node that carries no parser value is returned unchanged.
  if (!hir) return node;
  auto* call = dynamic_cast<FunctionCall*>(hir.get());
  // A function call is given the node, so its errors are reported there; any other expression is
  // evaluated directly.
  LiteralValue v = call ? call->evalAt(node.get()) : hir->eval();
  if (v.index() == NumberLiteral) {
    node->setNumber(std::get<NumberLiteral>(v));
  } else if (v.index() == MatrixLiteral) {
    node->setNumericMatrix(std::move(std::get<MatrixLiteral>(v)));
  } else {
    // A string or empty result becomes NaN on the node.
    node->setNumber(std::numeric_limits<double>::quiet_NaN());
  }
  return node;
}

}  // namespace core
