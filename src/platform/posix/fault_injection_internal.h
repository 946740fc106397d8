// Inside the host layer: every faultable function asks here first whether this call fails.
#pragma once

#include "fault_injection.h"

// Counts the call and tells whether an armed fault makes it fail.
bool hostCallFails(HostCall call);
