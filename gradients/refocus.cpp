// Refocus and dephase lobes: one lobe whose zeroth moment balances another gradient's.
// The two are twins; they differ in the signed amplitude test, the place of the resolution
// test, the code of the unused-field test and the dump.
#include <cmath>

#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "base/state.h"

namespace orv {

namespace {

using kinds::refuse;
using kinds::isNegative;
using kinds::isZero;
using kinds::notPositive;

enum class Twin { Refocus, Dephase };

bool amplitudeGiven(std::int32_t f) { return f == 0 || f == 2 || f == 4 || f == 6; }
bool durationGiven(std::int32_t f) { return f == 0 || f == 1 || f == 4 || f == 5; }
bool momentGiven(std::int32_t f) {
    return f == 1 || f == 2 || f == 3 || f == 5 || f == 6 || f == 7;
}
bool rampGiven(std::int32_t f) { return f >= 4 && f <= 7; }

// Fields of the phase-encode and generic kinds that a balancing lobe must not carry.
bool unusedFieldPopulated(const GenericGradient& g) {
    return std::fabs(g.userAreaOffset) > kTol || std::fabs(g.userAmpOffset) > kTol ||
           std::fabs(g.fov) > kTol || std::fabs(g.increment) > kTol ||
           std::fabs(g.startAmp) > kTol || std::fabs(static_cast<double>(g.noPlateau)) > kTol ||
           std::fabs(static_cast<double>(g.polarity)) > kTol ||
           std::fabs(static_cast<double>(g.steps)) > kTol;
}

// Returns true when every check passed; otherwise the failure is stored and reported.
bool checkLobe(GenericGradient& g, Twin twin, const char* fn) {
    const std::int32_t f = g.calcFlag;
    if (notPositive(g.maxGrad) || exceeds(g.maxGrad, host::gmax)) return refuse(g, 37, fn, __LINE__);
    if (amplitudeGiven(f)) {
        const double tested = twin == Twin::Refocus ? std::fabs(g.amp) : g.amp;
        if (exceeds(tested, g.maxGrad)) return refuse(g, 1, fn, __LINE__);
        if (isZero(g.amp)) return refuse(g, 4, fn, __LINE__);
    }
    if (durationGiven(f)) {
        if (g.duration > kTol && kinds::offRaster(g.duration, g.resolution))
            return refuse(g, 12, fn, __LINE__);
        if (below(g.duration, g.resolution)) return refuse(g, 4, fn, __LINE__);
    }
    if (momentGiven(f) && isZero(g.balancingM0)) return refuse(g, 4, fn, __LINE__);
    if (rampGiven(f) && isZero(g.tramp)) return refuse(g, 45, fn, __LINE__);
    if (twin == Twin::Refocus && notPositive(g.resolution)) return refuse(g, 17, fn, __LINE__);
    if (isNegative(g.duration)) return refuse(g, 6, fn, __LINE__);
    if (isNegative(g.tramp)) return refuse(g, 45, fn, __LINE__);
    if (twin == Twin::Dephase && notPositive(g.resolution)) return refuse(g, 17, fn, __LINE__);
    if (g.rampShape == FUNCTION_GAUSS) return refuse(g, 44, fn, __LINE__);
    if (unusedFieldPopulated(g)) return refuse(g, twin == Twin::Refocus ? 63 : 64, fn, __LINE__);
    return true;
}

void calcBalancingLobe(GenericGradient& g, Twin twin, const char* fn) {
    GenericGradient work;
    initGeneric(work);
    // The promoted flag stays in the lobe's record, also when a check fails.
    adjustCalcFlag(g.calcFlag);
    if (!checkLobe(g, twin, fn)) return;

    work.amp = std::fabs(g.amp);
    work.calcFlag = g.calcFlag;
    work.duration = g.duration;
    work.maxGrad = g.maxGrad;
    work.m0 = g.balancingM0;  // polarity 0: the engine works with its magnitude
    work.name = g.name;
    work.tramp = g.tramp;
    work.writeToDiskFlag = g.writeToDiskFlag;
    kinds::copyShaping(g, work);

    calcGeneric(work);
    if (work.error != 0) {
        g.error = work.error;  // the engine has reported it
        return;
    }

    g.amp = work.amp;
    kinds::takeGenericResult(g, work);
    // `error` is left as it was: a lobe keeps the code of an earlier failure until rebuilt.

    if (orvdisplay >= 1 && orvdisplay <= 3) {
        if (twin == Twin::Refocus)
            displayRefocus(g);
        else
            displayDephase(g);
    }
}

}  // namespace

void calcRefocus(GenericGradient& g) { calcBalancingLobe(g, Twin::Refocus, "calcRefocus"); }

void calcDephase(GenericGradient& g) { calcBalancingLobe(g, Twin::Dephase, "calcDephase"); }

}  // namespace orv
