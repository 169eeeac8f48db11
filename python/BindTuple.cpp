// The Python class Tuple: the index tuple of the public interface.

#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bindings.h"
#include "Values.h"
#include "qiro/tuple.h"

namespace py = pybind11;

namespace qiropy {

void bindTuple(py::module_& m) {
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
      .def(py::init<uint64_t>(), py::arg("size"), R"(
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
      .def("__getitem__", &qiro::Tuple::get, py::arg("index"), R"(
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
      .def("__setitem__", &qiro::Tuple::set, py::arg("index"), py::arg("value"), R"(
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
