// Output gradients: summing buffers, the peak of a window and the window writer.
//
// Nothing here reports a numbered error: the one the writer could meet, a failed allocation of
// the samples, ends the run through the runner ("Insufficient memory").
#include "lists/output.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "base/text.h"
#include "engine/raster.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "lists/accessors.h"
#include "lists/internal.h"

namespace orv {

using lists::listAbort;

namespace {

// Sample counts and window indices are int32 numbers; a window index is kept within 2^30 so that
// the difference of two of them is one too (2^30 raster steps are over an hour).
constexpr double kMaxCount = 2147483647.0;
constexpr double kMaxIndex = 1073741824.0;

// The window's first and end index, whole numbers; indices beyond kMaxIndex (or not numbers) end
// the run under the operation's name.
struct Window {
    long i0 = 0;
    long i1 = 0;
};

Window windowOf(double start, double duration, const char* operation)
{
    const double i0 = std::floor(start / kGradRaster + 0.5);
    const double i1 = std::floor((start + duration) / kGradRaster + 0.5);
    if (!(std::fabs(i0) <= kMaxIndex && std::fabs(i1) <= kMaxIndex))
        listAbort(operation, "window (start %g s, duration %g s) lies beyond the sample range",
                  start, duration);
    return {static_cast<long>(i0), static_cast<long>(i1)};
}

// The samples a record has: its count, but never more than its array holds.
long heldSamples(const GenericGradient& record)
{
    return std::clamp<long>(record.numPoints, 0, static_cast<long>(record.dataPoints.size()));
}

}  // namespace

void initOutputGradient(GenericGradient& output, const char* name, double duration,
                        double resolution)
{
    if (!(resolution > 0))
        listAbort("initOutputGradient", "resolution %g s must be above 0", resolution);
    const double count = std::floor(duration / resolution + 0.5);
    if (!(count >= 0 && count <= kMaxCount))
        listAbort("initOutputGradient", "duration %g s gives %g samples of %g s (0 to %.0f)",
                  duration, count, resolution, kMaxCount);
    output.type = TYPE_GENERIC;
    output.name.clear();
    setName(&output, name ? name : "");
    output.resolution = resolution;
    output.numPoints = static_cast<std::int32_t>(count);
    output.dataPoints.assign(static_cast<std::size_t>(count), 0.0);
    output.amp = 0.0;
}

void copyToOutputGradient(GenericGradient& output, const double* samples, std::int32_t count,
                          double start, std::int32_t invert)
{
    const double factor = invert == 1 ? -1.0 : 1.0;
    const double offset = std::floor(start / output.resolution + 0.5);
    if (offset < 0)
        listAbort("copy_to_gradient", "copy would start before the first sample (offset %.0f)!",
                  offset);
    if (!(offset + count <= static_cast<double>(heldSamples(output))))
        listAbort("copy_to_gradient", "copy will overrun!");
    if (count <= 0) return;
    double* to = output.dataPoints.data() + static_cast<std::size_t>(offset);
    for (std::int32_t i = 0; i < count; ++i) {
        to[i] += factor * samples[i];
        output.amp = std::max(std::fabs(output.amp), std::fabs(to[i]));
    }
}

double getMaxAmplitude(const GenericGradient& record, double start, double duration,
                       std::int32_t* count)
{
    const Window w = windowOf(start, duration, "getMaxAmplitude");
    if (count) *count = static_cast<std::int32_t>(w.i1 - w.i0);
    // The part of the window that lies on samples the record has.
    const long from = std::max(w.i0, 0L), to = std::min(w.i1, heldSamples(record));
    double peak = 0.0;
    for (long i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(record.dataPoints[static_cast<std::size_t>(i)]));
    return peak;
}

namespace {

// What a write takes of the record: its samples (the window's, or all), their count and the
// value before the first of them.
struct Written {
    const double* samples = nullptr;
    std::int32_t count = 0;
    double startValue = 0.0;
};

Written writtenSamples(const GradientHead* record, double start, double duration)
{
    constexpr const char* op = "writeOutputGradientDBStr";
    const std::span<const double> data = getDataPoints(record);
    const std::int32_t all = getNumPoints(record);
    const std::string& name = *getName(record);
    if (all < 0 || static_cast<std::size_t>(all) > data.size())
        listAbort(op, "record %s has %zu samples for %d points", name.c_str(), data.size(), all);
    const Window w = windowOf(start, duration, op);
    if (w.i1 < w.i0)
        listAbort(op, "window of %s ends before it starts (start %g s, duration %g s)",
                  name.c_str(), start, duration);
    Written out{data.data(), all, 0.0};
    if (w.i1 <= all && w.i0 >= 0) {
        out.samples = data.data() + w.i0;
        out.count = static_cast<std::int32_t>(w.i1 - w.i0);
    }
    // An empty window has no first sample to start from.
    if (out.count > 0) out.startValue = out.samples[0];
    return out;
}

// The amplitude, the sample count and the caller's extra text, then every sample written at full
// precision: waveforms of equal amplitude and count that differ in any sample are filed apart.
std::string signatureOf(const GradientHead* record, const Written& w, const char* extra)
{
    std::string sig = sformat("%g %ld", getAmplitude(record), static_cast<long>(w.count));
    if (extra) appendf(sig, " %s", extra);
    sig += ' ';
    for (std::int32_t i = 0; i < w.count; ++i) appendSignatureReal(sig, w.samples[i]);
    return sig;
}

}  // namespace

double writeOutputGradientDBStr(GradientHead* record, double start, double duration,
                                const char* extra)
{
    constexpr const char* op = "writeOutputGradientDBStr";
    if (!record) listAbort(op, "record is undefined");
    if (!getName(record)) listAbort(op, "record of type %d has no name", record->type);
    const Written w = writtenSamples(record, start, duration);
    std::string fileName;
    const std::int32_t known =
        gradShapeWritten(*getName(record), signatureOf(record, w, extra), fileName);
    setName(record, fileName.c_str());
    if (known == 0) {
        const std::int32_t status =
            writeToDisk(w.samples, w.count, w.startValue, getResolution(record), 1, fileName);
        if (status != 0)
            listAbort(op, "problem writing shape %s (%d points) to disk", fileName.c_str(),
                      w.count);
    }
    return w.count * kGradRaster;
}

double writeOutputGradient(GradientHead* record, double start, double duration)
{
    return writeOutputGradientDBStr(record, start, duration, "");
}

double write_gradient_snippet(GradientHead* record, double start, double duration)
{
    return writeOutputGradient(record, start, duration);
}

double write_gradient(GradientHead* record)
{
    return writeOutputGradient(record, 0.0, getNumPoints(record) * kGradRaster);
}

void writeCompoundGradient(GenericGradient& record, double start, double duration, double* peak)
{
    std::int32_t count = 0;
    const double max = getMaxAmplitude(record, start, duration, &count);
    if (peak) *peak = max;
    const std::string key = sformat("%g %ld", max, static_cast<long>(count));
    writeOutputGradientDBStr(&record, start, duration, key.c_str());
}

}  // namespace orv
