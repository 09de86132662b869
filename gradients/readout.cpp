// Readout gradient and the spectral-width rule.
#include <cmath>
#include <utility>

#include "engine/butterfly.h"
#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "base/state.h"

namespace orv {

namespace {

using kinds::fail;
using kinds::isNegative;
using kinds::isZero;
using kinds::notPositive;

constexpr double kMaxSpectralWidth = 5e6;  // Hz

}  // namespace

void calcBandwidth(BandwidthInfo& b) {
    constexpr const char* fn = "calcBandwidth";
    if (isNegative(b.acqTime) || b.numPoints < 0 || isNegative(b.bandwidth)) {
        fail(b, 4, fn, __LINE__);
        return;
    }
    const int supplied = (!isZero(b.acqTime) ? 1 : 0) + (b.numPoints != 0 ? 1 : 0) +
                         (!isZero(b.bandwidth) ? 1 : 0);
    // One value cannot give the other two; none gives nothing (0/0).
    if (supplied <= 1) {
        fail(b, 4, fn, __LINE__);
        return;
    }
    if (b.acqTime != 0.0 && b.numPoints != 0) {
        if (b.bandwidth != 0.0) {
            fail(b, 9, fn, __LINE__);
            return;
        }
    } else if (b.acqTime != 0.0) {
        if (b.bandwidth != 0.0) {
            const double points = std::floor(2.0 * b.acqTime * b.bandwidth + 0.5);
            if (!(points <= 2147483647.0)) {  // more points than a count can hold
                fail(b, 4, fn, __LINE__);
                return;
            }
            b.numPoints = static_cast<std::int32_t>(points);
        }
    } else if (b.numPoints != 0 && b.bandwidth != 0.0) {
        b.acqTime = b.numPoints / (2.0 * b.bandwidth);
    }
    b.bandwidth = b.numPoints / (2.0 * b.acqTime);
    if (!std::isfinite(b.bandwidth) || exceeds(b.bandwidth, kMaxSpectralWidth)) {
        fail(b, 10, fn, __LINE__);
        return;
    }
    b.error = 0;
    if (orvdisplay == 2 || orvdisplay == 3) displayBandwidth(b);
}

void calcReadout(ReadoutGradient& g) {
    constexpr const char* fn = "calcReadout";
    GenericGradient work;
    initGeneric(work);
    ButterflyGradient bfly;
    initButterfly(bfly);
    BandwidthInfo bw;
    initBandwidth(bw);
    adjustCalcFlag(g.cr1calcFlag);
    adjustCalcFlag(g.cr2calcFlag);

    if (notPositive(g.maxGrad) || exceeds(g.maxGrad, host::gmax)) return fail(g, 37, fn, __LINE__);
    if (notPositive(g.resolution)) return fail(g, 17, fn, __LINE__);
    if (isNegative(g.acqTime)) return fail(g, 4, fn, __LINE__);
    if (isNegative(g.fov)) return fail(g, 4, fn, __LINE__);
    if (isNegative(g.bandwidth)) return fail(g, 39, fn, __LINE__);
    if (isNegative(g.padFront) || isNegative(g.padBack)) return fail(g, 16, fn, __LINE__);
    // The rule counts real and imaginary points: a count that cannot be doubled is not valid.
    if (g.numPointsFreq < 0 || g.numPointsFreq > 1073741823) return fail(g, 36, fn, __LINE__);
    if (below(g.echoFraction, 0.5) || exceeds(g.echoFraction, 1.5)) return fail(g, 43, fn, __LINE__);
    if (isNegative(g.tramp)) return fail(g, 45, fn, __LINE__);
    if (g.rampShape == FUNCTION_SINE || g.rampShape == FUNCTION_GAUSS) return fail(g, 44, fn, __LINE__);

    g.padBack = granularity(g.padBack, g.resolution);
    g.padFront = granularity(g.padFront, g.resolution);

    // Spectral-width rule: of acquisition time, points and width, two give the third.
    const bool atGiven = !isZero(g.acqTime);
    const bool nGiven = g.numPointsFreq > 0;
    const bool bwGiven = !isZero(g.bandwidth);
    const bool useRule = (atGiven && nGiven && !bwGiven) || (atGiven != nGiven && bwGiven) ||
                         (!atGiven && !nGiven && bwGiven);
    if (useRule) {
        bw.acqTime = g.acqTime;
        bw.numPoints = 2 * g.numPointsFreq;
        bw.bandwidth = g.bandwidth;
        bw.resolution = g.resolution;
        calcBandwidth(bw);
        if (bw.error != 0) {
            g.error = bw.error;  // reported by calcBandwidth
            return;
        }
        g.bandwidth = bw.bandwidth;
        g.numPointsFreq = bw.numPoints / 2;
        g.acqTime = bw.acqTime;
    } else {
        const double mismatch = std::fabs(g.bandwidth - g.numPointsFreq / g.acqTime);
        if (!(mismatch <= kTol)) return fail(g, 35, fn, __LINE__);
    }

    g.roamp = g.numPointsFreq / (g.gamma * g.acqTime * g.fov * 0.1);
    // A zero field of view (or gamma) with no points leaves 0/0: no amplitude to play.
    if (std::isnan(g.roamp)) return fail(g, 4, fn, __LINE__);
    if (exceeds(g.roamp, g.maxGrad)) return fail(g, 1, fn, __LINE__);

    if (isZero(g.tramp) && g.rampShape == FUNCTION_LINEAR) {
        if (notPositive(g.slewRate)) return fail(g, 13, fn, __LINE__);
        g.tramp = g.roamp / g.slewRate;
    }
    g.tramp = granularity(g.tramp, g.resolution);

    // The acquisition window raised to the raster, its excess split before and after it.
    const double acqDur = granularity(g.acqTime, g.resolution);
    const std::int32_t nAcq = truncToInt32(std::floor(acqDur / g.resolution + 0.5));
    const double half = (acqDur - g.acqTime) / 2.0;

    std::int32_t samplesBefore = 0;
    if (g.enableButterfly == 0) {
        if (g.name.empty()) g.name = "readout_";
        kinds::setUpTrapezoid(g, work, g.roamp,
                              2.0 * g.tramp + nAcq * g.resolution + g.padFront + g.padBack,
                              acqDur + g.padFront + g.padBack);
        calcGeneric(work);
        if (work.error != 0) {
            g.error = work.error;  // reported by the engine
            return;
        }
        g.roamp = work.amp;
        kinds::takeGenericResult(g, work);
        g.error = 0;
        g.delayBeforeAcq = g.padFront + g.tramp + half;
        g.delayAfterAcq = half + g.tramp + g.padBack;
        g.plateauDuration = nAcq * g.resolution + g.padFront + g.padBack;
        samplesBefore = work.rampUp.numPoints;
    } else if (g.enableButterfly == 1) {
        if (g.name.empty()) g.name = "readout_butterfly_";
        // The crusher-2 ramps mirror crusher 1's ramp times.
        kinds::setUpButterfly(g, bfly, g.cr1RampToSsDuration, g.cr1RampToCrDuration, g.roamp,
                              acqDur + g.padFront + g.padBack);
        calcButterfly(bfly);
        if (bfly.error != 0) {
            g.error = bfly.error;  // reported by the butterfly calculation
            return;
        }
        samplesBefore = kinds::takeButterflyResult(g, bfly);
        g.plateauDuration = bfly.ssTotalDuration;
        g.roamp = bfly.ssamp;
        g.delayBeforeAcq = half + bfly.cr1TotalDuration + g.padFront;
        g.delayAfterAcq = half + bfly.cr2TotalDuration + g.padBack;
    } else {
        return fail(g, 4, fn, __LINE__);
    }

    g.timeToEcho = g.delayBeforeAcq + (g.echoFraction - 0.5) * g.acqTime;
    g.timeFromEcho = g.duration - g.timeToEcho;

    // Moments from the gradient start up to the echo, the last step cut at the echo.
    const std::int32_t nPad = truncToInt32(std::floor(g.padFront / g.resolution + 0.5));
    const double y = ((g.echoFraction - 0.5) * g.acqTime + half) / g.resolution;
    const std::int32_t nEcho = truncToInt32(std::floor(y));
    const double r = (y - std::floor(y)) * g.resolution;
    const std::int32_t count = samplesBefore + nPad + nEcho + (r > kTol ? 1 : 0);
    calculateMoments(g.dataPoints, count, 1, 0.0, g.resolution, g.m0def, g.m1def, 0.0,
                     r > kTol ? r : 0.0);
    g.acqTimeFraction = g.echoFraction * g.acqTime;
    g.m0ref = g.m0 - g.m0def;
    g.amp = kinds::largestMagnitude(g.dataPoints, g.numPoints);

    if (orvdisplay >= 1 && orvdisplay <= 3) displayReadout(g);
}

}  // namespace orv
