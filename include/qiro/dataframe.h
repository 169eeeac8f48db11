#pragma once
// Tables of data for a model: read from a CSV file or filled row by row,
// then handed to qiro::QIRO::setData.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qiro/export.h"
#include "qiro/types.h"

namespace core {
class CSVReader;
}  // namespace core

namespace qiro {

class QIRO;

// A table of cells with the settings of the CSV reader behind it. Copies
// share one table and its settings: a change through one copy is seen
// through all. The setters return the frame so that calls can be chained.
class QIRO_EXPORT DataFrame {
 public:
  // Delimiter ",", header -1, skip -1, encoding UTF8, no rows, no columns.
  DataFrame();
  DataFrame(const std::vector<uint64_t>& useColumns, const std::vector<uint64_t>& indexColumns);

  // The columns that form the index of each row (positions in the headers,
  // from 0) and the columns that a model takes from the table.
  DataFrame& setIndexColumns(const std::vector<uint64_t>& columns);
  DataFrame& setUseColumns(const std::vector<uint64_t>& columns);
  // The name of the index set and the names of the parameters that
  // setData makes; used only when both are given.
  DataFrame& setIndexColumnName(const std::string& name);
  DataFrame& setDataColumnNames(const std::vector<std::string>& names);
  // The column names; on a table without columns they also fix the column
  // count.
  DataFrame& setHeaders(const std::vector<std::string>& names);
  // Settings of readCSV: the column type pattern ('n' number, 's' text),
  // the field delimiter, the prefix of comment lines, the line of the
  // column names (-1 none), the lines to skip and the file's encoding.
  DataFrame& setPattern(const std::string& pattern);
  DataFrame& setDelimiter(const std::string& delimiter);
  DataFrame& setComment(const std::string& comment);
  DataFrame& setHeader(int header);
  DataFrame& setSkip(int skip);
  DataFrame& setEncode(ENCODE encode);

  std::vector<uint64_t> getUseColumns() const;
  std::vector<uint64_t> getIndexColumns() const;
  std::vector<std::string> getHeaders() const;
  std::string getIndexColumnName() const;
  std::vector<std::string> getDataColumnNames() const;
  std::string getPattern() const;
  std::string getDelimiter() const;
  std::string getComment() const;
  int getHeader() const;
  int getSkip() const;
  ENCODE getEncode() const;

  uint64_t getRowCount() const;
  // Fixed by the first row or by setHeaders on a table without columns.
  uint64_t getColumnCount() const;
  // std::out_of_range for a row or a column outside the table, naming the
  // position and the count ("index 7 out of range for DataFrame with 5
  // rows"; a negative number widened with its sign shows as itself).
  DataElem getValue(uint64_t row, uint64_t col) const;
  DataFrame& setValue(uint64_t row, uint64_t col, DataElem cell);
  // A row of another length than the column count is refused with
  // IOReadError naming the row and both counts ("row 1: 2 cells, expected
  // 3"); the table is left as it was.
  DataFrame& addRow(const std::vector<DataElem>& cells);
  // Reads a CSV file with the current settings and appends its rows, all
  // of them or none: IOReadError when it cannot be opened or a row has
  // another cell count, ValueError for a cell the pattern says is a number
  // that is none (under "n+" without use columns, setData checks the
  // columns it takes), MemoryError "readCSV: the rows read from PATH would take
  // about N MB, more than the M MB of memory left" for a file larger than
  // memory.
  DataFrame& readCSV(const std::string& path);
  // Sets header, skip, pattern, delimiter, comment and encoding (they stay
  // set), then reads as above.
  DataFrame& readCSV(const std::string& path, const std::string& pattern, int header, int skip,
                     const std::string& delimiter, const std::string& comment, ENCODE encode);

  // The column names, then the rows, each cell left-aligned in its
  // column's width and followed by a blank; lines joined by line ends.
  std::string toString() const;

 private:
  friend class QIRO;
  std::shared_ptr<core::CSVReader> reader;
};

}  // namespace qiro
