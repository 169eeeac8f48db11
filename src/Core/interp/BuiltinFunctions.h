#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Forward.h"

namespace core {

// The built-in functions of the language, shared by every workspace of the
// process: one-argument functions (sin, log2, ...), two-argument functions
// (pow, atan2, hypot, fmod), matrix builders (zeros, ones, identity, normal,
// random) and the reserved names (tr, det, inv, relu, sum, norm) that only
// make the scanner read a name as a function name. Names are matched exactly
// (case matters). The tables are filled once, on first use, and never change
// afterwards, so lookups take no lock.

using UnaryFunction = double (*)(double);
using BinaryFunction = double (*)(double, double);
// The named parameters of a builder call: name -> text.
using BuilderParams = std::map<std::string, std::string>;
// A matrix builder: (extents, named parameters) -> a new numeric matrix with
// those extents (one cell for none), its values in storage order.
using MatrixBuilder = NumericMatrixPtr (*)(const std::vector<uint64_t>& sizes,
                                          const BuilderParams& params);

// Fills the tables when that has not happened yet; returns 1. Every lookup
// below calls it first.
int BuiltinFunctionRegistry();

// The function of that name in one table, or null.
UnaryFunction lookupUnaryFunction(std::string_view name);
BinaryFunction lookupBinaryFunction(std::string_view name);
MatrixBuilder lookupMatrixFunction(std::string_view name);

// Whether the name is a one- or two-argument function, a reserved name or a
// matrix builder: the scanner reads such a name as a function name.
bool isBuiltinFunction(std::string_view name);

// 0 when |x| < 1e-16, 1 when x > 0, otherwise -1 (NaN included).
double sgn(double x);

// The matrix builders. The cell count is checked against the largest
// array (ShapeError) before anything is allocated.
// All cells 0; the parameters are ignored.
NumericMatrixPtr makeZeros(const std::vector<uint64_t>& sizes, const BuilderParams& params);
// All cells 1; the parameters are ignored.
NumericMatrixPtr makeOnes(const std::vector<uint64_t>& sizes, const BuilderParams& params);
// The n x n identity; ShapeError "Error: identity() only support 2D matrix"
// unless there are two sizes, "Error: identity() only support squared
// matrix" when they differ.
NumericMatrixPtr makeIdentity(const std::vector<uint64_t>& sizes, const BuilderParams& params);
// Normally distributed cells: "mu" (mean, default 0), "sigma" (standard
// deviation, default 1, used as given), "seed" (a 32-bit integer >= 0; the
// same seed gives the same cells in every run). Other names are ignored.
// Numbers are read in the C locale's form, whatever the host's locale:
// leading blanks skipped, the longest number at the start taken, the rest
// ignored. Unreadable texts raise TypeError.
NumericMatrixPtr makeNormal(const std::vector<uint64_t>& sizes, const BuilderParams& params);
// Uniformly distributed cells in [l, u): "l" (default 0), "u" (default 1),
// "seed"; read as for makeNormal. l above u is used as given.
NumericMatrixPtr makeRandom(const std::vector<uint64_t>& sizes, const BuilderParams& params);

}  // namespace core
