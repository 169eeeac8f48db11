// Calls whose arguments fit none of a function's forms are refused in our
// own words, and objects made by Cls.__new__ without their native part are
// refused before any member reads them. Every function of the module's
// classes (methods, constructors, item access, properties, static methods)
// runs through one small entry of ours in front of the binding layer's
// own: it checks the objects given for a native part, calls the binding
// layer, and only when that found no form for the arguments does it name
// the call, the forms it takes and the kinds it was given. A call that fits
// takes the path it takes without this entry.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Bindings.h"
#include "Values.h"

namespace py = pybind11;

namespace {

// A type as a user names it: "int", "str", "numpy.int64", "qiropy.Tuple".
std::string kindOf(py::handle object) {
  py::handle type = reinterpret_cast<PyObject*>(Py_TYPE(object.ptr()));
  std::string name = py::str(type.attr("__qualname__"));
  std::string module = py::str(type.attr("__module__"));
  if (module == "builtins") return name;
  if (module.starts_with("qiropy")) module = "qiropy";
  return module + "." + name;
}

// The parameters of a form as formText shows them ("text: str"), the
// object itself left out of a method's.
std::vector<std::string> formParts(std::string signature, bool method) {
  static const std::regex kInner(R"(qiropy\.qiropy\.)");
  static const std::regex kNative(R"(qiro::(\w+))");
  signature = std::regex_replace(signature, kInner, "qiropy.");
  signature = std::regex_replace(signature, kNative, "qiropy.$1");
  const auto arrow = signature.rfind(" -> ");
  if (arrow != std::string::npos) signature.erase(arrow);
  if (!signature.empty() && signature.front() == '(' && signature.back() == ')')
    signature = signature.substr(1, signature.size() - 2);
  std::vector<std::string> parts;
  int depth = 0;
  bool quoted = false;  // in a default's text, "', '"
  std::string part;
  for (char c : signature) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == '[' || c == '(')) ++depth;
    if (!quoted && (c == ']' || c == ')')) --depth;
    if (c == ',' && depth == 0 && !quoted) {
      parts.push_back(part);
      part.clear();
      continue;
    }
    if (!(part.empty() && c == ' ')) part += c;
  }
  if (!part.empty()) parts.push_back(part);
  if (method && !parts.empty()) parts.erase(parts.begin());
  return parts;
}

// A form of the binding layer, "(self: qiropy.qiropy.QIRO, text: str) ->
// None", as a user reads it: "(text: str)", the object itself left out and
// the classes named by the module's name.
std::string formText(std::string signature, bool method) {
  std::string text = "(";
  for (const std::string& part : formParts(std::move(signature), method)) {
    if (text.size() > 1) text += ", ";
    text += part;
  }
  return text + ")";
}

struct Call {
  std::string label;       // "QIRO.eval()", "Tuple()", "Tuple[...]", "Variable.lb"
  bool setter = false;     // a property's setter: its form is its one value
  bool method = true;      // false for a static method: no object in front
  bool operation = false;  // comparisons and arithmetic: NotImplemented stays
  py::handle owner;        // the class
  std::string ownerName;   // "QIRO"
  // Whether the class's objects are made by calling it; else a model gives
  // them.
  bool madeDirectly = true;
};

// The calls of the guarded functions, by the capsule that holds each
// function's chain of forms (the function's own object).
std::unordered_map<PyObject*, Call>& calls() {
  static auto* table = new std::unordered_map<PyObject*, Call>();
  return *table;
}

// The binding layer's entry of every function, taken from the first one.
PyCFunctionWithKeywords bindingEntry = nullptr;

// The chain of forms behind function, or null when it is none of the
// binding layer's functions.
py::detail::function_record* recordOf(py::handle function) {
  if (!function || !PyCFunction_Check(function.ptr())) return nullptr;
  py::handle self = PyCFunction_GET_SELF(function.ptr());
  if (!self || !PyCapsule_CheckExact(self.ptr())) return nullptr;
  auto capsule = py::reinterpret_borrow<py::capsule>(self);
  if (!py::detail::is_function_record_capsule(capsule)) return nullptr;
  return capsule.get_pointer<py::detail::function_record>();
}

// The forms of a function as its refusal names them: "(text: str)" or
// "(a) or (b)"; for a setter its value's kind alone, "float".
std::string formsOf(const py::detail::function_record* first, const Call& call) {
  std::string text;
  for (auto* it = first; it != nullptr; it = it->next) {
    if (it->signature == nullptr) continue;
    std::string form = formText(it->signature, call.method);
    // A function kept on a class has a first parameter the binding layer
    // names self; it is no object of the class.
    if (!call.method && form.starts_with("(self: ")) form.replace(1, 4, "arg0");
    if (call.setter) {
      form = form.substr(1, form.size() - 2);
      if (const auto colon = form.find(": "); colon != std::string::npos) form.erase(0, colon + 2);
    }
    text += (text.empty() ? "" : " or ") + form;
  }
  return text;
}

// A parameter of a form, "size: int = 0": its name, its kind and whether
// it has a default.
struct Parameter {
  std::string name, kind;
  bool optional = false;
};

Parameter parameterOf(const std::string& part) {
  const std::size_t colon = part.find(": ");
  if (colon == std::string::npos) return {part, std::string(), false};
  const std::size_t equals = part.find(" = ", colon);
  return {part.substr(0, colon),
          part.substr(colon + 2, equals == std::string::npos ? std::string::npos : equals - colon - 2),
          equals != std::string::npos};
}

// The argument of each parameter of a form (null where a default stands),
// or nothing when the arguments given do not fit its kinds.
std::optional<std::vector<py::handle>> argumentsOf(const std::vector<Parameter>& parameters,
                                                   const py::tuple& given, std::size_t from,
                                                   const py::dict& named) {
  if (given.size() - from > parameters.size()) return std::nullopt;
  std::vector<py::handle> values;
  std::size_t used = 0;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& p = parameters[i];
    py::handle value;
    if (from + i < given.size()) {
      value = given[from + i];
    } else if (named.contains(p.name)) {
      value = named[py::str(p.name)];
      ++used;
    } else if (!p.optional) {
      return std::nullopt;
    }
    if (value) {
      const std::string was = kindOf(value);
      if (!(p.kind == was || p.kind == "object" || p.kind.starts_with(was + "[") ||
            (p.kind == "float" && was == "int")))
        return std::nullopt;
    }
    values.push_back(value);
  }
  if (used != named.size()) return std::nullopt;
  return values;
}

// When the arguments are of the kinds of a form and one of them was
// refused for its value all the same, ValueError saying what was wrong with
// it: a str that no UTF-8 text holds, an int beyond what an int of 32 bits
// holds (the module's integer parameters that are no positions).
void refuseValueOfItsKind(const Call& call, const py::detail::function_record* first,
                          const py::tuple& given, std::size_t from, const py::dict& named) {
  for (auto* it = first; it != nullptr; it = it->next) {
    if (it->signature == nullptr) continue;
    std::vector<Parameter> parameters;
    for (const std::string& part : formParts(it->signature, call.method))
      parameters.push_back(parameterOf(part));
    const std::optional<std::vector<py::handle>> values =
        argumentsOf(parameters, given, from, named);
    if (!values) continue;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const std::string& kind = parameters[i].kind;
      PyObject* value = (*values)[i].ptr();
      if (value == nullptr) continue;
      // A setter's one value needs no name.
      const std::string as = call.setter ? std::string() : " as " + parameters[i].name;
      if (kind == "str" && PyUnicode_Check(value)) {
        Py_ssize_t size = 0;
        if (PyUnicode_AsUTF8AndSize(value, &size) != nullptr) continue;
        PyErr_Clear();
        qiropy::refuseLoneSurrogate(value, "the text given to " + call.label + as, false);
      }
      if (kind == "int" && PyLong_Check(value) && !PyBool_Check(value)) {
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (n == -1 && PyErr_Occurred()) PyErr_Clear();
        if (overflow == 0 && n >= INT32_MIN && n <= INT32_MAX) continue;
        const bool negative = overflow < 0 || (overflow == 0 && n < 0);
        throw py::value_error("the integer " +
                              qiropy::integerText(py::str(value).cast<std::string>()) +
                              " given to " + call.label + as + " is too " +
                              (negative ? "small" : "large") +
                              ": it takes integers from -2147483648 to 2147483647");
      }
    }
  }
}

// TypeError naming the call, its forms and the kinds it was given; first,
// ValueError when the kinds fit and a value did not.
[[noreturn]] void refuse(const Call& call, const py::detail::function_record* first,
                         py::handle args, py::handle kwargs) {
  const auto given = py::reinterpret_borrow<py::tuple>(args);
  std::size_t from = 0;
  if (call.method) {
    if (given.empty() || !py::isinstance(given[0], call.owner))
      throw py::type_error(call.label + " belongs to " + call.ownerName +
                           " objects; it was called on " +
                           (given.empty() ? std::string("nothing") : kindOf(given[0])));
    from = 1;
  }
  refuseValueOfItsKind(call, first, given, from,
                       kwargs ? py::reinterpret_borrow<py::dict>(kwargs) : py::dict());
  std::string kinds;
  for (std::size_t i = from; i < given.size(); ++i) {
    if (!kinds.empty()) kinds += ", ";
    kinds += kindOf(given[i]);
  }
  if (kwargs)
    for (auto item : py::reinterpret_borrow<py::dict>(kwargs)) {
      if (!kinds.empty()) kinds += ", ";
      kinds += std::string(py::str(item.first)) + "=" + kindOf(item.second);
    }
  const std::string forms = formsOf(first, call);
  if (call.setter) throw py::type_error(call.label + " takes " + forms + "; it was given " + kinds);
  throw py::type_error(call.label + " takes " + forms + "; it was given " +
                       (kinds.empty() ? std::string("no arguments") : "(" + kinds + ")"));
}

// The tp_new of the binding layer's classes, which make their objects with
// their base's: one comparison sets every other object aside.
newfunc bindingNew = nullptr;

// An object of one of the binding layer's classes without its native part:
// made by Cls.__new__ and never initialised.
inline bool withoutNativePart(PyObject* object) {
  if (Py_TYPE(object)->tp_new != bindingNew) return false;
  auto* inst = reinterpret_cast<py::detail::instance*>(object);
  if (inst->simple_layout) return inst->simple_value_holder[0] == nullptr;
  for (auto vh : py::detail::values_and_holders(inst))
    if (vh.value_ptr() == nullptr) return true;
  return false;
}

// TypeError naming the object's class and how such objects are made.
PyObject* refuseWithoutNativePart(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  const std::string name = type->tp_name;
  const std::string shortName = name.substr(name.rfind('.') + 1);
  std::string how = "make one with qiropy." + shortName + "(...)";
  for (const auto& [capsule, call] : calls())
    if (call.owner.ptr() == reinterpret_cast<PyObject*>(type) && !call.madeDirectly) {
      how = "a model gives " + shortName + " objects";
      break;
    }
  const std::string text = "this " + shortName + " object has no native part: it was made by " +
                           shortName + ".__new__ without being initialised; " + how;
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return nullptr;
}

// Whether the error set is the binding layer's "NAME(): incompatible
// function arguments" (or constructor arguments) of this function.
bool noFormFitted(const py::detail::function_record* first) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  PyObject *type, *value, *trace;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  bool fitted = true;
  if (value != nullptr) {
    if (PyObject* text = PyObject_Str(value)) {
      const char* utf8 = PyUnicode_AsUTF8(text);
      const std::string prefix = std::string(first->name) + "(): incompatible ";
      if (utf8 != nullptr && std::string_view(utf8).starts_with(prefix)) fitted = false;
      Py_DECREF(text);
    }
    PyErr_Clear();
  }
  if (fitted) {
    PyErr_Restore(type, value, trace);
    return false;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(trace);
  return true;
}

// The entry in front of the binding layer's: from firstChecked on, every
// positional and keyword argument must have its native part (a constructor's
// object gets its part from the call).
template <Py_ssize_t firstChecked>
PyObject* guardedEntry(PyObject* capsule, PyObject* args, PyObject* kwargs) {
  PyObject* const* items = reinterpret_cast<PyTupleObject*>(args)->ob_item;
  const Py_ssize_t n = PyTuple_GET_SIZE(args);
  for (Py_ssize_t i = firstChecked; i < n; ++i)
    if (withoutNativePart(items[i])) [[unlikely]]
      return refuseWithoutNativePart(items[i]);
  if (kwargs != nullptr) {
    Py_ssize_t at = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &at, &key, &value))
      if (withoutNativePart(value)) return refuseWithoutNativePart(value);
  }
  PyObject* result = bindingEntry(capsule, args, kwargs);
  if (result != nullptr) return result;
  const auto found = calls().find(capsule);
  if (found == calls().end() || found->second.operation) return nullptr;
  auto* first = static_cast<py::detail::function_record*>(
      PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
  if (first == nullptr || !noFormFitted(first)) return nullptr;
  try {
    refuse(found->second, first, args, kwargs);
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const py::builtin_exception& e) {
    e.set_error();
  }
  return nullptr;
}

// Whether the first parameter of a form, "(self: qiropy.qiropy.QIRO, ...)",
// is an object of the class className.
bool takesObjectFirst(const char* signature, const std::string& className) {
  if (signature == nullptr) return false;
  const std::string_view text(signature);
  const std::size_t colon = text.find(": ");
  if (colon == std::string_view::npos) return false;
  const std::size_t end = text.find_first_of(",)", colon);
  return text.substr(colon + 2, end - colon - 2) == "qiropy.qiropy." + className;
}

void guard(py::handle cls, py::handle function, Call call) {
  py::detail::function_record* first = recordOf(function);
  if (first == nullptr) return;
  auto* object = reinterpret_cast<PyCFunctionObject*>(function.ptr());
  auto entry = reinterpret_cast<PyCFunctionWithKeywords>(
      reinterpret_cast<void (*)()>(object->m_ml->ml_meth));
  if (bindingEntry == nullptr) bindingEntry = entry;
  call.owner = cls;
  call.ownerName = py::str(cls.attr("__name__"));
  // A method whose first parameter is no object of the class (a function
  // kept on the class, such as QIRO.startCmd) is told as a function.
  call.method = first->is_method && takesObjectFirst(first->signature, call.ownerName);
  call.operation = call.operation || first->is_operator;
  calls()[PyCFunction_GET_SELF(function.ptr())] = std::move(call);
  if (entry != bindingEntry) return;  // guarded already
  const PyCFunctionWithKeywords guarded =
      first->is_constructor ? &guardedEntry<1> : &guardedEntry<0>;
  object->m_ml->ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(guarded));
}

// The function object of a class attribute: a method is held wrapped, a
// static method too.
py::handle functionOf(py::handle attribute) {
  if (PyInstanceMethod_Check(attribute.ptr())) return PyInstanceMethod_GET_FUNCTION(attribute.ptr());
  if (PyObject_TypeCheck(attribute.ptr(), &PyStaticMethod_Type))
    return py::getattr(attribute, "__func__", py::none());
  return attribute;
}

}  // namespace

namespace qiropy {

void refuseWrongArgumentsInOwnWords(py::module_& m) {
  bindingNew = reinterpret_cast<PyTypeObject*>(py::detail::get_internals().instance_base)->tp_new;
  for (auto item : py::reinterpret_borrow<py::dict>(m.attr("__dict__"))) {
    if (!PyType_Check(item.second.ptr())) continue;
    py::handle cls = item.second;
    const std::string className = py::str(item.first);
    // A class's own attributes (its __dict__ is a read-only view of them).
    auto own = py::reinterpret_borrow<py::dict>(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict);
    std::vector<std::pair<std::string, py::object>> members;
    for (auto member : own)
      members.emplace_back(py::str(member.first), py::reinterpret_borrow<py::object>(member.second));
    const bool madeDirectly = own.contains("__init__") && recordOf(functionOf(own["__init__"])) != nullptr;
    if (!madeDirectly) {
      // Objects the model hands out (variables, constraints, ...) are made
      // by it alone.
      py::cpp_function made(
          [className](py::handle, const py::args&, const py::kwargs&) {
            throw py::type_error(className +
                                 " objects are not made directly: a model gives them");
          },
          py::name("__init__"), py::is_method(cls), py::sibling(py::none()));
      py::setattr(cls, "__init__", made);
    }
    for (const auto& [name, value] : members) {
      if (PyObject_TypeCheck(value.ptr(), &PyProperty_Type)) {
        for (const char* part : {"fget", "fset"}) {
          py::object function = value.attr(part);
          if (function.is_none()) continue;
          Call call;
          call.label = className + "." + name;
          call.setter = std::string(part) == "fset";
          call.madeDirectly = madeDirectly;
          guard(cls, function, std::move(call));
        }
        continue;
      }
      // Comparisons and arithmetic answer NotImplemented to what they do
      // not take, so that Python tries the other operand: they keep that.
      static const std::set<std::string> kOperators = {
          "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__hash__",
          "__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__",
          "__truediv__", "__rtruediv__", "__neg__", "__and__", "__or__", "__xor__",
          "__rand__", "__ror__", "__rxor__", "__invert__", "__int__", "__index__"};
      std::string label = className;
      if (name == "__init__")
        label += "()";
      else if (name == "__getitem__" || name == "__setitem__")
        label += "[...]";
      else
        label += "." + name + "()";
      Call call;
      call.label = label;
      call.operation = kOperators.contains(name);
      call.madeDirectly = madeDirectly;
      guard(cls, functionOf(value), std::move(call));
    }
  }
}

}  // namespace qiropy
