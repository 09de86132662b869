#include "engine/calc_generic.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/dump.h"
#include "engine/lobes.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "engine/solvers.h"
#include "host/host.h"
#include "base/error.h"

namespace orv {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;

// The segment whose function samples the lobe, and that function, as the calculation will use
// them (calcGeneric forces the sine, gauss and triangle functions itself).
const PrimitiveGradient& sampledSegment(const GenericGradient& g) {
    return g.shape == SHAPE_PLATEAU ? g.plateau : g.rampUp;
}
std::int32_t shapingFunction(const GenericGradient& g) {
    switch (g.shape) {
    case SHAPE_SINE: return FUNCTION_SINE;
    case SHAPE_GAUSS: return FUNCTION_GAUSS;
    case SHAPE_TRIANGULAR: return FUNCTION_LINEAR;
    default: return sampledSegment(g).shape.function;
    }
}

}  // namespace

std::string genericSignature(const GenericGradient& g) {
    std::string s;
    s.reserve(256);
    for (double v : {g.amp, g.maxGrad, g.resolution, g.duration, g.slewRate}) appendSignatureReal(s, v);
    appendSignatureInt(s, g.calcFlag);
    appendSignatureReal(s, g.tramp);
    appendSignatureReal(s, g.m0);
    appendSignatureInt(s, g.shape);
    const std::int32_t function = shapingFunction(g);
    appendSignatureInt(s, function);
    appendSignatureReal(s, g.startAmp);
    // A ramp or plateau sampled as a sine follows the abscissa range its caller gave.
    if ((g.shape == SHAPE_RAMP || g.shape == SHAPE_PLATEAU) && function == FUNCTION_SINE) {
        appendSignatureReal(s, sampledSegment(g).shape.startX);
        appendSignatureReal(s, sampledSegment(g).shape.endX);
    }
    return s;
}

void calcGeneric(GenericGradient& g) {
    const std::int32_t flag = g.calcFlag;
    const std::int32_t shape = g.shape;

    // ---- the request, tested in a fixed order ----
    g.duration = granularity(g.duration, g.resolution);
    if (g.polarity == 0) {
        g.amp = std::fabs(g.amp);
        g.m0 = std::fabs(g.m0);
        if (below(g.startAmp, 0.0)) {
            ORV_ERROR(g, 61, "orvCommon");
            return;
        }
    }
    const std::string signature = genericSignature(g);

    if (anyOf(flag, {0, 2, 4, 6}) && exceeds(std::fabs(g.amp), g.maxGrad)) {
        ORV_ERROR(g, 1, "orvCommon");
        return;
    }
    // A zero limit leaves the shortest-lobe flags nothing to divide by (an infinite plateau).
    if (below(g.maxGrad, 0.0) || exceeds(g.maxGrad, host::gmax) ||
        (anyOf(flag, {3, 7}) && nearlyZero(g.maxGrad))) {
        ORV_ERROR(g, 37, "orvCommon");
        return;
    }
    if (below(g.resolution, 0.0) || nearlyZero(g.resolution)) {
        ORV_ERROR(g, 17, "orvCommon");
        return;
    }
    if (below(g.duration, 0.0)) {
        ORV_ERROR(g, 6, "orvCommon");
        return;
    }
    if (anyOf(flag, {4, 5})) {
        const bool halfLobe = shape == SHAPE_GAUSS || shape == SHAPE_SINE;
        const bool wholeLobe = shape == SHAPE_RAMP || shape == SHAPE_PLATEAU;
        if ((halfLobe && std::fabs(2.0 * g.tramp - g.duration) > kTol) ||
            (wholeLobe && std::fabs(g.tramp - g.duration) > kTol)) {
            ORV_ERROR(g, 35, "orvCommon");
            return;
        }
    }
    // Flags 2 and 3 of the shapes that design with the record's slew rate divide by it (the
    // trapezoid designs with the system's limit; the gaussian takes no such flag).
    if (below(g.slewRate, 0.0) ||
        (anyOf(flag, {2, 3}) && anyOf(shape, {SHAPE_SINE, SHAPE_RAMP, SHAPE_PLATEAU, SHAPE_TRIANGULAR}) &&
         nearlyZero(g.slewRate))) {
        ORV_ERROR(g, 13, "orvCommon");
        return;
    }
    if (!nearlyZero(g.userAreaOffset) || !nearlyZero(g.userAmpOffset) || !nearlyZero(g.balancingM0) ||
        !nearlyZero(g.fov) || !nearlyZero(g.increment) || g.steps != 0) {
        ORV_ERROR(g, 66, "orvCommon");
        return;
    }
    if (anyOf(flag, {0, 4, 1, 5})) {
        if (std::fabs(g.duration - granularity(g.duration, g.resolution)) > kTol) {
            ORV_ERROR(g, 12, "orvCommon");
            return;
        }
        if (below(g.duration, g.resolution)) {
            ORV_ERROR(g, 4, "orvCommon");
            return;
        }
    }
    if (anyOf(flag, {4, 5, 6, 7})) {
        if (nearlyZero(g.tramp)) {
            ORV_ERROR(g, 45, "orvCommon");
            return;
        }
        g.rampUp.duration = g.tramp;
        g.rampDown.duration = g.tramp;
    }
    if (anyOf(flag, {1, 2, 3, 5, 6, 7})) {
        if (nearlyZero(g.m0)) {
            ORV_ERROR(g, 4, "orvCommon");
            return;
        }
        if (anyOf(flag, {2, 6}) && ((!exceeds(g.amp, 0.0) && exceeds(g.m0, 0.0)) ||
                                    (!below(g.amp, 0.0) && below(g.m0, 0.0)))) {
            ORV_ERROR(g, 4, "orvCommon");
            return;
        }
    }

    // ---- solve by shape ----
    switch (shape) {
    case SHAPE_TRAPEZOID:
        if (g.rampUp.shape.function == FUNCTION_SINE) {
            g.rampUp.shape.startX = 0.0;
            g.rampUp.shape.endX = kHalfPi;
            g.rampDown.shape.function = FUNCTION_SINE;
            g.rampDown.shape.startX = kHalfPi;
            g.rampDown.shape.endX = kPi;
        }
        break;
    case SHAPE_SINE:
        g.rampUp.shape.startX = 0.0;
        g.rampUp.shape.function = FUNCTION_SINE;
        g.rampUp.shape.endX = kPi;
        genericSine(g);
        break;
    case SHAPE_RAMP:
    case SHAPE_PLATEAU:
        genericRamp(g);
        break;
    case SHAPE_GAUSS:
        genericGauss(g);
        break;
    case SHAPE_TRIANGULAR:
        g.rampUp.shape.function = FUNCTION_LINEAR;
        g.rampDown.shape.function = FUNCTION_LINEAR;
        g.noPlateau = 1;
        break;
    default:
        ORV_ERROR(g, 3, "orvCommon");
        return;
    }
    g.rampUp.resolution = g.resolution;
    g.plateau.resolution = g.resolution;
    g.rampDown.resolution = g.resolution;

    const bool trapezoidal = shape == SHAPE_TRAPEZOID || shape == SHAPE_TRIANGULAR;
    if (trapezoidal) {
        g.startAmp = 0.0;
        if (!calcFlagKnown(g, __func__, __LINE__)) return;
        if (anyOf(flag, {2, 3, 6, 7})) {
            durationFromMoment(g);
        } else if (anyOf(flag, {1, 5})) {
            const double half = granularity(0.5 * g.duration, g.resolution);
            // A triangle's half duration must lie on the raster; a trapezoid passes.
            if (std::fabs(2.0 * half - g.duration) > kTol && shape == SHAPE_TRIANGULAR) {
                ORV_ERROR(g, 52, "orvCommon");
                return;
            }
            amplitudeFromMomentDuration(g);
        } else {
            momentFromDurationAmplitude(g);
        }
    }
    if (g.error != 0) return;  // reported by the lobe function or the solver
    if (below(g.duration, 0.0) || nearlyZero(g.duration)) {
        ORV_ERROR(g, 6, "orvCommon");
        return;
    }

    // ---- sample and join ----
    // A segment's code is its own sampling's: an empty segment keeps `error` as it was, so a
    // code left from an earlier calculation of the record must not stop this one.
    auto sample = [](PrimitiveGradient& seg) {
        seg.error = 0;
        calcPrimitive(seg);
        return seg.error;
    };
    if (std::int32_t e = sample(g.rampUp); e != 0) {
        g.error = e;  // the segment has reported it
        return;
    }
    if (shape == SHAPE_PLATEAU) {
        if (std::int32_t e = sample(g.plateau); e != 0) {
            g.error = e;
            return;
        }
    }
    PrimitiveGradient* lobe = nullptr;  // the segment whose array the record takes over
    if (trapezoidal) {
        if (std::int32_t e = sample(g.plateau); e != 0) {
            g.error = e;
            return;
        }
        if (std::int32_t e = sample(g.rampDown); e != 0) {
            g.error = e;
            return;
        }
        WaveformSamples first;
        concatenateGradients(g.rampUp.dataPoints, g.rampUp.numPoints, g.plateau.dataPoints,
                             g.plateau.numPoints, first);
        WaveformSamples joined;
        concatenateGradients(first.dataPoints, first.numPoints, g.rampDown.dataPoints,
                             g.rampDown.numPoints, joined);
        g.dataPoints = std::move(joined.dataPoints);
        g.numPoints = joined.numPoints;
    } else if (shape == SHAPE_PLATEAU) {
        lobe = &g.plateau;
        g.slewRate = g.plateau.slewRate;
    } else {
        lobe = &g.rampUp;
        if (shape == SHAPE_RAMP) {
            g.rampUp.duration = g.duration;
            g.rampDown.duration = 0.0;
            g.slewRate = g.rampUp.slewRate;
        } else {
            // The dump shows a half-sine or gaussian lobe as two halves.
            g.rampUp.duration = 0.5 * g.duration;
            g.rampDown.duration = 0.5 * g.duration;
        }
    }
    if (lobe) {
        g.dataPoints = lobe->dataPoints;
        g.numPoints = lobe->numPoints;
        g.error = lobe->error;
    }

    // ---- moments and the system's slew limit ----
    calculateMoments(g.dataPoints, g.numPoints, 1, g.startAmp, g.resolution, g.m0, g.m1, 0.0, 0.0);
    g.error = checkSlewRate(g.dataPoints, g.numPoints, g.startAmp, g.resolution);
    if (g.error != 0) {
        zeroData(g.dataPoints, g.numPoints);
        if (lobe) zeroData(lobe->dataPoints, lobe->numPoints);
        ORV_REPORT_AS(g.error, "orvCommon");
        return;
    }

    // ---- shape file: each distinct waveform once ----
    if (g.writeToDiskFlag != 0) {
        // The file name is the base name followed by a number; it must fit the host's buffer.
        std::string fileName;
        std::int32_t known = 0;
        if (g.name.size() < kMaxTextLength) known = gradShapeWritten(g.name, signature, fileName);
        if (fileName.empty() || fileName.size() > kMaxTextLength) {
            ORV_ERROR(g, 2, "orvCommon");
        } else {
            g.name = fileName;
            if (known == 0)
                g.error = writeToDisk(g.dataPoints, g.numPoints, g.startAmp, g.resolution, g.rollOut, g.name);
        }
    }

    g.amp = std::fmax(std::fabs(g.amp), std::fabs(g.startAmp));
    if (g.display >= 1 && g.display <= 3) displayGeneric(g);
}

}  // namespace orv
