#include "PandasFrame.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace qiropy {

namespace {

// The frame class under pandas 3 and under the pandas releases before it.
const char* const kFrameTypes[] = {"<class 'pandas.DataFrame'>",
                                   "<class 'pandas.core.frame.DataFrame'>"};

bool isPandasFrame(const std::string& type) {
  for (const char* frameType : kFrameTypes)
    if (type == frameType) return true;
  return false;
}

// A list as it is, any other object through list().
py::list asList(const py::object& object) {
  if (py::isinstance<py::list>(object)) return py::reinterpret_borrow<py::list>(object);
  return py::list(object);
}

// The cell of one index value (of level `level` of a MultiIndex, or -1):
// a number or a text; TypeError or ValueError naming it and its row.
qiro::DataElem indexCell(py::handle value, const py::list& names, long level, std::size_t row) {
  const Where where = [&] {
    std::string text = "the index";
    if (level >= 0) {
      const py::object name = names[static_cast<std::size_t>(level)];
      text = "index level " + (name.is_none() ? std::to_string(level) : reprText(name));
    } else if (names.size() == 1 && !names[0].is_none()) {
      text = "index " + reprText(names[0]);
    }
    return text + " in row " + std::to_string(row);
  };
  if (std::optional<qiro::DataElem> cell = cellOf(value, where)) return *cell;
  throw py::type_error(where() + " holds " + reprText(value) + " of " + typeText(value) +
                       ", which cannot be taken as a number or a text");
}

// Puts the index value of one row into its leading cells: the items of a
// level tuple from cell 0 on, a single value into cell 0.
void putIndexValue(py::handle value, const py::list& names, std::size_t r,
                   std::vector<qiro::DataElem>& row) {
  if (PyTuple_Check(value.ptr())) {
    const auto levels = py::reinterpret_borrow<py::tuple>(value);
    if (levels.size() > row.size())
      throw std::runtime_error("not support index tuple of " + std::to_string(levels.size()) +
                               " items in a table of " + std::to_string(row.size()) +
                               " columns");
    for (std::size_t i = 0; i < levels.size(); ++i)
      row[i] = indexCell(levels[i], names, static_cast<long>(i), r);
    return;
  }
  row[0] = indexCell(value, names, -1, r);
}

// The values of a frame whose items are plain numbers, shared through the
// buffer protocol as one two-dimensional array (a frame of number columns).
// Each item is read as converting it to float would read it, so the table
// is the one that list() and tuple() would give, without a Python object per
// cell. Arrays of other items (objects, dates, half floats) are not taken.
class NumberGrid {
 public:
  explicit NumberGrid(const py::object& values) {
    if (!PyObject_CheckBuffer(values.ptr())) return;
    if (PyObject_GetBuffer(values.ptr(), &view_, PyBUF_RECORDS_RO) != 0) {
      PyErr_Clear();
      return;
    }
    held_ = true;
    kind_ = view_.ndim == 2 ? itemKind(view_) : 0;
  }
  ~NumberGrid() {
    if (held_) PyBuffer_Release(&view_);
  }
  NumberGrid(const NumberGrid&) = delete;
  NumberGrid& operator=(const NumberGrid&) = delete;

  bool taken() const { return kind_ != 0; }
  std::size_t rows() const { return static_cast<std::size_t>(view_.shape[0]); }
  std::size_t columns() const { return static_cast<std::size_t>(view_.shape[1]); }
  // An integer item beyond 2^53 in magnitude, which no double holds
  // exactly: its row, column and decimal text.
  struct BeyondExact {
    std::size_t row, column;
    std::string integer;
  };

  // The item at row r, column c; BeyondExact for an integer beyond 2^53.
  double at(std::size_t r, std::size_t c) const {
    const char* p = static_cast<const char*>(view_.buf) +
                    static_cast<Py_ssize_t>(r) * view_.strides[0] +
                    static_cast<Py_ssize_t>(c) * view_.strides[1];
    switch (kind_) {
      case 'f': return view_.itemsize == 8 ? load<double>(p) : load<float>(p);
      case 'b': return *p != 0 ? 1.0 : 0.0;
      case 'i':
        switch (view_.itemsize) {
          case 1: return load<int8_t>(p);
          case 2: return load<int16_t>(p);
          case 4: return load<int32_t>(p);
          default: {
            const int64_t n = load<int64_t>(p);
            if (n > kExact || n < -kExact) throw BeyondExact{r, c, std::to_string(n)};
            return static_cast<double>(n);
          }
        }
      default:
        switch (view_.itemsize) {
          case 1: return load<uint8_t>(p);
          case 2: return load<uint16_t>(p);
          case 4: return load<uint32_t>(p);
          default: {
            const uint64_t n = load<uint64_t>(p);
            if (n > static_cast<uint64_t>(kExact)) throw BeyondExact{r, c, std::to_string(n)};
            return static_cast<double>(n);
          }
        }
    }
  }

 private:
  static constexpr int64_t kExact = int64_t{1} << 53;

  template <class T>
  static T load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }

  // 'f' floating, 'i' signed and 'u' unsigned integers, 'b' bool; 0 for
  // any other item, and for items not in this machine's byte order.
  static char itemKind(const Py_buffer& view) {
    std::string_view format = view.format != nullptr ? view.format : "B";
    if (!format.empty() && (format[0] == '@' || format[0] == '=' ||
                            (format[0] == '<' && std::endian::native == std::endian::little)))
      format.remove_prefix(1);
    if (format.size() != 1) return 0;
    const Py_ssize_t size = view.itemsize;
    const bool integral = size == 1 || size == 2 || size == 4 || size == 8;
    switch (format[0]) {
      case 'd': return size == 8 ? 'f' : 0;
      case 'f': return size == 4 ? 'f' : 0;
      case '?': return size == 1 ? 'b' : 0;
      case 'b': case 'h': case 'i': case 'l': case 'q': case 'n': return integral ? 'i' : 0;
      case 'B': case 'H': case 'I': case 'L': case 'Q': case 'N': return integral ? 'u' : 0;
      default: return 0;
    }
  }

  Py_buffer view_{};
  bool held_ = false;
  char kind_ = 0;
};

void checkValueShape(std::size_t valueRows, std::size_t rowCount) {
  if (valueRows > rowCount)
    throw std::runtime_error("not support DataFrame with " + std::to_string(valueRows) +
                             " value rows for " + std::to_string(rowCount) + " index values");
}

void checkRowWidth(std::size_t cells, std::size_t columnCount) {
  if (cells > columnCount)
    throw std::runtime_error("not support DataFrame row of " + std::to_string(cells) +
                             " values for " + std::to_string(columnCount) + " columns");
}

// The texts of column labels or level names (what), which become names of
// the model; TypeError naming one that is no text.
std::vector<std::string> texts(const py::list& items, const char* what) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const py::handle item : items) {
    if (!PyUnicode_Check(item.ptr()))
      throw py::type_error(std::string(what) + " " + reprText(item) + " of " + typeText(item) +
                           " is no text: the names of sets and parameters are texts");
    out.push_back(textOf(item, [&] { return std::string(what) + " " + reprText(item); }));
  }
  return out;
}

// The cell of data column i, or TypeError naming the column, its dtype, the
// value and its row when the value is neither a number nor a text (None, a
// date); ValueError naming them for an integer beyond 2^53.
qiro::DataElem columnCell(const py::object& frame, std::size_t i, std::size_t row,
                          py::handle value) {
  const auto label = [&] { return reprText(asList(frame.attr("columns"))[i]); };
  if (std::optional<qiro::DataElem> cell =
          cellOf(value, [&] { return "column " + label() + " in row " + std::to_string(row); }))
    return *cell;
  const py::object dtype = frame.attr("dtypes").attr("iloc")[py::int_(i)];
  throw py::type_error("column " + label() + " (dtype " +
                       py::str(dtype).cast<std::string>() + ") holds " + reprText(value) +
                       " in row " + std::to_string(row) +
                       ", which cannot be taken as a number or a text");
}

// The names of the index levels; TypeError naming a level without a name
// and its dtype.
std::vector<std::string> levelNames(const py::object& index, const py::list& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].is_none()) continue;
    const py::object dtype = index.attr("get_level_values")(py::int_(i)).attr("dtype");
    throw py::type_error("index level " + std::to_string(i) + " (dtype " +
                         py::str(dtype).cast<std::string>() +
                         ") has no name; name the levels (frame.index.names) to make them "
                         "the set's columns");
  }
  return texts(names, "index level name");
}

}  // namespace

std::unique_ptr<qiro::DataFrame> dataFrameFromPandas(const py::object& frame) {
  auto table = std::make_unique<qiro::DataFrame>();
  const std::string type = typeText(frame);
  if (!isPandasFrame(type))
    throw py::type_error("a data frame is a pandas.DataFrame or a qiropy.DataFrame, not " +
                         typeText(frame));

  const py::object index = frame.attr("index");
  const py::list names = asList(index.attr("names"));
  const py::list indexValues = asList(index.attr("values"));
  const py::object valuesObject = frame.attr("values");
  const NumberGrid grid(valuesObject);
  const py::list values = grid.taken() ? py::list() : asList(valuesObject);
  const auto columnCount = frame.attr("columns").attr("size").cast<std::size_t>();
  const std::size_t rowCount = indexValues.size();
  // A default index has the one name None and is not kept.
  const std::size_t keyCount = names.size() == 1 && names[0].is_none() ? 0 : names.size();
  std::vector<std::string> levelHeaders;
  if (keyCount > 0) levelHeaders = levelNames(index, names);
  const std::size_t width = keyCount + columnCount;
  if (width == 0) throw std::runtime_error("not support DataFrame without columns");
  checkValueShape(grid.taken() ? grid.rows() : values.size(), rowCount);

  std::vector<std::vector<qiro::DataElem>> rows(rowCount,
                                                std::vector<qiro::DataElem>(width, 0.0));
  for (std::size_t r = 0; r < rowCount; ++r) putIndexValue(indexValues[r], names, r, rows[r]);
  if (grid.taken()) {
    checkRowWidth(grid.columns(), columnCount);
    try {
      for (std::size_t r = 0; r < grid.rows(); ++r)
        for (std::size_t i = 0; i < grid.columns(); ++i) rows[r][keyCount + i] = grid.at(r, i);
    } catch (const NumberGrid::BeyondExact& at) {
      refuseBeyondExact(at.integer, "column " + reprText(asList(frame.attr("columns"))[at.column]) +
                                        " in row " + std::to_string(at.row));
    }
  } else {
    for (std::size_t r = 0; r < values.size(); ++r) {
      const py::handle entry = values[r];
      const py::tuple cells = PyTuple_Check(entry.ptr())
                                  ? py::reinterpret_borrow<py::tuple>(entry)
                                  : py::tuple(py::reinterpret_borrow<py::object>(entry));
      checkRowWidth(cells.size(), columnCount);
      for (std::size_t i = 0; i < cells.size(); ++i)
        rows[r][keyCount + i] = columnCell(frame, i, r, cells[i]);
    }
  }

  std::vector<uint64_t> useColumns(width);
  for (std::size_t c = 0; c < width; ++c) useColumns[c] = c;
  table->setUseColumns(useColumns);
  table->setIndexColumns(std::vector<uint64_t>(useColumns.begin(), useColumns.begin() + keyCount));
  for (std::vector<qiro::DataElem>& row : rows) {
    table->addRow(row);
    std::vector<qiro::DataElem>().swap(row);
  }

  std::vector<std::string> headers = std::move(levelHeaders);
  for (std::string& label : texts(asList(frame.attr("columns")), "column label"))
    headers.push_back(std::move(label));
  table->setHeaders(headers);
  return table;
}

}  // namespace qiropy
