#pragma once
// Small routines shared by the instructions: the arithmetic of two number
// elements (the element operations of the list walkers), division with its
// zero test, the negation of a node's number, the texts of relation codes
// and of element kinds, and the loop test of two set iterators.

#include <cstdint>
#include <string>

#include "Core/Forward.h"

namespace core {

// An operation on two elements, left operand first, giving a new element.
using ElemOperation = ElemPtr (*)(const ElemPtr& left, const ElemPtr& right);

// New number elements left + right, left - right, left * right and
// divideNumbers(left, right). An element that holds no number throws
// std::bad_variant_access; the operands never change.
ElemPtr addElems(const ElemPtr& left, const ElemPtr& right);
ElemPtr subtractElems(const ElemPtr& left, const ElemPtr& right);
ElemPtr multiplyElems(const ElemPtr& left, const ElemPtr& right);
ElemPtr divideElems(const ElemPtr& left, const ElemPtr& right);

// left / right. A divisor equal to 0 (either sign; a NaN is not) raises
// ZeroDivisionError "Error: Division by zero", unpositioned: the caller
// positions it at its node.
double divideNumbers(double left, double right);

// Stores minus the number source holds into target (its sign bit flipped:
// 0 becomes -0) and returns target. A source of another kind throws
// std::bad_variant_access and target keeps its value.
const CodeNodePtr& negateNumberInto(const CodeNodePtr& target, const CodeNodePtr& source);

// The text of a relation code: 1 ">=", 2 "<=", 4 "="; every other code "".
std::string senseText(int32_t code);

// The text of an element kind in messages: "(none)", "bool", "number",
// "string", "name", "symbol", "term", "term matrix"; "unreachable" outside.
const char* elemKindName(int32_t kind) noexcept;

// The loop test of a pattern iteration: true while the current iterator a
// has not reached the end iterator b. Iterators of different kinds,
// positions or sets differ; otherwise different ranges count as equal, and
// then the patterns decide (both absent: equal, one absent: different, else
// equal tuples are equal).
bool bindingsDiffer(const SetIterator& a, const SetIterator& b);

}  // namespace core
