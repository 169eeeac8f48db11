#pragma once
#include <cstdint>

#include "Core/Forward.h"

namespace core {

// Flattening evaluates a tensor expression graph into a term matrix of
// scalar terms over the element variables of the tensor variables. The
// results are new matrices: they share scalar variables with the graph,
// never its coefficient matrices or terms. An empty result means that
// something is not there yet (no monomials, an element variable not
// registered).

// Works out the extents flattening will give the expression from the shapes
// alone, before any element variable exists, and raises the ShapeError (or
// NotImplementedError) flattening would raise: extents that do not fit a
// product, a sum or an element-wise product. Parts whose shape is not known
// yet are not checked. Answers the number of cells flattening will give; 0
// when that is not known.
uint64_t checkFlattenShape(const NDExprPtr& expression);
// An upper bound, from the shapes and coefficient matrices alone, of what
// the absolute values of any flattened cell's constant and coefficients add
// up to (and of the definitions of the variables a function makes), so that
// no merged coefficient can overflow while it is finite and well below the
// largest number; infinity when a part is not known yet.
double flattenMagnitude(const NDExprPtr& expression);

// The sum of the monomials. Monomials of different shapes that are not
// one-cell constants raise ShapeError.
TermMatrixPtr flattenExpr(const NDExprPtr& expression);
// Coefficient, product of the factors and function of one monomial.
// Functions without a scalar form raise NotImplementedError.
TermMatrixPtr flattenMono(const NDMonoPtr& mono);
// The element variables of a declared variable, each 1.0 x the scalar
// variable registered under name + "@@" + its linear position; the
// flattened definition of an auxiliary variable.
TermMatrixPtr flattenVar(const NDVarPtr& var);

}  // namespace core
