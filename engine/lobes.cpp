#include "engine/lobes.h"

#include <cmath>

#include "engine/raster.h"
#include "engine/solvers.h"
#include "base/error.h"

namespace orv {

namespace {

constexpr double kPi = 3.141592653589793;

}  // namespace

void genericRamp(GenericGradient& g) {
    const bool plateau = g.shape == SHAPE_PLATEAU;
    // A plateau starts at its own level.
    if (plateau && std::fabs(g.startAmp - g.amp) > kTol) g.startAmp = g.amp;
    if (!calcFlagKnown(g, __func__, __LINE__)) return;
    const std::int32_t flag = g.calcFlag;
    const double res = g.resolution;
    const double s = g.startAmp;
    const double m = g.m0;
    double a = g.amp;
    double t = 0.0;
    // Amplitude for flags 1 and 5: the plateau's level holds the moment, a ramp's mean does.
    auto fromMoment = [&] {
        if (plateau) {
            a = m / t;
            g.startAmp = a;
        } else {
            a = 2.0 * m / t - s;
        }
    };
    switch (flag) {
    case MOMENT_FROM_DURATION_AMPLITUDE:
        t = granularity(g.duration, res);
        break;
    case AMPLITUDE_FROM_MOMENT_DURATION:
        t = granularity(g.duration, res);
        fromMoment();
        break;
    case MOMENT_FROM_DURATION_AMPLITUDE_RAMP:
        g.duration = g.tramp;
        t = granularity(g.tramp, res);
        break;
    case AMPLITUDE_FROM_MOMENT_DURATION_RAMP:
        g.duration = g.tramp;
        t = granularity(g.tramp, res);
        fromMoment();
        break;
    case SHORTEST_DURATION_FROM_MOMENT_RAMP:
        t = granularity(g.tramp, res);
        a = 2.0 * m / t - s;
        break;
    case DURATION_FROM_MOMENT_AMPLITUDE_RAMP:
        if (std::fabs(g.tramp - 2.0 * m / (a + s)) > kTol) {
            ORV_ERROR(g, 35, "orvCommon");
            return;
        }
        t = granularity(g.tramp, res);
        break;
    default: {
        // Flags 2 and 3: the shortest ramp from S rising at the slew rate towards the sign of the
        // moment, a T^2 + b T + c = 0, limited by L (flag 2 the given amplitude, 3 maxGrad).
        const double limit = std::fabs(flag == DURATION_FROM_MOMENT_AMPLITUDE ? g.amp : g.maxGrad);
        if (!exceeds(g.slewRate, 0.0)) {  // calcGeneric refuses this first, with the same code
            ORV_ERROR(g, 13, "orvCommon");
            return;
        }
        const double sign = below(m, 0.0) ? -1.0 : 1.0;
        const double qa = sign * g.slewRate;
        const double qb = 2.0 * s;
        const double qc = -2.0 * m;
        const double ac = qa * qc;
        if (ac > 0.0 && 2.0 * std::sqrt(ac) > std::fabs(qb) &&
            std::fabs(std::fabs(qb) - 2.0 * std::sqrt(ac)) > kTol) {
            ORV_ERROR(g, 34, "orvCommon");
            return;
        }
        const double disc = std::fmax(qb * qb - 4.0 * ac, 0.0);
        const double t1 = (std::sqrt(disc) - qb) / (2.0 * qa);
        t = (t1 > 0.0 && std::fabs(t1) > kTol) ? t1 : (-qb - std::sqrt(disc)) / (2.0 * qa);
        t = granularity(t, res);
        a = 2.0 * m / t - s;
        if (exceeds(std::fabs(a), limit)) {
            // Ramp to the limit, in the moment's direction. A ramp from -target to target holds
            // no moment however long it is.
            const double target = sign * limit + s;
            if (nearlyZero(target)) {
                ORV_ERROR(g, 34, "orvCommon");
                return;
            }
            t = granularity(std::fabs(2.0 * m / target), res);
            a = 2.0 * m / t - s;
        }
        break;
    }
    }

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
        g.rampUp.startAmp = s;
        g.rampUp.endAmp = a;
        g.rampUp.resolution = res;
        g.rampUp.numPoints = n;
        g.rampUp.slewRate = std::fabs(s - a) / t;
        g.rampDown.slewRate = 0.0;
        g.plateau.slewRate = 0.0;
        g.rampDown.duration = 0.0;
    }
}

void genericSine(GenericGradient& g) {
    if (!calcFlagKnown(g, __func__, __LINE__)) return;
    const std::int32_t flag = g.calcFlag;
    const double res = g.resolution;
    const double m = g.m0;
    double a = g.amp;
    double t = 0.0;
    // Each path stores its lobe duration, on the raster, into `duration`.
    auto lobe = [&](double duration) {
        t = granularity(duration, res);
        g.duration = t;
    };
    auto amplitudeForMoment = [&] { a = kPi * m / (2.0 * t); };
    bool aboveLimit = false;  // the amplitude for the moment exceeds maxGrad
    switch (flag) {
    case MOMENT_FROM_DURATION_AMPLITUDE:
        lobe(g.duration);
        break;
    case AMPLITUDE_FROM_MOMENT_DURATION:
    case AMPLITUDE_FROM_MOMENT_DURATION_RAMP:
        // The ramp time of a half-sine lobe is half its duration.
        lobe(flag == AMPLITUDE_FROM_MOMENT_DURATION ? g.duration : 2.0 * g.tramp);
        amplitudeForMoment();
        aboveLimit = exceeds(std::fabs(a), g.maxGrad);
        break;
    case MOMENT_FROM_DURATION_AMPLITUDE_RAMP:
        lobe(2.0 * g.tramp);
        break;
    case DURATION_FROM_MOMENT_AMPLITUDE_RAMP:
        if (std::fabs(a - kPi * m / (2.0 * g.duration)) > kTol) {
            ORV_ERROR(g, 35, "orvCommon");
            return;
        }
        lobe(g.duration);
        break;
    case SHORTEST_DURATION_FROM_MOMENT_RAMP:
        lobe(2.0 * g.tramp);
        amplitudeForMoment();
        break;
    default:
        // Flags 2 and 3: the lobe whose peak slope pi*A/T equals the slew rate, limited by maxGrad
        // (for both flags). calcGeneric refuses the zero divisors first, with the same codes.
        if (!exceeds(g.slewRate, 0.0)) {
            ORV_ERROR(g, 13, "orvCommon");
            return;
        }
        if (nearlyZero(g.maxGrad)) {
            ORV_ERROR(g, 37, "orvCommon");
            return;
        }
        lobe(kPi * std::sqrt(std::fabs(m) / (2.0 * g.slewRate)));
        amplitudeForMoment();
        if (exceeds(std::fabs(a), g.maxGrad)) {
            lobe(std::fabs(kPi * m / (2.0 * g.maxGrad)));
            amplitudeForMoment();
            aboveLimit = exceeds(std::fabs(a), g.maxGrad);
        }
        break;
    }
    if (aboveLimit) {
        g.amp = a;  // the rejected amplitude stays in the record
        ORV_ERROR(g, 1, "orvCommon");
        return;
    }

    g.amp = a;
    const std::int32_t n = segmentPoints(t, res);
    g.numPoints = n;
    g.rampUp.numPoints = n;
    g.plateau.numPoints = n;
    g.rampDown.numPoints = n;
    g.tramp = 0.5 * t;
    const double slope = kPi * std::fabs(a) / t;
    // Only rampUp is sampled; the other two describe the lobe's halves for the dump.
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

void genericGauss(GenericGradient& g) {
    if (g.calcFlag != MOMENT_FROM_DURATION_AMPLITUDE) {
        ORV_ERROR(g, 32, "orvCommon");
        return;
    }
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
