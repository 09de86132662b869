#include "base/physical.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "base/text.h"
#include "host/host.h"

namespace orv {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// One step of the gradient DAC at full scale.
constexpr double kDacSteps = 32767.0;
// The library's comparison tolerance (engine/raster.h's kTol, which base cannot see).
constexpr double kTolerance = 1e-9;

bool beyondBy(double a, double b)
{
    return a > b && std::fabs(a - b) > kTolerance;
}

std::size_t countOf(const AxisSamples& a)
{
    return a.samples && a.peak > 0 ? a.count : 0;
}

// The largest magnitude an axis plays at over its range of amplitudes.
double amplitudeOf(const AxisSamples& a)
{
    return std::max(std::fabs(a.lowest), std::fabs(a.highest));
}

// The largest sample magnitude and the steepest step of an axis's samples, as given or found.
void extremes(const AxisSamples& a, double& largest, double& steepest)
{
    const std::size_t count = countOf(a);
    largest = a.largest;
    steepest = a.steepest;
    if (count == 0) {
        largest = steepest = 0;
        return;
    }
    if (largest < 0) {
        largest = 0;
        for (std::size_t i = 0; i < count; ++i)
            largest = std::max(largest, std::fabs(a.samples[i]));
    }
    if (steepest < 0) {
        steepest = std::max(std::fabs(a.samples[0]), std::fabs(a.samples[count - 1]));
        for (std::size_t i = 1; i < count; ++i)
            steepest = std::max(steepest, std::fabs(a.samples[i] - a.samples[i - 1]));
    }
}

std::string axisAndOrientation(int axis, const Orientation& o)
{
    static const char kAxes[3] = {'X', 'Y', 'Z'};
    return sformat("physical axis %c at psi %s, phi %s, theta %s", kAxes[axis],
                   asGiven(o.psi).c_str(), asGiven(o.phi).c_str(), asGiven(o.theta).c_str());
}

// What each physical axis asks, axis by axis: the largest magnitude with its sample and the
// logical axes' parts there, and the steepest step (G/cm a sample).
struct AxisDemand {
    double amplitude = 0;
    std::size_t sample = 0;
    double parts[3] = {};
    double steepest = 0;
};

void demandByAxis(const AxisSamples (&axes)[3], const double (&m)[9], AxisDemand (&out)[3])
{
    std::size_t n = 0;
    int varying = 0;  // the axes whose amplitude takes two extremes
    for (int c = 0; c < 3; ++c) {
        n = std::max(n, countOf(axes[c]));
        if (axes[c].lowest != axes[c].highest) varying |= 1 << c;
    }
    // Each physical sample is linear in the amplitudes, so its largest magnitude over the range
    // of amplitudes lies at a combination of their extremes.
    for (int corner = 0; corner < 8; ++corner) {
        if ((corner & ~varying) != 0) continue;
        double k[9];  // from the samples to the physical axes, at these amplitudes
        std::size_t counts[3];
        for (int c = 0; c < 3; ++c) {
            const double amp = (corner >> c & 1) != 0 ? axes[c].highest : axes[c].lowest;
            counts[c] = countOf(axes[c]);
            const double scale = counts[c] > 0 ? amp / axes[c].peak : 0.0;
            for (int r = 0; r < 3; ++r) k[3 * r + c] = m[3 * r + c] * scale;
        }
        double previous[3] = {};
        for (std::size_t i = 0; i < n; ++i) {
            double s[3];
            for (int c = 0; c < 3; ++c) s[c] = i < counts[c] ? axes[c].samples[i] : 0.0;
            for (int r = 0; r < 3; ++r) {
                const double a = k[3 * r] * s[0], b = k[3 * r + 1] * s[1], z = k[3 * r + 2] * s[2];
                const double p = a + b + z;
                AxisDemand& d = out[r];
                if (std::fabs(p) > d.amplitude) {
                    d.amplitude = std::fabs(p);
                    d.sample = i;
                    d.parts[0] = a;
                    d.parts[1] = b;
                    d.parts[2] = z;
                }
                d.steepest = std::max(d.steepest, std::fabs(p - previous[r]));
                previous[r] = p;
            }
        }
    }
}

}  // namespace

void eulerMatrix(double theta, double psi, double phi, double* matrix)
{
    const double st = std::sin(theta * kDegToRad), ct = std::cos(theta * kDegToRad);
    const double sp = std::sin(psi * kDegToRad), cp = std::cos(psi * kDegToRad);
    const double sf = std::sin(phi * kDegToRad), cf = std::cos(phi * kDegToRad);
    const double m[9] = {
        sp * ct - cp * cf * st,
        -cp * ct - sp * cf * st,
        st * sf,
        -sp * st - cp * cf * ct,
        cp * st - sp * cf * ct,
        ct * sf,
        sf * cp,
        sf * sp,
        cf,
    };
    for (int i = 0; i < 9; ++i) matrix[i] = std::fabs(m[i]) < 1e-14 ? 0.0 : m[i];
}

Orientation imagingOrientation()
{
    return {host::psi, host::phi, host::theta};
}

AxisLimits physicalAxisLimits()
{
    const double trise = host::getvalnwarn("trise");
    return {host::gmax, trise > 0 ? trise : host::trise};
}

PhysicalDemand demandOf(const AxisSamples (&axes)[3], const Orientation& orientation, double raster)
{
    double m[9];
    eulerMatrix(orientation.theta, orientation.psi, orientation.phi, m);
    AxisDemand by[3];
    demandByAxis(axes, m, by);
    PhysicalDemand d;
    double steepest = 0;
    for (int r = 0; r < 3; ++r) {
        if (by[r].amplitude > d.amplitude) {
            d.amplitude = by[r].amplitude;
            d.amplitudeAxis = r;
            d.amplitudeSample = by[r].sample;
            std::copy(std::begin(by[r].parts), std::end(by[r].parts), d.parts);
        }
        if (by[r].steepest > steepest) {
            steepest = by[r].steepest;
            d.slopeAxis = r;
        }
    }
    d.slope = steepest / raster;
    return d;
}

namespace {

// What each physical axis is allowed (the limits, and the samples' own step rotated), and
// whether a bound on the axes' largest samples and steepest steps (given by logical axis, 0 for
// an axis that plays nothing) holds every physical axis within it.
bool boundHolds(const AxisSamples (&axes)[3], const double (&largest)[3],
                const double (&steepest)[3], const double (&m)[9], const AxisLimits& limits,
                double raster, double quantum, double (&gmaxOn)[3], double (&stepOn)[3])
{
    const double slew = limits.gmax / limits.trise;
    double amplitude[3] = {}, step[3] = {};  // G/cm, and G/cm a sample, by logical axis
    for (int c = 0; c < 3; ++c) {
        if (!(largest[c] > 0)) continue;
        amplitude[c] = amplitudeOf(axes[c]) / axes[c].peak * largest[c];
        step[c] = amplitudeOf(axes[c]) / axes[c].peak * steepest[c];
    }
    bool bounded = true;
    for (int r = 0; r < 3; ++r) {
        double a = 0, d = 0, q = 0;
        for (int c = 0; c < 3; ++c) {
            a += std::fabs(m[3 * r + c]) * amplitude[c];
            d += std::fabs(m[3 * r + c]) * step[c];
            q += std::fabs(m[3 * r + c]) * amplitudeOf(axes[c]) * quantum;
        }
        gmaxOn[r] = limits.gmax + q;
        stepOn[r] = slew * raster + limits.gmax / kDacSteps + q;
        if (beyondBy(a, gmaxOn[r]) || d > stepOn[r] || !std::isfinite(a + d)) bounded = false;
    }
    return bounded;
}

}  // namespace

bool withinByBound(const AxisSamples (&axes)[3], const Orientation& orientation,
                   const AxisLimits& limits, double raster, double quantum)
{
    double m[9];
    eulerMatrix(orientation.theta, orientation.psi, orientation.phi, m);
    double largest[3] = {}, steepest[3] = {};
    for (int c = 0; c < 3; ++c) {
        if (!(axes[c].count > 0 && axes[c].peak > 0)) continue;
        largest[c] = axes[c].largest;
        steepest[c] = axes[c].steepest;
    }
    double gmaxOn[3], stepOn[3];
    return boundHolds(axes, largest, steepest, m, limits, raster, quantum, gmaxOn, stepOn);
}

PhysicalExcess excessOf(const AxisSamples (&axes)[3], const Orientation& orientation,
                        const AxisLimits& limits, double raster, double quantum)
{
    double m[9];
    eulerMatrix(orientation.theta, orientation.psi, orientation.phi, m);
    const double slew = limits.gmax / limits.trise;
    double largest[3] = {}, steepest[3] = {};
    for (int c = 0; c < 3; ++c) extremes(axes[c], largest[c], steepest[c]);
    double gmaxOn[3], stepOn[3];
    PhysicalExcess e;
    if (boundHolds(axes, largest, steepest, m, limits, raster, quantum, gmaxOn, stepOn)) return e;
    AxisDemand by[3];
    demandByAxis(axes, m, by);
    // The axis furthest beyond its amplitude limit, else the one furthest beyond its slope.
    int worst = -1;
    for (int r = 0; r < 3; ++r) {
        if (!beyondBy(by[r].amplitude, gmaxOn[r])) continue;
        if (worst < 0 || by[r].amplitude > by[worst].amplitude) worst = r;
    }
    if (worst >= 0) {
        e.beyond = true;
        e.ratio = by[worst].amplitude / limits.gmax;
    } else {
        for (int r = 0; r < 3; ++r) {
            if (!(by[r].steepest > stepOn[r])) continue;
            if (worst < 0 || by[r].steepest > by[worst].steepest) worst = r;
        }
        if (worst < 0) return e;
        e.beyond = e.slope = true;
        e.ratio = by[worst].steepest / raster / slew;
    }
    e.demand.amplitude = by[worst].amplitude;
    e.demand.amplitudeAxis = worst;
    e.demand.amplitudeSample = by[worst].sample;
    std::copy(std::begin(by[worst].parts), std::end(by[worst].parts), e.demand.parts);
    e.demand.slope = by[worst].steepest / raster;
    e.demand.slopeAxis = worst;
    return e;
}

std::string excessText(const PhysicalExcess& e, const Orientation& orientation,
                       const AxisLimits& limits, const char* lower)
{
    if (!e.beyond) return "";
    if (!e.slope)
        return sformat("%s G/cm on %s, above gmax (%s G/cm): %s",
                       shownAbove(e.demand.amplitude, limits.gmax, 3).c_str(),
                       axisAndOrientation(e.demand.amplitudeAxis, orientation).c_str(),
                       asGiven(limits.gmax).c_str(), lower);
    const double slew = limits.gmax / limits.trise;
    return sformat(
        "a slope of %s G/cm/s on %s, above gmax/trise (%s G/cm / %s s = %s G/cm/s): lengthen "
        "trise",
        shownAbove(e.demand.slope, slew, 0).c_str(),
        axisAndOrientation(e.demand.slopeAxis, orientation).c_str(), asGiven(limits.gmax).c_str(),
        asGiven(limits.trise).c_str(), asGiven(slew).c_str());
}

}  // namespace orv
