#pragma once
#include <cstdio>
#include <string>

#include "Core/Forward.h"
#include "Core/model/MpsWriter.h"

namespace core {

// Writes the store in the LP text format: the objective, the constraints
// (with "User Cuts" and "Lazy Constraints" sections for the constraints
// flagged so), bounds, general integers, binaries, special ordered sets and
// "End". Variable and constraint names go through cleanName with the name
// limit of format code 0, which tells report (when given) of every name
// whose characters it replaced. The header text, when not empty, is written
// first as it is.
//
// Refused before anything is written: more than one objective
// (IOWriteError), nonlinear parts (a nonlinear term, a record of an auxiliary
// variable or a quadratic term with one) and a row sense outside 1-4
// (UnsupportedOperationError naming the objective or constraint), NaN
// numbers (ValueError, see WrittenModel.h) and a name that is empty
// (IOWriteError). Quadratic parts are written in brackets, the objective's as
// "[ ... ] / 2" with doubled coefficients.
//
// Every file is one that the LP readers take: the objective's label is
// cleaned like the other names; an empty objective, a missing one (written
// as "Minimize") and an empty row hold the item "+0 x" of the first column
// (of a column "zero" fixed at 0 when the model has none); an empty
// "Subject to" section holds the row "+0 x >= 0". A constant of the
// objective is the coefficient of the column "_const@1", fixed at 1 in the
// bounds (no name written for a model's column holds a single "@"). Rows
// without body are written when their bounds exclude 0 (isWrittenRow).
// Integer columns are listed under "General" also when fixed; binary
// columns as columnBounds gives them.
void writeLp(const ModelStore& store, std::FILE* file, int code, const std::string& header,
             const NameChangeReport* report = nullptr);

}  // namespace core
