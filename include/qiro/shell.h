#pragma once
// The command shell and the library's banner.

#include <string>

#include "qiro/export.h"

// Runs the command shell with a program's command line (argv[0] is the
// program name) and a workspace of its own; returns the shell's status.
QIRO_EXPORT int interactive(int argc, char** argv);

// "Pelmora Vek", the version and the build of the library, on one line
// without a line end.
QIRO_EXPORT std::string qiro_banner();
