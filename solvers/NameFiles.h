#pragma once
// The files of names beside a model, STUB.col and STUB.row, which qiro
// writes before it runs a solver: one name a line, in the order of the
// model file's columns or rows. Messages name columns and rows by them.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// A name cut to at most 200 bytes, at the start of a character.
std::string_view shortened(std::string_view name);

// The names of the file at path, one a line, when that is a regular file of
// the user running the program (not a link, whatever it leads to; opened in
// the directory checked, openInDirectory), no larger than the names could
// make it, with exactly count lines, and not older than the model file read
// (model, as readFileText gave it: names qiro could not write again before
// this solve are those of an earlier model); empty otherwise. The file is
// opened once and no more read than its size when opened. A name that
// cannot be printed as it is (printableName) is left empty: the message
// says #N.
std::vector<std::string> namesBeside(const std::string& path, int count,
                                     const struct stat& model);

// The columns' and rows' names a model file gives them.
struct Names {
  std::vector<std::string> columns, rows;
};

}  // namespace pelmora
