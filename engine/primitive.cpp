#include "engine/primitive.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/samples.h"
#include "base/state.h"
#include "engine/checks.h"
#include "engine/dump.h"
#include "engine/raster.h"
#include "engine/source.h"
#include "host/host.h"

namespace orv {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2.0;
// The gaussian's sampling constants are these exact values, not 1/pi and 1: they define the
// sampled bell, so any other value would change every gaussian sample (the peak sample may lie
// a little above endAmp).
constexpr double kGaussWidth = -0.318309886143206;
constexpr double kGaussNorm = 0.9999999999362497;

// How a segment's samples follow from its function and abscissa range.
enum class SamplingRule { None, Linear, RisingSine, FallingSine, Gauss };

SamplingRule samplingRule(const PrimitiveShape& shape)
{
    const double sx = shape.startX;
    const double ex = shape.endX;
    switch (shape.function) {
    case FUNCTION_LINEAR: return SamplingRule::Linear;
    case FUNCTION_SINE:
        if (nearlyZero(sx) && (nearlyEqual(ex, kHalfPi) || nearlyEqual(ex, kPi)))
            return SamplingRule::RisingSine;
        if (nearlyEqual(sx, kHalfPi) && nearlyEqual(ex, kPi)) return SamplingRule::FallingSine;
        return SamplingRule::None;
    case FUNCTION_GAUSS: return SamplingRule::Gauss;
    default: return SamplingRule::None;
    }
}

// Value of sample i before the power step, by a rule other than None.
double sampleValue(const PrimitiveGradient& seg, SamplingRule rule, std::int32_t i)
{
    const double t = static_cast<double>(i) / static_cast<double>(seg.numPoints);
    const double sx = seg.shape.startX;
    const double x = sx + t * (seg.shape.endX - sx);
    const double d = seg.endAmp - seg.startAmp;
    switch (rule) {
    case SamplingRule::Linear: return seg.startAmp + t * d;
    case SamplingRule::RisingSine: return seg.startAmp + d * std::sin(x);
    case SamplingRule::FallingSine: return seg.endAmp - d * std::sin(x);
    case SamplingRule::Gauss: return seg.startAmp + std::exp(x * x / kGaussWidth) * d / kGaussNorm;
    case SamplingRule::None: break;
    }
    return 0.0;
}

// The segment's numPoints samples by a rule other than None, each written once (none zeroed
// first).
void sampleSegment(PrimitiveGradient& seg, SamplingRule rule)
{
    const std::int32_t n = seg.numPoints;
    std::vector<double>& out = seg.dataPoints;
    out.clear();
    out.reserve(static_cast<std::size_t>(n));
    const double power = seg.shape.powerFactor;
    if (rule == SamplingRule::Linear && power == 1.0) {
        // The common ramp and plateau: one division and one multiply-add a sample.
        const double count = static_cast<double>(n);
        const double start = seg.startAmp;
        const double rise = seg.endAmp - seg.startAmp;
        for (std::int32_t i = 1; i <= n; ++i)
            out.push_back(start + (static_cast<double>(i) / count) * rise);
        return;
    }
    // pow(v, 1) is v exactly; skipping it keeps the unit power cheap.
    for (std::int32_t i = 1; i <= n; ++i) {
        const double v = sampleValue(seg, rule, i);
        out.push_back(power == 1.0 ? v : std::pow(v, power));
    }
}

// The tests of every segment, in their order, before an empty one is accepted.
constexpr Check<PrimitiveGradient> kLevelChecks[] = {
    {[](const PrimitiveGradient& s) {
         return exceeds(std::fabs(s.startAmp), s.maxGrad) ||
                exceeds(std::fabs(s.endAmp), s.maxGrad);
     },
     Err::GradientTooLarge},
    {[](const PrimitiveGradient& s) { return below(s.duration, 0.0); }, Err::InvalidDuration},
    {[](const PrimitiveGradient& s) { return s.numPoints < 0; }, Err::InvalidPointCount},
};

// The tests of a segment that has a duration, in their order.
constexpr Check<PrimitiveGradient> kSamplingChecks[] = {
    // A zero resolution has no raster, so it fails here (before the resolution test).
    {[](const PrimitiveGradient& s) { return !onRaster(s.duration, s.resolution); },
     Err::Granularity},
    {[](const PrimitiveGradient& s) {
         return below(s.resolution, 0.0) || nearlyZero(s.resolution);
     },
     Err::InvalidResolution},
    {[](const PrimitiveGradient& s) {
         const double expected = std::floor(s.duration / s.resolution + 0.5);
         return !(expected >= 0.0 && expected <= static_cast<double>(INT_MAX)) ||
                s.numPoints != static_cast<std::int32_t>(expected);
     },
     Err::Inconsistent},
    {[](const PrimitiveGradient& s) { return tooManySamples(s.numPoints); },
     Err::InvalidPointCount},
    {[](const PrimitiveGradient& s) {
         const double limit = systemSlewRate();
         return exceedsSlewLimit(s.slewRate, limit) ||
                exceedsSlewLimit(std::fabs(s.endAmp - s.startAmp) / s.duration, limit);
     },
     Err::SlewRate},
    {[](const PrimitiveGradient& s) {
         return (s.shape.function == FUNCTION_SINE || s.shape.function == FUNCTION_GAUSS) &&
                exceeds(s.shape.startX, s.shape.endX);
     },
     Err::InvalidInput},
};

}  // namespace

std::int32_t hostRollOut()
{
    return truncToInt32(host::getval("rollout"));
}
double systemSlewRate()
{
    return host::gmax / host::trise;
}
double systemGamma()
{
    return host::nuc_gamma();
}
double systemMaxGrad()
{
    return host::gmax;
}
bool tooManySamples(std::int64_t samples)
{
    return samples > host::maxWaveformSamples;
}

void initShape(PrimitiveShape& shape)
{
    shape.endX = 0.0;
    shape.function = FUNCTION_LINEAR;
    shape.powerFactor = 1.0;
    shape.startX = 0.0;
}

void initPrimitive(PrimitiveGradient& seg)
{
    seg.dataPoints.clear();
    seg.duration = 0.0;
    seg.endAmp = 0.0;
    seg.error = 0;
    seg.m0 = 0.0;
    seg.m1 = 0.0;
    seg.name = "primitive_";
    seg.numPoints = 0;
    initShape(seg.shape);
    seg.startAmp = 0.0;
    storeSystemDefaults(seg);
}

double mathFunction(const PrimitiveGradient& seg, std::int32_t i)
{
    if (seg.numPoints <= 0) return 0.0;
    const SamplingRule rule = samplingRule(seg.shape);
    if (rule == SamplingRule::None) {
        ORV_REPORT(Err::InvalidShape);
        return 0.0;
    }
    return std::pow(sampleValue(seg, rule, i), seg.shape.powerFactor);
}

void calcPrimitive(PrimitiveGradient& seg)
{
    if (const Err e = firstFailure(kLevelChecks, seg); e != Err::None) ORV_FAIL(seg, e);
    if (nearlyZero(seg.duration)) {
        seg.numPoints = 0;
        seg.dataPoints.clear();
        return;
    }
    if (const Err e = firstFailure(kSamplingChecks, seg); e != Err::None) ORV_FAIL(seg, e);

    const std::int32_t n = seg.numPoints;
    if (seg.shape.function == FUNCTION_GAUSS) {
        seg.shape.startX = -4.8;
        seg.shape.endX = 4.8;
    }
    const SamplingRule rule = samplingRule(seg.shape);
    if (rule == SamplingRule::None) {
        // No sampling rule for this function (or sine range): a zero waveform must not pass as
        // success. Code 3 is kept in the segment with a zero array of full length, and the
        // function that holds the sampling rules reports it, once.
        seg.dataPoints.assign(static_cast<std::size_t>(n), 0.0);
        seg.error = code(Err::InvalidShape);
        mathFunction(seg, 1);
        return;
    }
    sampleSegment(seg, rule);
    seg.error = 0;  // this sampling's code

    if (const std::int32_t e = checkSlewRate(seg.dataPoints, n, seg.startAmp, seg.resolution);
        e != 0) {
        std::fill(seg.dataPoints.begin(), seg.dataPoints.end(), 0.0);
        ORV_FAIL(seg, e);
    }
    if (exceeds(findMax(seg.dataPoints, n, seg.startAmp), seg.maxGrad)) {
        std::fill(seg.dataPoints.begin(), seg.dataPoints.end(), 0.0);
        ORV_FAIL(seg, Err::GradientTooLarge);
    }
    calculateMoments(seg.dataPoints, n, 1, seg.startAmp, seg.resolution, seg.m0, seg.m1, 0.0, 0.0);
    if (orvdisplay == 3) displayPrimitive(seg);
}

namespace {

constexpr double kSixth = 1.0 / 6.0;

// Running sums of calculateMoments: area, first moment and the time at the end of the last step.
struct MomentSums {
    double m0 = 0.0;
    double m1 = 0.0;
    double t = 0.0;
};

// Adds one step that runs linearly from p to v over dt, starting at time sums.t. Its first
// moment is dt (t (p + v)/2 + dt (p + 2v)/6): products only, no differences of cubes, which lose
// digits as t grows.
inline void addStep(MomentSums& sums, double p, double v, double dt)
{
    sums.m0 += dt * (p + 0.5 * (v - p));
    sums.m1 += dt * (sums.t * 0.5 * (p + v) + dt * (p + 2.0 * v) * kSixth);
    sums.t += dt;
}

// Adds the M steps of length dt through u[0..M], from time sums.t. Summed over the steps, the
// first moments of the single steps come to dt (sum of t_j u_j - (t_0 u_0 + t_M u_M)/2
// + dt (u_0 - u_M)/6), t_j the time of u_j: one product a sample. The areas are added step by
// step as addStep adds them.
void addSteps(MomentSums& sums, const double* u, std::int32_t steps, double dt)
{
    if (steps <= 0) return;
    const double t0 = sums.t;
    double t = t0;
    double weighted = t0 * u[0];
    for (std::int32_t j = 1; j <= steps; ++j) {
        sums.m0 += dt * (u[j - 1] + 0.5 * (u[j] - u[j - 1]));
        t += dt;
        weighted += t * u[j];
    }
    sums.m1 += dt * (weighted - 0.5 * (t0 * u[0] + t * u[steps]) + dt * (u[0] - u[steps]) * kSixth);
    sums.t = t;
}

}  // namespace

void calculateMoments(const double* values, std::int32_t last, std::int32_t first,
                      double startValue, double step, double& m0, double& m1, double firstStep,
                      double lastStep)
{
    m0 = 0.0;
    m1 = 0.0;
    // Indices are 1-based; a first index below 1 would read before the array.
    if (first > last || first < 1 || values == nullptr) return;
    const bool givenFirst = std::fabs(firstStep) > kTol;
    const bool givenLast = std::fabs(lastStep) > kTol;
    // A single step takes the first step's duration if given, else the last step's.
    const double dtFirst = givenFirst ? firstStep : (first == last && givenLast ? lastStep : step);
    const double dtLast = givenLast ? lastStep : step;
    MomentSums sums;
    addStep(sums, startValue, values[first - 1], dtFirst);
    if (last > first) {
        addSteps(sums, values + (first - 1), last - first - 1, step);
        addStep(sums, values[last - 2], values[last - 1], dtLast);
    }
    m0 = sums.m0;
    m1 = sums.m1;
    // A step of no length is a jump: the waveform has no slope there and no first moment.
    if (dtFirst == 0.0 || (last > first && dtLast == 0.0) || (last - first > 1 && step == 0.0))
        m1 = std::numeric_limits<double>::quiet_NaN();
}

std::int32_t checkSlewRate(const double* values, std::int32_t count, double startValue, double step)
{
    const double limit = systemSlewRate();
    // With a positive step, a rise no larger than `bound` gives a rate below the limit however the
    // division rounds (the margin of 1e-12 is far above the rounding), so only the steps that come
    // near the limit are divided. NaN: no such bound, every step is divided.
    const double atLimit = limit * step;
    const double bound = step > 0.0 && std::isfinite(step) && std::isnormal(atLimit)
                             ? atLimit - std::fabs(atLimit) * 1e-12
                             : std::numeric_limits<double>::quiet_NaN();
    double previous = startValue;
    for (std::int32_t i = 0; i < count; ++i) {
        const double rise = values[i] - previous;
        previous = values[i];
        if (rise <= bound) continue;
        const double r = rise / step;
        // Only the signed step is tested: a falling step is never flagged.
        if (exceedsSlewLimit(r, limit)) return code(Err::SlewRate);
    }
    return 0;
}

void concatenateGradients(const double* a, std::int32_t countA, const double* b,
                          std::int32_t countB, WaveformSamples& out)
{
    const std::size_t na = countA > 0 ? static_cast<std::size_t>(countA) : 0;
    const std::size_t nb = countB > 0 ? static_cast<std::size_t>(countB) : 0;
    if (tooManySamples(static_cast<std::int64_t>(na + nb))) {
        out.dataPoints.clear();
        out.numPoints = 0;
        ORV_REPORT(Err::InvalidPointCount);
        return;
    }
    // A new array, so that `out` may hold one of the inputs.
    out.dataPoints = joinSamples({std::span<const double>(a, na), std::span<const double>(b, nb)});
    out.numPoints = static_cast<std::int32_t>(na + nb);
}

double calcMoment0Linear(double slope, double duration, double level1, double level2)
{
    return slope * duration * duration / 2.0 + duration * std::min(level1, level2);
}

double findMax(const double* values, std::int32_t count, double start)
{
    double peak = std::fabs(start);
    for (std::int32_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(values[i]));
    return peak;
}

void zeroData(double* values, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) values[i] = 0.0;
}

double orvRoundPositive(double x)
{
    if (!(x > 0.0)) return 0.0;
    const double f = std::floor(x);
    return (x - f >= 0.5) ? f + 1.0 : f;
}

}  // namespace orv
