// Gradients played on several logical axes at once, rotated onto the physical axes
// (modules/oblique.h): the rotated samples of small fixtures against the rotation's own
// properties (a signed permutation at right angles, lengths kept at any angle), the worst of a
// range of amplitudes, the amplitude and slope limits with their texts; and every preparation
// module's crushers played on several axes, refused at an orientation that asks too much of a
// physical axis and, below it, played within gmax and gmax/trise on every physical axis as the
// issued statements are rotated.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "module_support.h"
#include "modules/mtc.h"
#include "modules/oblique.h"
#include "modules/satbands.h"
#include "modules/tagging.h"
#include "modules/watersup.h"
#include "sequence/rotated_stream.h"

namespace orv::test {
namespace {

// A generic record of the given samples (G/cm), as a calculation leaves it.
GenericGradient lobeOf(std::vector<double> samples)
{
    GenericGradient g;
    g.type = TYPE_GENERIC;
    g.numPoints = static_cast<std::int32_t>(samples.size());
    g.dataPoints = std::move(samples);
    return g;
}

// A trapezoid of `rise` G/cm a raster step up to a plateau of 1 G/cm (`flat` samples) and down.
GenericGradient trapezoid(double rise, int flat)
{
    std::vector<double> s;
    for (double v = rise; v < 1; v += rise) s.push_back(v);
    const std::vector<double> up = s;
    s.insert(s.end(), static_cast<std::size_t>(flat), 1.0);
    s.insert(s.end(), up.rbegin(), up.rend());
    return lobeOf(s);
}

class ObliqueDemandTest : public ModuleTest {
protected:
    void prepare() override {}
};

// At right angles the rotation is a signed permutation (0, 0, 0: readout to -Y, phase to -X,
// slice to Z), so each logical amplitude lands whole on one physical axis.
TEST_F(ObliqueDemandTest, AtRightAnglesEachLogicalAxisLandsOnOnePhysicalAxis)
{
    const GenericGradient g = trapezoid(0.25, 10);
    struct Row {
        double x, y, z;
        double amplitude;
        int axis;
    };
    const Row rows[] = {{3, 0, 0, 3, 1}, {0, 2.5, 0, 2.5, 0}, {0, 0, 1.5, 1.5, 2},
                        {3, 4, 0, 4, 0}, {3, 0, 3.5, 3.5, 2}, {-3, 0, 2, 3, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << " " << r.y << " " << r.z);
        const PlayedAxis axes[3] = {playedAt(g, r.x), playedAt(g, r.y), playedAt(g, r.z)};
        const PhysicalDemand d = physicalDemand(axes, {0, 0, 0});
        EXPECT_DOUBLE_EQ(d.amplitude, r.amplitude);
        EXPECT_EQ(d.amplitudeAxis, r.axis);
        // Each step of the ramp is a quarter of the amplitude, a raster step long.
        EXPECT_NEAR(d.slope, 0.25 * r.amplitude / 4e-6, 1e-6);
    }
}

// The rotation keeps the length of every logical vector: a lobe alone on one axis is at most its
// amplitude on every physical axis, three lobes together at most their length and at least a
// third of its square on one axis; at psi = phi = theta = 45 one shape at c on all three axes asks
// c (1 + 1/sqrt 2) of Z.
TEST_F(ObliqueDemandTest, TheRotationKeepsLengths)
{
    const GenericGradient g = trapezoid(0.1, 20);
    std::mt19937 random(53);
    std::uniform_real_distribution<double> angle(-360.0, 360.0), amp(-5.0, 5.0);
    for (int n = 0; n < 200; ++n) {
        const Orientation o{angle(random), angle(random), angle(random)};
        const double a[3] = {amp(random), amp(random), amp(random)};
        SCOPED_TRACE(testing::Message() << o.psi << " " << o.phi << " " << o.theta);
        for (int c = 0; c < 3; ++c) {
            PlayedAxis alone[3] = {};
            alone[c] = playedAt(g, a[c]);
            EXPECT_LE(physicalDemand(alone, o).amplitude, std::fabs(a[c]) * (1 + 1e-12));
        }
        const PlayedAxis together[3] = {playedAt(g, a[0]), playedAt(g, a[1]), playedAt(g, a[2])};
        const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double d = physicalDemand(together, o).amplitude;
        EXPECT_LE(d, length * (1 + 1e-12));
        EXPECT_GE(d, length / std::sqrt(3.0) * (1 - 1e-12));
    }
    const PlayedAxis crusher[3] = {playedAt(g, 20), playedAt(g, 20), playedAt(g, 20)};
    const PhysicalDemand d = physicalDemand(crusher, {45, 45, 45});
    EXPECT_NEAR(d.amplitude, 20 * (1 + std::sqrt(0.5)), 1e-12);
    EXPECT_EQ(d.amplitudeAxis, 2);
}

// A step or a sign that changes an axis's amplitude from pass to pass: the worst of its extremes.
TEST_F(ObliqueDemandTest, ARangeOfAmplitudesAsksTheWorstOfItsExtremes)
{
    const GenericGradient g = trapezoid(0.2, 10);
    const Orientation o{58, 10, 59};
    const PlayedAxis low[3] = {{}, playedAt(g, -2), playedAt(g, 3)};
    const PlayedAxis high[3] = {{}, playedAt(g, 2), playedAt(g, 3)};
    const PlayedAxis both[3] = {{}, playedBetween(g, 2, -2), playedAt(g, 3)};
    const double worst =
        std::max(physicalDemand(low, o).amplitude, physicalDemand(high, o).amplitude);
    EXPECT_NE(physicalDemand(low, o).amplitude, physicalDemand(high, o).amplitude);
    EXPECT_DOUBLE_EQ(physicalDemand(both, o).amplitude, worst);
    // Between the extremes nothing asks more.
    for (double y = -2; y <= 2; y += 0.25) {
        const PlayedAxis between[3] = {{}, playedAt(g, y), playedAt(g, 3)};
        EXPECT_LE(physicalDemand(between, o).amplitude, worst * (1 + 1e-12)) << y;
    }
}

// The limits and their texts: the amplitude up to the library tolerance, the slope up to one DAC
// step a raster sample (gmax 4 G/cm, trise 200 us: 20000 G/cm/s, 0.08 G/cm a step).
TEST_F(ObliqueDemandTest, AmplitudeAndSlopeLimitsNameTheFigures)
{
    const AxisLimits limits = physicalAxisLimits();
    ASSERT_EQ(limits.gmax, 4.0);
    ASSERT_EQ(limits.trise, 2e-4);
    const Orientation o{45, 45, 45};
    const double zRow = 1 + std::sqrt(0.5);  // Z of (c, c, c) at 45, 45, 45
    // The plateau: exactly gmax on Z passes, a hair above does not.
    const GenericGradient flat = trapezoid(0.01, 10);
    const double atGmax = 4.0 / zRow;
    const PlayedAxis onGmax[3] = {playedAt(flat, atGmax), playedAt(flat, atGmax),
                                  playedAt(flat, atGmax)};
    EXPECT_EQ(physicalExcess(onGmax, o, limits, "lower it"), "");
    const double above = (4.0 + 1e-6) / zRow;
    const PlayedAxis overGmax[3] = {playedAt(flat, above), playedAt(flat, above),
                                    playedAt(flat, above)};
    EXPECT_EQ(physicalExcess(overGmax, o, limits, "lower it"),
              "4.000001 G/cm on physical axis Z at psi 45, phi 45, theta 45, above gmax (4 G/cm): "
              "lower it");
    // A ramp at the slew rate on each of three axes, within gmax: sqrt 3 times as steep on Z.
    const GenericGradient steep = trapezoid(0.08, 5);
    const PlayedAxis ramps[3] = {playedAt(steep, 1), playedAt(steep, 1), playedAt(steep, 1)};
    EXPECT_EQ(physicalExcess(ramps, o, limits, "lower it"),
              "a slope of 34142 G/cm/s on physical axis Z at psi 45, phi 45, theta 45, above "
              "gmax/trise (4 G/cm / 0.0002 s = 20000 G/cm/s): lengthen trise");
    // Each at the slew rate over 1 + 1/sqrt 2, one DAC step a sample steeper: within.
    const double rise = (0.08 + 4.0 / 32767) / zRow;
    const GenericGradient justWithin = trapezoid(rise * (1 - 1e-9), 5);
    const PlayedAxis within[3] = {playedAt(justWithin, 1), playedAt(justWithin, 1),
                                  playedAt(justWithin, 1)};
    EXPECT_EQ(physicalExcess(within, o, limits, "lower it"), "");
    const GenericGradient beyond = trapezoid(rise * 1.001, 5);
    const PlayedAxis over[3] = {playedAt(beyond, 1), playedAt(beyond, 1), playedAt(beyond, 1)};
    EXPECT_NE(physicalExcess(over, o, limits, "lower it"), "");
}

// Every preparation module whose issuer plays a crusher on several logical axes at once (gmax
// 4 G/cm), at psi 115, phi 135, theta 115, where one shape on x, y and z asks 1.648 times its
// amplitude of one physical axis and one on x and y 1.349 times: refused by its builder above
// gmax; below, its issued statements rotated hold every physical axis within gmax and
// gmax/trise. VAPOR crushes on one axis at a time and is never refused.
class ObliqueModulesTest : public ModuleTest {
protected:
    void prepare() override {}
};

TEST_F(ObliqueModulesTest, EveryCrusherOnSeveralAxesHoldsEveryPhysicalAxis)
{
    struct Row {
        const char* what;
        std::function<void(double)> setUp;  // the crusher's amplitude
        void (*create)();
        void (*issue)();
        double refused, played;  // crusher amplitudes
        const char* refusal;
    };
    const auto water = [](const char* scheme) {
        return [scheme](double amp) {
            setText("wss", scheme);
            setParam("gcrushws", amp);
            get_wsparameters();
        };
    };
    const auto bands = [](double amp) {
        sat = "y";
        gcrushsat = amp;
        tcrushsat = 0.001;
        host::setParameter("flipsat", 90);
        host::setParameter("satthk", std::vector<double>{10, 20});
        host::setParameter("satpos", std::vector<double>{0.5, -1});
        host::setParameter("spsi", std::vector<double>{30, 0});
        host::setParameter("sphi", std::vector<double>{45, 90});
        host::setParameter("stheta", std::vector<double>{60, 0});
        host::beginElement(1);
    };
    const auto tagging = [this](double amp) {
        setUpTagging();
        gcrushtag = amp;
    };
    // clang-format off
    const Row rows[] = {
        {"magnetisation transfer", [](double amp) { gcrushmt = amp; }, create_mtc, mtc, 3, 2.2,
         "ERROR: create_mtc: the crusher (gcrushmt 3 G/cm) plays 3 G/cm on x, y and z together: "
         "4.943 G/cm"},
        {"fat saturation", [](double amp) { fsat = "y"; gcrushfs = amp; }, create_fatsat, fatsat,
         3, 2.2,
         "ERROR: create_fatsat: the crusher (gcrushfs 3 G/cm) plays 3 G/cm on x, y and z "
         "together: 4.943 G/cm"},
        {"saturation bands", bands, create_satbands, satbands, 3, 2.2,
         "ERROR: create_satbands: the crusher (gcrushsat 3 G/cm) plays 3 G/cm on x, y and z "
         "together: 4.943 G/cm"},
        {"tagging", tagging, create_tag, tag_sinc, 3, 2.9,
         "ERROR: create_tag: the crusher (gcrushtag 3 G/cm) plays 3 G/cm on x and y together: "
         "4.047 G/cm"},
        {"WET", water("wet"), create_watersuppress, watersuppress, 3, 2.2,
         "ERROR: create_watersuppress: the crusher after pulse 1 (gcrushws 3 G/cm) plays 3 G/cm "
         "on x, y and z together: 4.943 G/cm"},
        {"DRY: the last pulse's crusher is the strongest", water("dry"), create_watersuppress,
         watersuppress, 3, 2.2,
         "ERROR: create_watersuppress: the crusher after pulse 3 (gcrushws 3 G/cm) plays 3 G/cm "
         "on x, y and z together: 4.943 G/cm"},
        {"single CHESS", water("1chess"), create_watersuppress, watersuppress, 3, 2.2,
         "ERROR: create_watersuppress: the crusher after pulse 1 (gcrushws 3 G/cm) plays 3 G/cm "
         "on x, y and z together: 4.943 G/cm"},
        {"VAPOR", water("vapor"), create_watersuppress, watersuppress, 0, 3.9, ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const double amp : {row.refused, row.played}) {
            if (amp == 0) continue;
            SCOPED_TRACE(amp);
            again();
            setParam("psi", 115);
            setParam("phi", 135);
            setParam("theta", 115);
            row.setUp(amp);
            // As the frame's oblique test does: ramps designed at gmax/trise over the square
            // root of 3 on each logical axis stay within gmax/trise on every physical one.
            host::trise *= std::sqrt(3.0);
            const BuildScope acquisition(Build::Acquisition);
            const std::string message = abortMessage(row.create);
            if (amp == row.refused) {
                const std::string refusal = row.refusal;
                const std::size_t from = refusal.find('(') + 1;
                const std::string parameter = refusal.substr(from, refusal.find(' ', from) - from);
                EXPECT_EQ(message, refusal +
                                       " on physical axis Y at psi 115, phi 135, theta 115, above "
                                       "gmax (4 G/cm): lower " +
                                       parameter + "\n");
                continue;
            }
            ASSERT_EQ(message, "(no abort)");
            host::clearLog();
            ASSERT_EQ(abortMessage(row.issue), "(no abort)");
            std::vector<const host::LogEntry*> statements;
            for (const host::LogEntry& e : host::callLog())
                if (e.stream == host::Stream::Statement) statements.push_back(&e);
            const StreamClock clock(std::move(statements));
            const auto none = [](int handle, double) {
                ADD_FAILURE() << "a multiplier variable " << handle;
                return 0.0;
            };
            const auto gradients = rotatedGradients(clock, userDir() / "shapelib", none);
            EXPECT_FALSE(gradients.empty());
            expectWithinEveryPhysicalAxis(gradients, host::gmax, host::getvalnwarn("trise"));
        }
    }
}

}  // namespace
}  // namespace orv::test
