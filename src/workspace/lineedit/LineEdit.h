#pragma once
// The line editor of the command shell: prompted reads with editing keys,
// history recall and Tab completion. Its state (history, completion
// callback, multi-line flag, history length) is kept for the whole process;
// at load the history is empty and there is no callback.
//
// Each read picks its mode:
//   1. standard input is not a terminal: a plain line, no prompt;
//   2. TERM is "dumb", "cons25" or "emacs" (any case), or the terminal
//      cannot be put in raw mode: the prompt as it is, then a plain line;
//   3. otherwise the line is edited in raw mode; the terminal's settings
//      are restored when the read returns, when it ends by an exception and
//      at exit.
// Plain reads take lines of any length and drop the line end (and a "\r"
// before it); they report a quit only when a signal breaks them off.
#include <cstddef>
#include <string>
#include <vector>

#include "workspace/lineedit/EditSession.h"

namespace lineedit {

// Reads one line, without its line end, into line. Answers true when the
// user quits (Ctrl-C, or Ctrl-D on an empty line); line is then empty.
// Raises std::bad_alloc when a line of input that is not a terminal
// cannot be held in memory.
bool readLine(const std::string& prompt, std::string& line);

// True when the last read found standard input at its end with nothing
// left to return (a last line without a line end is returned first).
bool atEndOfInput();

// True when the last read was a quit by Ctrl-C, or a plain read that a
// signal broke off (when the caller's handler lets reads be interrupted);
// the line typed so far is dropped, and such a plain read reports a quit.
bool interrupted();

// Adds a line to the history unless it equals the newest entry.
void addHistory(const std::string& line);

// Adds the lines of a history file; a file that is missing, cannot be read
// or is not a regular file adds nothing, silently. No call ever writes a
// history file.
void loadHistory(const std::string& path);

// Long lines wrap over several rows (on) or scroll within one (off, the
// start).
void setMultiLine(bool on);

// At most this many history entries; the oldest go first.
void setHistoryMaxLen(std::size_t maxLen);

void setCompletionCallback(CompletionCallback callback);

}  // namespace lineedit
