#pragma once
// Tables of the data-frame class made from Python values: single cells and
// whole pandas data frames.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "qiro/dataframe.h"
#include "qiro/types.h"

namespace qiropy {

// The text of an object's type, as str() gives it: "<class 'list'>".
std::string typeText(pybind11::handle object);

// A data cell: a str (or subclass) gives a text; an int (or subclass, bool
// included) is taken as a 32-bit signed integer and stored as a number; any
// other object is converted to a float. An int beyond 32 bits and an object
// that does not convert raise the binding layer's conversion error.
qiro::DataElem dataCell(pybind11::handle value);

// A new table from a pandas data frame: the index levels become the leading
// index columns, the data columns follow, and the level names and column
// labels become the headers. A frame with its default unnamed index keeps
// its data columns only. The frame is read through attribute access,
// list(), tuple() and int() and the type texts of its values; pandas and
// numpy are never imported. Raises RuntimeError for an object that is not a
// pandas data frame (subclasses included) and for index values of other
// kinds than str, int, float and numpy.int64; TypeError naming the column
// and its dtype for a data value that is neither a number nor a text (None,
// a date), and naming the level and its dtype for an index level without a
// name among several; Python errors met while reading the frame pass
// through.
std::unique_ptr<qiro::DataFrame> dataFrameFromPandas(const pybind11::object& frame);

}  // namespace qiropy
