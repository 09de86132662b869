// Records played on several logical axes at once, judged on the physical axes before the stream
// (base/physical.h): the sequence's intervals and the preparation modules' crushers, each refused
// naming the parameters that set it. Whatever issues a gradient statement on several axes is
// held again where the statement is issued (base/statements.h), by the shape files it plays:
// these checks only come first, with the names of what to change.
#pragma once

#include <string>

#include "base/physical.h"
#include "engine/generic.h"

namespace orv {

// One logical axis of an interval: the record whose shape file the gradient statement plays on
// it, and the amplitudes it plays at. The statement plays the shape scaled so that its peak (the
// shape file's STRENGTH, the largest sample magnitude) is the amplitude; where a step times a
// real-time variable changes it from pass to pass (a phase-encode step, a sign), `lowest` and
// `highest` are the extremes it takes, and the check takes every combination of extremes.
struct PlayedAxis {
    const GradientHead* record = nullptr;  // null: nothing plays on the axis
    double lowest = 0;                     // G/cm
    double highest = 0;                    // G/cm
};
inline PlayedAxis playedAt(const GradientHead& record, double amplitude)
{
    return {&record, amplitude, amplitude};
}
inline PlayedAxis playedBetween(const GradientHead& record, double a, double b)
{
    return {&record, a < b ? a : b, a < b ? b : a};
}

// What an interval of records asks of the physical axes (base/physical.h), the records' samples
// one raster step each.
PhysicalDemand physicalDemand(const PlayedAxis (&axes)[3], const Orientation& orientation);

// Empty when the interval plays within the limits on every physical axis (the amplitude within
// gmax up to the library tolerance, each step within gmax/trise times the raster plus one DAC
// step, gmax/32767). Otherwise the excess with its figures and what lowers it: "10.071 G/cm on
// physical axis Y at psi 58, phi 10, theta 59, above gmax (10 G/cm): <lower>", or for a slope
// "a slope of ... G/cm/s on physical axis Y at ..., above gmax/trise (10 G/cm / 0.0001 s = 100000
// G/cm/s): lengthen trise".
std::string physicalExcess(const PlayedAxis (&axes)[3], const Orientation& orientation,
                           const AxisLimits& limits, const char* lower);
// The excess with its figures (base/physical.h), for a refusal that says more.
PhysicalExcess excessOf(const PlayedAxis (&axes)[3], const Orientation& orientation,
                        const AxisLimits& limits);

// A preparation module's crusher, played in the imaging orientation at (x, y, z) G/cm on the
// logical axes: a physical axis beyond its limits ends the run before anything plays (refuse),
// naming the builder, the parameter that sets the crusher's amplitude and the orientation,
// with the figures. `context` ("" none) says which of the module's crushers it is ("after pulse
// 2").
void requireCrusherWithinPhysicalAxes(const char* builder, const GenericGradient& crusher,
                                      const char* parameter, const char* context, double x,
                                      double y, double z);

}  // namespace orv
