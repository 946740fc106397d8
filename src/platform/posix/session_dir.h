// Inside the host layer: the per-user session directory that registered message numbers
// and broadcast listeners share between processes.
#pragma once

#include <string>

// The session directory, created private (0700) when missing; empty when it cannot be made
// or is not a private directory of this user.
std::string hostSessionDirectory();
