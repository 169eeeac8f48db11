#pragma once
// Matrix operands and the operand sums of constant expressions.
//
// The arithmetic of constant expressions works on numbers and strings
// directly; lists (list and matrix literals), numeric matrices and term
// matrices go through the matrix operands below. Those that raise
// NotImplementedError "... is not built yet" are the matrix layer still to
// come; every caller reaches them only with such operands.

#include "Core/Forward.h"
#include "Core/interp/ElemRoutines.h"

namespace core {

// A new term matrix of the node's current value (a list, numeric matrix,
// shaped symbol, term matrix, number or term), owned by the caller; empty
// for any other value. Not built yet.
TermMatrixPtr toMatrixOperand(const CodeNode& node);

// Whether toMatrixOperand can give a matrix for a value of this kind at all
// (number, term, list, symbol, term matrix, numeric matrix).
bool mayBeMatrixOperand(int32_t kind) noexcept;

// When the node holds a term matrix whose cells are all constants: a numeric
// matrix of its shape, or the number when it has one cell. Not built yet.
void demoteConstantTermMatrix(CodeNode& node);

// a := a + b and a := a - b, cell by cell (a one-cell constant is broadcast
// in a sum). Not built yet.
void addTermMatrixInPlace(TermMatrix& a, const TermMatrix& b);
void subtractTermMatrixInPlace(TermMatrix& a, const TermMatrix& b);

// A new matrix: a deep copy of a with b subtracted cell by cell (b's
// monomials copied) when the two have the same shape, else the copy of a
// unchanged.
TermMatrixPtr subtractTermMatrices(const TermMatrix& a, const TermMatrix& b);

// A new matrix shaped like m, every cell a copy of t. Not built yet.
TermMatrixPtr broadcastTerm(const TermPtr& t, const TermMatrix& m);

// A new matrix shaped like a: the products of a's and b's cells, cell by
// cell. Not built yet.
TermMatrixPtr elementwiseTermProduct(const TermMatrix& a, const TermMatrix& b);

// Stores the matrix product a x b into the operator node, after checking
// the shapes. Not built yet.
void termMatrixProduct(CodeNode& node, const TermMatrixPtr& a, const TermMatrixPtr& b);

// destination := a deep copy of the source's term matrix, every cell
// negated. Not built yet.
void negateTermMatrixInto(CodeNode& destination, const CodeNode& source);

// Nested-list walkers: op(x, e) and op(e, x) for every element e, and
// op(a[i], b[i]) item by item. Not built yet.
ListPtr listScalarOpLeft(const ListPtr& list, ElemOperation op, double x);
ListPtr listScalarOpRight(const ListPtr& list, ElemOperation op, double x);
ListPtr zipLists(const ListPtr& a, const ListPtr& b, ElemOperation op);
// The matrix product of two 2-D nested lists. Not built yet.
ListPtr listMatMul(const ListPtr& a, const ListPtr& b);

// The sum and the difference of the evaluated operands l and r of an
// operator node, stored as the node's value: numbers give a number, two
// strings their concatenation (sum only), lists, numeric and term matrices
// their cell-by-cell result, a number with a matrix that number added to (or
// subtracted from) every cell. addOperands demotes a term-matrix result;
// subtractNumeric leaves that to its caller. Any other pair raises TypeError
// "unsupported operand type(s) for +: 'R' and 'L'" (resp. "-"), the right
// operand's kind first. A failure leaves the node's value as it was.
void addOperands(CodeNode& node, const CodeNode& l, const CodeNode& r);
void subtractNumeric(CodeNode& node, const CodeNode& l, const CodeNode& r);

}  // namespace core
