// The Python class Tuple: the index tuple of the public interface.

#include <pybind11/stl.h>

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bindings.h"
#include "HandleBinding.h"
#include "Values.h"
#include "qiro/tuple.h"

namespace py = pybind11;

namespace qiropy {

namespace {

// A position of the tuple as the library takes it; one beyond what an int
// holds is refused as the library refuses a position past the end.
int tuplePosition(const qiro::Tuple& t, const Position& position) {
  // A position with no beyond text inside the int range goes to the library as it is, negative
  // ones included, so the library decides them; for a Tuple of 3, t[5] reaches the library as 5,
  // while t[2**31] and t[2**70] stop here.
  if (position.beyond.empty() && position.value >= INT32_MIN && position.value <= INT32_MAX)
    return static_cast<int>(position.value);
  // The size is read only for the message, whose noun is singular for a size of 1 and plural
  // otherwise, 0 included.
  const uint64_t size = t.getSize();
  // std::out_of_range reaches Python as IndexError under pybind11's standard translation; for a
  // Tuple of 3 and t[2**31] the text is "index 2147483648 out of range for Tuple with 3 elements",
  // and a position beyond 64 bits is named by its decimal text instead.
  throw std::out_of_range("index " +
                          (position.beyond.empty() ? std::to_string(position.value)
                                                   : position.beyond) +
                          " out of range for Tuple with " + std::to_string(size) +
                          (size == 1 ? " element" : " elements"));
}

}  // namespace

// Registers the Tuple class; Bindings.h lists this step first among the module's registration
// steps.
void bindTuple(py::module_& m) {
  // The two constructors are tried in order. The Position caster takes only integer objects and
  // refuses floats, so Tuple(3) builds a Tuple of size 3, while a Python tuple or list falls
  // through to the constructor from values.
  py::class_<qiro::Tuple>(m, "Tuple", R"(
    The Tuple class is used to represent indexes, which can be integers, strings, or floats.
    It is used similarly to a list, except you need to initialize its size first before assigning values.
    The role of the index is to extract a single variable, constraint, or objective from an entity.

    Example:
        >>> import qiropy as qy
        >>> t = qy.Tuple(3)  # Initialize with size 3
        >>> t[0] = "Tom"
        >>> t[1] = 18
        >>> t[2] = 175.0
        >>> t
        <Tuple with (["Tom", 18, 175])>
        >>> model.getVariable("Make").find(t)  # doctest: +SKIP
)")
      .def(py::init([](const Position& size) {
             // Sizes beyond 64 bits, below 0 or above INT32_MAX raise ValueError, so every later
             // position fits the int that tuplePosition returns; Tuple(-1) is refused as "a Tuple
             // of -1 elements: a Tuple holds 0 to 2147483647".
             if (!size.beyond.empty() || size.value < 0 || size.value > INT32_MAX)
               throw py::value_error("a Tuple of " +
                                     (size.beyond.empty() ? std::to_string(size.value)
                                                          : size.beyond) +
                                     " elements: a Tuple holds 0 to 2147483647");
             // The check above limits the value to 0 through INT32_MAX, so the cast to uint64_t
             // keeps it unchanged.
             return qiro::Tuple(static_cast<uint64_t>(size.value));
           }),
           py::arg("size"), R"(
    Initialize the Tuple class.

    Parameters:
        size (int): Size of the Tuple class.

    Example:
        >>> t = qy.Tuple(3)
)")
      .def(py::init<const std::vector<qiro::Tuple::Value>&>(), py::arg("values"), R"(
    Initialize the Tuple class.

    Parameters:
        tuple (tuple): Initial values of the Tuple class.

    Example:
        >>> t = qy.Tuple(("Tom", 18, 175.0))
)")
      .def(
          "__getitem__",
          [](const qiro::Tuple& t, const Position& i) { return t.get(tuplePosition(t, i)); },
          py::arg("index"), R"(
    Get the value at the specified index in the ``Tuple`` class.
    If this built-in function exists, it means you can use the ``[]`` method to get the value by position index.

    Args:
        index (int): Position index.

    Returns:
        int, float or str: Value at the specified position.

    Example:
        >>> t = qy.Tuple(("Tom", 18, 175.0))
        >>> t[0]
        'Tom'
)")
      .def(
          "__setitem__",
          [](qiro::Tuple& t, const Position& i, const qiro::Tuple::Value& value) {
            // Assignment uses the same position rule as reading: a position outside the int range
            // raises IndexError before the library's set is reached, and a position inside it is
            // left to the library.
            t.set(tuplePosition(t, i), value);
          },
          py::arg("index"), py::arg("value"), R"(
    Set the value at the specified index in the ``Tuple`` class.
    If this built-in function exists, it means you can use the ``[]`` method to set the value by position index.

    Args:
        index (int): Position index.
        value (int, float or str): Value to set.

    Returns:
        None

    Example:
        >>> t = qy.Tuple(("Tom", 18, 175.0))
        >>> t[0] = "Jerry"
        >>> t
        <Tuple with (["Jerry", 18, 175])>
)")
      .def("__len__", &qiro::Tuple::getSize, R"(
    Returns the length of the ``Tuple`` class.
    If this built-in function exists, it means you can use the ``len`` method to get the length of the ``Tuple`` class.

    Returns:
        int: Length of the ``Tuple`` class.

    Example:
        >>> len(qy.Tuple(3))
        3
)")
      .def(
          "__repr__",
          [](const qiro::Tuple& t) { return "<Tuple with " + t.toString() + ">"; },
          R"(
    Returns the string representation of the ``Tuple`` class.
    If this built-in function exists, it means you can directly output the class.

    Returns:
        str: String representation of the ``Tuple`` class.

    Example:
        >>> print(qy.Tuple(("Tom", 18, 175.0)))
        <Tuple with (["Tom", 18, 175])>
)");
}

}  // namespace qiropy
