// Registration steps of the entity handles and the data frames; their
// classes are added by the steps themselves as they are built.

#include "Bindings.h"

namespace qiropy {

void bindDataFrame(pybind11::module_&) {}

}  // namespace qiropy
