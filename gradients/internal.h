// Helpers shared by the gradient kinds' calculations (not part of the library's interface).
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/raster.h"
#include "sequence/base/error.h"

namespace orv::kinds {

inline constexpr const char* kSource = "orvCommon";

// Stores `code` in the record and reports it under the function name given (the twins and the
// shared steps report under the calculation's own name, not a helper's).
template <typename Record>
inline void fail(Record& r, std::int32_t code, const char* function, long line) {
    r.error = code;
    displayError(code, kSource, function, line);
}

// "negative": below 0 by more than the tolerance. "zero": magnitude at most the tolerance.
inline bool isNegative(double v) { return v < -kTol; }
inline bool isZero(double v) { return std::fabs(v) <= kTol; }
// Not above the tolerance (negative or zero); a NaN counts as not above it.
inline bool notPositive(double v) { return !(v > kTol); }
// Off the raster of `step` by the library's rule (the value differs from its rounded value).
inline bool offRaster(double v, double step) { return std::fabs(v - granularity(v, step)) > kTol; }

}  // namespace orv::kinds
