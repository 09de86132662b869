// Refocus and dephase lobes: one lobe whose zeroth moment balances another gradient's.
// The two are twins; they differ in the signed amplitude test, the place of the resolution
// test, the code of the unused-field test and the dump.
#include <cmath>

#include "base/state.h"
#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "gradients/source.h"

namespace orv {

namespace {

using Lobe = GenericGradient;

// The request tests of the twins, by what the calc flag gives.
bool magnitudeTooLarge(const Lobe& g)
{
    return givesAmplitude(g.calcFlag) && exceeds(std::fabs(g.amp), g.maxGrad);
}
bool signedAmplitudeTooLarge(const Lobe& g)
{
    return givesAmplitude(g.calcFlag) && exceeds(g.amp, g.maxGrad);
}
bool amplitudeZero(const Lobe& g)
{
    return givesAmplitude(g.calcFlag) && nearlyZero(g.amp);
}
bool durationOffRaster(const Lobe& g)
{
    return givesDuration(g.calcFlag) && exceeds(g.duration, 0.0) &&
           kinds::offRaster(g.duration, g.resolution);
}
bool durationTooShort(const Lobe& g)
{
    return givesDuration(g.calcFlag) && below(g.duration, g.resolution);
}
bool momentZero(const Lobe& g)
{
    return givesMoment(g.calcFlag) && nearlyZero(g.balancingM0);
}
bool rampMissing(const Lobe& g)
{
    return givesRampTime(g.calcFlag) && nearlyZero(g.tramp);
}

// More than the tolerance from zero (a NaN is not).
bool populated(double v)
{
    return std::fabs(v) > kTol;
}
// Fields of the phase-encode and generic kinds that a balancing lobe must not carry.
bool unusedFieldPopulated(const Lobe& g)
{
    return populated(g.userAreaOffset) || populated(g.userAmpOffset) || populated(g.fov) ||
           populated(g.increment) || populated(g.startAmp) || populated(g.noPlateau) ||
           populated(g.polarity) || populated(g.steps);
}

using LobeChecks = Check<Lobe>[12];

// The twins' checks, each in its order.
constexpr LobeChecks kRefocusChecks = {
    {kinds::maxGradInvalid, Err::InvalidMaxGrad},
    {magnitudeTooLarge, Err::GradientTooLarge},
    {amplitudeZero, Err::InvalidInput},
    {durationOffRaster, Err::Granularity},
    {durationTooShort, Err::InvalidInput},
    {momentZero, Err::InvalidInput},
    {rampMissing, Err::InvalidRampTime},
    {kinds::resolutionInvalid, Err::InvalidResolution},
    {kinds::durationNegative, Err::InvalidDuration},
    {kinds::rampNegative, Err::InvalidRampTime},
    {kinds::gaussRamp, Err::UnsupportedRamp},
    {unusedFieldPopulated, Err::RefocusUnusedField},
};
constexpr LobeChecks kDephaseChecks = {
    {kinds::maxGradInvalid, Err::InvalidMaxGrad},
    {signedAmplitudeTooLarge, Err::GradientTooLarge},
    {amplitudeZero, Err::InvalidInput},
    {durationOffRaster, Err::Granularity},
    {durationTooShort, Err::InvalidInput},
    {momentZero, Err::InvalidInput},
    {rampMissing, Err::InvalidRampTime},
    {kinds::durationNegative, Err::InvalidDuration},
    {kinds::rampNegative, Err::InvalidRampTime},
    {kinds::resolutionInvalid, Err::InvalidResolution},
    {kinds::gaussRamp, Err::UnsupportedRamp},
    {unusedFieldPopulated, Err::DephaseUnusedField},
};

// The lobe after the twin's checks: the code of the first failed check (the caller stores and
// reports it), else Err::None, with the lobe built and dumped by `display` unless the engine
// failed (it has reported; its code is in the record).
Err balanceLobe(Lobe& g, const LobeChecks& checks, void (*display)(const Lobe&))
{
    GenericGradient work;
    initGeneric(work);
    // The promoted flag stays in the lobe's record, also when a check fails.
    adjustCalcFlag(g.calcFlag);
    if (const Err e = firstFailure(checks, g); e != Err::None) return e;

    // Polarity 0: the engine works with the moment's magnitude.
    kinds::setUpLobe(g, work, g.balancingM0, g.maxGrad, g.tramp, g.writeToDiskFlag);
    work.amp = std::fabs(g.amp);
    calcGeneric(work);
    if (work.error != 0) {
        g.error = work.error;
        return Err::None;
    }
    g.amp = work.amp;
    kinds::takeGenericResult(g, work);
    // `error` is left as it was: a lobe keeps the code of an earlier failure until rebuilt.
    if (kinds::printsDump()) display(g);
    return Err::None;
}

}  // namespace

void calcRefocus(GenericGradient& g)
{
    if (const Err e = balanceLobe(g, kRefocusChecks, displayRefocus); e != Err::None)
        ORV_FAIL(g, e);
}

void calcDephase(GenericGradient& g)
{
    if (const Err e = balanceLobe(g, kDephaseChecks, displayDephase); e != Err::None)
        ORV_FAIL(g, e);
}

}  // namespace orv
