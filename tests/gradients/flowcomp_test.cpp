// Flow compensation. The decisive check: the pair joined to the gradient it compensates, and
// integrated here independently of the library, carries no zeroth and no first moment, for
// either sign of either moment, on both paths and in each of the closed form's lobe forms.
// Then the closed form's worked example, the refusals, and the shape files.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "grad_fixture.h"
#include "support/grd_fixture.h"

namespace orv::test {
namespace {

// An RF pulse whose width lies off the raster and whose centre is not its middle: the slice's
// moments are taken from a centre between two samples.
constexpr double kWidth = 2.0021e-3;
// A value given to five digits (0.97591, a unit of the last); an amplitude the search brings to
// its limit (within its step); moments the pair cancels, equal but for their last bits.
constexpr double kGivenDigits = 1e-5;
constexpr double kSearch = 1e-3;
constexpr double kSmallMoment = 1e-18;
// The worked example's moment of order 1, through a quadratic's root.
constexpr double kWorkedExample = 1e-14;

enum class Neighbour { Slice, SliceOpposedCrusher, Readout, ReadoutOpposedCrusher };

bool isSlice(Neighbour n)
{
    return n == Neighbour::Slice || n == Neighbour::SliceOpposedCrusher;
}

class FlowcompTest : public GradTest {
protected:
    void SetUp() override
    {
        GradTest::SetUp();
        writeRfShape("asym", 4.0, 2.5, 0.4);
    }

    // A slice-select gradient under the pulse; with an opposed crusher after the plateau, the
    // moment from the RF centre turns negative while its first moment about the end stays so.
    SliceSelectGradient slice(bool opposedCrusher)
    {
        SliceSelectGradient g;
        initSliceSelect(g);
        g.thickness = 5.0;
        g.writeToDiskFlag = 0;
        if (opposedCrusher) {
            g.enableButterfly = 1;
            g.cr1amp = 2.0;
            g.cr1TotalDuration = 1e-3;
            g.cr1RampToCrDuration = 1e-4;
            g.cr1RampToSsDuration = 1e-4;
            g.cr2amp = -2.0;
            g.cr2TotalDuration = 8e-4;
            g.cr2RampToCrDuration = 1.2e-4;
            g.cr2RampToZeroDuration = 1.2e-4;
        }
        RfPulse rf = pulse("asym", kWidth, 90.0);
        calcSlice(g, rf);
        EXPECT_EQ(g.error, 0) << output().text();
        return g;
    }

    // A readout; with an opposed crusher before the plateau,
    // the moment up to the echo turns negative while its first moment stays positive.
    ReadoutGradient readout(bool opposedCrusher)
    {
        ReadoutGradient g = readoutRequest();
        if (opposedCrusher) {
            g.enableButterfly = 1;
            g.cr1amp = -1.0;
            g.cr1calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
            g.cr1TotalDuration = 9e-4;
            g.cr1RampToCrDuration = 1e-4;
            g.cr1RampToSsDuration = 1e-4;
            g.cr2amp = 1.5;
            g.cr2calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
            g.cr2TotalDuration = 6e-4;
        }
        calcReadout(g);
        EXPECT_EQ(g.error, 0) << output().text();
        return g;
    }

    static FlowcompGradient pair(bool sliceTwin)
    {
        FlowcompGradient fc;
        if (sliceTwin)
            initSliceFlowcomp(fc);
        else
            initReadoutFlowcomp(fc);
        fc.writeToDiskFlag = 0;
        return fc;
    }
};

// The same gradient played with the opposite polarity.
void negate(std::vector<double>& samples)
{
    for (double& v : samples) v = -v;
}
void negate(SliceSelectGradient& g)
{
    negate(g.dataPoints);
    g.m0ref = -g.m0ref;
    g.m1ref = -g.m1ref;
}
void negate(ReadoutGradient& g)
{
    negate(g.dataPoints);
    g.m0def = -g.m0def;
    g.m1def = -g.m1def;
}

std::vector<double> joined(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

// What is left of the moments, and the bounds it must keep: m0 within 1e-9 of the moment to
// cancel; m1 within a raster step's shift of each lobe (the durations go on the raster), and
// for the slice twin within the distance by which its RF centre for the moments and its
// rfCenterBack may differ (less than half a step).
struct Residual {
    double m0, m1, bound0, bound1;
};

double lobeAreas(const FlowcompGradient& fc)
{
    return std::fabs(fc.lobe1.m0) + std::fabs(fc.lobe2.m0);
}

// The slice gradient and then the pair, from the RF centre that the slice's moments are taken
// from: (1 - rfFraction) into the pulse's raster slot.
Residual afterSlice(const SliceSelectGradient& s, const FlowcompGradient& fc)
{
    const std::vector<double> all = joined(s.dataPoints, fc.dataPoints);
    const Waveform w{all, kRes};
    const double slot = granularity(kWidth, kRes);
    const double centre = s.rfDelayFront - (slot - kWidth) / 2.0 + (1.0 - s.rfFraction) * slot;
    return {w.integral(centre, w.end()), w.integral(centre, w.end(), 1, centre),
            1e-9 * std::fabs(s.m0ref), kRes * lobeAreas(fc) + std::fabs(s.m0ref) * kRes / 2.0};
}

// The pair and then the readout, up to the echo.
Residual beforeReadout(const ReadoutGradient& ro, const FlowcompGradient& fc)
{
    const std::vector<double> all = joined(fc.dataPoints, ro.dataPoints);
    const Waveform w{all, kRes};
    const double echo = fc.duration + ro.timeToEcho;
    return {w.integral(0.0, echo), w.integral(0.0, echo, 1, echo), 1e-9 * std::fabs(ro.m0def),
            kRes * lobeAreas(fc)};
}

int signOf(double v)
{
    return v < 0 ? -1 : 1;
}

struct PairCase {
    const char* what;
    Neighbour neighbour;
    bool negated = false;
    int m0 = 1, m1 = 1;   // signs of M0 and of the M1 the pair cancels (about where they meet)
    bool search = false;  // calc flag 7 with lobe1Tramp `ramp`; else 3, trise `ramp`
    double ramp = 2e-4;
    double maxGrad = 4.0;
    Err error = Err::None;
    std::int32_t shape1 = SHAPE_TRAPEZOID, shape2 = SHAPE_TRAPEZOID;
    bool plateau2 = false;  // the search's lobe 2 a trapezoid at G
};

constexpr std::int32_t kTri = SHAPE_TRIANGULAR;
using enum Neighbour;

TEST_F(FlowcompTest, PairJoinedToItsNeighbourCancelsBothMoments)
{
    // clang-format off
    const PairCase cases[] = {
        // Closed form, slice twin: it cancels an M1 of the sign opposite to M0's.
        {.what = "slice, closed, both trapezoids", .neighbour = Slice, .m1 = -1},
        {.what = "slice, closed, lobe 1 a trapezoid, lobe 2 a triangle", .neighbour = Slice,
         .m1 = -1, .ramp = 4e-4, .shape2 = kTri},
        {.what = "slice, closed, both triangles", .neighbour = Slice, .m1 = -1, .ramp = 3e-3,
         .shape1 = kTri, .shape2 = kTri},
        {.what = "negated slice, closed, both trapezoids", .neighbour = Slice, .negated = true,
         .m0 = -1},
        {.what = "negated slice, closed, lobe 1 a trapezoid, lobe 2 a triangle", .neighbour = Slice,
         .negated = true, .m0 = -1, .ramp = 4e-4, .shape2 = kTri},
        {.what = "negated slice, closed, both triangles", .neighbour = Slice, .negated = true,
         .m0 = -1, .ramp = 3e-3, .shape1 = kTri, .shape2 = kTri},
        {.what = "opposed crusher, closed: M1 of M0's sign", .neighbour = SliceOpposedCrusher,
         .m0 = -1, .m1 = -1,
         .error = Err::NoFlowcompSolution},
        {.what = "negated opposed crusher, closed: M1 of M0's sign",
         .neighbour = SliceOpposedCrusher, .negated = true,
         .error = Err::NoFlowcompSolution},
        // Closed form, readout twin: it cancels an M1 of M0's sign.
        {.what = "readout, closed, both trapezoids", .neighbour = Readout},
        {.what = "readout, closed, lobe 1 a trapezoid, lobe 2 a triangle", .neighbour = Readout,
         .ramp = 4e-4, .shape2 = kTri},
        {.what = "readout, closed, both triangles", .neighbour = Readout, .ramp = 1e-3,
         .shape1 = kTri, .shape2 = kTri},
        {.what = "negated readout, closed, both trapezoids", .neighbour = Readout, .negated = true,
         .m0 = -1, .m1 = -1},
        {.what = "negated readout, closed, both triangles", .neighbour = Readout, .negated = true,
         .m0 = -1, .m1 = -1, .ramp = 1e-3, .shape1 = kTri, .shape2 = kTri},
        {.what = "opposed crusher, closed: M1 of the other sign",
         .neighbour = ReadoutOpposedCrusher, .m0 = -1,
         .error = Err::NoFlowcompSolution},
        {.what = "negated opposed crusher, closed: M1 of the other sign",
         .neighbour = ReadoutOpposedCrusher, .negated = true, .m1 = -1,
         .error = Err::NoFlowcompSolution},
        // The search.
        {.what = "slice, search", .neighbour = Slice, .m1 = -1, .search = true, .ramp = 4e-4},
        {.what = "slice, search, lobe 2 a trapezoid at G", .neighbour = Slice, .m1 = -1,
         .search = true, .ramp = 4e-4, .maxGrad = 0.3, .plateau2 = true},
        {.what = "negated slice, search", .neighbour = Slice, .negated = true, .m0 = -1,
         .search = true, .ramp = 4e-4},
        {.what = "opposed crusher, search", .neighbour = SliceOpposedCrusher, .m0 = -1, .m1 = -1,
         .search = true, .ramp = 4e-4,
         .error = Err::NoFlowcompSolution},
        {.what = "negated opposed crusher, search", .neighbour = SliceOpposedCrusher,
         .negated = true, .search = true, .ramp = 4e-4,
         .error = Err::NoFlowcompSolution},
        {.what = "readout, search", .neighbour = Readout, .search = true},
        {.what = "readout, search, lobe 2 a trapezoid at G", .neighbour = Readout, .search = true,
         .maxGrad = 1.0, .plateau2 = true},
        {.what = "negated readout, search", .neighbour = Readout, .negated = true, .m0 = -1,
         .m1 = -1, .search = true, .ramp = 4e-4},
        {.what = "opposed crusher, search", .neighbour = ReadoutOpposedCrusher, .m0 = -1,
         .search = true, .error = Err::NoFlowcompSolution},
        {.what = "negated opposed crusher, search", .neighbour = ReadoutOpposedCrusher,
         .negated = true, .m1 = -1, .search = true,
         .error = Err::NoFlowcompSolution},
    };
    // clang-format on
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        host::trise = 200e-6;
        const bool sliceTwin = isSlice(c.neighbour);
        SliceSelectGradient s;
        ReadoutGradient ro;
        double m0 = 0.0;
        double m1 = 0.0;
        if (sliceTwin) {
            s = slice(c.neighbour == SliceOpposedCrusher);
            if (c.negated) negate(s);
            m0 = s.m0ref;
            m1 = s.m1ref - s.m0ref * s.rfCenterBack;
        } else {
            ro = readout(c.neighbour == ReadoutOpposedCrusher);
            if (c.negated) negate(ro);
            m0 = ro.m0def;
            m1 = ro.m1def;
        }
        // The row's neighbour has the signs the row names.
        if (signOf(m0) != c.m0 || signOf(m1) != c.m1) {
            ADD_FAILURE() << "M0 " << m0 << ", M1 " << m1;
            continue;
        }

        FlowcompGradient fc = pair(sliceTwin);
        fc.maxGrad = c.maxGrad;
        if (c.search) {
            fc.calcFlag = SHORTEST_DURATION_FROM_MOMENT_RAMP;
            fc.lobe1Tramp = c.ramp;
        } else {
            host::trise = c.ramp;
        }
        output().clear();
        if (sliceTwin)
            calcSliceFlowcomp(fc, s);
        else
            calcReadoutFlowcomp(fc, ro);
        if (c.error != Err::None) {
            EXPECT_EQ(fc.error, code(c.error));
            EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{code(c.error)});
            continue;
        }
        if (fc.error != 0) {
            ADD_FAILURE() << output().text();
            continue;
        }
        EXPECT_TRUE(reportedCodes(output().text()).empty());
        if (!c.search) {
            EXPECT_EQ(fc.lobe1.shape, c.shape1);
            EXPECT_EQ(fc.lobe2.shape, c.shape2);
            EXPECT_EQ(fc.separationDuration, 0.0);
        } else {
            EXPECT_EQ(fc.lobe2Duration > 2.0 * c.ramp + 1e-12, c.plateau2);
            EXPECT_EQ(fc.separation.numPoints, std::lround(fc.separationDuration / kRes));
        }
        // Lobe 1 opposes the moment to cancel.
        EXPECT_EQ(signOf(fc.lobe1.m0), -c.m0);

        const Residual r = sliceTwin ? afterSlice(s, fc) : beforeReadout(ro, fc);
        EXPECT_LE(std::fabs(r.m0), r.bound0) << "m0 " << r.m0 << " of " << m0;
        EXPECT_LE(std::fabs(r.m1), r.bound1) << "m1 " << r.m1 << " of " << m1;

        // The summary: the samples, their moments, and for the readout twin the pair's first
        // moment taken backwards from its end.
        const Waveform w{fc.dataPoints, kRes};
        EXPECT_EQ(static_cast<std::size_t>(fc.numPoints), fc.dataPoints.size());
        EXPECT_NEAR(fc.duration, fc.numPoints * kRes, kExact);
        EXPECT_NEAR(fc.m0, w.integral(0.0, w.end()), kIdentity * std::fabs(m0));
        const double forward = w.integral(0.0, w.end(), 1, 0.0);
        const double backward = -w.integral(0.0, w.end(), 1, w.end());
        const double scale1 = std::fabs(m0) * fc.duration;
        EXPECT_NEAR(fc.m1, sliceTwin ? forward : backward, kIdentity * scale1);
        EXPECT_EQ(fc.amp, std::fmax(std::fabs(fc.lobe1Amp), std::fabs(fc.lobe2Amp)));
    }
}

// Records that hand over given moments, as the calculations of the slice and the readout left
// them: the slice's first moment from an RF centre `back` before its end.
SliceSelectGradient sliceMoments(double m0ref, double m1ref, double back = 0.0)
{
    SliceSelectGradient s;
    initSliceSelect(s);
    s.m0ref = m0ref;
    s.m1ref = m1ref;
    s.rfCenterBack = back;
    return s;
}
ReadoutGradient readoutMoments(double m0def, double m1def)
{
    ReadoutGradient ro;
    initReadout(ro);
    ro.m0def = m0def;
    ro.m1def = m1def;
    return ro;
}

// The closed form's worked example, M0 1, M1 -0.5 (about the slice twin's start), G 1, r 0.1:
// D = 4.21, A2 = (sqrt(4.21) - 0.1) / 2 = 0.97591..., A1 = A2 + 1, both lobes trapezoids at G
// before their durations go on the raster, lobe 1 opposing M0. The lobes keep those areas on
// the raster; mirrored (M0 and M1 negated) the lobes are negated; the readout twin, whose pair
// ends at the readout, cancels the mirror image in time, M1 +0.5. The other sign of M1 the
// closed form cannot cancel.
TEST_F(FlowcompTest, ClosedFormWorkedExample)
{
    const double a2 = (std::sqrt(4.21) - 0.1) / 2.0;
    const double a1 = a2 + 1.0;
    EXPECT_NEAR(a2, 0.97591, kGivenDigits);
    // Unrastered, the pair cancels both moments exactly: areas -A1 and A2 at G = 1, the first
    // moment from the pair's start.
    const double d1 = a1 + 0.1;
    const double d2 = a2 + 0.1;
    EXPECT_NEAR(-a1 + a2, -1.0, kExact);
    EXPECT_NEAR(-a1 * d1 / 2.0 + a2 * (d1 + d2 / 2.0), 0.5, kWorkedExample);

    struct Example {
        bool sliceTwin;
        double m0, m1;
        double sign = 1.0;  // of lobe 2
        Err error = Err::None;
    };
    const Example examples[] = {
        {.sliceTwin = true, .m0 = 1.0, .m1 = -0.5},
        {.sliceTwin = true, .m0 = -1.0, .m1 = 0.5, .sign = -1.0},
        {.sliceTwin = false, .m0 = 1.0, .m1 = 0.5},
        {.sliceTwin = false, .m0 = -1.0, .m1 = -0.5, .sign = -1.0},
        {.sliceTwin = true, .m0 = 1.0, .m1 = 0.5, .error = Err::NoFlowcompSolution},
        {.sliceTwin = false, .m0 = 1.0, .m1 = -0.5, .error = Err::NoFlowcompSolution},
    };
    host::trise = 0.1;
    for (const Example& e : examples) {
        SCOPED_TRACE(testing::Message()
                     << (e.sliceTwin ? "slice " : "readout ") << e.m0 << " " << e.m1);
        output().clear();
        FlowcompGradient fc = pair(e.sliceTwin);
        fc.maxGrad = 1.0;
        fc.resolution = 1e-3;
        if (e.sliceTwin)
            calcSliceFlowcomp(fc, sliceMoments(e.m0, e.m1));
        else
            calcReadoutFlowcomp(fc, readoutMoments(e.m0, e.m1));
        EXPECT_EQ(fc.error, code(e.error));
        if (e.error != Err::None) {
            EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{code(e.error)});
            continue;
        }
        EXPECT_EQ(fc.lobe1.shape, SHAPE_TRAPEZOID);
        EXPECT_EQ(fc.lobe2.shape, SHAPE_TRAPEZOID);
        EXPECT_NEAR(fc.lobe2.m0, e.sign * a2, kRounding);
        EXPECT_NEAR(fc.lobe1.m0, -e.sign * a1, kRounding);
        EXPECT_NEAR(fc.lobe1Tramp, 0.1, kExact);
        // On the raster the plateaus lengthen a little and the amplitudes drop below G.
        EXPECT_LE(std::fabs(fc.lobe1Amp), 1.0);
        EXPECT_NEAR(std::fabs(fc.lobe1Amp), 1.0, kSearch);
        EXPECT_NEAR(std::fabs(fc.lobe2Amp), 1.0, kSearch);
        EXPECT_NEAR(fc.m0, -e.m0, kRounding);
    }
}

// The closed form's sign test at the scale of real moments (M0 of 1e-3 G s/cm, M1 of 1e-7):
// an M1 of the sign the pair cannot cancel is refused even when it is far below the absolute
// tolerance (it would otherwise be solved as the other sign, doubling it); an M1 of rounding
// size is solved; with a negligible M0 the symmetry is the one that cancels M1. Each solved
// pair's own first moment cancels the M1 it was given, integrated independently of the library.
TEST_F(FlowcompTest, ClosedFormSignAtTheMomentsScale)
{
    struct Case {
        const char* what;
        bool sliceTwin;
        double m0, m1;
        Err error = Err::None;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "slice, M1 of the wrong sign below 1e-9", .sliceTwin = true, .m0 = 1e-3,
         .m1 = 5e-10, .error = Err::NoFlowcompSolution},
        {.what = "readout, M1 of the wrong sign below 1e-9", .sliceTwin = false, .m0 = 1e-3,
         .m1 = -5e-10, .error = Err::NoFlowcompSolution},
        {.what = "slice, M1 of rounding size", .sliceTwin = true, .m0 = 1e-3, .m1 = 1e-22},
        {.what = "readout, M1 of rounding size", .sliceTwin = false, .m0 = 1e-3, .m1 = -1e-22},
        {.what = "slice, M0 0, M1 positive", .sliceTwin = true, .m0 = 0.0, .m1 = 1e-7},
        {.what = "slice, M0 0, M1 negative", .sliceTwin = true, .m0 = 0.0, .m1 = -1e-7},
        {.what = "slice, M0 -1e-15, M1 negative", .sliceTwin = true, .m0 = -1e-15, .m1 = -1e-7},
        {.what = "slice, M0 1e-15, M1 positive", .sliceTwin = true, .m0 = 1e-15, .m1 = 1e-7},
        {.what = "readout, M0 0, M1 negative", .sliceTwin = false, .m0 = 0.0, .m1 = -1e-7},
        {.what = "readout, M0 0, M1 positive", .sliceTwin = false, .m0 = 0.0, .m1 = 1e-7},
    };
    // clang-format on
    host::trise = 2e-4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        FlowcompGradient fc = pair(c.sliceTwin);
        fc.maxGrad = 4.0;
        if (c.sliceTwin)
            calcSliceFlowcomp(fc, sliceMoments(c.m0, c.m1));
        else
            calcReadoutFlowcomp(fc, readoutMoments(c.m0, c.m1));
        EXPECT_EQ(fc.error, code(c.error)) << output().text();
        if (c.error != Err::None || fc.error != 0) continue;
        const Waveform w{fc.dataPoints, fc.resolution};
        const double m0 = w.integral(0.0, w.end());
        // The slice's M1 is about the pair's start; the readout's about its end.
        const double m1 =
            c.sliceTwin ? w.integral(0.0, w.end(), 1, 0.0) : w.integral(0.0, w.end(), 1, w.end());
        EXPECT_NEAR(m0, -c.m0, kIdentity * std::fabs(c.m1) / fc.duration + kRounding);
        // The durations go on the raster: within a raster step's shift of each lobe, a bound
        // well below an M1 of 1e-7 (the pair of the other symmetry would double it).
        const double bound = fc.resolution * lobeAreas(fc);
        EXPECT_NEAR(m1 + c.m1, 0.0, bound);
        if (std::fabs(c.m1) > 1e-9) {
            EXPECT_LT(bound, 0.2 * std::fabs(c.m1));
        }
    }
}

struct Refusal {
    const char* what;
    bool sliceTwin;
    std::function<void(FlowcompGradient&)> request;
    double m0 = 0, m1 = 0;                            // the neighbour's moments
    std::vector<std::pair<Err, const char*>> blocks;  // code and function of each report
};

void search(FlowcompGradient& fc, double ramp)
{
    fc.calcFlag = SHORTEST_DURATION_FROM_MOMENT_RAMP;
    fc.lobe1Tramp = ramp;
}

TEST_F(FlowcompTest, RefusalsAndFailedLobes)
{
    const auto none = [](FlowcompGradient&) {};
    // clang-format off
    const Refusal cases[] = {
        {.what = "slice twin, calc flag 0", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { fc.calcFlag = 0; }, .m0 = 1e-3, .m1 = -1e-6,
         .blocks = {{Err::InvalidCalcFlag, "calcSliceFlowcomp"}}},
        {.what = "slice twin, calc flag 6", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { fc.calcFlag = 6; }, .m0 = 1e-3, .m1 = -1e-6,
         .blocks = {{Err::InvalidCalcFlag, "calcSliceFlowcomp"}}},
        {.what = "slice twin, calc flag 8", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { fc.calcFlag = 8; }, .m0 = 1e-3, .m1 = -1e-6,
         .blocks = {{Err::InvalidCalcFlag, "calcSliceFlowcomp"}}},
        {.what = "no amplitude limit", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { fc.maxGrad = 0; }, .m0 = 1e-3, .m1 = -1e-6,
         .blocks = {{Err::InvalidMaxGrad, "calcSliceFlowcomp"}}},
        {.what = "negative amplitude limit", .sliceTwin = false,
         .request = [](FlowcompGradient& fc) { fc.maxGrad = -1; }, .m0 = 1e-3, .m1 = 1e-6,
         .blocks = {{Err::InvalidMaxGrad, "calcReadoutFlowcomp"}}},
        {.what = "search without a ramp time", .sliceTwin = false,
         .request = [](FlowcompGradient& fc) { search(fc, 0.0); }, .m0 = 1e-3, .m1 = 1e-6,
         .blocks = {{Err::InvalidRampTime, "calcReadoutFlowcomp"}}},
        {.what = "closed form without a rise time", .sliceTwin = true,
         .request = [](FlowcompGradient&) { host::trise = 0; }, .m0 = 1e-3, .m1 = -1e-6,
         .blocks = {{Err::InvalidRampTime, "calcSliceFlowcomp"}}},
        {.what = "search, no M0", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { search(fc, 4e-4); }, .m0 = 5e-10, .m1 = -1e-6,
         .blocks = {{Err::NoFlowcompSolution, "calcSliceFlowcomp"}}},
        {.what = "closed form, nothing to cancel", .sliceTwin = true, .request = none, .m0 = 1e-10,
         .m1 = -1e-10, .blocks = {{Err::NoFlowcompSolution, "calcSliceFlowcomp"}}},
        {.what = "closed form, nothing to cancel", .sliceTwin = false, .request = none,
         .m0 = -1e-10, .m1 = 1e-10,
         .blocks = {{Err::NoFlowcompSolution, "calcReadoutFlowcomp"}}},
        {.what = "closed form, a moment that is no number", .sliceTwin = false, .request = none,
         .m0 = std::numeric_limits<double>::quiet_NaN(), .m1 = 1e-6,
         .blocks = {{Err::NoFlowcompSolution, "calcReadoutFlowcomp"}}},
        {.what = "search, the gap negative for every k", .sliceTwin = false,
         .request = [](FlowcompGradient& fc) { search(fc, 2e-4); }, .m0 = 1e-3, .m1 = -1e-5,
         .blocks = {{Err::NoFlowcompSolution, "calcReadoutFlowcomp"}}},
        {.what = "search, a gap beyond a sample count", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { search(fc, 4e-4); }, .m0 = 1e-3, .m1 = -1e3,
         .blocks = {{Err::FlowcompSeparation, "calcSliceFlowcomp"}}},
        {.what = "search, a gap beyond one waveform", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { search(fc, 4e-4); }, .m0 = 1e-3, .m1 = -1,
         .blocks = {{Err::InvalidPointCount, "calcSliceFlowcomp"}}},
        // Lobe 1 of the slice twin after a positive M0 is the two-ramp triangle of amplitude
        // -k M0 / r; beyond the lobe's own limit (gmax) the lobe refuses it.
        {.what = "search, slice lobe 1 beyond gmax", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { search(fc, 2e-4); }, .m0 = 1e-3, .m1 = -1e-6,
         .blocks = {{Err::GradientTooLarge, "calcGeneric"}}},
        // Lobe 2's test of its amplitude B / r against G is signed: a negative B stays a
        // triangle, which beyond gmax its lobe refuses.
        {.what = "search, slice lobe 2 beyond gmax", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { search(fc, 2e-4); }, .m0 = -5e-3, .m1 = 1e-6,
         .blocks = {{Err::GradientTooLarge, "calcGeneric"}}},
        {.what = "search, an earlier failure in the record", .sliceTwin = true,
         .request = [](FlowcompGradient& fc) { search(fc, 4e-4); fc.error = 5; }, .m0 = 1e-3,
         .m1 = -1e-6, .blocks = {{Err::NoFlowcompSolution, "calcSliceFlowcomp"}}},
    };
    // clang-format on
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        host::trise = 200e-6;
        output().clear();
        FlowcompGradient fc = pair(c.sliceTwin);
        c.request(fc);
        if (c.sliceTwin)
            calcSliceFlowcomp(fc, sliceMoments(c.m0, c.m1));
        else
            calcReadoutFlowcomp(fc, readoutMoments(c.m0, c.m1));
        std::vector<int> codes;
        for (const auto& [error, function] : c.blocks) {
            codes.push_back(code(error));
            EXPECT_TRUE(printed(sformat("ERROR No.: %d\nFile:      orvCommon\nFunction:  %s\n",
                                        code(error), function)))
                << output().text();
        }
        EXPECT_EQ(reportedCodes(output().text()), codes);
        EXPECT_EQ(fc.error, codes.back());
        EXPECT_TRUE(fc.dataPoints.empty());
    }
}

// The slice twin's calc-flag test touches nothing else; the readout twin has none, and takes
// the closed form for any flag but 7 (without a fixed ramp time).
TEST_F(FlowcompTest, CalcFlagTests)
{
    FlowcompGradient fc = pair(true);
    fc.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    fc.lobe1.amp = 3.0;
    fc.separationDuration = 1e-3;
    calcSliceFlowcomp(fc, sliceMoments(1e-3, -1e-6));
    EXPECT_EQ(fc.error, 32);
    EXPECT_EQ(fc.lobe1.amp, 3.0);
    EXPECT_EQ(fc.separationDuration, 1e-3);

    FlowcompGradient ro = pair(false);
    ro.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    // A gap an earlier search left behind: the closed form has none, and its first moment
    // must not count one.
    ro.separationDuration = 1e-3;
    calcReadoutFlowcomp(ro, readoutMoments(6e-4, 5e-7));
    ASSERT_EQ(ro.error, 0) << output().text();
    EXPECT_EQ(ro.separationDuration, 0.0);
    EXPECT_EQ(ro.lobe1Tramp, 200e-6);
    const Waveform w{ro.dataPoints, kRes};
    EXPECT_NEAR(ro.m1, -w.integral(0.0, w.end(), 1, w.end()), kExact);
    EXPECT_NEAR(ro.m1, 5e-7, kRes * (std::fabs(ro.lobe1.m0) + std::fabs(ro.lobe2.m0)));

    // A fixed ramp time asks for the search with the given ramp time.
    trampfixed = 4e-4;
    FlowcompGradient fixed = pair(false);
    EXPECT_EQ(fixed.calcFlag, SHORTEST_DURATION_FROM_MOMENT_RAMP);
    fixed.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    calcReadoutFlowcomp(fixed, readoutMoments(6e-4, 5e-7));
    ASSERT_EQ(fixed.error, 0) << output().text();
    EXPECT_NEAR(fixed.lobe1Tramp, 4e-4, kExact);
    EXPECT_GT(fixed.separationDuration, 0.0);
}

// A record that holds an earlier failure stops the closed form silently once the solver's
// lobe fields are written; its lobes are not calculated.
TEST_F(FlowcompTest, ClosedFormStopsOnAnEarlierFailure)
{
    FlowcompGradient fc = pair(true);
    fc.error = 5;
    calcSliceFlowcomp(fc, sliceMoments(1e-3, -1e-6));
    EXPECT_EQ(fc.error, 5);
    EXPECT_TRUE(reportedCodes(output().text()).empty());
    EXPECT_GT(fc.lobe1Duration, 0.0);
    EXPECT_GT(fc.lobe2Amp, 0.0);
    EXPECT_EQ(fc.lobe1.numPoints, 0);
    EXPECT_TRUE(fc.dataPoints.empty());
}

// A gap within the tolerance of 0 is no gap: the lobes are joined directly, and (their
// durations on the raster already) cancel both moments exactly.
TEST_F(FlowcompTest, SearchWithoutAGap)
{
    const double m0 = 5e-4;
    const double r = 4e-4;
    // At k = 1.2: lobe 1 the triangle of area -1.2 M0 over 2r, lobe 2 that of 0.2 M0 after it.
    const double m1 = -(-1.2 * m0 * r + 0.2 * m0 * (2.0 * r + r));
    FlowcompGradient fc = pair(true);
    search(fc, r);
    calcSliceFlowcomp(fc, sliceMoments(m0, m1));
    ASSERT_EQ(fc.error, 0) << output().text();
    EXPECT_EQ(fc.separationDuration, 0.0);
    EXPECT_EQ(fc.separation.numPoints, 0);
    EXPECT_EQ(fc.numPoints, 400);
    EXPECT_EQ(fc.lobe1.numPoints + fc.lobe2.numPoints, 400);
    EXPECT_NEAR(fc.m0, -m0, kSmallMoment);
    EXPECT_NEAR(fc.m1, -m1, kSmallMoment);
}

// The pair's shape file is written once per distinct waveform; the lobes write their own.
TEST_F(FlowcompTest, ShapeFiles)
{
    auto calc = [](FlowcompGradient& fc, double back, double ramp = 4e-4) {
        search(fc, ramp);
        calcSliceFlowcomp(fc, sliceMoments(5e-4, -1e-8, back));
    };
    FlowcompGradient quiet = pair(true);
    calc(quiet, 0.0);
    ASSERT_EQ(quiet.error, 0) << output().text();
    EXPECT_EQ(quiet.name, "flowcomp_slice_");
    EXPECT_FALSE(std::filesystem::exists(shapelib() / "flowcomp_slice_1.GRD"));
    EXPECT_EQ(quiet.lobe1.name, "lobe1_1");
    EXPECT_EQ(quiet.lobe2.name, "lobe2_1");
    EXPECT_TRUE(std::filesystem::exists(shapelib() / "lobe1_1.GRD"));
    EXPECT_TRUE(std::filesystem::exists(shapelib() / "lobe2_1.GRD"));
    EXPECT_GT(quiet.duration, 0.0);

    FlowcompGradient first = pair(true);
    first.writeToDiskFlag = 1;
    calc(first, 0.0);
    ASSERT_EQ(first.error, 0) << output().text();
    ASSERT_EQ(first.name, "flowcomp_slice_1");
    const Grd file = decodeGrd(shapelib() / "flowcomp_slice_1.GRD");
    ASSERT_EQ(file.samples.size(), first.dataPoints.size());
    const double step = file.strength / 32767.0;
    for (std::size_t i = 0; i < file.samples.size(); ++i)
        EXPECT_NEAR(file.samples[i], first.dataPoints[i], step) << i;

    struct Request {
        const char* what;
        double back, ramp;
        const char* file;
    };
    // clang-format off
    const Request requests[] = {
        {.what = "the same waveform again", .back = 0.0, .ramp = 4e-4, .file = "flowcomp_slice_1"},
        {.what = "another ramp time", .back = 0.0, .ramp = 4.8e-4, .file = "flowcomp_slice_2"},
        // The same moments as the slice holds them, another RF centre: another M1 to cancel.
        {.what = "the same m1ref, another RF centre", .back = 1e-4, .ramp = 4e-4,
         .file = "flowcomp_slice_3"},
    };
    // clang-format on
    for (const Request& q : requests) {
        SCOPED_TRACE(q.what);
        FlowcompGradient fc = pair(true);
        fc.writeToDiskFlag = 1;
        calc(fc, q.back, q.ramp);
        EXPECT_EQ(fc.error, 0) << output().text();
        EXPECT_EQ(fc.name, q.file);
    }
    EXPECT_FALSE(std::filesystem::exists(shapelib() / "flowcomp_slice_4.GRD"));
    EXPECT_TRUE(std::filesystem::exists(shapelib() / "flowcomp_slice_3.GRD"));

    // The readout twin of the same numbers and name plays another waveform.
    FlowcompGradient twin = pair(false);
    twin.name = "flowcomp_slice_";
    twin.writeToDiskFlag = 1;
    search(twin, 4e-4);
    calcReadoutFlowcomp(twin, readoutMoments(5e-4, -1e-8));
    EXPECT_EQ(twin.error, 0) << output().text();
    EXPECT_EQ(twin.name, "flowcomp_slice_4");
}

// A write that fails keeps its code (reported by the writer); the summary still follows.
TEST_F(FlowcompTest, FailedWriteKeepsItsCode)
{
    FlowcompGradient fc = pair(false);
    fc.writeToDiskFlag = 1;
    fc.name = "../flowcomp_";
    calcReadoutFlowcomp(fc, readoutMoments(6e-4, 5e-7));
    EXPECT_EQ(fc.error, 15);
    EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{15});
    EXPECT_NEAR(fc.duration, fc.numPoints * kRes, kExact);
    EXPECT_NEAR(fc.m0, -6e-4, kExact);
}

// At display level 1 only the pair's dump is printed, not its lobes'; at level 2 the lobes'
// dumps come first.
TEST_F(FlowcompTest, DumpOfACalculatedPair)
{
    orvdisplay = 1;
    FlowcompGradient fc = pair(false);
    calcReadoutFlowcomp(fc, readoutMoments(6e-4, 5e-7));
    ASSERT_EQ(fc.error, 0);
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "flowcomp_readout_calc.txt",
                 output().take());

    orvdisplay = 2;
    FlowcompGradient slice = pair(true);
    calcSliceFlowcomp(slice, sliceMoments(6e-4, -5e-7));
    ASSERT_EQ(slice.error, 0);
    const std::string text = output().take();
    const std::size_t firstLobe = text.find("\n------------------- GENERIC ----");
    const std::size_t secondLobe = text.find("\n------------------- GENERIC ----", firstLobe + 1);
    const std::size_t dump = text.find("\n------------------ SLICE FLOWCOMP ----");
    EXPECT_LT(firstLobe, secondLobe);
    EXPECT_LT(secondLobe, dump);
    EXPECT_NE(dump, std::string::npos);
}

}  // namespace
}  // namespace orv::test
