#pragma once
// What the Python classes of the constraint, objective and variable handles
// share: iteration over the instances of a symbol and the index tuple that
// find builds from its arguments.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "qiro/tuple.h"

namespace qiropy {

// The index tuple of find(*args). A Tuple object given first is taken as it
// is (a copy sharing its elements) and the other arguments are ignored; so
// is a Python tuple given alone, whose items are the elements (the keys of
// a MultiIndex). Otherwise each argument gives one element: a str its
// UTF-8 text, an integer (int, bool, NumPy integer) or a float a number.
// TypeError without arguments and for an argument of another kind,
// ValueError for an integer beyond 2^53.
qiro::Tuple tupleFromArgs(const pybind11::args& args);

// handle.find(*args): the instance with that index; IndexError naming the
// symbol and the index when the symbol has none (or the handle stands for
// one instance).
template <class Handle>
Handle findInstance(const Handle& handle, const pybind11::args& args);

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
