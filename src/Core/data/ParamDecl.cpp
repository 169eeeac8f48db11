#include "Core/data/ParamDecl.h"

#include <fmt/format.h>

#include <iostream>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Core/algebra/IndexPattern.h"
#include "Core/build/ConsInstr.h"
#include "Core/data/ReadDef.h"
#include "Core/data/ReadInstr.h"
#include "Core/data/SetDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/IdxSet.h"
#include "Core/interp/InstrSupport.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/LocalManager.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/Set.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetProd.h"
#include "Core/values/SetRange.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

SymbolPtr addParameter(CodeNode& node, const std::string& name, SetPtr indexSet, uint64_t expected,
                       EntryPtr defaultEntry, int32_t type = NoneType) {
  return workspaceOf(node).symbols().addSymbol(name, type, std::move(indexSet),
                                               entryCountHint(expected), std::move(defaultEntry));
}

// The entry of an item of a list that the declaration stores: the entry's
// value over the member tuple.
EntryPtr entryAt(const TuplePtr& member, const Entry& item) {
  if (item.kind() == NumberType) return makeNumberEntry(member, item.getNumber());
  return makeStringEntry(member, item.getString());
}

// The file a parameter's values are read from, when child 2 of its
// declaration is a read; empty otherwise.
std::string readFileOf(const CodeNode& node) {
  if (node.children.size() < 3 || !node.children[2] || node.children[2]->handler() != i_read ||
      node.children[2]->children.empty())
    return {};
  const CodeNode& def = *node.children[2]->children[0];
  const auto* read = std::get_if<RDefKind>(&def.value);
  return read && *read ? (*read)->fileName() : std::string();
}

// Entries given by position: the items in list order for the members in set
// order; items left over in a list of the model text are ignored with
// warning 205, in values read from a file refused (a file that does not
// fit the index set).
void addPositional(CodeNode& node, Symbol& symbol, const DeclaredIndex& d, const List& entries) {
  std::size_t taken = 0;
  for (IndexWalk walk(expandedIndexSet(d.idxSet, d.members)); taken < entries.size() && walk.next();) {
    const EntryPtr& item = std::get<EntryPtr>(entries[taken]);
    const bool value = item->kind() == NumberType || item->kind() == StringType;
    if (!value || (taken > 0 && item->kind() != symbol.type()))
      node.fail(TypeError, fmt::format("illegal type in element '{}' for symbol `{}`",
                                       item->kindName(), symbol.name()));
    symbol.addEntry(entryAt(walk.member(), *item));
    ++taken;
  }
  if (taken < entries.size()) {
    if (const std::string file = readFileOf(node); !file.empty())
      node.fail(ValueError,
                fmt::format("{} holds {} values for `{}`, more than the {} members of its index set",
                            file, entries.size(), symbol.name(), taken));
    const std::string text = fmt::format("Warning: {} excess entries for symbol {} ignored",
                                         entries.size() - taken, symbol.name());
    warnAt(node, 205, text.c_str());
  }
}

// The entries themselves, each checked against the index set.
void addKeyed(CodeNode& node, Symbol& symbol, const SetPtr& members, const List& entries) {
  const bool pseudo = members->dimension == 0;
  bool first = true;
  for (const List::Item& item : entries) {
    const EntryPtr& entry = std::get<EntryPtr>(item);
    const Tuple& index = *entry->index();
    checkIndexTuple(node, index, *members);
    if (!pseudo && (index.size() != members->dimension || members->indexOf(index, 0) < 0))
      node.fail(NameError, fmt::format("invalid element {} for symbol `{}`: not in its index set",
                                       index.toString(0), symbol.name()));
    if (!first && entry->kind() != symbol.type())
      node.fail(TypeError, fmt::format("illegal type in element {} for symbol `{}`",
                                       entry->toString(4), symbol.name()));
    symbol.addEntry(entry);
    first = false;
  }
}

// Tuples and elements compared by value.
struct TupleHash {
  std::size_t operator()(const TuplePtr& t) const { return t->hash(); }
};
struct TupleEqual {
  bool operator()(const TuplePtr& a, const TuplePtr& b) const { return Tuple::equals(*a, *b); }
};
struct ElemHash {
  std::size_t operator()(const ElemPtr& e) const { return e->hash(); }
};
struct ElemEqual {
  bool operator()(const ElemPtr& a, const ElemPtr& b) const { return Elem::compare(*a, *b) == 0; }
};

// Numbers given to distinct elements in order of first appearance, with
// the elements by number.
struct Numbering {
  std::size_t of(const ElemPtr& e) {
    const auto [it, added] = numbers.try_emplace(e, values.size());
    if (added) values.push_back(e);
    return it->second;
  }
  std::unordered_map<ElemPtr, std::size_t, ElemHash, ElemEqual> numbers;
  std::vector<ElemPtr> values;
};

// The value of a factor with two names bound to two elements; false when it
// is no number.
bool factorAt(LocalManager& locals, const CodeNodePtr& factor, const ElemPtr& name1,
              const ElemPtr& value1, const ElemPtr& name2, const ElemPtr& value2, double& out) {
  const LocalScope scope(locals, *Tuple::fromElems({name1, name2}), *Tuple::fromElems({value1, value2}));
  const CodeNodePtr value = factor->eval();
  if (value->kind() != NumberKind) return false;
  out = value->getNumber();
  return true;
}

// The values of a declaration over (row, column) pairs written as
// sum {k in K(row)} f(row, k) * g(k, column), as the product of a dense
// matrix of the row factors (rows x summation positions) and one of the
// column factors (positions x columns); only the products of the declared
// pairs are formed. False, with nothing stored, when the matrices would hold
// more than kDenseProductCells numbers or a factor is no number: the caller
// then takes the members one by one (and reports such a factor as the
// product does).
bool addMatrixProduct(CodeNode& node, Symbol& symbol, const DeclaredIndex& d,
                      const IndexPatternMatch& match) {
  CodeNode& sum = *node.children.at(2);
  const ElemPtr rowName = d.idxSet->pattern()->elems()[0];
  const ElemPtr columnName = d.idxSet->pattern()->elems()[1];

  // Rows and columns, with the summation set of each row.
  Numbering rows, columns;
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  std::vector<TuplePtr> members;
  std::vector<IdxSetPtr> rowSets;
  std::vector<IdxSetPtr> distinctSets;
  std::unordered_map<const Set*, std::size_t> seenSets;
  for (IndexWalk walk(expandedIndexSet(d.idxSet, d.members)); walk.next();) {
    const TuplePtr& member = walk.member();
    if (member->size() != 2) node.fail(PatternError, "dim is not 2, not matrix!");
    const std::size_t r = rows.of(member->elems()[0]);
    const std::size_t c = columns.of(member->elems()[1]);
    cells.emplace_back(r, c);
    members.push_back(member);
    IdxSetPtr summed = sum.evalChildIdxSet(0);
    if (seenSets.try_emplace(summed->set().get(), distinctSets.size()).second)
      distinctSets.push_back(summed);
    if (rowSets.size() <= r) rowSets.resize(r + 1);
    rowSets[r] = std::move(summed);
  }

  // Summation positions over all the sets.
  std::unordered_map<TuplePtr, std::size_t, TupleHash, TupleEqual> positionOf;
  std::vector<ElemPtr> sumValues;
  for (const IdxSetPtr& set : distinctSets) {
    for (IndexWalk walk(set); walk.next();) {
      if (positionOf.try_emplace(walk.member(), sumValues.size()).second)
        sumValues.push_back(walk.member()->elems()[0]);
    }
  }

  const auto nRows = static_cast<long double>(rows.values.size());
  const auto nColumns = static_cast<long double>(columns.values.size());
  const auto nPositions = static_cast<long double>(sumValues.size());
  if (nRows * nPositions + nPositions * nColumns + nRows * nColumns >
      static_cast<long double>(kDenseProductCells))
    return false;

  const std::size_t P = sumValues.size();
  const std::size_t C = columns.values.size();
  std::vector<double> left(rows.values.size() * P, 0.0);
  std::vector<double> right(P * C, 0.0);
  for (std::size_t r = 0; r < rows.values.size(); ++r) {
    if (!rowSets[r]) continue;
    for (IndexWalk walk(rowSets[r]); walk.next();) left[r * P + positionOf.at(walk.member())] = 1.0;
  }
  for (const auto& [r, c] : cells) {
    for (std::size_t j = 0; j < P; ++j)
      if (left[r * P + j] != 0.0) right[j * C + c] = 1.0;
  }

  // The factors, at the non-zero cells.
  LocalManager& locals = *node.owner();
  const ElemPtr sumName = rowSets.empty() ? nullptr : rowSets.front()->pattern()->elems()[0];
  for (std::size_t r = 0; r < rows.values.size(); ++r) {
    for (std::size_t j = 0; j < P; ++j) {
      double& cell = left[r * P + j];
      if (cell != 0.0 &&
          !factorAt(locals, match.rowFactor, rowName, rows.values[r], sumName, sumValues[j], cell))
        return false;
    }
  }
  for (std::size_t j = 0; j < P; ++j) {
    for (std::size_t c = 0; c < C; ++c) {
      double& cell = right[j * C + c];
      if (cell != 0.0 &&
          !factorAt(locals, match.columnFactor, sumName, sumValues[j], columnName, columns.values[c], cell))
        return false;
    }
  }

  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto [r, c] = cells[i];
    double value = 0.0;
    for (std::size_t j = 0; j < P; ++j) value += left[r * P + j] * right[j * C + c];
    symbol.addNumberEntry(members[i], value);
  }
  return true;
}

// Whether the number entries of a parameter over members are kept as
// numbers on a grid (see Symbol::addNumberEntry), as they are for the
// integers of a range of step 1 and for products of such ranges; other
// members give every entry an entry object of its own.
bool onAGrid(const Set& members) {
  if (const auto* range = dynamic_cast<const SetRange*>(&members)) return range->step() == 1;
  if (const auto* product = dynamic_cast<const SetProd*>(&members))
    return product->first() && product->second() && onAGrid(*product->first()) &&
           onAGrid(*product->second());
  return false;
}

}  // namespace

CodeNodePtr i_newsym_para1(CodeNodePtr node) {
  DeclaredIndex d = declaredIndex(*node);
  const ListPtr entries = node->evalChildList(2);
  const CodeNodePtr defaultNode = node->evalChild(3);
  EntryPtr defaultEntry;
  if (defaultNode->kind() != VoidKind) defaultEntry = std::get<EntryKind>(defaultNode->value);
  if (!entries || !entries->isEntryList() || entries->empty())
    node->fail(ValueError, "values in parameter list missing, probably wrong read template");
  Workspace& workspace = workspaceOf(*node);
  const Entry& first = *std::get<EntryPtr>(entries->front());

  if (d.members->dimension == 0) {
    SetPtr fromEntries;
    atNode(*node, [&] { fromEntries = indexSetFromEntries(&workspace, entries); });
    if (fromEntries) d.members = std::move(fromEntries);
  }
  if (first.kind() == SetType) {
    // A read that found no data: the symbol, its default and no entries.
    addParameter(*node, d.name, d.members, 0, defaultEntry, defaultEntry ? defaultEntry->kind() : 0);
    node->setVoid();
    return node;
  }
  if (d.members->count == 0) node->fail(IndexError, "empty index set for parameter");

  SymbolRegistry& symbols = workspaceOf(*node).symbols();
  const SymbolPtr previous = symbols.find(d.name);
  const SymbolPtr symbol = addParameter(*node, d.name, d.members, entries->size(), defaultEntry);
  noteDeclarationSources(*node, {1, 2, 3}, "parameter", d.name);
  if (entries->size() >= 2 && first.index()->size() == 0 && d.members->dimension > 0) {
    addPositional(*node, *symbol, d, *entries);
  } else {
    addKeyed(*node, *symbol, d.members, *entries);
    const std::string repeated = undoOnRepeatedKey(symbols, {{symbol, previous}});
    if (!repeated.empty()) node->fail(ValueError, repeated);
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_para2(CodeNodePtr node) {
  const DeclaredIndex d = declaredIndex(*node);
  if (d.members->count == 0)
    node->fail(ValueError, "index set for parameter '" + d.name + "' is empty");
  // Every member gets an entry: refused before the first is made when the
  // entries cannot fit at the peaks their tables reach while they grow, as
  // numbers first (the least an entry takes), and as entries of their own
  // once the first value is a text.
  const auto count = static_cast<uint64_t>(d.members->count);
  const auto checkRoom = [&](bool numbersOnAGrid) {
    const auto times = [count](uint64_t bytes) {
      return count > UINT64_MAX / bytes ? UINT64_MAX : count * bytes;
    };
    atNode(*node, [&] {
      checkRoomForGrowth(
          times(numbersOnAGrid ? kParamEntryResidentBytes : kParamFullEntryResidentBytes),
          times(numbersOnAGrid ? kParamEntryAddressBytes : kParamFullEntryAddressBytes),
          [&] { return fmt::format("the {} entries of {}", count, d.name); });
    });
  };
  const bool grid = onAGrid(*d.members);
  checkRoom(grid);
  SymbolRegistry& symbols = workspaceOf(*node).symbols();
  const SymbolPtr previous = symbols.find(d.name);
  const SymbolPtr symbol = addParameter(*node, d.name, d.members, count, nullptr);
  warnFixedIndexTuple(*node->children.at(1), *d.idxSet->pattern());
  // Its values keep what they read, as rows do.
  noteDeclarationSources(*node, {1, 2}, "parameter", d.name);

  IndexPatternMatch match;
  if (analyzeIndexPattern(node, d.idxSet->pattern(), match) &&
      addMatrixProduct(*node, *symbol, d, match)) {
    node->setVoid();
    return node;
  }

  bool first = true;
  for (IndexWalk walk(expandedIndexSet(d.idxSet, d.members)); walk.next();) {
    const CodeNodePtr value = node->evalChild(2);
    EntryPtr entry;
    switch (value->kind()) {
      case NumberKind:
        // A number kept as the symbol's kind is stored as it comes.
        if (first || symbol->type() == NumberType) {
          symbol->addNumberEntry(walk.member(), value->getNumber());
          first = false;
          continue;
        }
        entry = makeNumberEntry(walk.member(), value->getNumber());
        break;
      case StringKind:
        if (first && grid) {
          // Refused, the declaration makes nothing.
          try {
            checkRoom(false);
          } catch (...) {
            symbols.restore(d.name, previous);
            throw;
          }
        }
        entry = makeStringEntry(walk.member(), value->getString());
        break;
      case NameKind:
        value->fail(NameError, "unknown symbol '" + std::string(value->getName()) + "'");
      case ListKind:
        return paramValuesFromList(node, d.name, value->getList(), d.idxSet);
      default:
        node->fail(TypeError, "unsupported param initialization statement");
    }
    if (!first && entry->kind() != symbol->type())
      node->fail(TypeError, fmt::format("illegal type in element for symbol `{}`: {}",
                                        symbol->name(), entry->kind() == StringType
                                                            ? "a text among numbers"
                                                            : "a number among texts"));
    symbol->addEntry(entry);
    first = false;
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_parm_bylist(CodeNodePtr node) {
  const std::string name(node->evalChildName(0));
  const ListPtr values = node->evalChildList(1);
  IdxSetPtr idxSet;
  if (node->children.size() >= 3) idxSet = node->evalChildIdxSet(2);
  return paramValuesFromList(node, name, values, idxSet);
}

CodeNodePtr paramValuesFromList(const CodeNodePtr& node, std::string_view name,
                                const ListPtr& values, const std::shared_ptr<IdxSet>& indexSet) {
  Workspace& workspace = workspaceOf(*node);
  const ListPtr list = values->isListList() ? values->subList(0) : values;
  const uint64_t n = list->size();
  SetPtr members;
  if (indexSet) {
    members = expandIdxSet(&workspace, indexSet);
    if (static_cast<uint64_t>(members->count) != n)
      node->fail(ValueError, "member size of index set should be the same with the right-hand side values");
  } else {
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      node->fail(ValueError, "too many values for a parameter");
    members = std::make_shared<SetRange>(0, static_cast<int32_t>(n) - 1, 1);
  }
  const SymbolPtr symbol =
      addParameter(*node, std::string(name), members, static_cast<uint64_t>(members->count), nullptr);

  uint64_t taken = 0;
  auto store = [&](const TuplePtr& member) {
    const List::Item& item = (*list)[taken++];
    const ElemPtr* elem = std::get_if<ElemPtr>(&item);
    switch (elem && *elem ? (*elem)->kind() : Elem::None) {
      case Elem::Number:
        symbol->addNumberEntry(member, (*elem)->getNumber());
        break;
      case Elem::String:
        symbol->addEntry(makeStringEntry(member, (*elem)->getString()));
        break;
      case Elem::Bool:
      case Elem::Tensor:
        break;
      default:
        std::cerr << "not support yet" << std::endl;
    }
  };
  if (indexSet) {
    for (IndexWalk walk(expandedIndexSet(indexSet, members)); taken < n && walk.next();)
      store(walk.member());
  } else {
    while (taken < n) store(Tuple::fromElems({sharedNumberElem(static_cast<double>(taken))}));
  }
  node->setVoid();
  return node;
}

SetPtr indexSetFromEntries(Workspace* workspace, const ListPtr& entries) {
  if (!workspace) throw Exception(LogicError, "no workspace");
  if (!entries || entries->empty()) return nullptr;
  const EntryPtr* first = std::get_if<EntryPtr>(&entries->front());
  if (!first || !*first || (*first)->index()->size() == 0) return nullptr;
  return makeSet(*workspace, entries, 0);
}

}  // namespace core
