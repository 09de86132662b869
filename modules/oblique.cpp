/*
 * Turns the records played on the three logical axes into per-axis samples for the physical-axis
 * checks of base/physical.h, and on top of them refuses a preparation crusher that a physical axis
 * cannot play. The local samplesOf reads each record's samples, finds their peak magnitude and
 * packs them with the axis's amplitude extremes; physicalDemand and excessOf hand these on with
 * the raster step kGradRaster, and physicalExcess turns the excess into text.
 * requireCrusherWithinPhysicalAxes uses that text, empty when within limits, to decide whether to
 * refuse.
 */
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
#include "modules/samples.h"

namespace orv {

namespace {

// The records' samples as the physical check reads them: each scaled so that its largest sample
// magnitude (its shape file's STRENGTH) is the amplitude.
void samplesOf(const PlayedAxis (&axes)[3], AxisSamples (&out)[3])
{
    for (int c = 0; c < 3; ++c) {
        const RecordSamples s = orv::samplesOf(axes[c].record);
        // The count is the smaller of the record's stated count and its sample vector's size; a
        // missing vector or a count of 0 or less leaves the axis empty.
        const std::size_t count =
            s.samples && s.count > 0
                ? std::min(static_cast<std::size_t>(s.count), s.samples->size())
                : 0;
        out[c] = {};
        if (count == 0) continue;
        const double* v = s.samples->data();
        double peak = 0;
        // The peak is the largest magnitude among the counted samples; an all-zero shape gives a
        // peak of 0.
        for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(v[i]));
        out[c] = {v, count, peak, axes[c].lowest, axes[c].highest, peak, -1};
    }
}

}  // namespace

PhysicalDemand physicalDemand(const PlayedAxis (&axes)[3], const Orientation& orientation)
{
    AxisSamples samples[3];
    samplesOf(axes, samples);
    return demandOf(samples, orientation, kGradRaster);
}

PhysicalExcess excessOf(const PlayedAxis (&axes)[3], const Orientation& orientation,
                        const AxisLimits& limits)
{
    AxisSamples samples[3];
    samplesOf(axes, samples);
    return excessOf(samples, orientation, limits, kGradRaster);
}

std::string physicalExcess(const PlayedAxis (&axes)[3], const Orientation& orientation,
                           const AxisLimits& limits, const char* lower)
{
    return excessText(excessOf(axes, orientation, limits), orientation, limits, lower);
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
        // Only the non-zero axes are named; when their amplitudes all print alike the value is
        // given once, otherwise each is listed.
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
