#pragma once
// What the qiro program writes to a terminal: text of the user's (printed
// values, error messages and the source lines they show) may hold
// characters that change how the text around them is shown (bidi controls,
// characters without width, line and paragraph separators), which could
// make one name pass for another or reorder a message. On a terminal they
// are shown as U+FFFD, as the line editor shows them and the solver
// programs refuse to print them; every other byte is written as it is.
// Files and pipes get the bytes unchanged.
#include <string>
#include <string_view>

namespace core {

// The text with each such character replaced by U+FFFD. A sequence that
// ends the text unfinished is kept in pending and put before the next
// piece (the piece a stream writes may end inside a character).
std::string shownOnTerminal(std::string_view text, std::string& pending);

// Routes standard output and standard error, where each is a terminal,
// through shownOnTerminal: the C streams and the C++ streams over them
// alike, in the order they were written. Called once, before anything is
// written; does nothing for a stream that is no terminal.
void showTerminalTextSafely();

}  // namespace core
