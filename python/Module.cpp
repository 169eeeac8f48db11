// Entry of the qiropy module: the manual, the registration steps in their
// fixed order, and the attributes version and banner.

#include <pybind11/pybind11.h>

#include <exception>
#include <string_view>

#include "Bindings.h"
#include "qiro/qiro.h"

namespace {

const char* const kManual = R"(
    Python API Reference Manual
    ----------------------------

    The Python API consists of the following modules:

        Constraint: Used to manage constraints
        DataFrame: Used for the creation and processing of sets and parameter data
        QIRO: Used to initiate and manage QIRO instances
        Objective: Used to manage objective functions
        Tuple: Used to represent indexes
        Variable: Used to manage decision variables

    Each interface has its own documentation and examples, which the ``help``
    function also shows. Run the statements below before the examples of the
    other docstrings: they write the model file steel4.qmd and read it.

    Example:
        >>> model_text = '''
        ... set PROD := {"bands", "coils", "plate"};
        ... set STAGE := {"reheat", "roll"};
        ... set D := {"profit", "commit", "market"};
        ... param rate[PROD, STAGE] := | "reheat", "roll" |
        ...                            | "bands" | 200, 200 |
        ...                            | "coils" | 200, 140 |
        ...                            | "plate" | 200, 160 |;
        ... param data[PROD, D] := | "profit", "commit", "market" |
        ...                        | "bands" | 25, 1000, 6000 |
        ...                        | "coils" | 30, 500, 4000 |
        ...                        | "plate" | 29, 750, 3500 |;
        ... param avail[STAGE] := <"reheat"> 35, <"roll"> 40;
        ... var Make[p in PROD] >= data[p, "commit"] <= data[p, "market"];
        ... maximize Total_Profit: sum {p in PROD} data[p, "profit"] * Make[p];
        ... subto Time {s in STAGE}: sum {p in PROD} 1 / rate[p, s] * Make[p] <= avail[s];
        ... '''
        >>> with open("steel4.qmd", "w") as f:
        ...     _ = f.write(model_text)
        >>> import qiropy as qy
        >>> model = qy.QIRO()
        >>> model.read("steel4.qmd")
)";

// An error of the library of the kind RuntimeError reaches Python as a
// RuntimeError carrying its message alone, so that the kind is said once;
// every other error keeps the binding layer's translation (a RuntimeError
// carrying the kind's name, ": " and the message for the library's own).
void translateRuntimeErrors(std::exception_ptr raised) {
  try {
    if (raised) std::rethrow_exception(raised);
  } catch (const pybind11::error_already_set&) {
    throw;
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const std::exception& e) {
    constexpr std::string_view kKind = "RuntimeError: ";
    const std::string_view text = e.what();
    if (text.substr(0, kKind.size()) != kKind) throw;
    PyErr_SetString(PyExc_RuntimeError, text.substr(kKind.size()).data());
  }
}

}  // namespace

PYBIND11_MODULE(qiropy, m) {
  pybind11::register_local_exception_translator(translateRuntimeErrors);
  m.doc() = kManual;
  qiropy::bindTuple(m);
  qiropy::bindQiro(m);
  qiropy::bindVariable(m);
  qiropy::bindConstraint(m);
  qiropy::bindObjective(m);
  qiropy::bindDataFrame(m);
  m.attr("version") = "2.6.0";
  m.attr("banner") = qiro::QIRO::banner();
}
