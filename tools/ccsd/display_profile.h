// The current descriptor as an X server's display profile, and an X server's display profile
// as a descriptor's source (builds with libX11, libXrandr and Little CMS only).
#pragma once

#include <string>

#include "icc_profile.h"
#include "x11_display.h"

namespace ccsd {

// Publishes the current descriptor's profile on `display`. Without a current descriptor the
// profile is removed, so that readers take the display as uncharacterised; so it is when
// the current descriptor gives no profile (not an RGB one), which is a failure too. The exit
// status; a failure is reported.
int publishCurrentProfile(X11Display &display, IccVersion version);

// The profile that the root window of the X display `name` (null: $DISPLAY) holds, read as
// set --from-icc reads a file; *source names it for messages. False with the reason in
// *error.
bool readDisplayProfile(const char *name, IccRgb *icc, std::string *source, std::string *error);

}  // namespace ccsd
