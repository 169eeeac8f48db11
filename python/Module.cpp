// Entry of the qiropy module: the manual, the registration steps in their
// fixed order, and the attributes version and banner.

#include <pybind11/pybind11.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>

#include "Bindings.h"
#include "Values.h"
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

// Sets the Python error type with text, decoded as UTF-8 with replacement
// characters for bytes that are not (a model file in another encoding):
// the error itself always arrives.
void setError(PyObject* type, std::string_view text) {
  PyObject* message =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (message == nullptr) return;  // the decoder's own error (memory) is set
  PyErr_SetObject(type, message);
  Py_DECREF(message);
}

// Every native error as Python sees it. An error of the library of the
// kind RuntimeError is a RuntimeError carrying its message alone, so that
// the kind is said once; the library's other errors are RuntimeErrors
// carrying the kind's name, ": " and the message; the standard errors are
// mapped as the binding layer maps them (out_of_range: IndexError).
void translateErrors(std::exception_ptr raised) {
  try {
    if (raised) std::rethrow_exception(raised);
  } catch (const pybind11::error_already_set&) {
    throw;
  } catch (const pybind11::builtin_exception&) {
    throw;
  } catch (const qiropy::ModuleError& e) {
    setError(e.type(), e.what());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, "out of memory");
  } catch (const std::out_of_range& e) {
    setError(PyExc_IndexError, e.what());
  } catch (const std::overflow_error& e) {
    setError(PyExc_OverflowError, e.what());
  } catch (const std::invalid_argument& e) {
    setError(PyExc_ValueError, e.what());
  } catch (const std::domain_error& e) {
    setError(PyExc_ValueError, e.what());
  } catch (const std::length_error& e) {
    setError(PyExc_ValueError, e.what());
  } catch (const std::range_error& e) {
    setError(PyExc_ValueError, e.what());
  } catch (const std::exception& e) {
    constexpr std::string_view kKind = "RuntimeError: ";
    std::string_view text = e.what();
    if (text.starts_with(kKind)) text.remove_prefix(kKind.size());
    setError(PyExc_RuntimeError, text);
  }
}

}  // namespace

PYBIND11_MODULE(qiropy, m) {
  pybind11::register_local_exception_translator(translateErrors);
  m.doc() = kManual;
  qiropy::bindTuple(m);
  qiropy::bindQiro(m);
  qiropy::bindVariable(m);
  qiropy::bindConstraint(m);
  qiropy::bindObjective(m);
  qiropy::bindDataFrame(m);
  qiropy::refuseWrongArgumentsInOwnWords(m);
  m.attr("version") = "2.6.0";
  m.attr("banner") = qiro::QIRO::banner();
}
