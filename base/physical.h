// Gradients played on several logical axes at once, as the magnet plays them: the logical
// waveforms rotated by the orientation in effect onto the physical X, Y and Z axes, where each
// axis holds gmax and the system's slew rate gmax/trise. Every record is designed against its
// own logical axis; a combination of lobes within gmax each can still ask more of one physical
// axis, which the amplifier would clip. A lobe alone on one logical axis is within gmax on every
// physical axis, since the rotation is orthonormal: only intervals that play on several axes at
// once are judged.
//
// Here the samples are plain arrays, so that the statement layer judges every gradient
// statement on several axes by the shape files it plays (base/statements.h), and the library
// above judges its records before the stream (modules/oblique.h).
#pragma once

#include <cstddef>
#include <string>

namespace orv {

// The rotation matrix of the orientation angles (degrees), row r the physical axis (X, Y, Z),
// column c the logical one (x readout, y phase, z slice); elements below 1e-14 in magnitude are
// exact zeros, so right angles give exact matrices. set_rotation_matrix(psi, phi, theta) stands
// for eulerMatrix(theta, psi, phi): at 0, 0, 0 readout to -Y, phase to -X, slice to Z.
void eulerMatrix(double theta, double psi, double phi, double* matrix);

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

// One logical axis of an interval: its samples and the amplitudes it plays at. The statement
// plays the shape scaled so that `peak` (a shape file's STRENGTH: for a record, its largest
// sample magnitude) is the amplitude; where a step times a real-time variable changes it from
// pass to pass (a phase-encode step, a sign), `lowest` and `highest` are the extremes it takes,
// and every combination of extremes is judged. `largest` and `steepest`, where known (not
// negative), are the largest sample magnitude and the largest step between samples (from 0
// before the first and to 0 after the last); otherwise they are found from the samples.
struct AxisSamples {
    const double* samples = nullptr;  // null, a count of 0 or a peak of 0: nothing plays
    std::size_t count = 0;
    double peak = 0;
    double lowest = 0, highest = 0;  // G/cm
    double largest = -1, steepest = -1;
};

// What an interval asks of the physical axes, at the worst combination of its amplitudes: the
// largest magnitude (G/cm), at which sample, with what each logical axis adds to it there (G/cm,
// signed: the sum is the signed figure), and the steepest step between samples (G/cm/s, from 0
// before the first sample; a shape shorter than the others steps to 0 at its end), each with its
// axis (0 X, 1 Y, 2 Z). The axes' samples are combined index by index, `raster` s each.
struct PhysicalDemand {
    double amplitude = 0;
    int amplitudeAxis = 0;
    std::size_t amplitudeSample = 0;
    double parts[3] = {};
    double slope = 0;
    int slopeAxis = 0;
};
PhysicalDemand demandOf(const AxisSamples (&axes)[3], const Orientation& orientation,
                        double raster);

// Whether an interval plays beyond the limits on a physical axis: the amplitude beyond gmax up to
// the library tolerance, or a step beyond gmax/trise times the raster plus one DAC step,
// gmax/32767. `quantum` is how far each sample may lie from the waveform it stands for, as a
// share of its amplitude (a shape file's DAC step, 1/32767; 0 for a record's own samples): each
// physical axis is allowed that much of every shape rotated onto it, in both figures. Judged by a
// bound that needs no rotated sample first (exact where the orientation keeps each logical axis
// on one physical axis, the bundled sets' planes), so only an oblique plane near a limit rotates
// its samples one by one.
struct PhysicalExcess {
    bool beyond = false;
    bool slope = false;  // the amplitude within, the slope beyond
    double ratio = 0;    // the figure over its limit: the worst of several is the largest
    PhysicalDemand demand;
};
PhysicalExcess excessOf(const AxisSamples (&axes)[3], const Orientation& orientation,
                        const AxisLimits& limits, double raster, double quantum = 0);
// Whether that first bound alone holds the interval within the limits (then excessOf finds no
// excess): each axis given by its count, peak, amplitudes, largest sample and steepest step, all
// known; no sample is read (the samples may be null), so a caller can fetch them only where the
// bound does not hold.
bool withinByBound(const AxisSamples (&axes)[3], const Orientation& orientation,
                   const AxisLimits& limits, double raster, double quantum = 0);

// The excess with its figures and what lowers it: "10.071 G/cm on physical axis Y at psi 58,
// phi 10, theta 59, above gmax (10 G/cm): <lower>", or for a slope "a slope of ... G/cm/s on
// physical axis Y at ..., above gmax/trise (10 G/cm / 0.0001 s = 100000 G/cm/s): lengthen trise"
// (`lower` is not used: a slope is lowered by the rise time alone).
std::string excessText(const PhysicalExcess& excess, const Orientation& orientation,
                       const AxisLimits& limits, const char* lower);

}  // namespace orv
