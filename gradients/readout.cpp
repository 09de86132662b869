// Readout gradient and the spectral-width rule.
#include <cmath>

#include "base/state.h"
#include "engine/butterfly.h"
#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "gradients/source.h"
#include "host/host.h"

namespace orv {

namespace {

using kinds::isNegative;
using kinds::notPositive;
using Readout = ReadoutGradient;

constexpr double kMaxSpectralWidth = 5e6;  // Hz

// The checks of a readout request, in their order.
constexpr Check<Readout> kRequestChecks[] = {
    {kinds::maxGradInvalid, Err::InvalidMaxGrad},
    {kinds::resolutionInvalid, Err::InvalidResolution},
    {[](const Readout& g) { return isNegative(g.acqTime); }, Err::InvalidInput},
    {[](const Readout& g) { return isNegative(g.fov); }, Err::InvalidInput},
    {[](const Readout& g) { return isNegative(g.bandwidth); }, Err::InvalidBandwidth},
    {kinds::padNegative, Err::PadDuration},
    // The rule counts real and imaginary points: a count that cannot be doubled is not valid.
    {[](const Readout& g) { return g.numPointsFreq < 0 || g.numPointsFreq > 1073741823; },
     Err::InvalidPointCount},
    {[](const Readout& g) { return below(g.echoFraction, 0.5) || exceeds(g.echoFraction, 1.5); },
     Err::InvalidEchoFraction},
    {kinds::rampNegative, Err::InvalidRampTime},
    {[](const Readout& g) { return g.rampShape == FUNCTION_SINE || g.rampShape == FUNCTION_GAUSS; },
     Err::UnsupportedRamp},
};

// Of acquisition time, points and width, two give the third by the spectral-width rule; all
// three given must agree without it.
bool usesWidthRule(const Readout& g)
{
    const bool atGiven = !nearlyZero(g.acqTime);
    const bool nGiven = g.numPointsFreq > 0;
    const bool bwGiven = !nearlyZero(g.bandwidth);
    return (atGiven && nGiven && !bwGiven) || (atGiven != nGiven && bwGiven) ||
           (!atGiven && !nGiven && bwGiven);
}

// The spectral-width rule for the record: false when it failed (calcBandwidth has reported; its
// code is in the record).
bool applyWidthRule(Readout& g, BandwidthInfo& bw)
{
    bw.acqTime = g.acqTime;
    bw.numPoints = 2 * g.numPointsFreq;
    bw.bandwidth = g.bandwidth;
    bw.resolution = g.resolution;
    calcBandwidth(bw);
    if (bw.error != 0) {
        g.error = bw.error;
        return false;
    }
    g.bandwidth = bw.bandwidth;
    g.numPointsFreq = bw.numPoints / 2;
    g.acqTime = bw.acqTime;
    return true;
}

// The acquisition window: raised to the raster, its excess split before and after it.
struct Window {
    double duration;     // on the raster
    std::int32_t steps;  // raster steps in it
    double half;         // the excess on either side of the acquisition
};

// The butterfly form, the crusher-2 ramps mirroring crusher 1's ramp times: false when the
// butterfly calculation failed (it has reported; its code is in the record).
bool solveButterfly(Readout& g, ButterflyGradient& bfly, Window w, std::int32_t& samplesBefore)
{
    if (g.name.empty()) g.name = "readout_butterfly_";
    kinds::setUpButterfly(g, bfly, g.cr1RampToSsDuration, g.cr1RampToCrDuration, g.roamp,
                          w.duration + g.padFront + g.padBack);
    calcButterfly(bfly);
    if (bfly.error != 0) {
        g.error = bfly.error;
        return false;
    }
    samplesBefore = kinds::takeButterflyResult(g, bfly);
    g.plateauDuration = bfly.ssTotalDuration;
    g.roamp = bfly.ssamp;
    g.delayBeforeAcq = w.half + bfly.cr1TotalDuration + g.padFront;
    g.delayAfterAcq = w.half + bfly.cr2TotalDuration + g.padBack;
    return true;
}

// The echo's times, and the moments from the gradient start up to the echo, the last step cut
// at the echo; the outputs that follow from them and from the waveform.
void takeMomentsToEcho(Readout& g, Window w, std::int32_t samplesBefore)
{
    g.timeToEcho = g.delayBeforeAcq + (g.echoFraction - 0.5) * g.acqTime;
    g.timeFromEcho = g.duration - g.timeToEcho;
    const std::int32_t nPad = truncToInt32(std::floor(g.padFront / g.resolution + 0.5));
    const double y = ((g.echoFraction - 0.5) * g.acqTime + w.half) / g.resolution;
    const std::int32_t nEcho = truncToInt32(std::floor(y));
    const double r = (y - std::floor(y)) * g.resolution;
    const bool cut = exceeds(r, 0.0);
    const std::int32_t count = samplesBefore + nPad + nEcho + (cut ? 1 : 0);
    calculateMoments(g.dataPoints, count, 1, 0.0, g.resolution, g.m0def, g.m1def, 0.0,
                     cut ? r : 0.0);
    g.acqTimeFraction = g.echoFraction * g.acqTime;
    g.m0ref = g.m0 - g.m0def;
    g.amp = kinds::largestMagnitude(g.dataPoints, g.numPoints);
}

}  // namespace

void calcBandwidth(BandwidthInfo& b)
{
    if (isNegative(b.acqTime) || b.numPoints < 0 || isNegative(b.bandwidth))
        ORV_FAIL(b, Err::InvalidInput);
    const int supplied = (!nearlyZero(b.acqTime) ? 1 : 0) + (b.numPoints != 0 ? 1 : 0) +
                         (!nearlyZero(b.bandwidth) ? 1 : 0);
    // One value cannot give the other two; none gives nothing (0/0).
    if (supplied <= 1) ORV_FAIL(b, Err::InvalidInput);
    if (b.acqTime != 0.0 && b.numPoints != 0) {
        if (b.bandwidth != 0.0) ORV_FAIL(b, Err::SpectralWidthOverdetermined);
    } else if (b.acqTime != 0.0) {
        if (b.bandwidth != 0.0) {
            const double points = std::floor(2.0 * b.acqTime * b.bandwidth + 0.5);
            // More points than a count can hold.
            if (!(points <= 2147483647.0)) ORV_FAIL(b, Err::InvalidInput);
            b.numPoints = static_cast<std::int32_t>(points);
        }
    } else if (b.numPoints != 0 && b.bandwidth != 0.0) {
        b.acqTime = b.numPoints / (2.0 * b.bandwidth);
    }
    b.bandwidth = b.numPoints / (2.0 * b.acqTime);
    if (!std::isfinite(b.bandwidth) || exceeds(b.bandwidth, kMaxSpectralWidth))
        ORV_FAIL(b, Err::SpectralWidthTooLarge);
    b.error = 0;
    if (orvdisplay == 2 || orvdisplay == 3) displayBandwidth(b);
}

void calcReadout(ReadoutGradient& g)
{
    GenericGradient work;
    initGeneric(work);
    ButterflyGradient bfly;
    initButterfly(bfly);
    BandwidthInfo bw;
    initBandwidth(bw);
    adjustCalcFlag(g.cr1calcFlag);
    adjustCalcFlag(g.cr2calcFlag);

    if (const Err e = firstFailure(kRequestChecks, g); e != Err::None) ORV_FAIL(g, e);
    g.padBack = granularity(g.padBack, g.resolution);
    g.padFront = granularity(g.padFront, g.resolution);
    if (usesWidthRule(g)) {
        if (!applyWidthRule(g, bw)) return;
    } else if (!nearlyEqual(g.bandwidth, g.numPointsFreq / g.acqTime)) {
        ORV_FAIL(g, Err::Inconsistent);
    }

    g.roamp = g.numPointsFreq / (g.gamma * g.acqTime * g.fov * 0.1);
    // A zero field of view (or gamma) with no points leaves 0/0: no amplitude to play.
    if (std::isnan(g.roamp)) ORV_FAIL(g, Err::InvalidInput);
    if (exceeds(g.roamp, g.maxGrad)) ORV_FAIL(g, Err::GradientTooLarge);
    if (nearlyZero(g.tramp) && g.rampShape == FUNCTION_LINEAR) {
        if (notPositive(g.slewRate)) ORV_FAIL(g, Err::SlewRate);
        g.tramp = kinds::shortestRampTime(g.roamp, g.slewRate, g.rampShape);
    }
    g.tramp = granularity(g.tramp, g.resolution);

    const double acqDur = granularity(g.acqTime, g.resolution);
    const Window w{acqDur, truncToInt32(std::floor(acqDur / g.resolution + 0.5)),
                   (acqDur - g.acqTime) / 2.0};
    std::int32_t samplesBefore = 0;
    if (g.enableButterfly == 0) {
        if (g.name.empty()) g.name = "readout_";
        if (!kinds::solveTrapezoid(g, work, g.roamp,
                                   2.0 * g.tramp + w.steps * g.resolution + g.padFront + g.padBack,
                                   w.duration + g.padFront + g.padBack))
            return;
        g.delayBeforeAcq = g.padFront + g.tramp + w.half;
        g.delayAfterAcq = w.half + g.tramp + g.padBack;
        g.plateauDuration = w.steps * g.resolution + g.padFront + g.padBack;
        samplesBefore = work.rampUp.numPoints;
    } else if (g.enableButterfly == 1) {
        if (!solveButterfly(g, bfly, w, samplesBefore)) return;
    } else {
        ORV_FAIL(g, Err::InvalidInput);
    }

    takeMomentsToEcho(g, w, samplesBefore);
    if (kinds::printsDump()) displayReadout(g);
}

}  // namespace orv
