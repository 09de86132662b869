// Gradients played on several logical axes at once, rotated onto the physical axes
// (modules/oblique.h): the rotated samples of small fixtures against the rotation's own
// properties (a signed permutation at right angles, lengths kept at any angle), the worst of a
// range of amplitudes, the amplitude and slope limits with their texts; every module of the list
// of preparation modules, its crushers on several axes refused at an orientation that asks too
// much of a physical axis and, below it, played within gmax and gmax/trise on every physical axis
// as the issued statements are rotated; and a module of the test's own, which holds nothing
// itself, held where its statement is issued.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/statements.h"
#include "module_support.h"
#include "modules/blocks.h"
#include "modules/invrec.h"
#include "modules/mtc.h"
#include "modules/oblique.h"
#include "modules/ovs.h"
#include "modules/preparation.h"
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

// The gradient statements issued since the log was cleared, rotated as the magnet plays them.
std::vector<RotatedGradient> issuedGradients(const std::filesystem::path& shapelib)
{
    std::vector<const host::LogEntry*> statements;
    for (const host::LogEntry& e : host::callLog())
        if (e.stream == host::Stream::Statement) statements.push_back(&e);
    const StreamClock clock(std::move(statements));
    const auto none = [](int handle, double) {
        ADD_FAILURE() << "a multiplier variable " << handle;
        return 0.0;
    };
    return rotatedGradients(clock, shapelib, none);
}

// Every module of the one list of preparation modules (modules/preparation.h) whose issuer plays
// statements, built and played from the list at psi 115, phi 135, theta 115 (gmax 4 G/cm), where
// one shape on x, y and z asks 1.648 times its amplitude of one physical axis and one on x and y
// 1.349 times: a crusher on several axes refused by its builder above gmax, naming its
// parameter; below, the issued statements rotated hold every physical axis within gmax and
// gmax/trise. VAPOR, the outer volume and the inversion recovery crush on one axis at a time and
// are never refused.
class ObliqueModulesTest : public ModuleTest {
protected:
    void prepare() override {}
};

TEST_F(ObliqueModulesTest, EveryModuleOfTheListHoldsEveryPhysicalAxis)
{
    struct Row {
        const char* builder;  // the module, on the list
        const char* what;
        std::function<void(double)> setUp;  // the crusher's amplitude
        double refused, played;             // crusher amplitudes; refused 0: never refused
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
    const auto outerVolume = [](double amp) {
        setUpOuterVolume();
        gcrushsat = amp;
        tcrushsat = 0.001;
    };
    const auto tagging = [this](double amp) {
        setUpTagging();
        gcrushtag = amp;
    };
    const auto inversion = [](double amp) {
        setUpInversionRecovery();
        gcrushir = amp;
    };
    // clang-format off
    const Row rows[] = {
        {"create_mtc", "magnetisation transfer", [](double amp) { gcrushmt = amp; }, 3, 2.2,
         "ERROR: create_mtc: the crusher (gcrushmt 3 G/cm) plays 3 G/cm on x, y and z together: "
         "4.943 G/cm"},
        {"create_fatsat", "fat saturation", [](double amp) { fsat = "y"; gcrushfs = amp; }, 3, 2.2,
         "ERROR: create_fatsat: the crusher (gcrushfs 3 G/cm) plays 3 G/cm on x, y and z "
         "together: 4.943 G/cm"},
        {"create_satbands", "saturation bands", bands, 3, 2.2,
         "ERROR: create_satbands: the crusher (gcrushsat 3 G/cm) plays 3 G/cm on x, y and z "
         "together: 4.943 G/cm"},
        {"create_ovsbands", "outer volume: one axis at a time", outerVolume, 0, 3.9, ""},
        {"create_tag", "tagging", tagging, 3, 2.9,
         "ERROR: create_tag: the crusher (gcrushtag 3 G/cm) plays 3 G/cm on x and y together: "
         "4.047 G/cm"},
        {"create_watersuppress", "WET", water("wet"), 3, 2.2,
         "ERROR: create_watersuppress: the crusher after pulse 1 (gcrushws 3 G/cm) plays 3 G/cm "
         "on x, y and z together: 4.943 G/cm"},
        {"create_watersuppress", "DRY: the last pulse's crusher is the strongest", water("dry"), 3,
         2.2,
         "ERROR: create_watersuppress: the crusher after pulse 3 (gcrushws 3 G/cm) plays 3 G/cm "
         "on x, y and z together: 4.943 G/cm"},
        {"create_watersuppress", "single CHESS", water("1chess"), 3, 2.2,
         "ERROR: create_watersuppress: the crusher after pulse 1 (gcrushws 3 G/cm) plays 3 G/cm "
         "on x, y and z together: 4.943 G/cm"},
        {"create_watersuppress", "VAPOR: one axis at a time", water("vapor"), 0, 3.9, ""},
        {"create_inversion_recovery", "inversion recovery: its crusher on z alone", inversion, 0,
         3.9, ""},
    };
    // clang-format on
    // Every module of the list that plays statements has its rows.
    for (const PreparationModule& m : preparationModules()) {
        if (!m.issue) continue;
        bool found = false;
        for (const Row& r : rows) found = found || m.builder == std::string(r.builder);
        EXPECT_TRUE(found) << m.builder << " has no row";
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const PreparationModule& module = moduleOf(row.builder);
        ASSERT_TRUE(module.create && module.issue);
        for (const double amp : {row.refused, row.played}) {
            if (amp == 0) continue;
            SCOPED_TRACE(amp);
            again();
            row.setUp(amp);
            setParam("psi", 115);
            setParam("phi", 135);
            setParam("theta", 115);
            // As the frame's oblique test does: ramps designed at gmax/trise over the square
            // root of 3 on each logical axis stay within gmax/trise on every physical one.
            host::trise *= std::sqrt(3.0);
            const BuildScope acquisition(Build::Acquisition);
            const std::string message = abortMessage(module.create);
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
            ASSERT_EQ(abortMessage(module.issue), "(no abort)");
            if (row.refused == 0) {
                // Why it is never refused: no statement plays on two logical axes at once.
                for (const host::LogEntry& e : host::callLog()) {
                    if (e.call != "phase_encode3_oblshapedgradient") continue;
                    int axes = 0;
                    for (int c = 0; c < 3; ++c)
                        axes += e.args.at(c) != "\"\"" && (std::stod(e.args.at(4 + c)) != 0 ||
                                                           std::stoi(e.args.at(10 + c)) != 0);
                    EXPECT_LE(axes, 1) << e.text;
                }
            }
            // Every module issues gradient statements. What plays, rotated: each one outside a
            // real-time loop (a loop plays its count, which the module's timing sets, so not
            // here: the inversion recovery's crushers).
            std::size_t outside = 0, inLoops = 0;
            int depth = 0;
            for (const std::string& code : statementCodes()) {
                if (code == "81") ++depth;
                if (code == "16") --depth;
                if (code == "31") ++(depth > 0 ? inLoops : outside);
            }
            EXPECT_GT(outside + inLoops, 0u);
            const auto gradients = issuedGradients(userDir() / "shapelib");
            EXPECT_EQ(gradients.size(), outside);
            expectWithinEveryPhysicalAxis(gradients, host::gmax, host::getvalnwarn("trise"));
        }
    }
}

// A module of the test's own, as the guide's "Add a preparation module" has it: its builder
// designs a crusher and reports the time its issuer plays; nothing in it holds the physical
// axes. At psi 115, phi 135, theta 115 and gmax 4 G/cm its 3 G/cm crusher on x and y asks
// 4.047 G/cm of Y: the count of its issuer ends the run, naming the statement, its shape and the
// figures, in every build; on x alone, or at 2.9 G/cm, it plays. The same statement issued by a
// program's own code outside a count is refused alike, under the rotation in effect when it is
// issued.
struct OwnModule {
    static inline GenericGradient crusher;
    static inline double time = 0;
    static inline double x = 0, y = 0;
    static void issue()
    {
        const char* name = crusher.name.c_str();
        phase_encode3_oblshapedgradient(
            name, name, name, crusher.duration, x, y, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1,
            1, 0,
            "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 owncrush.duration %.10f "
            "x %.10f psi %.10f \n"
            "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 owncrush.duration %.10f "
            "y %.10f phi %.10f \n"
            "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d owncrush.duration %.10f 0 "
            "%.10f theta %.10f \n");
    }
    static void create()
    {
        init_generic(crusher, "owncrush", 3.0, 1e-3);
        calc_generic(crusher, 1, "", "");
        x = crusher.amp;
        time = playedTime("own_issue", issue);
    }
};

TEST_F(ObliqueModulesTest, AModuleOfItsOwnIsHeldWhereItsStatementIsIssued)
{
    const std::string figures =
        " together: 4.047 G/cm on physical axis Y at psi 115, phi 135, "
        "theta 115, above gmax (4 G/cm): lower its amplitudes\n";
    const auto setUp = [this] {
        again();
        setParam("psi", 115);
        setParam("phi", 135);
        setParam("theta", 115);
        host::trise *= std::sqrt(3.0);
        OwnModule::crusher = {};
        OwnModule::y = 0;
    };
    for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
        SCOPED_TRACE(static_cast<int>(build));
        const std::string statement =
            std::string(build == Build::Display  ? "x_"
                        : build == Build::Timing ? "t_"
                                                 : "") +
            "phase_encode3_oblshapedgradient 'owncrush.duration': 'owncrush1' at ";
        setUp();
        const BuildScope scope(build);
        // On x alone its builder counts it, and it plays within every physical axis.
        ASSERT_EQ(abortMessage(OwnModule::create), "(no abort)");
        EXPECT_EQ(OwnModule::crusher.name, "owncrush1");
        EXPECT_DOUBLE_EQ(OwnModule::time, OwnModule::crusher.duration);
        host::clearLog();
        ASSERT_EQ(abortMessage(OwnModule::issue), "(no abort)");
        // On x and y: the builder's count of its issuer ends the run.
        OwnModule::y = 3.0;
        host::clearLog();
        EXPECT_EQ(abortMessage(OwnModule::create),
                  "ERROR: playedTime(own_issue): " + statement + "3 G/cm on x and y" + figures);
        // A program's own issuer: refused as it is issued, nothing issued.
        EXPECT_EQ(abortMessage(OwnModule::issue),
                  "ERROR: " + statement + "3 G/cm on x and y" + figures);
        EXPECT_TRUE(host::statements().empty());
        // 2.9 G/cm on x and y: 3.912 G/cm on Y, within.
        OwnModule::x = 2.9;
        OwnModule::y = 2.9;
        EXPECT_EQ(abortMessage(OwnModule::issue), "(no abort)");
    }
    // Issued under the rotation in effect: at right angles x and y land on two physical axes
    // whole; rotated into another frame, that frame's figures. A count judges its issuer in the
    // imaging orientation, and leaves the rotation in effect as it found it.
    setUp();
    const BuildScope acquisition(Build::Acquisition);
    OwnModule::create();
    OwnModule::y = 3.0;
    host::clearLog();
    set_rotation_matrix(0, 0, 0);
    ASSERT_EQ(abortMessage(OwnModule::issue), "(no abort)");
    EXPECT_EQ(abortMessage(OwnModule::create),
              "ERROR: playedTime(own_issue): phase_encode3_oblshapedgradient "
              "'owncrush.duration': 'owncrush1' at 3 G/cm on x and y" +
                  figures);
    ASSERT_EQ(abortMessage(OwnModule::issue), "(no abort)");
    rotateInEveryBuild(45, 0, 0);
    EXPECT_EQ(abortMessage(OwnModule::issue),
              "ERROR: phase_encode3_oblshapedgradient 'owncrush.duration': 'owncrush1' at 3 G/cm "
              "on x and y together: 4.243 G/cm on physical axis Y at psi 45, phi 0, theta 0, above "
              "gmax (4 G/cm): lower its amplitudes\n");
}

// The layer keeps the intervals it found within (a kept element plays them again), by what the
// verdict comes from. Two lobes that never play at once, on x and y: their bound asks more of a
// physical axis than gmax, so the samples are rotated one by one, and found within. The same
// statement again plays; other amplitudes, another rotation, a lower gmax, a longer trise or
// other bytes in a shape file are judged anew and refused.
TEST_F(ObliqueModulesTest, AnIntervalFoundWithinIsJudgedAnewWhereWhatItComesFromChanges)
{
    setParam("psi", 115);
    setParam("phi", 135);
    setParam("theta", 115);
    setParam("trise", 1e-4);
    host::gmax = 4.0;
    const BuildScope acquisition(Build::Acquisition);
    // 80-sample ramps, a 100-sample plateau; the second lobe after the first.
    const auto lobe = [](bool late, int rampSamples) {
        std::string text = "# RESOLUTION: 4.00000000e-06\n";
        if (late) text += "0\t260\n";
        for (int i = 1; i <= rampSamples; ++i)
            text += std::to_string(32767 * i / rampSamples) + "\n";
        text += "32767\t100\n";
        for (int i = rampSamples - 1; i >= 0; --i)
            text += std::to_string(32767 * i / rampSamples) + "\n";
        if (!late) text += "0\t260\n";
        return text;
    };
    const std::filesystem::path shapes = userDir() / "shapelib";
    writeFile(shapes / "early.GRD", lobe(false, 80));
    writeFile(shapes / "late.GRD", lobe(true, 80));
    const auto issue = [](double x, double y) {
        return abortMessage([=] {
            phase_encode3_oblshapedgradient(
                "early", "late", "", 1.04e-3, x, y, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1,
                1, 0,
                "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 lobes %.10f "
                "x %.10f psi %.10f \n"
                "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 lobes %.10f "
                "y %.10f phi %.10f \n"
                "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d lobes %.10f 0 "
                "%.10f theta %.10f \n");
        });
    };
    // 3.5 G/cm on x and 5.5 on y: their bound asks 6.0 G/cm of Y; each alone 2.4 and 3.6.
    const auto within = [&] {
        EXPECT_EQ(issue(3.5, 5.5), "(no abort)");
        EXPECT_EQ(issue(3.5, 5.5), "(no abort)");
    };
    const auto refused = [&](double y) {
        const std::string said = issue(3.5, y);
        EXPECT_NE(said.find("ERROR: phase_encode3_oblshapedgradient 'lobes': 'early' at 3.5 G/cm "
                            "on x and 'late' at "),
                  std::string::npos)
            << said;
    };
    within();
    refused(6.5);  // 4.25 G/cm on Y
    within();
    rotateInEveryBuild(0, 0, 0);  // y whole on X
    refused(5.5);
    rotateInEveryBuild(115, 135, 115);
    within();
    host::gmax = 3.5;
    refused(5.5);
    host::gmax = 4.0;
    within();
    setParam("trise", 5e-4);  // 8000 G/cm/s: the ramps' 11,200 on Y beyond it
    refused(5.5);
    setParam("trise", 1e-4);
    within();
    writeFile(shapes / "late.GRD", lobe(true, 10));  // 8 times as steep
    refused(5.5);
}

// A step times a multiplier variable plays at both signs: at psi 115, phi 135, theta 115, 3 G/cm
// on x with -3 on y asks 3.168 G/cm of X, within, and with +3 4.047 of Y, beyond. A step without
// a variable adds nothing.
TEST_F(ObliqueModulesTest, AStepTimesAVariableIsHeldAtBothSigns)
{
    setParam("psi", 115);
    setParam("phi", 135);
    setParam("theta", 115);
    host::trise *= std::sqrt(3.0);
    const BuildScope acquisition(Build::Acquisition);
    OwnModule::crusher = {};
    init_generic(OwnModule::crusher, "owncrush", 3.0, 1e-3);
    calc_generic(OwnModule::crusher, 1, "", "");
    const char* name = OwnModule::crusher.name.c_str();
    const auto issue = [name](double y, double step, int multiplier) {
        return abortMessage([=] {
            phase_encode3_oblshapedgradient(
                name, name, name, OwnModule::crusher.duration, 3.0, y, 0.0, 0.0, step, 0.0, 0,
                multiplier, 0, 0.0, 0.0, 0.0, 1, 1, 0,
                "36 pe_shaped3gradient  12 3 4 x  ?%s  1.00 1 0.00 0 0.00 0 owncrush.duration "
                "%.10f 3.0 %.10f  0.00 0.0 0.00 0.0 \n"
                "36 pe_shaped3gradient 12 3 4 y  ?%s  1.00 1 0.00 0 v29 %d owncrush.duration "
                "%.10f 0.0 %.10f step %.10f 0.00 0.0 \n"
                "36 pe_shaped3gradient 12 3 4 z  ?%s  1.00 1 %d 0.00 0 0.00 0 owncrush.duration "
                "%.10f 0.0 %.10f  0.00 0.0 \n");
        });
    };
    EXPECT_EQ(issue(-3.0, 0.0, 0), "(no abort)");
    EXPECT_EQ(issue(0.0, -3.0, 0), "(no abort)");
    EXPECT_EQ(issue(0.0, -3.0, host::v29),
              "ERROR: phase_encode3_oblshapedgradient 'owncrush.duration': 'owncrush1' at 3 G/cm "
              "on x and 'owncrush1' at +-3 G/cm on y together: 4.047 G/cm on physical axis Y at "
              "psi 115, phi 135, theta 115, above gmax (4 G/cm): lower its amplitudes\n");
    EXPECT_EQ(issue(3.0, 0.0, 0),
              "ERROR: phase_encode3_oblshapedgradient 'owncrush.duration': 'owncrush1' at 3 G/cm "
              "on x and y together: 4.047 G/cm on physical axis Y at psi 115, phi 135, theta 115, "
              "above gmax (4 G/cm): lower its amplitudes\n");
}

// The same statement's steps: a crusher whose ramps rise at gmax/trise on x and y (the rise
// time not lengthened for the oblique plane) asks more slope of one physical axis than it has.
TEST_F(ObliqueModulesTest, AStatementOnSeveralAxesIsHeldToTheSlewRate)
{
    setParam("psi", 115);
    setParam("phi", 135);
    setParam("theta", 115);
    const BuildScope acquisition(Build::Acquisition);
    OwnModule::crusher = {};
    init_generic(OwnModule::crusher, "owncrush", 2.0, 1e-3);
    calc_generic(OwnModule::crusher, 1, "", "");
    OwnModule::x = OwnModule::y = 2.0;
    const std::string message = abortMessage(OwnModule::issue);
    EXPECT_EQ(message.rfind("ERROR: phase_encode3_oblshapedgradient 'owncrush.duration': "
                            "'owncrush1' at 2 G/cm on x and y together: a slope of ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find(" G/cm/s on physical axis Y at psi 115, phi 135, theta 115, above "
                           "gmax/trise (4 G/cm / 0.0002 s = 20000 G/cm/s): lengthen trise\n"),
              std::string::npos)
        << message;
    OwnModule::y = 0;
    EXPECT_EQ(abortMessage(OwnModule::issue), "(no abort)");
}

}  // namespace
}  // namespace orv::test
