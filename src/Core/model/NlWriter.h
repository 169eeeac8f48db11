#pragma once
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "Core/Forward.h"

namespace core {

class NlOut;

// Writes the store as an AMPL .nl file in text form.
//
// The whole model is checked before the first byte is written; a model the
// format cannot express raises and leaves the file untouched:
// - UnsupportedOperationError: a function kind without a .nl form (sgn,
//   sgnpow, min, max, or, and, count, numberof, indicator marks, unknown
//   codes), a constraint with an indicator, a constraint sense other than
//   1-4, special ordered sets, expressions too large when auxiliary
//   variables are written in place;
// - LogicError: an auxiliary variable without a defining term or defined
//   through itself (directly or by a cycle), a variable that is not one of
//   the store's;
// - RecursionError: definitions nested more than kMaxDefinitionDepth deep;
// - ValueError: a monomial without variables; a NaN bound, coefficient or
//   constant (see WrittenModel.h).
//
// Numbers are written by the number rule of NlOut::number, so that each one
// reads back as the double the store holds; binary columns with their bounds
// clipped to [0, 1] (columnBounds), as MPS and LP write them.
//
// A write leaves in the store: every non-auxiliary variable's nlClass, and
// its column as nlColumn and index; every constraint's nlClass, nlKind, and
// its row as nlRow and index; every objective's nlKind; the variable sets of
// nonlinear constraints and objectives (built afresh; linear ones keep none);
// the .nl variable mode. Writing the same store again gives the same file.
// Write errors of the stream are left on the stream for the caller.
void writeNl(ModelStore& store, std::FILE* file);

// Sorts the pairs by index and writes one line "index value" per pair, the
// value by the number rule.
void writeNlPairs(NlOut& out, std::vector<std::pair<int32_t, double>>& pairs);

}  // namespace core
