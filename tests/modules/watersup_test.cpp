// Water suppression: the VAPOR time line (pulse spacings and the module's duration read back from
// the issued statements), outer-volume modules fitted into its delays, the forced calibration,
// WET, DRY and single CHESS, the checks that end the run, and the statement order and design
// traces of the three builds (golden files).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/ovs.h"
#include "modules/watersup.h"
#include "prep_fixture.h"

namespace orv::test {
namespace {

// The module's time, a sum of a dozen delays of up to a second, against the statements it plays.
constexpr double kModuleTime = 1e-14;

class WaterSuppressionTest : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        get_wsparameters();
    }
    void again()
    {
        restart();
        get_wsparameters();
    }
    // The module's own statements and their time line.
    static std::vector<Issued> issue()
    {
        host::clearLog();
        watersuppress();
        return issuedStatements();
    }
    static std::vector<double> spacings(const std::vector<double>& starts)
    {
        std::vector<double> out;
        for (std::size_t i = 1; i < starts.size(); ++i) out.push_back(starts[i] - starts[i - 1]);
        return out;
    }
    // One pulse with its gates and crusher.
    static double perPulse()
    {
        return ws_rf.rfDuration + host::rof1 + host::rof2 + wscrush_grad.duration;
    }
};

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected,
                double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

const std::vector<double> kVaporSpacings = {0.15, 0.08, 0.16, 0.08, 0.1, 0.04};

TEST_F(WaterSuppressionTest, ParametersAndTheSchemeCheck)
{
    EXPECT_EQ(wss, "vapor");
    EXPECT_EQ(gcrushws, 1.0);
    EXPECT_EQ(tcrushws, 0.002);
    EXPECT_EQ(ws_delay, 0.01);
    EXPECT_EQ(wsflipf, 1.0);
    EXPECT_EQ(wsflipf_last, 1.0);
    EXPECT_EQ(wsrf, "y");
    EXPECT_EQ(restol, 0.0);
    EXPECT_TRUE(messages("warn_message").empty());
    // Only the last pulse's power factor warns when missing.
    loadHostParameters("wss \"dry\"\n");
    get_wsparameters();
    EXPECT_EQ(messages("warn_message"),
              std::vector<std::string>{"Parameter 'wsflipf_last' does not exist"});
    EXPECT_EQ(wss, "dry");
    EXPECT_EQ(wsrf, "");
    loadHostParameters(kPrepParameters);
    // The scheme must match exactly; the ws switch is not looked at.
    setText("ws", "n");
    for (const char* scheme : {"VAPOR", "vapor ", "", "wet2"}) {
        SCOPED_TRACE(scheme);
        setText("wss", scheme);
        get_wsparameters();
        EXPECT_EQ(abortMessage(create_watersuppress),
                  sformat("wss (water suppression scheme) must be vapor, wet, dry or 1chess (%s)",
                          scheme));
    }
    setText("wss", "vapor");
    get_wsparameters();
    create_watersuppress();
    EXPECT_EQ(nwsp, 7);
}

TEST_F(WaterSuppressionTest, VaporPulsesLieAtTheirFixedSpacings)
{
    // Pulse widths for which one pulse with gates and crusher takes 0.02 s, 0.02203 s and
    // 0.00703 s.
    for (double pw : {0.01797, 0.02, 0.005}) {
        SCOPED_TRACE(pw);
        again();
        pws = pw;
        ASSERT_EQ(abortMessage(create_watersuppress), "(no abort)");
        const double d = perPulse();
        EXPECT_EQ(wsduration, d);
        const double last = 0.035 - d + host::rof1 + 0.5 * ws_rf.rfDuration + host::d1;
        expectNear({wsdel, wsdel + 7},
                   {0.15 - d, 0.08 - d, 0.16 - d, 0.08 - d, 0.1 - d, 0.04 - d, last}, 1e-15);
        if (pw == 0.01797)
            expectNear({wsdel, wsdel + 6}, {0.13, 0.06, 0.14, 0.06, 0.08, 0.02}, 1e-15);
        // The fixed spacings and the end after the seventh pulse, and the pad the train opens
        // with.
        const double total = 4e-6 + 0.645 + host::rof1 + 0.5 * ws_rf.rfDuration + host::d1;
        EXPECT_NEAR(wsTime, total, kModuleTime);

        std::vector<double> starts;
        const double played = replay(issue(), &starts);
        ASSERT_EQ(starts.size(), 7u);
        expectNear(spacings(starts), kVaporSpacings, kModuleTime);
        // The statements last what the module says.
        EXPECT_NEAR(played, wsTime, kModuleTime);
        EXPECT_NEAR(played - starts[6], 0.035 + host::rof1 + 0.5 * ws_rf.rfDuration + host::d1,
                    kModuleTime);
    }
}

TEST_F(WaterSuppressionTest, VaporDesign)
{
    create_watersuppress();
    const double p = ws_rf.powerFine;
    expectNear({wsfpwr, wsfpwr + 7},
               {p / 1.86, p / 1.86, 1.78 * p / 1.86, p / 1.86, 1.78 * p / 1.86, 1.04 * p / 1.86, p},
               1e-12);
    // Crushers of the one amplitude along y, x, z, y, x, z, y.
    const double axes[7][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0},
                               {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(wsgspoilamp[i], wscrush_grad.amp) << i;
        EXPECT_EQ(kx[i], axes[i][0]);
        EXPECT_EQ(ky[i], axes[i][1]);
        EXPECT_EQ(kz[i], axes[i][2]);
    }
    EXPECT_EQ(wscrush_grad.name, "wscrush1");
    EXPECT_EQ(wscrush_grad.amp, gcrushws);
    EXPECT_EQ(ws_rf.pulseName, "gauss");
    EXPECT_EQ(ws_rf.flip, flipws * 1.86);
    EXPECT_EQ(ws_rf.flipMult, wsflipf);
    EXPECT_EQ(global_ovs, 1.0);
    EXPECT_EQ(output().text(), sformat("ovsTime is %f \nwsdel3 is %f \nwsdel6 is %f \n"
                                       "wsdel2 is %f \nwsdel5 is %f \n",
                                       0.0, wsdel[3], wsdel[6], wsdel[2], wsdel[5]));
    // The crusher's values stay where they are.
    EXPECT_TRUE(writtenBack("gcrushws").empty());
    EXPECT_EQ(writtenBack("wstpwrf"), std::vector<double>{p});
}

TEST_F(WaterSuppressionTest, WithoutPulsesEachIsADelayOfItsWidth)
{
    create_watersuppress();
    const double withPulses = wsTime;
    setText("wsrf", "n");
    get_wsparameters();
    create_watersuppress();
    const auto issued = issue();
    std::string expected = "delay";
    for (int i = 0; i < 7; ++i) expected += " power powerF delay gradient delay";
    EXPECT_EQ(kinds(issued), expected);
    for (std::size_t i = 3; i < issued.size(); i += 5) EXPECT_EQ(issued[i].time, ws_rf.rfDuration);
    // The pulses' gates are not played: the module is that much shorter.
    EXPECT_NEAR(replay(issued), wsTime, kModuleTime);
    EXPECT_NEAR(wsTime, withPulses - 7 * (host::rof1 + host::rof2), kModuleTime);
}

TEST_F(WaterSuppressionTest, OuterVolumeGoesIntoTheDelaysThatHoldIt)
{
    struct Row {
        double ovsTime;
        std::vector<int> fitted;  // pulses after whose delay a module plays
    };
    const Row rows[] = {
        {0.05, {2, 3, 4}},
        {0.07, {2, 4}},
        {0.14, {2}},
        {0.2, {}},
    };
    pws = 0.01797;  // D = 0.02: delays 0.13, 0.06, 0.14, 0.06, 0.08, 0.02
    setText("ovs", "y");
    get_ovsparameters();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ovsTime);
        ovsTime = 0;
        create_watersuppress();
        double plain[7];
        std::copy(wsdel, wsdel + 7, plain);
        ovsTime = r.ovsTime;
        create_watersuppress();
        for (int i = 0; i < 7; ++i) {
            const bool fitted = std::find(r.fitted.begin(), r.fitted.end(), i) != r.fitted.end();
            EXPECT_EQ(vapor_ovs[i], fitted ? 1.0 : 0.0) << i;
            EXPECT_NEAR(wsdel[i], plain[i] - (fitted ? r.ovsTime : 0.0), kExact) << i;
        }
        EXPECT_EQ(global_ovs, r.fitted.empty() ? 1.0 : 0.0);
    }
    // D = 0.02 s and modules of 0.05 s: all three delays take one.
    ovsTime = 0.05;
    create_watersuppress();
    expectNear({wsdel + 2, wsdel + 5}, {0.09, 0.01, 0.03}, 1e-15);
}

TEST_F(WaterSuppressionTest, FittedOuterVolumeKeepsTheSpacingsAndTheModuleTime)
{
    create_watersuppress();
    const double unfitted = wsTime;
    setText("ovs", "y");
    get_ovsparameters();
    vox1_grad.thickness = vox2_grad.thickness = vox3_grad.thickness = 20;
    vox1_grad.rfBandwidth = vox2_grad.rfBandwidth = vox3_grad.rfBandwidth = 2000;
    create_ovsbands();
    create_watersuppress();
    ASSERT_GT(ovsTime, 0.0);
    ASSERT_EQ(global_ovs, 0.0);
    std::vector<double> starts;
    const double played = replay(issue(), &starts);
    ASSERT_EQ(starts.size(), 7u);
    // Each fitted module lasts ovsTime, its pad included: the delay it sits in is that much
    // shorter.
    expectNear(spacings(starts), kVaporSpacings, kModuleTime);
    EXPECT_NEAR(played, wsTime, kModuleTime);
    EXPECT_NEAR(wsTime, unfitted, kModuleTime);
    EXPECT_EQ(hostCalls("gen_shapedpulselist").size(), 18u);
}

TEST_F(WaterSuppressionTest, VaporAlwaysCalibratesItsPulse)
{
    // With orvpower 1 the other schemes take the parameter's powers and write nothing back;
    // VAPOR calibrates and writes back, and orvpower is given back.
    orvpower = 1;
    setText("wss", "wet");
    get_wsparameters();
    create_watersuppress();
    EXPECT_EQ(ws_rf.powerCoarse, 30);
    EXPECT_EQ(ws_rf.powerFine, 3000);
    EXPECT_TRUE(writtenBack("wstpwr").empty());

    again();
    orvpower = 1;
    create_watersuppress();
    EXPECT_EQ(orvpower, 1);
    EXPECT_NE(ws_rf.powerFine, 3000);
    EXPECT_EQ(writtenBack("wstpwr"), std::vector<double>{ws_rf.powerCoarse});
    EXPECT_EQ(writtenBack("wstpwrf"), std::vector<double>{ws_rf.powerFine});

    // A calibration that ends the run still gives orvpower back.
    again();
    orvpower = 1;
    orvabort = 0;
    std::filesystem::remove(systemDir() / "pulsecal");
    EXPECT_EQ(abortMessage(create_watersuppress), "ERROR: Can't find a pulsecal file");
    EXPECT_EQ(orvpower, 1);
}

TEST_F(WaterSuppressionTest, LaterElementsKeepTheRecordsOnlyWhileTheirValuesAreTheFirsts)
{
    host::setParameter("te", std::vector<double>{0.05, 0.06});
    host::setTextParameter("array", "te");
    host::beginElement(1);
    create_watersuppress();
    const RfPulse pulse = ws_rf;
    const std::string crusher = wscrush_grad.name;
    const double coarse = ws_rf.powerCoarse, time = wsTime;
    // Element 2 differs in te alone: the gated blocks keep the first element's records and
    // write nothing back again.
    host::beginElement(2);
    host::clearLog();
    create_watersuppress();
    EXPECT_EQ(ws_rf.pulseName, pulse.pulseName);
    EXPECT_EQ(ws_rf.rfDuration, pulse.rfDuration);
    EXPECT_EQ(ws_rf.powerCoarse, coarse);
    EXPECT_EQ(wscrush_grad.name, crusher);
    EXPECT_EQ(wsTime, time);
    EXPECT_TRUE(hostCalls("putCmd").empty());
    // Another pulse width and d1: the pulse is designed for them and the delays follow d1.
    host::setParameter("d1", 0.75);
    pws = 0.01;
    host::beginElement(2);
    host::clearLog();
    create_watersuppress();
    EXPECT_EQ(ws_rf.rfDuration, 0.01);
    EXPECT_NE(ws_rf.powerCoarse, coarse);
    EXPECT_NEAR(wsdel[6], 0.035 - perPulse() + host::rof1 + 0.5 * ws_rf.rfDuration + 0.75, kExact);
    EXPECT_NEAR(wsTime, 4e-6 + 0.645 + host::rof1 + 0.5 * ws_rf.rfDuration + 0.75, kModuleTime);
}

TEST_F(WaterSuppressionTest, VaporWithTooLongAPulseEndsTheRun)
{
    pws = 0.04297;  // D = 0.045: the sixth delay would be -0.005
    EXPECT_EQ(abortMessage(create_watersuppress),
              "Water suppression pulse (pws) or gradient crusher duration "
              "(tcrushws) too long for VAPOR");
}

TEST_F(WaterSuppressionTest, WetDryAndSingleChess)
{
    struct Row {
        const char* scheme;
        int pulses;
        double flip;                 // times flipws
        std::vector<double> amps;    // times the crusher amplitude
        std::vector<double> powers;  // times P, the last times wsflipf_last as well
    };
    // clang-format off
    const Row rows[] = {
        {.scheme = "wet", .pulses = 4, .flip = 161 / 69.3, .amps = {1, 0.5, 0.25, 0.125},
         .powers = {81.4 / 161, 101.4 / 161, 69.3 / 161, 1}},
        {.scheme = "dry", .pulses = 3, .flip = 1, .amps = {0.25, 0.5, 1}, .powers = {1, 1, 1}},
        {.scheme = "1chess", .pulses = 1, .flip = 1, .amps = {1}, .powers = {1}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scheme);
        again();
        setText("wss", r.scheme);
        setParam("d1", 1.0);
        setParam("wsflipf_last", 0.5);
        get_wsparameters();
        ASSERT_EQ(abortMessage(create_watersuppress), "(no abort)");
        ASSERT_EQ(nwsp, r.pulses);
        EXPECT_NEAR(ws_rf.flip, flipws * r.flip, kRounding);
        const double a = wscrush_grad.amp, p = ws_rf.powerFine;
        double delays = 0;
        for (int i = 0; i < r.pulses; ++i) {
            const bool lastPulse = i == r.pulses - 1;
            EXPECT_NEAR(wsgspoilamp[i], a * r.amps[i], kExact) << i;
            EXPECT_EQ(kx[i], 1.0);
            EXPECT_EQ(ky[i], 1.0);
            EXPECT_EQ(kz[i], 1.0);
            EXPECT_NEAR(wsfpwr[i], p * r.powers[i] * (lastPulse && r.pulses > 1 ? 0.5 : 1),
                        kIdentity);
            EXPECT_NEAR(wsdel[i], lastPulse ? 1.01 : 0.01, kExact) << i;
            delays += wsdel[i];
        }
        EXPECT_NEAR(wsTime, 4e-6 + r.pulses * perPulse() + delays, kModuleTime);
        EXPECT_EQ(output().text(), "");  // only VAPOR traces its design
        const auto issued = issue();
        EXPECT_NEAR(replay(issued), wsTime, kModuleTime);
        // The crusher plays on all three axes.
        for (const host::LogEntry& e : host::callLog()) {
            if (e.call != "phase_encode3_oblshapedgradient") continue;
            EXPECT_EQ(e.args[4], e.args[5]);
            EXPECT_EQ(e.args[4], e.args[6]);
        }
    }
}

TEST_F(WaterSuppressionTest, NegativeDelaysEndTheRun)
{
    struct Row {
        const char* scheme;
        double wsDelay, d1;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {.scheme = "wet", .wsDelay = -0.001, .d1 = 0.5,
         .message = "ERROR: Water suppression delay (ws_delay = -0.001 s) is negative for wet\n"},
        {.scheme = "dry", .wsDelay = 0.01, .d1 = -0.02,
         .message = "ERROR: Water suppression delay after the last pulse (ws_delay + d1 = -0.01 s) "
                    "is negative for dry\n"},
        {.scheme = "1chess", .wsDelay = 0.01, .d1 = -0.02,
         .message = "ERROR: Water suppression delay after the last pulse (ws_delay + d1 = -0.01 s) "
                    "is negative for 1chess\n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scheme);
        again();
        setText("wss", r.scheme);
        setParam("ws_delay", r.wsDelay);
        setParam("d1", r.d1);
        get_wsparameters();
        EXPECT_EQ(abortMessage(create_watersuppress), r.message);
    }
    // A delay of 0 is played.
    again();
    setText("wss", "1chess");
    setParam("ws_delay", 0.0);
    setParam("d1", 0.0);
    get_wsparameters();
    create_watersuppress();
    EXPECT_EQ(wsdel[0], 0.0);
}

TEST_F(WaterSuppressionTest, FinePowersOffTheScaleAreRefused)
{
    struct Row {
        const char* scheme;
        int orvpower;
        double wstpwrf, last;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {.scheme = "wet", .orvpower = 1, .wstpwrf = 5000, .last = 1,
         .message = "ERROR: create_watersuppress: fine power wsfpwr[3] = 5000 is outside 0 to "
                    "4095"},
        {.scheme = "dry", .orvpower = 1, .wstpwrf = -10, .last = 1,
         .message = "ERROR: create_watersuppress: fine power wsfpwr[0] = -10 is outside 0 to 4095"},
        {.scheme = "1chess", .orvpower = 1, .wstpwrf = 4095, .last = 1, .message = ""},
        {.scheme = "vapor", .orvpower = 0, .wstpwrf = 0, .last = 1e6,
         .message = "ERROR: create_watersuppress: fine power wsfpwr[6] = "},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.scheme);
        again();
        orvpower = r.orvpower;
        setText("wss", r.scheme);
        setParam("wstpwrf", r.wstpwrf);
        setParam("wsflipf_last", r.last);
        get_wsparameters();
        const std::string message = abortMessage(create_watersuppress);
        if (*r.message) {
            EXPECT_EQ(message.rfind(r.message, 0), 0u) << message;
        } else {
            EXPECT_EQ(message, "(no abort)");
        }
    }
}

// The design and the issued stream of one case in one build: traces and records.
struct BuildRun {
    std::string traces;
    std::vector<Issued> issued;
    std::string statements;
};

class WaterSuppressionBuildsTest : public WaterSuppressionTest {
protected:
    BuildRun run(Build b, const char* scheme)
    {
        again();
        setText("wss", scheme);
        setText("ovs", "y");
        get_wsparameters();
        get_ovsparameters();
        vox1_grad.thickness = vox2_grad.thickness = vox3_grad.thickness = 20;
        vox1_grad.rfBandwidth = vox2_grad.rfBandwidth = vox3_grad.rfBandwidth = 2000;
        BuildScope scope(b);
        create_ovsbands();
        create_watersuppress();
        host::clearLog();
        watersuppress();
        return {output().text(), issuedStatements(), statementText()};
    }
};

TEST_F(WaterSuppressionBuildsTest, SameStatementsInTheSameOrderInEveryBuild)
{
    for (const char* scheme : {"vapor", "wet"}) {
        SCOPED_TRACE(scheme);
        const BuildRun acquisition = run(Build::Acquisition, scheme);
        const BuildRun display = run(Build::Display, scheme);
        const BuildRun timing = run(Build::Timing, scheme);
        EXPECT_EQ(kinds(display.issued), kinds(acquisition.issued));
        EXPECT_EQ(kinds(timing.issued), kinds(acquisition.issued));
        EXPECT_TRUE(display.issued == acquisition.issued);
        EXPECT_TRUE(timing.issued == acquisition.issued);
        EXPECT_EQ(replay(timing.issued), replay(acquisition.issued));
        // The design traces are the same in every build.
        EXPECT_EQ(display.traces, acquisition.traces);
        EXPECT_EQ(timing.traces, acquisition.traces);
        if (std::string(scheme) == "vapor") {
            expectGolden(ORV_GOLDEN_DIR "/vapor_ovs_acquisition.txt",
                         acquisition.traces + acquisition.statements);
            expectGolden(ORV_GOLDEN_DIR "/vapor_ovs_display.txt",
                         display.traces + display.statements);
            expectGolden(ORV_GOLDEN_DIR "/vapor_ovs_timing.txt", timing.traces + timing.statements);
        }
    }
}

}  // namespace
}  // namespace orv::test
