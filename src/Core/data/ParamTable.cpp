// Parameters from data tables written in model text, and the entry lists of
// the matrix notation.

#include <fmt/format.h>

#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/data/DataFrameInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/data/SetDecl.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/SetRange.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// A literal as the table shows it.
std::string literalWord(const LiteralValue& literal) {
  // Numbers are written in fmt's default form and texts as they stand, so the key in a message
  // reads like the row in the model text.
  if (const double* x = std::get_if<double>(&literal)) return fmt::format("{}", *x);
  if (const std::string* text = std::get_if<std::string>(&literal)) return *text;
  // A literal that is neither a number nor a text shows as an empty word.
  return std::string();
}

// A row of a data table whose length is not the table's, at the row: "table
// row `milk` has 2 entries, expected 3 (the key, price, kcal)", the key being
// the row's first keyWidth items (none: "this table row ...").
[[noreturn]] void wrongRowLength(const CodeNode& node, const LiteralRow& row, std::size_t expected,
                                 std::size_t keyWidth, const std::vector<std::string>& names) {
  // The key joins the row's first keyWidth items with spaces. It stops at the row's own length, so
  // a row shorter than the key never reads past its end.
  std::string key;
  for (std::size_t k = 0; k < std::min(keyWidth, row.size()); ++k)
    key += (k > 0 ? " " : "") + literalWord(row[k]);
  // The list opens with "the key" or "the keys" only when the table has key columns, then the
  // names follow, separated by commas; with keyWidth 0 it holds the names alone.
  std::string columns = keyWidth == 0 ? std::string() : keyWidth == 1 ? "the key" : "the keys";
  for (const std::string& name : names) columns += (columns.empty() ? "" : ", ") + name;
  std::string message =
      keyWidth == 0 ? std::string("this table row") : fmt::format("table row `{}`", key);
  // For example, row "milk 2" with keyWidth 1, names price and kcal and 3 expected gives "table
  // row `milk` has 2 entries, expected 3 (the key, price, kcal)".
  message += fmt::format(" has {} {}, expected {} ({})", row.size(),
                         row.size() == 1 ? "entry" : "entries", expected, columns);
  // Without a statement the failure is raised at the node; with one, the ParserException carries
  // the statement and the row's place, so the error points at the row itself.
  if (!node.statement) node.fail(RuntimeError, std::move(message));
  throw ParserException(RuntimeError, std::move(message), *node.statement, row.place);
}

// The rows of a table (the parser value of child i).
const TableList& tableOf(CodeNode& node, int32_t i) {
  // Any parser value other than a TableList, null included, is a LogicError rather than an empty
  // table.
  const std::shared_ptr<HIRNode> hir = node.evalChildHIR(i);
  const auto* table = dynamic_cast<const TableList*>(hir.get());
  if (!table) node.fail(LogicError, "parameter table without rows");
  return *table;
}

// The names of a name list, in order.
std::vector<std::string> namesOf(CodeNode& node, int32_t i) {
  std::vector<std::string> names;
  // Each item must hold an element; std::get throws bad_variant_access on any other item.
  for (const List::Item& item : *node.evalChildList(i))
    names.emplace_back(std::get<ElemPtr>(item)->getName());
  return names;
}

// A number literal becomes a number entry, and anything else is taken as a text; std::get throws
// when it holds neither.
EntryPtr literalEntry(const TuplePtr& index, const LiteralValue& literal) {
  if (const double* x = std::get_if<double>(&literal)) return makeNumberEntry(index, *x);
  return makeStringEntry(index, std::get<std::string>(literal));
}

// The same split as literalEntry, for the key columns of a grouped table.
ElemPtr literalElem(const LiteralValue& literal) {
  if (const double* x = std::get_if<double>(&literal)) return makeNumberElem(*x);
  return makeStringElem(std::get<std::string>(literal));
}

SymbolPtr addTableSymbol(CodeNode& node, const std::string& name, int32_t type, SetPtr indexSet,
                         uint64_t expected) {
  // The expected count goes through entryCountHint to addSymbol, and the symbol gets no default
  // entry.
  return workspaceOf(node).symbols().addSymbol(name, type, std::move(indexSet),
                                               entryCountHint(expected), nullptr);
}

// The word of an element kind in the message of a value the matrix notation
// does not take.
const char* elemKindWord(int32_t kind) {
  // Strings, numbers and names are handled before i_list_matrix reaches this word, so only the
  // remaining kinds are listed; any other kind reads "unreachable".
  switch (kind) {
    case Elem::None: return "(none)";
    case Elem::Bool: return "bool";
    case Elem::SymbolRef: return "symbol";
    case Elem::TermVal: return "term";
    case Elem::Tensor: return "term matrix";
    default: return "unreachable";
  }
}

}  // namespace

namespace {

// A table's head as a data frame's names are checked: a parameter, or the
// index set an earlier table made, is replaced; any other name in use is
// refused with NameError.
void checkHead(CodeNode& node, const std::string& setName, int32_t namesChild) {
  // The head is checked against the symbols already in use, together with setName. A clash raises
  // an Exception, which is raised again through node.fail with the same code and message, so it is
  // reported at the node.
  const ListPtr names = node.evalChildList(namesChild);
  try {
    refuseNameClashes(workspaceOf(node).symbols(), setName, *names, names->size());
  } catch (const Exception& e) {
    node.fail(e.code(), e.message());
  }
}

}  // namespace

CodeNodePtr i_newsym_parm_table(CodeNodePtr node) {
  // With an empty set name, only the parameter names are checked.
  checkHead(*node, std::string(), 0);
  const std::vector<std::string> names = namesOf(*node, 0);
  const TableList& rows = tableOf(*node, 1);
  // A table without rows declares nothing, not even its parameters, once its head has passed the
  // check.
  if (rows.empty()) {
    node->setVoid();
    return node;
  }
  // The first row fixes the column count, and it must equal the number of names; later rows are
  // checked against it at 781.
  const std::size_t columns = rows.front()->size();
  if (columns != names.size())
    node->fail(ValueError, "table head should have the same column with data body");
  // Rows are numbered as int32 values 0..m-1, so m cannot exceed INT32_MAX.
  if (rows.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    node->fail(ValueError, "too many rows in a parameter table");
  const auto m = static_cast<int32_t>(rows.size());
  // Every parameter shares this one range; a table of 3 rows is indexed by 0..2.
  const SetPtr range = std::make_shared<SetRange>(0, m - 1, 1);
  std::vector<SymbolPtr> symbols;
  for (const std::string& name : names)
    symbols.push_back(addTableSymbol(*node, name, NoneType, range, rows.size()));
  for (int32_t r = 0; r < m; ++r) {
    const LiteralRow& row = *rows[static_cast<std::size_t>(r)];
    // Row lengths are checked while entries are being stored. A bad row therefore leaves the
    // parameters holding the entries of the earlier rows. With keyWidth 0 the message begins "this
    // table row".
    if (row.size() != columns) wrongRowLength(*node, row, columns, 0, names);
    // One tuple (r) indexes this row's entry in every parameter; column j goes to the j-th name.
    const TuplePtr index = Tuple::fromElems({makeNumberElem(r)});
    for (std::size_t j = 0; j < columns; ++j) symbols[j]->appendEntry(literalEntry(index, row[j]));
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_newsym_parm_group(CodeNodePtr node) {
  const std::string setName(node->evalChildName(0));
  checkHead(*node, setName, 1);
  const std::vector<std::string> names = namesOf(*node, 1);
  const TableList& rows = tableOf(*node, 2);
  if (rows.empty() || rows.front()->size() <= names.size())
    node->fail(ValueError, "data column size is not match with head definition");
  // The key takes the leading columns not covered by the names: a first row of 4 items and 2 names
  // gives a key 2 items wide. The check at 794 keeps the key at least 1 item wide.
  const std::size_t width = rows.front()->size();
  const std::size_t keyWidth = width - names.size();
  // Every row is checked before anything is declared.
  for (const std::shared_ptr<LiteralRow>& row : rows)
    if (row->size() != width) wrongRowLength(*node, *row, width, keyWidth, names);

  // The key set is made before any symbol, so a table that fails declares
  // nothing.
  auto keys = std::make_shared<List>();
  // The keys keep row order, so keys[r] at 828 is row r's tuple.
  keys->reserve(rows.size());
  for (const std::shared_ptr<LiteralRow>& row : rows) {
    std::vector<ElemPtr> key;
    key.reserve(keyWidth);
    for (std::size_t k = 0; k < keyWidth; ++k) key.push_back(literalElem((*row)[k]));
    keys->add(List::Tuples, Tuple::fromElems(key));
  }
  SetPtr keySet;
  // The set is built inside atNode, so a failure in makeSet is reported at this node.
  atNode(*node, [&] { keySet = makeSet(workspaceOf(*node), keys, 0); });

  SymbolRegistry& registry = workspaceOf(*node).symbols();
  std::vector<MadeSymbol> made;
  // Each symbol is recorded with the one it replaced, so that undoOnRepeatedKey at 832 is given
  // every pair the table made.
  const auto add = [&](const std::string& name, int32_t type, SetPtr indexSet, uint64_t expected) {
    const SymbolPtr previous = registry.find(name);
    made.push_back({addTableSymbol(*node, name, type, std::move(indexSet), expected), previous});
    return made.back().symbol;
  };
  // The set symbol lives over a pseudo set; its one value is the key set, stored over the empty
  // tuple at 834.
  const SetPtr pseudo = makeSetPseudo();
  const SymbolPtr set = add(setName, SetType, pseudo, static_cast<uint64_t>(pseudo->count));
  std::vector<SymbolPtr> symbols;
  // Every parameter is indexed by the key set and expects one entry per row.
  for (const std::string& name : names) symbols.push_back(add(name, NoneType, keySet, rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const LiteralRow& row = *rows[r];
    const TuplePtr& index = std::get<TuplePtr>((*keys)[r]);
    for (std::size_t j = keyWidth; j < width; ++j)
      symbols[j - keyWidth]->appendEntry(literalEntry(index, row[j]));
  }
  // A non-empty result, which names a repeated key, is raised as ValueError before the set symbol
  // gets its entry.
  const std::string repeated = undoOnRepeatedKey(registry, made);
  if (!repeated.empty()) node->fail(ValueError, repeated);
  set->addEntry(makeSetEntry(makeEmptyTuple(), keySet));
  set->noteMadeByTable();
  node->setVoid();
  return node;
}

CodeNodePtr i_matrix_list_new(CodeNodePtr node) {
  // The row's heads start the list and its values follow as a nested list. i_list_matrix reads the
  // body as head and value lists in pairs.
  const ListPtr list = List::fromList(node->evalChildList(0));
  list->add(List::Lists, node->evalChildList(1));
  node->setList(list);
  return node;
}

CodeNodePtr i_matrix_list_add(CodeNodePtr node) {
  // The row list of child 0 is extended in place and set as this node's value, so both share one
  // list.
  const ListPtr list = node->evalChildList(0);
  list->add(List::Lists, node->evalChildList(1));
  list->add(List::Lists, node->evalChildList(2));
  node->setList(list);
  return node;
}

CodeNodePtr i_list_matrix(CodeNodePtr node) {
  const ListPtr head = node->evalChildList(0);
  const ListPtr body = node->evalChildList(1);
  // Every row must hold n values, one for each column head.
  const std::size_t n = head->size();
  auto result = std::make_shared<List>();
  result->kind = List::Entries;
  List::Cursor cursor = body->cbegin();
  while (cursor != body->cend()) {
    // Each row takes two lists from the body. A body of odd length leaves rowValues null, which is
    // a LogicError.
    const ListPtr rowHead = body->nextList(cursor);
    const ListPtr rowValues = body->nextList(cursor);
    if (!rowHead || !rowValues) node->fail(LogicError, "matrix row without head or values");
    // For the message, the key is rebuilt from the row heads.
    if (rowValues->size() != n) {
      std::vector<ElemPtr> key;
      List::Cursor labels = rowHead->cbegin();
      for (std::size_t k = 0; k < rowHead->size(); ++k) key.push_back(rowHead->nextElem(labels));
      node->fail(RuntimeError, fmt::format("matrix row {} has {} {}, expected {} (one per column)",
                                           Tuple::fromElems(key)->toString(1, true), rowValues->size(),
                                           rowValues->size() == 1 ? "value" : "values", n));
    }
    // The column and value cursors move once for each column, while the row heads are walked again
    // from the start for every column.
    List::Cursor columnCursor = head->cbegin();
    List::Cursor valueCursor = rowValues->cbegin();
    for (std::size_t j = 0; j < n; ++j) {
      std::vector<ElemPtr> index;
      index.reserve(rowHead->size() + 1);
      List::Cursor labels = rowHead->cbegin();
      for (std::size_t k = 0; k < rowHead->size(); ++k) {
        const ElemPtr label = rowHead->nextElem(labels);
        if (!label) node->fail(TypeError, "unsupported type: (none)");
        // Labels and column heads are copied, so each tuple holds its own elements.
        index.push_back(copyElem(label));
      }
      const ElemPtr column = head->nextElem(columnCursor);
      if (!column) node->fail(TypeError, "unsupported type: (none)");
      index.push_back(copyElem(column));
      const TuplePtr tuple = Tuple::fromElems(index);
      const ElemPtr value = rowValues->nextElem(valueCursor);
      // A missing value counts as Elem::None and fails as "unsupported type: (none)".
      const int32_t kind = value ? value->kind() : Elem::None;
      EntryPtr entry;
      switch (kind) {
        case Elem::String:
          entry = makeStringEntry(tuple, value->getString());
          break;
        case Elem::Number:
          entry = makeNumberEntry(tuple, value->getNumber());
          break;
        // A name value is a symbol that was never resolved, so it is reported as unknown.
        case Elem::Name:
          node->fail(NameError, "unknown symbol '" + std::string(value->getName()) + "'");
        default:
          node->fail(TypeError, std::string("unsupported type: ") + elemKindWord(kind));
      }
      // Entries come row by row, with the columns in head order. Heads x, y and row a with values
      // 1, 2 give (a,x)=1 and then (a,y)=2.
      result->add(List::Entries, entry);
    }
  }
  node->setList(result);
  return node;
}

}  // namespace core
