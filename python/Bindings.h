#pragma once
// The registration steps of the qiropy module, called by its entry in this
// order: each adds its classes and enumerations to the module and reports
// failure by throwing.

#include <pybind11/pybind11.h>

namespace qiropy {

void bindTuple(pybind11::module_& m);
void bindQiro(pybind11::module_& m);
void bindVariable(pybind11::module_& m);
void bindConstraint(pybind11::module_& m);
void bindObjective(pybind11::module_& m);
void bindDataFrame(pybind11::module_& m);
// Last: every call whose arguments fit none of a function's forms is
// refused naming the call, its forms and the kinds given.
void refuseWrongArgumentsInOwnWords(pybind11::module_& m);

}  // namespace qiropy
