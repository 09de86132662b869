// Flow compensation. The decisive check: the pair joined to the gradient it compensates, and
// integrated here independently of the library, carries no zeroth and no first moment, for
// either sign of either moment, on both paths and in each of the closed form's lobe forms.
// Then the closed form's worked example, the refusals, and the shape files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/grd_fixture.h"
#include "grad_fixture.h"

namespace orv::test {
namespace {

// An RF pulse whose width lies off the raster and whose centre is not its middle: the slice's
// moments are taken from a centre between two samples.
constexpr double kWidth = 2.0021e-3;

enum class Neighbour { Slice, SliceOpposedCrusher, Readout, ReadoutOpposedCrusher };

bool isSlice(Neighbour n) { return n == Neighbour::Slice || n == Neighbour::SliceOpposedCrusher; }

class FlowcompTest : public GradTest {
protected:
    void SetUp() override {
        GradTest::SetUp();
        writeRfShape("asym", 4.0, 2.5, 0.4);
    }

    // A slice-select gradient under the pulse; with an opposed crusher after the plateau, the
    // moment from the RF centre turns negative while its first moment about the end stays so.
    SliceSelectGradient slice(bool opposedCrusher) {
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
    ReadoutGradient readout(bool opposedCrusher) {
        ReadoutGradient g;
        initReadout(g);
        g.acqTime = 3.2e-3;
        g.numPointsFreq = 128;
        g.fov = 250.0;
        g.writeToDiskFlag = 0;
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

    static FlowcompGradient pair(bool sliceTwin) {
        FlowcompGradient fc;
        if (sliceTwin) initSliceFlowcomp(fc);
        else initReadoutFlowcomp(fc);
        fc.writeToDiskFlag = 0;
        return fc;
    }
};

// The same gradient played with the opposite polarity.
void negate(std::vector<double>& samples) {
    for (double& v : samples) v = -v;
}
void negate(SliceSelectGradient& g) {
    negate(g.dataPoints);
    g.m0ref = -g.m0ref;
    g.m1ref = -g.m1ref;
}
void negate(ReadoutGradient& g) {
    negate(g.dataPoints);
    g.m0def = -g.m0def;
    g.m1def = -g.m1def;
}

std::vector<double> joined(const std::vector<double>& a, const std::vector<double>& b) {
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

double lobeAreas(const FlowcompGradient& fc) {
    return std::fabs(fc.lobe1.m0) + std::fabs(fc.lobe2.m0);
}

// The slice gradient and then the pair, from the RF centre that the slice's moments are taken
// from: (1 - rfFraction) into the pulse's raster slot.
Residual afterSlice(const SliceSelectGradient& s, const FlowcompGradient& fc) {
    const std::vector<double> all = joined(s.dataPoints, fc.dataPoints);
    const Waveform w{all, kRes};
    const double slot = granularity(kWidth, kRes);
    const double centre = s.rfDelayFront - (slot - kWidth) / 2.0 + (1.0 - s.rfFraction) * slot;
    return {w.integral(centre, w.end()), w.integral(centre, w.end(), 1, centre),
            1e-9 * std::fabs(s.m0ref), kRes * lobeAreas(fc) + std::fabs(s.m0ref) * kRes / 2.0};
}

// The pair and then the readout, up to the echo.
Residual beforeReadout(const ReadoutGradient& ro, const FlowcompGradient& fc) {
    const std::vector<double> all = joined(fc.dataPoints, ro.dataPoints);
    const Waveform w{all, kRes};
    const double echo = fc.duration + ro.timeToEcho;
    return {w.integral(0.0, echo), w.integral(0.0, echo, 1, echo), 1e-9 * std::fabs(ro.m0def),
            kRes * lobeAreas(fc)};
}

int signOf(double v) { return v < 0 ? -1 : 1; }

struct PairCase {
    const char* what;
    Neighbour neighbour;
    bool negated = false;
    int m0 = 1, m1 = 1;        // signs of M0 and of the M1 the pair cancels (about where they meet)
    bool search = false;       // calc flag 7 with lobe1Tramp `ramp`; else 3, trise `ramp`
    double ramp = 2e-4;
    double maxGrad = 4.0;
    int error = 0;
    std::int32_t shape1 = SHAPE_TRAPEZOID, shape2 = SHAPE_TRAPEZOID;
    bool plateau2 = false;     // the search's lobe 2 a trapezoid at G
};

constexpr std::int32_t kTrap = SHAPE_TRAPEZOID;
constexpr std::int32_t kTri = SHAPE_TRIANGULAR;
using enum Neighbour;

TEST_F(FlowcompTest, PairJoinedToItsNeighbourCancelsBothMoments) {
    const PairCase cases[] = {
        // Closed form, slice twin: it cancels an M1 of the sign opposite to M0's.
        {.what = "slice, closed, both trapezoids", .neighbour = Slice, .m1 = -1},
        {.what = "slice, closed, trapezoid then triangle", .neighbour = Slice, .m1 = -1,
         .ramp = 4e-4, .shape2 = kTri},
        {.what = "slice, closed, both triangles", .neighbour = Slice, .m1 = -1, .ramp = 3e-3,
         .shape1 = kTri, .shape2 = kTri},
        {.what = "negated slice, closed, both trapezoids", .neighbour = Slice, .negated = true,
         .m0 = -1},
        {.what = "negated slice, closed, trapezoid then triangle", .neighbour = Slice,
         .negated = true, .m0 = -1, .ramp = 4e-4, .shape2 = kTri},
        {.what = "negated slice, closed, both triangles", .neighbour = Slice, .negated = true,
         .m0 = -1, .ramp = 3e-3, .shape1 = kTri, .shape2 = kTri},
        {.what = "opposed crusher, closed: M1 of M0's sign", .neighbour = SliceOpposedCrusher,
         .m0 = -1, .m1 = -1, .error = 73},
        {.what = "negated opposed crusher, closed: M1 of M0's sign",
         .neighbour = SliceOpposedCrusher, .negated = true, .error = 73},
        // Closed form, readout twin: it cancels an M1 of M0's sign.
        {.what = "readout, closed, both trapezoids", .neighbour = Readout},
        {.what = "readout, closed, trapezoid then triangle", .neighbour = Readout, .ramp = 4e-4,
         .shape2 = kTri},
        {.what = "readout, closed, both triangles", .neighbour = Readout, .ramp = 1e-3,
         .shape1 = kTri, .shape2 = kTri},
        {.what = "negated readout, closed, both trapezoids", .neighbour = Readout,
         .negated = true, .m0 = -1, .m1 = -1},
        {.what = "negated readout, closed, both triangles", .neighbour = Readout,
         .negated = true, .m0 = -1, .m1 = -1, .ramp = 1e-3, .shape1 = kTri, .shape2 = kTri},
        {.what = "opposed crusher, closed: M1 of the other sign",
         .neighbour = ReadoutOpposedCrusher, .m0 = -1, .error = 73},
        {.what = "negated opposed crusher, closed: M1 of the other sign",
         .neighbour = ReadoutOpposedCrusher, .negated = true, .m1 = -1, .error = 73},
        // The search.
        {.what = "slice, search", .neighbour = Slice, .m1 = -1, .search = true, .ramp = 4e-4},
        {.what = "slice, search, lobe 2 a trapezoid at G", .neighbour = Slice, .m1 = -1,
         .search = true, .ramp = 4e-4, .maxGrad = 0.3, .plateau2 = true},
        {.what = "negated slice, search", .neighbour = Slice, .negated = true, .m0 = -1,
         .search = true, .ramp = 4e-4},
        {.what = "opposed crusher, search", .neighbour = SliceOpposedCrusher, .m0 = -1,
         .m1 = -1, .search = true, .ramp = 4e-4, .error = 73},
        {.what = "negated opposed crusher, search", .neighbour = SliceOpposedCrusher,
         .negated = true, .search = true, .ramp = 4e-4, .error = 73},
        {.what = "readout, search", .neighbour = Readout, .search = true},
        {.what = "readout, search, lobe 2 a trapezoid at G", .neighbour = Readout,
         .search = true, .maxGrad = 1.0, .plateau2 = true},
        {.what = "negated readout, search", .neighbour = Readout, .negated = true, .m0 = -1,
         .m1 = -1, .search = true, .ramp = 4e-4},
        {.what = "opposed crusher, search", .neighbour = ReadoutOpposedCrusher, .m0 = -1,
         .search = true, .error = 73},
        {.what = "negated opposed crusher, search", .neighbour = ReadoutOpposedCrusher,
         .negated = true, .m1 = -1, .search = true, .error = 73},
    };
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
        if (sliceTwin) calcSliceFlowcomp(fc, s);
        else calcReadoutFlowcomp(fc, ro);
        if (c.error != 0) {
            EXPECT_EQ(fc.error, c.error);
            EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{c.error});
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
        EXPECT_NEAR(fc.duration, fc.numPoints * kRes, 1e-15);
        EXPECT_NEAR(fc.m0, w.integral(0.0, w.end()), 1e-9 * std::fabs(m0));
        const double forward = w.integral(0.0, w.end(), 1, 0.0);
        const double backward = -w.integral(0.0, w.end(), 1, w.end());
        const double scale1 = std::fabs(m0) * fc.duration;
        EXPECT_NEAR(fc.m1, sliceTwin ? forward : backward, 1e-9 * scale1);
        EXPECT_EQ(fc.amp, std::fmax(std::fabs(fc.lobe1Amp), std::fabs(fc.lobe2Amp)));
    }
}

}  // namespace
}  // namespace orv::test
