// Slice-select gradient under a selective RF pulse: a trapezoid, or crusher / plateau /
// crusher when butterfly crushers surround the plateau.
#include <algorithm>
#include <cmath>

#include "base/state.h"
#include "engine/butterfly.h"
#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "gradients/source.h"
#include "host/host.h"
#include "rf/rffile.h"

namespace orv {

namespace {

using kinds::isNegative;
using kinds::notPositive;
using Slice = SliceSelectGradient;

bool fractionInvalid(double f)
{
    return isNegative(f) || exceeds(f, 1.0) || std::isnan(f);
}

// A butterfly crusher solved from its duration (calc flag 0) needs one.
bool crusherWithoutDuration(const Slice& g)
{
    return g.enableButterfly == 1 &&
           ((g.cr1calcFlag == MOMENT_FROM_DURATION_AMPLITUDE && notPositive(g.cr1TotalDuration)) ||
            (g.cr2calcFlag == MOMENT_FROM_DURATION_AMPLITUDE && notPositive(g.cr2TotalDuration)));
}

// The checks of the record's own request, in their order (before the pulse is read).
constexpr Check<Slice> kRequestChecks[] = {
    {kinds::maxGradInvalid, Err::InvalidMaxGrad},
    {kinds::resolutionInvalid, Err::InvalidResolution},
    {kinds::durationNegative, Err::InvalidDuration},
    {kinds::rampNegative, Err::InvalidRampTime},
    {crusherWithoutDuration, Err::InvalidCrusherDuration},
    {kinds::padNegative, Err::PadDuration},
    {[](const Slice& g) { return fractionInvalid(g.rfFraction); }, Err::InvalidRfFraction},
    {kinds::gaussRamp, Err::UnsupportedRamp},
};

// Reads the pulse's header and takes its bandwidth (from the header's time-bandwidth product by
// the flip rule, unless the pulse has one) and RF fraction. The pulse's error may hold a code an
// earlier call left there; this read is judged by what it stores itself, and the earlier code is
// kept after a successful read. False when the read failed (the reader has reported it; its code
// is in the record).
bool readPulseHeader(Slice& g, RfPulse& rf)
{
    if (orvdisplay == 1 || orvdisplay == 2) rf.display = 0;
    const std::int32_t earlierError = rf.error;
    rf.error = 0;
    readRfPulse(rf);
    if (rf.error != 0) {
        g.error = rf.error;
        return false;
    }
    rf.error = earlierError;

    if (!exceeds(rf.bandwidth, 0.0)) rf.bandwidth = headerBandwidth(rf);
    g.rfBandwidth = rf.bandwidth;
    g.rfFraction = rf.header.rfFraction;
    return true;
}

// The ramp time: with none given, the shortest linear or sine ramp to the plateau at the slew
// rate (false when the slew rate gives none); then raised so that the amplifier's times before
// and after the pulse fit into pad and ramp.
bool fitRamp(Slice& g, const RfPulse& rf)
{
    if (nearlyZero(g.tramp) && (g.rampShape == FUNCTION_LINEAR || g.rampShape == FUNCTION_SINE)) {
        if (notPositive(g.slewRate)) return false;
        g.tramp =
            granularity(kinds::shortestRampTime(g.ssamp, g.slewRate, g.rampShape), g.resolution);
    }
    if (exceeds(rf.rof1, g.padFront + g.tramp) || exceeds(rf.rof2, g.padBack + g.tramp))
        g.tramp = std::max(granularity(rf.rof1 - g.padFront, g.resolution),
                           granularity(rf.rof2 - g.padBack, g.resolution));
    return true;
}

// The pulse's slot: its duration raised to the raster, the excess split before and after it.
struct PulseSlot {
    double T;  // the slot
    double h;  // the excess on either side of the pulse
};

// The butterfly form, crusher 1's ramp tested on the raster first: the code of the failure (the
// host's amplifier times against the crushers are tested before the butterfly's own outcome),
// 0 with the result in the record. `samplesBefore` is the number of samples before the plateau.
std::int32_t solveButterfly(Slice& g, ButterflyGradient& bfly, const RfPulse& rf, PulseSlot slot,
                            std::int32_t& samplesBefore)
{
    if (g.name.empty()) g.name = "slice_butterfly_";
    if (kinds::offRaster(g.cr1RampToCrDuration, g.resolution)) return code(Err::Granularity);
    kinds::setUpButterfly(g, bfly, g.cr2RampToCrDuration, g.cr2RampToZeroDuration, g.ssamp,
                          slot.T + g.padFront + g.padBack);
    bfly.sliceSelect.startAmp = g.ssamp;
    bfly.amp = std::max({std::fabs(g.cr1amp), std::fabs(g.cr2amp), std::fabs(g.ssamp)});
    calcButterfly(bfly);
    if (exceeds(host::rof1, bfly.cr1TotalDuration)) return code(Err::UnblankTooLong);
    if (exceeds(host::rof2, bfly.cr2TotalDuration)) return code(Err::BlankTooLong);
    if (bfly.error != 0) return bfly.error;
    samplesBefore = kinds::takeButterflyResult(g, bfly);
    g.ssDuration = bfly.ssTotalDuration;
    g.ssamp = bfly.ssamp;
    g.rfDelayFront = g.padFront + slot.h + bfly.cr1TotalDuration - rf.rof1;
    g.rfDelayBack = g.padBack + slot.h + bfly.cr2TotalDuration - rf.rof2;
    return 0;
}

// The moments from the RF centre, (1 - rfFraction) * T into the pulse's slot, to the end; the
// RF centre's times and the outputs that follow from the waveform.
void takeMomentsFromRfCentre(Slice& g, PulseSlot slot, std::int32_t samplesBefore)
{
    const std::int32_t nPad = truncToInt32(std::floor(g.padFront / g.resolution + 0.5));
    const double f = (1.0 - g.rfFraction) * slot.T / g.resolution;
    const std::int32_t nCentre = truncToInt32(std::ceil(f));
    const double d = (std::ceil(f) - f) * g.resolution;  // from the centre to the next step
    const bool onStep = nearlyZero(d);
    const std::int32_t start = samplesBefore + nPad + nCentre + (onStep ? 1 : 0);
    calculateMoments(g.dataPoints, g.numPoints, start, g.ssamp, g.resolution, g.m0ref, g.m1ref,
                     onStep ? 0.0 : d, 0.0);
    g.plateauDuration = slot.T + g.padFront + g.padBack;
    g.m0def = g.m0 - g.m0ref;
    g.amp = kinds::largestMagnitude(g.dataPoints, g.numPoints);
}

}  // namespace

void calcSlice(SliceSelectGradient& g, RfPulse& rf)
{
    GenericGradient work;
    initGeneric(work);
    ButterflyGradient bfly;
    initButterfly(bfly);
    adjustCalcFlag(g.cr1calcFlag);
    adjustCalcFlag(g.cr2calcFlag);
    g.rfDuration = rf.rfDuration;

    if (const Err e = firstFailure(kRequestChecks, g); e != Err::None) ORV_FAIL(g, e);
    // A pulse of no duration has no bandwidth (and would divide by zero below).
    if (notPositive(rf.rfDuration)) ORV_FAIL(g, Err::InvalidRfDuration);
    g.rfName = rf.pulseName;
    if (!readPulseHeader(g, rf)) return;
    // The header's fraction places the RF centre; outside 0..1 it would lie outside the pulse.
    if (fractionInvalid(g.rfFraction)) ORV_FAIL(g, Err::InvalidRfFraction);

    g.ssamp = slicePlateau(g.rfBandwidth, g);
    if (std::isnan(g.ssamp)) ORV_FAIL(g, Err::InvalidInput);  // 0/0: no bandwidth, no thickness
    if (exceeds(g.ssamp, g.maxGrad)) ORV_FAIL(g, Err::GradientTooLarge);
    g.padBack = granularity(g.padBack, g.resolution);
    g.padFront = granularity(g.padFront, g.resolution);
    if (!fitRamp(g, rf)) ORV_FAIL(g, Err::SlewRate);

    const double T = granularity(rf.rfDuration, g.resolution);
    const PulseSlot slot{T, (T - rf.rfDuration) / 2.0};
    std::int32_t samplesBefore = 0;
    if (g.enableButterfly == 0) {
        if (g.name.empty()) g.name = "slice_";
        if (!kinds::solveTrapezoid(g, work, g.ssamp, 2.0 * g.tramp + T + g.padFront + g.padBack,
                                   T + g.padFront + g.padBack))
            ORV_FAIL(g, g.error);  // the engine's code, reported a second time
        samplesBefore = work.rampUp.numPoints;
        g.rfDelayFront = g.padFront + slot.h + g.tramp - rf.rof1;
        g.rfDelayBack = g.padBack + slot.h + g.tramp - rf.rof2;
    } else if (g.enableButterfly == 1) {
        if (const std::int32_t c = solveButterfly(g, bfly, rf, slot, samplesBefore); c != 0)
            ORV_FAIL(g, c);  // the butterfly's own code a second time
    } else {
        ORV_FAIL(g, Err::InvalidInput);
    }

    // The pulse's own amplifier times (larger than the host's that the crushers were tested
    // against) can leave no room before or after the pulse.
    if (isNegative(g.rfDelayFront)) ORV_FAIL(g, Err::UnblankTooLong);
    if (isNegative(g.rfDelayBack)) ORV_FAIL(g, Err::BlankTooLong);

    takeMomentsFromRfCentre(g, slot, samplesBefore);
    g.rfCenterBack = g.rfDelayBack + rf.rof2 + g.rfFraction * g.rfDuration;
    g.rfCenterFront = g.duration - g.rfCenterBack;
    if (kinds::printsDump()) {
        displayRf(rf);
        displaySlice(g);
    }
}

}  // namespace orv
