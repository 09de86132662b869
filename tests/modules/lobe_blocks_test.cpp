// Readout, phase-encode, dephase and generic building blocks: the unit rules at their
// interface, the readout's bandwidth identity and smallest field of view, the balanced moments,
// the calculation each block chooses, and the profile switch.
#include <algorithm>
#include <cmath>
#include <functional>

#include "blocks_fixture.h"

namespace orv::test {
namespace {

// The "Function:" lines of the report blocks, in order.
std::vector<std::string> reportingFunctions(const std::string& output)
{
    // Keeps the word after the last space of each line that starts with "Function:"; a line with
    // no space keeps all of it, since npos + 1 wraps to 0.
    std::vector<std::string> names;
    for (const std::string& line : splitLines(output))
        if (line.rfind("Function:", 0) == 0)
            names.push_back(line.substr(line.find_last_of(' ') + 1));
    return names;
}

// Largest magnitude among the samples, 0 for an empty list; the zero-amplitude row uses it to see
// the one shape-file step left in the data points.
double peak(const std::vector<double>& samples)
{
    double p = 0;
    for (double v : samples) p = std::max(p, std::fabs(v));
    return p;
}

// One case of the unit rules, compared index by index with expected; rows that leave out warnings,
// codes or putCmds expect none of them.
struct UnitRow {
    const char* what;
    std::function<std::vector<double>()> run;  // the blocks, then what they left
    std::vector<double> expected;
    std::vector<std::string> warnings = {};
    std::vector<Err> codes = {};
    std::size_t putCmds = 0;
};

using LobeBlockTest = BlockTest;

// Each row runs the blocks in a lambda and returns the values to check, so one table holds
// readout, butterfly, phase and generic cases with their messages, engine codes and command
// counts.
TEST_F(LobeBlockTest, UnitRulesAtTheInterface)
{
    // clang-format off
    const UnitRow rows[] = {
        {.what = "np 129: 64 complex points over np/(2 sw), fov cm to mm",
         .run = [] {
             // np 129 gives 64 complex points by integer halving, acqTime 129 / (2 * 1e5) =
             // 6.45e-4 s, and the 25.6 cm field of view comes back as 256 mm.
             ReadoutGradient g;
             init_readout(g, "ro", 25.6, 129, 1e5);
             return std::vector<double>{double(g.numPointsFreq), g.acqTime, g.fov, g.maxGrad};
         },
         .expected = {64, 129 / (2 * 1e5), 256, kGmax}},
        {.what = "np 129, butterfly: (np * 0.5)/sw",
         .run = [] {
             ReadoutGradient g;
             // The butterfly time (129 * 0.5) / 1e5 is also 6.45e-4 s; the crusher amplitude 1.5
             // and duration 1e-3 reach both crushers with neither calculation flag set.
             init_readout_butterfly(g, "ro", 25.6, 129, 1e5, 1.5, 1e-3);
             return std::vector<double>{double(g.numPointsFreq), g.acqTime,
                                        double(g.enableButterfly), double(g.cr1calcFlag),
                                        double(g.cr2calcFlag), g.cr1amp, g.cr2amp,
                                        g.cr1TotalDuration, g.cr2TotalDuration};
         },
         .expected = {64, (129 * 0.5) / 1e5, 1, 0, 0, 1.5, 1.5, 1e-3, 1e-3}},
        {.what = "steps 64.9: 64 steps, shortest duration, gmax * glimpe",
         .run = [] {
             // glimpe scales maxGrad to 0.8 * kGmax; the 64.9 steps truncate to 64.
             glimpe = 0.8;
             GenericGradient g;
             init_phase(g, "pe", 25.6, 64.9);
             return std::vector<double>{double(g.steps), g.fov, double(g.calcFlag), g.maxGrad,
                                        double(g.type)};
         },
         .expected = {64, 256, SHORTEST_DURATION_FROM_MOMENT, 0.8 * kGmax, TYPE_PHASE}},
        {.what = "amplitude 0: computed at one shape-file step, reported as 0",
         .run = [] {
             GenericGradient g;
             // A zero amplitude is computed at the smallest shape step, kGmax / 32767, yet amp, m0
             // and the written-back gcrush all read 0, with 16 commands put.
             init_generic(g, "crush", 0.0, 1e-3); calc_generic(g, 0, "gcrush", "tcrush");
             return std::vector<double>{g.amp, g.m0, g.duration, peak(g.dataPoints),
                                        writtenBack("gcrush")[0], writtenBack("tcrush")[0]};
         },
         .expected = {0, 0, 1e-3, kGmax * (1.0 / 32767), 0, 1e-3}, .putCmds = 16},
        {.what = "amplitude 1e-12 is not exactly 0: computed as given",
         .run = [] {
             GenericGradient g;
             // Only an amplitude of exactly 0 takes the special path; 1e-12 yields a positive
             // moment and no error.
             init_generic(g, "crush", 1e-12, 1e-3); calc_generic(g, 0, "", "");
             return std::vector<double>{g.amp, double(g.m0 > 0), double(g.error)};
         },
         .expected = {1e-12, 1, 0}},
        {.what = "duration 0 with a duration name",
         .run = [] {
             GenericGradient g;
             init_generic(g, "crush", 1.0, 0.0); calc_generic(g, 0, "gcrushmt", "tcrushmt");
             return std::vector<double>{double(g.numPoints)};
         },
         .expected = {0}, .warnings = {"ERROR gradient crush: Duration (tcrushmt) is zero"}},
        {.what = "duration 0 without a duration name",
         .run = [] {
             GenericGradient g;
             // Without a duration name the message drops the parenthesised name.
             init_generic(g, "crush", 1.0, 0.0); calc_generic(g, 0, "gcrushmt", nullptr);
             return std::vector<double>{double(g.numPoints)};
         },
         .expected = {0}, .warnings = {"ERROR gradient crush: Duration is zero"}},
        {.what = "duration 1e-12 is not exactly 0: the engine judges it",
         .run = [] {
             GenericGradient g;
             // 1e-12 passes the zero-duration check, so no warning appears; the engine answers
             // with error 4, InvalidInput.
             init_generic(g, "crush", 1.0, 1e-12); calc_generic(g, 0, "gcrush", "");
             return std::vector<double>{double(g.error)};
         },
         .expected = {4}, .codes = {Err::InvalidInput}, .putCmds = 8},
        {.what = "amplitude -2 maxGrad: no amplitude message, the engine's error 1",
         .run = [] {
             GenericGradient g;
             // A negative amplitude of twice the limit draws no crusher message, only the engine's
             // error 1.
             init_generic(g, "crush", -2 * kGmax, 1e-3); calc_generic(g, 0, "gcrush", "");
             return std::vector<double>{double(g.error)};
         },
         .expected = {1}, .codes = {Err::GradientTooLarge}, .putCmds = 8},
        {.what = "amplitude above maxGrad: the crusher message, then the engine's error 1",
         .run = [] {
             GenericGradient g;
             // 4.5 is above the 4.00 maximum the message shows, so the crusher message comes
             // before the engine's error.
             init_generic(g, "crush", 4.5, 1e-3); calc_generic(g, 0, "gcrush", "");
             return std::vector<double>{double(g.error)};
         },
         .expected = {1},
         .warnings = {"ERROR gradient crush: Crusher amplitude (4.50) exceeds maximum (4.00)"},
         .codes = {Err::GradientTooLarge}, .putCmds = 8},
    };
    // clang-format on
    for (const UnitRow& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from restart() so its warnings, codes and command count are checked on
        // their own.
        restart();
        const std::vector<double> values = r.run();
        ASSERT_EQ(values.size(), r.expected.size());
        // The tolerance is relative to the expected value, so every expected 0 must match exactly.
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], r.expected[i], kRounding * std::fabs(r.expected[i]))
                << "value " << i;
        EXPECT_EQ(warnings(), r.warnings);
        EXPECT_EQ(reportedCodes(output()), codes(r.codes));
        EXPECT_EQ(putCmdCount(), r.putCmds);
    }
}

TEST_F(LobeBlockTest, ReadoutSpansItsBandwidthOverTheFieldOfView)
{
    ReadoutGradient g;
    init_readout(g, "ro", 25.6, 256, 1e5);
    calc_readout(g, 0, "gro", "sw", "at");
    ASSERT_EQ(g.error, 0) << output();
    // Bandwidth equals gamma * amplitude * field of view, with the 256 mm field converted to 25.6
    // cm by the factor 0.1.
    EXPECT_NEAR(kGamma * g.roamp * g.fov * 0.1, g.bandwidth, kIdentity * g.bandwidth);
    EXPECT_NEAR(g.bandwidth, 1e5, kRate);
    EXPECT_NEAR(writtenBack("gro")[0], g.roamp, kWriteBack);
    EXPECT_NEAR(writtenBack("sw")[0], g.bandwidth, kWriteBack);
    EXPECT_NEAR(writtenBack("at")[0], g.acqTime, kWriteBack);
    EXPECT_TRUE(warnings().empty());
}

// The message's field of view is the one at which the readout reaches its limit.
TEST_F(LobeBlockTest, SmallestFieldOfViewIsWhereTheReadoutReachesTheLimit)
{
    ReadoutGradient g;
    // 0.5 cm asks for more than maxGrad at a 1e5 bandwidth, so the readout fails with error 1.
    init_readout(g, "ro", 0.5, 256, 1e5);
    calc_readout(g, 0, "gro", "", "");
    EXPECT_EQ(g.error, 1);
    // Solving the bandwidth identity for the field of view at maxGrad gives the smallest field the
    // message names.
    const double smallest = g.bandwidth / (g.gamma * g.maxGrad * 0.1);
    EXPECT_EQ(warnings(),
              std::vector<std::string>{sformat(
                  "ERROR gradient ro: FOV (RO) too small, increase to %.2fmm\n", smallest)});
    EXPECT_EQ(writtenBack("gro").size(), 1u);  // still written back
    // Just above the smallest field the readout passes, 0.1 % below it fails; fov / 10 turns the
    // millimetres back into centimetres for init_readout.
    for (auto [fov, error] : {std::pair{smallest * (1 + 1e-7), 0}, {smallest * 0.999, 1}}) {
        ReadoutGradient t;
        init_readout(t, "ro", fov / 10.0, 256, 1e5);
        calc_readout(t, 0, "", "", "");
        EXPECT_EQ(t.error, error) << fov;
    }

    restart();
    // The butterfly crusher's 4.5 exceeds the maximum, and that message is the only warning.
    init_readout_butterfly(g, "ro", 25.6, 256, 1e5, 4.5, 1e-3);
    calc_readout(g, 0, "", "", "");
    EXPECT_EQ(warnings(),
              std::vector<std::string>{
                  "ERROR gradient ro: Crusher amplitude (4.50) exceeds maximum (4.00)"});
}

// The readout's lobes balance the moment before the echo (refocus) or after it (rephase), and
// are solved as refocus lobes although their kind is dephase: the refocus calculation tests the
// magnitude of a given amplitude and reports under its own name.
TEST_F(LobeBlockTest, ReadoutLobesBalanceTheMomentAroundTheEcho)
{
    ReadoutGradient ro;
    init_readout(ro, "ro", 25.6, 256, 1e5);
    // An echo fraction of 0.7 makes the moments before and after the echo differ by over 10 %, so
    // a refocus lobe given the rephase moment, or the other way round, would fail.
    ro.echoFraction = 0.7;
    calc_readout(ro, 0, "", "", "");
    ASSERT_EQ(ro.error, 0) << output();
    ASSERT_GT(std::fabs(ro.m0def - ro.m0ref), 0.1 * ro.m0ref);

    GenericGradient refocus, rephase;
    init_readout_refocus(refocus, "ror");
    init_readout_refocus(rephase, "rorp");
    EXPECT_EQ(refocus.type, TYPE_DEPHASE);
    // The lobe's limit is glim times the system maximum, not the readout's own.
    EXPECT_EQ(refocus.maxGrad, glim * kGmax);
    calc_readout_refocus(refocus, ro, 0, "gror");
    calc_readout_rephase(rephase, ro, 0, "grorp");
    ASSERT_EQ(refocus.error, 0) << output();
    ASSERT_EQ(rephase.error, 0) << output();
    EXPECT_NEAR(refocus.m0, std::fabs(ro.m0def), kIdentity * ro.m0def);
    EXPECT_NEAR(rephase.m0, std::fabs(ro.m0ref), kIdentity * ro.m0ref);
    EXPECT_EQ(refocus.ampParamName, "gror");
    EXPECT_NEAR(writtenBack("gror")[0], refocus.amp, kWriteBack);
    EXPECT_NEAR(writtenBack("grorp")[0], rephase.amp, kWriteBack);

    takeOutput();
    GenericGradient given;
    init_readout_refocus(given, "ror");
    // With the amplitude given, only the duration is solved; a magnitude of 3 above the limit of 2
    // gives error 1, reported from calcRefocus.
    given.calcFlag = DURATION_FROM_MOMENT_AMPLITUDE;
    given.amp = -3.0;  // its magnitude is above glim * gmax = 2
    calc_readout_refocus(given, ro, 0, "");
    EXPECT_EQ(given.error, 1);
    EXPECT_EQ(reportingFunctions(output()), std::vector<std::string>{"calcRefocus"});
}

TEST_F(LobeBlockTest, DephaseLobeCarriesTheGivenMomentTimesItsFactor)
{
    // The lobe's moment magnitude is the given 4e-4 times the factor, while balancingM0 keeps the
    // sign: -4e-4 * 2.5 = -1e-3.
    for (double factor : {1.0, 2.5}) {
        SCOPED_TRACE(factor);
        restart();
        GenericGradient g;
        init_dephase(g, "deph");
        g.balancingFactor = factor;
        calc_dephase(g, 0, -4e-4, "gdeph", "tdeph");
        ASSERT_EQ(g.error, 0) << output();
        EXPECT_EQ(g.type, TYPE_DEPHASE);
        EXPECT_NEAR(g.m0, 4e-4 * factor, kIdentity * 4e-4 * factor);
        EXPECT_EQ(g.balancingM0, -4e-4 * factor);
        EXPECT_EQ(g.ampParamName, "gdeph");
        EXPECT_EQ(g.durationParamName, "tdeph");
        EXPECT_NEAR(writtenBack("gdeph")[0], g.amp, kWriteBack);
        EXPECT_NEAR(writtenBack("tdeph")[0], g.duration, kWriteBack);
    }
    // Solved by the refocus calculation: its own code for a field a balancing lobe must not use.
    GenericGradient g;
    init_dephase(g, "deph");
    // Setting fov, a field the balancing lobe must not use, makes the refocus calculation return
    // its own error code.
    g.fov = 10.0;
    calc_dephase(g, 0, 4e-4, "", "");
    EXPECT_EQ(g.error, code(Err::RefocusUnusedField));
    EXPECT_EQ(reportingFunctions(output()), std::vector<std::string>{"calcRefocus"});
}

TEST_F(LobeBlockTest, PhaseEncodeCoversHalfTheStepsOfKSpace)
{
    GenericGradient g;
    init_phase(g, "pe", 25.6, 64);
    calc_phase(g, 0, "gpe", "tpe");
    ASSERT_EQ(g.error, 0) << output();
    // steps/2 lines of 1/FOV each.
    EXPECT_NEAR(kGamma * g.m0 * 0.1 * g.fov, 32.0, kIdentity * 32.0);
    EXPECT_EQ(g.ampParamName, "gpe");
    EXPECT_EQ(g.durationParamName, "tpe");
    EXPECT_NEAR(writtenBack("gpe")[0], g.amp, kWriteBack);
    EXPECT_NEAR(writtenBack("tpe")[0], g.duration, kWriteBack);
}

TEST_F(LobeBlockTest, GenericLobeWritesItsAmplitudeAndDurationBack)
{
    GenericGradient g;
    init_generic(g, "crush", 2.0, 1.5e-3);
    EXPECT_EQ(g.type, TYPE_GENERIC);
    // Calling with 1 writes the shape file crush1.GRD, and the given amplitude and duration are
    // written back unchanged.
    calc_generic(g, 1, "gcrush", "tcrush");
    ASSERT_EQ(g.error, 0) << output();
    // The moment of the sampled trapezoid.
    EXPECT_NEAR(g.m0, 2.0 * (g.duration - g.tramp), kRounding);
    EXPECT_EQ(g.name, "crush1");  // the shape file written
    EXPECT_TRUE(std::filesystem::exists(shapelib() / "crush1.GRD"));
    EXPECT_EQ(writtenBack("gcrush"), std::vector<double>{2.0});
    EXPECT_EQ(writtenBack("tcrush"), std::vector<double>{1.5e-3});
}

// A profile mode, the value prep_profile returns for 128, and whether both lobes are zeroed.
struct ProfileRow {
    char mode;
    double returned;
    bool switchedOff;
};

TEST_F(LobeBlockTest, ProfileModesSwitchPhaseEncodingOff)
{
    // 'y' returns 1 and 'r' returns the given 128, both zeroing amplitude, step amplitude and
    // increment; 'n' returns 128 and leaves both lobes as they are.
    const ProfileRow rows[] = {
        {.mode = 'y', .returned = 1.0, .switchedOff = true},
        {.mode = 'r', .returned = 128.0, .switchedOff = true},
        {.mode = 'n', .returned = 128.0, .switchedOff = false},
    };
    for (const ProfileRow& r : rows) {
        SCOPED_TRACE(r.mode);
        GenericGradient pe, per;
        for (GenericGradient* g : {&pe, &per}) {
            g->amp = 1.5;
            g->peAmp = 1.5;
            g->increment = 0.05;
            g->duration = 1e-3;
        }
        host::ix = 2;  // not gated
        EXPECT_EQ(prep_profile(r.mode, 128.0, pe, per), r.returned);
        for (const GenericGradient* g : {&pe, &per}) {
            EXPECT_EQ(g->amp, r.switchedOff ? 0.0 : 1.5);
            EXPECT_EQ(g->peAmp, r.switchedOff ? 0.0 : 1.5);
            EXPECT_EQ(g->increment, r.switchedOff ? 0.0 : 0.05);
            // Duration is kept in every mode, so the timing stays the same when encoding is off.
            EXPECT_EQ(g->duration, 1e-3);
        }
    }
}

}  // namespace
}  // namespace orv::test
