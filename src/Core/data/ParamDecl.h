#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "Core/interp/CodeNode.h"

namespace core {

// Parameter declarations and parameter tables. Each declaration makes its
// symbols in the workspace's symbols (type 0 until the first entry sets it)
// and leaves the node void; a failure part-way leaves the symbol with the
// entries made so far.

// A parameter from an entry list: children 0 the name, 1 the index set, 2
// the entry list, 3 the default (an entry over the empty tuple, or void).
// - Without an index set, the entries' tuples make it (when the first has
//   one).
// - A first entry holding a set (a read that found no data) makes the
//   symbol with no entries.
// - Positional: at least two entries over the empty tuple and an index set
//   of dimension above 0 give the members their values in set order; items
//   left over are ignored with warning 205.
// - Keyed otherwise: each entry's tuple must fit the index set
//   (checkIndexTuple) and be one of its members (NameError "invalid element
//   T for symbol `NAME`: not in its index set"), and its kind must be the symbol's type (TypeError
//   "illegal type in element V for symbol `NAME`").
// An empty index set fails before the symbol is made (IndexError "empty
// index set for parameter").
CodeNodePtr i_newsym_para1(CodeNodePtr node);

// A parameter over an index set whose values one expression gives: children
// 0 the name, 1 the index, 2 the defining expression, 3 a placeholder. The
// expression runs once per member with the member's names bound and gives a
// number or a string (the kinds must agree: TypeError "illegal type in
// element for symbol `NAME`: a text among numbers"); a list value is spread
// over the members by paramValuesFromList instead. A sum over one index of the product of a
// factor along the rows and one along the columns (analyzeIndexPattern) is
// computed as a dense matrix product when its three matrices hold at most
// kDenseProductCells numbers together and every factor is a number, member
// by member otherwise.
CodeNodePtr i_newsym_para2(CodeNodePtr node);

// What one entry of such a parameter takes at the peaks while its tables
// grow, resident and in address space, as bench/param_memory.py measures
// them in the qiro program (the tables double, so the peaks come just past
// a power of two): a number kept on a grid, over a range of step 1 or a
// product of such ranges (8 to 12 bytes once made; up to 20 resident and 42
// of address space at the peaks), and an entry of its own, a text or a
// number over other sets (160 to 176 once made; up to 192 and 318). A
// declaration whose entries would not fit in the memory left is refused
// before the first (checkRoomForGrowth: MemoryError "the N entries of p
// would take about ... MB, more than the ... MB of memory left"), as
// numbers, and as entries of their own once the first value is a text.
inline constexpr uint64_t kParamEntryResidentBytes = 26;
inline constexpr uint64_t kParamEntryAddressBytes = 44;
inline constexpr uint64_t kParamFullEntryResidentBytes = 200;
inline constexpr uint64_t kParamFullEntryAddressBytes = 336;

// A parameter from a value list (child 1) spread over an optional index set
// (child 2, read only when the node has three children).
CodeNodePtr i_newsym_parm_bylist(CodeNodePtr node);

// The i-th value of the list (of its first nested list, for a list of
// lists) for the i-th member of the index set, or of the positions 0..n-1
// without one. Numbers and strings become entries, booleans and tensors are
// skipped, other elements are skipped with "not support yet" on standard
// error. A value count that differs from the member count raises ValueError
// "member size of index set should be the same with the right-hand side
// values" before any symbol is made. The node is left void and returned.
CodeNodePtr paramValuesFromList(const CodeNodePtr& node, std::string_view name,
                                const ListPtr& values, const std::shared_ptr<IdxSet>& indexSet);

// The set of the entries' index tuples (no duplicate check), or an empty
// pointer when the first entry's tuple is empty.
SetPtr indexSetFromEntries(Workspace* workspace, const ListPtr& entries);

// The most numbers the dense matrix-product path of i_newsym_para2 holds
// (rows x positions + positions x columns + rows x columns).
inline constexpr uint64_t kDenseProductCells = 10'000'000;

// Parameters of a table indexed by row number: children 0 the names, 1 a
// carrier of the rows (TableList). The parameters are indexed by 0..m-1;
// the first row must have one item per name (ValueError "table head should
// have the same column with data body"), every later row as many as the
// first (RuntimeError "this table row has n entries, expected m (NAMES)",
// at the row).
CodeNodePtr i_newsym_parm_table(CodeNodePtr node);

// A key set and parameters from a table whose leading columns are the key:
// children 0 the set name, 1 the parameter names, 2 the rows. The key is as
// wide as the first row's items beyond the names; a table without rows or
// without a key column raises ValueError "data column size is not match with
// head definition", a later row of another length RuntimeError "table row
// `KEY` has n entries, expected m (the key, NAMES)" at the row;
// a table that fails declares nothing.
CodeNodePtr i_newsym_parm_group(CodeNodePtr node);

// The entry list of a matrix: children 0 the column heads, 1 the rows (a list
// of row heads and row values, in pairs). The entry of row r and column j
// has the row's heads then column head j as its tuple and the row's j-th
// value. A row of another length than the heads raises RuntimeError "matrix
// row [KEY] has n values, expected m (one per column)", a name value NameError "unknown symbol 'N'", another kind TypeError
// "unsupported type: K".
CodeNodePtr i_list_matrix(CodeNodePtr node);

// A list of one matrix row: child 0 its heads, child 1 its values.
CodeNodePtr i_matrix_list_new(CodeNodePtr node);

// The row list of child 0, extended in place by one row (children 1 and 2).
CodeNodePtr i_matrix_list_add(CodeNodePtr node);

}  // namespace core
