#include "Core/data/VarDecl.h"

#include <fmt/format.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/algebra/NDVar.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/TensorModel.h"
#include "Core/algebra/Term.h"
#include "Core/build/ConsInstr.h"
#include "Core/data/SetDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/ConnameManager.h"
#include "Core/interp/ConnameScope.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/LogicInstr.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/Set.h"
#include "Core/values/SetEmpty.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// A bound as a number: the infinities as the largest doubles.
double numberOf(const Bound& b) {
  if (b.kind == Bound::PlusInf) return DBL_MAX;
  if (b.kind == Bound::MinusInf) return -DBL_MAX;
  return b.value;
}

bool whole(double x) { return std::trunc(x) == x; }

// For a class other than real, a finite bound rounded inward: a lower bound
// up, an upper bound down; a bound rounded to zero is 0, never -0 (the
// ceiling of -0.5).
Bound inward(Bound b, bool lower, int32_t vclass) {
  if (vclass != Var::Continuous && b.kind == Bound::Finite)
    b.value = (lower ? std::ceil(b.value) : std::floor(b.value)) + 0.0;
  return b;
}

// A NaN bound would be taken for no bound: refused, naming the variable.
// An infinite bound is no bound.
void refuseNaNBound(const CodeNode& node, const std::string& name, const Bound& lo,
                    const Bound& up) {
  const bool nanLower = std::isnan(numberOf(lo));
  if (nanLower || std::isnan(numberOf(up))) [[unlikely]]
    node.fail(ValueError,
              fmt::format("variable '{}' has a NaN {} bound", name, nanLower ? "lower" : "upper"));
}

// An upper bound of the largest double (a lower one of its negative) is
// none in every file a solver reads, as an infinite one is: a number is a
// number, so such a bound is refused, naming the variable.
void refuseLargestBound(const CodeNode& node, const std::string& name, const Bound& lo,
                        const Bound& up) {
  const bool lower = lo.kind == Bound::Finite && lo.value == -DBL_MAX;
  if (lower || (up.kind == Bound::Finite && up.value == DBL_MAX)) [[unlikely]]
    node.fail(ValueError,
              fmt::format("variable '{}' has the {} bound {}, which no solver can tell from no "
                          "bound; write infinity where there is none",
                          name, lower ? "lower" : "upper", lower ? lo.value : up.value));
}

void checkBounds(const CodeNode& node, const std::string& name, int32_t vclass, const Bound& lo,
                 const Bound& up) {
  refuseNaNBound(node, name, lo, up);
  refuseLargestBound(node, name, lo, up);
  const double l = numberOf(lo), u = numberOf(up);
  if (vclass == Var::Binary) {
    if (lo.kind != Bound::Finite || up.kind != Bound::Finite || !whole(l) || !whole(u))
      node.fail(ValueError, "binary var cannot assigned with floating-point value");
    if ((l != 0 && l != 1) || (u != 0 && u != 1))
      node.fail(BoundError, fmt::format("binary var bounds out of range. ({}, {})", l, u));
  } else if (vclass == Var::Integer) {
    if ((lo.kind == Bound::Finite && !whole(l)) || (up.kind == Bound::Finite && !whole(u)))
      node.fail(ValueError, "integer var cannot assigned with floating-point value");
  }
  if (l > u) node.fail(BoundError, fmt::format("var bounds conflicted. ({}, {})", l, u));
}

// A declaration of count variables that would need more memory than is
// left is refused at the node before any of them is made.
void checkRoomFor(const CodeNode& node, const std::string& name, uint64_t count) {
  const uint64_t bytes =
      count > UINT64_MAX / kBytesPerDeclaredVariable ? UINT64_MAX : count * kBytesPerDeclaredVariable;
  atNode(node, [&] {
    checkRoomForSized(bytes, [&] { return fmt::format("the {} variables of {}", count, name); });
  });
}

[[noreturn]] void needsShape(const CodeNode& node) {
  node.fail(TypeError, "bound list needs a shaped variable");
}

// The value of a lower or upper bound slot: one bound for every variable,
// or (cells set) one per cell, kept in the slot's node.
struct Side {
  CodeNodePtr holder;
  Bound single;
  const std::vector<Bound>* cells = nullptr;

  // The bound of cell i; a bound of the list rounded inward for a class
  // other than real.
  Bound at(uint64_t i, bool lower, int32_t vclass) const {
    return cells ? inward((*cells)[i], lower, vclass) : single;
  }
};

// Evaluates bound slot i of node. A list chosen by a conditional bound has
// no single value to give and is refused.
Side sideOf(CodeNode& node, int32_t i) {
  Side side;
  side.holder = node.evalChild(i);
  switch (side.holder->kind()) {
    case BoundKind:
      side.single = side.holder->getBound();
      break;
    case NdBoundKind:
      if (node.children.at(static_cast<std::size_t>(i))->handler() == i_expr_if_else)
        needsShape(node);
      side.cells = &std::get<NdBoundKind>(side.holder->value).bounds;
      break;
    default:
      node.fail(TypeError, "unsupported type on variable bounds");
  }
  return side;
}

// Whether bound slot i of node gives every member the same value: a literal
// (a default bound), or a bound made of a literal number.
bool fixedSide(const CodeNode& node, int32_t i) {
  const auto literal = [](const CodeNodePtr& n) {
    return n && n->handler() == i_nop && n->children.empty();
  };
  const CodeNodePtr& slot = node.children.at(static_cast<std::size_t>(i));
  if (literal(slot)) return true;
  return slot && slot->handler() == i_bound_new && slot->children.size() == 1 &&
         literal(slot->children[0]);
}

// sideOf for the member at hand, in fresh; a fixed slot is evaluated for
// the first member only and kept in kept for the others.
const Side& sideFor(CodeNode& node, int32_t i, std::optional<Side>& kept, Side& fresh) {
  if (kept) return *kept;
  fresh = sideOf(node, i);
  if (!fixedSide(node, i)) return fresh;
  kept = std::move(fresh);
  return *kept;
}

// The number of slot i for the member at hand; a literal (the default
// priority and start value) is evaluated for the first member only.
double numberFor(CodeNode& node, int32_t i, std::optional<double>& kept) {
  if (kept) return *kept;
  const double value = node.evalChildNumber(i);
  const CodeNodePtr& slot = node.children.at(static_cast<std::size_t>(i));
  if (slot && slot->handler() == i_nop && slot->children.empty()) kept = value;
  return value;
}

// The extents of a shaped variable and its number of cells.
struct Extents {
  std::vector<uint64_t> dims;
  uint64_t cells = 1;
};

Extents extentsOf(const CodeNode& node, const List& list) {
  Extents shape;
  std::vector<double> written;
  bool valid = true;
  for (const List::Item& item : list) {
    const ElemPtr& e = std::get<ElemPtr>(item);
    if (!e) throw std::bad_variant_access();
    const double x = e->getNumber();
    const double t = std::trunc(x);
    written.push_back(x);
    valid = valid && t >= 0 && !std::isinf(t);
    constexpr double kBeyond = 18446744073709551616.0;  // 2^64
    shape.dims.push_back(t >= 0 && t < kBeyond ? static_cast<uint64_t>(t) : UINT64_MAX);
  }
  if (!valid)
    node.fail(ShapeError, fmt::format("invalid variable shape ({})", fmt::join(written, ",")));
  if (shape.dims.size() == 1) shape.dims.push_back(1);
  atNode(node, [&shape] { shape.cells = cellCount(Shape(shape.dims)); });
  return shape;
}

// What every variable of one declaration shares.
struct Family {
  const CodeNode& node;
  ModelStore& store;
  Symbol& symbol;
  int32_t vclass;
  double priority;
  double start;
};

// A variable and its entry, once its bounds pass; the variable shares the
// entry's index tuple, which is index itself when nothing else holds it and
// a copy otherwise. What the store refuses (a priority beyond 32 bits) is
// raised at the statement.
VarPtr makeVariable(const Family& f, const std::string& name, TuplePtr index, const Bound& lo,
                    const Bound& up) {
  checkBounds(f.node, name, f.vclass, lo, up);
  VarPtr v;
  atNode(f.node, [&] { v = f.store.addVar(name, f.vclass, lo, up, f.priority, f.start); });
  v->indexTuple = entryIndexTaken(std::move(index));
  f.symbol.addVarEntry(v);
  return v;
}

// Moves a position to the next cell in row-major order: the last extent
// counts fastest and carries into the one before it.
void advance(std::vector<uint64_t>& position, const std::vector<uint64_t>& dims) {
  for (std::size_t d = position.size(); d-- > 0;) {
    if (++position[d] < dims[d]) return;
    position[d] = 0;
  }
}

// The bounds of a numeric matrix, one per value in the order the language
// sees the cells, so a transposed matrix bounds the cells of its transpose.
// The flag keeps the matrix's transposed mark.
NdBound matrixBounds(const NumericMatrix& matrix) {
  NdBound bounds;
  bounds.order = matrix.transposed ? 1 : 0;
  if (!matrix.values) return bounds;
  bounds.bounds.reserve(matrix.values->size());
  if (!matrix.transposed) {
    for (double v : *matrix.values) bounds.bounds.push_back(Bound{Bound::Finite, v});
    return bounds;
  }
  const std::vector<uint64_t> dims = matrix.languageDims();
  std::vector<uint64_t> position(dims.size(), 0);
  for (std::size_t i = 0; i < matrix.values->size(); ++i) {
    std::vector<uint64_t> index = position;
    bounds.bounds.push_back(Bound{Bound::Finite, matrix.valueAtIndex(index)});
    advance(position, dims);
  }
  return bounds;
}

// The variables of the cells of a shape, in row-major order: base@@i with
// the member's elements and the cell's positions as index tuple.
void makeCells(const Family& f, const std::string& base, const Tuple& member,
               const Extents& shape, const Side& lo, const Side& up) {
  std::vector<uint64_t> position(shape.dims.size(), 0);
  const std::string prefix = base + "@@";
  for (uint64_t i = 0; i < shape.cells; ++i) {
    std::vector<ElemPtr> elems(member.elems().begin(), member.elems().end());
    elems.reserve(elems.size() + position.size());
    for (uint64_t p : position) elems.push_back(sharedNumberElem(static_cast<double>(p)));
    makeVariable(f, prefix + std::to_string(i), Tuple::fromElems(std::move(elems)),
                 lo.at(i, true, f.vclass), up.at(i, false, f.vclass));
    advance(position, shape.dims);
  }
}

// The name of a member's variable, made in out (whose memory serves every
// member of a declaration): the declared name, then "@@" and the member in
// brackets when it has elements.
void memberNameIn(std::string& out, const std::string& base, const Tuple& member) {
  out.assign(base);
  if (member.size() == 0) return;
  out += "@@";
  member.appendText(out, 1);
}

}  // namespace

CodeNodePtr i_bound_new(CodeNodePtr node) {
  const CodeNodePtr value = node->evalChild(0);
  switch (value->kind()) {
    case NumberKind:
      node->setBound(Bound{Bound::Finite, value->getNumber()});
      break;
    case ListKind: {
      const ListPtr list = std::get<ListKind>(value->value);
      NdBound bounds;
      if (list) boundValue(*list, bounds.bounds);
      node->setNdBound(std::move(bounds));
      break;
    }
    case NumericMatrixKind: {
      const NumericMatrixPtr matrix = value->getNumericMatrix();
      node->setNdBound(matrix ? matrixBounds(*matrix) : NdBound());
      break;
    }
    default:
      throw Exception(TypeError, "unsupported type on variable bounds");
  }
  return node;
}

void boundValue(const List& list, std::vector<Bound>& out) {
  // Lists still being walked, with the position reached in each.
  std::vector<std::pair<const List*, std::size_t>> pending{{&list, 0}};
  while (!pending.empty()) {
    const List& current = *pending.back().first;
    const std::size_t i = pending.back().second++;
    if (i == 0 && !current.empty() && current.kind != List::Elems && current.kind != List::Lists)
      throw Exception(TypeError, "bound value should be numeric number");
    if (i >= current.size()) {
      pending.pop_back();
      continue;
    }
    const List::Item& item = current[i];
    if (current.kind == List::Elems) {
      const ElemPtr& e = std::get<ElemPtr>(item);
      if (!e) throw std::bad_variant_access();
      out.push_back(Bound{Bound::Finite, e->getNumber()});
    } else {
      const ListPtr& nested = std::get<ListPtr>(item);
      if (!nested) throw std::bad_variant_access();
      pending.emplace_back(nested.get(), 0);
    }
  }
}

CodeNodePtr i_newsym_var(CodeNodePtr node) {
  const std::string name(node->evalChildName(0));
  const IdxSetPtr idx = node->evalChildIdxSet(1);
  const int32_t vclass = node->evalChildVarClass(2);
  const bool shaped = node->children.size() > 7;
  Extents shape;
  if (shaped) {
    const ListPtr dims = node->evalChildList(7);
    shape = extentsOf(*node, *dims);
  }
  Workspace& workspace = workspaceOf(*node);
  const SetPtr members = expandIdxSet(&workspace, idx);
  const uint64_t expected = shaped ? shape.cells : static_cast<uint64_t>(members->count);
  const bool vector = shaped && node->owner() && node->owner()->mode() == 1;
  // A vector-mode variable keeps its cells as one tensor.
  if (!vector) checkRoomFor(*node, name, shaped ? expected * members->count : expected);
  const SymbolPtr symbol = workspace.symbols().addSymbol(name, VarType, members,
                                                         entryCountHint(expected), nullptr);
  if (shaped) symbol->setShape(shape.dims);
  warnFixedIndexTuple(*node->children.at(1), *idx->pattern());
  // The variables keep the members of their index set and the bounds they
  // were made with, as rows do.
  noteDeclarationSources(*node, {1, 3, 4}, "variable", name);
  ModelStore& store = workspace.store();
  std::optional<Side> fixedLo, fixedUp;
  Side freshLo, freshUp;
  std::optional<double> fixedPriority, fixedStart;
  std::string base;
  for (IndexWalk walk(expandedIndexSet(idx, members)); walk.next();) {
    const Side& lo = sideFor(*node, 3, fixedLo, freshLo);
    const Side& up = sideFor(*node, 4, fixedUp, freshUp);
    const Family family{*node, store, *symbol, vclass, numberFor(*node, 5, fixedPriority),
                        numberFor(*node, 6, fixedStart)};
    const bool lists = lo.cells || up.cells;
    if (lists && (!shaped || vector)) needsShape(*node);
    const TuplePtr& member = walk.member();
    memberNameIn(base, name, *member);
    // A member's own variable has its bounds checked as it is made.
    if (!lists && shaped) checkBounds(*node, base, vclass, lo.single, up.single);
    if (!shaped) {
      makeVariable(family, base, walk.takeMember(), lo.single, up.single);
    } else if (vector) {
      TensorModel& tensors = store.tensorModel;
      const NDVarPtr tensor = tensors.addVar(base, shape.dims);
      // The cells are integer or binary as declared when the model is
      // converted to scalar rows.
      if (vclass == Var::Integer) tensor->setKind(NDVar::Integer);
      if (vclass == Var::Binary) tensor->setKind(NDVar::Binary);
      tensors.setVarLowerBound(base, numberOf(lo.single));
      tensors.setVarUpperBound(base, numberOf(up.single));
      symbol->setType(MatrixVarType);
    } else {
      if (lo.cells && lo.cells->size() != shape.cells)
        node->fail(ShapeError, "variable shape size is not equal to the lower bound size");
      if (up.cells && up.cells->size() != shape.cells)
        node->fail(ShapeError, "variable shape size is not equal to the upper bound size");
      makeCells(family, base, *member, shape, lo, up);
    }
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_ndvar(CodeNodePtr node) {
  const int32_t vclass = node->evalChildVarClass(1);
  Side lo = sideOf(*node, 2);
  Side up = sideOf(*node, 3);
  const double priority = node->evalChildNumber(4);
  const double start = node->evalChildNumber(5);
  const auto* names = dynamic_cast<const NameList*>(node->children.at(0)->hir.get());
  if (!names) node->fail(LogicError, "no variable names");
  // Every extent is checked before anything is made.
  std::vector<std::optional<Extents>> shapes;
  shapes.reserve(names->size());
  for (const std::shared_ptr<VarIdentifier>& id : *names) {
    if (!id || !id->name) node->fail(LogicError, "no variable name");
    if (!id->dims) {
      if (lo.cells || up.cells) needsShape(*node);
      shapes.emplace_back();
      continue;
    }
    const ListPtr dims = std::get<ListKind>(id->dims->eval()->value);
    shapes.emplace_back(extentsOf(*node, *dims));
  }
  lo.single = inward(lo.single, true, vclass);
  up.single = inward(up.single, false, vclass);
  if (!names->empty() && (*names)[0]->name)
    noteDeclarationSources(*node, {2, 3}, "variable",
                           std::string(std::get<NameKind>((*names)[0]->name->eval()->value)));
  Workspace& workspace = workspaceOf(*node);
  ModelStore& store = workspace.store();
  for (std::size_t k = 0; k < names->size(); ++k) {
    const VarIdentifier& id = *(*names)[k];
    const std::string name(std::get<NameKind>(id.name->eval()->value));
    if (id.indexSet) {
      const IdxSetPtr idx = std::get<IdxSetKind>(id.indexSet->eval()->value);
      const SetPtr members = expandIdxSet(&workspace, idx);
      checkRoomFor(*node, name, static_cast<uint64_t>(members->count));
      const SymbolPtr symbol = workspace.symbols().addSymbol(
          name, VarType, members, entryCountHint(static_cast<uint64_t>(members->count)), nullptr);
      warnFixedIndexTuple(*id.indexSet, *idx->pattern());
      noteRowSources(*node, id.indexSet.get(), "variable", name);
      const Family family{*node, store, *symbol, vclass, priority, start};
      std::string member;
      for (IndexWalk walk(expandedIndexSet(idx, members)); walk.next();) {
        memberNameIn(member, name, *walk.member());
        makeVariable(family, member, walk.takeMember(), lo.single, up.single);
      }
      continue;
    }
    const std::optional<Extents>& shape = shapes[k];
    if (shape) checkRoomFor(*node, name, shape->cells);
    const SymbolPtr symbol = workspace.symbols().addSymbol(
        name, VarType, makeSetPseudo(), entryCountHint(shape ? shape->cells : 16), nullptr);
    const Family family{*node, store, *symbol, vclass, priority, start};
    if (!shape) {
      makeVariable(family, name, makeEmptyTuple(0), lo.single, up.single);
      continue;
    }
    symbol->setShape(shape->dims);
    if (lo.cells && lo.cells->size() != shape->cells)
      node->fail(ShapeError, "variable's shape is not match to the lower bound's shape");
    if (up.cells && up.cells->size() != shape->cells)
      node->fail(ShapeError, "variable's shape is not match to upper bound's shape");
    makeCells(family, name, Tuple(), *shape, lo, up);
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_mulval_var(CodeNodePtr node) {
  const std::string name(node->evalChildName(0));
  const IdxSetPtr idx = node->evalChildIdxSet(1);
  const int32_t vclass = node->evalChildVarClass(2);
  Workspace& workspace = workspaceOf(*node);
  const SetPtr members = expandIdxSet(&workspace, idx);
  // The value set is checked whole before anything is made.
  const SetPtr values = node->evalChildSet(7);
  if (!values || values->count == 0)
    node->fail(ValueError, "empty value set for variable " + name);
  std::vector<double> numbers;
  numbers.reserve(static_cast<std::size_t>(values->count));
  for (int64_t k = 0; k < values->count; ++k) {
    const ElemPtr first = values->tupleAt(k)->get(0);
    if (!first || first->kind() != Elem::Number)
      node->fail(TypeError, "values of " + name + " must be numbers");
    numbers.push_back(first->getNumber());
  }
  // Every member's binaries (T, 0), (T, 1), ... in one auxiliary symbol.
  const ListPtr auxTuples = std::make_shared<List>();
  for (IndexWalk walk(expandedIndexSet(idx, members)); walk.next();) {
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const TuplePtr number = Tuple::fromElems({sharedNumberElem(static_cast<double>(k))});
      auxTuples->add(List::Tuples, concatTuples(walk.member(), number));
    }
  }
  SymbolRegistry& symbols = workspace.symbols();
  const SymbolPtr symbol = symbols.addSymbol(
      name, VarType, members, entryCountHint(static_cast<uint64_t>(members->count)), nullptr);
  const std::string auxName = "QIRO_aux_var_mulval_" + name;
  const SetPtr auxSet = auxTuples->empty() ? std::make_shared<SetEmpty>(members->dimension + 1)
                                           : makeSet(workspace, auxTuples, 0);
  const SymbolPtr auxSymbol = symbols.addSymbol(
      auxName, VarType, auxSet, entryCountHint(static_cast<uint64_t>(auxSet->count)), nullptr);
  warnFixedIndexTuple(*node->children.at(1), *idx->pattern());
  if (verbose > 1) {
    std::fputs((members->toString(1) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  ModelStore& store = workspace.store();
  BaseParser* parser = node->owner();
  const Bound binaryLower{Bound::Finite, 0.0}, binaryUpper{Bound::Finite, 1.0};
  std::size_t next = 0;
  for (IndexWalk walk(expandedIndexSet(idx, members)); walk.next();) {
    const Side lo = sideOf(*node, 3);
    const Side up = sideOf(*node, 4);
    if (lo.cells || up.cells) needsShape(*node);
    const Family family{*node, store, *symbol, vclass, node->evalChildNumber(5),
                        node->evalChildNumber(6)};
    const TuplePtr& member = walk.member();
    const std::string varName = member->size() == 0 ? name : name + "@@" + member->toString(0);
    const VarPtr variable = makeVariable(family, varName, walk.takeMember(), lo.single, up.single);
    const Family binaries{*node, store, *auxSymbol, Var::Binary, 0.0, 0.0};
    const TermPtr ones = std::make_shared<Term>();
    const TermPtr weighted = std::make_shared<Term>();
    for (double value : numbers) {
      const TuplePtr& index = std::get<TuplePtr>(auxTuples->at(next++));
      const VarPtr binary = makeVariable(binaries, auxName + "@@" + index->toString(0), index,
                                         binaryLower, binaryUpper);
      ones->addVarMono(binary, 1.0, MF_PRODUCT);
      weighted->addVarMono(binary, value, MF_PRODUCT);
    }
    ConnameScope scope(parser, "QIRO_aux_con_mulval_" + varName, true);
    if (!scope.freeFlag())
      node->fail(NameError, "duplicate auxiliary constraint name '" + name + "'");
    atNode(*node, [&] {
      store.addCons(workspace, parser->connames().makeName(), 4, 0, ones, 1.0, 1.0);
      parser->connames().nextIndex();
      weighted->addVarMono(variable, -1.0, MF_PRODUCT);
      store.addCons(workspace, parser->connames().makeName(), 4, 0, weighted, 0.0, 0.0);
    });
  }
  node->setVoid();
  return node;
}

}  // namespace core
