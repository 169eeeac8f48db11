#pragma once
// Matrix operands and the operand sums of constant expressions.
//
// The arithmetic of constant and variable expressions works on numbers,
// strings and terms directly; lists (list and matrix literals), numeric
// matrices, term matrices and shaped symbols go through the matrix operands
// below: fresh term matrices that the operations may change in place.

#include <cstdint>
#include <utility>

#include "Core/Forward.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/values/List.h"

namespace core {

// A new term matrix of the node's current value, owned by the caller:
// - a list: the block matrix its literal describes (two extents);
// - a numeric matrix: its values, transposed when its flag is set;
// - a shaped symbol: each number or variable entry in the cell its index
//   tuple (one position per extent) names, cells without entry empty; an
//   entry outside the shape raises ShapeError "entry outside the shape of
//   symbol NAME", another kind of entry TypeError "unsupported type
//   operation for symbol NAME";
// - a term matrix: a deep copy;
// - a number or a term: a 1 x 1 matrix holding it (the term copied).
// Empty for a symbol without shape and for any other value.
TermMatrixPtr toMatrixOperand(const CodeNode& node);

// Places a list item (of the given item kind) into m with its top-left
// corner at (row, column) and answers the rows and columns it covered: a
// number or a term takes one cell, a term matrix of two extents its own
// rows and columns, a nested list its items stacked downwards (rows written
// with ";") or side by side. Values are added into the cells.
std::pair<uint64_t, uint64_t> fillPartitionedMatrix(TermMatrix& m, uint64_t row, uint64_t column,
                                                    const ListItem& item, int32_t kind);

// For reading only: the node's own term matrix when it holds one, else
// toMatrixOperand. Callers never change the matrix it gives.
TermMatrixPtr matrixOperandView(const CodeNode& node);

// Whether toMatrixOperand can give a matrix for a value of this kind at all
// (number, term, list, symbol, term matrix, numeric matrix).
bool mayBeMatrixOperand(int32_t kind) noexcept;

// When the node holds a term matrix whose cells are all constants: a numeric
// matrix of its shape, or the number when it has one cell.
void demoteConstantTermMatrix(CodeNode& node);

// a := a + b and a := a - b, cell by cell (b's monomials copied). A sum
// broadcasts a one-cell constant operand over the other; otherwise the shapes
// must be equal, else ShapeError "terms involved in matrix addition must
// have same shape" (resp. "subtraction").
void addTermMatrixInPlace(TermMatrix& a, const TermMatrix& b);
void subtractTermMatrixInPlace(TermMatrix& a, const TermMatrix& b);

// A new matrix: a copy of a with b subtracted cell by cell; the shapes must
// be equal (ShapeError).
TermMatrixPtr subtractTermMatrices(const TermMatrix& a, const TermMatrix& b);

// A new matrix shaped like m, every cell a copy of t.
TermMatrixPtr broadcastTerm(const TermPtr& t, const TermMatrix& m);

// A new matrix shaped like a: the products of a's and b's cells, cell by
// cell in storage order. Callers check the shapes; different cell counts
// raise ShapeError.
TermMatrixPtr elementwiseTermProduct(const TermMatrix& a, const TermMatrix& b);

// a := a / b cell by cell, for two matrices of constants of equal shape
// (ShapeError "Element-wise operation need both parts have the same shape.",
// TypeError "Element-wise division now only support numeric parameters.",
// ZeroDivisionError "Element-wise division encounters divide zero!").
void divideTermMatrixInPlace(TermMatrix& a, const TermMatrix& b);

// Stores the matrix product a x b into the operator node. Each operand has
// one extent (a row) or two; other counts raise ShapeError, and unmatched
// inner extents ShapeError "[op=*]the shape of two operator is not matched:
// (A) v.s. (B)", both at the node.
void termMatrixProduct(CodeNode& node, const TermMatrixPtr& a, const TermMatrixPtr& b);

// destination := a deep copy of the source's term matrix, every cell
// negated; nothing is stored when the source holds no matrix.
void negateTermMatrixInto(CodeNode& destination, const CodeNode& source);

// Nested-list walkers: op(x, e) and op(e, x) for every element e, and
// op(a[i], b[i]) item by item, recursively through nested lists; the
// results are lists of form 0 with the item kind of the (first) operand.
// Items of the wrong kind raise std::bad_variant_access; two zipped lists
// (or nested lists) of different lengths or nesting raise ShapeError.
ListPtr listScalarOpLeft(const ListPtr& list, ElemOperation op, double x);
ListPtr listScalarOpRight(const ListPtr& list, ElemOperation op, double x);
ListPtr zipLists(const ListPtr& a, const ListPtr& b, ElemOperation op);
ListPtr divideLists(const ListPtr& a, const ListPtr& b);
// The matrix product of two 2-D nested lists: ShapeError "Error: matrix
// shape is not matched" unless both have the same number (2 or more) of
// extents and a's last equals b's second-to-last; TypeError for more than
// 2 extents.
ListPtr listMatMul(const ListPtr& a, const ListPtr& b);

// The sum and the difference of the evaluated operands l and r of an
// operator node, stored as the node's value: numbers give a number, two
// strings their concatenation (sum only), lists, numeric and term matrices
// their cell-by-cell result, a number with a matrix that number added to (or
// subtracted from) every cell. addOperands demotes a term-matrix result;
// subtractNumeric leaves that to its caller. Any other pair raises TypeError
// "unsupported operand type(s) for +: 'L' and 'R'" (resp. "-"), the left
// operand's kind first. A failure leaves the node's value as it was.
void addOperands(CodeNode& node, const CodeNode& l, const CodeNode& r);
void subtractNumeric(CodeNode& node, const CodeNode& l, const CodeNode& r);

}  // namespace core
