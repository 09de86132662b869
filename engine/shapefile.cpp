#include "engine/shapefile.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "engine/primitive.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

namespace {

// No number that is not finite reaches a shape file: such a number ends the run.
void requireFinite(const double* samples, std::int32_t count, double startAmp, double resolution,
                   const std::string& name)
{
    if (!std::isfinite(startAmp))
        host::abort_message("Gradient shape \"%s\": start amplitude is not a finite number (%g)",
                            name.c_str(), startAmp);
    if (!std::isfinite(resolution))
        host::abort_message("Gradient shape \"%s\": resolution is not a finite number (%g)",
                            name.c_str(), resolution);
    for (std::int32_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            host::abort_message("Gradient shape \"%s\": sample %d is not a finite number (%g)",
                                name.c_str(), static_cast<int>(i + 1), samples[i]);
}

// A data line, as "%ld\t%ld\n" prints it, without printf's cost per line of a long waveform.
void appendDacLine(std::string& text, long value, long repeats)
{
    char line[48];
    char* end = std::to_chars(line, line + 20, value).ptr;
    *end++ = '\t';
    end = std::to_chars(end, line + 46, repeats).ptr;
    *end++ = '\n';
    text.append(line, static_cast<std::size_t>(end - line));
}

// The whole file: the header lines, then a line of DAC value and repeat count per run of equal
// values (at most 255 a line), or one line per sample when rolled out. The largest magnitude
// (the start amplitude counts) is the STRENGTH and maps to 32767.
std::string shapeFileText(const double* samples, std::int32_t count, double startAmp,
                          double resolution, std::int32_t rollOut, const std::string& name)
{
    const double peak = findMax(samples, count, startAmp);
    const double scale = peak == 0.0 ? 0.0 : 32767.0 / peak;

    std::string text;
    text.reserve(96 + static_cast<std::size_t>(count) * 12);
    text += "#\n";
    text += "# NAME:       " + name + "\n";
    appendf(text, "# POINTS:     %ld\n", static_cast<long>(count));
    appendf(text, "# RESOLUTION: %1.8e\n", resolution);
    appendf(text, "# STRENGTH:   %1.8e\n", peak);
    text += "#:\n";

    auto dac = [scale](double v) { return static_cast<long>(std::floor(v * scale + 0.5)); };
    if (rollOut != 0) {
        for (std::int32_t i = 0; i < count; ++i) appendDacLine(text, dac(samples[i]), 1);
        return text;
    }
    long run = 1;
    for (std::int32_t i = 0; i < count; ++i) {
        const long v = dac(samples[i]);
        const bool last = (i + 1 == count);
        if (last || v != dac(samples[i + 1])) {
            appendDacLine(text, v, run);
            run = 1;
        } else if (run == 255) {
            appendDacLine(text, v, 255);
            run = 1;
        } else {
            ++run;
        }
    }
    return text;
}

}  // namespace

std::string gradShapePath(const std::string& name)
{
    return host::userdir + "/shapelib/" + name + ".GRD";
}

std::int32_t writeToDisk(const double* samples, std::int32_t count, double startAmp,
                         double resolution, std::int32_t rollOut, const std::string& name)
{
    if (count < 0) count = 0;
    if (checkSlewRate(samples, count, startAmp, resolution) != 0) {
        markShapeWritten(name, false);
        ORV_REPORT(Err::SlewRate);
        return code(Err::SlewRate);
    }
    requireFinite(samples, count, startAmp, resolution, name);

    const std::string path = gradShapePath(name);
    if (!acceptShapeName(name, path)) {
        markShapeWritten(name, false);
        ORV_REPORT(Err::FileOpen);
        return code(Err::FileOpen);
    }
    ReplacingFile file(path);
    if (!file.isOpen()) {
        markShapeWritten(name, false);
        host::warn_message("Gradient shape file \"%s\" cannot be opened: %s", path.c_str(),
                           file.why().c_str());
        ORV_REPORT(Err::FileOpen);
        return code(Err::FileOpen);
    }
    const bool newEntry = !gradListHolds(path);
    // A full list is reported (error 2) and the file is written all the same.
    gradAdmin(path, GRAD_LIST_ADD);

    if (!file.write(shapeFileText(samples, count, startAmp, resolution, rollOut, name)) ||
        !file.commit()) {
        // The previous good file (if any) stays; no partial one is left.
        if (newEntry) dropGradListEntry(path);
        markShapeWritten(name, false);
        host::warn_message("Gradient shape file \"%s\" could not be written: %s", path.c_str(),
                           file.why().c_str());
        ORV_REPORT(Err::FileOpen);
        return code(Err::FileOpen);
    }
    markShapeWritten(name, true);
    return 0;
}

}  // namespace orv
