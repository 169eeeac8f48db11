#pragma once
#include <string>
#include <vector>

namespace core {

// How a program started by runProgram ended.
struct ProgramResult {
  // False when the program could not be started; reason then says why.
  bool started = false;
  // The exit status of a program that exited; -1 when it did not.
  int exitStatus = -1;
  // The signal that ended it; 0 when none did.
  int signal = 0;
  std::string reason;

  bool succeeded() const noexcept { return started && exitStatus == 0; }
};

// Runs the program at path (taken as it is, never searched for, never given
// to a shell) with the argument vector argv (argv[0] included) and waits for
// it to end. The caller's standard output and error (C stdio and iostreams)
// are flushed first. The program reads /dev/null as its standard input; its
// standard output and error are the caller's when showOutput is true and
// /dev/null otherwise. While it runs the caller ignores SIGINT and SIGQUIT
// and blocks SIGCHLD, as system() does; the program starts with the caller's
// signal mask and with the dispositions the caller had for SIGINT and SIGQUIT
// before (the default unless the caller ignored them).
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& argv,
                         bool showOutput);

}  // namespace core
