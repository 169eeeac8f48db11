#pragma once
#include <string>

#include "Core/Forward.h"

namespace core {

// Member access and subscripts of list and matrix values. Both write their
// result into the result node; a failure leaves it as it was.

// "row" and "col" of a numeric matrix (kind 21) or term matrix (kind 20),
// in the extents the language sees: a matrix of one extent is one row.
// Other names raise RuntimeError "unsupported attribute." (numeric) or
// "unsupported attribute" (term matrix); other values "unsupported
// operation".
void matrixAttribute(const CodeNode& value, const std::string& name, CodeNode& result);

// The subscript value[index] of a list (kind 11), numeric matrix (21) or
// term matrix (20). Positions are 0-based and every position is bounded by
// its extent; a single index of a row vector addresses its row. Errors:
// IndexError for a wrong number of positions, a position that is no number,
// no integer in 0..2147483647 or beyond its extent; TypeError when a list
// holds nothing or no number or string there; NotImplementedError for an
// operator other than "[]" on a list; RuntimeError "get member's attribute
// error." for other values or no index.
void accessElementOrAttribute(const CodeNode& value, const std::string& op, const TuplePtr& index,
                              CodeNode& result);

}  // namespace core
