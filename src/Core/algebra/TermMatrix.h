#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Forward.h"

namespace core {

// An n-dimensional array of terms in row-major order (the last index varies
// fastest). The storage shape lays out the cells; every operation keeps it
// equal to the shape, always as a separate object. Cells are shared: changing
// a term obtained from at() changes the matrix.
class TermMatrix {
 public:
  // An empty matrix: no shape, no storage shape, no cells.
  TermMatrix() = default;
  // One fresh empty term per cell of a copy of the given extents; an empty
  // pointer gives an empty matrix. More than kMaxCells cells raise ShapeError
  // before anything is allocated.
  explicit TermMatrix(const ShapePtr& shape);
  // A column of n fresh empty terms, shape (n, 1).
  explicit TermMatrix(uint64_t n);

  // The cell at index, one position per dimension; an empty pointer when the
  // index has the wrong length or a position lies outside its extent.
  TermPtr at(std::vector<int32_t> index) const;

  // Reverses the order of all dimensions in place: the cell at (i0, ..., ik-1)
  // moves to (ik-1, ..., i0). The shape and storage shape objects are reversed
  // in place, so every holder of them sees the new extents.
  void transpose();

  // this := this x other, the matrix product; other is unchanged. Each
  // operand has one or two extents, a one-extent operand counting as a row.
  // Other extent counts and unmatched inner sizes raise ShapeError and leave
  // this matrix unchanged.
  void matmul(const TermMatrixPtr& other);

  // The tensor text: nested brackets, long dimensions elided above 50 cells.
  std::string toString() const;

  ShapePtr shape;
  ShapePtr storageShape;
  std::vector<TermPtr> cells;
};

// A new matrix a x b (see TermMatrix::matmul); a and b are unchanged.
TermMatrixPtr matrixProduct(const TermMatrix& a, const TermMatrix& b);

// A deep copy: new shapes, every term cloned. Empty for an empty pointer.
TermMatrixPtr cloneTermMatrix(const TermMatrixPtr& source);

// The two halves of the tensor text. collectTensorCellTexts appends, from
// dimension level on, the texts of the cells an elided text shows (three
// positions at each end of an extent above 6). formatTensorBlock writes the
// block of dimension level, each cell right-aligned to width and cut with
// "..." when longer. index holds the positions of the dimensions above level.
void collectTensorCellTexts(const TermMatrix& m, std::size_t level, std::vector<std::string>& texts,
                            std::vector<int32_t>& index);
std::string formatTensorBlock(const TermMatrix& m, std::size_t level, std::size_t width, bool elided,
                              std::vector<int32_t>& index);

}  // namespace core
