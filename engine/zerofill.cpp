// Zero fill of a sampled waveform, and the merge of two gradient shape files.
#include "engine/zerofill.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/output.h"
#include "base/state.h"
#include "base/text.h"
#include "base/tokens.h"
#include "engine/checks.h"
#include "engine/format.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

namespace {

// The request on entry, to full precision, and the samples themselves: waveforms padded alike
// but differing in content must not share one file. The location and file layout shape the file
// as well.
std::string zeroFillSignature(const ZeroFillGradient& r)
{
    std::string sig;
    appendSignatureReal(sig, r.newDuration);
    appendSignatureReal(sig, r.timeToPad);
    appendSignatureInt(sig, r.numPoints);
    appendSignatureReal(sig, r.resolution);
    appendSignatureInt(sig, r.location);
    appendSignatureInt(sig, r.rollOut);
    for (std::int32_t i = 0; i < r.numPoints; ++i)
        appendSignatureReal(sig, r.dataPoints[static_cast<std::size_t>(i)]);
    return sig;
}

// What the request asks for: a new duration, a time to pad (each given when beyond the
// tolerance of 0), and the waveform's present length.
bool givesNewDuration(const ZeroFillGradient& r)
{
    return std::fabs(r.newDuration) > kTol;
}
bool givesTimeToPad(const ZeroFillGradient& r)
{
    return std::fabs(r.timeToPad) > kTol;
}
double presentLength(const ZeroFillGradient& r)
{
    return r.numPoints * r.resolution;
}

// The number of zeros to add: by the time to pad when given, else up to the new duration.
double zerosToAdd(const ZeroFillGradient& r)
{
    const double res = r.resolution;
    return givesTimeToPad(r) ? std::floor(r.timeToPad / res + 0.5)
                             : std::floor((r.newDuration - presentLength(r)) / res + 0.5);
}

// The checks of the request, in their order.
constexpr Check<ZeroFillGradient> kPadChecks[] = {
    // The count must describe samples the record holds.
    {[](const ZeroFillGradient& r) {
         return r.numPoints < 0 || static_cast<std::size_t>(r.numPoints) > r.dataPoints.size();
     },
     Err::InvalidPointCount},
    {[](const ZeroFillGradient& r) {
         return !(r.resolution > kTol) || !std::isfinite(r.resolution);
     },
     Err::InvalidResolution},
    {[](const ZeroFillGradient& r) {
         return givesNewDuration(r) && givesTimeToPad(r) &&
                !nearlyEqual(r.newDuration, presentLength(r) + r.timeToPad);
     },
     Err::Inconsistent},
    {[](const ZeroFillGradient& r) {
         return givesNewDuration(r) && below(r.newDuration, presentLength(r));
     },
     Err::NewDurationTooShort},
    {[](const ZeroFillGradient& r) { return r.timeToPad < -kTol; }, Err::InvalidInput},
    {[](const ZeroFillGradient& r) { return !givesNewDuration(r) && !givesTimeToPad(r); },
     Err::InvalidInput},
    // The padded waveform must have a 32-bit point count.
    {[](const ZeroFillGradient& r) {
         const double zeros = zerosToAdd(r);
         return !std::isfinite(zeros) || zeros < 0.0 ||
                zeros > static_cast<double>(INT_MAX - r.numPoints);
     },
     Err::PadDuration},
    {[](const ZeroFillGradient& r) {
         return tooManySamples(r.numPoints + static_cast<std::int64_t>(zerosToAdd(r)));
     },
     Err::InvalidPointCount},
    {[](const ZeroFillGradient& r) {
         return r.location != PAD_BACK && r.location != PAD_FRONT && r.location != PAD_BOTH;
     },
     Err::InvalidInput},
};

// The record's waveform with the zeros added at its location (all at the back, all at the front,
// or the smaller half at the front).
void pad(ZeroFillGradient& r)
{
    const std::int32_t n = r.numPoints;
    const std::int32_t count = static_cast<std::int32_t>(zerosToAdd(r));
    const std::int32_t front = r.location == PAD_BACK    ? 0
                               : r.location == PAD_FRONT ? count
                                                         : count / 2;
    std::vector<double> padded(static_cast<std::size_t>(n) + static_cast<std::size_t>(count), 0.0);
    std::copy(r.dataPoints.begin(), r.dataPoints.begin() + n, padded.begin() + front);
    r.dataPoints = std::move(padded);
    r.numPoints = n + count;
    r.newDuration = static_cast<double>(r.numPoints) * r.resolution;
}

// A merge input through the host's opener: a regular file of a shape file's size at most (a FIFO
// would block the merge, a directory or a device holds no shape).
FilePtr openRegularFile(const std::string& path)
{
    return std::move(host::openInput(path, host::InputKind::Shape).file);
}

// A repeat count: a positive whole number, decimal digits alone, within 32 bits.
bool parseRepeatCount(const std::string& text, long long& count)
{
    if (text.empty()) return false;
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = 10 * v + (c - '0');
        if (v > INT32_MAX) return false;
    }
    if (v < 1) return false;
    count = v;
    return true;
}

// The data lines of one input file, rescaled by `factor`, appended to `out`; `total` grows by
// the repeat counts, which are whole positive numbers that keep it within 32 bits. The code to
// report, or Err::None.
Err copyData(const std::string& path, double factor, std::string& out, long long& total)
{
    FilePtr f = openRegularFile(path);
    if (!f) return Err::FileOpen;
    Token token;
    bool more = false;
    while ((more = readToken(f.get(), token)) && !token.tooLong &&
           token.text.find("#:") == std::string::npos) {}
    if (token.tooLong) return Err::PointsMismatch;
    if (!more) return Err::None;  // no data part: the point check afterwards tells
    Token count;
    while (readToken(f.get(), token)) {
        if (token.tooLong) return Err::PointsMismatch;
        // A value without its count is not used.
        if (!readToken(f.get(), count)) break;
        if (count.tooLong) return Err::PointsMismatch;
        const long value = std::strtol(token.text.c_str(), nullptr, 10);
        const double scaled = std::floor(static_cast<double>(value) * factor + 0.5);
        if (!(std::fabs(scaled) <= 32767.0)) return Err::DacOverflow;
        long long repeats = 0;
        if (!parseRepeatCount(count.text, repeats) || repeats > INT32_MAX - total)
            return Err::PointsMismatch;
        appendf(out, "%ld\t", static_cast<long>(scaled));
        out += count.text;
        out += '\n';
        total += repeats;
    }
    return Err::None;
}

// One input of a merge: its path and its header.
struct MergeInput {
    std::string path;
    GradientHeader header;
};

// The inputs' paths and headers, or the code of the first failure: a name that may not become a
// path, a missing first or second file (or one that is not a regular file).
Err readMergeInputs(const std::string& name1, const std::string& name2, MergeInput (&in)[2])
{
    // Names become paths.
    if (!safeName(name1) || !safeName(name2)) return Err::InvalidInput;
    const std::string* const names[2] = {&name1, &name2};
    constexpr Err kMissing[2] = {Err::InputFile1Missing, Err::InputFile2Missing};
    for (int i = 0; i < 2; ++i) {
        in[i].path = gradShapePath(*names[i]);
        FilePtr f = openRegularFile(in[i].path);
        if (!f) return kMissing[i];
        readGradientHeader(in[i].header, f.get());
    }
    return Err::None;
}

// The merged file's header: the inputs' common raster, the larger strength and the points of
// both. The code when the rasters differ, or when there is no scale or no 32-bit point count.
Err mergedHeader(const MergeInput (&in)[2], GradientHeader& out)
{
    const GradientHeader& h1 = in[0].header;
    const GradientHeader& h2 = in[1].header;
    if (!(std::fabs(h1.resolution - h2.resolution) <= kTol)) return Err::InvalidResolution;
    const double strength = std::max(std::fabs(h1.strength), std::fabs(h2.strength));
    const long long points = static_cast<long long>(h1.numPoints) + h2.numPoints;
    // Two zero strengths leave no scale (0/0); a point count must fit its 32-bit field.
    if (!(strength > 0.0) || !std::isfinite(strength) || points < 0 || points > INT_MAX)
        return Err::InvalidInput;
    if (tooManySamples(points)) return Err::InvalidPointCount;
    out.numPoints = static_cast<std::int32_t>(points);
    out.resolution = h1.resolution;
    out.strength = strength;
    return Err::None;
}

}  // namespace

void initZeroFillGradient(ZeroFillGradient& r)
{
    r.dataPoints.clear();
    r.error = 0;
    r.location = PAD_BACK;
    r.name = "zeroFill_";
    r.newDuration = 0.0;
    r.numPoints = 0;
    r.resolution = kGradRaster;
    r.rollOut = hostRollOut();
    r.timeToPad = 0.0;
    r.writeToDiskFlag = 1;
}

void zeroFillGradient(ZeroFillGradient& r)
{
    if (const Err e = firstFailure(kPadChecks, r); e != Err::None) ORV_FAIL(r, e);
    const std::string signature = zeroFillSignature(r);
    pad(r);
    if (r.writeToDiskFlag != 0) {
        const std::optional<std::int32_t> written = writeRegisteredShape(
            r.name, signature, r.dataPoints, r.numPoints, r.resolution, r.rollOut);
        if (written) r.error = *written;
    }
    if (orvdisplay == 3) displayZeroFillGradient(r);
}

void displayZeroFillGradient(const ZeroFillGradient& r)
{
    outputText("\n--------------- ZERO FILL GRADIENT -----------------\n");
    outputf("Error:\t\t\t%i\n", r.error);
    outputf("Pad Location:\t\t%s\n", getPadLocation(r.location).c_str());
    outputf("Name:\t\t\t%s\n", r.name.c_str());
    outputf("New Duration:\t\t%s\t[s]\n", doubleToScientificString(r.newDuration).c_str());
    outputf("Number of Points:\t%li\n", static_cast<long>(r.numPoints));
    outputf("Resolution:\t\t%s\t[s]\n", doubleToScientificString(r.resolution).c_str());
    outputf("RollOut:\t\t%s\n", getTrueFalseString(r.rollOut).c_str());
    outputf("Time to Pad:\t\t%s\t[s]\n", doubleToScientificString(r.timeToPad).c_str());
    outputf("Write to Disk:\t\t%s\n", getTrueFalseString(r.writeToDiskFlag).c_str());
    outputText("----------------------------------------------------\n");
}

std::int32_t mergeGradient(const std::string& name1, const std::string& name2, std::string& outName)
{
    MergeInput in[2];
    initGradientHeader(in[0].header);
    initGradientHeader(in[1].header);
    GradientHeader out;
    initGradientHeader(out);
    if (outName.empty()) outName = "composite_grad_";
    if (const Err e = readMergeInputs(name1, name2, in); e != Err::None) {
        ORV_REPORT(e);
        return 0;
    }
    if (const Err e = mergedHeader(in, out); e != Err::None) {
        ORV_REPORT(e);
        return 0;
    }
    // The file-name search has reported its own failure.
    std::string outPath;
    if (checkForFilename(outName, outPath) != 0) return 0;
    out.name = outName;

    std::string contents = formatGradientHeader(out);
    long long total = 0;
    for (const MergeInput& input : in) {
        if (const Err e =
                copyData(input.path, input.header.strength / out.strength, contents, total);
            e != Err::None) {
            ORV_REPORT(e);
            return 0;
        }
    }
    // The merged file is written whole or not at all.
    if (!writeFileReplacing(outPath, contents)) {
        ORV_REPORT(Err::FileOpen);
        return 0;
    }
    gradAdmin(outPath, GRAD_LIST_ADD);
    if (total != out.numPoints) {
        ORV_REPORT(Err::PointsMismatch);
        return 0;
    }
    return static_cast<std::int32_t>(total);
}

}  // namespace orv
