// Zero fill of a sampled waveform, and the merge of two gradient shape files.
#include "engine/zerofill.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
// Tokens copied from an input shape file are bounded like the host's 256-character buffers.
constexpr std::size_t kMaxToken = 255;

// The request on entry, to full precision, and the samples themselves: waveforms padded alike
// but differing in content must not share one file. The location and file layout shape the file
// as well.
std::string zeroFillSignature(const ZeroFillGradient& r, std::int32_t n) {
    std::string sig;
    appendSignatureReal(sig, r.newDuration);
    appendSignatureReal(sig, r.timeToPad);
    appendSignatureInt(sig, r.numPoints);
    appendSignatureReal(sig, r.resolution);
    appendSignatureInt(sig, r.location);
    appendSignatureInt(sig, r.rollOut);
    for (std::int32_t i = 0; i < n; ++i) appendSignatureReal(sig, r.dataPoints[static_cast<std::size_t>(i)]);
    return sig;
}

// One whitespace-separated token of at most kMaxToken characters. Returns 1 for a token, 0 at
// the end of the file, -1 for a token that is too long.
int readToken(std::FILE* f, std::string& token) {
    token.clear();
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && std::isspace(static_cast<unsigned char>(c)));
    if (c == EOF) return 0;
    while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
        if (token.size() == kMaxToken) return -1;
        token.push_back(static_cast<char>(c));
        c = std::fgetc(f);
    }
    return 1;
}

// The data lines of one input file, rescaled by `factor`, appended to `out`; `total` grows by
// the repeat counts. 0 on success, or the code to report.
std::int32_t copyData(const std::string& path, double factor, std::string& out, long long& total) {
    FilePtr f(std::fopen(path.c_str(), "r"));
    if (!f) return 15;
    std::string token;
    int got;
    while ((got = readToken(f.get(), token)) == 1 && token.find("#:") == std::string::npos) {
    }
    if (got < 0) return 30;
    if (got == 0) return 0;  // no data part: the point check afterwards tells
    std::string count;
    for (;;) {
        got = readToken(f.get(), token);
        if (got < 0) return 30;
        if (got == 0) break;
        got = readToken(f.get(), count);
        if (got < 0) return 30;
        if (got == 0) break;  // a value without its count is not used
        const long value = std::strtol(token.c_str(), nullptr, 10);
        const double scaled = std::floor(static_cast<double>(value) * factor + 0.5);
        if (!(std::fabs(scaled) <= 32767.0)) return 31;
        char line[32];
        std::snprintf(line, sizeof line, "%ld\t", static_cast<long>(scaled));
        out += line;
        out += count;
        out += '\n';
        total += std::strtol(count.c_str(), nullptr, 10);
    }
    return 0;
}

}  // namespace

void initZeroFillGradient(ZeroFillGradient& r) {
    r.dataPoints.clear();
    r.error = 0;
    r.location = PAD_BACK;
    r.name = "zeroFill_";
    r.newDuration = 0.0;
    r.numPoints = 0;
    r.resolution = 4e-6;
    r.rollOut = truncToInt32(host::getval("rollout"));
    r.timeToPad = 0.0;
    r.writeToDiskFlag = 1;
}

void zeroFillGradient(ZeroFillGradient& r) {
    // The count must describe samples the record holds.
    if (r.numPoints < 0 || static_cast<std::size_t>(r.numPoints) > r.dataPoints.size()) {
        ORV_ERROR(r, 36, kFile);
        return;
    }
    const std::int32_t n = r.numPoints;
    const std::string signature = zeroFillSignature(r, n);
    const double res = r.resolution;
    const double D = r.newDuration;
    const double P = r.timeToPad;
    const bool haveD = std::fabs(D) > kTol;
    const bool haveP = std::fabs(P) > kTol;

    if (!(res > kTol) || !std::isfinite(res)) {
        ORV_ERROR(r, 17, kFile);
        return;
    }
    const double length = n * res;
    if (haveD) {
        if (haveP && !nearlyEqual(D, length + P)) {
            ORV_ERROR(r, 35, kFile);
            return;
        }
        if (below(D, length)) {
            ORV_ERROR(r, 50, kFile);
            return;
        }
    }
    if (P < -kTol) {
        ORV_ERROR(r, 4, kFile);
        return;
    }
    if (!haveD && !haveP) {
        ORV_ERROR(r, 4, kFile);
        return;
    }
    const double zeros = haveP ? std::floor(P / res + 0.5) : std::floor((D - length) / res + 0.5);
    if (!std::isfinite(zeros) || zeros < 0.0 || zeros > static_cast<double>(INT_MAX - n)) {
        ORV_ERROR(r, 16, kFile);  // the padded waveform has no 32-bit point count
        return;
    }
    if (r.location != PAD_BACK && r.location != PAD_FRONT && r.location != PAD_BOTH) {
        ORV_ERROR(r, 4, kFile);
        return;
    }
    const std::int32_t count = static_cast<std::int32_t>(zeros);
    const std::int32_t front = r.location == PAD_BACK ? 0 : r.location == PAD_FRONT ? count : count / 2;

    std::vector<double> padded(static_cast<std::size_t>(n) + static_cast<std::size_t>(count), 0.0);
    std::copy(r.dataPoints.begin(), r.dataPoints.begin() + n, padded.begin() + front);
    r.dataPoints = std::move(padded);
    r.numPoints = n + count;
    r.newDuration = static_cast<double>(r.numPoints) * res;

    if (r.writeToDiskFlag != 0) {
        const std::optional<std::int32_t> written =
            writeRegisteredShape(r.name, signature, r.dataPoints, r.numPoints, res, r.rollOut);
        if (written) r.error = *written;
    }
    if (orvdisplay == 3) displayZeroFillGradient(r);
}

void displayZeroFillGradient(const ZeroFillGradient& r) {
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

std::int32_t mergeGradient(const std::string& name1, const std::string& name2, std::string& outName) {
    GradientHeader header1, header2, out;
    initGradientHeader(header1);
    initGradientHeader(header2);
    initGradientHeader(out);
    if (outName.empty()) outName = "composite_grad_";
    // Names become paths.
    if (!safeName(name1) || !safeName(name2)) {
        ORV_REPORT_AS(4, kFile);
        return 0;
    }
    const std::string path1 = gradShapePath(name1);
    const std::string path2 = gradShapePath(name2);
    {
        FilePtr f(std::fopen(path1.c_str(), "r"));
        if (!f) {
            ORV_REPORT_AS(28, kFile);
            return 0;
        }
        readGradientHeader(header1, f.get());
    }
    {
        FilePtr f(std::fopen(path2.c_str(), "r"));
        if (!f) {
            ORV_REPORT_AS(46, kFile);
            return 0;
        }
        readGradientHeader(header2, f.get());
    }
    if (!(std::fabs(header1.resolution - header2.resolution) <= kTol)) {
        ORV_REPORT_AS(17, kFile);
        return 0;
    }
    const double strength = std::max(std::fabs(header1.strength), std::fabs(header2.strength));
    const long long points = static_cast<long long>(header1.numPoints) + header2.numPoints;
    // Two zero strengths leave no scale (0/0); a point count must fit its 32-bit field.
    if (!(strength > 0.0) || !std::isfinite(strength) || points < 0 || points > INT_MAX) {
        ORV_REPORT_AS(4, kFile);
        return 0;
    }

    std::string outPath;
    if (checkForFilename(outName, outPath) != 0) return 0;

    out.name = outName;
    out.numPoints = static_cast<std::int32_t>(points);
    out.resolution = header1.resolution;
    out.strength = strength;
    std::string contents = formatGradientHeader(out);
    long long total = 0;
    for (const auto& [path, header] : {std::pair{&path1, &header1}, std::pair{&path2, &header2}}) {
        const std::int32_t code = copyData(*path, header->strength / strength, contents, total);
        if (code != 0) {
            ORV_REPORT_AS(code, kFile);
            return 0;
        }
    }
    // The merged file is written whole or not at all.
    if (!writeFileReplacing(outPath, contents)) {
        ORV_REPORT_AS(15, kFile);
        return 0;
    }
    gradAdmin(outPath, GRAD_LIST_ADD);
    if (total != out.numPoints) {
        ORV_REPORT_AS(30, kFile);
        return 0;
    }
    return static_cast<std::int32_t>(total);
}

}  // namespace orv
