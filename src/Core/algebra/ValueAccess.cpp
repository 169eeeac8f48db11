/*
 * Reads subscripts and the "row"/"col" attributes of interpreter values and writes the answer into
 * a result node. accessElementOrAttribute picks a reader by the value's kind: one for lists, one
 * for numeric matrices, one for term matrices. matrixAttribute does the same for the two matrix
 * kinds through rowOrCol. Both matrix readers first turn the subscript tuple into positions with
 * matrixPositions. Every failure is thrown as an Exception carrying an error code and a message.
 */
#include "Core/algebra/ValueAccess.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/interp/CodeNode.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// "row" and "col" over the extents l; false for any other name.
bool rowOrCol(const std::vector<uint64_t>& l, const std::string& name, double& out) {
  const Shape shape(l);
  // A single extent counts as one row: l = {5} gives row 1 and col 5, while l = {3, 4} gives row 3
  // and col 4.
  if (name == "row") {
    out = l.size() == 1 ? 1.0 : static_cast<double>(shapeAt(shape, 0));
  } else if (name == "col") {
    out = static_cast<double>(shapeAt(shape, l.size() == 1 ? 0 : 1));
  } else {
    return false;
  }
  return true;
}

[[noreturn]] void indexError(const char* message) { throw Exception(IndexError, message); }

// The positions of a matrix subscript over the extents l: one position per
// extent, or one for a row vector (addressing row 0); each a whole number in
// 0..2147483647.
std::vector<uint64_t> matrixPositions(const std::vector<uint64_t>& l, const Tuple& index) {
  const auto& elems = index.elems();
  std::vector<uint64_t> positions;
  // For a matrix with one row, a single index reads that row. With l = {1, 4} and index [2], the 0
  // pushed here comes first and the loop appends 2, giving positions {0, 2}.
  if (elems.size() == 1 && l.size() == 2) {
    if (l[0] != 1) indexError("using dimension-unmatched index to access matrix/vector.");
    positions.push_back(0);
  } else if (elems.size() != l.size()) {
    indexError("using dimension-unmatched index to access matrix/vector.");
  }
  for (const ElemPtr& e : elems) {
    if (!e || e->kind() != Elem::Number) indexError("must use numeric index to access matrix/vector.");
    const double x = e->getNumber();
    // The negated range test also rejects NaN, since every comparison with NaN is false. Testing
    // the range before the cast keeps the conversion defined. The trunc comparison rejects
    // fractions such as 2.5.
    if (!(x >= 0.0 && x <= 2147483647.0) || x != std::trunc(x))
      indexError("matrix/vector index should be non-negative integers.");
    positions.push_back(static_cast<uint64_t>(x));
  }
  return positions;
}

void accessList(const ListPtr& list, const std::string& op, const TuplePtr& index, CodeNode& result) {
  if (op != "[]")
    throw Exception(NotImplementedError,
                    "do not support getting member's attribute in this version.");
  // The list reports whether the item is a nested list or an element; each branch takes the
  // matching alternative of the variant.
  auto [kind, item] = list->at(index);
  if (kind == List::Lists) {
    const ListPtr& found = std::get<ListPtr>(item);
    if (!found) throw std::bad_variant_access();
    result.value.emplace<ListKind>(found);
  } else if (kind == List::Elems) {
    const ElemPtr& e = std::get<ElemPtr>(item);
    if (!e) throw std::bad_variant_access();
    if (e->kind() == Elem::Number) {
      result.setNumber(e->getNumber());
    } else if (e->kind() == Elem::String) {
      result.setString(e->getString());
    } else {
      throw Exception(TypeError, "only support number/string/list when call []");
    }
  } else {
    throw Exception(TypeError, "not find element when call []");
  }
}

// The bounds are tested here, not through the NaN of valueAtIndex, so that a
// NaN stored in the matrix reads as a value.
void accessNumericMatrix(const NumericMatrix& m, const Tuple& index, CodeNode& result) {
  const std::vector<uint64_t> l = m.languageDims();
  std::vector<uint64_t> positions = matrixPositions(l, index);
  // The stored vector must hold every value the extents need, and each position must lie below its
  // extent, before valueAtIndex is read.
  bool inside = m.values && m.valueCount() <= m.values->size();
  for (std::size_t p = 0; inside && p < l.size(); ++p) inside = positions[p] < l[p];
  if (!inside) indexError("matrix/vector index out-of-bound.");
  result.setNumber(m.valueAtIndex(positions));
}

void accessTermMatrix(const TermMatrix& m, const Tuple& index, CodeNode& result) {
  const std::vector<uint64_t> none;
  // A term matrix without a shape has no extents, so any non-empty index fails the length check in
  // matrixPositions.
  const std::vector<uint64_t> positions = matrixPositions(m.shape ? m.shape->dims : none, index);
  // Narrowing to int32 keeps each value, because matrixPositions caps positions at 2147483647.
  // at() returns null for a position outside its extent.
  const TermPtr cell = m.at(std::vector<int32_t>(positions.begin(), positions.end()));
  if (!cell) indexError("matrix/vector index out-of-bound.");
  // A cell without monomials is a plain number and is returned as one. Any other cell is cloned,
  // so changing the result does not change the matrix's shared cell.
  if (cell->numMonos() == 0) {
    result.setNumber(cell->constant());
  } else {
    result.value.emplace<TermKind>(cell->clone());
  }
}

}  // namespace

void matrixAttribute(const CodeNode& value, const std::string& name, CodeNode& result) {
  double extent = 0.0;
  switch (value.kind()) {
    case NumericMatrixKind: {
      const auto& m = std::get<NumericMatrixKind>(value.value);
      if (!m || !rowOrCol(m->languageDims(), name, extent))
        throw Exception(RuntimeError, "unsupported attribute.");
      break;
    }
    case TermMatrixKind: {
      const auto& m = std::get<TermMatrixKind>(value.value);
      const std::vector<uint64_t> none;
      if (!m || !rowOrCol(m->shape ? m->shape->dims : none, name, extent))
        throw Exception(RuntimeError, "unsupported attribute");
      break;
    }
    default:
      throw Exception(RuntimeError, "unsupported operation");
  }
  result.setNumber(extent);
}

void accessElementOrAttribute(const CodeNode& value, const std::string& op, const TuplePtr& index,
                              CodeNode& result) {
  // A null or empty index skips every reader and ends in the RuntimeError at the bottom.
  const bool hasIndex = index && index->size() > 0;
  if (hasIndex) {
    switch (value.kind()) {
      case ListKind:
        if (const auto& list = std::get<ListKind>(value.value)) return accessList(list, op, index, result);
        // A list or matrix kind holding a null pointer breaks out here and also ends in the
        // RuntimeError, not the TypeError below.
        break;
      case NumericMatrixKind:
        if (const auto& m = std::get<NumericMatrixKind>(value.value))
          return accessNumericMatrix(*m, *index, result);
        break;
      case TermMatrixKind:
        if (const auto& m = std::get<TermMatrixKind>(value.value))
          return accessTermMatrix(*m, *index, result);
        break;
      default:
        break;
    }
  }
  // A scalar (a number, a text, an expression) read with a subscript.
  if (hasIndex && value.kind() != ListKind && value.kind() != NumericMatrixKind &&
      value.kind() != TermMatrixKind) {
    std::string subscript = index->toString(0, true);
    // The subscript text is bracketed unless it already starts with '[', so a text of "2" becomes
    // "[2]".
    if (subscript.empty() || subscript.front() != '[') subscript = "[" + subscript + "]";
    throw Exception(TypeError, "the subscript " + subscript + " reads a value that has no index");
  }
  throw Exception(RuntimeError, "get member's attribute error.");
}

}  // namespace core
