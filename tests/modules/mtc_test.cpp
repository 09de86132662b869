// Magnetisation transfer and fat saturation: the issued time line equals the module's duration,
// the write-backs, the crusher's duty-cycle contribution on all three axes, the switch that
// leaves everything as it was, and the records of the three builds (golden files).
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "modules/dutycycle.h"
#include "modules/mtc.h"
#include "prep_fixture.h"

namespace orv::test {
namespace {

// One of the twins, as the tests see it.
struct Module {
    const char* name;
    void (*create)();
    void (*issue)();
    void (*switchOff)();
    RfPulse& rf;
    GenericGradient& crusher;
    double& time;
    const char *crusherName, *coarse, *fine, *amp, *duration;
    double offset;  // Hz, as the fixture sets it
};

// clang-format off
const Module kModules[] = {
    {.name = "MT", .create = create_mtc, .issue = mtc,
     .switchOff = [] { host::setTextParameter("mt", "n"); host::beginElement(1); }, .rf = mt_rf,
     .crusher = mtcrush_grad, .time = mtTime, .crusherName = "mtcrush1", .coarse = "tpwrmt",
     .fine = "tpwrmtf", .amp = "gcrushmt", .duration = "tcrushmt", .offset = 2000},
    {.name = "fat saturation", .create = create_fatsat, .issue = fatsat,
     .switchOff = [] { fsat = "n"; }, .rf = fsat_rf, .crusher = fsatcrush_grad, .time = fsatTime,
     .crusherName = "fsatcrush1", .coarse = "tpwrfsat", .fine = "tpwrfsatf", .amp = "gcrushfs",
     .duration = "tcrushfs", .offset = -1000},
};
// clang-format on

class OffsetPulseTest : public PrepTest {};

TEST_F(OffsetPulseTest, IssuedTimeLineIsTheModuleDuration)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        restart();
        ASSERT_EQ(abortMessage(m.create), "(no abort)");
        EXPECT_EQ(m.crusher.name, m.crusherName);
        EXPECT_DOUBLE_EQ(m.time, m.crusher.duration + m.rf.rfDuration + host::rof1 + host::rof2);
        // Crusher and pulse powers go back to their parameters on the first element (with ten
        // decimals).
        const std::pair<const char*, double> backs[] = {{m.amp, m.crusher.amp},
                                                        {m.duration, m.crusher.duration},
                                                        {m.coarse, m.rf.powerCoarse},
                                                        {m.fine, m.rf.powerFine}};
        for (const auto& [name, value] : backs) {
            const auto written = writtenBack(name);
            ASSERT_EQ(written.size(), 1u) << name;
            EXPECT_NEAR(written[0], value, kWriteBack) << name;
        }
        host::clearLog();
        m.issue();
        const auto issued = issuedStatements();
        EXPECT_EQ(kinds(issued), "power powerF pulse gradient");
        EXPECT_NEAR(replay(issued), m.time, kExact);
        // The pulse plays at the module's offset with phase zero; the crusher on all three axes.
        const auto& pulse = host::callLog()[2].args;
        EXPECT_EQ(pulse[2], std::to_string(host::zero));
        EXPECT_EQ(std::strtod(pulse[5].c_str(), nullptr), m.offset);
        const auto& crusher = host::callLog()[3].args;
        for (int axis = 4; axis <= 6; ++axis)
            EXPECT_EQ(std::strtod(crusher[axis].c_str(), nullptr), m.crusher.amp);
    }
}

TEST_F(OffsetPulseTest, TimingBuildTimesThePulseWithoutItsOffset)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        restart();
        BuildScope timing(Build::Timing);
        m.create();
        host::clearLog();
        m.issue();
        ASSERT_EQ(host::callLog().size(), 4u);
        const auto& pulse = host::callLog()[2].args;
        const std::vector<std::string> head = {"48", "0", "0", "3", "0", "0", "0", "0"};
        ASSERT_EQ(pulse.size(), 11u);
        EXPECT_EQ(std::vector<std::string>(pulse.begin(), pulse.begin() + 8), head);
        EXPECT_EQ(std::strtod(pulse[8].c_str(), nullptr), m.rf.rfDuration);
        EXPECT_EQ(std::strtod(pulse[9].c_str(), nullptr), host::rof1);
        EXPECT_EQ(std::strtod(pulse[10].c_str(), nullptr), host::rof2);
        EXPECT_NEAR(replay(issuedStatements()), m.time, kExact);
    }
}

TEST_F(OffsetPulseTest, SwitchedOffNothingChanges)
{
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.name);
        restart();
        m.switchOff();
        m.time = 0.125;
        checkduty = "y";
        init_duty_cycle();
        m.create();
        EXPECT_EQ(m.time, 0.125);
        EXPECT_TRUE(m.rf.pulseName.empty());
        EXPECT_TRUE(m.crusher.name.empty());
        EXPECT_TRUE(host::callLog().empty());
        for (double ms : msCurrents) EXPECT_EQ(ms, 0.0);
        m.issue();
        EXPECT_TRUE(host::callLog().empty());
    }
}

TEST_F(OffsetPulseTest, CrusherCountsOnAllThreeAxesWithCheckduty)
{
    for (const Module& m : kModules) {
        for (const char* duty : {"y", "n"}) {
            SCOPED_TRACE(testing::Message() << m.name << ", checkduty " << duty);
            restart();
            checkduty = duty;
            init_duty_cycle();  // psi, phi, theta 0
            m.create();
            // Three times the crusher's own sum, spread over the axes: each sample counts 4e-6 s.
            double own = 0;
            for (double g : m.crusher.dataPoints) own += std::pow(g * 300.0 / kPrepGmax, 2) * 4e-6;
            ASSERT_GT(own, 0.0);
            const double sum = msCurrents[0] + msCurrents[1] + msCurrents[2];
            EXPECT_NEAR(sum, duty[0] == 'y' ? 3 * own : 0.0, kRounding * own);
            EXPECT_EQ(msCurrents[0], msCurrents[1]);
        }
    }
}

TEST_F(OffsetPulseTest, RecordsOfTheThreeBuilds)
{
    // The same statements in the same order, with the same durations, in every build.
    std::string text;
    std::vector<std::vector<Issued>> issued;
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        restart();
        BuildScope scope(b);
        create_mtc();
        create_fatsat();
        host::clearLog();
        mtc();
        fatsat();
        issued.push_back(issuedStatements());
        text += statementText();
    }
    EXPECT_EQ(kinds(issued[0]), "power powerF pulse gradient power powerF pulse gradient");
    EXPECT_TRUE(issued[1] == issued[0]);
    EXPECT_TRUE(issued[2] == issued[0]);
    expectGolden(ORV_GOLDEN_DIR "/mtc_fatsat_builds.txt", text);
}

}  // namespace
}  // namespace orv::test
