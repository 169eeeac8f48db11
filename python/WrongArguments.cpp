// Calls whose arguments fit none of a function's forms are refused in our
// own words. Every method, constructor, item access and property setter of
// the module's classes gets one more form at the end of its list, which
// the binding layer tries only after all others failed with conversions
// allowed: it names the call, the forms it takes and the kinds it was
// given. A call that fits costs nothing more.

#include <pybind11/pybind11.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Bindings.h"

namespace py = pybind11;

namespace {

// The argument that takes any object, but only once conversions are
// allowed: in the binding layer's first pass (no conversions) the form is
// skipped, so a call another form takes by converting still reaches it.
struct AnyObjectOnceConverting {
  py::object value;
};

}  // namespace

namespace pybind11::detail {

template <>
struct type_caster<AnyObjectOnceConverting> {
  PYBIND11_TYPE_CASTER(AnyObjectOnceConverting, const_name("object"));
  bool load(handle src, bool convert) {
    if (!convert || !src) return false;
    value.value = reinterpret_borrow<object>(src);
    return true;
  }
  static handle cast(const AnyObjectOnceConverting&, return_value_policy, handle) {
    return none().release();
  }
};

}  // namespace pybind11::detail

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

// A form of the binding layer, "(self: qiropy.qiropy.QIRO, text: str) ->
// None", as a user reads it: "(text: str)", the object itself left out and
// the classes named by the module's name.
std::string formText(std::string signature, bool method) {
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
  std::string part;
  for (char c : signature) {
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(part);
      part.clear();
      continue;
    }
    if (!(part.empty() && c == ' ')) part += c;
  }
  if (!part.empty()) parts.push_back(part);
  std::string text = "(";
  for (std::size_t i = method ? 1 : 0; i < parts.size(); ++i) {
    if (text.size() > 1) text += ", ";
    text += parts[i];
  }
  return text + ")";
}

struct Call {
  std::string label;       // "QIRO.eval()", "Tuple()", "Tuple[...]", "Variable.lb"
  std::string forms;       // "(text: str)" or "(a) or (b)"
  bool setter = false;
  py::handle owner;        // the class
  std::string ownerName;   // "QIRO"
};

// The default of the added form's first argument: no argument was given.
py::handle notGiven() {
  static py::handle sentinel = py::capsule(new int(0), [](void* p) { delete static_cast<int*>(p); })
                                   .release();
  return sentinel;
}

[[noreturn]] void refuse(const Call& call, py::handle self, const py::object& first,
                         const py::args& given, const py::kwargs& named) {
  if (!py::isinstance(self, call.owner))
    throw py::type_error(call.label + " belongs to " + call.ownerName + " objects; it was called on " +
                         kindOf(self));
  std::string kinds;
  if (!first.is(notGiven())) kinds = kindOf(first);
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (!kinds.empty()) kinds += ", ";
    kinds += kindOf(given[i]);
  }
  for (auto item : named) {
    if (!kinds.empty()) kinds += ", ";
    kinds += std::string(py::str(item.first)) + "=" + kindOf(item.second);
  }
  if (call.setter)
    throw py::type_error(call.label + " takes " + call.forms + "; it was given " + kinds);
  throw py::type_error(call.label + " takes " + call.forms + "; it was given " +
                       (kinds.empty() ? std::string("no arguments") : "(" + kinds + ")"));
}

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

void addRefusal(py::handle cls, py::handle function, Call call) {
  py::detail::function_record* first = recordOf(function);
  if (first == nullptr || first->is_operator || !first->is_method) return;
  std::vector<std::string> forms;
  for (auto* it = first; it != nullptr; it = it->next)
    if (it->signature != nullptr) forms.push_back(formText(it->signature, true));
  if (call.setter) {
    // A setter's form is its one value: "float", not "(value: float)".
    for (auto& f : forms) {
      f = f.substr(1, f.size() - 2);
      if (const auto colon = f.find(": "); colon != std::string::npos) f.erase(0, colon + 2);
    }
  }
  for (std::size_t i = 0; i < forms.size(); ++i)
    call.forms += (i == 0 ? "" : " or ") + forms[i];

  // The docstring the forms gave stays as it was: the added form is no
  // form a user calls.
  auto* object = reinterpret_cast<PyCFunctionObject*>(function.ptr());
  const char* doc = object->m_ml->ml_doc;
  const std::string kept = doc != nullptr ? doc : "";
  const bool hadDoc = doc != nullptr;

  call.owner = cls;
  call.ownerName = py::str(cls.attr("__name__"));
  auto shared = std::make_shared<Call>(std::move(call));
  py::cpp_function(
      // The object itself takes no conversion, so the binding layer would
      // not try the form again with conversions: the first argument after
      // it does, and defaults to "none given".
      [shared](py::handle self, AnyObjectOnceConverting given1, const py::args& given,
               const py::kwargs& named) { refuse(*shared, self, given1.value, given, named); },
      py::name(first->name), py::is_method(cls), py::sibling(function),
      py::arg("_given") = py::reinterpret_borrow<py::object>(notGiven()));

  std::free(const_cast<char*>(object->m_ml->ml_doc));
  object->m_ml->ml_doc = hadDoc ? strdup(kept.c_str()) : nullptr;
}

// The function object of a class attribute: a method is held wrapped.
py::handle functionOf(py::handle attribute) {
  if (PyInstanceMethod_Check(attribute.ptr())) return PyInstanceMethod_GET_FUNCTION(attribute.ptr());
  return attribute;
}

}  // namespace

namespace qiropy {

void refuseWrongArgumentsInOwnWords(py::module_& m) {
  for (auto item : py::reinterpret_borrow<py::dict>(m.attr("__dict__"))) {
    if (!PyType_Check(item.second.ptr())) continue;
    py::handle cls = item.second;
    const std::string className = py::str(item.first);
    // A class's own attributes (its __dict__ is a read-only view of them).
    auto own = py::reinterpret_borrow<py::dict>(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict);
    std::vector<std::pair<std::string, py::object>> members;
    for (auto member : own)
      members.emplace_back(py::str(member.first), py::reinterpret_borrow<py::object>(member.second));
    if (!own.contains("__init__") || recordOf(functionOf(own["__init__"])) == nullptr) {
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
        py::object setter = value.attr("fset");
        if (!setter.is_none()) addRefusal(cls, setter, {className + "." + name, "", true});
        continue;
      }
      // Comparisons and arithmetic answer NotImplemented to what they do
      // not take, so that Python tries the other operand: they keep that.
      static const std::set<std::string> kOperators = {
          "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__", "__hash__",
          "__add__", "__radd__", "__sub__", "__rsub__", "__mul__", "__rmul__",
          "__truediv__", "__rtruediv__", "__neg__", "__and__", "__or__", "__xor__",
          "__rand__", "__ror__", "__rxor__", "__invert__", "__int__", "__index__"};
      if (kOperators.contains(name)) continue;
      std::string label = className;
      if (name == "__init__")
        label += "()";
      else if (name == "__getitem__" || name == "__setitem__")
        label += "[...]";
      else
        label += "." + name + "()";
      addRefusal(cls, functionOf(value), {label, "", false});
    }
  }
}

}  // namespace qiropy
