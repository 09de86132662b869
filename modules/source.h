// The library source name in the error reports of the sequence modules and the duty cycle
// (ORV_FAIL, ORV_REPORT). Included by this folder's sources only.
#pragma once

#include "base/error.h"

namespace orv {
constexpr const char* kSource = kSourceDutyCycle;
}  // namespace orv
