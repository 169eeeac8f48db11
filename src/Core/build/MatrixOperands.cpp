/*
 * Converts interpreter values into term matrices and carries out the arithmetic on them and on
 * nested lists. toMatrixOperand is the entry: lists go through the partitioned-matrix filler, and
 * numeric matrices, shaped symbols, numbers and terms each become a new matrix whose cells are
 * terms, while matrixOperandView skips the copy for a term matrix that is only read. The in-place
 * operations change their first matrix, so callers hand them a copy. Cells are read by row-major
 * position, which is why checkFilled guards that the cells fill the shape. List operations walk
 * nested lists and build new ones, checking lengths and nesting as they go.
 */
#include "Core/build/MatrixOperands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/algebra/Mono.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/InstrSupport.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

// The operand kinds that the operand sums turn into matrices.
bool isMatrixLike(int32_t kind) noexcept {
  // Numbers and terms can be matrix operands as well, but here they count only as the number
  // beside a matrix.
  return kind == ListKind || kind == NumericMatrixKind || kind == TermMatrixKind;
}

[[noreturn]] void unsupported(const CodeNode& node, char op, const CodeNode& l, const CodeNode& r) {
  node.fail(TypeError, fmt::format("unsupported operand type(s) for {}: '{}' and '{}'", op,
                                   l.kindName(true, 0), r.kindName(true, 0)));
}

// The matrix rows of the operand sums: both operands matrices, a matrix and
// a number, or a number and a matrix. False when the pair has no such row.
bool combineMatrices(CodeNode& node, const CodeNode& l, const CodeNode& r, bool add) {
  // For example, a number plus a list passes with rm true and l a number, and takes the third
  // branch; two numbers never reach this function from the sums below.
  const bool lm = isMatrixLike(l.kind()), rm = isMatrixLike(r.kind());
  if (!(lm && rm) && !(lm && r.kind() == NumberKind) && !(rm && l.kind() == NumberKind))
    return false;
  // The right matrix is only read when the left one takes the result.
  TermMatrixPtr a = lm ? toMatrixOperand(l) : nullptr;
  TermMatrixPtr b = rm ? (a ? matrixOperandView(r) : toMatrixOperand(r)) : nullptr;
  TermMatrixPtr result;
  // a is a new matrix, so its cells take the sum or difference in place and it becomes the result.
  if (a && b) {
    if (add) {
      addTermMatrixInPlace(*a, *b);
    } else {
      subtractTermMatrixInPlace(*a, *b);
    }
    result = std::move(a);
  } else if (a && r.kind() == NumberKind) {
    const double x = std::get<NumberKind>(r.value);
    // For example, [[1, 2]] - 3 adds -3 to each cell, giving -2 and -1.
    for (const TermPtr& cell : a->cells) cell->addConstant(add ? x : -x);
    result = std::move(a);
  } else if (b && l.kind() == NumberKind) {
    const double x = std::get<NumberKind>(l.value);
    for (const TermPtr& cell : b->cells) {
      if (add) {
        cell->addConstant(x);
      } else {
        // Number minus matrix: each cell is negated before the number is added, so 5 - [[1, 2]]
        // gives 4 and 3.
        cell->scale(-1.0);
        cell->addConstant(x);
      }
    }
    result = std::move(b);
  } else {
    // Reached when a matrix-like operand converts to no matrix, as a null list does.
    return false;
  }
  node.setTermMatrix(std::move(result));
  return true;
}

// Matrices without a shape never count as the same shape.
bool sameShape(const TermMatrix& a, const TermMatrix& b) noexcept {
  return a.shape && b.shape && a.shape->dims == b.shape->dims;
}

// The cells must fill the shape: every operation below reads them by
// position.
void checkFilled(const TermMatrix& m) {
  // A matrix without a shape is expected to have no cells.
  const uint64_t expected = m.shape ? cellCount(*m.shape) : 0;
  if (m.cells.size() != expected)
    throw Exception(LogicError, "term matrix whose cells do not fill its shape");
}

bool isConstantCell(const TermPtr& cell) { return cell->numMonos() == 0; }

// A new matrix of the extents, its own shape and storage shape.
TermMatrixPtr matrixOfExtents(const std::vector<uint64_t>& dims) {
  return std::make_shared<TermMatrix>(makeShape(dims));
}

// The cell at (row, column) of a matrix of two extents; ShapeError when a
// block reaches outside it.
Term& blockCell(TermMatrix& m, uint64_t row, uint64_t column) {
  // The cell is found row-major: in extents (2, 3), (1, 2) is cell 1 * 3 + 2 = 5, and any row of 2
  // or more throws.
  const std::vector<uint64_t>& dims = m.shape->dims;
  if (dims.size() != 2 || row >= dims[0] || column >= dims[1])
    throw Exception(ShapeError, "partitioned-matrix block outside the matrix");
  return *m.cells[row * dims[1] + column];
}

// The matrix operand of a shaped symbol (see toMatrixOperand).
TermMatrixPtr symbolMatrix(const Symbol& symbol) {
  // The caller has checked that the symbol has a shape.
  const Shape& shape = *symbol.shape();
  TermMatrixPtr m = std::make_shared<TermMatrix>(symbol.shape());
  const auto outside = [&symbol] {
    throw Exception(ShapeError, std::string("entry outside the shape of symbol ") + symbol.name());
  };
  // A column of extents (n, 1) may hold its entries by row alone, as a
  // column read from a file does: (i) is the cell (i, 0).
  const bool column = shape.size() == 2 && shape.dims[1] == 1;
  for (const EntryPtr& entry : symbol.entries()) {
    if (!entry) continue;
    const Tuple* index = entry->index().get();
    if (!index) outside();
    const bool byRow = column && index->size() == 1;
    // Otherwise the index must give one position per extent.
    if (!byRow && index->size() != static_cast<int64_t>(shape.size())) outside();
    uint64_t position = 0;
    for (std::size_t p = 0; p < (byRow ? 1 : shape.size()); ++p) {
      const ElemPtr& e = index->elems()[p];
      if (!e || e->kind() != Elem::Number) outside();
      const double x = e->getNumber();
      // Each position must be a whole number from 0 to below its extent; NaN fails the first test.
      // In extents (2, 3) the index (1, 2) gives position 0 * 2 + 1 = 1, then 1 * 3 + 2 = 5. Read
      // by row, (3) in extents (4, 1) gives position 3, the cell (3, 0).
      if (!(x >= 0) || x != std::floor(x) || x >= static_cast<double>(shape.dims[p])) outside();
      position = position * shape.dims[p] + static_cast<uint64_t>(x);
    }
    Term& cell = *m->cells[position];
    // A number entry sets the cell's constant and a variable entry adds that variable with
    // coefficient 1, so with two entries at one index the later number replaces the earlier one
    // while variables accumulate.
    switch (entry->alternative()) {
      case 1:
        cell.setConstant(entry->getNumber());
        break;
      case 4:
        cell.addVarMono(entry->getVar(), 1.0, MF_PRODUCT);
        break;
      default:
        throw Exception(TypeError,
                        std::string("unsupported type operation for symbol ") + symbol.name());
    }
  }
  return m;
}

// The matrix operand of a numeric matrix (see toMatrixOperand).
TermMatrixPtr numericOperand(const NumericMatrix& n) {
  TermMatrixPtr m = matrixOfExtents(n.dims);
  // A matrix without values leaves its cells as the constructor made them.
  if (n.values) {
    if (n.values->size() != m->cells.size())
      throw Exception(LogicError, "numeric matrix whose values do not fill its extents");
    for (std::size_t i = 0; i < m->cells.size(); ++i) m->cells[i]->setConstant((*n.values)[i]);
  }
  // The values fill the stored layout first, then the transposed flag is applied to the whole
  // matrix.
  if (n.transposed) m->transpose();
  return m;
}

// The walkers of nested lists: a new list of form 0 with the kind of the
// operand; f makes the result of one element item.
template <class F>
ListPtr walkElems(const List& list, F f) {
  // A list of another kind gives an empty list of that kind. Nested lists are walked with the same
  // f, and a null nested list throws bad_variant_access.
  auto out = std::make_shared<List>();
  out->kind = list.kind;
  if (list.kind != List::Elems && list.kind != List::Lists) return out;
  out->reserve(list.size());
  out->itemKinds.reserve(list.size());
  for (const ListItem& item : list) {
    if (list.kind == List::Lists) {
      const ListPtr& nested = std::get<ListPtr>(item);
      if (!nested) throw std::bad_variant_access();
      out->push_back(walkElems(*nested, f));
    } else {
      out->push_back(f(std::get<ElemPtr>(item)));
    }
    out->pushKind(list.kind);
  }
  return out;
}

const List& listOf(const ListPtr& list) {
  if (!list) throw Exception(LogicError, "list operand without a list");
  return *list;
}

ListPtr zipInto(const List& a, const List& b, ElemOperation op) {
  // Lengths must match at every level; nesting may differ only when a is empty, when both are
  // empty.
  if (a.size() != b.size())
    throw Exception(ShapeError, fmt::format("Error: list operands of lengths {} and {} do not match",
                                            a.size(), b.size()));
  if (a.kind != b.kind && !a.empty())
    throw Exception(ShapeError, "Error: list operands of different nesting do not match");
  auto out = std::make_shared<List>();
  out->kind = a.kind;
  const std::size_t n = a.size();
  out->reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // For example, [[1, 2], [3, 4]] with [[5, 6], [7, 8]] recurses row by row. Items of any other
    // kind are passed over and add nothing to the result.
    if (a.kind == List::Lists) {
      const ListPtr& x = std::get<ListPtr>(a.at(i));
      const ListPtr& y = std::get<ListPtr>(b.at(i));
      out->push_back(zipInto(listOf(x), listOf(y), op));
    } else if (a.kind == List::Elems) {
      const ElemPtr& y = std::get<ElemPtr>(b.at(i));
      const ElemPtr& x = std::get<ElemPtr>(a.at(i));
      out->push_back(op(x, y));
    } else {
      continue;
    }
    out->pushKind(a.kind);
  }
  return out;
}

// The number an element item holds.
double numberItem(const ListItem& item) {
  // A null element throws the same error as an item that is no element.
  const ElemPtr& e = std::get<ElemPtr>(item);
  if (!e) throw std::bad_variant_access();
  return e->getNumber();
}

// What a list stands for in a list product: a one-row literal such as
// [1, 2] is a list holding its row, which stands for it, so nested bracket
// literals such as [[1, 2], [3, 4]] read as the nested lists they are
// written as.
const List& plainList(const List& list) {
  const List* l = &list;
  // The unwrapping repeats while the list is a form-2 list of one list item, and stops at an item
  // that is not a list.
  while (l->matrixForm == 2 && l->size() == 1 && l->kind == List::Lists) {
    const ListPtr* row = std::get_if<ListPtr>(&l->front());
    if (!row || !*row) break;
    l = row->get();
  }
  return *l;
}

// The extents of a list in a list product: its length, then those of its
// first item down the nesting.
std::vector<uint64_t> plainShape(const List& list) {
  std::vector<uint64_t> extents;
  // For example, [[1, 2, 3], [4, 5, 6]] gives (2, 3), and the one-row literal [1, 2] unwraps to
  // its row and gives (2). An empty list stops with the extent 0. Only the first item is looked at
  // down the nesting.
  for (const List* l = &plainList(list);;) {
    extents.push_back(l->size());
    if (l->kind != List::Lists || l->empty()) break;
    const ListPtr* first = std::get_if<ListPtr>(&l->front());
    if (!first || !*first) break;
    l = &plainList(**first);
  }
  return extents;
}

// The row i of a list in a list product.
const List& plainRow(const List& list, uint64_t i) {
  return plainList(listOf(std::get<ListPtr>(plainList(list).at(i))));
}

// a has m rows of k numbers and b has k rows of p numbers. For example, [[1, 2], [3, 4]] times
// [[5], [6]] gives 1 * 5 + 2 * 6 = 17 and 3 * 5 + 4 * 6 = 39, as rows of one item each.
ListPtr listMatrixProduct(const List& a, uint64_t m, uint64_t k, const List& b, uint64_t p) {
  auto out = std::make_shared<List>();
  out->kind = List::Lists;
  for (uint64_t i = 0; i < m; ++i) {
    const List& row = plainRow(a, i);
    auto result = std::make_shared<List>();
    result->kind = List::Elems;
    for (uint64_t j = 0; j < p; ++j) {
      double sum = 0.0;
      for (uint64_t t = 0; t < k; ++t) sum += numberItem(row.at(t)) * numberItem(plainRow(b, t).at(j));
      result->add(List::Elems, makeNumberElem(sum));
    }
    out->add(List::Lists, result);
  }
  return out;
}

}  // namespace

// Every branch gives a new matrix, or null when the operand holds nothing to convert.
TermMatrixPtr toMatrixOperand(const CodeNode& node) {
  switch (node.kind()) {
    case ListKind: {
      const ListPtr& list = std::get<ListKind>(node.value);
      if (!list) return nullptr;
      // The shape comes from partitionedMatrixShape, and the whole list is placed from (0, 0) as
      // one list item.
      TermMatrixPtr m = std::make_shared<TermMatrix>(partitionedMatrixShape(*list));
      fillPartitionedMatrix(*m, 0, 0, list, List::Lists);
      return m;
    }
    case NumericMatrixKind: {
      const NumericMatrixPtr& n = std::get<NumericMatrixKind>(node.value);
      return n ? numericOperand(*n) : nullptr;
    }
    case SymbolKind: {
      const SymbolPtr& symbol = std::get<SymbolKind>(node.value);
      if (!symbol || !symbol->shape()) return nullptr;
      return symbolMatrix(*symbol);
    }
    case TermMatrixKind:
      return cloneTermMatrix(std::get<TermMatrixKind>(node.value));
    case NumberKind: {
      // A number or a term is a 1 x 1 matrix; the term is cloned so the matrix owns its cell.
      TermMatrixPtr m = matrixOfExtents({1, 1});
      m->cells[0]->setConstant(std::get<NumberKind>(node.value));
      return m;
    }
    case TermKind: {
      const TermPtr& t = std::get<TermKind>(node.value);
      if (!t) return nullptr;
      TermMatrixPtr m = matrixOfExtents({1, 1});
      m->cells[0] = t->clone();
      return m;
    }
    default:
      return nullptr;
  }
}

// For a term matrix the node's own matrix is returned, so callers must only read it.
TermMatrixPtr matrixOperandView(const CodeNode& node) {
  if (node.kind() == TermMatrixKind) return std::get<TermMatrixKind>(node.value);
  return toMatrixOperand(node);
}

// Tensor expressions and strings are not in this list and are refused by the callers' checks.
bool mayBeMatrixOperand(int32_t kind) noexcept {
  switch (kind) {
    case NumberKind:
    case TermKind:
    case ListKind:
    case SymbolKind:
    case TermMatrixKind:
    case NumericMatrixKind:
      return true;
    default:
      return false;
  }
}

// Places the item with its top left at (row, column) and returns the rows and columns it covers. A
// form-1 list stacks its items downward, adding their rows and keeping the last item's columns;
// any other form sets them side by side. Two form-0 rows of three numbers in a form-1 list cover
// (2, 3). Blocks are added to the cells, not set.
std::pair<uint64_t, uint64_t> fillPartitionedMatrix(TermMatrix& m, uint64_t row, uint64_t column,
                                                    const ListItem& item, int32_t kind) {
  if (kind == List::Elems) {
    const ElemPtr& e = std::get<ElemPtr>(item);
    if (!e) throw std::bad_variant_access();
    switch (e->kind()) {
      case Elem::Tensor: {
        const TermMatrixPtr& t = e->getTensor();
        // A tensor element must have exactly two extents; its cells are added one by one at their
        // offsets.
        if (!t || !t->shape || t->shape->size() != 2)
          throw Exception(RuntimeError,
                          "partitioned-matrix combine error, dim of sub-matrix should <= 2");
        checkFilled(*t);
        const uint64_t rows = t->shape->dims[0], columns = t->shape->dims[1];
        for (uint64_t i = 0; i < rows; ++i)
          for (uint64_t j = 0; j < columns; ++j)
            blockCell(m, row + i, column + j).add(t->cells[i * columns + j], true);
        return {rows, columns};
      }
      case Elem::TermVal:
        blockCell(m, row, column).add(e->getTerm(), true);
        return {1, 1};
      case Elem::Number:
        blockCell(m, row, column).addConstant(e->getNumber());
        return {1, 1};
      default:
        throw Exception(RuntimeError, "Partitioned-matrix combine error.");
    }
  }
  // Items of any other kind cover nothing.
  if (kind != List::Lists) return {0, 0};
  const List& list = listOf(std::get<ListPtr>(item));
  uint64_t rows = 0, columns = 0;
  for (std::size_t u = 0; u < list.size(); ++u) {
    const int32_t k = u < list.itemKinds.size() ? list.itemKinds[u] : List::NoKind;
    if (list.matrixForm == 1) {
      const auto [r, c] = fillPartitionedMatrix(m, row + rows, column, list[u], k);
      rows += r;
      columns = c;
    } else {
      const auto [r, c] = fillPartitionedMatrix(m, row, column + columns, list[u], k);
      rows = r;
      columns += c;
    }
  }
  return {rows, columns};
}

// A matrix with any cell holding a monomial is left as it is.
void demoteConstantTermMatrix(CodeNode& node) {
  if (node.kind() != TermMatrixKind) return;
  const TermMatrixPtr& m = std::get<TermMatrixKind>(node.value);
  if (!m) return;
  for (const TermPtr& cell : m->cells)
    if (!isConstantCell(cell)) return;
  checkFilled(*m);
  auto values = std::make_shared<std::vector<double>>();
  values->reserve(m->cells.size());
  for (const TermPtr& cell : m->cells) values->push_back(cell->constant());
  // For example, a (2, 2) matrix with cells 1, 2, 3, 4 becomes a numeric matrix of those values in
  // cell order, while a single cell 7 becomes the number 7.
  if (values->size() == 1) {
    node.setNumber(values->front());
    return;
  }
  node.setNumericMatrix(std::make_shared<NumericMatrix>(m->shape->dims, std::move(values)));
}

void addTermMatrixInPlace(TermMatrix& a, const TermMatrix& b) {
  checkFilled(a);
  checkFilled(b);
  // Equal shapes add cell by cell. A one-cell constant on either side is added to every cell of
  // the other, so [[5]] plus a (2, 2) matrix takes the (2, 2) shape with 5 added to clones of the
  // right cells, leaving b unchanged.
  if (sameShape(a, b)) {
    for (std::size_t i = 0; i < a.cells.size(); ++i) a.cells[i]->add(b.cells[i], true);
  } else if (a.cells.size() == 1 && isConstantCell(a.cells[0])) {
    const double v = a.cells[0]->constant();
    std::vector<TermPtr> cells;
    cells.reserve(b.cells.size());
    for (const TermPtr& cell : b.cells) {
      TermPtr t = cell->clone();
      t->addConstant(v);
      cells.push_back(std::move(t));
    }
    a.cells = std::move(cells);
    a.shape = makeShape(b.shape->dims);
    a.storageShape = makeShape(b.shape->dims);
  } else if (b.cells.size() == 1 && isConstantCell(b.cells[0])) {
    const double v = b.cells[0]->constant();
    for (const TermPtr& cell : a.cells) cell->addConstant(v);
  } else {
    throw Exception(ShapeError, "terms involved in matrix addition must have same shape");
  }
}

void subtractTermMatrixInPlace(TermMatrix& a, const TermMatrix& b) {
  // Unlike addition, subtraction has no one-cell broadcast.
  if (!sameShape(a, b))
    throw Exception(ShapeError, "terms involved in matrix subtraction must have same shape");
  checkFilled(a);
  checkFilled(b);
  for (std::size_t i = 0; i < a.cells.size(); ++i) a.cells[i]->subtract(b.cells[i], true);
}

TermMatrixPtr subtractTermMatrices(const TermMatrix& a, const TermMatrix& b) {
  // The shallow copy only hands a to the deep copy.
  TermMatrixPtr copy = cloneTermMatrix(std::make_shared<TermMatrix>(a));
  subtractTermMatrixInPlace(*copy, b);
  return copy;
}

// Each cell gets its own clone of t, so cells can later be changed one by one.
TermMatrixPtr broadcastTerm(const TermPtr& t, const TermMatrix& m) {
  if (!t || !m.shape) throw Exception(LogicError, "broadcast without a term or a shape");
  TermMatrixPtr out = matrixOfExtents(m.shape->dims);
  for (TermPtr& cell : out->cells) cell = t->clone();
  return out;
}

TermMatrixPtr elementwiseTermProduct(const TermMatrix& a, const TermMatrix& b) {
  checkFilled(a);
  checkFilled(b);
  // Only the cell counts are compared, and the product takes a's extents.
  if (a.cells.size() != b.cells.size())
    throw Exception(ShapeError, "Element-wise operation need both parts have the same shape.");
  TermMatrixPtr out = matrixOfExtents(a.shape->dims);
  for (std::size_t i = 0; i < a.cells.size(); ++i)
    out->cells[i] = Term::product(*a.cells[i], *b.cells[i]);
  return out;
}

void divideTermMatrixInPlace(TermMatrix& a, const TermMatrix& b) {
  if (!sameShape(a, b))
    throw Exception(ShapeError, "Element-wise operation need both parts have the same shape.");
  checkFilled(a);
  checkFilled(b);
  // Every cell of both matrices is checked before any cell of a is divided.
  for (const TermMatrix* m : {static_cast<const TermMatrix*>(&a), &b})
    for (const TermPtr& cell : m->cells)
      if (!isConstantCell(cell))
        throw Exception(TypeError, "Element-wise division now only support numeric parameters.");
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const double d = b.cells[i]->constant();
    if (d == 0.0) throw Exception(ZeroDivisionError, "Element-wise division encounters divide zero!");
    a.cells[i]->setConstant(a.cells[i]->constant() / d);
  }
}

void termMatrixProduct(CodeNode& node, const TermMatrixPtr& a, const TermMatrixPtr& b) {
  if (!a || !b) node.fail(LogicError, "matrix product without a matrix");
  const Shape none;
  const Shape& sa = a->shape ? *a->shape : none;
  const Shape& sb = b->shape ? *b->shape : none;
  // A matrix without a shape counts as having no extents and is refused here.
  if (sa.size() < 1 || sa.size() > 2 || sb.size() < 1 || sb.size() > 2)
    node.fail(ShapeError, "[op=*]matrix product needs operands of one or two dimensions: " +
                              extentsText(sa) + " v.s. " + extentsText(sb));
  // A one-extent operand is a row.
  const uint64_t inner = sa.size() == 2 ? sa.dims[1] : sa.dims[0];
  // For example, (2, 3) times (3, 4) has inner 3 and rows 3 and passes, and (3) times (3, 2)
  // passes too; (3) times (3) has rows 1 and is refused.
  const uint64_t rows = sb.size() == 2 ? sb.dims[0] : 1;
  if (inner != rows)
    node.fail(ShapeError, "[op=*]the shape of two operator is not matched: " + extentsText(sa) +
                              " v.s. " + extentsText(sb));
  TermMatrixPtr product;
  atNode(node, [&] { product = matrixProduct(*a, *b); });
  node.setTermMatrix(std::move(product));
}

void negateTermMatrixInto(CodeNode& destination, const CodeNode& source) {
  // The clone keeps the source unchanged; a null matrix leaves the destination as it is.
  TermMatrixPtr m = cloneTermMatrix(std::get<TermMatrixKind>(source.value));
  if (!m) return;
  for (const TermPtr& cell : m->cells) cell->scale(-1.0);
  destination.setTermMatrix(std::move(m));
}

ListPtr listScalarOpLeft(const ListPtr& list, ElemOperation op, double x) {
  // The number stays on the left of op, so with divideElems 6 ./ [2, 3] gives [3, 2].
  const ElemPtr left = makeNumberElem(x);
  return walkElems(listOf(list), [&](const ElemPtr& e) { return op(left, e); });
}

ListPtr listScalarOpRight(const ListPtr& list, ElemOperation op, double x) {
  const ElemPtr right = makeNumberElem(x);
  return walkElems(listOf(list), [&](const ElemPtr& e) { return op(e, right); });
}

ListPtr zipLists(const ListPtr& a, const ListPtr& b, ElemOperation op) {
  return zipInto(listOf(a), listOf(b), op);
}

ListPtr divideLists(const ListPtr& a, const ListPtr& b) { return zipLists(a, b, divideElems); }

ListPtr listMatMul(const ListPtr& a, const ListPtr& b) {
  const std::vector<uint64_t> sa = plainShape(listOf(a)), sb = plainShape(listOf(b));
  // Both lists need the same number of extents, at least two, with a's last extent equal to b's
  // second to last; (2, 3) and (3, 4) pass.
  if (sa.size() != sb.size() || sa.size() < 2 || sa.back() != sb[sb.size() - 2])
    throw Exception(ShapeError, "Error: matrix shape is not matched");
  if (sa.size() > 2)
    throw Exception(TypeError,
                    "Error: '*' operator only support 2D matrix multiplication in this version.");
  // The lists are passed as they are; listMatrixProduct unwraps one-row literals through plainRow.
  return listMatrixProduct(*a, sa[0], sa[1], *b, sb[1]);
}

void addOperands(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  const int32_t lk = l.kind(), rk = r.kind();
  if (lk == NumberKind && rk == NumberKind) {
    node.setNumber(std::get<NumberKind>(l.value) + std::get<NumberKind>(r.value));
  } else if (lk == ListKind && rk == ListKind) {
    node.setList(zipLists(std::get<ListKind>(l.value), std::get<ListKind>(r.value), addElems));
  } else if (lk == StringKind && rk == StringKind) {
    const std::string& a = std::get<StringKind>(l.value);
    const std::string& b = std::get<StringKind>(r.value);
    // A text grown in a loop is refused before it would outgrow the memory
    // left: the text made here, and its copy where the statement keeps it.
    const uint64_t size = uint64_t{a.size()} + b.size();
    checkRoomForSized(2 * size, [size] {
      return fmt::format("the text of {} characters this statement builds", size);
    });
    std::string sum;
    sum.reserve(size);
    sum.append(a).append(b);
    node.setString(std::move(sum));
  } else if (!combineMatrices(node, l, r, true)) {
    unsupported(node, '+', l, r);
  }
  // subtractNumeric below leaves its matrix results as term matrices.
  if (node.kind() == TermMatrixKind) demoteConstantTermMatrix(node);
}

void subtractNumeric(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  const int32_t lk = l.kind(), rk = r.kind();
  if (lk == NumberKind && rk == NumberKind) {
    node.setNumber(std::get<NumberKind>(l.value) - std::get<NumberKind>(r.value));
  } else if (lk == ListKind && rk == ListKind) {
    node.setList(zipLists(std::get<ListKind>(l.value), std::get<ListKind>(r.value), subtractElems));
  } else if (!combineMatrices(node, l, r, false)) {
    unsupported(node, '-', l, r);
  }
}

}  // namespace core
