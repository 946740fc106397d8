// ccsd publish --follow: the display profile kept up to date, through changes of the current
// descriptor and of the X server's monitors, and across restarts of the server.
#pragma once

#include "icc_profile.h"

namespace ccsd {

// Publishes on the X display `name` (null: $DISPLAY) at once and after every change until
// SIGTERM or SIGINT (exit status 0). Each connection is served by a child process of its
// own, which libX11 may end when the server goes away; while no server answers, a new one
// tries every second. The exit status of a failure to hear changes, which is reported.
int followChanges(const char *name, IccVersion version);

}  // namespace ccsd
