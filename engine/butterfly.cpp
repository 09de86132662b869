// Butterfly crusher gradient: crusher 1, slice-select plateau and crusher 2 as one waveform.
#include "engine/butterfly.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/output.h"
#include "base/samples.h"
#include "base/state.h"
#include "engine/checks.h"
#include "engine/dump.h"
#include "engine/format.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "engine/source.h"

namespace orv {

namespace {

// The seven segments in waveform order.
std::array<const PrimitiveGradient*, 7> segmentsOf(const ButterflyGradient& r)
{
    return {&r.ramp1, &r.crusher1, &r.ramp2, &r.sliceSelect, &r.ramp3, &r.crusher2, &r.ramp4};
}

// Everything on entry that shapes the waveform or its file: the fourteen request values, then
// the given ramp durations, the crusher moments (inputs for most flags), the crusher slew rates
// the solvers design with, every segment's raster and function, and the file layout.
std::string butterflySignature(const ButterflyGradient& r)
{
    std::string sig;
    for (double v : {r.amp, r.cr1amp, r.cr2amp, r.ssamp, r.cr1TotalDuration, r.cr2TotalDuration,
                     r.ssTotalDuration})
        appendSignatureReal(sig, v);
    appendSignatureInt(sig, r.cr1calcFlag);
    appendSignatureInt(sig, r.cr2calcFlag);
    appendSignatureInt(sig, r.sscalcFlag);
    for (double v : {r.ssm0, r.maxGrad, r.slewRate, r.resolution}) appendSignatureReal(sig, v);
    for (double v : {r.ramp1.duration, r.ramp2.duration, r.ramp3.duration, r.ramp4.duration,
                     r.cr1m0, r.cr2m0, r.crusher1.slewRate, r.crusher2.slewRate})
        appendSignatureReal(sig, v);
    for (const PrimitiveGradient* seg : segmentsOf(r)) {
        appendSignatureReal(sig, seg->resolution);
        appendSignatureInt(sig, seg->shape.function);
        appendSignatureReal(sig, seg->shape.startX);
        appendSignatureReal(sig, seg->shape.endX);
        appendSignatureReal(sig, seg->shape.powerFactor);
    }
    appendSignatureInt(sig, r.rollOut);
    return sig;
}

// The checks of the request, in their order.
constexpr Check<ButterflyGradient> kRequestChecks[] = {
    {[](const ButterflyGradient& r) { return exceeds(std::fabs(r.amp), r.maxGrad); },
     Err::GradientTooLarge},
    {[](const ButterflyGradient& r) {
         return exceeds(std::fabs(r.cr1amp), r.maxGrad) || exceeds(std::fabs(r.cr2amp), r.maxGrad);
     },
     Err::CrusherTooLarge},
    {[](const ButterflyGradient& r) { return !(r.maxGrad > kTol); }, Err::InvalidMaxGrad},
    {[](const ButterflyGradient& r) { return exceedsSlewLimit(r.slewRate); }, Err::SlewRate},
    // The joined waveform's moments and its shape file are on the record's raster: a raster that
    // is not positive would give moments that are not numbers, or negative ones, and a file of
    // that raster.
    {[](const ButterflyGradient& r) {
         return below(r.resolution, 0.0) || nearlyZero(r.resolution);
     },
     Err::InvalidResolution},
};

// The slice-select plateau by its mode: 0 level and duration given, 1 the level from moment and
// duration, 2 the duration from moment and level, 3 the same at maxGrad. The code of a refused
// request, or Err::None.
Err solveSliceSelect(ButterflyGradient& r)
{
    const double R = r.sliceSelect.resolution;
    switch (r.sscalcFlag) {
    case 0:
    case 1:
        if (!onRaster(r.ssTotalDuration, R)) return Err::Granularity;
        // A zero or negative duration.
        if (exceeds(R, r.ssTotalDuration) || r.ssTotalDuration <= kTol) return Err::InvalidDuration;
        if (r.sscalcFlag == 1) r.ssamp = r.ssm0 / r.ssTotalDuration;
        return Err::None;
    case 2:
    case 3: {
        if (r.sscalcFlag == 3) r.ssamp = r.maxGrad;
        // The duration would divide by a zero level.
        if (nearlyZero(r.ssamp)) return Err::SliceAmplitudeMissing;
        const double t = granularity(r.ssm0 / r.ssamp, r.resolution);
        // No plateau to carry the level (a zero moment).
        if (!std::isfinite(t) || nearlyZero(t)) return Err::InvalidDuration;
        r.ssTotalDuration = t;
        r.ssamp = r.ssm0 / t;
        return Err::None;
    }
    default: return Err::InvalidCalcFlag;
    }
}

PrimitiveGradient& crusherOf(ButterflyGradient& r, std::int32_t number)
{
    return number == 1 ? r.crusher1 : r.crusher2;
}

// Crusher `number`'s calc flag is one of 0 to 7; any other stands as Err::InvalidCalcFlag in the
// crusher segment's error, and the code is returned for the caller to report.
Err crusherFlagError(ButterflyGradient& r, std::int32_t number)
{
    if (validCalcFlag(number == 1 ? r.cr1calcFlag : r.cr2calcFlag)) return Err::None;
    crusherOf(r, number).error = code(Err::InvalidCalcFlag);
    return Err::InvalidCalcFlag;
}

// The section solver of each calc flag (flags 2 and 3 share one, as do 6 and 7).
using CrusherSolver = void (*)(ButterflyGradient&, std::int32_t);
constexpr CrusherSolver kCrusherSolvers[8] = {
    momentFromDurationAmplitudeButterfly,
    amplitudeFromMomentDurationButterfly,
    durationFromMomentButterfly,
    durationFromMomentButterfly,
    momentFromDurationAmplitudeRampButterfly,
    amplitudeFromMomentDurationRampButterfly,
    durationFromMomentRampButterfly,
    durationFromMomentRampButterfly,
};

// Crusher `number`'s section solved by its (checked) flag. A failed solver has reported its own
// code; it then stands in the record's error as well, and the result is false.
bool solveCrusher(ButterflyGradient& r, std::int32_t number)
{
    kCrusherSolvers[number == 1 ? r.cr1calcFlag : r.cr2calcFlag](r, number);
    const PrimitiveGradient& crusher = crusherOf(r, number);
    if (crusher.error == 0) return true;
    r.error = crusher.error;
    return false;
}

// The rounded number of raster steps of a segment. A zero raster (no finite quotient) gives 0,
// which the segment calculation refuses with its raster test; a count beyond 32 bits gives -1,
// refused as an invalid point count. No undefined conversion either way.
std::int32_t pointCount(double duration, double resolution)
{
    const double q = std::floor(duration / resolution + 0.5);
    if (!std::isfinite(q)) return 0;
    if (q > static_cast<double>(INT_MAX) || q < static_cast<double>(INT_MIN)) return -1;
    return static_cast<std::int32_t>(q);
}

// Inputs of one linear segment from `start` to `end` over its own duration and raster.
void setUpSegment(PrimitiveGradient& seg, double start, double end)
{
    seg.startAmp = start;
    seg.endAmp = end;
    seg.slewRate = nearlyZero(seg.duration) ? 0.0 : std::fabs(end - start) / seg.duration;
    seg.numPoints = pointCount(seg.duration, seg.resolution);
}

// Samples the segments in order; at the first failure (which the segment has reported) its code
// goes into the record's error and the result is false.
bool sampleInOrder(ButterflyGradient& r, std::initializer_list<PrimitiveGradient*> segments)
{
    for (PrimitiveGradient* seg : segments) {
        calcPrimitive(*seg);
        if (seg->error != 0) {
            r.error = seg->error;
            return false;
        }
    }
    return true;
}

// Crusher 1's section and the slice-select plateau: the first four segments.
bool sampleFirstFour(ButterflyGradient& r)
{
    setUpSegment(r.ramp1, 0.0, r.cr1amp);
    setUpSegment(r.crusher1, r.cr1amp, r.cr1amp);
    setUpSegment(r.ramp2, r.cr1amp, r.ssamp);
    r.sliceSelect.duration = r.ssTotalDuration;
    setUpSegment(r.sliceSelect, r.ssamp, r.ssamp);
    return sampleInOrder(r, {&r.ramp1, &r.crusher1, &r.ramp2, &r.sliceSelect});
}

// Crusher 2's section: the last three segments.
bool sampleLastThree(ButterflyGradient& r)
{
    setUpSegment(r.ramp3, r.ssamp, r.cr2amp);
    setUpSegment(r.crusher2, r.cr2amp, r.cr2amp);
    setUpSegment(r.ramp4, r.cr2amp, 0.0);
    return sampleInOrder(r, {&r.ramp3, &r.crusher2, &r.ramp4});
}

// The seven segments joined into the record's waveform. False (and the record unchanged) when a
// segment's count is not a count of the samples it holds: a join of it would come out short.
bool joinSegments(ButterflyGradient& r)
{
    std::array<std::span<const double>, 7> segmentSamples;
    const auto segments = segmentsOf(r);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const PrimitiveGradient& seg = *segments[i];
        if (seg.numPoints < 0 || static_cast<std::size_t>(seg.numPoints) > seg.dataPoints.size())
            return false;
        segmentSamples[i] =
            std::span<const double>(seg.dataPoints).first(static_cast<std::size_t>(seg.numPoints));
    }
    r.dataPoints = joinSamples(segmentSamples);
    r.numPoints = static_cast<std::int32_t>(r.dataPoints.size());
    return true;
}

// The samples of the seven segments joined; each segment holds no more than one waveform may
// (its own calculation refuses more).
std::int64_t joinedSamples(const ButterflyGradient& r)
{
    std::int64_t n = 0;
    for (const PrimitiveGradient* seg : segmentsOf(r)) n += std::max(seg->numPoints, 0);
    return n;
}

// The largest slew rate of the segments.
double steepestSegment(const ButterflyGradient& r)
{
    const auto segments = segmentsOf(r);
    double steepest = segments.front()->slewRate;
    for (const PrimitiveGradient* seg : segments) steepest = std::max(steepest, seg->slewRate);
    return steepest;
}

// The moments of the sampled sections, which replace whatever the flags and modes gave, and of
// the whole waveform.
void takeMoments(ButterflyGradient& r)
{
    const std::int32_t first = r.ramp1.numPoints + r.crusher1.numPoints + r.ramp2.numPoints;
    const std::int32_t last = r.ramp3.numPoints + r.crusher2.numPoints + r.ramp4.numPoints;
    const double* const samples = r.dataPoints.data();
    double discarded = 0.0;
    calculateMoments(samples, first, 1, 0.0, r.resolution, r.cr1m0, discarded, 0.0, 0.0);
    r.ssm0 = r.sliceSelect.m0;
    calculateMoments(samples + first + r.sliceSelect.numPoints, last, 1, r.ssamp, r.resolution,
                     r.cr2m0, discarded, 0.0, 0.0);
    calculateMoments(r.dataPoints, r.numPoints, 1, 0.0, r.resolution, r.m0, r.m1, 0.0, 0.0);
}

}  // namespace

void initButterfly(ButterflyGradient& r)
{
    r.amp = 0.0;
    r.dataPoints.clear();
    r.error = 0;
    r.m0 = 0.0;
    r.m1 = 0.0;
    r.name = "butterfly_";
    r.numPoints = 0;
    storeSystemDefaults(r);
    r.cr1amp = 0.0;
    r.cr1calcFlag = 0;
    r.cr1m0 = 0.0;
    r.cr1TotalDuration = 0.0;
    r.ssamp = 0.0;
    r.sscalcFlag = 0;
    r.ssm0 = 0.0;
    r.ssTotalDuration = 0.0;
    r.cr2amp = 0.0;
    r.cr2calcFlag = 0;
    r.cr2m0 = 0.0;
    r.cr2TotalDuration = 0.0;
    initPrimitive(r.ramp1);
    initPrimitive(r.crusher1);
    initPrimitive(r.ramp2);
    initPrimitive(r.sliceSelect);
    initPrimitive(r.ramp3);
    initPrimitive(r.crusher2);
    initPrimitive(r.ramp4);
}

void calcButterfly(ButterflyGradient& r)
{
    // The request as it came in identifies the waveform in the registry.
    const std::string signature = butterflySignature(r);
    if (const Err e = firstFailure(kRequestChecks, r); e != Err::None) ORV_FAIL(r, e);
    if (const Err e = solveSliceSelect(r); e != Err::None) {
        r.sliceSelect.error = code(e);
        ORV_FAIL(r, e);
    }
    if (r.sliceSelect.error != 0) {
        r.error = r.sliceSelect.error;
        return;
    }

    // Crusher 1, then the first four segments; crusher 2, then the last three.
    if (const Err e = crusherFlagError(r, 1); e != Err::None) ORV_FAIL(r, e);
    if (!solveCrusher(r, 1) || !sampleFirstFour(r)) return;
    if (const Err e = crusherFlagError(r, 2); e != Err::None) ORV_FAIL(r, e);
    if (!solveCrusher(r, 2) || !sampleLastThree(r)) return;

    if (tooManySamples(joinedSamples(r))) ORV_FAIL(r, Err::InvalidPointCount);
    if (!joinSegments(r)) {
        // Nothing goes on with a waveform that lacks samples.
        r.error = code(Err::OutOfMemory);
        return;
    }
    r.slewRate = steepestSegment(r);
    takeMoments(r);

    r.error = checkSlewRate(r.dataPoints, r.numPoints, 0.0, r.resolution);
    if (r.error != 0) {
        std::fill(r.dataPoints.begin(), r.dataPoints.end(), 0.0);
        ORV_REPORT(r.error);
        return;
    }
    if (r.writeToDiskFlag != 0) {
        const std::optional<std::int32_t> written = writeRegisteredShape(
            r.name, signature, r.dataPoints, r.numPoints, r.resolution, r.rollOut);
        if (written) r.error = *written;
    }
    r.amp = std::max({std::fabs(r.cr1amp), std::fabs(r.cr2amp), std::fabs(r.ssamp)});

    if (orvdisplay == 2 || orvdisplay == 3) displayButterfly(r);
}

void displayButterfly(const ButterflyGradient& r)
{
    outputText("\n------------------ BUTTERFLY -----------------------\n");
    outputf("Amplitude:\t\t%1.8f\t[G/cm]\n", r.amp);
    outputf("Error:\t\t\t%i\n", r.error);
    outputf("Maximum Amplitude:\t%1.8f\t[G/cm]\n", r.maxGrad);
    outputf("Moment 0:\t\t%s\t[G/cm * s]\n", doubleToScientificString(r.m0).c_str());
    outputf("Moment 1:\t\t%s\t[G/cm * s^2]\n", doubleToScientificString(r.m1).c_str());
    outputf("Name:\t\t\t%s\n", r.name.c_str());
    outputf("Number of Points:\t%li\n", static_cast<long>(r.numPoints));
    outputf("Resolution:\t\t%s\t[s]\n", doubleToScientificString(r.resolution).c_str());
    outputf("RollOut:\t\t%s\n", getTrueFalseString(r.rollOut).c_str());
    outputf("Slew Rate:\t\t%s\t[[G/cm] / s]\n", doubleToScientificString(r.slewRate).c_str());
    outputf("Write to Disk:\t\t%s\n", getTrueFalseString(r.writeToDiskFlag).c_str());

    struct SectionLines {
        const char* title;
        double amp;
        std::int32_t flag;
        double m0;
        double duration;
    };
    const SectionLines sections[] = {
        {"---- Crusher 1 ----\n", r.cr1amp, r.cr1calcFlag, r.cr1m0, r.cr1TotalDuration},
        {"---- Slice Select ----\n", r.ssamp, r.sscalcFlag, r.ssm0, r.ssTotalDuration},
        {"---- Crusher 2 ----\n", r.cr2amp, r.cr2calcFlag, r.cr2m0, r.cr2TotalDuration},
    };
    for (const SectionLines& s : sections) {
        outputText(s.title);
        outputf("   Amplitude:\t\t%1.8f\t[G/cm]\n", s.amp);
        outputf("   Calculation Flag:\t%s\n", getCalcFlagString(s.flag).c_str());
        outputf("   Moment 0:\t\t%s\t[G/cm * s]\n", doubleToScientificString(s.m0).c_str());
        outputf("   Total Duration:\t%s\t[s]\n", doubleToScientificString(s.duration).c_str());
    }

    const std::pair<const char*, const PrimitiveGradient*> segments[] = {
        {"\n-------------------- RAMP 1 ------------------------\n", &r.ramp1},
        {"\n------------------ CRUSHER 1 -----------------------\n", &r.crusher1},
        {"\n-------------------- RAMP 2 ------------------------\n", &r.ramp2},
        {"\n---------------- SLICE SELECT ----------------------\n", &r.sliceSelect},
        {"\n-------------------- RAMP 3 ------------------------\n", &r.ramp3},
        {"\n------------------ CRUSHER 2 -----------------------\n", &r.crusher2},
        {"\n-------------------- RAMP 4 ------------------------\n", &r.ramp4},
    };
    for (const auto& [heading, seg] : segments) {
        outputText(heading);
        displayPrimitiveContents(*seg);
    }
    dumpRule();
    dumpRule();
}

}  // namespace orv
