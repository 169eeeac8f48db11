#pragma once
// Python values as the model's values: integers of any kind the model's
// numbers hold exactly, floats and texts, each refused in our own words
// naming where it was given.

#include <pybind11/pybind11.h>

#include <functional>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "qiro/tuple.h"
#include "qiro/types.h"

namespace qiropy {

// An error of the module whose text may hold the library's own texts
// (names read from a model file), which need not be UTF-8: raised as the
// Python exception type, its text decoded with replacement characters
// (the module's exception translator does this for every error).
class ModuleError : public std::exception {
 public:
  ModuleError(PyObject* type, std::string text) : type_(type), text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  PyObject* type() const noexcept { return type_; }

 private:
  PyObject* type_;
  std::string text_;
};

// The largest magnitude up to which a double holds every integer: 2^53.
constexpr double kExactIntegers = 9007199254740992.0;

// The type of object as Python prints it, "<class 'int'>".
std::string typeText(pybind11::handle object);
// repr() of object.
std::string reprText(pybind11::handle object);

// Where a value was given, as the messages about it say it ("column 'v'
// in row 3"); made only when a message needs it.
using Where = std::function<std::string()>;

// The text of a str as UTF-8. Characters that stand for bytes which were
// not UTF-8 (U+DC80 to U+DCFF, as a text given back by the module holds
// them) become those bytes again; ValueError naming where and the position
// for any other lone surrogate, which no UTF-8 text holds.
std::string textOf(pybind11::handle value, const Where& where);

// ValueError "WHERE holds the lone surrogate U+D800 at position 3, which no
// UTF-8 text holds" for the first lone surrogate of a str that has one;
// with bytesEscaped, U+DC80 to U+DCFF (bytes, as textOf takes them) are
// passed over.
[[noreturn]] void refuseLoneSurrogate(pybind11::handle text, const std::string& where,
                                      bool bytesEscaped);

// The decimal text of an integer for a message; one of hundreds of digits
// is told by its first digits and its length.
std::string integerText(const std::string& decimal);

// ValueError: where holds the integer (its decimal text), beyond 2^53.
[[noreturn]] void refuseBeyondExact(const std::string& integer, const std::string& where);

// The number of an integer object: an int, a bool, a NumPy integer or a
// NumPy bool; nothing for an object of another kind. ValueError naming
// where (such as "column 'v' in row 3") and the limit when its magnitude
// is beyond 2^53, where the model's numbers no longer hold every integer.
std::optional<double> exactInteger(pybind11::handle value, const Where& where);

// The number of an integer object as exactInteger takes it, without the
// refusal: the decimal text of one beyond 2^53 goes to beyond instead (the
// number is then 0).
std::optional<double> integerNumber(pybind11::handle value, std::string& beyond);

// A number given to a member of a handle (a variable's value, bounds,
// start value, fixing point): an integer object or a float (or an object
// that converts to one). An integer beyond 2^53 keeps its text, for the
// member to refuse naming itself (numberFor).
struct Number {
  double value = 0;
  std::string beyond;
};
// The value of n, or ValueError naming member ("Variable.lb") when it is
// an integer beyond 2^53.
double numberFor(const Number& n, const char* member);

// In a handler of e: ValueError with e's message when e is of the kind
// ValueError, else e again.
[[noreturn]] void raiseValueRefusal(const std::exception& e);

// Calls a member that sets a value; the library's refusal of the value (an
// error of the kind ValueError: NaN, an infinity where none is taken) is
// raised as Python's ValueError carrying the message, as the module's own
// refusals of values are. Any other error goes on as it was.
template <class Call>
decltype(auto) refusingAsValueError(Call&& call) {
  try {
    return call();
  } catch (const std::exception& e) {
    raiseValueRefusal(e);
  }
}

// The number of a float or of an object that converts to one (a NumPy
// float); nothing for an object of another kind or one that refuses the
// conversion (a date). A str is never one.
std::optional<double> realNumber(pybind11::handle value);

// A cell of a data frame: a str its UTF-8 text; an integer (exactInteger)
// or a float a number. Nothing for any other object.
std::optional<qiro::DataElem> cellOf(pybind11::handle value, const Where& where);

// A value of an index Tuple: a str (or bytes, taken as they are), an
// integer (as int32 when it fits) or a float; TypeError naming where for
// any other object, ValueError for an integer beyond 2^53 and for NaN,
// which equals no index.
qiro::Tuple::Value tupleValue(pybind11::handle value, const Where& where);

// A Tuple value back in Python: a number that is an integer of at most
// 2^53 in magnitude as an int, any other as a float; a text as a str, each
// byte that is not UTF-8 as the character U+DC80 + byte - 0x80, so that
// the str finds the same index again.
pybind11::object tupleItem(const qiro::Tuple::Value& value);

}  // namespace qiropy

namespace pybind11::detail {

// Tuple values cross as Python ints, floats and strs (tupleValue and
// tupleItem), so that integers up to 2^53 stay integers and every refusal
// is the module's own.
template <>
struct type_caster<qiro::Tuple::Value> {
  PYBIND11_TYPE_CASTER(qiro::Tuple::Value, const_name("Union[int, float, str]"));

  bool load(handle src, bool) {
    value = qiropy::tupleValue(src, [] { return std::string("a Tuple value"); });
    return true;
  }
  static handle cast(const qiro::Tuple::Value& v, return_value_policy, handle) {
    return qiropy::tupleItem(v).release();
  }
};

// A Number crosses from any integer object or float; any other object fits
// no form of the member, which is then refused naming the kinds it takes.
template <>
struct type_caster<qiropy::Number> {
  PYBIND11_TYPE_CASTER(qiropy::Number, const_name("float"));

  bool load(handle src, bool) {
    if (std::optional<double> n = qiropy::integerNumber(src, value.beyond)) {
      value.value = *n;
      return true;
    }
    value.beyond.clear();
    if (std::optional<double> x = qiropy::realNumber(src)) {
      value.value = *x;
      return true;
    }
    return false;
  }
  static handle cast(const qiropy::Number& n, return_value_policy, handle) {
    return PyFloat_FromDouble(n.value);
  }
};

}  // namespace pybind11::detail
