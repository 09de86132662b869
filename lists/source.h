// The library source name in the error reports of the gradient event lists (ORV_FAIL,
// ORV_REPORT); the output gradients' sources shadow it with kSourceAdditions. Included by this
// folder's sources only.
#pragma once

#include "base/error.h"

namespace orv {
constexpr const char* kSource = kSourceGradientLists;
}  // namespace orv
