#include "engine/solvers.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "engine/checks.h"
#include "engine/raster.h"
#include "engine/source.h"

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;

bool sineRamps(const GenericGradient& g)
{
    return g.rampUp.shape.function == FUNCTION_SINE;
}
// The ramps are linear or quarter sines; the solvers refuse any other function.
bool knownRamp(const GenericGradient& g)
{
    return g.rampUp.shape.function == FUNCTION_LINEAR || g.rampUp.shape.function == FUNCTION_SINE;
}

// A trapezoid's no-plateau state follows from the solve in hand; only the triangular shape takes
// it as an input (calcGeneric sets it). Without this, a record that once came out as a triangle
// would be solved as a triangle on every later calculation.
void freshPlateauState(GenericGradient& g)
{
    if (g.shape != SHAPE_TRIANGULAR) g.noPlateau = 0;
}

// Of the duration flags, 2 and 6 give the amplitude, 6 and 7 the ramp time.
bool amplitudeGiven(const GenericGradient& g)
{
    return solvesDuration(g.calcFlag) && givesAmplitude(g.calcFlag);
}
bool rampGiven(const GenericGradient& g)
{
    return solvesDuration(g.calcFlag) && givesRampTime(g.calcFlag);
}

// durationFromMoment's tests of the request, in their order. The zero divisors are among them;
// calcGeneric's request tests refuse each of those first, with these codes.
constexpr Check<GenericGradient> kDurationChecks[] = {
    // The given amplitude points the other way than the moment.
    {[](const GenericGradient& g) {
         return amplitudeGiven(g) && below(g.amp, 0.0) != below(g.m0, 0.0);
     },
     Err::Inconsistent},
    // A triangle with a given ramp time holds one moment only.
    {[](const GenericGradient& g) {
         if (g.noPlateau != 1 || !rampGiven(g)) return false;
         const double t = granularity(g.tramp, g.resolution);
         const double held = sineRamps(g) ? 4.0 * g.amp * t / kPi : t * g.amp;
         return std::fabs(g.m0 - held) > kTol;
     },
     Err::Inconsistent},
    {[](const GenericGradient& g) { return !knownRamp(g); }, Err::UnsupportedRamp},
    {[](const GenericGradient& g) { return rampGiven(g) && nearlyZero(g.rampUp.duration); },
     Err::InvalidRampTime},
    {[](const GenericGradient& g) { return !amplitudeGiven(g) && nearlyZero(g.maxGrad); },
     Err::InvalidMaxGrad},
    {[](const GenericGradient& g) { return amplitudeGiven(g) && nearlyZero(g.amp); },
     Err::InvalidInput},
};

// The ramp time of a triangle that holds the moment: designed with the record's slew rate
// (flags 2 and 3) or given (6 and 7), then raised where the triangle would exceed maxGrad.
Err triangleRampTime(const GenericGradient& g, double& t)
{
    const std::int32_t flag = g.calcFlag;
    const double s = g.slewRate;
    const double absM = std::fabs(g.m0);
    if (!rampGiven(g) && !exceeds(s, 0.0)) return Err::SlewRate;
    if (!sineRamps(g)) {
        if (flag == SHORTEST_DURATION_FROM_MOMENT)
            t = std::sqrt(absM / s);
        else if (flag == DURATION_FROM_MOMENT_AMPLITUDE)
            t = std::fabs(g.amp) / s;
        else
            t = g.rampUp.duration;
        if (exceeds(absM / t, g.maxGrad)) t = absM / g.maxGrad;
    } else {
        if (flag == SHORTEST_DURATION_FROM_MOMENT)
            t = (kPi / 2.0) * std::sqrt(absM / (2.0 * s));
        else if (flag == DURATION_FROM_MOMENT_AMPLITUDE)
            t = kPi * absM / (4.0 * std::fabs(g.amp));
        else
            t = g.rampUp.duration;
        if (exceeds(kPi * absM / (4.0 * granularity(t, g.resolution)), g.maxGrad))
            t = kPi * absM / (4.0 * g.maxGrad);
    }
    return Err::None;
}

// The slope s of the ramps of a lobe that may have a plateau and the amplitude a they reach (the
// given one or maxGrad, for flag 7 what the given ramp time allows). The record's slew rate
// takes the slope as it is settled, also when the slope is refused.
Err rampDesign(GenericGradient& g, double& a, double& s)
{
    const std::int32_t flag = g.calcFlag;
    const bool sine = sineRamps(g);
    const double sys = systemSlewRate();
    s = sys;
    if (flag == DURATION_FROM_MOMENT_AMPLITUDE_RAMP) {
        s = rampSlope(sine, std::fabs(g.amp), g.rampUp.duration);
        g.slewRate = s;
        if (exceedsSlewLimit(s, sys)) return Err::SlewRate;
    } else {
        g.slewRate = s;
    }
    a = amplitudeGiven(g) ? std::fabs(g.amp) : std::fabs(g.maxGrad);
    if (flag == SHORTEST_DURATION_FROM_MOMENT_RAMP) {
        const double t = g.rampUp.duration;
        if (!sine) {
            s = a / t;
            if (exceedsSlewLimit(s, sys)) {  // the amplitude that the given ramp time allows
                a = sys * t;
                s = a / t;
            }
        } else {
            s = (kPi / 2.0) * a / t;
        }
        g.slewRate = s;
    }
    return Err::None;
}

// The ramps of a lobe whose moment fits into ramps at slope s up to amplitude a, which hold
// `rampsHold` on the raster: no plateau.
Err rampsOnly(GenericGradient& g, double a, double s, double rampsHold)
{
    const std::int32_t flag = g.calcFlag;
    const bool sine = sineRamps(g);
    const double absM = std::fabs(g.m0);
    g.plateau.duration = 0.0;
    if (sine && amplitudeGiven(g) && exceeds(rampsHold, absM)) return Err::Inconsistent;
    if (flag == DURATION_FROM_MOMENT_AMPLITUDE) {
        g.rampUp.duration = sine ? kPi * a / (2.0 * s) : std::sqrt(absM / s);
    } else if (flag == SHORTEST_DURATION_FROM_MOMENT) {
        // The shortest triangle at the slew rate. For sine ramps this is the relation of
        // triangleRampTime; ramps stretched to the full amplitude's ramp time would give a
        // longer lobe than the shortest one asked for.
        g.rampUp.duration = sine ? (kPi / 2.0) * std::sqrt(absM / (2.0 * s)) : std::sqrt(absM / s);
    } else if (flag == DURATION_FROM_MOMENT_AMPLITUDE_RAMP) {
        const double t = g.rampUp.duration;
        const double most = sine ? 4.0 * std::fabs(g.amp) * t / kPi : std::fabs(g.amp) * t;
        if (exceeds(absM, most)) return Err::Inconsistent;
    }
    return Err::None;
}

}  // namespace

std::int32_t segmentPoints(double duration, double resolution)
{
    const double q = std::floor(duration / resolution + 0.5);
    if (std::isnan(q)) return 0;
    if (q >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (q <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(q);
}

void momentFromDurationAmplitude(GenericGradient& g)
{
    freshPlateauState(g);
    if (!knownRamp(g)) ORV_FAIL(g, Err::UnsupportedRamp);
    const double res = g.resolution;
    const double d = g.duration;
    if (g.noPlateau == 1) {
        if (g.calcFlag == MOMENT_FROM_DURATION_AMPLITUDE) {
            g.rampUp.duration = 0.5 * d;
            g.rampDown.duration = 0.5 * d;
        }
        g.plateau.duration = 0.0;
        adjustAmplitude(g);
        return;
    }
    if (g.calcFlag != MOMENT_FROM_DURATION_AMPLITUDE_RAMP) {
        // The ramps run at the system's slew limit, not at the record's slew rate.
        g.rampUp.duration = rampTime(sineRamps(g), std::fabs(g.amp), systemSlewRate());
        g.rampDown.shape.function = g.rampUp.shape.function;
        g.rampDown.duration = g.rampUp.duration;
    }
    if (exceeds(g.rampUp.duration + g.rampDown.duration, d)) ORV_FAIL(g, Err::InvalidDuration);
    g.plateau.duration =
        d - granularity(g.rampUp.duration, res) - granularity(g.rampDown.duration, res);
    adjustAmplitude(g);
}

void amplitudeFromMomentDuration(GenericGradient& g)
{
    freshPlateauState(g);
    if (!knownRamp(g)) ORV_FAIL(g, Err::UnsupportedRamp);
    const double res = g.resolution;
    const double d = g.duration;
    const bool sine = sineRamps(g);
    if (g.noPlateau == 1) {
        g.rampUp.duration = 0.5 * d;
        g.rampDown.duration = 0.5 * d;
        g.plateau.duration = 0.0;
        adjustAmplitude(g);
        return;
    }
    if (g.calcFlag == AMPLITUDE_FROM_MOMENT_DURATION_RAMP) {
        if (exceeds(g.rampUp.duration + g.rampDown.duration, d)) ORV_FAIL(g, Err::InvalidDuration);
        g.plateau.duration = d - g.rampUp.duration - g.rampDown.duration;
        adjustAmplitude(g);
        return;
    }

    // The trapezoid's moment with both ramps at the slew rate s, as a quadratic in A:
    // linear  A(D - A/s) = |M|                 ->  A^2/s - D A + |M| = 0
    // sine    A(D - 2T + 4T/pi), T = pi A/(2s)  ->  -(pi-2)/s A^2 + D A - |M| = 0
    const double s = g.slewRate;
    // calcGeneric refuses this first; a direct call gets the same code.
    if (below(s, 0.0)) ORV_FAIL(g, Err::SlewRate);
    const double m = std::fabs(g.m0);
    const double c = sine ? -(kPi - 2.0) / s : 1.0 / s;
    const double e = sine ? d : -d;
    const double f = sine ? -m : m;
    const double limit = 2.0 * std::sqrt(f * c);
    if (exceeds(limit, d) || !std::isfinite(limit)) ORV_FAIL(g, Err::NoSolution);
    double disc = e * e - 4.0 * c * f;
    // Within the tolerance below the limit the double root is taken; rounding must not turn a
    // vanishing discriminant into a square root of a negative number either.
    if (d < limit || disc < 0.0) disc = 0.0;
    const double root = std::sqrt(disc);
    const double r1 = (root - e) / (2.0 * c);
    const double r2 = (-e - root) / (2.0 * c);
    const double gm = g.maxGrad;
    if ((below(r1, 0.0) && below(r2, 0.0)) || (exceeds(r1, gm) && exceeds(r2, gm))) {
        ORV_FAIL(g, Err::NoSolution);
    }
    auto acceptable = [gm](double r) { return !below(r, 0.0) && !exceeds(r, gm); };
    auto interior = [gm](double r) { return exceeds(r, 0.0) && below(r, gm); };
    bool chosen = false;
    double a = 0.0;
    if (acceptable(r1) && !interior(r2)) {
        a = r1;
        chosen = true;
    }
    if (acceptable(r2) && !interior(r1)) {
        a = r2;
        chosen = true;
    }
    if (interior(r1) && interior(r2)) {
        a = nearlyEqual(r1, r2) ? r1 : std::fmin(r1, r2);
        chosen = true;
    }
    // One root below 0, the other above maxGrad: no lobe within the limits.
    if (!chosen) ORV_FAIL(g, Err::NoSolution);
    g.amp = below(g.m0, 0.0) ? -a : a;
    g.rampUp.duration = rampTime(sine, std::fabs(g.amp), s);
    g.rampDown.duration = g.rampUp.duration;
    g.plateau.duration =
        d - granularity(g.rampUp.duration, res) - granularity(g.rampDown.duration, res);
    adjustAmplitude(g);
}

void durationFromMoment(GenericGradient& g)
{
    freshPlateauState(g);
    if (const Err e = firstFailure(kDurationChecks, g); e != Err::None) ORV_FAIL(g, e);

    if (g.noPlateau == 1) {
        double t = 0.0;
        if (const Err e = triangleRampTime(g, t); e != Err::None) ORV_FAIL(g, e);
        g.rampUp.duration = t;
        g.rampDown.duration = t;
        g.plateau.duration = 0.0;
        adjustAmplitude(g);
        return;
    }

    // A plateau is allowed: does the moment need one, with the ramps on the raster?
    double a = 0.0;
    double s = 0.0;
    if (const Err e = rampDesign(g, a, s); e != Err::None) ORV_FAIL(g, e);
    const bool sine = sineRamps(g);
    const double res = g.resolution;
    const double absM = std::fabs(g.m0);
    const double rampsHold =
        sine ? 4.0 * a * granularity(kPi * a / (2.0 * s), res) / kPi : a * granularity(a / s, res);
    if (exceeds(rampsHold, absM) || nearlyEqual(rampsHold, absM)) {
        if (const Err e = rampsOnly(g, a, s, rampsHold); e != Err::None) ORV_FAIL(g, e);
        adjustAmplitude(g);
        return;
    }

    // The lobe needs a plateau.
    if (!rampGiven(g)) g.rampUp.duration = rampTime(sine, a, s);
    const double tq = granularity(g.rampUp.duration, g.rampUp.resolution);
    g.rampUp.duration = tq;
    g.plateau.duration = sine ? absM / a - 4.0 * tq / kPi : absM / a - tq;
    adjustAmplitude(g);
}

void adjustAmplitude(GenericGradient& g)
{
    const double res = g.resolution;
    const bool sine = sineRamps(g);
    const double p = granularity(g.plateau.duration, res);
    g.plateau.duration = p;
    const double t = granularity(g.rampUp.duration, res);
    g.rampUp.duration = t;
    g.rampDown.duration = t;

    const std::int32_t flag = g.calcFlag;
    if (flag != MOMENT_FROM_DURATION_AMPLITUDE && flag != MOMENT_FROM_DURATION_AMPLITUDE_RAMP) {
        const bool hasPlateau = std::fabs(p) > kTol;
        double divisor = 0.0;
        if (hasPlateau)
            divisor = sine ? p + 4.0 * t / kPi : p + t;
        else
            divisor = sine ? 4.0 * t / kPi : t;
        if (!hasPlateau) g.noPlateau = 1;
        // A lobe with no length left (rounded ramps that eat the whole duration) holds no moment.
        if (!exceeds(std::fabs(divisor), 0.0)) ORV_FAIL(g, Err::InvalidDuration);
        g.amp = sine && !hasPlateau ? kPi * g.m0 / (4.0 * t) : g.m0 / divisor;
    }

    const double rampSlew = t > kTol ? rampSlope(sine, std::fabs(g.amp), t) : 0.0;
    g.rampUp.slewRate = rampSlew;
    g.rampDown.slewRate = rampSlew;
    g.plateau.slewRate = 0.0;

    g.rampUp.startAmp = g.startAmp;
    g.rampUp.endAmp = g.amp;
    g.plateau.startAmp = g.amp;
    g.plateau.endAmp = g.amp;
    g.rampDown.startAmp = g.amp;
    g.rampDown.endAmp = g.startAmp;
    for (PrimitiveGradient* seg : {&g.rampUp, &g.plateau, &g.rampDown}) {
        seg->resolution = res;
        seg->maxGrad = g.maxGrad;
        seg->numPoints = segmentPoints(seg->duration, res);
    }
    g.duration = p + 2.0 * t;
    g.tramp = t;
    g.slewRate = rampSlew;
}

}  // namespace orv
