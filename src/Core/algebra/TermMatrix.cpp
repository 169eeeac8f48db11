/*
 * Keeps a matrix of terms as a flat row-major list of shared cells with a shape and a storage
 * shape, which indexing follows. The constructors fill every cell with its own empty term. at()
 * turns a multi-index into a flat position. transpose() reorders the cells and reverses the
 * extents. matrixProduct() builds each result cell as a sum of term products. toString() first
 * gathers cell texts to find one column width, then formatTensorBlock() lays out nested brackets,
 * eliding long extents once the matrix has more than kElideAbove cells.
 */
#include "Core/algebra/TermMatrix.h"

#include <algorithm>

#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

constexpr std::size_t kElideAbove = 50;   // more cells than this elide the text
constexpr std::size_t kElideExtent = 6;   // longer extents show three cells at each end
constexpr std::size_t kMaxCellWidth = 100;

std::vector<TermPtr> freshTerms(uint64_t n) {
  // The pointer, and the term with its shared count.
  checkCellRoom(n, sizeof(TermPtr) + sizeof(Term) + 2 * sizeof(void*));
  std::vector<TermPtr> cells;
  cells.reserve(n);
  // Each cell gets a distinct empty term, so no two cells share one and later in-place changes
  // stay per cell.
  for (uint64_t i = 0; i < n; ++i) cells.push_back(std::make_shared<Term>());
  return cells;
}

// The cell the text shows at index. A matrix of no extents holds one cell,
// which at() does not reach by the empty index.
TermPtr textCell(const TermMatrix& m, const std::vector<int32_t>& index) {
  // An empty index reaches the single cell only when the storage shape has no extents and exactly
  // one cell; otherwise the result is null, which cellText prints as empty text.
  if (index.empty())
    return m.storageShape && m.storageShape->size() == 0 && m.cells.size() == 1 ? m.cells[0] : TermPtr();
  return m.at(index);
}

std::string cellText(const TermMatrix& m, const std::vector<int32_t>& index, int mode) {
  const TermPtr cell = textCell(m, index);
  return cell ? cell->toString(mode, false) : std::string();
}

// The positions of an extent that a text shows.
std::vector<uint64_t> shownPositions(uint64_t extent, bool elided) {
  std::vector<uint64_t> shown;
  // For example, an elided extent of 10 shows positions 0, 1, 2, 7, 8, 9; an extent of 6 or less
  // always shows every position.
  if (elided && extent > kElideExtent) {
    shown = {0, 1, 2, extent - 3, extent - 2, extent - 1};
  } else {
    for (uint64_t p = 0; p < extent; ++p) shown.push_back(p);
  }
  return shown;
}

[[noreturn]] void brokenMatrix(const char* what) {
  throw Exception(LogicError, std::string("term matrix whose cells do not fill its shape: ") + what);
}

}  // namespace

TermMatrix::TermMatrix(const ShapePtr& given) {
  if (!given) return;
  const uint64_t n = cellCount(*given);
  // Shape and storage shape are separate objects, so transpose() reverses the extents of each
  // exactly once.
  shape = makeShape(given->dims);
  storageShape = makeShape(given->dims);
  cells = freshTerms(n);
}

TermMatrix::TermMatrix(uint64_t n) {
  const ShapePtr column = makeShape({n, 1});
  cellCount(*column);
  shape = column;
  storageShape = makeShape({n, 1});
  cells = freshTerms(n);
}

TermPtr TermMatrix::at(std::vector<int32_t> index) const {
  if (index.empty() || !storageShape || index.size() != storageShape->size()) return {};
  // Row-major with the last index fastest: storage dims {3, 4} and index {1, 2} give 2*1 + 1*4 =
  // 6. A wrong-length or out-of-range index gives null.
  uint64_t position = 0;
  uint64_t stride = 1;
  for (std::size_t p = index.size(); p-- > 0;) {
    const uint64_t extent = storageShape->dims[p];
    if (index[p] < 0 || static_cast<uint64_t>(index[p]) >= extent) return {};
    position += static_cast<uint64_t>(index[p]) * stride;
    stride *= extent;
  }
  if (position >= cells.size()) return {};
  return cells[position];
}

void TermMatrix::transpose() {
  if (!shape) return;
  const std::vector<uint64_t>& dims = shape->dims;
  const std::size_t k = dims.size();
  const uint64_t total = cellCount(*shape);

  // The element at (i0, ..., ik-1) goes to row-major position
  // sum_p ip * (d0 * ... * dp-1) of the reversed extents; the odometer walks
  // the source positions in order and keeps that target up to date.
  std::vector<uint64_t> targetStride(k);
  // For dims {2, 3} the strides are {1, 2}: source (i0, i1) lands at i1*2 + i0 in the reversed {3,
  // 2} layout. So source position 3, which is (1, 0), goes to 1.
  uint64_t s = 1;
  for (std::size_t p = 0; p < k; ++p) {
    targetStride[p] = s;
    s *= dims[p];
  }
  std::vector<uint64_t> odometer(k, 0);
  std::vector<TermPtr> moved(total);
  uint64_t target = 0;
  for (uint64_t q = 0; q < total; ++q) {
    // at() throws when the cells are fewer than the shape's count.
    moved[target] = cells.at(q);
    for (std::size_t p = k; p-- > 0;) {
      if (++odometer[p] < dims[p]) {
        target += targetStride[p];
        break;
      }
      // A digit that wraps to 0 takes back the dims[p]-1 steps it added before the carry moves on
      // to the next digit.
      target -= (dims[p] - 1) * targetStride[p];
      odometer[p] = 0;
    }
  }

  // The extents are reversed only after the move, because the strides above were computed from
  // their original order.
  std::reverse(shape->dims.begin(), shape->dims.end());
  if (storageShape && storageShape != shape)
    std::reverse(storageShape->dims.begin(), storageShape->dims.end());
  for (uint64_t q = 0; q < total; ++q) cells[q] = std::move(moved[q]);
}

TermMatrixPtr matrixProduct(const TermMatrix& a, const TermMatrix& b) {
  const std::size_t nA = a.shape ? a.shape->size() : 0;
  const std::size_t nB = b.shape ? b.shape->size() : 0;
  if (nA < 1 || nA > 2 || nB < 1 || nB > 2)
    throw Exception(ShapeError,
                    "Matrix multiplication needs A and B of one or two dimensions: A has " +
                        std::to_string(nA) + " and B has " + std::to_string(nB));
  // A one-dimensional A counts as a 1-by-k row, and a one-dimensional B as a 1-by-n row with inner
  // extent 1. So A of shape {3} times B of shape {4} gives kA = 3 and kB = 1, and the call throws
  // ShapeError.
  const uint64_t m = nA == 2 ? a.shape->dims[0] : 1;
  const uint64_t kA = nA == 2 ? a.shape->dims[1] : a.shape->dims[0];
  const uint64_t kB = nB == 2 ? b.shape->dims[0] : 1;
  const uint64_t n = nB == 2 ? b.shape->dims[1] : b.shape->dims[0];
  if (kA != kB)
    throw Exception(ShapeError,
                    "Matrix multiplication of A and B need matched shape: A.shape[1] = B.shape[0]. If you "
                    "need element-wise multiplication, use operator '.*'");
  if (a.cells.size() != m * kA) brokenMatrix("left operand of a product");
  if (b.cells.size() != kB * n) brokenMatrix("right operand of a product");

  // The result is always two-dimensional, m by n. Its cells start empty and accumulate kA products
  // each.
  auto r = std::make_shared<TermMatrix>(makeShape({m, n}));
  for (uint64_t i = 0; i < m; ++i) {
    for (uint64_t j = 0; j < n; ++j) {
      Term& t = *r->cells[i * n + j];
      for (uint64_t p = 0; p < kA; ++p) {
        const Term& x = *a.cells[i * kA + p];
        const Term& y = *b.cells[p * n + j];
        // The product is private to this loop, so its monomials move.
        t.add(Term::product(x, y), false);
      }
    }
  }
  return r;
}

void TermMatrix::matmul(const TermMatrixPtr& other) {
  if (!other) throw Exception(ShapeError, "Matrix multiplication needs a matrix B");
  // The product is built in a separate matrix first, so this one is left untouched if it throws.
  const TermMatrixPtr r = matrixProduct(*this, *other);
  shape = r->shape;
  storageShape = r->storageShape;
  cells = std::move(r->cells);
}

std::string TermMatrix::toString() const {
  if (!shape) return "[]";
  const bool elided = cells.size() > kElideAbove;
  std::vector<std::string> texts;
  std::vector<int32_t> index;
  if (elided) {
    collectTensorCellTexts(*this, 0, texts, index);
  } else {
    // Mode 3 text of every cell; a null cell gives empty text.
    for (const auto& cell : cells) texts.push_back(cell ? cell->toString(3, false) : std::string());
  }
  std::size_t width = 0;
  for (const auto& t : texts) width = std::max(width, t.size());
  // A lone cell keeps its full width. With more cells the width is capped at 100, and
  // formatTensorBlock() cuts longer texts with "...".
  if (cells.size() > 1) width = std::min(width, kMaxCellWidth);
  index.clear();
  return formatTensorBlock(*this, 0, width, elided, index);
}

TermMatrixPtr cloneTermMatrix(const TermMatrixPtr& source) {
  if (!source) return {};
  auto copy = std::make_shared<TermMatrix>();
  if (source->shape) {
    copy->shape = makeShape(source->shape->dims);
    // Both shapes are copied from the source's shape, not from its storage shape.
    copy->storageShape = makeShape(source->shape->dims);
  }
  copy->cells.reserve(source->cells.size());
  for (const auto& cell : source->cells)
    copy->cells.push_back(cell ? cell->clone() : std::make_shared<Term>());
  return copy;
}

void collectTensorCellTexts(const TermMatrix& m, std::size_t level, std::vector<std::string>& texts,
                            std::vector<int32_t>& index) {
  const std::size_t k = m.shape ? m.shape->size() : 0;
  // Once the level equals the number of extents, the index names a single cell.
  if (level >= k) {
    texts.push_back(cellText(m, index, 0));
    return;
  }
  for (uint64_t p : shownPositions(m.shape->dims[level], true)) {
    index.push_back(static_cast<int32_t>(p));
    collectTensorCellTexts(m, level + 1, texts, index);
    index.pop_back();
  }
}

std::string formatTensorBlock(const TermMatrix& m, std::size_t level, std::size_t width, bool elided,
                              std::vector<int32_t>& index) {
  const std::size_t k = m.shape ? m.shape->size() : 0;
  if (level >= k) {
    std::string text = cellText(m, index, 3);
    if (text.size() < width) return std::string(width - text.size(), ' ') + text;
    // For example, width 5 and the text "abcdefg" give "ab..."; a width below 3 gives just "...".
    if (text.size() > width) return text.substr(0, width >= 3 ? width - 3 : 0) + "...";
    return text;
  }
  const uint64_t extent = m.shape->dims[level];
  std::string gap = " ";
  // Blocks of an outer level are separated by a newline and level+1 spaces of indent; the
  // innermost cells are separated by one space.
  if (level + 1 < k) gap = '\n' + std::string(level + 1, ' ');
  const std::vector<uint64_t> shown = shownPositions(extent, elided);
  const bool cut = shown.size() < extent;
  std::string text = "[";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) text += "," + gap;
    // The marker goes before the fourth shown position, so an elided extent of 10 prints [c0, c1,
    // c2, ..., c7, c8, c9].
    if (cut && i == 3) text += "..." + gap;
    index.push_back(static_cast<int32_t>(shown[i]));
    text += formatTensorBlock(m, level + 1, width, elided, index);
    index.pop_back();
  }
  return text + "]";
}

}  // namespace core
