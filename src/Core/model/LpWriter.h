#pragma once
#include <cstdio>
#include <string>

#include "Core/Forward.h"

namespace core {

// Writes the store in the LP text format: the objective, the constraints
// (with "User Cuts" and "Lazy Constraints" sections for the constraints
// flagged so), bounds, general integers, binaries, special ordered sets and
// "End". Variable and constraint names go through cleanName with the name
// limit of format code 0. The header text, when not empty, is written first
// as it is.
//
// Refused before anything is written: more than one objective
// (IOWriteError), nonlinear parts (a nonlinear term, a record of an auxiliary
// variable or a quadratic term with one) and a row sense outside 1-4
// (UnsupportedOperationError naming the objective or constraint), and a name
// that is empty (IOWriteError). Quadratic parts are written in brackets, the
// objective's as "[ ... ] / 2" with doubled coefficients.
void writeLp(const ModelStore& store, std::FILE* file, int code, const std::string& header);

}  // namespace core
