#include "rf/writerf.h"

#include <cmath>
#include <string>

#include "base/files.h"
#include "base/output.h"
#include "base/state.h"
#include "base/text.h"
#include "host/host.h"

namespace orv {

namespace {

constexpr const char* kFileRule = "# ***************************************************\n";
constexpr double kVersion = 1.3;

// The generation-settings lines of a generator type; prefix "#" for the file, "" for the echo.
std::string settingsLines(const RfPulse& rf, const char* prefix)
{
    std::string out;
    switch (rf.generatorType) {
    case RF_GAUSS: appendf(out, "%s   Cutoff = %.3f %%\n", prefix, rf.cutoff); break;
    case RF_HS:
    case RF_HS_AFP:
        appendf(out, "%s   Cutoff = %.3f %%\n", prefix, rf.cutoff);
        appendf(out, "%s   HS beta = %.3f rad/s\n", prefix, rf.hsBeta);
        appendf(out, "%s   HS mu = %.3f\n", prefix, rf.hsMu);
        break;
    case RF_MAO:
    case RF_SINC: appendf(out, "%s   Lobes = %d\n", prefix, static_cast<int>(rf.lobes)); break;
    default: break;
    }
    return out;
}

// The generation parameters under the "Generation parameters:" line, with the same prefix.
std::string generationLines(const RfPulse& rf, const char* prefix)
{
    std::string out;
    appendf(out, "%s   Shape = %s\n", prefix, rf.pulseName.c_str());
    appendf(out, "%s   Duration = %.4f ms\n", prefix, rf.rfDuration * 1000);
    appendf(out, "%s   Resolution = %.1f usec\n", prefix, rf.resolution * 1e6);
    appendf(out, "%s   Flip = %.1f degrees\n", prefix, rf.flip);
    appendf(out, "%s   Bandwidth = %.1f Hz\n", prefix, rf.bandwidth);
    return out + settingsLines(rf, prefix);
}

// The keyword header as the echo shows it; the file's lines are these with a leading "#".
std::string keywordLines(const RfPulse& rf)
{
    return rfKeywordLines({.version = sformat("KDQv%.1f", kVersion),
                           .type = rf.header.type,
                           .modulation = rf.header.modulation,
                           .exciteWidth = rf.header.exciteWidth,
                           .invertWidth = rf.header.invertWidth,
                           .integral = rf.header.integral,
                           .rfFraction = rf.header.rfFraction,
                           .steps = static_cast<int>(rf.numPoints)});
}

// Everything of the file before the sample lines.
std::string fileHeader(const RfPulse& rf, const std::string& path, const std::string& keys)
{
    // The path's own bytes: the file records where it was written; messages escape it.
    std::string out = "# " + path + "\n";
    out += kFileRule;
    out += "# Generation parameters:\n";
    out += generationLines(rf, "#");
    out += kFileRule;
    out += commentedLines(keys);
    out += kFileRule;
    return out;
}

void echoHeader(const RfPulse& rf, const std::string& path, const std::string& keys)
{
    outputText("\n--------------------- PULSE ------------------------\n");
    outputf(" %s\n", host::printable(path).c_str());
    outputText(" Generation parameters:\n");
    outputText(generationLines(rf, ""));
    outputText(keys);
    outputText("----------------------------------------------------\n");
}

// The first value that the file would carry and that is not a finite number, or nullptr;
// `sample` is its 1-based sample number, 0 for a header value.
const char* firstNonFinite(const RfPulse& rf, std::size_t count, std::size_t& sample)
{
    const bool cutoffShown =
        rf.generatorType == RF_GAUSS || rf.generatorType == RF_HS || rf.generatorType == RF_HS_AFP;
    const bool hsShown = rf.generatorType == RF_HS || rf.generatorType == RF_HS_AFP;
    struct Shown {
        const char* name;
        double value;
        bool shown;
    };
    const Shown values[] = {
        {"duration", rf.rfDuration, true},
        {"resolution", rf.resolution, true},
        {"flip angle", rf.flip, true},
        {"bandwidth", rf.bandwidth, true},
        {"cutoff", rf.cutoff, cutoffShown},
        {"HS beta", rf.hsBeta, hsShown},
        {"HS mu", rf.hsMu, hsShown},
        {"EXCITEWIDTH", rf.header.exciteWidth, true},
        {"INVERTWIDTH", rf.header.invertWidth, true},
        {"INTEGRAL", rf.header.integral, true},
        {"RF_FRACTION", rf.header.rfFraction, true},
    };
    sample = 0;
    for (const Shown& v : values)
        if (v.shown && !std::isfinite(v.value)) return v.name;
    for (std::size_t i = 0; i < count; ++i) {
        sample = i + 1;
        if (!std::isfinite(rf.phase[i])) return "phase";
        if (!std::isfinite(rf.amplitude[i])) return "amplitude";
    }
    sample = 0;
    return nullptr;
}

// Ends the run before any file exists when the pulse cannot be written: a path that does not
// fit or a shape name that is no file name, sample arrays shorter than the count, a value that
// is not a finite number.
void checkWritable(const RfPulse& rf, const std::string& path, std::size_t count)
{
    if (path.size() > kMaxTextLength || !safeName(rf.shapeFile))
        host::abort_message("ERROR: Unable to access %s\n", host::printable(path).c_str());
    if (rf.amplitude.size() < count || rf.phase.size() < count)
        host::abort_message("ERROR: RF shape %s: the record holds fewer than %ld samples\n",
                            host::printable(path).c_str(), static_cast<long>(count));
    std::size_t sample = 0;
    if (const char* bad = firstNonFinite(rf, count, sample)) {
        if (sample > 0)
            host::abort_message("ERROR: RF shape %s: %s of sample %ld is not a finite number\n",
                                host::printable(path).c_str(), bad, static_cast<long>(sample));
        host::abort_message("ERROR: RF shape %s: %s is not a finite number\n",
                            host::printable(path).c_str(), bad);
    }
}

}  // namespace

std::string rfKeywordLines(const RfKeywords& k)
{
    std::string out;
    appendf(out, " VERSION       %s\n", k.version.c_str());
    appendf(out, " TYPE          %s\n", k.type.c_str());
    appendf(out, " MODULATION    %s\n", k.modulation.c_str());
    appendf(out, " EXCITEWIDTH   %.4f\n", k.exciteWidth);
    appendf(out, " INVERTWIDTH   %.4f\n", k.invertWidth);
    appendf(out, " INTEGRAL      %.4f\n", k.integral);
    appendf(out, " RF_FRACTION   %.4f\n", k.rfFraction);
    appendf(out, " STEPS         %ld\n", k.steps);
    return out;
}

std::string commentedLines(const std::string& lines)
{
    std::string out;
    for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size() - 1;
        out += '#';
        out.append(lines, start, end + 1 - start);
        start = end + 1;
    }
    return out;
}

void appendRfSample(std::string& out, double phase, double amplitude)
{
    out += ' ';
    appendFixed1(out, phase, 11);
    out += ' ';
    appendFixed1(out, amplitude, 11);
    out += "         1.0\n";
}

void writeRf(const RfPulse& rf)
{
    const std::string path = userPath("shapelib/" + rf.shapeFile + ".RF");
    const std::size_t count = rf.numPoints > 0 ? static_cast<std::size_t>(rf.numPoints) : 0;
    checkWritable(rf, path, count);

    const std::string keys = keywordLines(rf);
    ReplacingFile file(path);
    bool ok = file.isOpen();
    if (ok) {
        ok = file.write(fileHeader(rf, path, keys));
        if (orvdisplay != 0) echoHeader(rf, path, keys);
        // In pieces: the writer gathers the whole file, so no second copy of it is built here.
        std::string lines;
        for (std::size_t i = 0; i < count; ++i) {
            appendRfSample(lines, rf.phase[i], rf.amplitude[i]);
            if (lines.size() >= 65536) {
                file.write(lines);
                lines.clear();
            }
        }
        ok = ok && file.write(lines) && file.commit();
    }
    if (!ok) {
        host::warn_message("Warning: %s could not be written: %s\n", host::printable(path).c_str(),
                           file.why().c_str());
        host::abort_message("ERROR: Unable to access %s\n", host::printable(path).c_str());
    }
}

}  // namespace orv
