// The Python class Objective: the objective handle of the public interface.
// It has no indexing and no find; the instances of an indexed objective are
// reached by iteration.

#include <pybind11/stl.h>

#include "Bindings.h"
#include "HandleBinding.h"
#include "qiro/objective.h"

namespace py = pybind11;

namespace qiropy {

// Registers the Python class Objective on m. Its members are read-only properties plus three
// special methods that forward straight to qiro::Objective; __iter__ uses the same iterateHandle
// template that BindConstraint.cpp instantiates. The three special methods carry no docstring, so
// help() shows only pybind11's generated signatures for them. Without __getitem__, obj[0] raises
// TypeError in Python, and the instances of an indexed objective are reached only by iteration,
// with len giving their count.
void bindObjective(py::module_& m) {
  using qiro::Objective;
  // As with Constraint, no py::init is registered, so Python code cannot create an Objective, and
  // no property has a setter. In the docstring examples, +SKIP tells doctest not to run a line,
  // which keeps the solve call and the solved value 190071.42857142858 out of a test run. The
  // value property's own example shows 0.0 for the model before any solve. Expected outputs
  // written as '...' match any text only when doctest's ELLIPSIS option is enabled.
  py::class_<Objective>(m, "Objective", R"(
    Objective - The Objective class is used to bind an objective function entity in the optimization model. 
    Use ``QIRO.getObjective`` to get and bind the objective function entity.
    An objective function entity may be a single objective function or a multi-dimensional one; it is a collection of objectives with the same name but different indexes.
    This entity class allows you to get the properties of the objective function, such as name, expression, and optimal value.

    Example:
        >>> import qiropy as qy
        >>> model = qy.QIRO()
        >>> model.read("steel4.qmd")
        >>> obj = model.getObjective("Total_Profit")
        >>> obj.expr
        '...'
        >>> obj.minimization
        False
        >>> model.solve()  # doctest: +SKIP
        >>> obj.value  # doctest: +SKIP
        190071.42857142858
)")
      .def("__iter__", &iterateHandle<Objective>)
      .def("__len__", &Objective::numInstances)
      .def("__repr__", &Objective::toString)
      .def_property_readonly("is_scalar", &Objective::isScalar, R"(
    When the objective entity is a specific objective, returns whether the specific objective is a scalar.

    Returns:
        bool: Whether the objective is a scalar.

    Example:
        >>> model.getObjective("Total_Profit").is_scalar
        False
)")
      .def_property_readonly("expr", &Objective::expr, R"(
    When the objective entity is a specific objective, returns the string representation of the objective expression.

    Returns:
        str: String representation of the objective expression.

    Example:
        >>> model.getObjective("Total_Profit").expr
        '...'
)")
      .def_property_readonly("name", &Objective::name, R"(
    When the objective entity is a specific objective, returns the objective name.

    Returns:
        str: Objective name.

    Example:
        >>> model.getObjective("Total_Profit").name
        'Total_Profit'
)")
      .def_property_readonly("value", &Objective::value, R"(
    When the objective entity is a specific objective, returns the value of the objective expression calculated based on the current variable values.

    Returns:
        float: Value of the objective expression.

    Example:
        >>> model.getObjective("Total_Profit").value
        0.0
)")
      .def_property_readonly("mstatus", &Objective::mstatus, R"(
    When the objective entity is a specific objective, returns the status of the objective.

    Returns:
        str: Status of the objective.

    Example:
        >>> model.getObjective("Total_Profit").mstatus
        'in'
)")
      .def_property_readonly("sstatus", &Objective::sstatus, R"(
    Returns the status of the solver.

    Returns:
        str: Status of the solver.

    Example:
        >>> model.getObjective("Total_Profit").sstatus
        'none'
)")
      .def_property_readonly("exitcode", &Objective::exitcode, R"(
    Returns the exit code of the solver.

    Returns:
        int: Exit code of the solver.

    Example:
        >>> model.getObjective("Total_Profit").exitcode
        -1
)")
      .def_property_readonly("message", &Objective::message, R"(
    If the solver logs are turned off, redirects the logs to this location.

    Returns:
        str: Solver logs.

    Example:
        >>> model.getObjective("Total_Profit").message
        'solver message'
)")
      .def_property_readonly("xref", &Objective::xref, R"(
    When the objective entity is a specific objective, returns all variables related to the objective.

    Returns:
        list: All variables related to the objective.

    Example:
        >>> [v.name for v in model.getObjective("Total_Profit").xref]
        ['Make["plate"]', 'Make["coils"]', 'Make["bands"]']
)")
      .def_property_readonly("minimization", &Objective::minimization, R"(
    When the objective entity is a specific objective, returns whether the objective is a minimization objective.

    Returns:
        bool: Whether the objective is a minimization objective.

    Example:
        >>> model.getObjective("Total_Profit").minimization
        False
)");
}

}  // namespace qiropy
