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
  // The signal (SIGINT, SIGTERM or SIGHUP) the caller received while the
  // program ran, on which the program was stopped; 0 when none came.
  int stoppedOn = 0;
  // True when the program ended but another part of the process collected
  // its status first (a wait for any child), so how it ended is not known.
  bool statusLost = false;
  std::string reason;
  // The last line of what the program wrote on its standard error that
  // holds more than blanks (cut after 1000 characters); empty for none.
  std::string lastLine;

  bool succeeded() const noexcept { return started && exitStatus == 0 && stoppedOn == 0; }
};

// Runs the program at path (taken as it is, never searched for, never given
// to a shell) with the argument vector argv (argv[0] included) and waits for
// it to end. The caller's standard output and error (C stdio and iostreams)
// are flushed first. The program is ended (SIGKILL) when the thread that
// started it ends, which the thread does only with the whole process (it
// waits here for the program), so no program outlives a process that was
// killed. The program reads /dev/null as its standard input; its
// standard output is the caller's when showOutput is true and /dev/null
// otherwise; its standard error comes through a pipe, copied to the
// caller's standard error as it comes when showOutput is true, and its last
// line is kept (lastLine). It runs in a process group of its own, with the
// caller's signal mask and default dispositions for the signals below
// (those the caller ignores stay ignored).
//
// While it runs the caller blocks SIGCHLD on the waiting thread and keeps
// SIGCHLD at its default disposition for the process, so that neither an
// ignored SIGCHLD (whose children are reaped unseen) nor a handler that
// reaps any child takes the program's status; a status that is gone all
// the same is told by statusLost. It catches SIGINT, SIGTERM and SIGHUP
// (unless it ignores them): the first of them that comes is sent on to the
// program's process group, which gets SIGKILL when it has not ended a few
// seconds later, and runProgram returns once the program has ended, with
// stoppedOn set. The dispositions belong to the process: when threads run
// programs at once, the first program to start installs them and the last
// to end restores what the first found, each only while it is still the
// one installed here (a disposition the caller set in the meantime stays);
// a stop signal stops every program running when it comes. Then every stop
// signal that came meanwhile is raised again for the caller's own
// disposition, also one that came after its program had ended, so that
// none is lost: a caller that does not catch SIGTERM or SIGHUP ends as it
// would have, but only after its programs; a caller that handles SIGINT
// has its handler run, and SIGINT at its default ends the caller only when
// it stopped no program (the run that it stopped tells it). A child that
// the process forks meanwhile (on another thread) runs none of its
// programs: it starts with the dispositions the process had before them.
// When SIGCHLD is given back to a handler and a child of the process ended
// meanwhile, SIGCHLD is raised for the handler to see it; when it is given
// back as ignored, the children that ended meanwhile are reaped, as the
// system would have done.
//
// With a directory descriptor (directory >= 0), the program starts in that
// directory (entered by the descriptor before the program runs, so that
// whatever is renamed on the way to it meanwhile, the program works where
// the caller does); a relative path is then taken from the directory the
// caller is in.
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& argv,
                         bool showOutput, int directory = -1);

}  // namespace core
