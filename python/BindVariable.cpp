// The Python class Variable, the variable handle of the public interface,
// and the enumeration Integrality.

#include <cstdint>
#include <string>
#include <utility>

#include "Bindings.h"
#include "HandleBinding.h"
#include "Values.h"
#include "qiro/types.h"
#include "qiro/variable.h"

namespace py = pybind11;

namespace qiropy {

namespace {

// Registers the Integrality enumeration, whose values the read-only integrality property of
// Variable returns; bindVariable calls it before defining that class.
void bindIntegrality(py::module_& m) {
  using namespace qiro::var;
  // The using directive lets the enumerators of qiro::var be named bare here; each becomes a
  // Python attribute such as Integrality.BINARY with its own docstring.
  py::enum_<Integrality>(m, "Integrality", R"(
    The Integrality enum class is used to specify the type of decision variables.
)")
      .value("CONTINUOUS", CONTINUOUS, R"(
    ``CONTINUOUS`` - Continuous variable.
)")
      .value("INTEGER", INTEGER, R"(
    ``INTEGER`` - Integer variable.
)")
      .value("BINARY", BINARY, R"(
    ``BINARY`` - Binary variable.
)")
      .value("IMPLICIT", IMPLICIT, R"(
    ``IMPLICIT`` - Implicit variable.
)")
      .value("AUXILIARY", AUXILIARY, R"(
    ``AUXILIARY`` - Auxiliary variable.
)");
}

}  // namespace

// Registers Integrality, then the Variable class. The class gets no constructor here, so Python
// obtains Variable objects from the model (getVariable, getVariables) and from the handle's own
// indexing, iteration, find, fix, unfix and setValue.
void bindVariable(py::module_& m) {
  // Comes before the class so the enumeration is already registered when the integrality property
  // is defined and when its values are returned.
  bindIntegrality(m);

  using qiro::Variable;
  // The setters return the handle itself; a property assignment drops it.
  // Each takes any integer or float and refuses an integer beyond 2^53
  // naming itself, where a conversion to double would round it.
  using Getter = double (Variable::*)() const;
  using Setter = Variable& (Variable::*)(double);
  // Builds the (getter, setter) pair for one numeric property: the getter is the member pointer
  // itself, and the setter is a lambda that captures the library setter and the attribute's name.
  // The Getter and Setter aliases pick, of the overloads sharing one name, the const one without
  // argument and the one taking a double.
  const auto number = [](Getter get, Setter set, const char* member) {
    // The setter returns nothing, so an assignment such as vars[0].lb = 10 yields nothing even
    // though the library setter returns the handle; taking a Number lets one property accept both
    // an int and a float.
    return std::make_pair(get, [set, member](Variable& self, const Number& value) {
      // The number is converted before the library is touched, so a refused value leaves the
      // variable as it was. The member text names the attribute in that refusal, e.g.
      // "Variable.lb" for vars[0].lb = 2**53 + 1, and an int such as 10 reaches the library as
      // 10.0.
      const double number = numberFor(value, member);
      // The library call runs inside refusingAsValueError, the same wrapper the name setter, fix
      // and setValue use, so a library refusal reaches Python the same way for all of them.
      refusingAsValueError([&] { (self.*set)(number); });
    });
  };
  // Each pair is built once at registration and copied into its property; for init, the getter and
  // the setter are two overloads sharing the library's member name.
  const auto init = number(&Variable::init, &Variable::init, "Variable.init");
  // Lower bound, same pattern; a refused value is named "Variable.lb".
  const auto lb = number(&Variable::lb, &Variable::lb, "Variable.lb");
  // Upper bound, same pattern; a refused value is named "Variable.ub", and each bound is set on
  // its own call.
  const auto ub = number(&Variable::ub, &Variable::ub, "Variable.ub");

  // The class wraps one library handle that may stand for a whole symbol or for one instance. []
  // goes through instanceAt, so a negative or oversized position comes back as IndexError, while
  // len() and num_instances both read numInstances.
  py::class_<Variable>(m, "Variable", R"(
    Variable - The Variable class is used to bind a decision variable entity in the optimization model. 
    Use ``QIRO.getVariable`` to get and bind the decision variable entity.
    A decision variable entity may be a single decision variable or a multi-dimensional one; it is a collection of decision variables with the same name but different indexes.
    This entity class allows you to get the properties of the decision variable, such as name, bounds, and expression value.

    Example:
        >>> vars = model.getVariable("Make")
        >>> vars[0].lb = 10
        >>> vars[0].ub = 20
        >>> vars[0].name = "x"
        >>> model.solve()  # doctest: +SKIP
        >>> vars[0].value  # doctest: +SKIP
        20.0
)")
      .def("__getitem__", &instanceAt<Variable>, R"(
    When the decision variable entity is a collection of decision variables, returns the specific decision variable at the specified position.
    If this built-in function exists, it means you can use the ``[]`` method to get the value by position index.

    Args:
        position (int): Position index value.

    Returns:
        Variable: Specific decision variable at the specified position in the collection of decision variables.

    Example:
        >>> vars[1]
        <Variable Make["coils"]: ...>
)")
      .def("__iter__", &iterateHandle<Variable>, R"(
    When the decision variable entity is a collection of decision variables, iterates over the collection of decision variables.
    If this built-in function exists, it means you can use the `for in` method to iterate.

    Example:
        >>> for v in vars:
        ...     print(v.name)
        x
        Make["coils"]
        Make["plate"]
)")
      .def("__len__", &Variable::numInstances, R"(
    When the decision variable entity is a collection of decision variables, returns the size of the collection of decision variables.
    If this built-in function exists, it means you can use the `len` method to get the size of the collection of decision variables.

    Returns:
        int: Size of the collection of decision variables.

    Example:
        >>> len(vars)
        3
)")
      .def("__repr__", &Variable::toString, R"(
    Returns the string representation of the collection of decision variables.
    If the decision variable entity is a collection of decision variables, returns the string representation of the collection.
    If the decision variable entity is a specific decision variable, returns the string representation of that variable.
    If this built-in function exists, it means you can directly output the class.

    Returns:
        str: String representation of the collection of decision variables or decision variable.

    Example:
        >>> print(vars)
        <Symbol Make with 3 variables>
)")
      .def("find", &findInstance<Variable>,
           R"(
    When the decision variable entity is a collection of decision variables, returns the specific decision variable indexed by ``Tuple``.

    Args:
        index (Tuple): ``Tuple`` index value.

    Returns:
        Variable: Specific decision variable indexed by ``Tuple`` in the collection of decision variables.

    Example:
        >>> vars.find(qy.Tuple(["plate"])).name
        'Make["plate"]'
        >>> vars.find("bands").name
        'x'
)")
      .def_property(
          "name", static_cast<std::string (Variable::*)() const>(&Variable::name),
          [](Variable& self, const std::string& text) {
            // The getter cast picks the const overload returning std::string. The setter drops the
            // handle that name(text) returns and wraps the call like the numeric setters do.
            refusingAsValueError([&] { self.name(text); });
          },
          R"(
    When the decision variable entity is a specific decision variable, returns the decision variable name.

    Returns:
        str: Decision variable name.

    Example:
        >>> vars[1].name
        'Make["coils"]'
)")
      .def_property("init", init.first, init.second, R"(
    When the decision variable entity is a specific decision variable, returns the initial value of the decision variable.

    Returns:
        float: Initial value of the decision variable.

    Example:
        >>> vars[1].init
        0.0
)")
      .def_property("lb", lb.first, lb.second, R"(
    When the decision variable entity is a specific decision variable, returns the lower bound of the decision variable.

    Returns:
        float: Lower bound of the decision variable.

    Example:
        >>> vars[1].lb
        500.0
)")
      .def_property("ub", ub.first, ub.second, R"(
    When the decision variable entity is a specific decision variable, returns the upper bound of the decision variable.

    Returns:
        float: Upper bound of the decision variable.

    Example:
        >>> vars[1].ub
        4000.0
)")
      .def_property_readonly("value", &Variable::value, R"(
    When the decision variable entity is a specific decision variable, returns the value of the decision variable expression calculated based on the current variable values.

    Returns:
        float: Value of the decision variable expression.

    Example:
        >>> vars[1].value
        0.0
)")
      .def_property_readonly("num_instances", &Variable::numInstances, R"(
    When the decision variable entity is a collection of decision variables, returns the number of decision variables in the collection.
    You can also use the `len` method to get the size of the collection of decision variables.

    Returns:
        int: Number of decision variables in the collection.

    Example:
        >>> vars.num_instances
        3
)")
      .def_property_readonly("integrality", &Variable::integrality, R"(
    When the decision variable entity is a specific decision variable, returns the type of the decision variable.

    Returns:
        Integrality: Type of the decision variable.

    Example:
        >>> vars[1].integrality
        <Integrality.CONTINUOUS: 0>
)")
      .def_property_readonly("index", &Variable::index, R"(
    When the decision variable entity is a specific decision variable, returns the index of the decision variable in the model.

    Returns:
        int: Index of the decision variable.

    Example:
        >>> vars[1].index
        <Tuple with ("coils")>
)")
      .def_property_readonly("lrc", &Variable::lrc, R"(
    When the decision variable entity is a specific decision variable, returns the amount of improvement(difference) relative to the lower bound of the current decision variable value.

    Returns:
        float: Amount of improvement(difference) relative to the lower bound of the decision variable value.

    Example:
        >>> vars[1].lrc  # doctest: +SKIP
)")
      .def_property_readonly("urc", &Variable::urc, R"(
    When the decision variable entity is a specific decision variable, returns the amount of improvement(difference) relative to the upper bound of the current decision variable value.

    Returns:
        float: Amount of improvement(difference) relative to the upper bound of the decision variable value.

    Example:
        >>> vars[1].urc  # doctest: +SKIP
)")
      .def_property_readonly("rc", &Variable::rc, R"(
    When the decision variable entity is a specific decision variable, returns the minimum amount of improvement (minimum difference) relative to the upper and lower bounds of the current decision variable value.

    Returns:
        float: Amount of improvement(difference) relative to the upper and lower bounds of the decision variable value.

    Example:
        >>> vars[1].rc  # doctest: +SKIP
)")
      .def_property_readonly("status", &Variable::status, R"(
    When the decision variable entity is a specific decision variable, returns the status of the current decision variable (``in``: used; ``unused``: not used).

    Returns:
        str: Status of the decision variable.

    Example:
        >>> vars[1].status  # doctest: +SKIP
        'none'
)")
      .def("fix", static_cast<Variable& (Variable::*)()>(&Variable::fix), R"(
    When the decision variable entity is a specific decision variable, fixes the current decision variable value.

    Example:
        >>> vars[1].fix()
        <Variable Make["coils"]: ...>
)")
      .def(
          "fix",
          [](Variable& self, const Number& value) -> Variable& {
            // This is the second overload of fix. pybind11 tries fix() first, which takes no
            // argument, so vars[1].fix(5000) lands here; 5000 passes the same 2^53 check, with
            // "Variable.fix()" naming the call in a refusal, and becomes 5000.0.
            const double number = numberFor(value, "Variable.fix()");
            // The wrapper returns what the lambda returns. pybind11's default policy turns the
            // returned Variable& into a copy of the handle, just as for fix() and unfix(), which
            // also return Variable&.
            return refusingAsValueError([&]() -> Variable& { return self.fix(number); });
          },
          py::arg("value"), R"(
    When the decision variable entity is a specific decision variable, fixes the current decision variable value to the specified value.

    Parameters:
        value (float): Specified value.

    Example:
        >>> vars[1].fix(5000)
        <Variable Make["coils"]: ...>
)")
      .def("unfix", &Variable::unfix, R"(
    When the decision variable entity is a specific decision variable, unfixes the current decision variable value.

    Example:
        >>> vars[1].unfix()
        <Variable Make["coils"]: ...>
)")
      .def(
          "setValue",
          [](Variable& self, const Number& value) -> Variable& {
            // setValue converts its argument as fix does, with "Variable.setValue()" naming it in
            // a refusal; vars[1].setValue(2400) passes 2400.0 to the library.
            const double number = numberFor(value, "Variable.setValue()");
            // Unlike the property setters, setValue hands the handle back to Python, which is why
            // the docstring's example prints a Variable.
            return refusingAsValueError([&]() -> Variable& { return self.setValue(number); });
          },
          py::arg("value"), R"(
    When the decision variable entity is a specific decision variable, sets the current decision variable value.

    Args:
        value (float): Specified value.

    Example:
        >>> vars[1].setValue(2400)
        <Variable Make["coils"]: ...>
)");
}

}  // namespace qiropy
