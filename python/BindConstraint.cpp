// The Python class Constraint: the constraint handle of the public interface.

#include <cstdint>

#include "Bindings.h"
#include "HandleBinding.h"
#include "qiro/constraint.h"

namespace py = pybind11;

namespace qiropy {

// Registers the Python class Constraint on m. Each entry of the chain below maps one Python name
// either to a member of qiro::Constraint or to a HandleBinding template instantiated for
// Constraint, so the Python object holds no state of its own and every call goes straight to the
// C++ handle. Both __len__ and num_instances bind numInstances and return the same count. The
// pairs lb and lbs, ub and ubs, and body and value each bind two separate members even though
// their docstrings read alike, so changing one binding of a pair leaves the other as it was.
void bindConstraint(py::module_& m) {
  using qiro::Constraint;
  // No py::init is registered, so calling Constraint(...) from Python raises TypeError, and
  // handles appear only where bound C++ code returns a Constraint. Every member is a plain method
  // or a def_property_readonly with no setter, so an assignment such as cons[1].lb = 3 raises
  // AttributeError, and bounds cannot be changed through this class. The triple-quoted strings
  // become the Python docstrings shown by help(), and their examples assume a model read from
  // steel4.qmd.
  py::class_<Constraint>(m, "Constraint", R"(
    Constraint - The constraint class is used to bind a constraint entity in the optimization model. 
    Use ``QIRO.getConstraint`` to get and bind the constraint entity.
    A constraint entity may be a single constraint or a multi-dimensional constraint; it is a collection of constraints with the same name but different indexes.
    This entity class allows you to get constraint properties such as name, bounds, and expression value.

    Example:
        >>> import qiropy as qy
        >>> model = qy.QIRO()
        >>> model.read("steel4.qmd")
        >>> cons = model.getConstraint("Time")
        >>> cons[0].lbs, cons[0].ubs
        (-1.7976931348623157e+308, 35.0)
        >>> cons[1].name
        'Time_2'
        >>> cons[1].body
        0.0
        >>> cons[1].expr
        '0.00625*Make["plate"] +0.00714286*Make["coils"] +0.005*Make["bands"]'
)")
      .def("__getitem__", &instanceAt<Constraint>, py::arg("position"), R"(
    When the constraint entity is a collection of constraints, returns the specific constraint at the specified position.
    If this built-in function exists, it means you can use the ``[]`` method to get the value by position index.

    Args:
        position (int): Position index value.

    Returns:
        Constraint: Specific constraint at the specified position in the constraint collection.

    Example:
        >>> cons[1]
        <Constraint Time_2: 0.00625*Make["plate"] +0.00714286*Make["coils"] +0.005*Make["bands"] <= 40>
)")
      .def("__iter__", &iterateHandle<Constraint>, R"(
    When the constraint entity is a collection of constraints, iterates over the constraint collection.
    If this built-in function exists, it means you can use the `for in` method to iterate.

    Example:
        >>> for c in cons:
        ...     print(c.name)
        Time_1
        Time_2
)")
      .def("__len__", &Constraint::numInstances, R"(
    When the constraint entity is a collection of constraints, returns the size of the constraint collection.
    If this built-in function exists, it means you can use the `len` method to get the size of the constraint collection.

    Returns:
        int: Size of the constraint collection.

    Example:
        >>> len(cons)
        2
)")
      .def("__repr__", &Constraint::toString, R"(
    Returns the string representation of the constraint collection.
    If the constraint entity is a collection of constraints, returns the string representation of the collection.
    If the constraint entity is a specific constraint, returns the string representation of that constraint.
    If this built-in function exists, it means you can directly output the class.

    Returns:
        str: String representation of the constraint collection or constraint.

    Example:
        >>> print(cons)
        <Symbol Time with 2 Constraints>
        >>> for c in cons:
        ...     print(c)
        <Constraint Time_1: ...>
        <Constraint Time_2: ...>
)")
      .def_property_readonly("body", &Constraint::body, R"(
    When the constraint entity is a specific constraint, returns the value of the constraint expression calculated based on the current variable values.

    Returns:
        float: Value of the constraint expression.

    Example:
        >>> cons[1].body
        0.0
)")
      .def_property_readonly("expr", &Constraint::expr, R"(
    When the constraint entity is a specific constraint, returns the string representation of the constraint expression.

    Returns:
        str: String representation of the constraint expression.

    Example:
        >>> cons[1].expr
        '0.00625*Make["plate"] +0.00714286*Make["coils"] +0.005*Make["bands"]'
)")
      .def("find", &findInstance<Constraint>,
           R"(
    When the constraint entity is a collection of constraints, returns the specific constraint indexed by ``Tuple``.

    Args:
        index (Tuple): ``Tuple`` index value.

    Returns:
        Constraint: Specific constraint indexed by ``Tuple`` in the constraint collection.

    Example:
        >>> cons.find(qy.Tuple(["reheat"])).name
        'Time_1'
        >>> cons.find("roll").name
        'Time_2'
)")
      .def_property_readonly("name", &Constraint::name, R"(
    When the constraint entity is a specific constraint, returns the constraint name.

    Returns:
        str: Constraint name.

    Example:
        >>> cons[1].name
        'Time_2'
)")
      .def_property_readonly("num_instances", &Constraint::numInstances, R"(
    When the constraint entity is a collection of constraints, returns the number of constraints in the collection.
    You can also use the `len` method to get the size of the constraint collection.

    Returns:
        int: Number of constraints in the collection.

    Example:
        >>> cons.num_instances
        2
)")
      .def_property_readonly("lb", &Constraint::lb, R"(
    When the constraint entity is a specific constraint, returns the lower bound of the constraint.

    Returns:
        float: Lower bound of the constraint.

    Example:
        >>> cons[1].lb
        -1.7976931348623157e+308
)")
      .def_property_readonly("ub", &Constraint::ub, R"(
    When the constraint entity is a specific constraint, returns the upper bound of the constraint.

    Returns:
        float: Upper bound of the constraint.

    Example:
        >>> cons[1].ub
        40.0
)")
      .def_property_readonly("lbs", &Constraint::lbs, R"(
    When the constraint entity is a specific constraint, returns the lower bound of the constraint.

    Returns:
        float: Lower bound of the constraint.

    Example:
        >>> cons[1].lbs
        -1.7976931348623157e+308
)")
      .def_property_readonly("ubs", &Constraint::ubs, R"(
    When the constraint entity is a specific constraint, returns the upper bound of the constraint.

    Returns:
        float: Upper bound of the constraint.

    Example:
        >>> cons[1].ubs
        40.0
)")
      .def_property_readonly("lslack", &Constraint::lslack, R"(
    When the constraint entity is a specific constraint, returns the amount of improvement(difference) relative to the lower bound of the current constraint value.

    Returns:
        float: Amount of improvement(difference) relative to the lower bound of the constraint value.

    Example:
        >>> cons[1].lslack
        1.7976931348623157e+308
)")
      .def_property_readonly("uslack", &Constraint::uslack, R"(
    When the constraint entity is a specific constraint, returns the amount of improvement(difference) relative to the upper bound of the current constraint value.

    Returns:
        float: Amount of improvement(difference) relative to the upper bound of the constraint value.

    Example:
        >>> cons[1].uslack
        40.0
)")
      .def_property_readonly("slack", &Constraint::slack, R"(
    When the constraint entity is a specific constraint, returns the minimum amount of improvement (minimum difference) relative to the upper and lower bounds of the current constraint value.

    Returns:
        float: Amount of improvement(difference) relative to the upper and lower bounds of the constraint value.

    Example:
        >>> cons[1].slack
        40.0
)")
      .def_property_readonly("value", &Constraint::value, R"(
    When the constraint entity is a specific constraint, returns the value of the constraint expression calculated based on the current variable values.

    Returns:
        float: Value of the constraint expression.

    Example:
        >>> cons[1].value
        0.0
)");
}

}  // namespace qiropy
