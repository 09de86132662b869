// The engine's time raster, the calculation flags and the library's comparison tolerance.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/params.h"  // truncToInt32

namespace orv {

// Tolerance of every comparison in the library (the slew limit has its own, kSlewRateTolerance).
inline constexpr double kTol = 1e-9;
// The gradient raster that ramp times are forced onto.
inline constexpr double kGradRaster = 4e-6;

// a exceeds b: a > b by more than the tolerance.
inline bool exceeds(double a, double b)
{
    return a > b && std::fabs(a - b) > kTol;
}
// a lies below b by more than the tolerance.
inline bool below(double a, double b)
{
    return a < b && std::fabs(a - b) > kTol;
}
// a and b agree within the tolerance.
inline bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= kTol;
}
// |a| within the tolerance of zero.
inline bool nearlyZero(double a)
{
    return std::fabs(a) <= kTol;
}

// What a calculation solves for. 4..7 are 0..3 with the ramp time given as well.
enum CalcFlag : std::int32_t {
    MOMENT_FROM_DURATION_AMPLITUDE = 0,
    AMPLITUDE_FROM_MOMENT_DURATION = 1,
    DURATION_FROM_MOMENT_AMPLITUDE = 2,
    SHORTEST_DURATION_FROM_MOMENT = 3,
    MOMENT_FROM_DURATION_AMPLITUDE_RAMP = 4,
    AMPLITUDE_FROM_MOMENT_DURATION_RAMP = 5,
    DURATION_FROM_MOMENT_AMPLITUDE_RAMP = 6,
    SHORTEST_DURATION_FROM_MOMENT_RAMP = 7,
};

// The flag groups, by what a flag is given and what it solves for (flags outside 0..7 belong to
// no group).
inline constexpr bool validCalcFlag(std::int32_t f)
{
    return f >= 0 && f <= 7;
}
// 4..7: the ramp time is given as well.
inline constexpr bool givesRampTime(std::int32_t f)
{
    return f >= 4 && f <= 7;
}
// 0, 4: the moment from duration and amplitude.
inline constexpr bool solvesMoment(std::int32_t f)
{
    return f == 0 || f == 4;
}
// 1, 5: the amplitude from moment and duration.
inline constexpr bool solvesAmplitude(std::int32_t f)
{
    return f == 1 || f == 5;
}
// 2, 3, 6, 7: the duration from the moment (with the amplitude given, or the shortest).
inline constexpr bool solvesDuration(std::int32_t f)
{
    return validCalcFlag(f) && (f & 3) >= 2;
}
// 3, 7: the shortest duration that carries the moment.
inline constexpr bool solvesShortest(std::int32_t f)
{
    return f == 3 || f == 7;
}
// 0, 2, 4, 6: the amplitude is given.
inline constexpr bool givesAmplitude(std::int32_t f)
{
    return validCalcFlag(f) && (f & 1) == 0;
}
// 0, 1, 4, 5: the duration is given.
inline constexpr bool givesDuration(std::int32_t f)
{
    return validCalcFlag(f) && (f & 3) <= 1;
}
// 1, 2, 3, 5, 6, 7: the moment is given.
inline constexpr bool givesMoment(std::int32_t f)
{
    return validCalcFlag(f) && !solvesMoment(f);
}

// The library's rounding rule: a value on the raster stays (within 1e-9 of a step), anything
// else goes up to the next multiple of `step`; |v| <= 1e-9 gives 0, a negative v is returned as is.
// A step of zero (or a step/quotient that is not finite) returns v unchanged rather than NaN;
// callers that need a raster test treat such a step as failing it (see calcPrimitive).
double granularity(double value, double step);

// True when `value` is on the raster of `step` by the rule above (a zero or non-finite step fails).
bool onRaster(double value, double step);

// While a fixed ramp time (`trampfixed` > 1e-9) is in force, raise `t` to the system rise time
// and then to the fixed ramp time, each put on the 4 us raster. Never lowers `t`.
void forceRampTime(double& t);

// While a fixed ramp time is in force, turn calc flags 0..3 into 4..7; other values stay.
void adjustCalcFlag(std::int32_t& flag);

// Round a time up onto a 10 us raster (values within 1e-4 of a step of a multiple snap to it).
double limitResolution(double x);

}  // namespace orv
