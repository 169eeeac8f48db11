#include "HandleBinding.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Values.h"
#include "qiro/constraint.h"
#include "qiro/objective.h"
#include "qiro/variable.h"

namespace py = pybind11;

namespace qiropy {

namespace {

// The type text of the module's own Tuple class; a subclass of it has
// another text and is refused like any other object.
constexpr const char* kTupleType = "<class 'qiropy.qiropy.Tuple'>";

// The tuple of the elements items, each converted as one key element.
qiro::Tuple tupleOfItems(const py::sequence& items) {
  qiro::Tuple tuple(static_cast<uint64_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Where where = [i] { return "element " + std::to_string(i) + " of the key"; };
    tuple.set(static_cast<int>(i), tupleValue(items[i], where));
  }
  return tuple;
}

}  // namespace

qiro::Tuple tupleFromArgs(const py::args& args) {
  if (args.empty())
    throw py::type_error("find needs the key of the instance: its elements, a tuple or a Tuple");
  const py::handle first = args[0];
  if (typeText(first) == kTupleType) return first.cast<const qiro::Tuple&>();
  if (args.size() == 1 && PyTuple_Check(first.ptr()))
    return tupleOfItems(py::reinterpret_borrow<py::tuple>(first));
  return tupleOfItems(args);
}

template <class Handle>
Handle findInstance(const Handle& handle, const py::args& args) {
  const qiro::Tuple key = tupleFromArgs(args);
  try {
    return handle.get(key);
  } catch (const std::exception& e) {
    // The library's IndexError ("x has no instance with the index [7]") is
    // Python's.
    constexpr std::string_view kKind = "IndexError: ";
    const std::string_view text = e.what();
    if (!text.starts_with(kKind)) throw;
    throw ModuleError(PyExc_IndexError, std::string(text.substr(kKind.size())));
  }
}

template qiro::Constraint findInstance(const qiro::Constraint&, const py::args&);
template qiro::Objective findInstance(const qiro::Objective&, const py::args&);
template qiro::Variable findInstance(const qiro::Variable&, const py::args&);

}  // namespace qiropy
