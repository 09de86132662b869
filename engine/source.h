// The library source name in the error reports of the gradient waveform engine (ORV_FAIL,
// ORV_REPORT). Included by this folder's sources only.
#pragma once

#include "base/error.h"

namespace orv {
constexpr const char* kSource = kSourceCommon;
}  // namespace orv
