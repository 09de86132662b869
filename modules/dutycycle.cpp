/*
 * Accumulates gradient coil currents in the shared duty-cycle state and evaluates them.
 * initDutyCycle zeroes the sums and builds mainRotationMatrix from the host's angles. dutyCycle
 * and its variants then add, for each sample, the rotated current squared times one raster step
 * into ms, as often as needed. calcDutyCycle finally turns the sums into RMS currents over an
 * averaging time. init_duty_cycle and calc_duty_cycle are the forms bound to the global triples.
 */
#include "modules/dutycycle.h"

#include <cmath>
#include <cstddef>

#include "base/error.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/samples.h"
#include "modules/source.h"

namespace orv {

constinit DutyCycleState dutyCycleState;

namespace {

// Every sample stands for one step of the gradient raster, whatever the record's resolution says.
constexpr double kSampleTime = kGradRaster;

// Divisors of the accumulation: the run ends rather than sum infinite currents.
void requirePositiveCurrentScale(double gmax)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative values.
    if (!(gmax > 0)) refuse("gmax (%s G/cm) must be above 0", asGiven(gmax).c_str());
    if (!(host::coilLimits[3] > 0))
        refuse("coilLimits[3] (%s, the coil current at full gradient strength) must be above 0",
               asGiven(host::coilLimits[3]).c_str());
}

// Divisors of the evaluation.
void requirePositiveLimits(double time)
{
    if (!(time > 0)) refuse("the averaging time (%g s) must be above 0", time);
    static const char kAxes[3] = {'X', 'Y', 'Z'};
    for (int k = 0; k < 3; ++k)
        if (!(host::coilLimits[k] > 0))
            refuse("coilLimits[%d] (%s, the RMS current limit of the %c coil) must be above 0", k,
                   asGiven(host::coilLimits[k]).c_str(), kAxes[k]);
}

}  // namespace

void initDutyCycle(double* ms, double* rms)
{
    for (int k = 0; k < 3; ++k) {
        ms[k] = 0.0;
        rms[k] = 0.0;
    }
    eulerMatrix(host::theta, host::psi, host::phi, mainRotationMatrix);
}

void init_duty_cycle()
{
    initDutyCycle(msCurrents, rmsCurrents);
}

void dutyCycleWithEulerMatrix(const GradientHead* grad1, const GradientHead* grad2,
                              const GradientHead* grad3, double scale1, double scale2,
                              double scale3, const double* matrix, double gmax, double* ms)
{
    const GradientHead* const grads[3] = {grad1, grad2, grad3};
    const RecordSamples waves[3] = {samplesOf(grad1), samplesOf(grad2), samplesOf(grad3)};
    // The first record that has a count sets how many points are summed; a later record whose
    // count differs or that has no samples is reported (its missing samples count as 0).
    if (!grad1 && !grad2 && !grad3) ORV_REPORT(Err::NoWaveforms);
    // A null or zero-count first record leaves n at 0, so a later record sets it. For example,
    // with grad1 null, grad2 at 100 points and grad3 at 80, n is 100 and grad3 is reported.
    std::int32_t n = grad1 ? waves[0].count : 0;
    for (int k = 1; k < 3; ++k) {
        if (!grads[k]) continue;
        if (n == 0)
            n = waves[k].count;
        else if (waves[k].count != n || !waves[k].samples)
            ORV_REPORT(Err::UnequalDurations);
    }
    // Returns before the divisor checks, so records without points add nothing and never refuse.
    if (n <= 0) return;
    requirePositiveCurrentScale(gmax);
    const double current = host::coilLimits[3];
    for (std::int32_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        double p[3];
        eulerRotate(scale1 * waves[0].at(at), scale2 * waves[1].at(at), scale3 * waves[2].at(at),
                    matrix, p[0], p[1], p[2]);
        // The axis index r is physical (X, Y, Z), after rotation. For example, with g = gmax/2 and
        // 100 A at gmax, one sample adds 50^2 times kGradRaster.
        for (int r = 0; r < 3; ++r) ms[r] += meanSquareCurrent(p[r], gmax, current, kSampleTime);
    }
}

void dutyCycleWithEulerAngles(const GradientHead* grad1, const GradientHead* grad2,
                              const GradientHead* grad3, double scale1, double scale2,
                              double scale3, double theta, double psi, double phi, double gmax,
                              double* ms)
{
    double matrix[9];
    eulerMatrix(theta, psi, phi, matrix);
    dutyCycleWithEulerMatrix(grad1, grad2, grad3, scale1, scale2, scale3, matrix, gmax, ms);
}

void dutyCycle(const GradientHead* grad1, const GradientHead* grad2, const GradientHead* grad3,
               double scale1, double scale2, double scale3, double gmax, double* ms)
{
    dutyCycleWithEulerMatrix(grad1, grad2, grad3, scale1, scale2, scale3, mainRotationMatrix, gmax,
                             ms);
}

double calcDutyCycle(const double* ms, double time, double* rms)
{
    requirePositiveLimits(time);
    double values[3];
    bool exceeded = false;
    double shortest = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double limit = host::coilLimits[k];
        values[k] = std::sqrt(ms[k] / time);
        // exceeded is set only from the RMS values, but all three axes are still computed.
        if (values[k] > limit) exceeded = true;
        // This is the averaging time over which this axis's RMS would equal its limit. For
        // example, ms = 4 A^2 s with a 10 A limit gives 0.04 s.
        const double needed = ms[k] / (limit * limit);
        // Seeded from the X axis and then raised to the largest axis value, because the returned
        // time must satisfy every axis at once.
        if (k == 0 || needed > shortest) shortest = needed;
    }
    double result = time;
    if (exceeded) {
        ORV_REPORT(Err::DutyCycleExceeded);
        result = shortest;
    }
    // The RMS values are written even when a limit is exceeded.
    for (int k = 0; k < 3; ++k) rms[k] = values[k];
    return result;
}

double calc_duty_cycle(double time)
{
    return calcDutyCycle(msCurrents, time, rmsCurrents);
}

void eulerRotate(double x, double y, double z, const double* matrix, double& outX, double& outY,
                 double& outZ)
{
    outX = matrix[0] * x + matrix[1] * y + matrix[2] * z;
    outY = matrix[3] * x + matrix[4] * y + matrix[5] * z;
    outZ = matrix[6] * x + matrix[7] * y + matrix[8] * z;
}

double meanSquareCurrent(double g, double gmax, double currentAtGmax, double time)
{
    const double current = currentAtGmax * g / gmax;
    return current * current * time;
}

void resetDutyCycleState()
{
    dutyCycleState = {};
}

}  // namespace orv
