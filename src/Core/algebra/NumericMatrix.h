#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

using NumericMatrixPtr = std::shared_ptr<NumericMatrix>;

// A vector, matrix or n-dimensional array of plain numbers: the stored
// extents (dims, outermost first) and the values in row-major order over
// them. A transposed matrix is the transpose of what dims and values
// describe: the language sees the extents in reverse order, and an index in
// that order is reversed before it addresses the values. Transposing flips
// the flag; nothing moves.
class NumericMatrix : public std::enable_shared_from_this<NumericMatrix> {
 public:
  NumericMatrix() = default;
  // From a list literal of numbers nested one level per dimension: dims is
  // the list's shape and the values are its leaves in order. Every nested
  // list must have the length the shape gives (ShapeError "rows of different
  // length" otherwise); a leaf that is not a number raises
  // std::bad_variant_access.
  explicit NumericMatrix(const ListPtr& list);
  NumericMatrix(std::vector<uint64_t> dims, std::shared_ptr<std::vector<double>> values);

  // Value i of the values vector; a position outside it (a negative one
  // included) raises std::out_of_range.
  double valueAt(int32_t i) const;
  void set(int32_t i, double v);

  // The value at a multi-index in the language's order, or NaN when the index
  // has the wrong length or a position reaches past its extent. A transposed
  // matrix reverses an index of two or more positions in place.
  double valueAtIndex(std::vector<uint64_t>& index) const;

  // The extents as the language sees them: dims, reversed when transposed.
  std::vector<uint64_t> languageDims() const;
  // The number of values dims describes (1 for no extents).
  uint64_t valueCount() const { return countOf(dims); }
  // The product of the extents; ShapeError when it does not fit in 64 bits.
  static uint64_t countOf(const std::vector<uint64_t>& extents);

  bool transposed = false;
  std::vector<uint64_t> dims;
  std::shared_ptr<std::vector<double>> values;
};

// Empty for a missing source or one without values; otherwise a new matrix
// with the same extents and flag and its own copy of the values.
NumericMatrixPtr cloneNumericMatrix(const NumericMatrixPtr& source);

// Appends the values of an attribute: "shape" the extents in the language's
// order, "row" and "col" the stored extent 0 and 1 (1 and 0 when transposed;
// a missing extent raises std::out_of_range). Any other name appends
// nothing.
void numericMatrixAttribute(const NumericMatrix& matrix, const std::string& name,
                            std::vector<double>& out);

// The text of print statements: nested brackets, one line per row of the
// outer dimensions. Above 1000 values every extent above 6 shows its first
// and last three positions around "...". Columns are right-aligned to the
// widest integer part; a non-integer value switches every value to five
// decimals, and a last value of more than ten digits to "{:e}". NaN and
// infinities print as nan, inf and -inf.
std::string matrixToString(const NumericMatrix& matrix);
// The values an elided text shows, walking the shown positions of dimension
// dim and below (index holds the positions above it).
void collectShownValues(const NumericMatrix& matrix, std::size_t dim, std::vector<double>& out,
                        std::vector<uint64_t>& index);
// The text of dimension dim and below.
std::string formatMatrix(const NumericMatrix& matrix, std::size_t dim, int width, int decimals,
                         bool scientific, bool elided, std::vector<uint64_t>& index);

}  // namespace core
