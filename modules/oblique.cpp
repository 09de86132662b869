#include "modules/oblique.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/dutycycle.h"
#include "modules/samples.h"

namespace orv {

namespace {

// One step of the gradient DAC at full scale: what a played shape file may differ by from its
// record in every sample.
constexpr double kDacSteps = 32767.0;

// The largest sample magnitude of a record's first `count` samples: its shape file's STRENGTH.
double peakOf(const RecordSamples& s, std::size_t count)
{
    double peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(s.at(i)));
    return peak;
}

std::size_t countOf(const RecordSamples& s)
{
    return s.samples && s.count > 0 ? std::min(static_cast<std::size_t>(s.count), s.samples->size())
                                    : 0;
}

std::string axisAndOrientation(int axis, const Orientation& o)
{
    static const char kAxes[3] = {'X', 'Y', 'Z'};
    return sformat("physical axis %c at psi %s, phi %s, theta %s", kAxes[axis],
                   asGiven(o.psi).c_str(), asGiven(o.phi).c_str(), asGiven(o.theta).c_str());
}

// Whether the interval is within the limits by a bound that needs no rotated sample: on
// physical axis r a sample is the sum over the logical axes c of m[r][c] times a shape scaled to
// its amplitude, at most |m[r][c]| times the amplitude's magnitude each, and a step at most
// |m[r][c]| times the scaled shape's steepest step (its first sample from 0 and its last to 0
// included). Exact where the orientation keeps each logical axis on one physical axis (the
// bundled sets' planes), so only an oblique plane near a limit rotates its samples one by one.
bool withinByBound(const PlayedAxis (&axes)[3], const Orientation& orientation,
                   const AxisLimits& limits)
{
    double m[9];
    eulerMatrix(orientation.theta, orientation.psi, orientation.phi, m);
    double amplitude[3] = {}, step[3] = {};  // G/cm, and G/cm a raster step, by logical axis
    for (int c = 0; c < 3; ++c) {
        const RecordSamples s = samplesOf(axes[c].record);
        const std::size_t count = countOf(s);
        if (count == 0) continue;
        const double* v = s.samples->data();
        double peak = 0, steepest = std::fabs(v[0]);
        for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(v[i]));
        for (std::size_t i = 1; i < count; ++i)
            steepest = std::max(steepest, std::fabs(v[i] - v[i - 1]));
        steepest = std::max(steepest, std::fabs(v[count - 1]));
        if (!(peak > 0)) continue;
        amplitude[c] = std::max(std::fabs(axes[c].lowest), std::fabs(axes[c].highest));
        step[c] = amplitude[c] / peak * steepest;
    }
    const double slew = limits.gmax / limits.trise;
    const double tolerance = limits.gmax / kDacSteps / kGradRaster;
    for (int r = 0; r < 3; ++r) {
        double a = 0, d = 0;
        for (int c = 0; c < 3; ++c) {
            a += std::fabs(m[3 * r + c]) * amplitude[c];
            d += std::fabs(m[3 * r + c]) * step[c];
        }
        if (exceeds(a, limits.gmax) || d / kGradRaster > slew + tolerance || !std::isfinite(a + d))
            return false;
    }
    return true;
}

}  // namespace

Orientation imagingOrientation()
{
    return {host::psi, host::phi, host::theta};
}

AxisLimits physicalAxisLimits()
{
    const double trise = host::getvalnwarn("trise");
    return {host::gmax, trise > 0 ? trise : host::trise};
}

PhysicalDemand physicalDemand(const PlayedAxis (&axes)[3], const Orientation& orientation)
{
    double m[9];
    eulerMatrix(orientation.theta, orientation.psi, orientation.phi, m);
    RecordSamples shapes[3];
    double peaks[3] = {};
    std::size_t n = 0;
    int varying = 0;  // the axes whose amplitude takes two extremes
    for (int c = 0; c < 3; ++c) {
        shapes[c] = samplesOf(axes[c].record);
        const std::size_t count = countOf(shapes[c]);
        peaks[c] = peakOf(shapes[c], count);
        n = std::max(n, count);
        if (axes[c].lowest != axes[c].highest) varying |= 1 << c;
    }
    PhysicalDemand d;
    double steepest = 0;  // G/cm a raster step
    // Each physical sample is linear in the amplitudes, so its largest magnitude over the range
    // of amplitudes lies at a combination of their extremes.
    for (int corner = 0; corner < 8; ++corner) {
        if ((corner & ~varying) != 0) continue;
        double k[9];  // from the shapes' samples to the physical axes, at these amplitudes
        for (int c = 0; c < 3; ++c) {
            const double amp = (corner >> c & 1) != 0 ? axes[c].highest : axes[c].lowest;
            const double scale = peaks[c] > 0 ? amp / peaks[c] : 0.0;
            for (int r = 0; r < 3; ++r) k[3 * r + c] = m[3 * r + c] * scale;
        }
        double previous[3] = {};
        for (std::size_t i = 0; i < n; ++i) {
            const double s[3] = {shapes[0].at(i), shapes[1].at(i), shapes[2].at(i)};
            for (int r = 0; r < 3; ++r) {
                const double p = k[3 * r] * s[0] + k[3 * r + 1] * s[1] + k[3 * r + 2] * s[2];
                if (std::fabs(p) > d.amplitude) {
                    d.amplitude = std::fabs(p);
                    d.amplitudeAxis = r;
                }
                if (std::fabs(p - previous[r]) > steepest) {
                    steepest = std::fabs(p - previous[r]);
                    d.slopeAxis = r;
                }
                previous[r] = p;
            }
        }
    }
    d.slope = steepest / kGradRaster;
    return d;
}

std::string physicalExcess(const PlayedAxis (&axes)[3], const Orientation& orientation,
                           const AxisLimits& limits, const char* lower)
{
    if (withinByBound(axes, orientation, limits)) return "";
    const PhysicalDemand d = physicalDemand(axes, orientation);
    if (exceeds(d.amplitude, limits.gmax))
        return sformat("%s G/cm on %s, above gmax (%s G/cm): %s",
                       shownAbove(d.amplitude, limits.gmax, 3).c_str(),
                       axisAndOrientation(d.amplitudeAxis, orientation).c_str(),
                       asGiven(limits.gmax).c_str(), lower);
    const double slew = limits.gmax / limits.trise;
    const double tolerance = limits.gmax / kDacSteps / kGradRaster;
    if (!(d.slope > slew + tolerance)) return "";
    return sformat(
        "a slope of %s G/cm/s on %s, above gmax/trise (%s G/cm / %s s = %s G/cm/s): lengthen "
        "trise",
        shownAbove(d.slope, slew, 0).c_str(), axisAndOrientation(d.slopeAxis, orientation).c_str(),
        asGiven(limits.gmax).c_str(), asGiven(limits.trise).c_str(), asGiven(slew).c_str());
}

void requireCrusherWithinPhysicalAxes(const char* builder, const GenericGradient& crusher,
                                      const char* parameter, const char* context, double x,
                                      double y, double z)
{
    const double amps[3] = {x, y, z};
    static const char* const kNames[3] = {"x", "y", "z"};
    if ((x != 0) + (y != 0) + (z != 0) < 2) return;  // one axis alone is within gmax everywhere
    const PlayedAxis axes[3] = {playedAt(crusher, x), playedAt(crusher, y), playedAt(crusher, z)};
    const std::string lower = sformat("lower %s", parameter);
    const std::string excess =
        physicalExcess(axes, imagingOrientation(), physicalAxisLimits(), lower.c_str());
    if (excess.empty()) return;
    std::vector<std::string> values, names;
    for (int c = 0; c < 3; ++c) {
        if (amps[c] == 0) continue;
        values.push_back(asGiven(amps[c]));
        names.emplace_back(kNames[c]);
    }
    const bool same = std::all_of(values.begin(), values.end(),
                                  [&values](const std::string& v) { return v == values[0]; });
    const std::string on = sformat(
        "%s G/cm on %s", same ? values[0].c_str() : listed(values).c_str(), listed(names).c_str());
    refuse("%s: the crusher%s%s (%s %s G/cm) plays %s together: %s", buildName(builder).c_str(),
           *context ? " " : "", context, parameter, asGiven(crusher.amp).c_str(), on.c_str(),
           excess.c_str());
}

}  // namespace orv
