#include "engine/primitive.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "engine/dump.h"
#include "engine/raster.h"
#include "host/host.h"
#include "base/error.h"
#include "base/state.h"

namespace orv {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
// The gaussian's constants stand as the library has always had them: the first is close to,
// but not, 1/pi, and the divisor is not 1 (the peak sample may lie a little above endAmp).
constexpr double kGaussWidth = -0.318309886143206;
constexpr double kGaussNorm = 0.9999999999362497;

// Value of sample i before the power step. `supported` is false for a function code (or a
// sine abscissa range) that has no sampling rule.
double sampleValue(const PrimitiveGradient& seg, std::int32_t i, bool& supported) {
    supported = true;
    const double t = static_cast<double>(i) / static_cast<double>(seg.numPoints);
    const double sx = seg.shape.startX;
    const double ex = seg.shape.endX;
    const double x = sx + t * (ex - sx);
    const double d = seg.endAmp - seg.startAmp;
    switch (seg.shape.function) {
    case FUNCTION_LINEAR:
        return seg.startAmp + t * d;
    case FUNCTION_SINE:
        if (nearlyZero(sx) && (nearlyEqual(ex, kHalfPi) || nearlyEqual(ex, kPi)))
            return seg.startAmp + d * std::sin(x);
        if (nearlyEqual(sx, kHalfPi) && nearlyEqual(ex, kPi)) return seg.endAmp - d * std::sin(x);
        supported = false;
        return 0.0;
    case FUNCTION_GAUSS:
        return seg.startAmp + std::exp(x * x / kGaussWidth) * d / kGaussNorm;
    default:
        supported = false;
        return 0.0;
    }
}

}  // namespace

std::int32_t hostRollOut() { return truncToInt32(host::getval("rollout")); }
double systemSlewRate() { return host::gmax / host::trise; }
double systemGamma() { return host::nuc_gamma(); }
double systemMaxGrad() { return host::gmax; }

void initShape(PrimitiveShape& shape) {
    shape.endX = 0.0;
    shape.function = FUNCTION_LINEAR;
    shape.powerFactor = 1.0;
    shape.startX = 0.0;
}

void initPrimitive(PrimitiveGradient& seg) {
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

double mathFunction(const PrimitiveGradient& seg, std::int32_t i) {
    if (seg.numPoints <= 0) return 0.0;
    bool supported = true;
    const double v = sampleValue(seg, i, supported);
    if (!supported) {
        ORV_REPORT_AS(3, "orvCommon");
        return 0.0;
    }
    return std::pow(v, seg.shape.powerFactor);
}

void calcPrimitive(PrimitiveGradient& seg) {
    if (exceeds(std::fabs(seg.startAmp), seg.maxGrad) || exceeds(std::fabs(seg.endAmp), seg.maxGrad)) {
        ORV_ERROR(seg, 1, "orvCommon");
        return;
    }
    if (below(seg.duration, 0.0)) {
        ORV_ERROR(seg, 6, "orvCommon");
        return;
    }
    if (seg.numPoints < 0) {
        ORV_ERROR(seg, 36, "orvCommon");
        return;
    }
    if (nearlyZero(seg.duration)) {
        seg.numPoints = 0;
        seg.dataPoints.clear();
        return;
    }
    // A zero resolution has no raster, so it fails here (before the resolution test).
    if (!onRaster(seg.duration, seg.resolution)) {
        ORV_ERROR(seg, 12, "orvCommon");
        return;
    }
    if (below(seg.resolution, 0.0) || nearlyZero(seg.resolution)) {
        ORV_ERROR(seg, 17, "orvCommon");
        return;
    }
    const double expected = std::floor(seg.duration / seg.resolution + 0.5);
    if (!(expected >= 0.0 && expected <= static_cast<double>(INT_MAX)) ||
        seg.numPoints != static_cast<std::int32_t>(expected)) {
        ORV_ERROR(seg, 35, "orvCommon");
        return;
    }
    const double systemSlew = host::gmax / host::trise;
    if (exceeds(seg.slewRate, systemSlew) ||
        exceeds(std::fabs(seg.endAmp - seg.startAmp) / seg.duration, systemSlew)) {
        ORV_ERROR(seg, 13, "orvCommon");
        return;
    }
    if ((seg.shape.function == FUNCTION_SINE || seg.shape.function == FUNCTION_GAUSS) &&
        exceeds(seg.shape.startX, seg.shape.endX)) {
        ORV_ERROR(seg, 4, "orvCommon");
        return;
    }

    const std::int32_t n = seg.numPoints;
    seg.dataPoints.assign(static_cast<std::size_t>(n), 0.0);
    if (seg.shape.function == FUNCTION_GAUSS) {
        seg.shape.startX = -4.8;
        seg.shape.endX = 4.8;
    }
    bool supported = true;
    // pow(v, 1) is v exactly; skipping it keeps the common linear segment cheap.
    const bool unitPower = seg.shape.powerFactor == 1.0;
    for (std::int32_t i = 1; i <= n && supported; ++i) {
        const double v = sampleValue(seg, i, supported);
        if (supported)
            seg.dataPoints[static_cast<std::size_t>(i - 1)] = unitPower ? v : std::pow(v, seg.shape.powerFactor);
    }
    if (!supported) {
        // No sampling rule for this function (or sine range): a zero waveform must not pass as
        // success. One report, code 3 kept in the segment, the zero array of full length stays.
        std::fill(seg.dataPoints.begin(), seg.dataPoints.end(), 0.0);
        seg.error = 3;
        displayError(3, "orvCommon", "mathFunction", __LINE__);
        return;
    }

    seg.error = checkSlewRate(seg.dataPoints, n, seg.startAmp, seg.resolution);
    if (seg.error != 0) {
        std::fill(seg.dataPoints.begin(), seg.dataPoints.end(), 0.0);
        ORV_REPORT_AS(seg.error, "orvCommon");
        return;
    }
    if (exceeds(findMax(seg.dataPoints, n, seg.startAmp), seg.maxGrad)) {
        std::fill(seg.dataPoints.begin(), seg.dataPoints.end(), 0.0);
        ORV_ERROR(seg, 1, "orvCommon");
        return;
    }
    calculateMoments(seg.dataPoints, n, 1, seg.startAmp, seg.resolution, seg.m0, seg.m1, 0.0, 0.0);
    if (orvdisplay == 3) displayPrimitive(seg);
}

namespace {

// Running sums of calculateMoments: area, first moment and the time at the end of the last step.
struct MomentSums {
    double m0 = 0.0;
    double m1 = 0.0;
    double t = 0.0;
};

// Adds one step that runs linearly from p to v over dt, starting at time sums.t. Its first
// moment is dt (t (p + v)/2 + dt (p + 2v)/6): products only, no differences of cubes, which lose
// digits as t grows.
inline void addStep(MomentSums& sums, double p, double v, double dt) {
    constexpr double kSixth = 1.0 / 6.0;
    sums.m0 += dt * (p + 0.5 * (v - p));
    sums.m1 += dt * (sums.t * 0.5 * (p + v) + dt * (p + 2.0 * v) * kSixth);
    sums.t += dt;
}

}  // namespace

void calculateMoments(const double* values, std::int32_t last, std::int32_t first,
                      double startValue, double step, double& m0, double& m1,
                      double firstStep, double lastStep) {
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
    for (std::int32_t i = first + 1; i < last; ++i) addStep(sums, values[i - 2], values[i - 1], step);
    if (last > first) addStep(sums, values[last - 2], values[last - 1], dtLast);
    m0 = sums.m0;
    m1 = sums.m1;
    // A step of no length is a jump: the waveform has no slope there and no first moment.
    if (dtFirst == 0.0 || (last > first && dtLast == 0.0) || (last - first > 1 && step == 0.0))
        m1 = std::numeric_limits<double>::quiet_NaN();
}

std::int32_t checkSlewRate(const double* values, std::int32_t count, double startValue,
                           double step) {
    const double limit = host::gmax / host::trise;
    double previous = startValue;
    for (std::int32_t i = 0; i < count; ++i) {
        const double r = (values[i] - previous) / step;
        // Only the signed step is tested: a falling step is never flagged.
        if (r > limit && std::fabs(r - limit) > 1e-8) return 13;
        previous = values[i];
    }
    return 0;
}

void concatenateGradients(const double* a, std::int32_t countA, const double* b,
                          std::int32_t countB, WaveformSamples& out) {
    const std::int32_t na = std::max<std::int32_t>(countA, 0);
    const std::int32_t nb = std::max<std::int32_t>(countB, 0);
    std::vector<double> joined;
    joined.reserve(static_cast<std::size_t>(na) + static_cast<std::size_t>(nb));
    if (na > 0) joined.insert(joined.end(), a, a + na);
    if (nb > 0) joined.insert(joined.end(), b, b + nb);
    out.dataPoints = std::move(joined);
    out.numPoints = na + nb;
}

double calcMoment0Linear(double slope, double duration, double level1, double level2) {
    return slope * duration * duration / 2.0 + duration * std::min(level1, level2);
}

double findMax(const double* values, std::int32_t count, double start) {
    double peak = std::fabs(start);
    for (std::int32_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(values[i]));
    return peak;
}

void zeroData(double* values, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) values[i] = 0.0;
}

double orvRoundPositive(double x) {
    if (!(x > 0.0)) return 0.0;
    const double f = std::floor(x);
    return (x - f >= 0.5) ? f + 1.0 : f;
}

}  // namespace orv
