// The Python classes QIRO and QiroModel and the option enumerations.

#include <pybind11/stl.h>

#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Bindings.h"
#include "PandasFrame.h"
#include "qiro/qiro.h"

namespace py = pybind11;

namespace qiropy {

namespace {

// The placeholder object of the older shell entry.
struct QiroModel {};

// The argument texts of a shell entry: a str item unchanged, any other item
// through str(), each as UTF-8. A failing conversion raises its Python
// exception before the shell starts.
std::vector<std::string> argumentTexts(const py::list& items) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const py::handle item : items) {
    texts.push_back(py::isinstance<py::str>(item) ? item.cast<std::string>()
                                                  : py::str(item).cast<std::string>());
  }
  return texts;
}

// Whether an error's last line tells that Ctrl-C stopped a solver: the
// library took the signal while the solver ran, so Python never saw it.
bool stoppedByCtrlC(std::string_view text) {
  constexpr std::string_view kInterrupted = "InterruptedError: interrupted";
  return text.ends_with(kInterrupted) &&
         (text.size() == kInterrupted.size() || text[text.size() - kInterrupted.size() - 1] == '\n');
}

// A member of the model that may solve (solve, and model text that holds a
// solve statement): Ctrl-C that stopped its solver is handled as Python
// handles SIGINT, as if it came now. The library passed the signal on to
// Python's handler as its solve ended; the handler runs here, before the
// error. With Python's own handler that is KeyboardInterrupt, which
// `except Exception` does not take; a handler of the program's that raises
// nothing leaves the library's error (as does a solve on another thread
// than the main one, whose KeyboardInterrupt comes in the main thread).
template <class... Args>
auto stoppable(void (qiro::QIRO::*member)(Args...)) {
  return [member](qiro::QIRO& model, Args... args) {
    try {
      (model.*member)(args...);
    } catch (const std::exception& e) {
      if (!stoppedByCtrlC(e.what())) throw;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      throw;
    }
  };
}

// Runs the shell with argc and the texts as argv (a null entry after them).
int runShell(int argc, std::vector<std::string>& texts) {
  std::vector<char*> argv;
  argv.reserve(texts.size() + 1);
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return qiro::QIRO::startCmd(argc, argv.data());
}

// setData with a pandas data frame: the converted table is freed after the
// call, also when it fails.
void setDataFromPandas(qiro::QIRO& model, const py::object& frame) {
  model.setData(*dataFrameFromPandas(frame));
}

void bindOptions(py::module_& m) {
  py::enum_<qiro::IntOption>(m, "IntOption", R"(
    The IntOption enum class is used to specify integer type options to configure.
)")
      .value("SOLVER_OUTPUT", qiro::SOLVER_OUTPUT, R"(
    ``SOLVER_OUTPUT`` encoding, used to specify whether to output solver logs. 0: do not output solver logs; 1: output solver logs. Default is 1.

    Example:
        >>> model.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
)");
  py::enum_<qiro::StrOption>(m, "StrOption", R"(
    The StrOption enum class is used to specify string type options to configure.
)")
      .value("MODEL_NAME", qiro::MODEL_NAME, R"(
    ``MODEL_NAME`` is used to name the model.

    Example:
        >>> model.setOption(qy.StrOption.MODEL_NAME, "diet_problem")
)")
      .value("SOLVER", qiro::SOLVER, R"(
    ``SOLVER`` is used to specify the solver.

    Example:
        >>> model.setOption(qy.StrOption.SOLVER, "pelmora")
)")
      .value("SOLVER_OPTIONS", qiro::SOLVER_OPTIONS, R"(
    ``SOLVER_OPTIONS`` is used to specify solver options.

    Example:
        >>> model.setOption(qy.StrOption.SOLVER_OPTIONS, "num_threads= 2 print=0")
)")
      .value("SOLVER_PATH", qiro::SOLVER_PATH, R"(
    ``SOLVER_PATH`` is used to specify the solver path.

    Example:
        >>> model.setOption(qy.StrOption.SOLVER_PATH, "/usr/local/bin;/usr/bin")
)");
}

}  // namespace

void bindQiro(py::module_& m) {
  bindOptions(m);

  py::class_<qiro::QIRO>(m, "QIRO", R"(
    The QIRO class is used to represent a model instance. It manages the model's parameters, variables, constraints, objectives, options, etc.

    Example:
        >>> import qiropy as qy
        >>> steel = qy.QIRO("steel")
        >>> steel.read("steel4.qmd")
        >>> steel.display("rate")  # doctest: +SKIP
        >>> time = steel.getConstraint("Time")
        >>> constraints = steel.getConstraints()
        >>> make = steel.getVariable("Make")
        >>> variables = steel.getVariables()
        >>> profit = steel.getObjective("Total_Profit")
        >>> steel.setOption(qy.StrOption.SOLVER, "pelmora")
        >>> steel.setOption(qy.StrOption.SOLVER_OPTIONS, "num_threads= 2 print=0")
        >>> steel.solve()  # doctest: +SKIP
)")
      .def(py::init<>(), R"(
    Initialize a model instance.

    Example:
        >>> unnamed = qy.QIRO()
)")
      .def(py::init<const std::string&>(), py::arg("name"), R"(
    Initialize a model instance.

    Parameters:
        name (str): Name of the model instance.

    Example:
        >>> diet = qy.QIRO("diet_problem")
)")
      .def("getConstraint", &qiro::QIRO::getConstraint, py::arg("name"), R"(
    Get a constraint entity by the specified name from the model instance.

    Args:
        name (str): Constraint name.

    Returns:
        Constraint: Constraint entity object.

    Example:
        >>> print(model.getConstraint("Time"))
        <Symbol Time with 2 Constraints>
)")
      .def("getConstraints", &qiro::QIRO::getConstraints, R"(
    Get all constraint entities from the model instance.

    Returns:
        list: List of constraint entity objects.

    Example:
        >>> print(qy.QIRO().getConstraints())
        []
)")
      .def("getObjective", &qiro::QIRO::getObjective, py::arg("name"), R"(
    Get an objective entity by the specified name from the model instance.

    Args:
        name (str): Objective name.

    Returns:
        Objective: Objective entity object.

    Example:
        >>> profit = model.getObjective("Total_Profit")
)")
      .def("getObjectives", &qiro::QIRO::getObjectives, R"(
    Get all objective entities from the model instance.

    Returns:
        list: List of objective entity objects.

    Example:
        >>> print(qy.QIRO().getObjectives())
        []
)")
      .def("getVariable", &qiro::QIRO::getVariable, py::arg("name"), R"(
    Get a decision variable entity by the specified name from the model instance.

    Args:
        name (str): Decision variable name.

    Returns:
        Variable: Decision variable entity object.

    Example:
        >>> make = model.getVariable("Make")
)")
      .def("getVariables", &qiro::QIRO::getVariables, R"(
    Get all decision variable entities from the model instance.

    Returns:
        list: List of decision variable entity objects.

    Example:
        >>> print(qy.QIRO().getVariables())
        []
)")
      .def("read", stoppable(&qiro::QIRO::read), py::arg("file_path"), R"(
    Read a model file.

    Args:
        file_path (str): Path to the model file.

    Example:
        >>> qy.QIRO().read("steel4.qmd")
)")
      .def("eval", stoppable(&qiro::QIRO::eval), py::arg("text"), R"(
    Read modeling instructions from a string and execute them.

    Args:
        text(str): Modeling instructions

    Example:
        >>> qy.QIRO().eval("var x >= 0; minimize cost: x;")
)")
      .def("setData", &qiro::QIRO::setData, py::arg("dataframe"), R"(
    Create corresponding param or set parameters for the model from a ``qiropy.DataFrame`` data table.

    Parameters:
        data (qiropy.DataFrame): Data table object.

    Example:
        >>> model.setData(frame)  # doctest: +SKIP
)")
      .def("setData", &setDataFromPandas, py::arg("dataframe"), R"(
    Create corresponding param or set parameters for the model from a ``pandas.DataFrame`` data table.

    Parameters:
        data (pandas.DataFrame): Data table object.

    Example:
        >>> model.setData(pandas_frame)  # doctest: +SKIP
)")
      .def("setOption", py::overload_cast<const qiro::IntOption&, int>(&qiro::QIRO::setOption),
           py::arg("option"), py::arg("value"), R"(
    Set an integer option for the model instance.

    Parameters:
        option (IntOption): Option to be set.
        value (int): Value for the option.

    Example:
        >>> model.setOption(qy.IntOption.SOLVER_OUTPUT, 0)
)")
      .def("setOption",
           py::overload_cast<const qiro::StrOption&, const std::string&>(&qiro::QIRO::setOption),
           py::arg("option"), py::arg("value"), R"(
    Set a string option for the model instance.

    Parameters:
        option (StrOption): Option to be set.
        value (str): Value for the option.

    Example:
        >>> model.setOption(qy.StrOption.MODEL_NAME, "diet_problem")
        >>> model.setOption(qy.StrOption.SOLVER, "pelmora")
        >>> model.setOption(qy.StrOption.SOLVER_OPTIONS, "num_threads= 2 print=0")
)")
      .def("write", &qiro::QIRO::write, py::arg("dir_path") = "", py::arg("format") = "nl", R"(
    Write the model file to the specified directory.

    Args:
        dir_path (str): Directory to write to(default is the current directory).

    Example:
        >>> model.write("model/")
)")
      .def("solve", stoppable(&qiro::QIRO::solve), R"(
    Invoke the solver to solve the model.

    Example:
        >>> model.solve()  # doctest: +SKIP
)")
      .def(
          "startCmd",
          [](const py::list& args) {
            std::vector<std::string> texts{"qiro"};
            for (std::string& text : argumentTexts(args)) texts.push_back(std::move(text));
            return runShell(static_cast<int>(texts.size()), texts);
          },
          R"(
    Execute the interactive command line.

    Args:
        args (list): Command line arguments.

    Returns:
        int: Return value.

    Example:
        >>> qy.QIRO.startCmd(["-h"])  # doctest: +SKIP
)")
      .def("display", &qiro::QIRO::display, py::arg("name") = "", R"(
    If no output name is specified, outputs the solutions of all models.
    If an output name is specified, outputs the information of the specified symbol.

    Args:
        name (str): Output name.

    Example:
        >>> model.display("rate")  # doctest: +SKIP
)");

  py::class_<QiroModel>(m, "QiroModel")
      .def(py::init<>())
      .def(
          "start_cmd",
          [](long count, const py::list& args) {
            std::vector<std::string> texts = argumentTexts(args);
            if (count < 1 || static_cast<unsigned long>(count) > texts.size()) {
              throw py::value_error("count " + std::to_string(count) + " does not fit a list of " +
                                    std::to_string(texts.size()) + " arguments");
            }
            for (const std::string& text : texts) std::cout << text << '\n' << std::flush;
            return runShell(static_cast<int>(count), texts);
          },
          R"(
    Execute the interactive command line, deprecated interface.

    Args:
        args (list): Command line arguments.

    Returns:
        int: Return value.

    Example:
        >>> qy.QiroModel.start_cmd(2, ["qiro", "-h"])  # doctest: +SKIP
)");
}

}  // namespace qiropy
