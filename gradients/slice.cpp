// Slice-select gradient under a selective RF pulse: a trapezoid, or crusher / plateau /
// crusher when butterfly crushers surround the plateau.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/butterfly.h"
#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "rf/rffile.h"
#include "base/state.h"

namespace orv {

namespace {

using kinds::fail;
using kinds::isNegative;
using kinds::isZero;
using kinds::notPositive;

constexpr const char* kFn = "calcSlice";

bool fractionInvalid(double f) { return isNegative(f) || exceeds(f, 1.0) || std::isnan(f); }

}  // namespace

void calcSlice(SliceSelectGradient& g, RfPulse& rf) {
    GenericGradient work;
    initGeneric(work);
    ButterflyGradient bfly;
    initButterfly(bfly);
    adjustCalcFlag(g.cr1calcFlag);
    adjustCalcFlag(g.cr2calcFlag);
    g.rfDuration = rf.rfDuration;

    if (notPositive(g.maxGrad) || exceeds(g.maxGrad, host::gmax)) return fail(g, 37, kFn, __LINE__);
    if (notPositive(g.resolution)) return fail(g, 17, kFn, __LINE__);
    if (isNegative(g.duration)) return fail(g, 6, kFn, __LINE__);
    if (isNegative(g.tramp)) return fail(g, 45, kFn, __LINE__);
    if (g.enableButterfly == 1 &&
        ((g.cr1calcFlag == MOMENT_FROM_DURATION_AMPLITUDE && notPositive(g.cr1TotalDuration)) ||
         (g.cr2calcFlag == MOMENT_FROM_DURATION_AMPLITUDE && notPositive(g.cr2TotalDuration))))
        return fail(g, 49, kFn, __LINE__);
    if (isNegative(g.padFront) || isNegative(g.padBack)) return fail(g, 16, kFn, __LINE__);
    if (fractionInvalid(g.rfFraction)) return fail(g, 22, kFn, __LINE__);
    if (g.rampShape == FUNCTION_GAUSS) return fail(g, 44, kFn, __LINE__);
    // A pulse of no duration has no bandwidth (and would divide by zero below).
    if (notPositive(rf.rfDuration)) return fail(g, 47, kFn, __LINE__);

    g.rfName = rf.pulseName;

    // Read the pulse's header. The pulse's error may hold a code an earlier call left there;
    // this read is judged by what it stores itself, and the earlier code is kept after a
    // successful read.
    if (orvdisplay == 1 || orvdisplay == 2) rf.display = 0;
    const std::int32_t earlierError = rf.error;
    rf.error = 0;
    readRfPulse(rf);
    if (rf.error != 0) {
        g.error = rf.error;  // readRfPulse has reported it
        return;
    }
    rf.error = earlierError;

    if (!exceeds(rf.bandwidth, 0.0)) {
        const double product = rfFlipIsInversion(rf.flip) ? rf.header.invertWidth
                                                           : rf.header.exciteWidth;
        rf.bandwidth = product / rf.rfDuration;
    }
    g.rfBandwidth = rf.bandwidth;
    g.rfFraction = rf.header.rfFraction;
    // The header's fraction places the RF centre; outside 0..1 it would lie outside the pulse.
    if (fractionInvalid(g.rfFraction)) return fail(g, 22, kFn, __LINE__);

    g.ssamp = g.rfBandwidth / (0.1 * g.thickness * g.gamma);
    if (std::isnan(g.ssamp)) return fail(g, 4, kFn, __LINE__);  // 0/0: no bandwidth, no thickness
    if (exceeds(g.ssamp, g.maxGrad)) return fail(g, 1, kFn, __LINE__);

    g.padBack = granularity(g.padBack, g.resolution);
    g.padFront = granularity(g.padFront, g.resolution);

    if (isZero(g.tramp) && (g.rampShape == FUNCTION_LINEAR || g.rampShape == FUNCTION_SINE)) {
        if (notPositive(g.slewRate)) return fail(g, 13, kFn, __LINE__);
        if (g.rampShape == FUNCTION_LINEAR)
            g.tramp = granularity(g.ssamp / g.slewRate, g.resolution);
        else
            g.tramp = granularity(std::numbers::pi * g.ssamp / (2.0 * g.slewRate), g.resolution);
    }

    // The amplifier's times before and after the pulse must fit into pad and ramp.
    if (exceeds(rf.rof1, g.padFront + g.tramp) || exceeds(rf.rof2, g.padBack + g.tramp))
        g.tramp = std::max(granularity(rf.rof1 - g.padFront, g.resolution),
                           granularity(rf.rof2 - g.padBack, g.resolution));

    // The pulse raised to the raster; the excess is split before and after it.
    const double T = granularity(rf.rfDuration, g.resolution);
    const double h = (T - rf.rfDuration) / 2.0;

    std::int32_t samplesBefore = 0;
    if (g.enableButterfly == 0) {
        if (g.name.empty()) g.name = "slice_";
        kinds::setUpTrapezoid(g, work, g.ssamp, 2.0 * g.tramp + T + g.padFront + g.padBack,
                              T + g.padFront + g.padBack);
        calcGeneric(work);
        if (work.error != 0) return fail(g, work.error, kFn, __LINE__);  // second report
        g.ssamp = work.amp;
        kinds::takeGenericResult(g, work);
        g.error = 0;
        samplesBefore = work.rampUp.numPoints;
        g.rfDelayFront = g.padFront + h + g.tramp - rf.rof1;
        g.rfDelayBack = g.padBack + h + g.tramp - rf.rof2;
    } else if (g.enableButterfly == 1) {
        if (g.name.empty()) g.name = "slice_butterfly_";
        if (kinds::offRaster(g.cr1RampToCrDuration, g.resolution)) return fail(g, 12, kFn, __LINE__);
        kinds::setUpButterfly(g, bfly, g.cr2RampToCrDuration, g.cr2RampToZeroDuration, g.ssamp,
                              T + g.padFront + g.padBack);
        bfly.sliceSelect.startAmp = g.ssamp;
        bfly.amp = std::max({std::fabs(g.cr1amp), std::fabs(g.cr2amp), std::fabs(g.ssamp)});
        calcButterfly(bfly);
        // The host's amplifier times are tested first, before the butterfly's own outcome.
        if (exceeds(host::rof1, bfly.cr1TotalDuration)) return fail(g, 59, kFn, __LINE__);
        if (exceeds(host::rof2, bfly.cr2TotalDuration)) return fail(g, 60, kFn, __LINE__);
        if (bfly.error != 0) return fail(g, bfly.error, kFn, __LINE__);  // second report
        samplesBefore = kinds::takeButterflyResult(g, bfly);
        g.ssDuration = bfly.ssTotalDuration;
        g.ssamp = bfly.ssamp;
        g.rfDelayFront = g.padFront + h + bfly.cr1TotalDuration - rf.rof1;
        g.rfDelayBack = g.padBack + h + bfly.cr2TotalDuration - rf.rof2;
    } else {
        return fail(g, 4, kFn, __LINE__);
    }

    // The pulse's own amplifier times (larger than the host's that the crushers were tested
    // against) can leave no room before or after the pulse.
    if (isNegative(g.rfDelayFront)) return fail(g, 59, kFn, __LINE__);
    if (isNegative(g.rfDelayBack)) return fail(g, 60, kFn, __LINE__);

    // Moments from the RF centre, (1 - rfFraction) * T into the pulse's raster slot, to the end.
    const std::int32_t nPad = truncToInt32(std::floor(g.padFront / g.resolution + 0.5));
    const double f = (1.0 - g.rfFraction) * T / g.resolution;
    const std::int32_t nCentre = truncToInt32(std::ceil(f));
    const double d = (std::ceil(f) - f) * g.resolution;
    const std::int32_t start = samplesBefore + nPad + nCentre + (std::fabs(d) <= kTol ? 1 : 0);
    calculateMoments(g.dataPoints, g.numPoints, start, g.ssamp, g.resolution, g.m0ref, g.m1ref,
                     std::fabs(d) > kTol ? d : 0.0, 0.0);

    g.plateauDuration = T + g.padFront + g.padBack;
    g.rfCenterBack = g.rfDelayBack + rf.rof2 + g.rfFraction * g.rfDuration;
    g.rfCenterFront = g.duration - g.rfCenterBack;
    g.m0def = g.m0 - g.m0ref;
    g.amp = kinds::largestMagnitude(g.dataPoints, g.numPoints);

    if (orvdisplay >= 1 && orvdisplay <= 3) {
        displayRf(rf);
        displaySlice(g);
    }
}

}  // namespace orv
