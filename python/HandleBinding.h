#pragma once
// What the Python classes of the constraint, objective and variable handles
// share: iteration over the instances of a symbol and the index tuple that
// find builds from its arguments.

#include <pybind11/pybind11.h>

#include <cstdint>

#include "qiro/tuple.h"

namespace qiropy {

// The index tuple of find(*args). A Tuple object given first is taken as it
// is (a copy sharing its elements) and the other arguments are ignored;
// otherwise each argument gives one element: a str its UTF-8 text, an int
// (bool included) or a float a number. Raises "invalid number of indices"
// without arguments and "not support type in Tuple" for any other argument.
qiro::Tuple tupleFromArgs(const pybind11::args& args);

// handle[position]: the instance at that position. A negative position goes
// to the library widened with its sign, which refuses it with IndexError
// naming the symbol and its instance count.
template <class Handle>
Handle instanceAt(const Handle& handle, int64_t position) {
  return handle.get(static_cast<uint64_t>(position));
}

// A new Python iterator over the instances of the handle, from begin() to
// end() as they are now: those of its symbol (it holds the symbol itself,
// not the handle's object), or the one instance of a handle without symbol.
template <class Handle>
pybind11::iterator iterateHandle(const Handle& handle) {
  return pybind11::make_iterator(handle.begin(), handle.end());
}

}  // namespace qiropy
