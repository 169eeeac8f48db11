/*
 * Turns a data declaration's builtin call into declared symbols: Ones and Zeros fill one parameter
 * with a constant, and read_csv loads a CSVReader's table either as one matrix parameter or as an
 * index set plus one parameter per value column. i_newsym_parm_df is the entry point; it
 * dispatches to evalOnesZerosCall or evalReadCsvCall and turns the exceptions they raise into node
 * failures with an error code. For read_csv, loadParamFromCSV first refuses name clashes, then
 * checks memory and number columns, and only then adds symbols under a DeclarationGuard that
 * commits last. Each cell passes through typedCell, which applies its column's pattern letter
 * before the cell becomes an entry or a key element.
 */
#include "Core/data/DataFrameInstr.h"

#include <fmt/format.h>

#include <any>
#include <iostream>
#include <new>
#include <stdexcept>
#include <variant>
#include <vector>

#include "Core/algebra/Shape.h"
#include "Core/data/BuiltinModules.h"
#include "Core/data/CSVReader.h"
#include "Core/data/ParamDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/front/GrammarActions.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/MemoryRoom.h"
#include "Core/values/SetFactory.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// The text of a name or string element of a name list.
std::string nameAt(const List& names, std::size_t i) {
  // A list item that is not an element, or is a null one, is refused with TypeError; a name
  // element gives its name and a string element gives its string.
  const ListItem& item = names.at(i);
  const auto* elem = std::get_if<ElemPtr>(&item);
  if (elem == nullptr || !*elem) throw Exception(TypeError, "parameter names must be names");
  if ((*elem)->kind() == Elem::Name) return std::string((*elem)->getName());
  if ((*elem)->kind() == Elem::String) return (*elem)->getString();
  throw Exception(TypeError, "parameter names must be names");
}

// Exceptions of the core Exception type give their message(); any other std::exception gives its
// what().
std::string causeOf(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->message();
  return e.what();
}

std::shared_ptr<ArgumentList> argumentsOf(CodeNode& node) {
  // Child 3 of a call node is evaluated as its argument list; any other result is a LogicError.
  auto args = std::dynamic_pointer_cast<ArgumentList>(node.evalChildHIR(3));
  if (!args) throw Exception(LogicError, "the call carries no argument list");
  return args;
}

// The pattern letter of each selected position, read once.
std::vector<char> patternLetters(const std::string& pattern, std::size_t positions) {
  // Each position's letter is parsed once here, rather than once per cell; a 0 letter means the
  // pattern says nothing for that position.
  std::vector<char> letters(positions, 0);
  for (std::size_t i = 0; i < positions; ++i) letters[i] = parseCsvPattern(pattern, i);
  return letters;
}

// A cell converted by its pattern letter: 'n' a number, 's' a text, 0 the
// cell as it is. A cell that is no number under 'n' raises refuseNotANumber.
CSVField typedCell(const CSVReader& reader, const CSVField& cell, char letter, std::size_t row,
                   uint64_t column) {
  // The copy is converted and the reader's row is left untouched. Under 'n', a false from
  // cellToNumber means the cell is still a text, so std::get<std::string> holds.
  CSVField out = cell;
  if (letter == 'n') {
    if (!cellToNumber(out)) refuseNotANumber(reader, std::get<std::string>(out), row, column);
  } else if (letter == 's') {
    cellToText(out);
  }
  return out;
}

// A column of cells read from a file that are numbers, apart from some
// (no more texts than numbers), holds numbers: its first text is refused
// with refuseNotANumber. Rows shorter than minCells are passed over (the loader
// refuses them); a column whose pattern letter says what it holds,
// and rows a caller added, are not looked at.
void checkNumberColumn(const CSVReader& reader, uint64_t column, char letter,
                       std::size_t minCells) {
  // A column with any pattern letter is converted by typedCell instead, so only columns without a
  // letter are judged here.
  if (letter != 0) return;
  const std::vector<CSVRowPtr>& rows = reader.rows();
  std::size_t numbers = 0, texts = 0, firstText = rows.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CSVRow& row = *rows[r];
    // Rows that are too short, rows that lack the column and rows a caller added (rowLine 0) are
    // left out of both counts.
    if (row.size() < minCells || column >= row.size() || reader.rowLine(r) == 0) continue;
    if (std::holds_alternative<double>(row[column])) {
      ++numbers;
    } else if (texts++ == 0) {
      firstText = r;
    }
  }
  // With 5 numbers and 2 texts, 2 <= 5, so the first text is refused. With 1 number and 3 texts,
  // the column stays a mixed text column. A column without any numbers is a text column.
  if (numbers > 0 && texts > 0 && texts <= numbers)
    refuseNotANumber(reader, std::get<std::string>((*rows[firstText])[column]), firstText, column);
}

EntryPtr entryOf(const TuplePtr& index, const CSVField& cell) {
  // A number cell gives a number entry and any other cell a string entry, both under the given
  // index tuple.
  if (const double* x = std::get_if<double>(&cell)) return makeNumberEntry(index, *x);
  return makeStringEntry(index, std::get<std::string>(cell));
}

ElemPtr elemOf(const CSVField& cell) {
  // Builds key elements for index tuples in the same way that entryOf builds values.
  if (const double* x = std::get_if<double>(&cell)) return sharedNumberElem(*x);
  return makeStringElem(std::get<std::string>(cell));
}

const CSVField& cellAt(const CSVRow& row, uint64_t column, std::size_t rowNumber) {
  // Raises a std::out_of_range, which i_newsym_parm_df reports as an IOReadError through its
  // std::exception branch.
  if (column >= row.size())
    throw std::out_of_range(fmt::format("read_csv: row {} has no column {} (it has {} cells)",
                                        rowNumber, column, row.size()));
  return row[column];
}

// The directory of the model file that holds the node's statement, with its
// final '/'; empty for text evaluated directly and for a command's output.
std::string modelDirectory(const CodeNode& node) {
  if (!node.statement) return {};
  const std::string& file = node.statement->filename();
  const std::size_t slash = file.rfind('/');
  // A statement file "models/a/plan.txt" gives "models/a/". A name that starts with '#', or that
  // has no '/', gives the empty text.
  if (file.starts_with('#') || slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
}

// Tables of fewer rows take too little memory to be worth a look at the
// memory left.
constexpr std::size_t kCheckRowsFrom = 100000;

uint32_t sizeHint(std::size_t n) {
  // Clamps a row count to the uint32_t range of addSymbol's expected-size argument.
  return static_cast<uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
}

[[noreturn]] void unmatchedDimension(const std::string& detail) {
  // The message goes to standard error as well as into the ValueError.
  const std::string text = "read_csv() format error: unmatched dimension." + detail;
  std::cerr << text << '\n';
  throw Exception(ValueError, text);
}

// The c in each (r, c) index is the position among the selected columns, not the file column
// number. A 3×2 table of numbers gives entries (0,0) to (2,1) and shape {3,2}.
void loadMatrix(const std::string& name, Workspace& workspace, const CSVReader& reader) {
  const std::vector<CSVRowPtr>& rows = reader.rows();
  const std::vector<uint64_t>& use = reader.useColumns();
  const SymbolPtr param =
      workspace.symbols().addSymbol(name, NoneType, makeSetPseudo(), sizeHint(rows.size()), nullptr);
  // The width is the use columns' count when there are any, else the first row's cell count; an
  // empty table has 0 positions.
  const std::size_t positions = use.empty() ? (rows.empty() ? 0 : rows.front()->size()) : use.size();
  const std::vector<char> letters = patternLetters(reader.pattern(), positions);
  for (std::size_t c = 0; c < positions; ++c)
    checkNumberColumn(reader, use.empty() ? c : use[c], letters[c], 0);
  bool numeric = true;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CSVRow& row = *rows[r];
    // Without use columns every row must match the first. With use columns, cellAt refuses a row
    // that lacks a selected column.
    if (use.empty() && row.size() != positions)
      throw Exception(ValueError,
                      fmt::format("read_csv: row {} of the table (counted from 0) has {} cell{}, "
                                  "expected {} as in row 0: a table read into one parameter is a "
                                  "matrix, every row as long as the first",
                                  r, row.size(), row.size() == 1 ? "" : "s", positions));
    for (std::size_t c = 0; c < positions; ++c) {
      const uint64_t column = use.empty() ? c : use[c];
      const CSVField cell = typedCell(reader, cellAt(row, column, r), letters[c], r, column);
      numeric = numeric && std::holds_alternative<double>(cell);
      const TuplePtr index =
          Tuple::fromElems({sharedNumberElem(static_cast<double>(r)), sharedNumberElem(static_cast<double>(c))});
      param->appendEntry(entryOf(index, cell));
    }
  }
  // The shape is set only when every cell ended up a number and there is at least one row.
  if (numeric && !rows.empty()) param->setShape({rows.size(), positions});
}

// What a symbol of this type is, in a message: a table's columns replace
// parameters only.
const char* clashWord(int32_t type) {
  // A null word means the symbol's type is a parameter kind that a table column may replace.
  switch (type) {
    case NoneType:
    case NumberType:
    case StringType:
    case MatrixNumberType:
      return nullptr;
    case SetType:
      return "a set";
    case VarType:
    case VarSolvedType:
    case MatrixVarType:
    case MatrixVarSolvedType:
      return "a variable";
    case ConstraintType:
      return "a constraint";
    case ObjectiveType:
      return "an objective";
    default:
      return "a named value";
  }
}

// What a name that an assignment gave a value is, in a message (the kinds
// of GrammarActions.h); the table cannot replace any of them, as the name
// would go on standing for the assigned value.
const char* assignedWord(int32_t kind) {
  // Kind 0 means no assignment gave the name a value.
  switch (kind) {
    case 0:
      return nullptr;
    case ConstName:
      return "a parameter without an index";
    case SetName:
      return "a set";
    case VarName:
    case TensorName:
      return "a named expression";
    case LogicalName:
      return "a named condition";
    default:
      return "a named value";
  }
}

}  // namespace

// Runs before anything is declared. The index set may replace only a set that a table made, so
// reading a table again can replace its own set. Each of the first count names must differ from
// the index set, from every earlier name, and from any assigned or non-parameter name.
void refuseNameClashes(const SymbolRegistry& registry, const std::string& indexSetName,
                       const List& names, std::size_t count) {
  const auto refuseAssigned = [&registry](const std::string& name, const char* what) {
    if (const char* word = assignedWord(registry.nameKind(name)))
      throw CsvDataError(NameError, fmt::format("name `{}` already in use by {}: {} cannot "
                                                "replace it",
                                                name, word, what));
  };
  if (!indexSetName.empty()) refuseAssigned(indexSetName, "the table's index set");
  if (!indexSetName.empty())
    if (const SymbolPtr held = registry.find(indexSetName);
        held && (held->type() != SetType || !held->madeByTable())) {
      const char* word = clashWord(held->type());
      throw CsvDataError(NameError,
                         fmt::format("name `{}` already in use by {}: the table's index set "
                                     "cannot replace it",
                                     indexSetName, word ? word : "a parameter"));
    }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = nameAt(names, i);
    if (name == indexSetName)
      throw CsvDataError(NameError,
                         fmt::format("`{}` names both the table's index set and a column", name));
    for (std::size_t j = 0; j < i; ++j)
      if (nameAt(names, j) == name)
        throw CsvDataError(NameError, fmt::format("`{}` names two columns of the table", name));
    refuseAssigned(name, "a column of the table");
    if (const SymbolPtr held = registry.find(name))
      if (const char* word = clashWord(held->type()))
        throw CsvDataError(NameError,
                           fmt::format("name `{}` already in use by {}: a column of the table "
                                       "cannot replace it",
                                       name, word));
  }
}

void loadParamFromCSV(const std::string& indexSetName, const ListPtr& names, int32_t count,
                      Workspace& workspace, const CSVReader& reader) {
  // count must be positive and no larger than the name list.
  if (!names || count <= 0 || names->size() < static_cast<std::size_t>(count))
    throw Exception(ValueError, "read_csv: no parameter names given");
  const auto p = static_cast<std::size_t>(count);
  refuseNameClashes(workspace.symbols(), indexSetName, *names, p);
  const std::vector<uint64_t>& use = reader.useColumns();
  // A load that fails declares nothing.
  DeclarationGuard declaration(workspace.symbols());
  // One name over a 3-column table without use columns is loaded as a matrix. One name with a
  // single use column goes on to be keyed by row number.
  if (p == 1 && indexSetName.empty() &&
      ((use.empty() && reader.numColumns() != 1) || use.size() >= 2)) {
    loadMatrix(nameAt(*names, 0), workspace, reader);
    declaration.commit();
    return;
  }

  // Without use columns the first p columns are taken, plus one more in front when there is an
  // index set. An index set with 2 names takes columns 0, 1 and 2, and column 0 is the key.
  std::vector<uint64_t> selected = use;
  if (selected.empty())
    for (uint64_t c = 0; c < p + (indexSetName.empty() ? 0 : 1); ++c) selected.push_back(c);
  if (indexSetName.empty() && selected.size() != p)
    unmatchedDimension(fmt::format(" Try to assign {} columns to {} params.", selected.size(), p));
  if (!indexSetName.empty() && selected.size() < p)
    unmatchedDimension(fmt::format(" At least {} params in LHS, but use_col only select {} columns.",
                                   p, selected.size()));
  // The leading columns are keys. For selected [0,1,3,4] with p = 2, columns 0 and 1 form each
  // index tuple and columns 3 and 4 give the values.
  const std::size_t keys = selected.size() - p;
  const std::vector<char> letters = patternLetters(reader.pattern(), selected.size());
  const std::vector<CSVRowPtr>& rows = reader.rows();
  // Each row becomes a member of the index set and an entry of each
  // parameter.
  const uint64_t rowBytes = kSetMemberBytes + p * kParamFullEntryAddressBytes;
  // At 200000 rows and p = 3, the room asked for is 200000 × (kSetMemberBytes + 3 ×
  // kParamFullEntryAddressBytes).
  if (rows.size() > kCheckRowsFrom)
    checkRoomForSized(rows.size() * rowBytes,
                      fmt::format("the {} rows of the table, as a set and {} parameter{}",
                                  rows.size(), p, p == 1 ? "" : "s"));
  // Only value columns are judged. minCells is the selected count, so rows that the loop below
  // refuses are not counted.
  for (std::size_t i = keys; i < selected.size(); ++i)
    checkNumberColumn(reader, selected[i], letters[i], selected.size());

  SymbolRegistry& registry = workspace.symbols();
  std::vector<MadeSymbol> made;
  // made pairs each new symbol with the symbol it replaced, so that undoOnRepeatedKey can work on
  // them.
  const auto add = [&](const std::string& name, int32_t type, SetPtr indexSet, uint32_t expected) {
    const SymbolPtr previous = registry.find(name);
    made.push_back({registry.addSymbol(name, type, std::move(indexSet), expected, nullptr), previous});
    return made.back().symbol;
  };
  SymbolPtr setSymbol;
  if (!indexSetName.empty()) {
    setSymbol = add(indexSetName, SetType, makeSetPseudo(), 1);
    // This mark is what refuseNameClashes looks for to let a later table replace this set.
    setSymbol->noteMadeByTable();
  }
  std::vector<SymbolPtr> params;
  params.reserve(p);
  for (std::size_t i = 0; i < p; ++i)
    params.push_back(add(nameAt(*names, i), NoneType, nullptr, sizeHint(rows.size())));
  std::vector<bool> numeric(p, true);

  auto tuples = std::make_shared<List>();
  tuples->kind = List::Tuples;
  tuples->reserve(rows.size());
  tuples->itemKinds.reserve(rows.size());
  std::size_t kept = 0;
  // This vector is reused for every row and refilled before each tuple is built.
  std::vector<ElemPtr> keyElems(keys);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const CSVRow& row = *rows[r];
    // A row without a cell for every column taken is refused whole: passed
    // over, its member and values would be lost without a word.
    if (row.size() < selected.size()) refuseRowLength(reader, r, row.size(), selected.size());
    TuplePtr index;
    if (keys == 0) {
      // Without keys, a row's member is its position kept, counted from 0.
      index = Tuple::fromElems({sharedNumberElem(static_cast<double>(kept))});
    } else {
      for (std::size_t k = 0; k < keys; ++k)
        keyElems[k] =
            elemOf(typedCell(reader, cellAt(row, selected[k], r), letters[k], r, selected[k]));
      index = Tuple::fromElems(keyElems);
    }
    tuples->add(List::Tuples, index);
    for (std::size_t i = 0; i < p; ++i) {
      const uint64_t column = selected[keys + i];
      const CSVField cell = typedCell(reader, cellAt(row, column, r), letters[keys + i], r, column);
      if (!std::holds_alternative<double>(cell)) numeric[i] = false;
      params[i]->appendEntry(entryOf(index, cell));
    }
    ++kept;
  }
  // Every row is either kept or refused, so this is reached only for a table without rows.
  if (tuples->empty()) throw Exception(ValueError, "read_csv: the table has no usable row");
  if (keys > 0) {
    // Only key columns can repeat; row numbers never do.
    const std::string repeated = undoOnRepeatedKey(registry, made);
    if (!repeated.empty()) throw CsvDataError(ValueError, repeated);
  }
  SetPtr set;
  try {
    set = makeSet(workspace, tuples, 0);
  } catch (const Exception& e) {
    // A key that is no key (an infinite number, NaN), told with its table.
    if (e.code() != ValueError) throw;
    // Prefixes the message with the index set's name when there is one.
    throw CsvDataError(ValueError, indexSetName.empty() ? e.message()
                                                        : fmt::format("a key of `{}`: {}",
                                                                      indexSetName, e.message()));
  }
  if (setSymbol) {
    // The set symbol holds the whole set as its one entry, under the empty tuple.
    setSymbol->addEntry(makeSetEntry(makeEmptyTuple(0), set));
    setSymbol->setShape({kept, 1});
  }
  for (std::size_t i = 0; i < p; ++i) {
    params[i]->setIndexSet(set);
    // The shape is set only for sets numbered by row whose column is all numbers.
    if (keys == 0 && numeric[i]) params[i]->setShape({kept, 1});
  }
  // Committed last, so any throw above leaves the guard to undo every declaration made.
  declaration.commit();
}

void evalReadCsvCall(CodeNode& node) {
  // Child 0 is the index set name, which may be empty, child 1 the parameter names and child 2 the
  // function.
  const std::string setName(node.evalChildName(0));
  const ListPtr names = node.evalChildList(1);
  const std::string_view function = node.evalChildName(2);
  BaseParser* parser = node.owner();
  const BuiltinModuleFunction call = parser ? parser->findBuiltin("", function) : nullptr;
  // i_newsym_parm_df refuses a missing builtin before calling this, so this return loads nothing.
  if (call == nullptr) return;
  // The reader of the call, which looks for the file beside the model file
  // of the statement too.
  const std::shared_ptr<CSVReader> reader = readCsv(*argumentsOf(node), modelDirectory(node));
  if (!reader) throw Exception(RuntimeError, "call read_csv get an error.: no input file given");
  loadParamFromCSV(setName, names, static_cast<int32_t>(names->size()), workspaceOf(node), *reader);
}

// Zeros(2,3) gives six entries from (0,0) to (1,2) with value 0 and shape {2,3}. A one-dimensional
// size gives entries indexed 0 to cells − 1.
void evalOnesZerosCall(CodeNode& node) {
  const ListPtr names = node.evalChildList(1);
  const std::string function(node.evalChildName(2));
  BaseParser* parser = node.owner();
  const BuiltinModuleFunction call = parser ? parser->findBuiltin("", function) : nullptr;
  if (call == nullptr) return;
  const std::string name = nameAt(*names, 0);
  const std::any result = call(*argumentsOf(node));
  if (!result.has_value()) throw Exception(ShapeError, "no size given");
  const ShapeArgs dims = std::any_cast<ShapeArgs>(result);
  if (dims->size() > 2)
    throw Exception(ShapeError, "ones/zeros only support building 1D or 2D vector/matrix.");
  const uint64_t cells = cellCount(Shape(*dims));
  // Any function other than "Ones" fills with 0.
  const double value = function == "Ones" ? 1.0 : 0.0;
  Workspace& workspace = workspaceOf(node);
  const SymbolPtr param = workspace.symbols().addSymbol(name, NoneType, makeSetPseudo(),
                                                        static_cast<uint32_t>(cells), nullptr);
  if (dims->size() == 1) {
    for (uint64_t i = 0; i < cells; ++i)
      param->appendEntry(makeNumberEntry(Tuple::fromElems({sharedNumberElem(static_cast<double>(i))}), value));
  } else {
    const uint64_t columns = (*dims)[1];
    for (uint64_t r = 0; r < (*dims)[0]; ++r)
      for (uint64_t c = 0; c < columns; ++c)
        param->appendEntry(makeNumberEntry(
            Tuple::fromElems({sharedNumberElem(static_cast<double>(r)), sharedNumberElem(static_cast<double>(c))}),
            value));
  }
  param->setShape(*dims);
}

CodeNodePtr i_newsym_parm_df(CodeNodePtr node) {
  const std::string function(node->evalChildName(2));
  BaseParser* parser = node->owner();
  // Ones, Zeros and read_csv are handled below; any other builtin that is found is neither loaded
  // nor refused.
  if (parser == nullptr || parser->findBuiltin("", function) == nullptr)
    node->fail(NameError, "function '" + function + "' is not supported in data declarations");
  if (function == "Ones" || function == "Zeros") {
    const std::size_t names = node->evalChildList(1)->size();
    // Ones and Zeros fill exactly one parameter.
    if (names != 1)
      node->fail(ValueError, fmt::format("{}() fills one parameter, not {}", function, names));
    try {
      evalOnesZerosCall(*node);
    } catch (const std::exception& e) {
      // Every failure of Ones or Zeros, whatever its kind, is reported as an ArithmeticError
      // carrying its cause.
      node->fail(ArithmeticError, "call BLAS function error.: " + causeOf(e));
    }
  } else if (function == "read_csv") {
    try {
      evalReadCsvCall(*node);
    } catch (const CsvDataError& e) {
      node->fail(e.code(), e.message());
    } catch (const Exception& e) {
      if (e.code() == MemoryError) node->fail(MemoryError, e.message());
      node->fail(IOReadError,
                 "call read_csv function error, maybe the data format is error: " + e.message());
    } catch (const std::bad_alloc&) {
      node->fail(MemoryError, "out of memory loading the table");
    } catch (const std::length_error&) {
      node->fail(MemoryError, "out of memory loading the table");
    } catch (const std::exception& e) {
      node->fail(IOReadError,
                 "call read_csv function error, maybe the data format is error: " + causeOf(e));
    }
  }
  // The declaration yields no value of its own.
  node->setVoid();
  return node;
}

}  // namespace core
