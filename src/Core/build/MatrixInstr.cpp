/*
 * Evaluates the matrix-related instruction nodes: bracketed literals, element-wise product and
 * quotient, transpose, member and subscript access, cell sums and the refused norms. Each handler
 * evaluates its children first and then dispatches on the operand kinds. Numbers, lists and
 * strings are computed directly, other operands become term matrices through the operand helpers
 * of MatrixOperands, and a tensor expression becomes one tensor monomial over an auxiliary tensor
 * variable. Most work runs inside atNode on the node, and the constant-operand handlers end with
 * demoteConstantTermMatrix, so an all-constant matrix result is stored as a number or a numeric
 * matrix. Handlers set the node's value and return the node, except tensor access, which may
 * return a child or a named value as it is.
 */
#include "Core/build/MatrixInstr.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/algebra/ValueAccess.h"
#include "Core/build/ArithInstr.h"
#include "Core/build/MatrixOperands.h"
#include "Core/build/TermInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// The refusal of sum() of an operand that is neither a list nor a matrix.
std::string sumRefused(const CodeNode& operand) {
  // A tensor expression gets its own message; every other kind is named by its kind name.
  if (operand.kind() == NDExprKind) return "sum() of a tensor expression is not built in vector mode";
  return "sum() adds the cells of a list or a matrix, not of a " + operand.kindName(true, 0);
}

// Whether every item of a row is an element holding a number.
bool numberRow(const List& row) {
  // itemKinds may be shorter than the items; an item without a kind counts as no number. For
  // example, a row whose second item is a variable element returns false at that item.
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i >= row.itemKinds.size() || row.itemKinds[i] != List::Elems) return false;
    const ElemPtr* e = std::get_if<ElemPtr>(&row[i]);
    if (!e || !*e || (*e)->kind() != Elem::Number) return false;
  }
  return true;
}

// The rows of a matrix literal when they make a numeric matrix: every item a
// row of numbers, all rows of one length. Empty otherwise.
std::vector<const List*> numericRows(const List& list) {
  std::vector<const List*> rows;
  // For example, [[1, 2], [3, 4]] gives two rows of length 2, while [[1, 2], [3]] returns empty at
  // the second row, whose length 1 differs from the first row's 2. An empty list also gives no
  // rows, which the caller reads as no matrix.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ListPtr* row = std::get_if<ListPtr>(&list[i]);
    if (i >= list.itemKinds.size() || list.itemKinds[i] != List::Lists || !row || !*row ||
        !numberRow(**row) || (!rows.empty() && (*row)->size() != rows.front()->size()))
      return {};
    rows.push_back(row->get());
  }
  return rows;
}

// The matrix operand of x; the type error refuse() raises when it gives none.
template <class Refuse>
TermMatrixPtr operandOr(const CodeNode& x, Refuse refuse) {
  // Kinds outside mayBeMatrixOperand are not converted at all. toMatrixOperand builds a new
  // matrix, cloning a term matrix, so callers may change the one returned.
  TermMatrixPtr m = mayBeMatrixOperand(x.kind()) ? toMatrixOperand(x) : nullptr;
  if (!m) refuse();
  return m;
}

// A cell is constant when it holds no monomial; a matrix without cells counts as constant.
bool constantCells(const TermMatrix& m) {
  for (const TermPtr& cell : m.cells)
    if (cell->numMonos() != 0) return false;
  return true;
}

// A vector is a shape of one extent or of two with one of them 1.
bool isVectorShape(const std::vector<uint64_t>& dims) {
  // For example, (3), (1, 3) and (3, 1) are vectors, (2, 3) is not.
  return dims.size() == 1 || (dims.size() == 2 && (dims[0] == 1 || dims[1] == 1));
}

// Equal extents, or two vectors of the same length, whichever way each
// stands.
bool elementwiseShapesMatch(const TermMatrix& a, const TermMatrix& b) {
  // A matrix without a shape never matches. (1, 3) and (3, 1) match, as do (1, 3) and (3), since
  // for vectors only the cell counts are compared; (2, 3) and (3, 2) do not, as neither is a
  // vector.
  if (!a.shape || !b.shape) return false;
  const std::vector<uint64_t>& da = a.shape->dims;
  const std::vector<uint64_t>& db = b.shape->dims;
  if (da == db) return true;
  return isVectorShape(da) && isVectorShape(db) && a.cells.size() == b.cells.size();
}

// The sum of the cells of a term matrix as one term, monomials copied.
TermPtr cellSum(const TermMatrix& m) {
  // The sum starts from a fresh term and each cell is added to it, so the cells of m are left
  // unchanged.
  TermPtr sum = makeTerm();
  for (const TermPtr& cell : m.cells) sum->add(cell, true);
  return sum;
}

}  // namespace

// Anything that is not a non-null list is passed through unchanged.
CodeNodePtr i_matrix_new(CodeNodePtr node) {
  const CodeNodePtr value = node->evalChild(0);
  if (value->kind() != ListKind || !std::get<ListKind>(value->value)) {
    node->copyValueFrom(value);
    return node;
  }
  const ListPtr& list = std::get<ListKind>(value->value);
  std::vector<const List*> rows;
  // A form-2 list of one item is a one-row literal that wraps its row; a form-1 list stacks its
  // rows. Any other form, or a form-2 list of several items, gets no rows and so stays a list.
  if (list->matrixForm == 2 && list->size() == 1) {
    rows = numericRows(*list);
  } else if (list->matrixForm == 1 && !list->empty()) {
    rows = numericRows(*list);
  }
  // A literal that makes no numeric matrix (rows of different length,
  // entries that are no numbers) stays the list it is.
  if (rows.empty()) {
    node->copyValueFrom(value);
    return node;
  }
  NumericMatrixPtr m;
  // The matrix is built from the whole list; the rows only decided that the list makes one.
  atNode(*node, [&] { m = std::make_shared<NumericMatrix>(list); });
  node->setNumericMatrix(std::move(m));
  return node;
}

// Element-wise product of constant operands. Two lists are zipped item by item, so [1, 2] .* [3,
// 4] gives [3, 8]; a number and a list multiply every element; a string times a number repeats the
// string.
CodeNodePtr i_expr_emul(CodeNodePtr node) {
  const CodeNodePtr l = node->evalChild(0);
  const CodeNodePtr r = node->evalChild(1);
  const int32_t lk = l->kind(), rk = r->kind();
  atNode(*node, [&] {
    if (lk == NumberKind && rk == NumberKind) {
      node->setNumber(l->getNumber() * r->getNumber());
    } else if (lk == ListKind && rk == ListKind) {
      node->setList(zipLists(std::get<ListKind>(l->value), std::get<ListKind>(r->value),
                             multiplyElems));
    } else if (lk == NumberKind && rk == ListKind) {
      node->setList(listScalarOpLeft(std::get<ListKind>(r->value), multiplyElems, l->getNumber()));
    } else if (lk == ListKind && rk == NumberKind) {
      node->setList(listScalarOpRight(std::get<ListKind>(l->value), multiplyElems, r->getNumber()));
    } else if (lk == StringKind && rk == NumberKind) {
      node->setString(repeatString(*node, std::get<StringKind>(l->value), r->getNumber()));
    } else {
      const auto refuse = [&] {
        node->fail(TypeError, fmt::format("unsupported operand type(s) for .*: '{}' and '{}'",
                                          l->kindName(true, 0), r->kindName(true, 0)));
      };
      // The kinds are checked before conversion so that an operand that cannot be a matrix gets
      // the type error naming both kinds.
      if (!mayBeMatrixOperand(lk) || !mayBeMatrixOperand(rk)) refuse();
      const TermMatrixPtr a = operandOr(*l, refuse);
      const TermMatrixPtr b = operandOr(*r, refuse);
      // The extents must be exactly equal here, while i_term_emul also accepts two vectors
      // standing different ways.
      if (!a->shape || !b->shape || a->shape->dims != b->shape->dims)
        throw Exception(ShapeError, "Element-wise operation need both parts have the same shape.");
      if (!constantCells(*a) || !constantCells(*b))
        throw Exception(TypeError, "Element-wise multiplication now only support numeric parameters.");
      // a is a new matrix from toMatrixOperand, so its cells are overwritten in place and it
      // becomes the result: [[1, 2]] .* [[3, 4]] leaves cells 3 and 8.
      for (std::size_t i = 0; i < a->cells.size(); ++i)
        a->cells[i]->setConstant(a->cells[i]->constant() * b->cells[i]->constant());
      node->setTermMatrix(a);
    }
    // Only a term matrix result is changed here; one of a single cell becomes a number.
    demoteConstantTermMatrix(*node);
  });
  return node;
}

// Element-wise quotient of constant operands; a list and a number divide every element, the number
// standing on the side where it was written.
CodeNodePtr i_expr_ediv(CodeNodePtr node) {
  const CodeNodePtr l = node->evalChild(0);
  const CodeNodePtr r = node->evalChild(1);
  const int32_t lk = l->kind(), rk = r->kind();
  atNode(*node, [&] {
    if (lk == NumberKind && rk == NumberKind) {
      node->setNumber(divideNumbers(l->getNumber(), r->getNumber()));
    } else if (lk == ListKind && rk == NumberKind) {
      node->setList(listScalarOpRight(std::get<ListKind>(l->value), divideElems, r->getNumber()));
    } else if (lk == NumberKind && rk == ListKind) {
      node->setList(listScalarOpLeft(std::get<ListKind>(r->value), divideElems, l->getNumber()));
    } else if (lk == ListKind && rk == ListKind) {
      node->setList(divideLists(std::get<ListKind>(l->value), std::get<ListKind>(r->value)));
    } else {
      const auto refuse = [&] {
        node->fail(TypeError, fmt::format("unsupported operand type(s) for ./: '{}' and '{}'",
                                          r->kindName(true, 0), l->kindName(true, 0)));
      };
      if (!mayBeMatrixOperand(lk) || !mayBeMatrixOperand(rk)) refuse();
      const TermMatrixPtr a = operandOr(*l, refuse);
      const TermMatrixPtr b = operandOr(*r, refuse);
      // divideTermMatrixInPlace requires equal shapes, constant cells and non-zero divisors; a is
      // a copy, so the quotient is written into it.
      divideTermMatrixInPlace(*a, *b);
      node->setTermMatrix(a);
    }
    demoteConstantTermMatrix(*node);
  });
  return node;
}

// Transpose of constant operands: a number is its own transpose, and a list becomes a numeric
// matrix marked as transposed rather than having its values moved.
CodeNodePtr i_expr_transpose(CodeNodePtr node) {
  const CodeNodePtr a = node->evalChild(0);
  atNode(*node, [&] {
    switch (a->kind()) {
      case NumberKind:
        node->setNumber(a->getNumber());
        break;
      case ListKind: {
        auto m = std::make_shared<NumericMatrix>(std::get<ListKind>(a->value));
        m->transposed = true;
        node->setNumericMatrix(std::move(m));
        break;
      }
      case TermMatrixKind: {
        // The clone keeps the operand's matrix unchanged by the transpose.
        TermMatrixPtr m = cloneTermMatrix(a->getTermMatrix());
        if (!m) node->fail(LogicError, "term matrix operand without a matrix");
        m->transpose();
        node->setTermMatrix(std::move(m));
        break;
      }
      case NumericMatrixKind: {
        const NumericMatrixPtr& source = a->getNumericMatrix();
        if (!source) node->fail(LogicError, "numeric matrix operand without a matrix");
        NumericMatrixPtr m = cloneNumericMatrix(source);
        // A matrix without values keeps none.
        if (!m) m = std::make_shared<NumericMatrix>(source->dims, nullptr);
        // Only the flag is toggled, so transposing twice restores the original layout;
        // numericOperand applies the flag when it makes a term matrix.
        m->transposed = !source->transposed;
        node->setNumericMatrix(std::move(m));
        break;
      }
      default:
        node->fail(TypeError, fmt::format("unsupported operand type(s) for transpose: '{}'",
                                          a->kindName(true, 0)));
    }
  });
  return node;
}

// Transpose of variable operands. A symbol or a list is converted into a new term matrix, which is
// transposed in place.
CodeNodePtr i_term_transpose(CodeNodePtr node) {
  const CodeNodePtr a = node->evalChild(0);
  const auto refuse = [&] {
    node->fail(TypeError, fmt::format("unsupported operand type(s) for transpose: '{}'",
                                      a->kindName(true, 0)));
  };
  atNode(*node, [&] {
    switch (a->kind()) {
      case SymbolKind:
      case ListKind: {
        const TermMatrixPtr m = toMatrixOperand(*a);
        if (!m) refuse();
        m->transpose();
        node->setTermMatrix(m);
        break;
      }
      case TermMatrixKind: {
        // The cells are shared: the result is a variable reference, which
        // every consumer copies before changing it.
        const TermMatrixPtr& source = a->getTermMatrix();
        if (!source || !source->shape) node->fail(LogicError, "term matrix operand without a shape");
        // A new matrix with its own shapes, so the transpose does not change the source's shape;
        // only the cell pointers are copied from it.
        auto m = std::make_shared<TermMatrix>();
        m->shape = makeShape(source->shape->dims);
        m->storageShape = makeShape(source->shape->dims);
        m->cells = source->cells;
        m->transpose();
        node->setTermMatrix(std::move(m));
        break;
      }
      case NDExprKind: {
        // The tensor expression is wrapped as a transpose monomial over an auxiliary tensor
        // variable standing for it.
        const NDMonoPtr mono = makeNDMono(TF_TRANSPOSE);
        mono->addFactor(auxTensorVar(*node, std::get<NDExprKind>(a->value)));
        node->setNDExpr(tensorExpressionOf(mono));
        break;
      }
      default:
        refuse();
    }
  });
  return node;
}

// Element-wise product of variable operands: a tensor expression with a constant coefficient, two
// terms, or two matrix operands whose cells are multiplied term by term.
CodeNodePtr i_term_emul(CodeNodePtr node) {
  const CodeNodePtr l = node->evalChild(0);
  const CodeNodePtr r = node->evalChild(1);
  const int32_t lk = l->kind(), rk = r->kind();
  const auto refuse = [&] {
    node->fail(TypeError, fmt::format("unsupported operand type(s) for .* : '{}' and '{}'",
                                      l->kindName(true, 0), r->kindName(true, 0)));
  };
  atNode(*node, [&] {
    // Exactly one operand is a tensor expression. Two tensor expressions fall to the last branch,
    // where mayBeMatrixOperand refuses them.
    if ((lk == NDExprKind) != (rk == NDExprKind)) {
      // The other operand is the coefficient of a monomial whose factor
      // stands for the tensor expression.
      const bool left = lk == NDExprKind;
      const TermMatrixPtr coefficient = operandOr(left ? *r : *l, refuse);
      // A tensor's cells times scalar variables would be products no
      // tensor monomial holds, as X * x is.
      if (!constantCells(*coefficient)) refuse();
      const NDMonoPtr mono = makeNDMono(TF_ELEMENTWISE_PRODUCT);
      mono->addFactor(auxTensorVar(*node, std::get<NDExprKind>((left ? l : r)->value)));
      mono->setCoef(coefficient, true);
      node->setNDExpr(tensorExpressionOf(mono));
    } else if (lk == TermKind && rk == TermKind) {
      const TermPtr& a = l->getTerm();
      const TermPtr& b = r->getTerm();
      if (!a || !b) node->fail(LogicError, "term operand without a term");
      node->setTerm(Term::product(*a, *b));
    } else {
      if (!mayBeMatrixOperand(lk) || !mayBeMatrixOperand(rk)) refuse();
      // Read only: the products are new terms.
      const TermMatrixPtr a = matrixOperandView(*l);
      const TermMatrixPtr b = matrixOperandView(*r);
      if (!a || !b) refuse();
      // For example, (1, 3) .* (3, 1) is accepted and the product takes the left operand's
      // extents, (1, 3).
      if (!elementwiseShapesMatch(*a, *b))
        node->fail(TypeError, "shapes of two operand are not matched when call .* ");
      node->setTermMatrix(elementwiseTermProduct(*a, *b));
    }
  });
  return node;
}

// Subscript or member access on the value of child 1, with the operator's text in child 0 and the
// subscript or member name in child 2.
CodeNodePtr i_tensor_access(CodeNodePtr node) {
  // A bare name, as most named numbers are read: the named value is the
  // result.
  if (CodeNode* read = bareNamedRead(*node)) return namedValue(*read);
  // The operator's text is a leaf of the node's own: read where it is.
  const CodeNodePtr opNode = node->evalChild(0);
  const std::string& op = std::get<StringKind>(opNode->value);
  const CodeNodePtr value = node->evalChild(1);
  // "[]" is a subscript; any other operator reads child 2 as the name of a matrix attribute.
  if (op.size() == 2 && op[0] == '[' && op[1] == ']') {
    // A name that subscripts nothing is its value.
    const CodeNodePtr& subscript = node->children.at(2);
    // The empty-tuple handler is checked before child 2 is evaluated, so an empty subscript is
    // never evaluated.
    if (subscript && subscript->handler() == i_tuple_empty) return value;
    const TuplePtr index = node->evalChildTuple(2);
    // Without a subscript the value itself is the result.
    if (!index || index->size() == 0) return value;
    accessElementOrAttribute(*value, op, index, *node);
  } else {
    matrixAttribute(*value, node->evalChildString(2), *node);
  }
  return node;
}

// Sum of the cells of a constant or variable operand. A numeric matrix is summed directly, so [[1,
// 2], [3, 4]] gives 10, and one without values gives 0.
CodeNodePtr i_tensor_sum(CodeNodePtr node) {
  const CodeNodePtr v = node->evalChild(0);
  atNode(*node, [&] {
    TermMatrixPtr m;
    switch (v->kind()) {
      case NumericMatrixKind: {
        const NumericMatrixPtr& n = v->getNumericMatrix();
        double sum = 0.0;
        if (n && n->values)
          for (double x : *n->values) sum += x;
        node->setNumber(sum);
        // This return leaves only the lambda; the node already holds the number.
        return;
      }
      case TermMatrixKind:
        m = v->getTermMatrix();
        break;
      case ListKind:
        m = toMatrixOperand(*v);
        break;
      default:
        node->fail(TypeError, sumRefused(*v));
    }
    if (!m) node->fail(LogicError, "matrix operand without a matrix");
    const TermPtr sum = cellSum(*m);
    // A sum without monomials is stored as a number, otherwise as a term.
    if (sum->numMonos() == 0) {
      node->setNumber(sum->constant());
    } else {
      node->setTerm(sum);
    }
  });
  return node;
}

// Unlike i_tensor_sum, the result is always a term, even when it is constant.
CodeNodePtr i_term_matrix_sum(CodeNodePtr node) {
  const CodeNodePtr v = node->evalChild(0);
  switch (v->kind()) {
    case TermMatrixKind: {
      const TermMatrixPtr& m = v->getTermMatrix();
      if (!m) node->fail(LogicError, "term matrix operand without a matrix");
      node->setTerm(cellSum(*m));
      break;
    }
    case TermKind: {
      const TermPtr& t = v->getTerm();
      if (!t) node->fail(LogicError, "term operand without a term");
      // The clone keeps the result from sharing the operand's term.
      node->setTerm(t->clone());
      break;
    }
    default:
      node->fail(TypeError, sumRefused(*v));
  }
  return node;
}

// The norms of variable expressions are not built: refusing them keeps a
// plain cell sum from passing for a norm.
CodeNodePtr i_term_norm1(CodeNodePtr node) {
  node->fail(NotImplementedError, "norm1() is not supported on variable expressions");
}

CodeNodePtr i_term_norm2(CodeNodePtr node) {
  node->fail(NotImplementedError, "norm2() is not supported on variable expressions");
}

}  // namespace core
