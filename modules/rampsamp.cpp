// Ramp sampling of the echo-planar readout lobe: the lobe is shortened so that samples fall on
// its ramps too, and the dwell table spaces the samples so that every interval between two
// neighbouring samples covers the same gradient moment (equal k-space steps).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/calc_generic.h"
#include "engine/dump.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/epi.h"
#include "modules/globals.h"

namespace orv {

namespace {

// The lobe as the geometry steps leave it.
struct Lobe {
    double amp = 0;      // G/cm
    double tramp = 0;    // s
    double slew = 0;     // (G/cm)/s: the lobe's effective slew rate
    double mRamp = 0;    // moment of one ramp
    double dwell = 0;    // s: plateau dwell
    double plateau = 0;  // s
    std::int32_t nR = 0;
    std::int32_t nF = 0;
};

// What the routine reads of the host and of the summary, refused when it cannot give a lobe:
// a rate, a field of view or a point count that would divide by zero or leave no table entry,
// and a point count above what one echo can hold, which would size the table (a program of its
// own calls this without the sequence's bounds).
void requireInputs()
{
    if (!(host::sw > 0.0)) refuse("sw must be > 0 (%s)", asGiven(host::sw).c_str());
    if (!(host::lro > 0.0)) refuse("lro must be > 0 (%s)", asGiven(host::lro).c_str());
    if (!(epi_grad.ddrsr >= 0.0))
        refuse("ddrsr must be >= 0 (%s)", asGiven(epi_grad.ddrsr).c_str());
    requireAtMost("np", host::np, host::maxPoints);
    if (truncToInt32(host::np) / 2 < 1) refuse("np must be >= 2 (%s)", asGiven(host::np).c_str());
}

// The plain dwell, 1/sw put on the receiver raster 1/ddrsr, below one step of the raster: the
// rounding took a 1/sw within the library's tolerance of 0 to 0, and every interval of the table
// would be 0 (a finite raster holds a dwell of at least one step).
void requireDwell(double dwell0, double raster)
{
    if (dwell0 > 0.0 && !(std::isfinite(raster) && below(dwell0, raster))) return;
    refuse(
        "the dwell time 1/sw on the receiver raster 1/ddrsr is %g s, below one step of the "
        "raster (%g s): sw %s, ddrsr %s",
        dwell0, raster, asGiven(host::sw).c_str(), asGiven(epi_grad.ddrsr).c_str());
}

// Ramp and plateau sample counts and the lobe that holds them. A count that would be negative
// (a dead time longer than the ramp, or a table of one entry) is held at 0: no ramp samples.
Lobe lobeGeometry(ReadoutGradient& g, double dm, double mSkip, double dwell0, double raster,
                  std::int32_t n)
{
    Lobe lobe;
    lobe.amp = g.amp;
    lobe.tramp = granularity(lobe.amp / g.slewRate, g.resolution);
    lobe.slew = lobe.amp / lobe.tramp;
    g.tramp = lobe.tramp;
    g.slewRate = lobe.slew;
    lobe.mRamp = lobe.tramp * lobe.amp / 2.0;
    lobe.nR = std::max(truncToInt32((lobe.mRamp - mSkip) / dm), 0);
    lobe.dwell = dwell0;
    if (lobe.nR >= n / 2) {
        // Fewer ramp samples: a weaker lobe with slower plateau samples, each interval still dm.
        lobe.nR = std::max(n / 2 - 1, 0);
        lobe.tramp = granularity(std::sqrt(2.0 * (mSkip + lobe.nR * dm) / lobe.slew), g.resolution);
        lobe.amp = lobe.slew * lobe.tramp;
        // Nothing of the ramp is left to sample and no dead time to cover: no lobe to play.
        if (!(lobe.amp > 0.0))
            host::abort_message("Problem calculating RO gradient with ramp sampling");
        g.tramp = lobe.tramp;
        g.amp = lobe.amp;
        // The train is played at roamp: it must be the lowered amplitude the shape, the dwell
        // table and the prephaser are computed for.
        g.roamp = lobe.amp;
        lobe.dwell = granularity(dm / lobe.amp, raster);
        lobe.mRamp = lobe.tramp * lobe.amp / 2.0;
    }
    lobe.nF = n - 2 * lobe.nR;
    lobe.plateau = granularity((lobe.nF - 1) * lobe.dwell, g.resolution);
    while (lobe.nR > 0 && lobe.plateau - (lobe.nF - 1) * lobe.dwell >= 2.0 * lobe.dwell) {
        --lobe.nR;
        lobe.nF += 2;
    }
    g.duration = lobe.plateau + 2.0 * lobe.tramp;
    return lobe;
}

// The reshaped lobe sampled as a trapezoid; its samples pass to the readout record.
void sampleLobe(ReadoutGradient& g, const Lobe& lobe)
{
    GenericGradient work;
    initGeneric(work);
    work.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
    work.writeToDiskFlag = 0;
    work.amp = lobe.amp;
    work.duration = g.duration;
    work.tramp = lobe.tramp;
    work.slewRate = lobe.slew;
    calcGeneric(work);
    if (work.error != 0) {
        outputf("Temporary generic gradient: \n");
        displayGeneric(work);
        host::abort_message("Problem calculating RO gradient with ramp sampling");
    }
    g.m0 = work.m0;
    g.m1 = work.m1;
    g.numPoints = work.numPoints;
    g.m0def = g.m0 / 2.0;
    g.dataPoints = std::move(work.dataPoints);
}

// The time after the lobe start at which the ramp up reaches moment m (0 for a moment that is
// zero within 1 % of an interval).
double rampTime(double m, double dm, double slew)
{
    if (m > 0.0) return std::sqrt(2.0 * m / slew);
    if (std::fabs(m) > 0.01 * dm) host::abort_message("problem: ramp_m0 negative %f\n", m * 1000.0);
    return 0.0;
}

// Fills the table and returns the time from the lobe start to its first sample. `half` is the
// plateau's excess before its first sample.
double fillTable(std::vector<double>& dwell, const Lobe& lobe, double half, double m, double dm,
                 double dwell0, double raster)
{
    const std::int32_t n = static_cast<std::int32_t>(dwell.size());
    double t0 = lobe.tramp + half;  // the first plateau sample; then each earlier sample
    if (lobe.nR >= 1) {
        dwell[lobe.nR - 1] = granularity(t0 - rampTime(m, dm, lobe.slew), raster);
        t0 -= dwell[lobe.nR - 1];
        // The target moments follow m, m - dm, ... exactly; the rounded times are not fed back.
        for (std::int32_t k = lobe.nR - 2; k >= 0; --k) {
            m -= dm;
            dwell[k] = granularity(t0 - rampTime(m, dm, lobe.slew), raster);
            t0 -= dwell[k];
        }
    }
    for (std::int32_t k = lobe.nR; k <= lobe.nR + lobe.nF - 2; ++k) dwell[k] = lobe.dwell;
    const std::int32_t down = lobe.nR + lobe.nF - 1;  // the first ramp-down entry
    for (std::int32_t i = 0; i < lobe.nR; ++i) dwell[down + i] = dwell[lobe.nR - 1 - i];
    dwell[n - 1] = dwell0;
    return t0;
}

// The dwell table with the sample times, when orvdisplay asks for it (times in us).
void printTable(const std::vector<double>& dwell, const Lobe& lobe, double skip, double duration)
{
    const std::int32_t n = static_cast<std::int32_t>(dwell.size());
    outputf("============== DEBUG DWELL  (%d, %d, %d) ===============\n", lobe.nR, lobe.nF,
            lobe.nR);
    double t = skip;
    for (std::int32_t i = 0; i + 1 < n; ++i) {
        outputf("[%3d] %3.6f\t%3.3f\t%3.6f\n", i + 1, t * 1e6, dwell[i] * 1e6,
                (t + dwell[i]) * 1e6);
        t += dwell[i];
    }
    outputf("[%3d] %3.6f\t%3.3f\t%3.6f\n", n, t * 1e6, 0.0, t * 1e6);
    outputf("[%3d] %3.6f\t%3.3f\t%3.6f\n", n + 1, t * 1e6, skip * 1e6, (t + skip) * 1e6);
    outputf("Did we get a full gradient's worth? %.6f, %.6f\n", duration * 1e6, (t + skip) * 1e6);
    outputf("%s\n", std::string(55, '=').c_str());
}

}  // namespace

void calc_readout_rampsamp(ReadoutGradient& g, std::vector<double>& dwell, double& skip,
                           std::int32_t& rampCount)
{
    requireInputs();
    const double raster = 1.0 / epi_grad.ddrsr;
    const double dwell0 = granularity(1.0 / host::sw, raster);
    requireDwell(dwell0, raster);
    const std::int32_t n = truncToInt32(host::np) / 2;
    dwell.assign(static_cast<std::size_t>(n), 0.0);

    g.amp = host::sw / g.gamma / host::lro;
    const double dm = dwell0 * g.amp;  // the moment of every sample interval
    const double ts = skip == 0.0 ? host::getval("aqtm") + dwell0 - host::at : skip;
    const double mSkip = g.slewRate * ts * ts / 2.0;

    const Lobe lobe = lobeGeometry(g, dm, mSkip, dwell0, raster, n);
    sampleLobe(g, lobe);

    const double mFlat = g.m0 - 2.0 * lobe.mRamp;
    if (mFlat > n * dm) {
        host::warn_message("The gradient is too long, no ramp sampling");
        std::fill(dwell.begin(), dwell.end(), lobe.dwell);
        skip = lobe.tramp;
        return;
    }
    const double extra = mFlat - lobe.amp * (lobe.nF - 1) * lobe.dwell;
    if (extra < -kTol)
        host::abort_message("Gradient integral too small %f vs %f (%f) G/cm*us", mFlat * 1e6,
                            (lobe.nF - 1) * dm * 1e6, extra * 1e9);
    if (extra > 2.0 * dm)
        host::warn_message(
            "Gradient flat part longer than necessary with ramp sampling, check "
            "gradient calculation\n");

    const double half =
        extra > 0.0 ? (g.duration - 2.0 * lobe.tramp - (lobe.nF - 1) * lobe.dwell) / 2.0 : 0.0;
    const double m = (extra > 0.0 ? lobe.mRamp + extra / 2.0 : lobe.mRamp) - dm;
    const double first = fillTable(dwell, lobe, half, m, dm, dwell0, raster);

    double total = 2.0 * first;
    for (std::int32_t k = 0; k + 1 < n; ++k) total += dwell[k];
    if (std::fabs(total - g.duration) > 1.25e-8)
        host::warn_message("Mismatch in sum of dwells (%.3fus) vs. gradient duration (%.3fus)",
                           total * 1e6, g.duration * 1e6);
    skip = first;
    rampCount = lobe.nR;
    if (orvdisplay != 0) printTable(dwell, lobe, skip, g.duration);
}

}  // namespace orv
