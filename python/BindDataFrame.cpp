// The Python class DataFrame and the Encode enumeration.

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bindings.h"
#include "HandleBinding.h"
#include "PandasFrame.h"
#include "Values.h"
#include "qiro/dataframe.h"

namespace py = pybind11;

namespace qiropy {

namespace {

// A cell of addRow (value number i of the row): a str a text; an integer
// (int, bool, NumPy integers, up to 2^53) and a float or any other object
// that converts to one give numbers. None is a missing value, which no cell
// holds: it raises TypeError saying so, as does anything else, and an
// integer beyond 2^53 ValueError, before the row is added.
qiro::DataElem rowCell(py::handle value, std::size_t i) {
  // The message is built only when where() is called, so a cell that converts costs no string
  // work. i is the cell's 0-based place among the arguments, so addRow("Bob", 22, None) reports
  // "value 2 of the row is None".
  const Where where = [i] { return "value " + std::to_string(i) + " of the row"; };
  // None is tested before cellOf so it gets its own message, which points to "" as the way to give
  // an empty text, rather than the generic message below.
  if (value.is_none())
    throw py::type_error(where() + " is None: a cell holds a number or a text (give \"\" for "
                         "an empty text)");
  // An empty optional from cellOf means the object was taken as neither a text nor a number, and
  // it falls through to the TypeError below.
  if (std::optional<qiro::DataElem> cell = cellOf(value, where)) return *cell;
  // This throw leaves addRow's loop before f.addRow is reached, so the frame gets none of the row.
  throw py::type_error(where() + " is " + reprText(value) + " of " + typeText(value) +
                       ", which cannot be taken as a number or a text");
}

// A position as given, in a message.
std::string positionText(const Position& p) {
  // When the position did not fit 64 bits, beyond keeps the text the caller gave, and the message
  // repeats it instead of a wrapped or substituted number; otherwise value is printed.
  return p.beyond.empty() ? std::to_string(p.value) : p.beyond;
}

// A cell of setValue at row r, column c.
qiro::DataElem valueCell(py::handle value, const Position& r, const Position& c) {
  // r and c are captured by reference, which holds because the lambda is used only during this
  // call. Row 1, column 3 gives "the value for row 1, column 3".
  const Where where = [&r, &c] {
    return "the value for row " + positionText(r) + ", column " + positionText(c);
  };
  // There is no separate None check here as in rowCell, so None reaches cellOf and, unless cellOf
  // takes it, ends in the TypeError below.
  if (std::optional<qiro::DataElem> cell = cellOf(value, where)) return *cell;
  throw py::type_error(where() + " is " + reprText(value) + " of " + typeText(value) +
                       ", which cannot be taken as a number or a text");
}

// A property setter from a chaining setter of the frame; the frame that it
// returns is dropped.
template <class T>
auto setter(qiro::DataFrame& (qiro::DataFrame::*set)(T)) {
  // T is deduced from the member pointer, so one template serves every set... member bound below,
  // whatever its parameter type. The lambda returns void, so def_property gets a plain setter and
  // pybind11 never converts the returned frame reference.
  return [set](qiro::DataFrame& f, T value) { (f.*set)(value); };
}

// Calls use with the row and column of the frame: a negative position
// widened with its sign, which the frame refuses naming it. A position
// beyond 64 bits lies outside every table: it goes as the first position
// past the end, and the refusal names the position given.
template <class Use>
decltype(auto) atPositions(const qiro::DataFrame& frame, const Position& row, const Position& col, Use use) {
  // taken maps a Position to the index the frame sees. A fitting value is cast to uint64_t, and a
  // negative one wraps to a huge number that no table reaches (-1 becomes 18446744073709551615). A
  // position beyond 64 bits becomes past.
  const auto taken = [](const Position& p, uint64_t past) {
    return p.beyond.empty() ? static_cast<uint64_t>(p.value) : past;
  };
  // past is the row count, the first index past the end, so on a 2-row frame an oversized row goes
  // in as 2.
  const uint64_t r = taken(row, frame.getRowCount());
  // The column side uses getColumnCount, the full column count, not the size of use_columns that
  // shape reports.
  const uint64_t c = taken(col, frame.getColumnCount());
  // use runs inside the try so that an out_of_range raised by the frame can have its message
  // rewritten; any other exception passes through unchanged.
  try {
    return use(r, c);
  } catch (const std::out_of_range& e) {
    // tellGiven edits this copy of the message; e itself is left as it is.
    std::string text = e.what();
    const auto tellGiven = [&text](const std::string& word, const Position& p, uint64_t used) {
      // The trailing space keeps "index 2 " from matching a message about index 20. The prefix
      // must also open the message, so only a refusal worded as the word, the number and a space
      // is rewritten.
      const std::string said = word + " " + std::to_string(used) + " ";
      // Only a position that overflowed is rewritten. For a row given beyond 64 bits on a 2-row
      // frame, r is 2, and "index 2 ..." becomes "index " followed by the text the caller gave.
      if (!p.beyond.empty() && text.starts_with(said))
        text.replace(0, said.size(), word + " " + p.beyond + " ");
    };
    // Row refusals are matched by the word index and column refusals by column. After a row
    // rewrite the text still starts with index, so the column check cannot also fire.
    tellGiven("index", row, r);
    tellGiven("column", col, c);
    // A plain std::out_of_range is thrown anew, and pybind11 turns it into Python's IndexError; if
    // the caught object was of a derived type, that type is not kept.
    throw std::out_of_range(text);
  }
}

// Encode has no export_values, so its members are reached as Encode.GBK and Encode.UTF8 and not as
// module-level names.
void bindEncode(py::module_& m) {
  py::enum_<ENCODE>(m, "Encode", R"(
    The Encode enumeration class is used to specify the file encoding type when reading ``CSV`` files.
)")
      .value("GBK", ENCODE::GBK, R"(
    ``gbk`` encoding, used to read files encoded in ``GB2312``.
)")
      .value("UTF8", ENCODE::UTF8, R"(
    ``utf-8`` encoding, used to read files encoded in ``UTF-8``.
)");
}

}  // namespace

void bindDataFrame(py::module_& m) {
  // Encode is registered first because readCSVAdvanced below declares ENCODE::UTF8 as a default
  // argument. pybind11 converts default values when def runs, and that conversion fails for a type
  // not yet registered.
  bindEncode(m);

  // A Python call with one argument goes to the pandas constructor; dataFrameFromPandas decides
  // what that argument may be.
  py::class_<qiro::DataFrame>(m, "DataFrame", R"(
    The DataFrame class is used to produce data tables in bulk, with a structure similar to ``excel`` tables.
    Data can be added using native methods or initialized using the ``pandas.DataFrame`` class.

    .. table:: DataFrame handles data in tabular form. Each column contains a header and multiple data entries of the same type.

        ====== === ====== ======
        Name   Age Gender Height
        ====== === ====== ======
        Tom    20  Male   175
        Ann    21  Female 165
        ====== === ====== ======

    Example:
        >>> import pandas as pd
        >>> import qiropy as qy
        >>> df = pd.DataFrame({"name": ["Tom", "Ann"], "age": [20, 21],
        ...                    "sex": ["Male", "Female"], "height": [175, 165]})
        >>> df = df.set_index(["name", "age"])
        >>> md = qy.DataFrame(df)
        >>> print(md)
        name age sex    height 
        Tom 20 Male   175 
        Ann 21 Female 165 
        >>> people = qy.QIRO()
        >>> people.setData(df)
        >>> people.display("nameage")  # doctest: +SKIP
        Name  : nameage
        Type  : Set
        Index : Pseudo: |0|{}
        Entries:
            Multi: |2|{["Tom", 20], ["Ann", 21]}
        >>> people.display("height")  # doctest: +SKIP
        Name  : height
        Type  : Numb
        Index : Multi: |2|{["Tom", 20], ["Ann", 21]}
        Entries:
            ["Tom", 20] -> 175
            ["Ann", 21] -> 165
)")
      .def(py::init<>())
      .def(py::init([](const py::object& frame) { return dataFrameFromPandas(frame); }),
           py::arg("dataframe"), R"(
    Initialize the data table object from a ``pandas.DataFrame`` object.

    Parameters:
        dataframe(object): pandas.DataFrame object.

    Example:
        >>> df = pd.DataFrame({"name": ["Tom", "Ann"], "age": [20, 21],
        ...                    "sex": ["Male", "Female"], "height": [175, 165]})
        >>> df = df.set_index(["name", "age"])
        >>> md = qy.DataFrame(df)
)")
      .def("__str__", &qiro::DataFrame::toString, R"(
    Returns the string representation of the data table object.

    Returns:
        str: String representation of the data table object.

    Example:
        >>> print(md)
        name age sex    height 
        Tom 20 Male   175 
        Ann 21 Female 165 
)")
      .def_property_readonly(
          "shape",
          [](const qiro::DataFrame& f) {
            // shape is (number of used columns, row count), columns first. The docstring's (4, 2)
            // is 4 used columns and 2 rows, and after md.use_columns = [0, 3] the first element
            // becomes 2.
            return py::make_tuple(f.getUseColumns().size(), f.getRowCount());
          },
          R"(
    Returns the number of rows and columns of the data table object.

    Returns:
        tuple: Number of rows and columns of the data table object.

    Example:
        >>> print(md.shape)
        (4, 2)
)")
      .def(
          "getValue",
          [](const qiro::DataFrame& f, const Position& row, const Position& col) {
            // Both positions go through atPositions, so the frame refuses a negative or oversized
            // row or column with an IndexError that names the position as given.
            return atPositions(f, row, col, [&f](uint64_t r, uint64_t c) { return f.getValue(r, c); });
          },
          py::arg("row"), py::arg("col"), R"(
    Gets the element at the specified position in the data table object.

    Args:
        row (int): Row index.
        column (int): Column index.

    Returns:
        int, float or str: Value at the specified position.

    Example:
        >>> print(md.getValue(0, 0))
        Tom
)")
      .def(
          "setValue",
          [](qiro::DataFrame& f, const Position& row, const Position& col,
             const py::object& value) -> qiro::DataFrame& {
            // The value is converted before atPositions runs, so a value of the wrong type raises
            // TypeError even when a position is also bad, and the frame is not touched.
            qiro::DataElem cell = valueCell(value, row, col);
            // The lambda returns DataFrame&, which decltype(auto) in atPositions keeps as a
            // reference. With reference_internal, pybind11 then hands back the existing Python
            // object for f, which is why md.setValue(...) is md holds.
            return atPositions(f, row, col, [&](uint64_t r, uint64_t c) -> qiro::DataFrame& {
              // cell is moved in, and the lambda runs once, so the moved-from cell is never read
              // again.
              return f.setValue(r, c, std::move(cell));
            });
          },
          py::return_value_policy::reference_internal,
          py::arg("row"), py::arg("col"), py::arg("value"), R"(
    Sets the element at the specified position in the data table object.

    Args:
        row (int): Row index.
        column (int): Column index.
        value (int, float or str): Value to set.

    Returns:
        DataFrame: Returns the data table object to support chain calls.

    Example:
        >>> md.setValue(0, 3, 176) is md
        True
        >>> print(md.getValue(0, 3))
        176.0
)")
      .def(
          "addRow",
          [](qiro::DataFrame& f, const py::args& values) {
            std::vector<qiro::DataElem> row;
            // reserve sizes the vector to the argument count, so the push_backs in the loop do not
            // reallocate.
            row.reserve(values.size());
            // row.size() before each push_back is the cell's 0-based place among the arguments,
            // which rowCell puts in its messages. The first bad cell throws and ends the loop.
            for (const py::handle value : values) row.push_back(rowCell(value, row.size()));
            // This line is reached only when every cell converted, so the frame never gets a
            // partial row; a call with no arguments passes an empty vector.
            f.addRow(row);
            return f;
          },
          R"(
    Adds a row of data to the data table object.

    Args:
        row (list): A row of data.

    Returns:
        DataFrame: Returns the data table object to support chain calls.

    Example:
        >>> print(md.addRow("Bob", 22, "Female", 180))
        name age sex    height 
        Tom 20 Male   176 
        Ann 21 Female 165 
        Bob 22 Female 180 
)")
      .def_property("use_columns", &qiro::DataFrame::getUseColumns,
                    setter(&qiro::DataFrame::setUseColumns), R"(
    **Returns** or **sets** the list of column indexes to be used when the data table object is added to the model (column indexes start from 0).

    Returns:
        list: List of column indexes.

    Example:
        >>> print(md.use_columns)
        [0, 1, 2, 3]
        >>> md.use_columns = [0, 3]
)")
      .def_property("index_columns", &qiro::DataFrame::getIndexColumns,
                    setter(&qiro::DataFrame::setIndexColumns), R"(
    **Returns** or **sets** the list of index columns for the data table object.

    Returns:
        int: List of index columns for the data table object.

    Example:
        >>> print(md.index_columns)
        [0, 1]
        >>> md.index_columns = [0]
)")
      .def_property("pattern", &qiro::DataFrame::getPattern,
                    setter(&qiro::DataFrame::setPattern), R"(
    **Returns** or **sets** the data matching pattern when reading a ``CSV`` file through the ``read_csv`` interface(default: '', automatic matching).

    - n - Matches numbers
    - s - Matches strings

    Returns:
        str: Data matching pattern.

    Example:
        >>> md.pattern = "ns"
)")
      .def_property("delimiter", &qiro::DataFrame::getDelimiter,
                    setter(&qiro::DataFrame::setDelimiter), R"(
    **Returns** or **sets** the delimiter for data rows when reading a ``CSV`` file through the ``read_csv`` interface(default: ',').

    Returns:
        str: Delimiter.

    Example:
        >>> print(md.delimiter)
        ,
        >>> md.delimiter = ";"
)")
      .def_property("comment", &qiro::DataFrame::getComment,
                    setter(&qiro::DataFrame::setComment), R"(
    **Returns** or **sets** the comment character for data rows when reading a ``CSV`` file through the ``read_csv`` interface(default: '', no comments).

    Returns:
        str: Comment character.

    Example:
        >>> md.comment = "#"
)")
      .def_property("header", &qiro::DataFrame::getHeader, setter(&qiro::DataFrame::setHeader), R"(
    **Returns** or **sets** the row number of the table header when reading a ``CSV`` file through the ``read_csv`` interface(default: -1, no header).

    Returns:
        int: Number of header rows.

    Example:
        >>> print(md.header)
        -1
        >>> md.header = 0
)")
      .def_property("headers", &qiro::DataFrame::getHeaders,
                    setter(&qiro::DataFrame::setHeaders), R"(
    **Returns** or **sets** the list of column names of the data table when reading a ``CSV`` file through the ``read_csv`` interface.
    When ``header`` is set, the column names of the data table are automatically updated when reading the ``CSV`` file.

    Returns:
        list: List of column names.

    Example:
        >>> print(md.headers)
        ['name', 'age', 'sex', 'height']
        >>> md.headers = ["nick", "age", "sex", "height"]
)")
      .def_property("index_name", &qiro::DataFrame::getIndexColumnName,
                    setter(&qiro::DataFrame::setIndexColumnName), R"(
    **Returns** or **sets** the current index column name. If not set, the default is to use the concatenated string of index column names in the data table.

    Returns:
        str: Index column name.

    Example:
        >>> md.index_name = "id_name"
)")
      .def_property("data_names", &qiro::DataFrame::getDataColumnNames,
                    setter(&qiro::DataFrame::setDataColumnNames), R"(
    **Returns** or **sets** the list of names of the current data columns. If not set, the default is to use the list of data column names in the data table.

    Returns:
        list: List of data column names.

    Example:
        >>> md.data_names = ["sex", "height"]
)")
      .def_property("skip", &qiro::DataFrame::getSkip, setter(&qiro::DataFrame::setSkip), R"(
    **Returns** or **sets** the number of rows to skip when reading a ``CSV`` file through the ``read_csv`` interface(default: -1, start from the non-header row).

    Returns:
        int: Number of rows to skip.

    Example:
        >>> md.skip = 1
)")
      .def_property("encode", &qiro::DataFrame::getEncode, setter(&qiro::DataFrame::setEncode), R"(
    **Returns** or **sets** the encoding to be used when reading a ``CSV`` file through the ``read_csv`` interface(default: ``UTF8``).

    Returns:
        str: Data encoding.

    Example:
        >>> print(md.encode)
        Encode.UTF8
        >>> md.encode = qy.Encode.GBK
        >>> print(md.encode)
        Encode.GBK
)")
      .def(
          "readCSV",
          [](qiro::DataFrame& f, const std::string& path) {
            // Only the path is passed to the one-argument readCSV, and the docstring example sets
            // skip, delimiter and pattern on the frame before calling it.
            f.readCSV(path);
            return f;
          },
          py::arg("filepath"), R"(
    Read csv file. When calling this interface, you need to specify: data matching pattern, 
    header row (default: -1), rows to skip (default: 0), delimiter (default: ","),
    comment character (default: "#"), encoding (default: UTF8).

    Args:
        filename (str): ``CSV`` file path.

    Returns:
        DataFrame: Returns the data table object to support chaining calls.

    Example:
        >>> with open("data.csv", "w") as f:
        ...     _ = f.write('''Empty X Y Index1 Index2
        ... 1 a 0.5 10
        ... 2 b 1.5 10
        ... 3 c 2.5 20
        ... 4 d 3.5 20
        ... 5 e 4.5 30
        ... 6 f 5.5 30
        ... 7 g 6.5 40
        ... ''')
        >>> data = qy.DataFrame()
        >>> data.skip = 1
        >>> data.delimiter = " "
        >>> data.pattern = "nsnn"
        >>> print(data.readCSV("data.csv"))  # doctest: +NORMALIZE_WHITESPACE
        <BLANKLINE>
        1 a 0.5 10
        2 b 1.5 10
        3 c 2.5 20
        4 d 3.5 20
        5 e 4.5 30
        6 f 5.5 30
        7 g 6.5 40
)")
      .def(
          "readCSVAdvanced",
          [](qiro::DataFrame& f, const std::string& path, const std::string& pattern, int header,
             int skip, const std::string& delimiter, const std::string& comment, ENCODE encode) {
            // All six read settings are passed explicitly. A call that omits one gets the py::arg
            // default declared below (pattern "", header -1, skip 0, delimiter ",", comment "",
            // encode UTF8), not the frame's own property.
            f.readCSV(path, pattern, header, skip, delimiter, comment, encode);
            return f;
          },
          py::arg("filepath"), py::arg("pattern") = "", py::arg("header") = -1,
          py::arg("skip") = 0, py::arg("delimiter") = ",", py::arg("comment") = "",
          py::arg("encode") = ENCODE::UTF8, R"(
    Read csv file, you can specify at the same time: data matching pattern, 
    header row (default: -1), rows to skip (default: 0), delimiter (default: ","),
    comment character (default: "#"), encoding (default: UTF8).

    Args:
        filename (str): ``CSV`` file path.
        pattern (str): Data matching pattern.
        header (int): Row number of the table header.
        skip (int): Number of rows to skip.
        delimiter (str): Delimiter of data rows.
        comment (str): Comment character of data rows.
        encode (str): File encoding.

    Returns:
        DataFrame: Returns the data table object to support chaining calls.

    Example:
        >>> data = qy.DataFrame().readCSVAdvanced("data.csv", "nsnn", skip=1,
        ...                                       delimiter=" ", comment="#")
        >>> print(data)  # doctest: +NORMALIZE_WHITESPACE
        <BLANKLINE>
        1 a 0.5 10
        2 b 1.5 10
        3 c 2.5 20
        4 d 3.5 20
        5 e 4.5 30
        6 f 5.5 30
        7 g 6.5 40
)");
}

}  // namespace qiropy
