// Two-lobe flow compensation: a pair of opposed lobes, with or without a gap of zero amplitude
// between them, that cancels the zeroth and the first moment of a neighbouring gradient, so that
// spins moving at constant velocity gather no net phase. The slice twin plays its pair after a
// slice-select gradient (lobe 1 first), the readout twin before a readout (lobe 2 first, lobe 1
// meeting the readout).
//
// The first moment M1 that a pair cancels is taken about the point where pair and neighbour
// meet: for the slice twin the slice gradient's end (the pair's start), for the readout twin
// the readout's start (the pair's end, the pair's moment then taken backwards from there).
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/samples.h"
#include "base/state.h"
#include "engine/calc_generic.h"
#include "engine/primitive.h"
#include "engine/shapefile.h"
#include "engine/signature.h"
#include "gradients/internal.h"
#include "gradients/kinds.h"
#include "gradients/source.h"
#include "host/host.h"

namespace orv {

namespace {

using Flowcomp = FlowcompGradient;
using kinds::notPositive;

constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

// What tells the twins apart.
struct Twin {
    bool slice;    // lobe 1, gap, lobe 2 after the slice; else lobe 2, gap, lobe 1
    double k0;     // the search's first moment factor
    int attempts;  // the search's most attempts
    void (*display)(const Flowcomp&);
};
constexpr Twin kSliceTwin{true, 1.2, 25, displaySliceFlowcomp};
constexpr Twin kReadoutTwin{false, 1.5, 50, displayReadoutFlowcomp};

// The moments to cancel: M0, M1 as the neighbour's record holds it, and M1 about the point
// where pair and neighbour meet (the one the solvers cancel).
struct Moments {
    double m0;
    double m1Read;
    double m1;
};

// The ramp time and the path: a fixed or given ramp time asks for the search, else the closed
// form at the system's rise time.
bool searches(const Flowcomp& g)
{
    return exceeds(trampfixed, 0.0) || g.calcFlag == SHORTEST_DURATION_FROM_MOMENT_RAMP;
}

// The text that files the waveform in the written-shape registry: everything the waveform
// follows from, each value to full precision.
std::string pairSignature(const Moments& m, const Flowcomp& g, double r, bool search,
                          const Twin& twin)
{
    std::string s;
    for (double v : {m.m0, m.m1Read, g.maxGrad, g.resolution, r}) appendSignatureReal(s, v);
    appendSignatureInt(s, search ? 1 : 0);
    appendSignatureInt(s, twin.slice ? 0 : 1);
    appendSignatureReal(s, m.m1);
    return s;
}

// ---- the search ------------------------------------------------------------------------------

// Lobe 2 of the search, of signed area b: the two-ramp triangle while its amplitude b/r stays
// within G (the signed test), else a trapezoid at G whose duration goes on the raster and whose
// amplitude then carries the area exactly.
void searchLobe2(Flowcomp& g, double b, double r)
{
    const double a2 = b / r;
    if (!exceeds(a2, g.maxGrad)) {
        g.lobe2Amp = a2;
        g.lobe2Duration = 2.0 * r;
        return;
    }
    g.lobe2Duration = granularity(std::fabs(b) / g.maxGrad + r, g.resolution);
    g.lobe2Amp = b / (g.lobe2Duration - r);
}

// Lobe 1 carries k times the moment to cancel, lobe 2 the rest; the gap between them places
// lobe 2 so that the first moment cancels. k falls from k0 in steps of 0.01 while the gap comes
// out negative. True with a solution (the lobes' fields and the gap in the record, lobe 2's area
// in `area2`); false when no k above 1 gives a gap of zero or more.
bool searchPair(Flowcomp& g, const Twin& twin, const Moments& m, double r, double& area2)
{
    const double G = g.maxGrad;
    const double n = twin.slice ? -m.m1 : m.m1;
    double k = twin.k0;
    for (int attempt = 0; attempt < twin.attempts; ++attempt, k -= 0.01) {
        if (k < 1.0 || nearlyEqual(k, 1.0)) return false;
        const double s1 = -k * m.m0;
        const double q = twin.slice ? s1 : -s1;
        const double d1 = exceeds(q, G * r) ? granularity(q / G + r, g.resolution) : 2.0 * r;
        g.lobe1Duration = d1;
        g.lobe1Amp = s1 / (d1 - r);
        const double b = (k - 1.0) * m.m0;
        searchLobe2(g, b, r);
        const double sep = (n - s1 * d1 / 2.0) / b - d1 - g.lobe2Duration / 2.0;
        g.separationDuration = sep;
        area2 = b;
        if (nearlyZero(sep)) {
            g.separationDuration = 0.0;
            return true;
        }
        if (exceeds(sep, 0.0)) {
            g.separationDuration = granularity(sep, g.resolution);
            return true;
        }
        if (!below(sep, 0.0)) return false;  // not a number: nothing to search for
    }
    return false;
}

// ---- the closed form -------------------------------------------------------------------------

// One lobe of the closed form, as magnitudes.
struct LobeDesign {
    double amp;
    double duration;
    double tramp;
    std::int32_t shape;
};

// A trapezoid of area `area` at G with ramps r: its duration goes on the raster (plateau and
// ramps each on it), and the amplitude then carries the area exactly.
LobeDesign trapezoidLobe(double area, double G, double r, double res)
{
    const double d = 2.0 * r + granularity(area / G - r, res);
    return {area / (d - r), d, r, SHAPE_TRAPEZOID};
}

// A triangle of area `area` on ramps at the slope G/r: half duration sqrt(area r / G) put on
// the raster, the amplitude then carrying the area exactly.
LobeDesign triangleLobe(double area, double G, double r, double res)
{
    const double t = granularity(std::sqrt(area * r / G), res);
    return {area / t, 2.0 * t, t, SHAPE_TRIANGULAR};
}

// Lobe 2's area when both lobes are triangles at the slope G/r (half durations
// u = sqrt(A r / G), A1 = A2 + a): the pair's moment -A1 u1 + A2 (2 u1 + u2) rises with A2,
// from -a^1.5 sqrt(r / G) at 0 to that of lobe 1 reaching G r. Bisected to b on that range.
double bothTrianglesArea(double a, double b, double G, double r)
{
    double lo = 0.0;
    double hi = G * r - a;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        const double u1 = std::sqrt((mid + a) * r / G);
        const double u2 = std::sqrt(mid * r / G);
        if (-(mid + a) * u1 + mid * (2.0 * u1 + u2) < b)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Lobe 2's area and form for a = |M0|, b = |M1|: both lobes trapezoids at G where lobe 2 reaches
// G r; else lobe 2 a triangle after a trapezoid lobe 1; else both triangles. (A triangle lobe 1
// before a trapezoid lobe 2 cannot occur: A1 = A2 + a.)
double closedFormArea2(double a, double b, double G, double r, bool& triangle2)
{
    const double gr = G * r;
    const double trapezoids =
        (std::sqrt(gr * gr + 2.0 * (gr * a + a * a + 2.0 * G * b)) - gr) / 2.0;
    triangle2 = below(trapezoids, gr);
    if (!triangle2) return trapezoids;
    const double s = std::sqrt(a * (a + gr) + 2.0 * b * G);
    const double t = std::sqrt(4.0 * s / gr + 1.0);
    const double afterTrapezoid = (2.0 * s + gr - t * gr) / 2.0;
    if (!below(afterTrapezoid + a, gr)) return afterTrapezoid;
    return bothTrianglesArea(a, b, G, r);
}

// The lobe's fields in the record, as magnitudes (the signs follow once the pair stands).
void takeLobe(const LobeDesign& d, double& amp, double& duration, double& tramp,
              GenericGradient& lobe)
{
    tramp = d.tramp;
    duration = d.duration;
    amp = d.amp;
    lobe.shape = d.shape;
}

// The closed form, solved where M0 is not negative: the pair of (M0, M1) is that of (-M0, -M1)
// with both lobes negated. There lobe 1 opposes M0 and the pair's first moment (forward from
// the slice twin's start, backwards from the readout twin's end) is positive, which cancels
// M1 < 0 (slice) or M1 > 0 (readout) only. The code to report, or Err::None with the lobes'
// fields in the record and lobe 2's signed area in `area2` (or a silent stop when the record
// holds an earlier error, the solver's fields written).
Err solveClosedForm(Flowcomp& g, const Twin& twin, const Moments& m, double r, double& area2)
{
    const double G = g.maxGrad;
    // With a negligible M0 either symmetry serves: take the one that can cancel M1.
    const bool noM0 = !(std::fabs(m.m0) > kTol);
    const bool flip = noM0 ? (twin.slice ? m.m1 > 0.0 : m.m1 < 0.0) : m.m0 < 0.0;
    const double sign = flip ? -1.0 : 1.0;
    const double a = sign * m.m0;
    const double m1 = sign * m.m1;
    // An M1 of the other sign is refused unless it is rounding: the absolute tolerance is of the
    // order of M1 itself, so the test is against the first moment M0 has about its own lobe.
    const double tol = kTol * std::fabs(m.m0) * (std::fabs(m.m0) / G + r);
    if (twin.slice ? m1 > tol : m1 < -tol) return Err::NoFlowcompSolution;
    const double b = std::fabs(m1);
    const double res = g.resolution;

    bool triangle2 = false;
    const double a2 = closedFormArea2(a, b, G, r, triangle2);
    const LobeDesign lobe2 = triangle2 ? triangleLobe(a2, G, r, res) : trapezoidLobe(a2, G, r, res);
    takeLobe(lobe2, g.lobe2Amp, g.lobe2Duration, g.lobe2Tramp, g.lobe2);
    if (exceeds(lobe2.amp, G)) return Err::GradientTooLarge;

    const double a1 = a2 + a;
    const LobeDesign lobe1 =
        below(a1, G * r) ? triangleLobe(a1, G, r, res) : trapezoidLobe(a1, G, r, res);
    takeLobe(lobe1, g.lobe1Amp, g.lobe1Duration, g.lobe1Tramp, g.lobe1);
    if (exceeds(lobe1.amp, G)) return Err::GradientTooLarge;
    // A lobe of no area has no amplitude (0/0); the moments left nothing to cancel.
    if (!std::isfinite(g.lobe1Amp) || !std::isfinite(g.lobe2Amp)) return Err::NoFlowcompSolution;

    if (g.error != 0) return Err::None;
    g.lobe1Amp = -sign * g.lobe1Amp;
    g.lobe2Amp = sign * g.lobe2Amp;
    area2 = sign * a2;
    return Err::None;
}

// ---- building the pair -----------------------------------------------------------------------

// A lobe's working record from the solver's values: the signed amplitude, duration and ramp
// time on the record's raster, its moment from duration and amplitude. Its own limit stays the
// system's, and it writes its own shape file as constructed. At display level 1 only the pair's
// dump is printed.
void setUpPairLobe(GenericGradient& lobe, const Flowcomp& g, const char* name, double amp,
                   double duration, double tramp)
{
    lobe.resolution = g.resolution;
    lobe.amp = amp;
    lobe.name = name;
    lobe.duration = duration;
    lobe.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
    lobe.tramp = tramp;
    lobe.polarity = 1;
    if (orvdisplay == 1) lobe.display = 0;
}

// The gap of zero amplitude between the lobes, when it is longer than the tolerance. Its count
// and the first lobe's must fit a sample count, and one waveform.
Err sampleGap(Flowcomp& g)
{
    const double sep = g.separationDuration;
    if (!(sep > kTol)) return Err::None;
    const double count = std::floor(sep / g.resolution + 0.5);
    if (!(count <= kInt32Max - g.lobe1.numPoints)) return Err::FlowcompSeparation;
    // The gap and the first lobe already make more samples than one waveform may hold.
    if (tooManySamples(static_cast<std::int64_t>(count) + g.lobe1.numPoints))
        return Err::InvalidPointCount;
    PrimitiveGradient& gap = g.separation;
    gap.startAmp = 0.0;
    gap.endAmp = 0.0;
    gap.duration = sep;
    gap.resolution = g.resolution;
    gap.numPoints = static_cast<std::int32_t>(count);
    calcPrimitive(gap);
    if (gap.error != 0) return Err::FlowcompSeparation;
    return Err::None;
}

// The lobes and the gap calculated and joined in the twin's order of play. The code to report,
// or Err::None: joined, or stopped on a lobe's failure (reported by the lobe; its code in the
// record).
Err buildPair(Flowcomp& g, const Twin& twin)
{
    setUpPairLobe(g.lobe1, g, "lobe1_", g.lobe1Amp, g.lobe1Duration, g.lobe1Tramp);
    setUpPairLobe(g.lobe2, g, "lobe2_", g.lobe2Amp, g.lobe2Duration, g.lobe2Tramp);
    calcGeneric(g.lobe1);
    if (g.lobe1.error != 0) {
        g.error = g.lobe1.error;
        return Err::None;
    }
    if (const Err e = sampleGap(g); e != Err::None) return e;
    calcGeneric(g.lobe2);
    if (g.lobe2.error != 0) {
        g.error = g.lobe2.error;
        return Err::None;
    }

    const GenericGradient& first = twin.slice ? g.lobe1 : g.lobe2;
    const GenericGradient& last = twin.slice ? g.lobe2 : g.lobe1;
    const std::int64_t total =
        std::int64_t{first.numPoints} + g.separation.numPoints + last.numPoints;
    // More samples than one waveform may hold, refused before the join allocates them.
    if (tooManySamples(total)) return Err::InvalidPointCount;
    g.dataPoints = joinSamples({leadingSamples(first.dataPoints, first.numPoints),
                                leadingSamples(g.separation.dataPoints, g.separation.numPoints),
                                leadingSamples(last.dataPoints, last.numPoints)});
    g.numPoints = static_cast<std::int32_t>(g.dataPoints.size());
    return Err::None;
}

// The joined waveform's slew test, its shape file and the summary. The code to report, or
// Err::None (a failed write keeps its code, reported by the writer, and the summary follows).
Err finishPair(Flowcomp& g, const Twin& twin, const std::string& signature, double area2)
{
    g.error = checkSlewRate(g.dataPoints, g.numPoints, 0.0, g.resolution);
    if (g.error != 0) {
        zeroData(g.dataPoints, g.numPoints);
        return Err::SlewRate;
    }
    if (g.writeToDiskFlag != 0) {
        if (const auto written = writeRegisteredShape(g.name, signature, g.dataPoints, g.numPoints,
                                                      g.resolution, g.rollOut))
            g.error = *written;
    }
    g.duration = g.numPoints * g.resolution;
    g.amp = std::fmax(std::fabs(g.lobe1Amp), std::fabs(g.lobe2Amp));
    calculateMoments(g.dataPoints, g.numPoints, 1, 0.0, g.resolution, g.m0, g.m1, 0.0, 0.0);
    // The readout twin's first moment: the pair's, taken backwards from its end.
    if (!twin.slice)
        g.m1 =
            g.lobe1.m1 + area2 * (g.separationDuration + g.lobe1.duration + g.lobe2.duration / 2.0);
    return Err::None;
}

// Both twins after the slice twin's calc-flag test: the code to report, or Err::None (done, or
// stopped with the code a called calculation reported in the record).
Err calcFlowcomp(Flowcomp& g, const Twin& twin, const Moments& m)
{
    initGeneric(g.lobe1);
    initPrimitive(g.separation);
    initGeneric(g.lobe2);
    const bool search = searches(g);
    const double r = granularity(search ? g.lobe1Tramp : host::trise, g.resolution);
    // The solvers divide by both.
    if (notPositive(g.maxGrad)) return Err::InvalidMaxGrad;
    if (notPositive(r)) return Err::InvalidRampTime;
    const bool noM0 = !(std::fabs(m.m0) > kTol);
    const bool noM1 = !(std::fabs(m.m1) > kTol);
    // Nothing to cancel, or moments that are no numbers: no pair solves for them. The search
    // divides by lobe 2's area (k - 1) M0.
    if ((noM0 && noM1) || !std::isfinite(m.m0) || !std::isfinite(m.m1) || (search && noM0))
        return Err::NoFlowcompSolution;
    const std::string signature = pairSignature(m, g, r, search, twin);

    double area2 = 0.0;
    if (search) {
        if (!searchPair(g, twin, m, r, area2) || g.error != 0) return Err::NoFlowcompSolution;
        g.lobe1Tramp = r;
        g.lobe2Tramp = r;
    } else {
        g.separationDuration = 0.0;  // the closed form has no gap
        if (const Err e = solveClosedForm(g, twin, m, r, area2); e != Err::None) return e;
        if (g.error != 0) return Err::None;  // an earlier code stops it silently
    }

    if (const Err e = buildPair(g, twin); e != Err::None) return e;
    // Both paths stopped above on an earlier code, so a code now is a lobe's (reported there).
    if (g.error != 0) return Err::None;
    if (const Err e = finishPair(g, twin, signature, area2); e != Err::None) return e;
    if (kinds::printsDump()) twin.display(g);
    return Err::None;
}

}  // namespace

void calcSliceFlowcomp(FlowcompGradient& g, const SliceSelectGradient& slice)
{
    if (!solvesShortest(g.calcFlag)) ORV_FAIL(g, Err::InvalidCalcFlag);
    // The slice record's first moment is taken from the RF centre; the pair cancels the one
    // about the slice gradient's end, where the pair starts.
    const Moments m{slice.m0ref, slice.m1ref, slice.m1ref - slice.m0ref * slice.rfCenterBack};
    if (const Err e = calcFlowcomp(g, kSliceTwin, m); e != Err::None) ORV_FAIL(g, e);
}

void calcReadoutFlowcomp(FlowcompGradient& g, const ReadoutGradient& readout)
{
    // The readout's first moment up to the echo is taken from the readout's start, where the
    // pair ends.
    const Moments m{readout.m0def, readout.m1def, readout.m1def};
    if (const Err e = calcFlowcomp(g, kReadoutTwin, m); e != Err::None) ORV_FAIL(g, e);
}

}  // namespace orv
