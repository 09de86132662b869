// Gradient shape files (".GRD" in <userdir>/shapelib/): the writer, and through the headers it
// includes, the written-shape registry, the list of written files, the shape-file header and the
// file-name check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/files.h"
#include "engine/shape_header.h"
#include "engine/shape_names.h"
#include "engine/shape_registry.h"
#include "engine/written_files.h"

namespace orv {

// <userdir>/shapelib/<name>.GRD (no checks).
std::string gradShapePath(const std::string& name);

// Write one sampled waveform as <userdir>/shapelib/<name>.GRD. Returns 0, 13 (slew rate: no
// file touched) or 15 (name unsafe or too long, file could not be written). The path is added
// to gradList. Non-finite samples end the run with a message. A failed write marks the
// registry node of that file name as not written, a successful one as written.
std::int32_t writeToDisk(const double* samples, std::int32_t count, double startAmp,
                         double resolution, std::int32_t rollOut, const std::string& name);
// writeToDisk keeps the digests of the last few files it wrote and of the inputs they came from,
// so that writing the same waveform again (a later array element) neither forms its bytes again
// nor makes a temporary file while the file in place still holds them. Part of the library's
// reset.
void forgetFormedShapes();
inline std::int32_t writeToDisk(const std::vector<double>& samples, std::int32_t count,
                                double startAmp, double resolution, std::int32_t rollOut,
                                const std::string& name)
{
    if (count > static_cast<std::int32_t>(samples.size()))
        count = static_cast<std::int32_t>(samples.size());
    return writeToDisk(samples.data(), count, startAmp, resolution, rollOut, name);
}

}  // namespace orv
