#include "engine/lobes.h"

#include <cmath>
#include <numbers>

#include "engine/raster.h"
#include "engine/solvers.h"
#include "engine/source.h"

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;

// Flags 2 and 3: the shortest ramp from the start S rising at the slew rate towards the sign of
// the moment, a T^2 + b T + c = 0, limited by L (flag 2 the given amplitude, 3 maxGrad).
Err shortestRamp(const GenericGradient& g, double& t, double& a)
{
    const double res = g.resolution;
    const double s = g.startAmp;
    const double m = g.m0;
    const double limit =
        std::fabs(g.calcFlag == DURATION_FROM_MOMENT_AMPLITUDE ? g.amp : g.maxGrad);
    if (!exceeds(g.slewRate, 0.0)) return Err::SlewRate;  // calcGeneric refuses this first
    const double sign = below(m, 0.0) ? -1.0 : 1.0;
    const double qa = sign * g.slewRate;
    const double qb = 2.0 * s;
    const double qc = -2.0 * m;
    const double ac = qa * qc;
    if (ac > 0.0 && 2.0 * std::sqrt(ac) > std::fabs(qb) &&
        std::fabs(std::fabs(qb) - 2.0 * std::sqrt(ac)) > kTol)
        return Err::NoSolution;
    const double disc = std::fmax(qb * qb - 4.0 * ac, 0.0);
    const double t1 = (std::sqrt(disc) - qb) / (2.0 * qa);
    t = (t1 > 0.0 && std::fabs(t1) > kTol) ? t1 : (-qb - std::sqrt(disc)) / (2.0 * qa);
    t = granularity(t, res);
    a = 2.0 * m / t - s;
    if (exceeds(std::fabs(a), limit)) {
        // Ramp to the limit, in the moment's direction. A ramp from -target to target holds no
        // moment however long it is.
        const double target = sign * limit + s;
        if (nearlyZero(target)) return Err::NoSolution;
        t = granularity(std::fabs(2.0 * m / target), res);
        a = 2.0 * m / t - s;
    }
    return Err::None;
}

// The level for flags 1 and 5: the plateau's level holds the moment (and becomes its start), a
// ramp's mean does.
double levelForMoment(GenericGradient& g, bool plateau, double t)
{
    if (!plateau) return 2.0 * g.m0 / t - g.startAmp;
    g.startAmp = g.m0 / t;
    return g.startAmp;
}

// The ramp's or plateau's duration t (on the raster) and the level a it reaches, for the
// record's calc flag (0 to 7). Flags 4 and 5 take the ramp time as the record's duration.
Err rampLobe(GenericGradient& g, bool plateau, double& t, double& a)
{
    const double res = g.resolution;
    a = g.amp;
    switch (g.calcFlag) {
    case MOMENT_FROM_DURATION_AMPLITUDE: t = granularity(g.duration, res); return Err::None;
    case AMPLITUDE_FROM_MOMENT_DURATION:
        t = granularity(g.duration, res);
        a = levelForMoment(g, plateau, t);
        return Err::None;
    case MOMENT_FROM_DURATION_AMPLITUDE_RAMP:
        g.duration = g.tramp;
        t = granularity(g.tramp, res);
        return Err::None;
    case AMPLITUDE_FROM_MOMENT_DURATION_RAMP:
        g.duration = g.tramp;
        t = granularity(g.tramp, res);
        a = levelForMoment(g, plateau, t);
        return Err::None;
    case SHORTEST_DURATION_FROM_MOMENT_RAMP:
        t = granularity(g.tramp, res);
        a = 2.0 * g.m0 / t - g.startAmp;
        return Err::None;
    case DURATION_FROM_MOMENT_AMPLITUDE_RAMP:
        if (std::fabs(g.tramp - 2.0 * g.m0 / (a + g.startAmp)) > kTol) return Err::Inconsistent;
        t = granularity(g.tramp, res);
        return Err::None;
    default: return shortestRamp(g, t, a);
    }
}

// The solved ramp or plateau into the record and the segment that calcGeneric samples.
void storeRampLobe(GenericGradient& g, bool plateau, double t, double a)
{
    const double res = g.resolution;
    g.amp = a;
    g.duration = t;
    g.tramp = t;
    const std::int32_t n = segmentPoints(t, res);
    g.numPoints = n;
    if (plateau) {
        g.plateau.duration = t;
        g.plateau.startAmp = g.startAmp;
        g.plateau.endAmp = a;
        g.plateau.resolution = res;
        g.plateau.slewRate = 0.0;
        g.plateau.numPoints = n;
        g.rampUp.slewRate = 0.0;
        g.rampDown.slewRate = 0.0;
        // Only the plateau segment is sampled: a ramp time given with flags 4 to 7 (which
        // calcGeneric has put into the ramp segments) must not leave them a duration.
        g.rampUp.duration = 0.0;
        g.rampDown.duration = 0.0;
    } else {
        g.rampUp.duration = t;
        g.rampUp.startAmp = g.startAmp;
        g.rampUp.endAmp = a;
        g.rampUp.resolution = res;
        g.rampUp.numPoints = n;
        g.rampUp.slewRate = std::fabs(g.startAmp - a) / t;
        g.rampDown.slewRate = 0.0;
        g.plateau.slewRate = 0.0;
        g.rampDown.duration = 0.0;
    }
}

// A half-sine lobe's duration on the raster; each path stores it into the record's duration.
double sineDuration(GenericGradient& g, double duration)
{
    g.duration = granularity(duration, g.resolution);
    return g.duration;
}
// The amplitude of a half-sine lobe of duration t that holds moment m.
double sineAmplitude(double m, double t)
{
    return kPi * m / (2.0 * t);
}

// The half-sine's duration t and amplitude a for the record's calc flag (0 to 7); `aboveLimit`
// when the amplitude for the moment exceeds maxGrad.
Err sineLobe(GenericGradient& g, double& t, double& a, bool& aboveLimit)
{
    const std::int32_t flag = g.calcFlag;
    const double m = g.m0;
    a = g.amp;
    aboveLimit = false;
    switch (flag) {
    case MOMENT_FROM_DURATION_AMPLITUDE: t = sineDuration(g, g.duration); return Err::None;
    case AMPLITUDE_FROM_MOMENT_DURATION:
    case AMPLITUDE_FROM_MOMENT_DURATION_RAMP:
        // The ramp time of a half-sine lobe is half its duration.
        t = sineDuration(g, flag == AMPLITUDE_FROM_MOMENT_DURATION ? g.duration : 2.0 * g.tramp);
        a = sineAmplitude(m, t);
        aboveLimit = exceeds(std::fabs(a), g.maxGrad);
        return Err::None;
    case MOMENT_FROM_DURATION_AMPLITUDE_RAMP: t = sineDuration(g, 2.0 * g.tramp); return Err::None;
    case DURATION_FROM_MOMENT_AMPLITUDE_RAMP:
        if (std::fabs(a - sineAmplitude(m, g.duration)) > kTol) return Err::Inconsistent;
        t = sineDuration(g, g.duration);
        return Err::None;
    case SHORTEST_DURATION_FROM_MOMENT_RAMP:
        t = sineDuration(g, 2.0 * g.tramp);
        a = sineAmplitude(m, t);
        return Err::None;
    default:
        // Flags 2 and 3: the lobe whose peak slope pi*A/T equals the slew rate, limited by maxGrad
        // (for both flags). calcGeneric refuses the zero divisors first, with the same codes.
        if (!exceeds(g.slewRate, 0.0)) return Err::SlewRate;
        if (nearlyZero(g.maxGrad)) return Err::InvalidMaxGrad;
        t = sineDuration(g, kPi * std::sqrt(std::fabs(m) / (2.0 * g.slewRate)));
        a = sineAmplitude(m, t);
        if (exceeds(std::fabs(a), g.maxGrad)) {
            t = sineDuration(g, std::fabs(kPi * m / (2.0 * g.maxGrad)));
            a = sineAmplitude(m, t);
            aboveLimit = exceeds(std::fabs(a), g.maxGrad);
        }
        return Err::None;
    }
}

// The solved half-sine into the record's segments: only rampUp is sampled; the other two
// describe the lobe's halves for the dump.
void storeSineLobe(GenericGradient& g, double t)
{
    const double res = g.resolution;
    const double a = g.amp;
    const std::int32_t n = segmentPoints(t, res);
    g.numPoints = n;
    g.rampUp.numPoints = n;
    g.plateau.numPoints = n;
    g.rampDown.numPoints = n;
    g.tramp = 0.5 * t;
    const double slope = kPi * std::fabs(a) / t;
    g.rampUp.duration = t;
    g.rampUp.startAmp = g.startAmp;
    g.rampUp.endAmp = a;
    g.rampUp.resolution = res;
    g.rampUp.slewRate = slope;
    g.plateau.duration = 0.0;
    g.plateau.startAmp = a;
    g.plateau.endAmp = a;
    g.plateau.resolution = res;
    g.plateau.slewRate = 0.0;
    g.rampDown.duration = t;
    g.rampDown.startAmp = g.startAmp;
    g.rampDown.endAmp = a;
    g.rampDown.resolution = res;
    g.rampDown.slewRate = slope;
}

}  // namespace

void genericRamp(GenericGradient& g)
{
    const bool plateau = g.shape == SHAPE_PLATEAU;
    // A plateau starts at its own level.
    if (plateau && std::fabs(g.startAmp - g.amp) > kTol) g.startAmp = g.amp;
    if (!validCalcFlag(g.calcFlag)) ORV_FAIL(g, Err::InvalidCalcFlag);
    double t = 0.0;
    double a = 0.0;
    if (const Err e = rampLobe(g, plateau, t, a); e != Err::None) ORV_FAIL(g, e);
    storeRampLobe(g, plateau, t, a);
}

void genericSine(GenericGradient& g)
{
    if (!validCalcFlag(g.calcFlag)) ORV_FAIL(g, Err::InvalidCalcFlag);
    double t = 0.0;
    double a = 0.0;
    bool aboveLimit = false;
    if (const Err e = sineLobe(g, t, a, aboveLimit); e != Err::None) ORV_FAIL(g, e);
    g.amp = a;  // a rejected amplitude stays in the record too
    if (aboveLimit) ORV_FAIL(g, Err::GradientTooLarge);
    storeSineLobe(g, t);
}

void genericGauss(GenericGradient& g)
{
    if (g.calcFlag != MOMENT_FROM_DURATION_AMPLITUDE) ORV_FAIL(g, Err::InvalidCalcFlag);
    const double t = granularity(g.duration, g.resolution);
    g.duration = t;
    g.tramp = 0.5 * t;
    g.rampUp.duration = t;
    g.rampUp.startAmp = g.startAmp;
    g.rampUp.endAmp = g.amp;
    g.rampUp.resolution = g.resolution;
    g.rampUp.maxGrad = g.maxGrad;
    g.rampUp.numPoints = segmentPoints(t, g.resolution);
    g.rampUp.shape.function = FUNCTION_GAUSS;
}

}  // namespace orv
