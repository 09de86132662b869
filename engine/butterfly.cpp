// Butterfly crusher gradient: crusher 1, slice-select plateau and crusher 2 as one waveform.
#include "engine/butterfly.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cmath>
#include <string>
#include <utility>

#include "engine/dump.h"
#include "engine/format.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "host/host.h"
#include "base/error.h"
#include "base/output.h"
#include "base/state.h"

namespace orv {

namespace {

constexpr const char* kFile = "orvCommon";

// Everything on entry that shapes the waveform or its file: the fourteen request values, then
// the given ramp durations, the crusher moments (inputs for most flags), the crusher slew rates
// the solvers design with, every segment's raster and function, and the file layout.
std::string butterflySignature(const ButterflyGradient& r) {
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
    for (const PrimitiveGradient* seg : {&r.ramp1, &r.crusher1, &r.ramp2, &r.sliceSelect, &r.ramp3,
                                         &r.crusher2, &r.ramp4}) {
        appendSignatureReal(sig, seg->resolution);
        appendSignatureInt(sig, seg->shape.function);
        appendSignatureReal(sig, seg->shape.startX);
        appendSignatureReal(sig, seg->shape.endX);
        appendSignatureReal(sig, seg->shape.powerFactor);
    }
    appendSignatureInt(sig, r.rollOut);
    return sig;
}

// The rounded number of raster steps of a segment. A zero raster (no finite quotient) gives 0,
// which the segment calculation refuses with its raster test; a count beyond 32 bits gives -1,
// refused as an invalid point count. No undefined conversion either way.
std::int32_t pointCount(double duration, double resolution) {
    const double q = std::floor(duration / resolution + 0.5);
    if (!std::isfinite(q)) return 0;
    if (q > static_cast<double>(INT_MAX) || q < static_cast<double>(INT_MIN)) return -1;
    return static_cast<std::int32_t>(q);
}

// Inputs of one linear segment from `start` to `end` over its own duration and raster.
void setUpSegment(PrimitiveGradient& seg, double start, double end) {
    seg.startAmp = start;
    seg.endAmp = end;
    seg.slewRate = nearlyZero(seg.duration) ? 0.0 : std::fabs(end - start) / seg.duration;
    seg.numPoints = pointCount(seg.duration, seg.resolution);
}

// The solver of a crusher calc flag; false for a flag outside 0 to 7.
bool solveCrusher(ButterflyGradient& r, std::int32_t flag, std::int32_t crusherNumber) {
    switch (flag) {
    case 0: momentFromDurationAmplitudeButterfly(r, crusherNumber); return true;
    case 1: amplitudeFromMomentDurationButterfly(r, crusherNumber); return true;
    case 2:
    case 3: durationFromMomentButterfly(r, crusherNumber); return true;
    case 4: momentFromDurationAmplitudeRampButterfly(r, crusherNumber); return true;
    case 5: amplitudeFromMomentDurationRampButterfly(r, crusherNumber); return true;
    case 6:
    case 7: durationFromMomentRampButterfly(r, crusherNumber); return true;
    default: return false;
    }
}

// Crusher `number`'s section solved by its flag. An unknown flag is refused with 32, reported
// under the caller's name; a failed solver has reported its own code. Either code then stands in
// the crusher segment's and the record's error, and the result is false.
bool solveSection(ButterflyGradient& r, std::int32_t number, const char* caller, long line) {
    PrimitiveGradient& crusher = number == 1 ? r.crusher1 : r.crusher2;
    if (!solveCrusher(r, number == 1 ? r.cr1calcFlag : r.cr2calcFlag, number)) {
        crusher.error = 32;
        r.error = 32;
        displayError(32, kFile, caller, line);
        return false;
    }
    if (crusher.error != 0) {
        r.error = crusher.error;
        return false;
    }
    return true;
}

// Samples the segments in order; at the first failure (which the segment has reported) its code
// goes into the record's error and the result is false.
bool sampleInOrder(ButterflyGradient& r, std::initializer_list<PrimitiveGradient*> segments) {
    for (PrimitiveGradient* seg : segments) {
        calcPrimitive(*seg);
        if (seg->error != 0) {
            r.error = seg->error;
            return false;
        }
    }
    return true;
}

// Join two sample arrays; false when the join did not produce every sample.
bool join(const std::vector<double>& a, std::int32_t countA, const std::vector<double>& b,
          std::int32_t countB, WaveformSamples& out) {
    concatenateGradients(a, countA, b, countB, out);
    return out.numPoints == countA + countB &&
           out.dataPoints.size() == static_cast<std::size_t>(out.numPoints);
}

}  // namespace

void initButterfly(ButterflyGradient& r) {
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

void calcButterfly(ButterflyGradient& r) {
    // The request as it came in identifies the waveform in the registry.
    const std::string signature = butterflySignature(r);

    if (exceeds(std::fabs(r.amp), r.maxGrad)) {
        ORV_ERROR(r, 1, kFile);
        return;
    }
    if (exceeds(std::fabs(r.cr1amp), r.maxGrad) || exceeds(std::fabs(r.cr2amp), r.maxGrad)) {
        ORV_ERROR(r, 48, kFile);
        return;
    }
    if (!(r.maxGrad > kTol)) {
        ORV_ERROR(r, 37, kFile);
        return;
    }
    if (exceeds(r.slewRate, host::gmax / host::trise)) {
        ORV_ERROR(r, 13, kFile);
        return;
    }
    // The joined waveform's moments and its shape file are on the record's raster: a raster that
    // is not positive would give moments that are not numbers, or negative ones, and a file of
    // that raster.
    if (below(r.resolution, 0.0) || nearlyZero(r.resolution)) {
        ORV_ERROR(r, 17, kFile);
        return;
    }

    // Slice-select section.
    {
        const double R = r.sliceSelect.resolution;
        std::int32_t code = 0;
        switch (r.sscalcFlag) {
        case 0:
        case 1:
            if (!onRaster(r.ssTotalDuration, R)) {
                code = 12;
            } else if (exceeds(R, r.ssTotalDuration) || r.ssTotalDuration <= kTol) {
                code = 6;  // zero or negative duration
            } else if (r.sscalcFlag == 1) {
                r.ssamp = r.ssm0 / r.ssTotalDuration;
            }
            break;
        case 2:
        case 3: {
            if (r.sscalcFlag == 3) r.ssamp = r.maxGrad;
            if (nearlyZero(r.ssamp)) {
                code = 29;  // the duration would divide by a zero level
                break;
            }
            const double t = granularity(r.ssm0 / r.ssamp, r.resolution);
            if (!std::isfinite(t) || nearlyZero(t)) {
                code = 6;  // no plateau to carry the level (a zero moment)
                break;
            }
            r.ssTotalDuration = t;
            r.ssamp = r.ssm0 / t;
            break;
        }
        default:
            code = 32;
            break;
        }
        if (code != 0) {
            r.sliceSelect.error = code;
            ORV_ERROR(r, code, kFile);
            return;
        }
    }
    if (r.sliceSelect.error != 0) {
        r.error = r.sliceSelect.error;
        return;
    }

    // Crusher 1, then the first four segments.
    if (!solveSection(r, 1, __func__, __LINE__)) return;
    setUpSegment(r.ramp1, 0.0, r.cr1amp);
    setUpSegment(r.crusher1, r.cr1amp, r.cr1amp);
    setUpSegment(r.ramp2, r.cr1amp, r.ssamp);
    r.sliceSelect.duration = r.ssTotalDuration;
    setUpSegment(r.sliceSelect, r.ssamp, r.ssamp);
    if (!sampleInOrder(r, {&r.ramp1, &r.crusher1, &r.ramp2, &r.sliceSelect})) return;

    // Crusher 2, then the last three segments.
    if (!solveSection(r, 2, __func__, __LINE__)) return;
    setUpSegment(r.ramp3, r.ssamp, r.cr2amp);
    setUpSegment(r.crusher2, r.cr2amp, r.cr2amp);
    setUpSegment(r.ramp4, r.cr2amp, 0.0);
    if (!sampleInOrder(r, {&r.ramp3, &r.crusher2, &r.ramp4})) return;

    // Join: crusher-1 section, plus the plateau, crusher-2 section, the whole.
    WaveformSamples outerPlateau1, section1, firstFour, outerPlateau2, section2, whole;
    const bool joined =
        join(r.ramp1.dataPoints, r.ramp1.numPoints, r.crusher1.dataPoints, r.crusher1.numPoints, outerPlateau1) &&
        join(outerPlateau1.dataPoints, outerPlateau1.numPoints, r.ramp2.dataPoints, r.ramp2.numPoints, section1) &&
        join(section1.dataPoints, section1.numPoints, r.sliceSelect.dataPoints, r.sliceSelect.numPoints, firstFour) &&
        join(r.ramp3.dataPoints, r.ramp3.numPoints, r.crusher2.dataPoints, r.crusher2.numPoints, outerPlateau2) &&
        join(outerPlateau2.dataPoints, outerPlateau2.numPoints, r.ramp4.dataPoints, r.ramp4.numPoints, section2) &&
        join(firstFour.dataPoints, firstFour.numPoints, section2.dataPoints, section2.numPoints, whole);
    if (!joined) {
        // The join reported its failure; nothing goes on with a missing array.
        r.error = 33;
        return;
    }
    r.dataPoints = std::move(whole.dataPoints);
    r.numPoints = whole.numPoints;

    r.slewRate = std::max({r.ramp1.slewRate, r.crusher1.slewRate, r.ramp2.slewRate, r.sliceSelect.slewRate,
                           r.ramp3.slewRate, r.crusher2.slewRate, r.ramp4.slewRate});

    // Moments of the sampled sections replace whatever the flags and modes gave.
    double discarded = 0.0;
    calculateMoments(section1.dataPoints, section1.numPoints, 1, 0.0, r.resolution, r.cr1m0, discarded, 0.0, 0.0);
    r.ssm0 = r.sliceSelect.m0;
    calculateMoments(section2.dataPoints, section2.numPoints, 1, r.ssamp, r.resolution, r.cr2m0, discarded, 0.0,
                     0.0);
    calculateMoments(r.dataPoints, r.numPoints, 1, 0.0, r.resolution, r.m0, r.m1, 0.0, 0.0);

    r.error = checkSlewRate(r.dataPoints, r.numPoints, 0.0, r.resolution);
    if (r.error != 0) {
        std::fill(r.dataPoints.begin(), r.dataPoints.end(), 0.0);
        ORV_REPORT_AS(r.error, kFile);
        return;
    }

    if (r.writeToDiskFlag != 0) {
        std::string fileName;
        const std::int32_t known = gradShapeWritten(r.name, signature, fileName);
        // A registry that could not name the waveform has reported why; the record keeps its
        // name and nothing is written under a name it was not given.
        if (!fileName.empty()) {
            r.name = fileName;
            if (known == 0) r.error = writeToDisk(r.dataPoints, r.numPoints, 0.0, r.resolution, r.rollOut, r.name);
        }
    }

    r.amp = std::max({std::fabs(r.cr1amp), std::fabs(r.cr2amp), std::fabs(r.ssamp)});

    if (orvdisplay == 2 || orvdisplay == 3) displayButterfly(r);
}

void displayButterfly(const ButterflyGradient& r) {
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
