// The waveform duty cycle: the RMS current that gradient waveforms draw in the three physical
// gradient coils. Logical samples of up to three gradient records are rotated into the physical
// X, Y and Z axes, turned into coil currents with the host's coil figures ("coilLimits": the RMS
// limits of the X, Y, Z coils, then the current at full gradient strength) and summed as current
// squared times time per axis; an evaluation turns the sums into RMS currents over an averaging
// time and checks them against the limits.
//
// Every sample counts one raster step (kGradRaster), whatever the record's own resolution. Errors
// are reported under the source name "orvDutyCycle" and do not stop the calculation (orvabort 2
// ends the run, as every report does); divisors that are not above 0 end the run with a message
// naming them.
#pragma once

#include "base/physical.h"
#include "engine/generic.h"

namespace orv {

// The duty cycle's own state, as one value (zero at process start).
struct DutyCycleState {
    // Rotation from logical to physical axes, row-major: element 3r + c is physical axis r (X, Y,
    // Z) from logical input c (the first, second, third record of an accumulation). All zeros
    // until initDutyCycle builds it, so that every accumulation through dutyCycle adds 0 before
    // then.
    double mainRotationMatrix[9] = {};
    // Accumulated coil current squared times time per physical axis, and the RMS currents of the
    // last evaluation.
    double msCurrents[3] = {};
    double rmsCurrents[3] = {};
    bool operator==(const DutyCycleState&) const = default;
};
extern DutyCycleState dutyCycleState;
// The members under the names the sequences use.
inline constinit double (&mainRotationMatrix)[9] = dutyCycleState.mainRotationMatrix;
inline constinit double (&msCurrents)[3] = dutyCycleState.msCurrents;
inline constinit double (&rmsCurrents)[3] = dutyCycleState.rmsCurrents;

// The rotation matrix of the orientation angles, eulerMatrix, is base/physical.h's.
// Zeroes both triples and builds mainRotationMatrix from the host's theta, psi and phi.
void initDutyCycle(double* ms, double* rms);
void init_duty_cycle();

// Adds the samples of up to three records (null for none, told apart by their type; the null
// kind and unknown types have no samples), each multiplied by its scale, rotated by `matrix`, to
// `ms`. The first record that has a point count sets how many points are summed; a later one
// whose count differs or that has no samples is error 69, and its missing samples count as 0.
// No record at all is error 68.
void dutyCycleWithEulerMatrix(const GradientHead* grad1, const GradientHead* grad2,
                              const GradientHead* grad3, double scale1, double scale2,
                              double scale3, const double* matrix, double gmax, double* ms);
// The same with a matrix built from the given angles (mainRotationMatrix is not touched).
void dutyCycleWithEulerAngles(const GradientHead* grad1, const GradientHead* grad2,
                              const GradientHead* grad3, double scale1, double scale2,
                              double scale3, double theta, double psi, double phi, double gmax,
                              double* ms);
// The same with mainRotationMatrix.
void dutyCycle(const GradientHead* grad1, const GradientHead* grad2, const GradientHead* grad3,
               double scale1, double scale2, double scale3, double gmax, double* ms);

// RMS currents over `time` (s) into `rms`. Returns `time`, or, when an axis exceeds its limit
// (error 70), the shortest averaging time over which no axis would.
double calcDutyCycle(const double* ms, double time, double* rms);
double calc_duty_cycle(double time);

// One logical vector through a matrix.
void eulerRotate(double x, double y, double z, const double* matrix, double& outX, double& outY,
                 double& outZ);
// (currentAtGmax * g / gmax)^2 * time: what one sample adds.
double meanSquareCurrent(double g, double gmax, double currentAtGmax, double time);

// Back to the process-start state (tests).
void resetDutyCycleState();

}  // namespace orv
