/*
 * Holds plain numeric arrays and formats them as text. The list constructor checks that nesting
 * depth and row lengths match the list's shape. Element access goes through std::vector::at, so a
 * bad position throws. matrixToString first collects the values it will show: all of them, or only
 * the elided positions when there are more than kElideAbove. From those it picks the column width,
 * the decimals and scientific notation, and formatMatrix then prints recursively with those
 * settings. The transposed flag changes only how extents and indices are read.
 */
#include "Core/algebra/NumericMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include <fmt/format.h>

#include "Core/algebra/Shape.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"

namespace core {

namespace {

// Matrices with more values than this print in elided form.
constexpr uint64_t kElideAbove = 1000;
// In elided form, only extents above this are cut to their first and last three positions.
constexpr uint64_t kShortExtent = 6;

[[noreturn]] void ragged() { throw Exception(ShapeError, "rows of different length"); }

// Copies the leaves of a list nested as dims says into out, in order; a list
// of another length, or a row where a number belongs or the other way round,
// is ragged.
void readLeaves(const List& list, const std::vector<uint64_t>& dims, std::size_t depth,
                std::vector<double>& out) {
  // depth picks the extent this list level must match; at the last level the items must be
  // numbers.
  if (list.size() != dims[depth]) ragged();
  const bool leaves = depth + 1 == dims.size();
  for (const ListItem& item : list) {
    if (leaves) {
      if (std::holds_alternative<ListPtr>(item)) ragged();
      const ElemPtr& e = std::get<ElemPtr>(item);
      // A null number pointer is reported the same way as an item that is not a number.
      if (!e) throw std::bad_variant_access();
      out.push_back(e->getNumber());
    } else {
      if (!std::holds_alternative<ListPtr>(item)) ragged();
      const ListPtr& row = std::get<ListPtr>(item);
      if (!row) ragged();
      readLeaves(*row, dims, depth + 1, out);
    }
  }
}

// An empty vector, so a matrix without values throws std::out_of_range from at().
const std::vector<double>& noValues() {
  static const std::vector<double> none;
  return none;
}

// A negative i becomes a very large position, so at() rejects it.
std::size_t checkedPosition(int32_t i) { return static_cast<std::size_t>(static_cast<int64_t>(i)); }

// Digits a value takes in the column format: the sign and the integer part;
// the texts nan, inf and -inf count their letters.
int digitCount(double v) {
  if (std::isnan(v)) return 3;
  if (std::isinf(v)) return v < 0 ? 4 : 3;
  if (v > -10 && v < 10) return v < 0 ? 2 : 1;
  // For example, -12.5 gives trunc(log10 12.5) + 1 = 2 digits, plus 1 for the sign = 3.
  const int d = static_cast<int>(std::trunc(std::log10(std::fabs(v)))) + 1;
  return v < 0 ? d + 1 : d;
}

bool isWhole(double v) {
  // The range test keeps the int64_t conversion defined before the round-trip comparison.
  return v > -9.2e18 && v < 9.2e18 && v == static_cast<double>(static_cast<int64_t>(v));
}

std::string valueText(double v, int width, int decimals, bool scientific) {
  // Scientific form ignores the column width.
  if (scientific) return fmt::format("{:e}", v);
  const std::string pad(static_cast<std::size_t>(std::max(0, width - digitCount(v))), ' ');
  if (std::isnan(v)) return pad + "nan";
  if (std::isinf(v)) return pad + (v < 0 ? "-inf" : "inf");
  // Zero prints as "0" even when other values get five decimals.
  if (v == 0) return pad + "0";
  return pad + fmt::format("{:.{}f}", v, decimals);
}

// The positions a dimension shows: all, or the first and last three.
bool elidedExtent(bool elided, uint64_t extent) { return elided && extent > kShortExtent; }

}  // namespace

uint64_t NumericMatrix::countOf(const std::vector<uint64_t>& extents) {
  uint64_t n = 1;
  for (const uint64_t e : extents)
    if (__builtin_mul_overflow(n, e, &n))
      throw Exception(ShapeError, "matrix has more values than can be counted");
  return n;
}

NumericMatrix::NumericMatrix(const ListPtr& list) {
  if (!list) throw Exception(ValueError, "matrix literal without a list");
  dims = list->shape();
  const uint64_t n = countOf(dims);
  auto v = std::make_shared<std::vector<double>>();
  // Reserving after countOf means an impossible count throws before any allocation.
  v->reserve(n);
  readLeaves(*list, dims, 0, *v);
  values = std::move(v);
}

NumericMatrix::NumericMatrix(std::vector<uint64_t> d, std::shared_ptr<std::vector<double>> v)
    : dims(std::move(d)), values(std::move(v)) {}

double NumericMatrix::valueAt(int32_t i) const {
  return (values ? *values : noValues()).at(checkedPosition(i));
}

void NumericMatrix::set(int32_t i, double v) {
  // With no values, the at() call on the empty vector throws before values is dereferenced.
  if (!values) noValues().at(checkedPosition(i));
  values->at(checkedPosition(i)) = v;
}

double NumericMatrix::valueAtIndex(std::vector<uint64_t>& index) const {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // The caller's vector is reversed in place, which is why the printing helpers pass copies.
  if (transposed && index.size() >= 2) std::reverse(index.begin(), index.end());
  // A matrix without extents holds one value, at the empty index.
  if (index.size() != dims.size() || !values) return nan;
  uint64_t position = 0;
  for (std::size_t p = 0; p < dims.size(); ++p) {
    if (index[p] >= dims[p]) return nan;
    // Row-major position. For example, dims (2,3) and index (1,2) give (0*2+1)*3+2 = 5.
    if (__builtin_mul_overflow(position, dims[p], &position)) return nan;
    position += index[p];
  }
  return position < values->size() ? (*values)[position] : nan;
}

std::vector<uint64_t> NumericMatrix::languageDims() const {
  std::vector<uint64_t> l = dims;
  if (transposed) std::reverse(l.begin(), l.end());
  return l;
}

NumericMatrixPtr cloneNumericMatrix(const NumericMatrixPtr& source) {
  // A matrix without values clones to an empty pointer, not to an empty matrix.
  if (!source || !source->values) return nullptr;
  auto copy = std::make_shared<NumericMatrix>(
      source->dims, std::make_shared<std::vector<double>>(*source->values));
  copy->transposed = source->transposed;
  return copy;
}

void numericMatrixAttribute(const NumericMatrix& matrix, const std::string& name,
                            std::vector<double>& out) {
  const Shape stored(matrix.dims);
  if (name == "shape") {
    for (const uint64_t e : matrix.languageDims()) out.push_back(static_cast<double>(e));
  } else if (name == "row") {
    // shapeAt throws std::out_of_range when the stored shape has fewer extents.
    out.push_back(static_cast<double>(shapeAt(stored, matrix.transposed ? 1 : 0)));
  } else if (name == "col") {
    out.push_back(static_cast<double>(shapeAt(stored, matrix.transposed ? 0 : 1)));
  }
}

void collectShownValues(const NumericMatrix& matrix, std::size_t dim, std::vector<double>& out,
                        std::vector<uint64_t>& index) {
  const std::vector<uint64_t> l = matrix.languageDims();
  if (dim == l.size()) {
    // A copy, because valueAtIndex may reverse it.
    std::vector<uint64_t> copy = index;
    out.push_back(matrix.valueAtIndex(copy));
    return;
  }
  const uint64_t extent = l[dim];
  auto visit = [&](uint64_t p) {
    index.push_back(p);
    collectShownValues(matrix, dim + 1, out, index);
    index.pop_back();
  };
  // Always the elided walk; matrixToString calls this only for matrices above kElideAbove. For
  // example, extent 10 visits 0, 1, 2, 7, 8 and 9.
  if (elidedExtent(true, extent)) {
    for (uint64_t p = 0; p < 3; ++p) visit(p);
    for (uint64_t p = extent - 3; p < extent; ++p) visit(p);
  } else {
    for (uint64_t p = 0; p < extent; ++p) visit(p);
  }
}

std::string formatMatrix(const NumericMatrix& matrix, std::size_t dim, int width, int decimals,
                         bool scientific, bool elided, std::vector<uint64_t>& index) {
  const std::vector<uint64_t> l = matrix.languageDims();
  if (dim == l.size()) {
    std::vector<uint64_t> copy = index;
    return valueText(matrix.valueAtIndex(copy), width, decimals, scientific);
  }
  // The innermost level separates values with ", "; outer levels break the line and indent by
  // depth. A 2x2 matrix prints as "[[1, 2],\n [3, 4]]".
  const std::string gap = dim + 1 == l.size() ? std::string(" ") : "\n" + std::string(dim + 1, ' ');
  const std::string separator = "," + gap;
  const uint64_t extent = l[dim];
  std::string text = "[";
  auto visit = [&](uint64_t p) {
    index.push_back(p);
    text += formatMatrix(matrix, dim + 1, width, decimals, scientific, elided, index);
    index.pop_back();
  };
  if (elidedExtent(elided, extent)) {
    // Each of the first three is followed by a separator, then "..." and the same gap come before
    // the last three.
    for (uint64_t p = 0; p < 3; ++p) {
      visit(p);
      text += separator;
    }
    text += "..." + gap;
    for (uint64_t p = extent - 3; p < extent; ++p) {
      if (p > extent - 3) text += separator;
      visit(p);
    }
  } else {
    for (uint64_t p = 0; p < extent; ++p) {
      if (p > 0) text += separator;
      visit(p);
    }
  }
  return text + "]";
}

std::string matrixToString(const NumericMatrix& matrix) {
  // valueCount throws ShapeError when the count overflows.
  const bool elided = matrix.valueCount() > kElideAbove;
  std::vector<double> shown;
  std::vector<uint64_t> index;
  if (elided) {
    collectShownValues(matrix, 0, shown, index);
  } else if (matrix.values) {
    shown = *matrix.values;
  }
  int width = 0;
  bool whole = true;
  for (const double v : shown) {
    width = std::max(width, digitCount(v));
    if (std::isfinite(v) && !isWhole(v)) whole = false;
  }
  // Only the last shown value decides scientific form.
  const bool scientific = !shown.empty() && digitCount(shown.back()) > 10;
  // Decimals are 0 when every finite value is whole and 5 otherwise; NaN and infinities do not
  // count.
  return formatMatrix(matrix, 0, width, whole ? 0 : 5, scientific, elided, index);
}

}  // namespace core
