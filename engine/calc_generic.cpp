#include "engine/calc_generic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "base/files.h"
#include "base/samples.h"
#include "engine/checks.h"
#include "engine/dump.h"
#include "engine/lobes.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "engine/solvers.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2.0;

// The segment whose function samples the lobe, and that function, as the calculation will use
// them (calcGeneric forces the sine, gauss and triangle functions itself).
const PrimitiveGradient& sampledSegment(const GenericGradient& g)
{
    return g.shape == SHAPE_PLATEAU ? g.plateau : g.rampUp;
}
std::int32_t shapingFunction(const GenericGradient& g)
{
    switch (g.shape) {
    case SHAPE_SINE: return FUNCTION_SINE;
    case SHAPE_GAUSS: return FUNCTION_GAUSS;
    case SHAPE_TRIANGULAR: return FUNCTION_LINEAR;
    default: return sampledSegment(g).shape.function;
    }
}

// Trapezoids and triangles are three segments, solved by the trapezoid solvers; the other
// shapes are one segment, solved by their lobe function.
bool trapezoidal(const GenericGradient& g)
{
    return g.shape == SHAPE_TRAPEZOID || g.shape == SHAPE_TRIANGULAR;
}

// The shapes other than the trapezoid (which designs with the system's limit) and the gaussian
// (which takes no duration flag) design flags 2 and 3 with the record's slew rate.
bool designsWithOwnSlewRate(std::int32_t shape)
{
    return shape == SHAPE_SINE || shape == SHAPE_RAMP || shape == SHAPE_PLATEAU ||
           shape == SHAPE_TRIANGULAR;
}

// The request as the checks see it: the duration on the raster and, for polarity 0, amplitude
// and moment as magnitudes.
void normaliseRequest(GenericGradient& g)
{
    g.duration = granularity(g.duration, g.resolution);
    if (g.polarity == 0) {
        g.amp = std::fabs(g.amp);
        g.m0 = std::fabs(g.m0);
    }
}

// calcGeneric's tests of the request, in their order, up to the ramp time.
constexpr Check<GenericGradient> kRequestChecks[] = {
    {[](const GenericGradient& g) { return g.polarity == 0 && below(g.startAmp, 0.0); },
     Err::NegativePolarity},
    {[](const GenericGradient& g) {
         return givesAmplitude(g.calcFlag) && exceeds(std::fabs(g.amp), g.maxGrad);
     },
     Err::GradientTooLarge},
    // A zero limit leaves the shortest-lobe flags nothing to divide by (an infinite plateau).
    {[](const GenericGradient& g) {
         return below(g.maxGrad, 0.0) || exceeds(g.maxGrad, host::gmax) ||
                (solvesShortest(g.calcFlag) && nearlyZero(g.maxGrad));
     },
     Err::InvalidMaxGrad},
    {[](const GenericGradient& g) { return below(g.resolution, 0.0) || nearlyZero(g.resolution); },
     Err::InvalidResolution},
    {[](const GenericGradient& g) { return below(g.duration, 0.0); }, Err::InvalidDuration},
    // Flags 4 and 5 give both: a half-sine or gaussian ramps for half its duration, a ramp or
    // plateau for all of it.
    {[](const GenericGradient& g) {
         if (!givesRampTime(g.calcFlag) || !givesDuration(g.calcFlag)) return false;
         const bool halfLobe = g.shape == SHAPE_GAUSS || g.shape == SHAPE_SINE;
         const bool wholeLobe = g.shape == SHAPE_RAMP || g.shape == SHAPE_PLATEAU;
         return (halfLobe && std::fabs(2.0 * g.tramp - g.duration) > kTol) ||
                (wholeLobe && std::fabs(g.tramp - g.duration) > kTol);
     },
     Err::Inconsistent},
    // Flags 2 and 3 of the shapes that design with the record's slew rate divide by it.
    {[](const GenericGradient& g) {
         return below(g.slewRate, 0.0) ||
                (solvesDuration(g.calcFlag) && !givesRampTime(g.calcFlag) &&
                 designsWithOwnSlewRate(g.shape) && nearlyZero(g.slewRate));
     },
     Err::SlewRate},
    {[](const GenericGradient& g) {
         return !nearlyZero(g.userAreaOffset) || !nearlyZero(g.userAmpOffset) ||
                !nearlyZero(g.balancingM0) || !nearlyZero(g.fov) || !nearlyZero(g.increment) ||
                g.steps != 0;
     },
     Err::GenericUnusedField},
    {[](const GenericGradient& g) {
         return givesDuration(g.calcFlag) &&
                std::fabs(g.duration - granularity(g.duration, g.resolution)) > kTol;
     },
     Err::Granularity},
    {[](const GenericGradient& g) {
         return givesDuration(g.calcFlag) && below(g.duration, g.resolution);
     },
     Err::InvalidInput},
    {[](const GenericGradient& g) { return givesRampTime(g.calcFlag) && nearlyZero(g.tramp); },
     Err::InvalidRampTime},
};

// calcGeneric's tests of a given moment, in their order, after the given ramp time is stored.
constexpr Check<GenericGradient> kMomentChecks[] = {
    {[](const GenericGradient& g) { return givesMoment(g.calcFlag) && nearlyZero(g.m0); },
     Err::InvalidInput},
    // Flags 2 and 6: the given amplitude must point the moment's way.
    {[](const GenericGradient& g) {
         return solvesDuration(g.calcFlag) && givesAmplitude(g.calcFlag) &&
                ((!exceeds(g.amp, 0.0) && exceeds(g.m0, 0.0)) ||
                 (!below(g.amp, 0.0) && below(g.m0, 0.0)));
     },
     Err::InvalidInput},
};

// The segments' functions for the shape, and the lobe functions' solve of the single-segment
// shapes (which report their own failures). InvalidShape for a shape that has no rule.
Err prepareShape(GenericGradient& g)
{
    switch (g.shape) {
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
    case SHAPE_PLATEAU: genericRamp(g); break;
    case SHAPE_GAUSS: genericGauss(g); break;
    case SHAPE_TRIANGULAR:
        g.rampUp.shape.function = FUNCTION_LINEAR;
        g.rampDown.shape.function = FUNCTION_LINEAR;
        g.noPlateau = 1;
        break;
    default: return Err::InvalidShape;
    }
    g.rampUp.resolution = g.resolution;
    g.plateau.resolution = g.resolution;
    g.rampDown.resolution = g.resolution;
    return Err::None;
}

// A trapezoid or triangle solved for its calc flag by the trapezoid solvers (which report their
// own failures); the codes returned are calcGeneric's to report.
Err solveTrapezoid(GenericGradient& g)
{
    const std::int32_t flag = g.calcFlag;
    g.startAmp = 0.0;
    if (!validCalcFlag(flag)) return Err::InvalidCalcFlag;
    if (solvesDuration(flag)) {
        durationFromMoment(g);
    } else if (solvesAmplitude(flag)) {
        const double half = granularity(0.5 * g.duration, g.resolution);
        // A triangle's half duration must lie on the raster; a trapezoid passes.
        if (std::fabs(2.0 * half - g.duration) > kTol && g.shape == SHAPE_TRIANGULAR)
            return Err::TriangleGranularity;
        amplitudeFromMomentDuration(g);
    } else {
        momentFromDurationAmplitude(g);
    }
    return Err::None;
}

// A segment's code is its own sampling's: an empty segment keeps `error` as it was, so a code
// left from an earlier calculation of the record must not stop this one.
std::int32_t sampleSegment(PrimitiveGradient& seg)
{
    seg.error = 0;
    calcPrimitive(seg);
    return seg.error;
}

bool usesPlateau(const GenericGradient& g)
{
    return g.shape == SHAPE_PLATEAU || trapezoidal(g);
}

// Samples the segments the shape uses, in order; the code of the first that fails (which it
// has reported), else 0.
std::int32_t sampleSegments(GenericGradient& g)
{
    std::int32_t e = sampleSegment(g.rampUp);
    if (e == 0 && usesPlateau(g)) e = sampleSegment(g.plateau);
    if (e == 0 && trapezoidal(g)) e = sampleSegment(g.rampDown);
    return e;
}

// The samples of the segments the shape uses.
std::int64_t segmentSamples(const GenericGradient& g)
{
    std::int64_t n = std::max(g.rampUp.numPoints, 0);
    if (usesPlateau(g)) n += std::max(g.plateau.numPoints, 0);
    if (trapezoidal(g)) n += std::max(g.rampDown.numPoints, 0);
    return n;
}

std::span<const double> samplesOf(const PrimitiveGradient& seg)
{
    return leadingSamples(seg.dataPoints, seg.numPoints);
}

// The record takes the three segments joined, or the one lobe segment's samples; returns that
// lobe segment (none for a trapezoid or triangle).
PrimitiveGradient* takeSamples(GenericGradient& g)
{
    if (trapezoidal(g)) {
        g.dataPoints =
            joinSamples({samplesOf(g.rampUp), samplesOf(g.plateau), samplesOf(g.rampDown)});
        g.numPoints = static_cast<std::int32_t>(g.dataPoints.size());
        return nullptr;
    }
    PrimitiveGradient* lobe = &g.rampUp;
    if (g.shape == SHAPE_PLATEAU) {
        lobe = &g.plateau;
        g.slewRate = g.plateau.slewRate;
    } else if (g.shape == SHAPE_RAMP) {
        g.rampUp.duration = g.duration;
        g.rampDown.duration = 0.0;
        g.slewRate = g.rampUp.slewRate;
    } else {
        // The dump shows a half-sine or gaussian lobe as two halves.
        g.rampUp.duration = 0.5 * g.duration;
        g.rampDown.duration = 0.5 * g.duration;
    }
    g.dataPoints = lobe->dataPoints;
    g.numPoints = lobe->numPoints;
    g.error = lobe->error;
    return lobe;
}

// Registers the waveform under the record's base name and writes its shape file, unless an
// identical request wrote it before. TooManyWaveformNames when the file name would not fit the
// host's buffer (the record keeps its name), after a warning that names the name and the rule:
// the code's own text speaks of too many names. A failed write's code is in `error`, reported.
Err registerShapeFile(GenericGradient& g, const std::string& signature)
{
    std::string fileName;
    std::int32_t known = 0;
    if (g.name.size() < kMaxTextLength) known = gradShapeWritten(g.name, signature, fileName);
    if (fileName.empty() || fileName.size() > kMaxTextLength) {
        // The file name is the name with its number: at least one character more.
        warnUnusableName("Gradient shape name (with its number)", g.name,
                         std::max(fileName.size(), g.name.size() + 1));
        return Err::TooManyWaveformNames;
    }
    g.name = fileName;
    if (known == 0)
        g.error =
            writeToDisk(g.dataPoints, g.numPoints, g.startAmp, g.resolution, g.rollOut, g.name);
    return Err::None;
}

}  // namespace

std::string genericSignature(const GenericGradient& g)
{
    std::string s;
    s.reserve(256);
    for (double v : {g.amp, g.maxGrad, g.resolution, g.duration, g.slewRate})
        appendSignatureReal(s, v);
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

void calcGeneric(GenericGradient& g)
{
    normaliseRequest(g);
    if (const Err e = firstFailure(kRequestChecks, g); e != Err::None) ORV_FAIL(g, e);
    if (givesRampTime(g.calcFlag)) {
        g.rampUp.duration = g.tramp;
        g.rampDown.duration = g.tramp;
    }
    if (const Err e = firstFailure(kMomentChecks, g); e != Err::None) ORV_FAIL(g, e);
    // The registry knows a waveform by its request, before the solve changes it.
    const std::string signature = g.writeToDiskFlag != 0 ? genericSignature(g) : std::string();

    if (const Err e = prepareShape(g); e != Err::None) ORV_FAIL(g, e);
    if (trapezoidal(g)) {
        if (const Err e = solveTrapezoid(g); e != Err::None) ORV_FAIL(g, e);
    }
    if (g.error != 0) return;  // reported by the lobe function or the solver
    if (below(g.duration, 0.0) || nearlyZero(g.duration)) ORV_FAIL(g, Err::InvalidDuration);

    if (const std::int32_t e = sampleSegments(g); e != 0) {
        g.error = e;  // the segment has reported it
        return;
    }
    // Each segment holds no more than one waveform may (its own calculation refuses more); the
    // segments joined are refused before the join allocates them.
    if (tooManySamples(segmentSamples(g))) ORV_FAIL(g, Err::InvalidPointCount);
    PrimitiveGradient* lobe = takeSamples(g);
    calculateMoments(g.dataPoints, g.numPoints, 1, g.startAmp, g.resolution, g.m0, g.m1, 0.0, 0.0);
    if (const std::int32_t e = checkSlewRate(g.dataPoints, g.numPoints, g.startAmp, g.resolution);
        e != 0) {
        zeroData(g.dataPoints, g.numPoints);
        if (lobe) zeroData(lobe->dataPoints, lobe->numPoints);
        ORV_FAIL(g, e);
    }

    // The shape file: each distinct waveform once.
    if (g.writeToDiskFlag != 0) {
        if (const Err e = registerShapeFile(g, signature); e != Err::None) {
            g.error = code(e);
            ORV_REPORT(e);
        }
    }
    g.amp = std::fmax(std::fabs(g.amp), std::fabs(g.startAmp));
    if (g.display >= 1 && g.display <= 3) displayGeneric(g);
}

}  // namespace orv
