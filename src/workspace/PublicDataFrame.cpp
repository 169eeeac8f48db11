/*
 * Wraps one core::CSVReader, created by the default constructor, that holds both the reading
 * settings and the rows read or added. Each setter passes its value to the reader and returns the
 * frame so that calls can be chained, and each getter reads the value back from the reader.
 * readCSV reads with whatever settings are on the reader at that moment, so they must be set
 * first. Cells are read and written through cellAt, which checks the row and then the column.
 */
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Core/data/CSVReader.h"
#include "Core/values/Exception.h"
#include "qiro/dataframe.h"

namespace qiro {

DataFrame::DataFrame() : reader(std::make_shared<core::CSVReader>()) {}

// Delegates to the default constructor first, so the reader exists before the two column lists are
// given to it.
DataFrame::DataFrame(const std::vector<uint64_t>& useColumns,
                     const std::vector<uint64_t>& indexColumns)
    : DataFrame() {
  reader->setUseColumns(useColumns);
  reader->setIndexColumns(indexColumns);
}

DataFrame& DataFrame::setIndexColumns(const std::vector<uint64_t>& columns) {
  reader->setIndexColumns(columns);
  return *this;
}

DataFrame& DataFrame::setUseColumns(const std::vector<uint64_t>& columns) {
  reader->setUseColumns(columns);
  return *this;
}

DataFrame& DataFrame::setIndexColumnName(const std::string& name) {
  reader->setIndexColumnName(name);
  return *this;
}

DataFrame& DataFrame::setDataColumnNames(const std::vector<std::string>& names) {
  reader->setDataColumnNames(names);
  return *this;
}

DataFrame& DataFrame::setHeaders(const std::vector<std::string>& names) {
  reader->setHeaders(names);
  return *this;
}

DataFrame& DataFrame::setPattern(const std::string& pattern) {
  reader->setPattern(pattern);
  return *this;
}

DataFrame& DataFrame::setDelimiter(const std::string& delimiter) {
  reader->setDelimiter(delimiter);
  return *this;
}

DataFrame& DataFrame::setComment(const std::string& comment) {
  reader->setComment(comment);
  return *this;
}

DataFrame& DataFrame::setHeader(int header) {
  reader->setHeader(header);
  return *this;
}

DataFrame& DataFrame::setSkip(int skip) {
  reader->setSkip(skip);
  return *this;
}

// The reader keeps the encoding as a plain integer; getEncode casts it back to ENCODE.
DataFrame& DataFrame::setEncode(ENCODE encode) {
  reader->setEncode(static_cast<int32_t>(encode));
  return *this;
}

std::vector<uint64_t> DataFrame::getUseColumns() const { return reader->useColumns(); }
std::vector<uint64_t> DataFrame::getIndexColumns() const { return reader->indexColumns(); }
std::vector<std::string> DataFrame::getHeaders() const { return reader->headers(); }
std::string DataFrame::getIndexColumnName() const { return reader->indexColumnName(); }
std::vector<std::string> DataFrame::getDataColumnNames() const {
  return reader->dataColumnNames();
}
std::string DataFrame::getPattern() const { return reader->pattern(); }
std::string DataFrame::getDelimiter() const { return reader->delimiter(); }
std::string DataFrame::getComment() const { return reader->comment(); }
int DataFrame::getHeader() const { return reader->header(); }
int DataFrame::getSkip() const { return reader->skip(); }
ENCODE DataFrame::getEncode() const { return static_cast<ENCODE>(reader->encoding()); }

uint64_t DataFrame::getRowCount() const { return reader->rows().size(); }

// Counts the elements of what the reader's getColumnCount returns, not a number that call gives.
uint64_t DataFrame::getColumnCount() const { return reader->getColumnCount().size(); }

namespace {

// A position as the caller wrote it: one that a negative number became when
// it was widened with its sign shows as that number.
std::string positionText(uint64_t position) {
  // Example: -1 widened with its sign becomes 18446744073709551615; cast back to int64_t it is -1,
  // so the message shows "-1".
  const auto signedPosition = static_cast<int64_t>(position);
  return signedPosition < 0 ? std::to_string(signedPosition) : std::to_string(position);
}

// plural(1, "row", "rows") gives "1 row"; 0 or 2 gives "0 rows" or "2 rows".
std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The cell at (row, col), or std::out_of_range naming the position and the
// size it lies outside.
core::CSVField& cellAt(const core::CSVReader& reader, uint64_t row, uint64_t col) {
  const std::vector<core::CSVRowPtr>& rows = reader.rows();
  // The row is checked first, against the row count: with 3 rows, row 5 gives "index 5 out of
  // range for DataFrame with 3 rows".
  if (row >= rows.size())
    throw std::out_of_range("index " + positionText(row) + " out of range for DataFrame with " +
                            plural(rows.size(), "row", "rows"));
  core::CSVRow& cells = *rows[row];
  // The column is checked against this row's own cell count, so each row of a ragged table gets
  // its own bound.
  if (col >= cells.size())
    throw std::out_of_range("column " + positionText(col) + " out of range for row " +
                            std::to_string(row) + " of DataFrame with " +
                            plural(cells.size(), "column", "columns"));
  return cells[col];
}

}  // namespace

DataElem DataFrame::getValue(uint64_t row, uint64_t col) const {
  return cellAt(*reader, row, col);
}

DataFrame& DataFrame::setValue(uint64_t row, uint64_t col, DataElem cell) {
  // Writes through the reference cellAt returns, replacing the stored cell in place.
  cellAt(*reader, row, col) = std::move(cell);
  return *this;
}

DataFrame& DataFrame::addRow(const std::vector<DataElem>& cells) {
  auto row = std::make_shared<core::CSVRow>();
  row->reserve(cells.size());
  // The row is filled completely before it is handed to the reader.
  for (const DataElem& cell : cells) core::appendCell(row, cell);
  reader->addRow(std::move(row));
  return *this;
}

DataFrame& DataFrame::readCSV(const std::string& path) {
  reader->setFilePath(path);
  try {
    // Reads the file path just set, using the header, skip, pattern and other settings already on
    // the reader.
    reader->read();
  } catch (const core::Exception& e) {
    // The call that ran out of room is named, as a statement is.
    if (e.code() != core::MemoryError) throw;
    throw core::Exception(core::MemoryError, "readCSV: " + e.message());
  }
  return *this;
}

DataFrame& DataFrame::readCSV(const std::string& path, const std::string& pattern, int header,
                              int skip, const std::string& delimiter, const std::string& comment,
                              ENCODE encode) {
  // The settings are stored on the reader, so they stay on the frame after this read, even if the
  // read fails.
  setHeader(header);
  setSkip(skip);
  setPattern(pattern);
  setDelimiter(delimiter);
  setComment(comment);
  setEncode(encode);
  return readCSV(path);
}

std::string DataFrame::toString() const { return reader->toString(); }

}  // namespace qiro
