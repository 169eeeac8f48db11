#pragma once
#include "Core/Forward.h"

namespace core {

// Flattening evaluates a tensor expression graph into a term matrix of
// scalar terms over the element variables of the tensor variables. The
// results are new matrices: they share scalar variables with the graph,
// never its coefficient matrices or terms. An empty result means that
// something is not there yet (no monomials, an element variable not
// registered).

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
