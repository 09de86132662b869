// Integrals of the hyperbolic-secant kinds by Bloch simulation: the first peak field on a rising
// grid at which the pulse reaches its target, and the ".sim" table of every trial.
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "host/host.h"
#include "rf/bloch.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"
#include "rf/source.h"

namespace orv {

namespace {

// Appends v as "%f" gives it in the "C" locale (to_chars with a precision prints the same
// digits, without printf's format parsing).
void appendFixed6(std::string& out, double v)
{
    char buf[400];  // 309 integer digits at most, sign, point and six decimals
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

// Runs the search and writes "<userdir>/shapelib/<shapeFile>.sim" (whole, through the writer that
// leaves a file holding the same table as it is): the heading, then one "%f\t%f\n" line per trial
// in the order tried. With `trials` false only the heading is written. Returns None, or
// InvalidInput (nothing written) when a trial's Mz is not finite.
Err searchAndTable(const RfPulse& rf, const BlochSearch& search, bool trials,
                   BlochSearchResult& result)
{
    const std::string path = userPath("shapelib/" + rf.shapeFile + ".sim");
    std::string table = "B1/rad\t\tMz\n";
    result = BlochSearchResult{};
    bool finite = true;
    if (trials) {
        table.reserve(4096);
        result = blochSearchFast(rf.amplitude.data(), rf.frequency.data(), rf.numPoints,
                                 rf.resolution, search, [&](double b1, double z) {
                                     finite = finite && std::isfinite(z);
                                     appendSimTableLine(table, b1, z);
                                 });
    }
    if (!finite) return Err::InvalidInput;
    if (std::string why; !writeFileReplacing(path, table, &why)) {
        host::warn_message("Warning: %s could not be written: %s\n", host::printable(path).c_str(),
                           why.c_str());
        host::abort_message("ERROR: Unable to access %s\n", host::printable(path).c_str());
    }
    return Err::None;
}

void warnNotReached(const RfPulse& rf, const BlochSearch& search, double b1)
{
    host::warn_message(
        "Warning: RF pulse '%s': no peak field up to %.0f rad/s brings Mz to %f; its integral "
        "assumes %.0f rad/s and the pulse may be under-powered\n",
        host::printable(rf.shapeFile).c_str(), search.b1Step * search.maxTrials, search.targetMz,
        b1);
}

// What both searches refuse before they simulate or write anything: a duration that is not
// positive (InvalidRfDuration), sample arrays shorter than numPoints (InvalidPointCount), a
// resolution or samples that are not finite numbers (InvalidInput), a table name that is no safe
// name (RfShapeMissing). Returns the code, None when the pulse can be searched.
Err searchRefusal(const RfPulse& rf)
{
    if (!(rf.rfDuration > 0.0) || !std::isfinite(rf.rfDuration)) return Err::InvalidRfDuration;
    const std::size_t n = rf.numPoints > 0 ? static_cast<std::size_t>(rf.numPoints) : 0;
    if (rf.numPoints < 0 || rf.amplitude.size() < n || rf.frequency.size() < n)
        return Err::InvalidPointCount;
    if (n > 0 && !std::isfinite(rf.resolution)) return Err::InvalidInput;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(rf.amplitude[i]) || !std::isfinite(rf.frequency[i]))
            return Err::InvalidInput;
    }
    if (!safeName(rf.shapeFile)) return Err::RfShapeMissing;
    return Err::None;
}

// The search, its table and header.integral = numerator / (b1 * fieldFactor * rfDuration).
// Returns None, or the code for the caller to report (integral untouched): a refusal of
// searchRefusal, InvalidInput for a trial whose Mz is not finite, or NoSolution when the target
// is unreachable (only the table's heading is written then) or the integral is not finite.
Err searchIntegral(RfPulse& rf, const BlochSearch& search, double numerator, double fieldFactor,
                   bool reachable)
{
    if (const Err refusal = searchRefusal(rf); refusal != Err::None) return refusal;
    BlochSearchResult r;
    if (const Err failed = searchAndTable(rf, search, reachable, r); failed != Err::None)
        return failed;
    if (!reachable) return Err::NoSolution;
    const double integral = numerator / (r.b1 * fieldFactor * rf.rfDuration);
    if (!std::isfinite(integral)) return Err::NoSolution;
    if (!r.reached) warnNotReached(rf, search, r.b1);
    rf.header.integral = integral;
    return Err::None;
}

}  // namespace

void appendSimTableLine(std::string& out, double b1, double z)
{
    appendFixed6(out, b1);
    out += '\t';
    appendFixed6(out, z);
    out += '\n';
}

int simintRf(RfPulse& rf, double targetMz)
{
    // A target of 1 or more (a flip of 0 or a multiple of 360 degrees) is met by no field; the
    // search would leave B1 at 0 and the integral infinite.
    const double flipRad = rf.flip / 180.0 * std::numbers::pi;
    const Err failed = searchIntegral(rf, {10.0, 10000, targetMz}, flipRad, 1.0, targetMz < 1.0);
    if (failed != Err::None) ORV_FAIL(rf, failed, rf.error);
    return 0;
}

int simAFPintRf(RfPulse& rf)
{
    const Err failed = searchIntegral(rf, {250.0, 400, -0.99}, std::numbers::pi, 1.3, true);
    if (failed != Err::None) ORV_FAIL(rf, failed, rf.error);
    return 0;
}

}  // namespace orv
