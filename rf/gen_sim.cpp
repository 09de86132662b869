// Integrals of the hyperbolic-secant kinds by Bloch simulation: the first peak field on a rising
// grid at which the pulse reaches its target, and the ".sim" table of every trial.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/shapefile.h"
#include "host/host.h"
#include "rf/bloch.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"
#include "sequence/base/error.h"

namespace orv {

namespace {

// Runs the search and writes "<userdir>/shapelib/<shapeFile>.sim" (through a temporary file):
// the heading, then one "%f\t%f\n" line per trial in the order tried. With `trials` false only
// the heading is written.
BlochSearchResult searchAndTable(const RfPulse& rf, const BlochSearch& search, bool trials)
{
    const std::string path = host::userdir + "/shapelib/" + rf.shapeFile + ".sim";
    std::string table = "B1/rad\t\tMz\n";
    BlochSearchResult result;
    if (trials) {
        char line[96];
        result = blochSearchFast(rf.amplitude.data(), rf.frequency.data(), rf.numPoints,
                                 rf.resolution, search, [&](double b1, double z) {
                                     std::snprintf(line, sizeof line, "%f\t%f\n", b1, z);
                                     table += line;
                                 });
    }
    if (!writeFileReplacing(path, table)) host::abort_message("ERROR: Unable to access %s\n", path.c_str());
    return result;
}

void warnNotReached(const RfPulse& rf, const BlochSearch& search, double b1)
{
    host::warn_message(
        "RF pulse '%s': no peak field up to %.0f rad/s brings Mz to %f; its integral assumes "
        "%.0f rad/s and the pulse may be under-powered\n",
        rf.shapeFile.c_str(), search.b1Step * search.maxTrials, search.targetMz, b1);
}

// What both searches refuse before they simulate or write anything: a duration that is not
// positive (47), sample arrays shorter than numPoints (36), a table name that is empty or holds
// '/' or ".." (24). Returns the code, 0 when the pulse can be searched.
int searchRefusal(const RfPulse& rf)
{
    if (!(rf.rfDuration > 0.0) || !std::isfinite(rf.rfDuration)) return 47;
    const std::size_t n = rf.numPoints > 0 ? static_cast<std::size_t>(rf.numPoints) : 0;
    if (rf.numPoints < 0 || rf.amplitude.size() < n || rf.frequency.size() < n) return 36;
    if (rf.shapeFile.empty() || !safePathComponent(rf.shapeFile)) return 24;
    return 0;
}

}  // namespace

int simintRf(RfPulse& rf, double targetMz)
{
    if (const int code = searchRefusal(rf); code != 0) {
        ORV_ERROR(rf, code, "orvCommon");
        return rf.error;
    }
    const BlochSearch search{10.0, 10000, targetMz};
    // A target of 1 or more (a flip of 0 or a multiple of 360 degrees) is met by no field; the
    // search would leave B1 at 0 and the integral infinite.
    const bool reachable = targetMz < 1.0;
    const BlochSearchResult r = searchAndTable(rf, search, reachable);
    if (!reachable) {
        ORV_ERROR(rf, 34, "orvCommon");
        return rf.error;
    }
    const double integral = (rf.flip / 180.0 * kRfPi) / (r.b1 * rf.rfDuration);
    if (!std::isfinite(integral)) {
        ORV_ERROR(rf, 34, "orvCommon");
        return rf.error;
    }
    if (!r.reached) warnNotReached(rf, search, r.b1);
    rf.header.integral = integral;
    return 0;
}

int simAFPintRf(RfPulse& rf)
{
    if (const int code = searchRefusal(rf); code != 0) {
        ORV_ERROR(rf, code, "orvCommon");
        return rf.error;
    }
    const BlochSearch search{250.0, 400, -0.99};
    const BlochSearchResult r = searchAndTable(rf, search, true);
    const double integral = kRfPi / (r.b1 * 1.3 * rf.rfDuration);
    if (!std::isfinite(integral)) {
        ORV_ERROR(rf, 34, "orvCommon");
        return rf.error;
    }
    if (!r.reached) warnNotReached(rf, search, r.b1);
    rf.header.integral = integral;
    return 0;
}

}  // namespace orv
