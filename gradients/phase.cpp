// Phase-encode gradient: the outermost phase-encode lobe, its amplitude step per line and an
// optional offset moment (given as an area or as an amplitude) solved into the same lobe.
#include <cmath>
#include <utility>

#include "engine/calc_generic.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "base/output.h"
#include "base/state.h"

namespace orv {

namespace {

using kinds::copyShaping;
using kinds::fail;
using kinds::refuse;
using kinds::isNegative;
using kinds::isZero;
using kinds::notPositive;

constexpr const char* kFn = "calcPhase";

bool durationIsInput(std::int32_t f) { return f == 0 || f == 1 || f == 4 || f == 5; }
bool momentIsInput(std::int32_t f) {
    return f == 1 || f == 2 || f == 3 || f == 5 || f == 6 || f == 7;
}

// Amplitude step of one phase-encode line. The outermost lobe covers steps/2 lines (the integer
// half, so 65 steps divide by 32). A single step has an integer half of 0: its lobe covers half
// a line, so one line's step is amp / 0.5.
double lineIncrement(double amp, std::int32_t steps) {
    const std::int32_t half = steps / 2;
    if (half == 0) return amp / (steps * 0.5);
    return amp / half;
}

bool checkPhase(GenericGradient& g) {
    if (notPositive(g.maxGrad) || exceeds(g.maxGrad, host::gmax)) {
        outputf("error phase->maxGrad=%g gmax=%g\n", g.maxGrad, host::gmax);
        fail(g, 37, kFn, __LINE__);
        return false;
    }
    if (notPositive(g.resolution)) return refuse(g, 17, kFn, __LINE__);
    if (isNegative(g.duration)) return refuse(g, 6, kFn, __LINE__);
    if (isNegative(g.tramp)) return refuse(g, 45, kFn, __LINE__);
    if (exceeds(std::fabs(g.userAmpOffset), g.maxGrad)) return refuse(g, 1, kFn, __LINE__);
    if (notPositive(g.fov)) return refuse(g, 40, kFn, __LINE__);
    if (g.steps < 1) return refuse(g, 19, kFn, __LINE__);
    if (isNegative(g.increment)) return refuse(g, 41, kFn, __LINE__);
    if (g.rampShape == FUNCTION_GAUSS) return refuse(g, 44, kFn, __LINE__);
    if (!isZero(g.balancingM0) || !isZero(g.startAmp) || g.polarity != 0)
        return refuse(g, 65, kFn, __LINE__);
    return true;
}

void finish(GenericGradient& g) {
    g.error = 0;
    if (orvdisplay >= 1 && orvdisplay <= 3) displayPhase(g);
}

}  // namespace

void calcPhase(GenericGradient& g) {
    GenericGradient work;
    initGeneric(work);
    adjustCalcFlag(g.calcFlag);
    if (!checkPhase(g)) return;

    const std::int32_t f = g.calcFlag;
    if (durationIsInput(f)) g.duration = granularity(g.duration, g.resolution);

    const bool ampOffset = !isZero(g.userAmpOffset);
    const bool areaOffset = !isZero(g.userAreaOffset);
    if (ampOffset && areaOffset) {
        fail(g, 62, kFn, __LINE__);
        return;
    }

    if (momentIsInput(f) && isZero(g.m0)) {
        // The moment that moves k-space by steps/2 lines of 1/FOV each.
        g.m0 = (g.steps * 0.5) * 1.0 / (g.gamma * g.fov * 0.1);
        if (!std::isfinite(g.m0)) {  // a gamma of 0 leaves no moment to encode
            fail(g, 4, kFn, __LINE__);
            return;
        }
    }

    if (!ampOffset && !areaOffset) {
        work.amp = std::fabs(g.amp);
        work.duration = g.duration;
        work.maxGrad = g.maxGrad;
        work.m0 = g.m0;
        work.calcFlag = f;
        work.tramp = g.tramp;
        work.rampUp.duration = g.tramp;
        work.rampDown.duration = g.tramp;
        work.writeToDiskFlag = g.writeToDiskFlag;
        work.name = g.name;
        copyShaping(g, work);

        calcGeneric(work);
        if (work.error != 0) {
            g.error = work.error;  // reported by the engine
            return;
        }
        g.amp = work.amp;
        g.peAmp = work.amp;
        g.offsetAmp = 0.0;
        kinds::takeGenericResult(g, work);
        g.increment = lineIncrement(g.amp, g.steps);
        g.amp = std::fabs(g.amp);
        finish(g);
        return;
    }

    // With an offset the amplitude of calc flags 0 and 4 would be both an input and the sum of
    // two parts the calculation splits; such a request has no defined meaning.
    if (f == MOMENT_FROM_DURATION_AMPLITUDE || f == MOMENT_FROM_DURATION_AMPLITUDE_RAMP) {
        fail(g, 4, kFn, __LINE__);
        return;
    }

    if (ampOffset) {
        // The offset becomes the area of a trapezoid of its height with ramps at full slew.
        const double a = std::fabs(g.userAmpOffset);
        const double r = a / (host::gmax / host::trise);
        double d = g.duration;
        if (durationIsInput(f)) {
            d = g.duration - granularity(2.0 * r, g.resolution);
        } else if (f >= 2 && f <= 7) {
            // First find the time the phase-encode lobe leaves for the offset. The duration of
            // these flags is an output, so it is handed on as given, never shortened.
            const double t = (f == 6 || f == 7) ? granularity(r, g.resolution) : 0.0;
            work.calcFlag = f;
            work.m0 = g.m0;
            work.writeToDiskFlag = 0;
            work.maxGrad = g.maxGrad - a;
            work.duration = g.duration;
            work.tramp = g.tramp - t;
            work.rampUp.duration = g.tramp - t;
            work.rampDown.duration = g.tramp - t;
            work.name = g.name;
            copyShaping(g, work);
            calcGeneric(work);
            if (work.error != 0) {
                g.error = work.error;
                return;
            }
            d = work.duration;
        }
        // a * (r + D) with the offset's sign: a negative offset is an area of the other sign.
        g.userAreaOffset = g.userAmpOffset * (r + d);
    }

    work.calcFlag = f;
    work.m0 = std::fabs(g.m0) + std::fabs(g.userAreaOffset);
    work.maxGrad = g.maxGrad;
    work.duration = g.duration;
    work.tramp = g.tramp;
    work.writeToDiskFlag = g.writeToDiskFlag;
    work.name = g.name;
    copyShaping(g, work);
    calcGeneric(work);
    if (work.error != 0) {
        g.error = work.error;
        return;
    }
    g.duration = work.duration;
    g.tramp = work.tramp;
    g.amp = work.amp;
    g.slewRate = work.slewRate;
    g.dataPoints = std::move(work.dataPoints);
    g.numPoints = work.numPoints;
    g.name = work.name;
    const double total = work.m0;
    const double peak = work.amp;
    g.peAmp = (g.m0 / total) * peak;
    g.offsetAmp = peak * (g.userAreaOffset / total);
    g.m1 = (g.userAreaOffset / total) * work.m1;
    g.increment = lineIncrement(g.peAmp, g.steps);
    finish(g);
}

}  // namespace orv
