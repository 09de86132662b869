// Saturation bands: the slice-thickness identity of every band, the host's offsets at the band
// positions, the issued time line against satTime, the rotations of the three builds, the duty
// cycle, the gate and the array checks.
#include <cmath>
#include <string>
#include <vector>

#include "module_support.h"
#include "modules/dutycycle.h"
#include "modules/satbands.h"

namespace orv::test {
namespace {

class SatBandsTest : public ModuleTest {
protected:
    // Three bands of 10, 20 and 15 mm, each in its own frame.
    void prepare() override
    {
        sat = "y";
        setBands({10, 20, 15}, {1.0, -2.0, 0.5}, {0, 90, 30}, {0, 0, 45}, {0, 90, 60});
        host::setParameter("flipsat", 90);
        host::beginElement(1);
    }
    static void setBands(std::vector<double> thk, std::vector<double> pos, std::vector<double> psi,
                         std::vector<double> phi, std::vector<double> theta)
    {
        nsat = static_cast<int>(thk.size());
        host::setParameter("satthk", std::move(thk));
        host::setParameter("satpos", std::move(pos));
        host::setParameter("spsi", std::move(psi));
        host::setParameter("sphi", std::move(phi));
        host::setParameter("stheta", std::move(theta));
        host::beginElement(1);
    }
};

TEST_F(SatBandsTest, SwitchedOffNothingIsBuiltOrPlayed)
{
    sat = "n";
    satTime = 0.25;
    create_satbands();
    EXPECT_EQ(satTime, 0.25);
    EXPECT_EQ(satamp[0], 0.0);
    EXPECT_TRUE(sat_grad.name.empty());
    EXPECT_TRUE(host::callLog().empty());
    satbands();
    EXPECT_TRUE(host::callLog().empty());
}

TEST_F(SatBandsTest, EveryBandCarriesTheRfBandwidthOverItsThickness)
{
    ASSERT_EQ(abortMessage(create_satbands), "(no abort)");
    EXPECT_EQ(nsat, 3);
    EXPECT_EQ(sat_grad.thickness, 10.0);  // the thinnest band
    EXPECT_EQ(sat_grad.name, "gsat1");
    EXPECT_EQ(satcrush_grad.name, "satcrush1");
    ASSERT_GT(sat_grad.rfBandwidth, 0.0);
    // gamma * amplitude * thickness: the pulse's bandwidth over each band.
    for (int i = 0; i < nsat; ++i)
        EXPECT_NEAR(kPrepGamma * satamp[i] * satthk[i] / 10.0, sat_grad.rfBandwidth, kIdentity)
            << i;
    EXPECT_EQ(satamp[0], sat_grad.amp);
    EXPECT_DOUBLE_EQ(satamp[1], sat_grad.amp / 2);
    EXPECT_EQ(writtenBack("satpwr").size(), 1u);
    EXPECT_EQ(writtenBack("satpwrf").back(), sat_rf.powerFine);

    // The host's offsets put each band at its position: gamma * amplitude * position.
    host::clearLog();
    satbands();
    const auto& lists = host::callLog();
    ASSERT_EQ(lists[1].call, "gen_shapelist_init");
    const std::vector<double> offsets = loggedNumbers(lists[1].args[2]);
    ASSERT_EQ(offsets.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(offsets[i], kPrepGamma * satamp[i] * satpos[i], kIdentity) << i;
}

TEST_F(SatBandsTest, TimeLineAgainstTheModuleDuration)
{
    // Each band's pulse starts after the ramp, so its gates lengthen the band: satTime counts
    // them, and the 4 us pad the bands open with.
    struct Row {
        double rof1, rof2;
        std::vector<double> thk;
    };
    const Row rows[] = {{4e-6, 6e-6, {10}}, {4e-6, 6e-6, {10, 20, 15}}, {1e-5, 2e-5, {10, 20, 15}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rof1 << " " << r.rof2 << " " << r.thk.size());
        again();
        const int n = static_cast<int>(r.thk.size());
        setBands(r.thk, std::vector<double>(n, 0.5), std::vector<double>(n, 0),
                 std::vector<double>(n, 0), std::vector<double>(n, 0));
        setParam("rof1", r.rof1);
        setParam("rof2", r.rof2);
        ASSERT_EQ(abortMessage(create_satbands), "(no abort)");
        EXPECT_NEAR(satTime,
                    4e-6 + n * (sat_grad.duration + r.rof1 + r.rof2 + satcrush_grad.duration),
                    kExact);
        // The band gradient: its two ramps around the pulse.
        EXPECT_NEAR(2 * sat_grad.tramp + sat_grad.rfDuration, sat_grad.duration, kExact);
        host::clearLog();
        satbands();
        EXPECT_NEAR(replay(issuedStatements()), satTime, kExact);
    }
}

TEST_F(SatBandsTest, RotationsAndStatementOrderOfTheThreeBuilds)
{
    const ThreeBuilds builds = recordThreeBuilds([] {
        create_satbands();
        host::clearLog();
        satbands();
        // Into each band's frame with a host call in every build; back to the imaging frame
        // with the rotation statement (a host call in the acquisition build only).
        const std::vector<std::string> rotations = hostCalls("set_rotation_matrix");
        const std::vector<std::string> bandFrames = {"set_rotation_matrix(0, 0, 0)",
                                                     "set_rotation_matrix(90, 0, 90)",
                                                     "set_rotation_matrix(30, 45, 60)"};
        if (currentBuild() != Build::Acquisition) {
            EXPECT_EQ(rotations, bandFrames);
            return;
        }
        ASSERT_EQ(rotations.size(), 6u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rotations[2 * i], bandFrames[i]);
            EXPECT_EQ(rotations[2 * i + 1], "set_rotation_matrix(0, 0, 0)");
        }
    });
    std::vector<std::string> expected = {"12", "shapelist", "60", "61", "10"};
    for (int i = 0; i < 3; ++i)
        for (const char* c : {"120", "31", "10", "listpulse", "10", "120", "31"})
            expected.push_back(c);
    for (const auto& codes : builds.codes) EXPECT_EQ(codes, expected);
    expectGolden(ORV_GOLDEN_DIR "/satbands_builds.txt", builds.text);
}

TEST_F(SatBandsTest, DutyCycleCountsEachBandInItsFrame)
{
    for (const char* duty : {"y", "n"}) {
        SCOPED_TRACE(duty);
        again();
        checkduty = duty;
        init_duty_cycle();
        create_satbands();
        // Rotations keep the sum of squares over the axes: each band adds its scaled slice
        // gradient, each crusher three times its own.
        auto own = [](const std::vector<double>& samples, double scale) {
            double s = 0;
            for (double g : samples) s += std::pow(scale * g * 300.0 / kPrepGmax, 2) * 4e-6;
            return s;
        };
        double expected = 0;
        for (int i = 0; i < nsat; ++i)
            expected += own(sat_grad.dataPoints, satamp[i] / sat_grad.amp) +
                        3 * own(satcrush_grad.dataPoints, 1.0);
        ASSERT_GT(expected, 0.0);
        const double sum = msCurrents[0] + msCurrents[1] + msCurrents[2];
        EXPECT_NEAR(sum, duty[0] == 'y' ? expected : 0.0, kRounding * expected);
    }
}

TEST_F(SatBandsTest, ALaterElementPlaysTheFirstElementsDesignOnlyWhileItsValuesAreTheFirsts)
{
    // An array of te alone: element 2 designs nothing and plays element 1's bands.
    host::setParameter("te", std::vector<double>{0.05, 0.06});
    host::setTextParameter("array", "te");
    host::beginElement(1);
    create_satbands();
    const double amp1 = satamp[1], time = satTime;
    const std::string name = sat_grad.name;
    host::beginElement(2);
    host::clearLog();
    create_satbands();
    EXPECT_TRUE(host::callLog().empty());
    EXPECT_EQ(satamp[1], amp1);
    EXPECT_EQ(satTime, time);
    satbands();
    EXPECT_EQ(hostCalls("gen_shapedpulselist").size(), 3u);
    EXPECT_EQ(hostCalls("phase_encode3_oblshapedgradient")[0].rfind(
                  "phase_encode3_oblshapedgradient(\"" + name + "\"", 0),
              0u);
    // Element 3 with other thicknesses: the bands are designed for them.
    host::setParameter("satthk", std::vector<double>{5, 5, 5});
    host::beginElement(3);
    create_satbands();
    EXPECT_EQ(sat_grad.thickness, 5.0);
    EXPECT_EQ(satamp[1], satamp[0]);
}

// The mismatch message names no array: a warning before it names each and its size, so that a
// set that lacks the angles (as default.par does) is told which.
TEST_F(SatBandsTest, BandArraysOfDifferentLengthsEndTheRun)
{
    const char* arrays[] = {"satpos", "spsi", "sphi", "stheta"};
    for (const std::size_t size : {std::size_t{4}, std::size_t{0}}) {
        for (const char* name : arrays) {
            SCOPED_TRACE(std::string(name) + " of " + std::to_string(size));
            again();
            host::setParameter(name, std::vector<double>(size, 1.0));
            host::beginElement(1);
            host::clearLog();
            EXPECT_EQ(abortMessage(create_satbands),
                      "ERROR create_satbands: Mismatch in array size of satband parameters.\n");
            std::string sizes;
            for (const char* array : {"satthk", "satpos", "spsi", "sphi", "stheta"})
                sizes += std::string(sizes.empty() ? "" : ", ") + array + " " +
                         std::to_string(array == std::string(name) ? size : 3);
            EXPECT_EQ(host::messages(),
                      (std::vector<std::string>{
                          "warn_message: create_satbands: each band array must hold as many "
                          "values as satthk, one per band: " +
                              sizes,
                          "abort_message: ERROR create_satbands: Mismatch in array size of "
                          "satband parameters.\n"}));
        }
    }
    // More than the six bands the arrays hold: the frame's own message.
    again();
    host::setParameter("satthk", std::vector<double>(7, 10.0));
    host::beginElement(1);
    EXPECT_EQ(abortMessage(create_satbands),
              "Number of satbands [7] exceeds maximum allowed number [6].\n");
}

}  // namespace
}  // namespace orv::test
