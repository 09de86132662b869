// The record of a generated shape as the host reads it back (getRsh) from the shape file a tool
// left: any file either gives status 2 (no usable record) or a record whose values are finite,
// whose name is one word of printable bytes, and which reads back the same when written again as
// the generator writes it.
//
// Input: the shape file "fz.RF".
//
// fuzz-dict: rsh
// fuzz-seeds: fuzz/seeds/rsh share/system/shapelib
#include <cmath>
#include <cstring>
#include <string>

#include "host/host.h"
#include "support.h"

using orv::fuzz::finding;

namespace {

host::GeneratedShape readBack(const std::string& file)
{
    orv::fuzz::writeFile(orv::fuzz::scratch().user / "shapelib" / "fz.RF", file);
    return host::getRsh("fz");
}

// The record as Rudo writes it, the line that ends it and a sample line (a shape without one is
// refused).
std::string written(const host::GeneratedShape& r)
{
    return host::generatedShapeRecord(r.name, r.pw, r.pwr, r.pwrf, r.numPoints) +
           "# ***\n 0.0 1023.0 1.0\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    const host::GeneratedShape r = readBack(std::string(orv::fuzz::text(data, size)));
    if (r.status == 2) return 0;
    if (r.status != 0) finding("status %d for a file that is there", r.status);
    const void* end = std::memchr(r.name, '\0', sizeof r.name);
    if (!end || r.name[0] == '\0') finding("a record without a terminated name");
    for (const char* c = r.name; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 0x20 || *c == 0x7f)
            finding("a name holding the byte 0x%02x", static_cast<unsigned char>(*c));
    if (!std::isfinite(r.pw) || !std::isfinite(r.pwr) || !std::isfinite(r.pwrf))
        finding("a value that is not finite: %g %g %g", r.pw, r.pwr, r.pwrf);
    if (r.numPoints < 0) finding("steps %d", r.numPoints);
    const host::GeneratedShape again = readBack(written(r));
    if (again.status != 0 || std::strcmp(again.name, r.name) != 0 || again.pw != r.pw ||
        again.pwr != r.pwr || again.pwrf != r.pwrf || again.numPoints != r.numPoints)
        finding("the record does not read back as written: %s", written(r).c_str());
    return 0;
}
