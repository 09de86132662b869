// Phase-encode gradient: the outermost phase-encode lobe, its amplitude step per line and an
// optional offset moment (given as an area or as an amplitude) solved into the same lobe.
#include <cmath>

#include "base/output.h"
#include "base/state.h"
#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "gradients/source.h"
#include "host/host.h"

namespace orv {

namespace {

using kinds::isNegative;
using kinds::notPositive;
using Lobe = GenericGradient;

// The request checks after the amplitude limit, in their order.
constexpr Check<Lobe> kRequestChecks[] = {
    {kinds::resolutionInvalid, Err::InvalidResolution},
    {kinds::durationNegative, Err::InvalidDuration},
    {kinds::rampNegative, Err::InvalidRampTime},
    {[](const Lobe& g) { return exceeds(std::fabs(g.userAmpOffset), g.maxGrad); },
     Err::GradientTooLarge},
    {[](const Lobe& g) { return notPositive(g.fov); }, Err::InvalidFov},
    {[](const Lobe& g) { return g.steps < 1; }, Err::InvalidSteps},
    {[](const Lobe& g) { return isNegative(g.increment); }, Err::InvalidIncrement},
    {kinds::gaussRamp, Err::UnsupportedRamp},
    {[](const Lobe& g) {
         return !nearlyZero(g.balancingM0) || !nearlyZero(g.startAmp) || g.polarity != 0;
     },
     Err::PhaseUnusedField},
};

// Amplitude step of one phase-encode line. The outermost lobe covers steps/2 lines (the integer
// half, so 65 steps divide by 32). A single step has an integer half of 0: its lobe covers half
// a line, so one line's step is amp / 0.5.
double lineIncrement(double amp, std::int32_t steps)
{
    const std::int32_t half = steps / 2;
    if (half == 0) return amp / (steps * 0.5);
    return amp / half;
}

// The engine's calculation of the working record: false when it failed (it has reported; its
// code is in the record).
bool solve(Lobe& g, Lobe& work)
{
    calcGeneric(work);
    if (work.error == 0) return true;
    g.error = work.error;
    return false;
}

// The lobe without an offset: the phase-encode lobe alone.
bool solvePlain(Lobe& g, Lobe& work)
{
    kinds::setUpLobe(g, work, g.m0, g.maxGrad, g.tramp, g.writeToDiskFlag);
    work.amp = std::fabs(g.amp);
    work.rampUp.duration = g.tramp;
    work.rampDown.duration = g.tramp;
    if (!solve(g, work)) return false;
    g.amp = work.amp;
    g.peAmp = work.amp;
    g.offsetAmp = 0.0;
    kinds::takeGenericResult(g, work);
    g.increment = lineIncrement(g.amp, g.steps);
    g.amp = std::fabs(g.amp);
    return true;
}

// An amplitude offset becomes the area of a trapezoid of its height with ramps at full slew,
// over the time the phase-encode lobe leaves for it: false when finding that time failed.
bool offsetAreaFromAmplitude(Lobe& g, Lobe& work)
{
    const std::int32_t f = g.calcFlag;
    const double a = std::fabs(g.userAmpOffset);
    const double r = a / systemSlewRate();
    double d = g.duration;
    if (givesDuration(f)) {
        d = g.duration - granularity(2.0 * r, g.resolution);
    } else if (solvesDuration(f)) {
        // The duration of these flags is an output, so it is handed on as given, never
        // shortened.
        const double t = givesRampTime(f) ? granularity(r, g.resolution) : 0.0;
        kinds::setUpLobe(g, work, g.m0, g.maxGrad - a, g.tramp - t, 0);
        work.rampUp.duration = g.tramp - t;
        work.rampDown.duration = g.tramp - t;
        if (!solve(g, work)) return false;
        d = work.duration;
    }
    // a * (r + D) with the offset's sign: a negative offset is an area of the other sign.
    g.userAreaOffset = g.userAmpOffset * (r + d);
    return true;
}

// The lobe that carries the phase-encode moment and the offset area together, split into the
// two parts by their moments.
bool solveWithOffset(Lobe& g, Lobe& work)
{
    kinds::setUpLobe(g, work, std::fabs(g.m0) + std::fabs(g.userAreaOffset), g.maxGrad, g.tramp,
                     g.writeToDiskFlag);
    if (!solve(g, work)) return false;
    const double peMoment = g.m0;  // the record keeps the phase-encode part's moment
    kinds::takeGenericResult(g, work);
    const double total = work.m0;
    const double peak = work.amp;
    g.amp = peak;
    g.m0 = peMoment;
    g.peAmp = (g.m0 / total) * peak;
    g.offsetAmp = peak * (g.userAreaOffset / total);
    g.m1 = (g.userAreaOffset / total) * work.m1;
    g.increment = lineIncrement(g.peAmp, g.steps);
    return true;
}

}  // namespace

void calcPhase(GenericGradient& g)
{
    GenericGradient work;
    initGeneric(work);
    adjustCalcFlag(g.calcFlag);
    if (kinds::maxGradInvalid(g)) {
        outputf("error phase->maxGrad=%g gmax=%g\n", g.maxGrad, host::gmax);
        ORV_FAIL(g, Err::InvalidMaxGrad);
    }
    if (const Err e = firstFailure(kRequestChecks, g); e != Err::None) ORV_FAIL(g, e);

    if (givesDuration(g.calcFlag)) g.duration = granularity(g.duration, g.resolution);
    const bool ampOffset = !nearlyZero(g.userAmpOffset);
    const bool areaOffset = !nearlyZero(g.userAreaOffset);
    if (ampOffset && areaOffset) ORV_FAIL(g, Err::MultiplePhaseOffsets);
    if (givesMoment(g.calcFlag) && nearlyZero(g.m0)) {
        // The moment that moves k-space by steps/2 lines of 1/FOV each.
        g.m0 = (g.steps * 0.5) * 1.0 / (g.gamma * g.fov * 0.1);
        // A gamma of 0 leaves no moment to encode.
        if (!std::isfinite(g.m0)) ORV_FAIL(g, Err::InvalidInput);
    }

    if (!ampOffset && !areaOffset) {
        if (!solvePlain(g, work)) return;
    } else {
        // With an offset the amplitude of calc flags 0 and 4 would be both an input and the sum
        // of two parts the calculation splits; such a request has no defined meaning.
        if (solvesMoment(g.calcFlag)) ORV_FAIL(g, Err::InvalidInput);
        if (ampOffset && !offsetAreaFromAmplitude(g, work)) return;
        if (!solveWithOffset(g, work)) return;
    }
    g.error = 0;
    if (kinds::printsDump()) displayPhase(g);
}

}  // namespace orv
