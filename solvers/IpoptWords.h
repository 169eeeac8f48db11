#pragma once
// Ipopt's options as words of the solver programs: which a word may name,
// and how one is handed to Ipopt.

#include <IpStdCInterface.h>

#include <string>

namespace pelmora {

// Hands one option to Ipopt, as an integer, a number or a text, whichever
// type the option has.
bool setIpoptOption(IpoptProblem p, const std::string& key, const std::string& value);

// Whether Ipopt has an option of that full name taking that value: 1 yes,
// 0 no such option, -1 an option that does not take that value, -2 an
// option refused here (it would change what is optimised, or read or write
// files).
int ipoptTakes(const std::string& key, const std::string& value);

// Whether the word asks MUMPS for an ordering that ends the program by a
// signal on a system with a dense row beside sparse ones: those of the
// ordering library it was built with (3 and 5) and its own choice (7),
// which takes them.
bool orderingFailsBesideDenseRows(const std::string& key, const std::string& value);

}  // namespace pelmora
