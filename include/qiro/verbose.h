#pragma once

#include "qiro/export.h"

// How talkative the library is. 0 when the library is loaded; nothing in the
// library changes it, only a host program. Above 0 numbered warnings are
// shown once per statement, above 2 always.
QIRO_EXPORT extern int verbose;
