#include "Core/build/MatrixOperands.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>

#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/interp/CodeNode.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

[[noreturn]] void notBuilt(const char* operation) {
  throw Exception(NotImplementedError, std::string(operation) + " is not built yet");
}

// The operand kinds that the operand sums turn into matrices.
bool isMatrixLike(int32_t kind) noexcept {
  return kind == ListKind || kind == NumericMatrixKind || kind == TermMatrixKind;
}

[[noreturn]] void unsupported(const CodeNode& node, char op, const CodeNode& l, const CodeNode& r) {
  node.fail(TypeError, fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", op,
                                   r.kindName(true, 0), l.kindName(true, 0)));
}

// The matrix rows of the operand sums: both operands matrices, a matrix and
// a number, or a number and a matrix. False when the pair has no such row.
bool combineMatrices(CodeNode& node, const CodeNode& l, const CodeNode& r, bool add) {
  const bool lm = isMatrixLike(l.kind()), rm = isMatrixLike(r.kind());
  if (!(lm && rm) && !(lm && r.kind() == NumberKind) && !(rm && l.kind() == NumberKind))
    return false;
  TermMatrixPtr a = lm ? toMatrixOperand(l) : nullptr;
  TermMatrixPtr b = rm ? toMatrixOperand(r) : nullptr;
  TermMatrixPtr result;
  if (a && b) {
    if (add) {
      addTermMatrixInPlace(*a, *b);
    } else {
      subtractTermMatrixInPlace(*a, *b);
    }
    result = std::move(a);
  } else if (a && r.kind() == NumberKind) {
    const double x = std::get<NumberKind>(r.value);
    for (const TermPtr& cell : a->cells) cell->addConstant(add ? x : -x);
    result = std::move(a);
  } else if (b && l.kind() == NumberKind) {
    const double x = std::get<NumberKind>(l.value);
    for (const TermPtr& cell : b->cells) {
      if (add) {
        cell->addConstant(x);
      } else {
        cell->subConstant(x);
        cell->scale(-1.0);
      }
    }
    result = std::move(b);
  } else {
    return false;
  }
  node.setTermMatrix(std::move(result));
  return true;
}

}  // namespace

TermMatrixPtr toMatrixOperand(const CodeNode&) { notBuilt("the matrix operand of a value"); }

bool mayBeMatrixOperand(int32_t kind) noexcept {
  switch (kind) {
    case NumberKind:
    case TermKind:
    case ListKind:
    case SymbolKind:
    case TermMatrixKind:
    case NumericMatrixKind:
      return true;
    default:
      return false;
  }
}

void demoteConstantTermMatrix(CodeNode&) { notBuilt("the demotion of a constant term matrix"); }

void addTermMatrixInPlace(TermMatrix&, const TermMatrix&) { notBuilt("the sum of term matrices"); }

void subtractTermMatrixInPlace(TermMatrix&, const TermMatrix&) {
  notBuilt("the difference of term matrices");
}

TermMatrixPtr subtractTermMatrices(const TermMatrix& a, const TermMatrix& b) {
  TermMatrixPtr result = cloneTermMatrix(std::make_shared<TermMatrix>(a));
  const bool same = a.shape && b.shape && a.shape->dims == b.shape->dims &&
                    a.cells.size() == b.cells.size();
  if (!same) return result;
  for (std::size_t i = 0; i < result->cells.size(); ++i) result->cells[i]->subtract(b.cells[i], true);
  return result;
}

TermMatrixPtr broadcastTerm(const TermPtr&, const TermMatrix&) {
  notBuilt("the broadcast of a term");
}

TermMatrixPtr elementwiseTermProduct(const TermMatrix&, const TermMatrix&) {
  notBuilt("the element-wise product of term matrices");
}

void termMatrixProduct(CodeNode&, const TermMatrixPtr&, const TermMatrixPtr&) {
  notBuilt("the product of term matrices");
}

void negateTermMatrixInto(CodeNode&, const CodeNode&) { notBuilt("the negation of a term matrix"); }

ListPtr listScalarOpLeft(const ListPtr&, ElemOperation, double) { notBuilt("list arithmetic"); }

ListPtr listScalarOpRight(const ListPtr&, ElemOperation, double) { notBuilt("list arithmetic"); }

ListPtr zipLists(const ListPtr&, const ListPtr&, ElemOperation) { notBuilt("list arithmetic"); }

ListPtr listMatMul(const ListPtr&, const ListPtr&) { notBuilt("the product of lists"); }

void addOperands(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  const int32_t lk = l.kind(), rk = r.kind();
  if (lk == NumberKind && rk == NumberKind) {
    node.setNumber(std::get<NumberKind>(l.value) + std::get<NumberKind>(r.value));
  } else if (lk == ListKind && rk == ListKind) {
    node.setList(zipLists(std::get<ListKind>(l.value), std::get<ListKind>(r.value), addElems));
  } else if (lk == StringKind && rk == StringKind) {
    node.setString(std::get<StringKind>(l.value) + std::get<StringKind>(r.value));
  } else if (!combineMatrices(node, l, r, true)) {
    unsupported(node, '+', l, r);
  }
  if (node.kind() == TermMatrixKind) demoteConstantTermMatrix(node);
}

void subtractNumeric(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  const int32_t lk = l.kind(), rk = r.kind();
  if (lk == NumberKind && rk == NumberKind) {
    node.setNumber(std::get<NumberKind>(l.value) - std::get<NumberKind>(r.value));
  } else if (lk == ListKind && rk == ListKind) {
    node.setList(zipLists(std::get<ListKind>(l.value), std::get<ListKind>(r.value), subtractElems));
  } else if (!combineMatrices(node, l, r, false)) {
    unsupported(node, '-', l, r);
  }
}

}  // namespace core
