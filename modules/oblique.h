// Gradients played on several logical axes at once, as the magnet plays them: the logical
// waveforms rotated by the orientation in effect onto the physical X, Y and Z axes, where each
// axis holds gmax and the system's slew rate gmax/trise. Every record is designed against its
// own logical axis; a combination of lobes within gmax each can still ask more of one physical
// axis, which the amplifier would clip. A lobe alone on one logical axis is within gmax on every
// physical axis, since the rotation is orthonormal: only intervals that play on several axes at
// once are checked.
//
// The rotation is the duty cycle's (eulerMatrix, modules/dutycycle.h): the one that
// set_rotation_matrix(psi, phi, theta) stands for, eulerMatrix(theta, psi, phi).
#pragma once

#include <string>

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

// The orientation an interval plays in (degrees, in set_rotation_matrix's order).
struct Orientation {
    double psi = 0, phi = 0, theta = 0;
};
// The imaging orientation, the host's psi, phi and theta: what the sequence's stream and the
// preparation modules' crushers play in.
Orientation imagingOrientation();

// What every physical axis holds: gmax (G/cm) and gmax/trise (G/cm/s), with trise the system's
// rise time, the parameter set's trise (the oblique test lengthens the host's trise by the square
// root of 3 for the design, so that lobes ramping together on three logical axes stay within the
// system's slew on every physical one); the host's trise where the set has none.
struct AxisLimits {
    double gmax = 0;
    double trise = 0;
};
AxisLimits physicalAxisLimits();

// What an interval asks of the physical axes, at the worst combination of its amplitudes: the
// largest magnitude (G/cm) and the steepest step between raster samples (G/cm/s, from 0 before
// the first sample; a shape shorter than the others steps to 0 at its end), each with its axis
// (0 X, 1 Y, 2 Z). The axes' samples are combined index by index, one raster step each, as the
// duty cycle counts them.
struct PhysicalDemand {
    double amplitude = 0;
    int amplitudeAxis = 0;
    double slope = 0;
    int slopeAxis = 0;
};
PhysicalDemand physicalDemand(const PlayedAxis (&axes)[3], const Orientation& orientation);

// Empty when the interval plays within the limits on every physical axis (the amplitude within
// gmax up to the library tolerance, each step within gmax/trise times the raster plus one DAC
// step, gmax/32767). Otherwise the excess with its figures and what lowers it: "10.071 G/cm on
// physical axis Y at psi 58, phi 10, theta 59, above gmax (10 G/cm): <lower>", or for a slope
// "a slope of ... G/cm/s on physical axis Y at ..., above gmax/trise (10 G/cm / 0.0001 s = 100000
// G/cm/s): lengthen trise".
std::string physicalExcess(const PlayedAxis (&axes)[3], const Orientation& orientation,
                           const AxisLimits& limits, const char* lower);

// A preparation module's crusher, played in the imaging orientation at (x, y, z) G/cm on the
// logical axes: a physical axis beyond its limits ends the run before anything plays (refuse),
// naming the builder, the parameter that sets the crusher's amplitude and the orientation,
// with the figures. `context` ("" none) says which of the module's crushers it is ("after pulse
// 2").
void requireCrusherWithinPhysicalAxes(const char* builder, const GenericGradient& crusher,
                                      const char* parameter, const char* context, double x,
                                      double y, double z);

}  // namespace orv
