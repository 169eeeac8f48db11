/*
 * Turns Python objects into the model's values and back. cellOf and tupleValue try a str first,
 * then an integer object through exactInteger, which wraps integerNumber and adds the 2^53
 * refusal, and only then realNumber. Texts go to UTF-8 and come back through surrogateescape, so a
 * text's bytes survive the round trip. Each Where callback is called only when a message is being
 * built.
 */
#include "Values.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace py = pybind11;

namespace qiropy {

std::string typeText(py::handle object) {
  return py::str(py::type::handle_of(object)).cast<std::string>();
}

std::string reprText(py::handle object) { return py::repr(object).cast<std::string>(); }

namespace {

// NumPy's bool scalar (numpy.bool, numpy.bool_ before NumPy 2), which has
// no __index__.
bool isNumpyBool(py::handle value) {
  // The type name is compared so that numpy never has to be imported.
  const char* name = Py_TYPE(value.ptr())->tp_name;
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

}  // namespace

std::string textOf(py::handle value, const Where& where) {
  PyObject* p = value.ptr();
  Py_ssize_t size = 0;
  // This fails for a str that holds any surrogate. The surrogateescape encoding below then turns
  // U+DC80 to U+DCFF back into bytes.
  if (const char* data = PyUnicode_AsUTF8AndSize(p, &size)) return std::string(data, size);
  PyErr_Clear();
  if (PyObject* bytes = PyUnicode_AsEncodedString(p, "utf-8", "surrogateescape")) {
    std::string text(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes));
    Py_DECREF(bytes);
    return text;
  }
  // Both encodings failed, so the str holds another lone surrogate, which refuseLoneSurrogate
  // locates and reports.
  PyErr_Clear();
  refuseLoneSurrogate(value, where(), true);
}

void refuseLoneSurrogate(py::handle text, const std::string& where, bool bytesEscaped) {
  PyObject* p = text.ptr();
  const Py_ssize_t length = PyUnicode_GetLength(p);
  Py_ssize_t at = 0;
  Py_UCS4 ch = 0;
  for (; at < length; ++at) {
    ch = PyUnicode_ReadChar(p, at);
    // Escaped bytes are skipped only with bytesEscaped, so the loop stops at the first surrogate
    // that no encoding accepts.
    if (ch >= 0xD800 && ch <= 0xDFFF && !(bytesEscaped && ch >= 0xDC80 && ch <= 0xDCFF)) break;
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  throw py::value_error(where + " holds the lone surrogate " + code + " at position " +
                        std::to_string(at) + ", which no UTF-8 text holds");
}

std::string integerText(const std::string& decimal) {
  constexpr std::size_t kShown = 40;
  if (decimal.size() <= kShown) return decimal;
  // A leading minus is not counted as a digit. A 50-character "-" followed by 49 digits shows its
  // first 20 characters and "... (49 digits)".
  const std::size_t digits = decimal.size() - (decimal.starts_with('-') ? 1 : 0);
  return decimal.substr(0, kShown / 2) + "... (" + std::to_string(digits) + " digits)";
}

void refuseBeyondExact(const std::string& integer, const std::string& where) {
  throw py::value_error(where + " holds the integer " + integerText(integer) +
                        ", beyond 2^53 (9007199254740992) in magnitude: the model's numbers "
                        "hold integers exactly only up to that");
}

std::optional<double> integerNumber(py::handle value, std::string& beyond) {
  PyObject* p = value.ptr();
  beyond.clear();
  // Python's bool is a subclass of int, so it is caught here first. NumPy's bool lacks __index__
  // and would otherwise fall through to the check below.
  if (PyBool_Check(p)) return p == Py_True ? 1.0 : 0.0;
  if (isNumpyBool(value)) return PyObject_IsTrue(p) ? 1.0 : 0.0;
  // Objects without __index__ yield nothing, so that realNumber can still try them.
  if (PyFloat_Check(p) || PyUnicode_Check(p) || (!PyLong_Check(p) && !PyIndex_Check(p)))
    return std::nullopt;
  const py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(p));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // A result of -1 is ambiguous: only a pending error marks a failed conversion.
  if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
  // An overflow covers everything beyond long long. For example, 2^53+1 = 9007199254740993 keeps
  // its decimal text in beyond and yields 0.
  if (overflow != 0 || n > (1LL << 53) || n < -(1LL << 53)) {
    beyond = py::str(number).cast<std::string>();
    return 0.0;
  }
  return static_cast<double>(n);
}

std::optional<double> exactInteger(py::handle value, const Where& where) {
  std::string beyond;
  const std::optional<double> n = integerNumber(value, beyond);
  if (!beyond.empty()) refuseBeyondExact(beyond, where());
  return n;
}

void raiseValueRefusal(const std::exception& e) {
  constexpr std::string_view kKind = "ValueError: ";
  const std::string_view text = e.what();
  // The bare throw rethrows the exception being handled, so this must run inside a catch. A
  // ModuleError passes unchanged. "ValueError: NaN" becomes a ModuleError of ValueError carrying
  // "NaN".
  if (dynamic_cast<const ModuleError*>(&e) != nullptr || !text.starts_with(kKind)) throw;
  throw ModuleError(PyExc_ValueError, std::string(text.substr(kKind.size())));
}

double numberFor(const Number& n, const char* member) {
  if (!n.beyond.empty()) refuseBeyondExact(n.beyond, std::string("the value given to ") + member);
  return n.value;
}

std::optional<double> realNumber(py::handle value) {
  PyObject* p = value.ptr();
  if (PyFloat_Check(p)) return PyFloat_AS_DOUBLE(p);
  if (PyUnicode_Check(p) || Py_TYPE(p)->tp_as_number == nullptr ||
      Py_TYPE(p)->tp_as_number->nb_float == nullptr)
    return std::nullopt;
  const double d = PyFloat_AsDouble(p);
  // -1.0 can be a real value, so the pending error decides. Errors other than TypeError propagate.
  if (d == -1.0 && PyErr_Occurred()) {
    // A kind that refuses the conversion (a date) is no number.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    return std::nullopt;
  }
  return d;
}

std::optional<qiro::DataElem> cellOf(py::handle value, const Where& where) {
  if (PyUnicode_Check(value.ptr())) return qiro::DataElem(textOf(value, where));
  // Integers are tried before realNumber, because converting an int to float would round one
  // beyond 2^53 instead of refusing it.
  if (const std::optional<double> n = exactInteger(value, where)) return qiro::DataElem(*n);
  if (const std::optional<double> x = realNumber(value)) return qiro::DataElem(*x);
  return std::nullopt;
}

qiro::Tuple::Value tupleValue(py::handle value, const Where& where) {
  PyObject* p = value.ptr();
  if (PyUnicode_Check(p)) return textOf(value, where);
  // Bytes are kept as they are, without any UTF-8 check.
  if (PyBytes_Check(p)) return std::string(PyBytes_AS_STRING(p), PyBytes_GET_SIZE(p));
  if (PyByteArray_Check(p)) return std::string(PyByteArray_AS_STRING(p), PyByteArray_GET_SIZE(p));
  if (const std::optional<double> n = exactInteger(value, where)) {
    // Integers in int32 range take the int32 alternative. 3000000000 stays a double.
    if (*n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int32_t>(*n);
    return *n;
  }
  if (const std::optional<double> x = realNumber(value)) {
    if (std::isnan(*x))
      throw py::value_error(where() + " is NaN, which equals no index: an index holds numbers and "
                            "texts");
    return *x;
  }
  throw py::type_error(where() + " is " + reprText(value) + " of " + typeText(value) +
                       ": an index holds numbers and texts");
}

py::object tupleItem(const qiro::Tuple::Value& value) {
  switch (value.index()) {
    case 0: return py::int_(std::get<0>(value));
    case 1: {
      const double d = std::get<1>(value);
      // An integral double within 2^53 goes back as an int, so 3000000000 stored as a double
      // returns as the int 3000000000.
      if (std::trunc(d) == d && std::fabs(d) <= kExactIntegers)
        return py::int_(static_cast<long long>(d));
      return py::float_(d);
    }
    default: {
      const std::string& text = std::get<2>(value);
      // surrogateescape maps each byte that is not UTF-8 to U+DC80 and up, which textOf turns back
      // into the same byte.
      PyObject* str = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                           "surrogateescape");
      if (str == nullptr) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(str);
    }
  }
}

}  // namespace qiropy
