// Output gradients: one sampled waveform (a GenericGradient of the generic kind) into which
// gradient waveforms are summed, each at its own start time, and the writer of a time window of
// any tagged record as a gradient shape file through the written-shape registry, so that a
// waveform already written in this process is not written again and every record ends up bearing
// the name of its file.
//
// Windows (start, duration; s) are measured from the record's first sample and cover the samples i0
// to i1 - 1 with i0 = floor(start / kGradRaster + 0.5) and i1 = floor((start + duration) /
// kGradRaster + 0.5), on the fixed gradient raster (kGradRaster) whatever the record's own
// resolution. Refusals end the run through host::abort_message with "operation: text"; a failed
// allocation throws std::bad_alloc (the runner ends the run with "Insufficient memory").
#pragma once

#include <cstdint>

#include "engine/generic.h"

namespace orv {

// Makes `output` an empty summing buffer: tag 1, the name (cut to 255 characters with a warning),
// the resolution, floor(duration / resolution + 0.5) samples of 0.0 and amp 0.0; no other field
// is touched. A resolution not above 0 and a sample count below 0 or beyond 32 bits end the run.
void initOutputGradient(GenericGradient& output, const char* name, double duration,
                        double resolution);

// Adds factor * samples[i] into sample offset + i of the output, offset = floor(start /
// output.resolution + 0.5) and factor -1 when invert is 1, else +1. `amp` keeps the largest
// magnitude any sample has had right after an addition (the running peak, which may exceed the
// peak of the finished sum). A copy that would start before the first sample or end after the
// last ends the run; one that ends exactly on the last sample is accepted.
void copyToOutputGradient(GenericGradient& output, const double* samples, std::int32_t count,
                          double start, std::int32_t invert);

// The largest sample magnitude in the window (0.0 when it holds no sample); *count receives the
// window's count i1 - i0, also when it is 0 or negative. Only the samples the record has are read.
double getMaxAmplitude(const GenericGradient& record, double start, double duration,
                       std::int32_t* count);

// Writes the window of a record of tags 1 to 7 (the whole waveform when the window ends after the
// last sample or starts before the first) as a shape file, one line per sample, under the file name
// the registry gives for the record's name and the signature "%g %ld" of the record's amplitude and
// the count written, then " %s" with `extra` when one is given, then the written samples at full
// precision (so that different waveforms never share a file). The record takes that file name.
// Returns count * kGradRaster. A window that ends before it starts, a record without a name, a
// record with fewer samples than its count and a write that fails end the run.
double writeOutputGradientDBStr(GradientHead* record, double start, double duration,
                                const char* extra);
// writeOutputGradientDBStr with the extra text "" (the signature then ends in one blank).
double writeOutputGradient(GradientHead* record, double start, double duration);
double write_gradient_snippet(GradientHead* record, double start, double duration);
// The whole waveform: the window from 0 over the record's count * kGradRaster.
double write_gradient(GradientHead* record);

// Writes the window with the compound key "%g %ld" of the window's peak and count as the extra
// text, and stores the peak in *peak (when given).
void writeCompoundGradient(GenericGradient& record, double start, double duration, double* peak);

}  // namespace orv
