// Sampled segments (ramps, plateaus, crusher parts), moments, slew test and joining.
//
// Sample convention: sample i (from 1) is the value at the end of raster step i; the start
// amplitude is the value before the first sample; moments are those of the piecewise-linear
// waveform through the start amplitude and the samples, time from the waveform's start.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/raster.h"

namespace orv {

// Counts handed with a vector never reach past its end.
inline std::int32_t clampCount(const std::vector<double>& v, std::int32_t count)
{
    return std::min<std::int32_t>(count, static_cast<std::int32_t>(v.size()));
}
// The first `count` samples of `v` (none for a count below 1, never past its end).
inline std::span<const double> leadingSamples(const std::vector<double>& v, std::int32_t count)
{
    return std::span<const double>(v).first(
        static_cast<std::size_t>(std::max<std::int32_t>(clampCount(v, count), 0)));
}

// The function of a sampled segment or a ramp.
enum MathFunction : std::int32_t {
    FUNCTION_LINEAR = 0,
    FUNCTION_SINE = 2,
    FUNCTION_GAUSS = 5,
};

struct PrimitiveShape {
    double endX = 0;            // rad: abscissa of the last sample
    std::int32_t function = 0;  // MathFunction
    double powerFactor = 0;     // every sample is raised to this power (1.0 after init)
    double startX = 0;          // rad: abscissa at the segment's start

    bool operator==(const PrimitiveShape&) const = default;
};

struct PrimitiveGradient {
    std::vector<double> dataPoints;  // G/cm, numPoints samples; empty until calculated
    double duration = 0;             // s
    double endAmp = 0;               // G/cm (the peak for a half-sine or gaussian segment)
    std::int32_t error = 0;          // last error code, 0 for none
    double maxGrad = 0;              // G/cm
    double m0 = 0;                   // G/cm*s
    double m1 = 0;                   // G/cm*s^2, time from the segment's start
    std::string name;                // "primitive_" after init
    std::int32_t numPoints = 0;      // set by the caller: round(duration / resolution)
    double resolution = 0;           // s
    std::int32_t rollOut = 0;        // shown in the dump only
    PrimitiveShape shape;
    double slewRate = 0;               // (G/cm)/s
    double startAmp = 0;               // G/cm, the value before the first sample
    std::int32_t writeToDiskFlag = 0;  // shown in the dump only

    bool operator==(const PrimitiveGradient&) const = default;
};

// Result of concatenateGradients.
struct WaveformSamples {
    std::vector<double> dataPoints;
    std::int32_t numPoints = 0;
};

// ---- defaults every gradient record takes from the system at construction ----------------

// The host parameter "rollout" truncated toward zero (a record's rollOut).
std::int32_t hostRollOut();
// The system's slew-rate limit gmax/trise (a record's slewRate): the one limit every check and
// solver holds a waveform to.
double systemSlewRate();
// Ramp time of a ramp of height a at slope s: linear a/s, quarter sine pi*a/(2s).
inline double rampTime(bool sine, double a, double s)
{
    return sine ? std::numbers::pi * a / (2.0 * s) : a / s;
}
// Peak slope of a ramp of height a over t: linear a/t, quarter sine pi*a/(2t).
inline double rampSlope(bool sine, double a, double t)
{
    return sine ? std::numbers::pi * a / (2.0 * t) : a / t;
}
// How far a rate may pass the slew limit, relative to the limit. A ramp designed at the limit
// is steeper than it only by rounding: the raster rule keeps a ramp time that lies within 1e-9
// of a step on it, so the ramp's rate may pass the limit by that part of it. One DAC step more
// (1/32767 of the amplitude in a raster step) is a millionth of the limit or more on any system
// that plays a lobe, far beyond the tolerance.
inline constexpr double kSlewRateTolerance = 4e-9;
// `rate` passes the slew limit `limit` beyond the tolerance (a NaN never does).
inline bool exceedsSlewLimit(double rate, double limit)
{
    return rate - limit > std::fabs(limit) * kSlewRateTolerance;
}
// `rate` passes the system's limit gmax/trise beyond the tolerance.
inline bool exceedsSlewLimit(double rate)
{
    return exceedsSlewLimit(rate, systemSlewRate());
}
// The host's gyromagnetic ratio, Hz/G (a record's gamma).
double systemGamma();
// The host's gmax (a record's maxGrad).
double systemMaxGrad();
// More samples than one waveform may hold (host::maxWaveformSamples): every record the engine
// fills from a request is refused such a waveform, with Err::InvalidPointCount in its error,
// before the waveform is allocated.
bool tooManySamples(std::int64_t samples);
// The fields a record takes from the system: maxGrad gmax, resolution kGradRaster, rollOut from
// "rollout", slewRate gmax/trise, gamma (where the record has one) and writeToDiskFlag 1.
// "rollout" is read before the gyromagnetic ratio.
template <typename Record>
void storeSystemDefaults(Record& r)
{
    r.maxGrad = systemMaxGrad();
    r.resolution = kGradRaster;
    r.rollOut = hostRollOut();
    r.slewRate = systemSlewRate();
    if constexpr (requires { r.gamma; }) r.gamma = systemGamma();
    r.writeToDiskFlag = 1;
}

// Segment defaults (gmax, gmax/trise, kGradRaster, host "rollout" truncated, "primitive_").
void initPrimitive(PrimitiveGradient& seg);
// endX 0, function 0, powerFactor 1.0, startX 0.
void initShape(PrimitiveShape& shape);

// Check the segment and fill dataPoints, m0, m1 and error (0 on success). Reports failures.
void calcPrimitive(PrimitiveGradient& seg);

// Value of sample i (1-based) by the segment's function and stored abscissas. An unsupported
// function code reports error 3 under this name and gives 0.
double mathFunction(const PrimitiveGradient& seg, std::int32_t i);

// Zeroth and first moment of the piecewise-linear waveform through values[first-1..last-1]
// (1-based, inclusive), starting from startValue. firstStep/lastStep (when |.| > 1e-9) replace
// the duration of the first/last step.
void calculateMoments(const double* values, std::int32_t last, std::int32_t first,
                      double startValue, double step, double& m0, double& m1, double firstStep,
                      double lastStep);
inline void calculateMoments(const std::vector<double>& values, std::int32_t last,
                             std::int32_t first, double startValue, double step, double& m0,
                             double& m1, double firstStep, double lastStep)
{
    calculateMoments(values.data(), clampCount(values, last), first, startValue, step, m0, m1,
                     firstStep, lastStep);
}

// 13 when a rising step (the first from startValue) passes gmax/trise beyond the slew
// tolerance (exceedsSlewLimit), else 0. Falling steps are not tested. Reports nothing.
std::int32_t checkSlewRate(const double* values, std::int32_t count, double startValue,
                           double step);
inline std::int32_t checkSlewRate(const std::vector<double>& values, std::int32_t count,
                                  double startValue, double step)
{
    return checkSlewRate(values.data(), clampCount(values, count), startValue, step);
}

// out = a[0..countA) followed by b[0..countB); the inputs stay as they are.
void concatenateGradients(const double* a, std::int32_t countA, const double* b,
                          std::int32_t countB, WaveformSamples& out);
inline void concatenateGradients(const std::vector<double>& a, std::int32_t countA,
                                 const std::vector<double>& b, std::int32_t countB,
                                 WaveformSamples& out)
{
    concatenateGradients(a.data(), clampCount(a, countA), b.data(), clampCount(b, countB), out);
}

// slope*duration^2/2 + duration*min(level1, level2).
double calcMoment0Linear(double slope, double duration, double level1, double level2);
// Largest of |start| and |values[0..count)|; |start| for count <= 0.
double findMax(const double* values, std::int32_t count, double start);
inline double findMax(const std::vector<double>& values, std::int32_t count, double start)
{
    return findMax(values.data(), clampCount(values, count), start);
}
// values[0..count) = 0.
void zeroData(double* values, std::int32_t count);
inline void zeroData(std::vector<double>& values, std::int32_t count)
{
    zeroData(values.data(), clampCount(values, count));
}
// floor(x)+1 when the fraction is >= 0.5, else floor(x); 0 for x <= 0 or NaN.
double orvRoundPositive(double x);

}  // namespace orv
