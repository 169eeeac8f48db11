#pragma once
// What the Python classes of the constraint, objective and variable handles
// share: iteration over the instances of a symbol and the index tuple that
// find builds from its arguments.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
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

// A position given to [...]: an integer object (an int, a bool, a NumPy
// integer), whatever its size; a float of any kind is no position (it is
// not truncated).
struct Position {
  int64_t value = 0;
  // The decimal text of a position beyond 64 bits; empty otherwise.
  std::string beyond;
};

// handle[position]: the instance at that position. A negative position goes
// to the library widened with its sign, which refuses it with IndexError
// naming the symbol and its instance count; so is a position beyond 64 bits.
template <class Handle>
Handle instanceAt(const Handle& handle, const Position& position) {
  if (position.beyond.empty()) return handle.get(static_cast<uint64_t>(position.value));
  // The library's refusal of the first position past the end, told with
  // the position given.
  const uint64_t past = handle.numInstances();
  try {
    handle.get(past);
  } catch (const std::out_of_range& e) {
    std::string text = e.what();
    const std::string said = "position " + std::to_string(past);
    if (text.starts_with(said)) text.replace(0, said.size(), "position " + position.beyond);
    throw std::out_of_range(text);
  }
  throw std::out_of_range("position " + position.beyond + " is out of range");
}

// A new Python iterator over the instances of the handle, from begin() to
// end() as they are now: those of its symbol (it holds the symbol itself,
// not the handle's object), or the one instance of a handle without symbol.
template <class Handle>
pybind11::iterator iterateHandle(const Handle& handle) {
  return pybind11::make_iterator(handle.begin(), handle.end());
}

}  // namespace qiropy

namespace pybind11::detail {

template <>
struct type_caster<qiropy::Position> {
  PYBIND11_TYPE_CASTER(qiropy::Position, const_name("int"));

  bool load(handle src, bool) {
    PyObject* p = src.ptr();
    if (PyFloat_Check(p) || (!PyLong_Check(p) && !PyIndex_Check(p))) return false;
    const object number = reinterpret_steal<object>(PyNumber_Index(p));
    if (!number) {
      PyErr_Clear();
      return false;
    }
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (n == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    value.value = overflow == 0 ? n : 0;
    value.beyond = overflow == 0 ? std::string() : std::string(str(number));
    return true;
  }
  static handle cast(const qiropy::Position& p, return_value_policy, handle) {
    return PyLong_FromLongLong(p.value);
  }
};

}  // namespace pybind11::detail
