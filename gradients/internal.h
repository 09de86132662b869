// Helpers shared by the gradient kinds' calculations, not part of the library's interface.
// Included by this folder's sources only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "engine/butterfly.h"
#include "engine/calc_generic.h"
#include "engine/checks.h"
#include "engine/generic.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "host/host.h"

namespace orv::kinds {

// "negative": below 0 by more than the tolerance.
inline bool isNegative(double v)
{
    return below(v, 0.0);
}
// Not above the tolerance (negative or zero); a NaN counts as not above it.
inline bool notPositive(double v)
{
    return !exceeds(v, 0.0);
}
// Off the raster of `step` by the library's rule (the value differs from its rounded value).
// Unlike !onRaster it passes every value on a zero step: the resolution has a check of its own,
// in some kinds after this one.
inline bool offRaster(double v, double step)
{
    return std::fabs(v - granularity(v, step)) > kTol;
}

// The request tests that the kinds share (their records name these fields alike). The maximum
// amplitude must be positive and within the system's.
template <typename Record>
bool maxGradInvalid(const Record& g)
{
    return notPositive(g.maxGrad) || exceeds(g.maxGrad, host::gmax);
}
template <typename Record>
bool resolutionInvalid(const Record& g)
{
    return notPositive(g.resolution);
}
template <typename Record>
bool durationNegative(const Record& g)
{
    return isNegative(g.duration);
}
template <typename Record>
bool rampNegative(const Record& g)
{
    return isNegative(g.tramp);
}
template <typename Record>
bool padNegative(const Record& g)
{
    return isNegative(g.padFront) || isNegative(g.padBack);
}
template <typename Record>
bool gaussRamp(const Record& g)
{
    return g.rampShape == FUNCTION_GAUSS;
}

// The shortest ramp from 0 to `level` at `slewRate`: linear, or sine (pi/2 longer).
inline double shortestRampTime(double level, double slewRate, std::int32_t rampShape)
{
    if (rampShape == FUNCTION_SINE) return std::numbers::pi * level / (2.0 * slewRate);
    return level / slewRate;
}

// Display levels 1 to 3 print the kind's dump.
inline bool printsDump()
{
    return orvdisplay >= 1 && orvdisplay <= 3;
}

// The largest |sample| of a waveform, 0 when it has no samples.
inline double largestMagnitude(const std::vector<double>& samples, std::int32_t count)
{
    return samples.empty() ? 0.0 : findMax(samples, count, 0.0);
}

// ---- working records -------------------------------------------------------------------------

// A lobe's working record: the record's calc flag, duration and name, the moment, amplitude
// limit, ramp time and file flag given, and the record's file layout, raster, shape and ramp
// shape; at display level 1 the kind prints its own dump only. What else a request gives (the
// amplitude, the ramp segments) the caller sets.
inline void setUpLobe(const GenericGradient& g, GenericGradient& work, double m0, double maxGrad,
                      double tramp, std::int32_t writeToDiskFlag)
{
    work.calcFlag = g.calcFlag;
    work.duration = g.duration;
    work.name = g.name;
    work.m0 = m0;
    work.maxGrad = maxGrad;
    work.tramp = tramp;
    work.writeToDiskFlag = writeToDiskFlag;
    work.rollOut = g.rollOut;
    work.resolution = g.resolution;
    work.shape = g.shape;
    work.rampUp.shape.function = g.rampShape;
    work.rampDown.shape.function = g.rampShape;
    if (orvdisplay == 1) work.display = 0;
}

// ---- the working records of the slice-select and readout kinds ------------------------------

// The plain form: a trapezoid of level `amp` with the record's ramp time and ramp shape,
// `duration` in all and a plateau of `plateauDuration`, on the record's raster and with its file
// settings. At display level 1 the kind prints its own dump only.
template <typename Record>
void setUpTrapezoid(const Record& g, GenericGradient& work, double amp, double duration,
                    double plateauDuration)
{
    work.amp = amp;
    work.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
    work.duration = duration;
    work.tramp = g.tramp;
    work.rampUp.duration = g.tramp;
    work.rampDown.duration = g.tramp;
    work.rampUp.shape.function = g.rampShape;
    work.rampDown.shape.function = g.rampShape;
    work.plateau.duration = plateauDuration;
    work.resolution = g.resolution;
    work.rollOut = g.rollOut;
    work.writeToDiskFlag = g.writeToDiskFlag;
    work.name = g.name;
    if (orvdisplay == 1) work.display = 0;
}

// The outcome of a generic calculation that every kind takes back alike (the amplitude goes to
// each kind's own field): the waveform, its moments and timing, the slew rate, and the name of
// the shape file written or reused.
template <typename Record>
void takeGenericResult(Record& g, GenericGradient& work)
{
    g.duration = work.duration;
    g.m0 = work.m0;
    g.m1 = work.m1;
    g.dataPoints = std::move(work.dataPoints);
    g.numPoints = work.numPoints;
    g.tramp = work.tramp;
    g.slewRate = work.slewRate;
    g.name = work.name;
}

// The plain form at `level` solved by the engine. False when the engine failed (it has
// reported; its code is in the record); else the result is in the record, with the engine's
// level in `level` and error 0.
template <typename Record>
bool solveTrapezoid(Record& g, GenericGradient& work, double& level, double duration,
                    double plateauDuration)
{
    setUpTrapezoid(g, work, level, duration, plateauDuration);
    calcGeneric(work);
    if (work.error != 0) {
        g.error = work.error;
        return false;
    }
    level = work.amp;
    takeGenericResult(g, work);
    g.error = 0;
    return true;
}

// The butterfly form: both crusher sections as the record holds them, ramps 1 and 2 from the
// record's crusher-1 ramp times and ramps 3 and 4 as given, the plateau at `plateauAmp` over the
// fixed `plateauDuration`, every segment on the record's raster, and its file settings.
template <typename Record>
void setUpButterfly(const Record& g, ButterflyGradient& b, double ramp3, double ramp4,
                    double plateauAmp, double plateauDuration)
{
    b.cr1amp = g.cr1amp;
    b.cr1calcFlag = g.cr1calcFlag;
    b.cr1TotalDuration = g.cr1TotalDuration;
    b.cr1m0 = g.cr1m0;
    b.cr2amp = g.cr2amp;
    b.cr2calcFlag = g.cr2calcFlag;
    b.cr2TotalDuration = g.cr2TotalDuration;
    b.cr2m0 = g.cr2m0;
    b.ramp1.duration = g.cr1RampToCrDuration;
    b.ramp2.duration = g.cr1RampToSsDuration;
    b.ramp3.duration = ramp3;
    b.ramp4.duration = ramp4;
    b.ssamp = plateauAmp;
    b.sscalcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    b.ssTotalDuration = plateauDuration;
    b.resolution = g.resolution;
    for (PrimitiveGradient* seg :
         {&b.ramp1, &b.crusher1, &b.ramp2, &b.sliceSelect, &b.ramp3, &b.crusher2, &b.ramp4})
        seg->resolution = g.resolution;
    b.writeToDiskFlag = g.writeToDiskFlag;
    b.rollOut = g.rollOut;
    b.name = g.name;
}

// The butterfly's outcome in the record (the plateau's level and duration go to each kind's own
// fields): both crusher sections and their ramp times, the samples, name and slew rate, error 0,
// the duration of the three sections, and the moments of all samples. Returns the number of
// samples before the plateau.
template <typename Record>
std::int32_t takeButterflyResult(Record& g, ButterflyGradient& b)
{
    g.cr1amp = b.cr1amp;
    g.cr1TotalDuration = b.cr1TotalDuration;
    g.cr1m0 = b.cr1m0;
    g.cr1RampToCrDuration = b.ramp1.duration;
    g.cr1RampToSsDuration = b.ramp2.duration;
    g.cr2amp = b.cr2amp;
    g.cr2TotalDuration = b.cr2TotalDuration;
    g.cr2m0 = b.cr2m0;
    g.cr2RampToCrDuration = b.ramp3.duration;
    g.cr2RampToZeroDuration = b.ramp4.duration;
    g.dataPoints = std::move(b.dataPoints);
    g.name = b.name;
    g.numPoints = b.numPoints;
    g.slewRate = b.slewRate;
    g.error = 0;
    g.duration = b.cr1TotalDuration + b.ssTotalDuration + b.cr2TotalDuration;
    calculateMoments(g.dataPoints, g.numPoints, 1, 0.0, g.resolution, g.m0, g.m1, 0.0, 0.0);
    return b.ramp1.numPoints + b.crusher1.numPoints + b.ramp2.numPoints;
}

}  // namespace orv::kinds
