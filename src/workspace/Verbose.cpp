/*
 * Defines the process-wide verbosity level, starting at 0, where limited messages stay silent.
 */
#include "qiro/verbose.h"

int verbose = 0;
