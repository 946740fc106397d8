// The middle step of a set: the record built from what the request or a profile gives.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32api.h"
#include "set_request.h"
#ifdef HUEREG_HAVE_LCMS
#include "icc_profile.h"
#endif

namespace ccsd {

// The builders' result (below 0: a failure) and the record in *record: the exponent form,
// or three tables of the request's samples.
int32_t buildRequestedRecord(const SetRequest &request, HGLOBAL *record);

#ifdef HUEREG_HAVE_LCMS
// The same of what a profile gives: its exponents, else its tables.
int32_t buildProfileRecord(const IccRgb &icc, HGLOBAL *record);
#endif

// Reports a builder's failure on chromaticities that passed descriptorProblem; `origin`
// names where they come from.
int buildFailure(int32_t result, const std::string &origin);

}  // namespace ccsd
