// Registration steps of the entity handles; their classes are added by the
// steps themselves as they are built.

#include "Bindings.h"

namespace qiropy {

void bindVariable(pybind11::module_&) {}
void bindConstraint(pybind11::module_&) {}
void bindObjective(pybind11::module_&) {}

}  // namespace qiropy
