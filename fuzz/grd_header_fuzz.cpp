// The header of a gradient shape file: any file gives a header (its fields or their defaults,
// error 25 for a fault) with finite figures; a header read without fault and written again
// reads back with the same name and point count.
//
// fuzz-dict: grd
// fuzz-seeds: fuzz/seeds/grd tests/fixtures/grd
#include <stdio.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/files.h"
#include "base/state.h"
#include "engine/shape_header.h"
#include "host/standin.h"
#include "support.h"

using orv::fuzz::finding;

namespace {

orv::GradientHeader read(std::string_view contents)
{
    orv::GradientHeader h;
    orv::initGradientHeader(h);
    std::string copy(contents);
    // fmemopen refuses an empty buffer: read an empty file from /dev/null.
    orv::FilePtr f(copy.empty() ? std::fopen("/dev/null", "r")
                                : ::fmemopen(copy.data(), copy.size(), "r"));
    if (!f) finding("cannot open the input as a stream");
    try {
        orv::readGradientHeader(h, f.get());
    } catch (const host::RunAborted&) {
    }
    return h;
}

// A header whose fields the written form carries unambiguously.
bool writable(const orv::GradientHeader& h)
{
    if (h.name.empty() || std::fabs(h.resolution) > 1e6 || std::fabs(h.strength) > 1e6)
        return false;
    for (const char* word : {"NAME:", "POINTS:", "RESOLUTION:", "STRENGTH:", "#"})
        if (h.name.find(word) != std::string::npos) return false;
    return true;
}

// "%f" rounds to six decimals: half a unit of the last, and a few units of the binary form for
// a figure that lies on the half (4.5e-6 is written 0.000004).
bool sameWritten(double back, double original)
{
    return std::fabs(back - original) <=
           5e-7 + 4 * std::numeric_limits<double>::epsilon() * std::fabs(original);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    orv::orvabort = 1;
    const orv::GradientHeader h = read(orv::fuzz::text(data, size));
    if (!std::isfinite(h.resolution) || !std::isfinite(h.strength))
        finding("a header figure is not finite");
    if (h.error != 0 || !writable(h)) return 0;
    const orv::GradientHeader back = read(orv::formatGradientHeader(h));
    if (back.error != 0 || back.name != h.name || back.numPoints != h.numPoints ||
        !sameWritten(back.resolution, h.resolution) || !sameWritten(back.strength, h.strength))
        finding("the header of '%s' does not read back", h.name.c_str());
    return 0;
}
