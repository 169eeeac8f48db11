#pragma once
#include <cstdint>
#include <string>

#include "Core/interp/CodeNode.h"

namespace core {

class CSVReader;
class List;
class SymbolRegistry;

// Parameters from built-in data calls: children 0 the index set name (empty
// for none), 1 the list of parameter names, 2 the function name, 3 a node
// carrying the call's argument list. read_csv loads a CSV table
// (loadParamFromCSV); Ones and Zeros fill one parameter with ones or zeros
// over a vector or matrix shape. A failure inside read_csv is raised as
// IOReadError "call read_csv function error, maybe the data format is
// error: " and its own message, one inside Ones or Zeros as ArithmeticError
// "call BLAS function error.: " and its own message. A function the modules
// do not know is a NameError; Ones and Zeros fill exactly one parameter
// (ValueError otherwise).
CodeNodePtr i_newsym_parm_df(CodeNodePtr node);

// The two branches of i_newsym_parm_df, unguarded.
void evalReadCsvCall(CodeNode& node);
void evalOnesZerosCall(CodeNode& node);

// The names a table declares, refused with CsvDataError (NameError) before
// any is made: a name given twice, a column named like the index set, and a
// name that a symbol other than a parameter holds (a parameter is
// replaced; the index set may replace the index set an earlier table made,
// not a set the model declares). count of names are the table's columns.
void refuseNameClashes(const SymbolRegistry& registry, const std::string& indexSetName,
                       const List& names, std::size_t count);

// Declares parameters (and, with a set name, their index set) from a read
// table. names is a list of name or string elements; count of them are used.
// Before anything is made, NameError refuses a name given twice, a name
// equal to the set name, a name held by a symbol other than a parameter
// (a parameter is replaced) and a set name held by a symbol other than a
// set.
// - Matrix: one name, no set name, and either two or more use columns, or
//   no use columns and a column count other than 1: the cell of row r at
//   position c becomes the entry (r, c); all rows must cover the positions
//   (ValueError for a ragged row). Numeric matrices get the shape (rows,
//   positions).
// - Otherwise the selected columns (the use columns, or 0..count with a set
//   name, 0..count-1 without) are key columns followed by one value column
//   per name; without a set name there are no key columns and a row is
//   keyed by its number among the rows kept. The set symbol holds the set of
//   the key tuples (shape (rows, 1)); every parameter is indexed by it, and
//   one without key columns gets the shape (rows, 1) when all its values are
//   numbers. Rows with fewer cells than selected columns are skipped with a
//   warning (the first 20 of a call).
// Pattern letters ('n' number, 's' text, by position among the selected
// columns) convert the cells; a cell that 'n' asks for but that is no number
// raises ValueError naming its row and column. A column count that does not
// fit the names raises ValueError after the format line on standard error, a
// use column beyond a row's cells std::out_of_range, and a table without a
// usable row ValueError.
void loadParamFromCSV(const std::string& indexSetName, const ListPtr& names, int32_t count,
                      Workspace& workspace, const CSVReader& reader);

}  // namespace core
