#pragma once
// The entry of the qiro program, exported for it alone: the command shell
// of interactive(), for a process that ends when the shell returns.

#include "qiro/export.h"

QIRO_EXPORT int qiroProgram(int argc, char** argv);
