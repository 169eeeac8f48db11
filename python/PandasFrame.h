#pragma once
// Tables of the data-frame class made from Python values: single cells and
// whole pandas data frames.

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "qiro/dataframe.h"
#include "qiro/types.h"
#include "Values.h"

namespace qiropy {


// A new table from a pandas data frame: the index levels become the leading
// index columns, the data columns follow, and the level names and column
// labels become the headers. A frame with its default unnamed index keeps
// its data columns only. The frame is read through attribute access,
// list() and tuple() and the type texts of its values; pandas and numpy are
// never imported. Cells and index values are taken as cellOf takes them
// (integers of every kind up to 2^53, floats, texts). Raises TypeError for
// an object that is not a pandas data frame (subclasses included), for an
// index value that is neither a number nor a text (naming it and its row),
// for a data value that is neither (None, a date: naming the column, its
// dtype, the value and its row), for a column label or level name that is
// no text, and naming the level and its dtype for an index level without a
// name among several; ValueError naming the column or index and the limit
// for an integer beyond 2^53; Python errors met while reading the frame
// pass through.
std::unique_ptr<qiro::DataFrame> dataFrameFromPandas(const pybind11::object& frame);

}  // namespace qiropy
