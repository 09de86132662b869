// Outer-volume suppression: band edges against the voxel edges, the chemical-shift displacement,
// the bandwidth identity of the band gradient, the per-band fine powers, the issued bands in the
// voxel frame, and the checks that end the run.
#include <cmath>
#include <string>
#include <vector>

#include "base/statements.h"
#include "module_support.h"
#include "modules/ovs.h"

namespace orv::test {
namespace {

class OvsTest : public ModuleTest {
protected:
    static void setVoxel(const double (&thickness)[3], const double (&bandwidth)[3])
    {
        SliceSelectGradient* voxel[3] = {&vox1_grad, &vox2_grad, &vox3_grad};
        for (int k = 0; k < 3; ++k) {
            voxel[k]->thickness = thickness[k];
            voxel[k]->rfBandwidth = bandwidth[k];
        }
    }
    // This fixture's voxel and switch, at the start and after every restart.
    void prepare() override { setUpOuterVolume(); }
};

TEST_F(OvsTest, SwitchedOffNothingIsBuiltOrPlayed)
{
    setText("ovs", "n");
    get_ovsparameters();
    ovsTime = 0.5;
    satpos[0] = 7;
    create_ovsbands();
    EXPECT_EQ(ovsTime, 0.0);
    EXPECT_EQ(satpos[0], 7.0);
    EXPECT_EQ(nsat, 0);
    EXPECT_TRUE(sat_grad.name.empty());
    host::clearLog();
    ovsbands();
    EXPECT_TRUE(host::callLog().empty());
}

TEST_F(OvsTest, ParametersAreReadIntoTheGlobals)
{
    EXPECT_EQ(ovs, "y");
    EXPECT_EQ(ovsthk, 10);
    EXPECT_EQ(ovsgap, 0.2);
    EXPECT_EQ(csd_ppm, 0);
    EXPECT_EQ(ovsflipf, 1);
    EXPECT_EQ(tpwrdx, 1);
    EXPECT_EQ(tpwrdy, 0.5);
    EXPECT_EQ(tpwrdz, 0);
    EXPECT_EQ(insat, "n");
    // The powers' factors warn when missing; the others are silent.
    again();
    loadHostParameters("ovs \"y\"\n");
    get_ovsparameters();
    EXPECT_EQ(messages("warn_message").size(), 3u);
}

TEST_F(OvsTest, InnerBandEdgesLieOnTheVoxelEdgesPlusTheGap)
{
    // With no chemical shift the band nearest the centre along each axis begins at the voxel's
    // edge (insat n) or a quarter of the voxel inside it (insat y), moved out by ovsgap.
    struct Row {
        const char* insat;
        double thickness[3];
        double gap;
        double first, second;  // satpos[0], satpos[1]
    };
    // clang-format off
    const Row rows[] = {
        {.insat = "n", .thickness = {20, 20, 20}, .gap = 0.2, .first = 2.7, .second = -0.7},
        {.insat = "y", .thickness = {20, 20, 20}, .gap = 0.2, .first = 2.2, .second = -0.2},
        {.insat = "n", .thickness = {20, 30, 8}, .gap = 0.0, .first = 2.5, .second = -0.5},
        {.insat = "y", .thickness = {20, 30, 8}, .gap = 0.35, .first = 2.35, .second = -0.35},
    };
    // clang-format on
    const double positions[3] = {1.0, -0.5, 0.25};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "insat " << r.insat << ", gap " << r.gap);
        again();
        setText("insat", r.insat);
        setParam("ovsgap", r.gap);
        get_ovsparameters();
        setVoxel(r.thickness, {2000, 3000, 1500});
        ASSERT_EQ(abortMessage(create_ovsbands), "(no abort)");
        EXPECT_EQ(nsat, 6);
        EXPECT_NEAR(satpos[0], r.first, kRounding);
        EXPECT_NEAR(satpos[1], r.second, kRounding);
        const double band = 0.05 * ovsthk;  // half a band, cm
        for (int k = 0; k < 3; ++k) {
            const double half = 0.05 * r.thickness[k];
            const double edge = r.insat[0] == 'y' ? half - 0.5 * half : half;
            EXPECT_NEAR(satpos[2 * k] - band - r.gap, positions[k] + edge, kRounding) << k;
            EXPECT_NEAR(satpos[2 * k + 1] + band + r.gap, positions[k] - edge, kRounding) << k;
        }
    }
}

TEST_F(OvsTest, ChemicalShiftMovesTheBandsOutwards)
{
    // 3.4 ppm at 300 MHz: 1020 Hz, over a voxel slice of 20 mm at 2000 Hz (10.2 mm) and a band of
    // 10 mm at 5000 Hz (the band shape's 10 over 2 ms: 2.04 mm), 1.224 cm more on each side.
    create_ovsbands();
    double without[6];
    std::copy(std::begin(satpos), std::end(satpos), without);
    setParam("csd_ppm", 3.4);
    get_ovsparameters();
    create_ovsbands();
    EXPECT_NEAR(sat_grad.rfBandwidth, 5000.0, kIdentity);
    for (int s = 0; s < 6; ++s)
        EXPECT_NEAR((satpos[s] - without[s]) * (s % 2 ? -1 : 1), 1.224, kRounding) << s;
}

TEST_F(OvsTest, BandGradientCarriesTheRfBandwidthOverTheBand)
{
    ASSERT_EQ(abortMessage(create_ovsbands), "(no abort)");
    EXPECT_EQ(sat_grad.name, "ovs1");
    EXPECT_NEAR(kPrepGamma * sat_grad.amp * ovsthk / 10.0, sat_grad.rfBandwidth, kIdentity);
    EXPECT_EQ(satcrush_grad.amp, gcrushsat);
    // Every band plays it along its own axis of the voxel frame, and the host's offsets put each
    // band at its position: gamma * amplitude * position.
    host::clearLog();
    ovsbands();
    int band = 0;
    for (const host::LogEntry& e : host::callLog()) {
        if (e.call == "gen_shapelist_init") {
            const std::vector<double> offsets = loggedNumbers(e.args[2]);
            ASSERT_EQ(offsets.size(), 6u);
            for (int s = 0; s < 6; ++s)
                EXPECT_NEAR(offsets[s], kPrepGamma * sat_grad.amp * satpos[s], kIdentity) << s;
        }
        if (e.call != "phase_encode3_oblshapedgradient" || e.args[0] != "\"ovs1\"") continue;
        for (int axis = 0; axis < 3; ++axis) {
            const double a = std::strtod(e.args[4 + axis].c_str(), nullptr);
            EXPECT_EQ(a, axis == band / 2 ? sat_grad.amp : 0.0) << band << " " << axis;
        }
        ++band;
    }
    EXPECT_EQ(band, 6);
}

TEST_F(OvsTest, FinePowersFollowTheAxisFactors)
{
    create_ovsbands();
    const double f = sat_rf.powerFine;
    ASSERT_GT(f, 0);
    const double expected[6] = {f, f, f / 2, f / 2, 0, 0};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(satfpwr[s], expected[s]) << s;
    EXPECT_EQ(writtenBack("satpwrf").back(), f);
}

TEST_F(OvsTest, FinePowersOffTheScaleAreRefused)
{
    // With orvpower 1 the band powers are the parameter's own, multiplied by the factors.
    struct Row {
        const char* what;
        double tpwrdx, tpwrdz, satpwrf;
        const char* message;  // "" none
    };
    // clang-format off
    const Row rows[] = {
        {.what = "factor 2 on 3000", .tpwrdx = 2, .tpwrdz = 0, .satpwrf = 3000,
         .message = "ERROR: create_ovsbands: fine power satfpwr[0] = 6000 is outside 0 to 4095"},
        {.what = "a negative factor", .tpwrdx = 1, .tpwrdz = -0.25, .satpwrf = 3000,
         .message = "ERROR: create_ovsbands: fine power satfpwr[4] = -750 is outside 0 to 4095"},
        {.what = "4095 itself", .tpwrdx = 1, .tpwrdz = 1, .satpwrf = 4095, .message = ""},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        orvpower = 1;
        setParam("tpwrdx", r.tpwrdx);
        setParam("tpwrdz", r.tpwrdz);
        setParam("satpwrf", r.satpwrf);
        get_ovsparameters();
        const std::string message = abortMessage(create_ovsbands);
        if (*r.message) {
            EXPECT_EQ(message.rfind(r.message, 0), 0u) << message;
        } else {
            EXPECT_EQ(message, "(no abort)");
            EXPECT_EQ(satfpwr[5], 4095.0);
        }
    }
}

TEST_F(OvsTest, ChecksThatEndTheRun)
{
    struct Row {
        const char* what;
        void (*prepare)();
        const char* message;
    };
    const Row rows[] = {
        {"saturation bands as well", [] { sat = "y"; },
         "Can not do both OVS and Sat bands, select one or the other."},
        {"voxel 2 without bandwidth", [] { vox2_grad.rfBandwidth = 0; },
         "create_ovs: voxel parameters are not initialized correctly"},
        {"voxel 3 of negative thickness", [] { vox3_grad.thickness = -1; },
         "create_ovs: voxel parameters are not initialized correctly"},
        // calc_slice's message is a warning with orvabort 1 and the band has no bandwidth.
        {"band thickness 0",
         [] {
             PrepTest::setParam("ovsthk", 0);
             get_ovsparameters();
         },
         "ERROR: the band slice select 'ovs' has no RF bandwidth (0 Hz): its "
         "calculation failed or did not run\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        r.prepare();
        EXPECT_EQ(abortMessage(create_ovsbands), r.message);
    }
    // A later element whose first never ran: what its records would be reused from is not
    // known, so the gated blocks design them.
    again();
    host::beginElement(2);
    EXPECT_EQ(abortMessage(create_ovsbands), "(no abort)");
    EXPECT_GT(sat_grad.rfBandwidth, 0.0);
}

TEST_F(OvsTest, TracesInEveryBuild)
{
    const Build builds[] = {Build::Acquisition, Build::Display, Build::Timing};
    for (Build b : builds) {
        SCOPED_TRACE(static_cast<int>(b));
        again();
        BuildScope scope(b);
        create_ovsbands();
        EXPECT_EQ(output().text(), sformat("satpos1 is %f \ntrue is %f \n", satpos[0],
                                           0.5 * (vox1_grad.thickness + ovsthk)));
        EXPECT_EQ(output().text(), "satpos1 is 2.700000 \ntrue is 15.000000 \n");
    }
}

TEST_F(OvsTest, BandsPlayInTheVoxelFrame)
{
    create_ovsbands();
    host::clearLog();
    ovsbands();
    const auto issued = issuedStatements();
    std::string expected = "offsets shapelist rotate power delay";
    for (int s = 0; s < 6; ++s) expected += " powerF gradient delay listpulse delay gradient";
    EXPECT_EQ(kinds(issued), expected);
    // The rotation into the voxel frame is a host call, never undone here.
    EXPECT_EQ(hostCalls("set_rotation_matrix"),
              std::vector<std::string>{"set_rotation_matrix(10, 20, 30)"});
    // The band gradient holds the pulse with its gates on its plateau, so the module lasts its
    // 4 us pad and six bands of their gradient and crusher.
    EXPECT_NEAR(sat_grad.rfDelayFront + host::rof1 + sat_grad.rfDuration + host::rof2 +
                    sat_grad.rfDelayBack,
                sat_grad.duration, kExact);
    EXPECT_NEAR(ovsTime, 4e-6 + 6 * (sat_grad.duration + satcrush_grad.duration), kExact);
    EXPECT_NEAR(replay(issued), ovsTime, kExact);
}

TEST_F(OvsTest, NoMoreThanSixBandsArePlayed)
{
    create_ovsbands();
    nsat = 9;
    host::clearLog();
    ovsbands();
    EXPECT_EQ(hostCalls("gen_shapedpulselist").size(), 6u);
    EXPECT_EQ(host::callLog().front().args[3], "6");  // the count of the offset list
}

}  // namespace
}  // namespace orv::test
