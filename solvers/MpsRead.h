#pragma once
// pelmora's reader of MPS files, in the free form qiro writes (names of any
// length without blanks, fields split at blanks) and the fixed form (fields
// in fixed columns, names with blanks, an empty set-name field).
//
// Sections: NAME, OBJSENSE (a section of its own, or "OBJSENSE MAX" on one
// line), ROWS, COLUMNS (with the integer markers INTORG/INTEND), RHS (the
// objective's right-hand side is minus its constant), RANGES, BOUNDS (UP,
// LO, FX, FR, MI, PL, BV, LI, UI), SOS (S1/S2 sets of weighted columns) and
// ENDATA. Every field is checked: an unknown section, row, column or bound
// type, a name given twice, a column whose lines are not together, a number
// that is not one (NaN included), an infinite coefficient, a set naming a
// column twice or a non-finite weight, a file without ENDATA, a byte that is
// not text (a control character other than a tab, or one outside UTF-8):
// each is refused with the number of its line. An empty set constrains nothing and
// is left out.
//
// Bounds whose lower end lies above the upper end are kept as the file
// leaves them: such a model is infeasible (emptyColumn names one), not
// unreadable.
//
// As usual for MPS files: the first N row is the objective and later N rows
// are left out; a column between the integer markers without BOUNDS lines
// is binary; an UP (or UI) bound below zero on a column whose lower bound no
// line gave leaves it without a lower bound; numbers of 1e30 and more in
// RHS, RANGES and BOUNDS are infinite (in a file qiro wrote only the largest
// double is, on the side it bounds: see kOwnMpsMark); only the first set name of RHS,
// RANGES and BOUNDS is read, lines of other sets are passed over.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "Problem.h"

namespace pelmora {

// Reads the text of an MPS file into p; on failure false, with the reason
// ("line N: ...") in error.
bool readMpsText(std::string_view text, Problem& p, std::string& error);

// Reads the file at path; on failure false, with "cannot read PATH: REASON"
// in error. With identity, what readFileText gives of the file read.
bool readMps(const std::string& path, Problem& p, std::string& error,
             struct stat* identity = nullptr);

// The first column whose bounds leave no value (lower above upper by more
// than settleBounds takes as rounding, a lower bound of +infinity or an
// upper one of -infinity); -1 when there is none.
int emptyColumn(const Problem& p);

}  // namespace pelmora
