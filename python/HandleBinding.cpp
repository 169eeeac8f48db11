#include "HandleBinding.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace qiropy {

namespace {

// The type text of the module's own Tuple class; a subclass of it has
// another text and is refused like any other object.
constexpr const char* kTupleType = "<class 'qiropy.qiropy.Tuple'>";

}  // namespace

qiro::Tuple tupleFromArgs(const py::args& args) {
  if (args.empty()) throw std::runtime_error("invalid number of indices");
  const py::handle first = args[0];
  if (py::str(py::type::handle_of(first)).cast<std::string>() == kTupleType)
    return first.cast<const qiro::Tuple&>();
  qiro::Tuple tuple(static_cast<uint64_t>(static_cast<int32_t>(args.size())));
  for (int32_t i = 0; i < static_cast<int32_t>(args.size()); ++i) {
    const py::handle item = args[static_cast<std::size_t>(i)];
    if (PyUnicode_Check(item.ptr()))
      tuple.set(i, item.cast<std::string>());
    else if (PyLong_Check(item.ptr()))
      tuple.set(i, static_cast<double>(item.cast<int64_t>()));
    else if (PyFloat_Check(item.ptr()))
      tuple.set(i, item.cast<double>());
    else
      throw std::runtime_error("not support type in Tuple");
  }
  return tuple;
}

}  // namespace qiropy
