#pragma once
// What the Python classes of the constraint, objective and variable handles
// share: iteration over the instances of a symbol and the index tuple that
// find builds from its arguments.

#include <pybind11/pybind11.h>

#include "qiro/tuple.h"

namespace qiropy {

// The index tuple of find(*args). A Tuple object given first is taken as it
// is (a copy sharing its elements) and the other arguments are ignored;
// otherwise each argument gives one element: a str its UTF-8 text, an int
// (bool included) or a float a number. Raises "invalid number of indices"
// without arguments and "not support type in Tuple" for any other argument.
qiro::Tuple tupleFromArgs(const pybind11::args& args);

// A new Python iterator over the instances of the handle's symbol, from
// begin() to end() as they are now. It holds the symbol itself, not the
// handle's object; on a handle without symbol its first step fails with
// TypeError "symbol is null".
template <class Handle>
pybind11::iterator iterateHandle(const Handle& handle) {
  return pybind11::make_iterator(handle.begin(), handle.end());
}

}  // namespace qiropy
