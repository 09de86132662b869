// Readout gradient and the spectral-width rule.
#include <functional>

#include "grad_fixture.h"

namespace orv::test {
namespace {

// Readout requests come from the fixture's readoutRequest, with a bandwidth added, or as a
// butterfly readout carrying two crushers.
class ReadoutTest : public GradTest {
protected:
    // A bandwidth of 0 counts as not given, so the spectral-width rule derives it from acquisition
    // time and points.
    static ReadoutGradient request(double at, std::int32_t n, double bw, double fov)
    {
        ReadoutGradient g = readoutRequest(at, n, fov);
        g.bandwidth = bw;
        return g;
    }
    // Crusher 1 runs at 2 G/cm and crusher 2 at 1.5 G/cm, each 6e-4 s in total, with the moment
    // derived from duration, amplitude and ramp. The first test checks that crusher 2's ramp
    // durations are replaced by crusher 1's, swapped.
    static ReadoutGradient butterfly(double at, std::int32_t n, double fov)
    {
        ReadoutGradient g = request(at, n, 0.0, fov);
        g.enableButterfly = 1;
        g.cr1amp = 2.0;
        g.cr1calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
        g.cr1TotalDuration = 6e-4;
        g.cr1RampToCrDuration = 1.2e-4;
        g.cr1RampToSsDuration = 1e-4;
        g.cr2amp = 1.5;
        g.cr2calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
        g.cr2TotalDuration = 6e-4;
        g.cr2RampToCrDuration = 3e-4;  // not read: crusher 2 mirrors crusher 1's ramps
        g.cr2RampToZeroDuration = 3e-4;
        return g;
    }
};

// One readout geometry per case. echoFraction places the echo inside the window at delayBeforeAcq
// + (echoFraction - 0.5) * at, so 0.5 is the window's start and 1.5 its end.
struct Echo {
    const char* what;
    bool butterfly = false;
    double at = 0;
    std::int32_t n = 0;
    double echoFraction = 0, padFront = 0, padBack = 0;
};

TEST_F(ReadoutTest, AmplitudeEncodesTheFieldOfViewAndMomentsMeetTheEcho)
{
    // clang-format off
    const Echo cases[] = {
        {.what = "plain, echo centred", .at = 3.2e-3, .n = 128, .echoFraction = 1.0},
        {.what = "plain, early echo, pads", .at = 3.2e-3, .n = 128, .echoFraction = 0.6,
         .padFront = 2e-5, .padBack = 4e-5},
        {.what = "plain, window off the raster", .at = 3.2002e-3, .n = 128, .echoFraction = 1.3},
        {.what = "plain, echo at the window's end", .at = 2.56e-3, .n = 64, .echoFraction = 1.5},
        {.what = "butterfly, echo centred", .butterfly = true, .at = 3.2e-3, .n = 128,
         .echoFraction = 1.0},
        {.what = "butterfly, late echo off the raster, pads", .butterfly = true, .at = 3.2006e-3,
         .n = 256, .echoFraction = 1.2, .padFront = 1.2e-5, .padBack = 8e-6},
    };
    // clang-format on
    for (const Echo& c : cases) {
        SCOPED_TRACE(c.what);
        ReadoutGradient g =
            c.butterfly ? butterfly(c.at, c.n, 250.0) : request(c.at, c.n, 0, 250.0);
        g.echoFraction = c.echoFraction;
        g.padFront = c.padFront;
        g.padBack = c.padBack;
        calcReadout(g);
        ASSERT_EQ(g.error, 0) << output().text();
        // Spectral width is points over time: 128 / 3.2e-3 = 40000 Hz.
        EXPECT_NEAR(g.bandwidth, c.n / c.at, kIdentity * g.bandwidth);
        // gamma * amplitude * FOV (cm) is the spectral width.
        EXPECT_NEAR(kGamma * g.roamp * 25.0, g.bandwidth, kIdentity * g.bandwidth);
        // The duration must split two ways: into the two delays around the acquisition window, and
        // into the times before and after the echo.
        EXPECT_NEAR(g.delayBeforeAcq + g.acqTime + g.delayAfterAcq, g.duration, kRounding);
        EXPECT_NEAR(g.timeToEcho + g.timeFromEcho, g.duration, kExact);
        // Example: echo fraction 0.6 over 3.2e-3 s puts the echo 3.2e-4 s after the window opens.
        EXPECT_NEAR(g.timeToEcho, g.delayBeforeAcq + (c.echoFraction - 0.5) * c.at, kExact);

        const Waveform w{g.dataPoints, kRes};
        // The plateau holds the readout amplitude over the whole acquisition.
        EXPECT_NEAR(w.valueAt(g.delayBeforeAcq), g.roamp, kRounding);
        EXPECT_NEAR(w.valueAt(g.delayBeforeAcq + g.acqTime), g.roamp, kRounding);
        // Tolerances scale with the lobe. Amplitude times duration bounds a moment's size, and one
        // more factor of duration bounds a first moment.
        const double scale = g.amp * g.duration;
        // m0def and m1def are moments up to the echo, m0ref is the moment after it, and m0 is the
        // whole lobe's.
        EXPECT_NEAR(g.m0def, w.integral(0.0, g.timeToEcho), kIdentity * scale);
        EXPECT_NEAR(g.m1def, w.integral(0.0, g.timeToEcho, 1, 0.0), kIdentity * scale * g.duration);
        EXPECT_NEAR(g.m0, w.integral(0.0, w.end()), kIdentity * scale);
        EXPECT_NEAR(g.m0ref, w.integral(g.timeToEcho, w.end()), kIdentity * scale);
        // Example: the last case expects 1.2 * 3.2006e-3 s.
        EXPECT_NEAR(g.acqTimeFraction, c.echoFraction * c.at, kExact);
        if (c.butterfly) {
            EXPECT_EQ(g.cr2RampToCrDuration, g.cr1RampToSsDuration);
            EXPECT_EQ(g.cr2RampToZeroDuration, g.cr1RampToCrDuration);
            EXPECT_NEAR(g.duration, g.cr1TotalDuration + g.plateauDuration + g.cr2TotalDuration,
                        kExact);
            // The record's amp is crusher 1's 2 G/cm, not the readout plateau's amplitude of about
            // 0.376 G/cm (40000 / (4257.64 * 25)).
            EXPECT_EQ(g.amp, 2.0);
        }
    }
}

// A request (acquisition time, points, width; 0 where not given), the code it ends with, and
// the three values the record holds afterwards.
struct Width {
    const char* what;
    // A zero in any input means not given.
    double at = 0;
    std::int32_t n = 0;
    double bw = 0;
    Err error = Err::None;
    double atOut = 0, bwOut = 0;
    std::int32_t nOut = 0;
};

// Which of acquisition time, points and spectral width are given.
TEST_F(ReadoutTest, SpectralWidthRule)
{
    // clang-format off
    const Width cases[] = {
        {.what = "time and points", .at = 0.064, .n = 64,
         .atOut = 0.064, .bwOut = 1000, .nOut = 64},
        {.what = "all three, consistent", .at = 0.064, .n = 64, .bw = 1000,
         .atOut = 0.064, .bwOut = 1000, .nOut = 64},
        {.what = "all three, inconsistent", .at = 0.064, .n = 64, .bw = 1001,
         .error = Err::Inconsistent, .atOut = 0.064, .bwOut = 1001, .nOut = 64},
        {.what = "time and width (128.5 points floored)", .at = 0.064, .bw = 1000,
         .atOut = 0.064, .bwOut = 1000, .nOut = 64},
        {.what = "points and width", .n = 64, .bw = 1000,
         .atOut = 0.064, .bwOut = 1000, .nOut = 64},
        {.what = "width alone", .bw = 1000, .error = Err::InvalidInput, .bwOut = 1000},
        {.what = "points alone", .n = 64, .error = Err::Inconsistent, .nOut = 64},
        {.what = "nothing", .error = Err::Inconsistent},
        {.what = "spectral width of 5 MHz exactly", .at = 1.28e-5, .n = 64,
         .atOut = 1.28e-5, .bwOut = 5e6, .nOut = 64},
        {.what = "spectral width above 5 MHz", .at = 1.2e-5, .n = 64,
         .error = Err::SpectralWidthTooLarge, .atOut = 1.2e-5, .nOut = 64},
    };
    // clang-format on
    for (const Width& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        // A 30000 mm field of view keeps even a 5 MHz width at about 0.39 G/cm (5e6 / (4257.64 *
        // 3000)), under 4 G/cm, so only the spectral-width rule can fail.
        ReadoutGradient g = request(c.at, c.n, c.bw, 30000.0);
        // A given ramp time, so no ramp is derived from the slew rate.
        g.tramp = 1e-4;
        g.maxGrad = 4.0;
        calcReadout(g);
        EXPECT_EQ(g.error, code(c.error)) << output().text();
        // A row's output values are checked only for these codes.
        if (c.error == Err::None || c.error == Err::Inconsistent || c.error == Err::InvalidInput) {
            EXPECT_NEAR(g.acqTime, c.atOut, kExact);
            EXPECT_NEAR(g.bandwidth, c.bwOut, kRate);
            EXPECT_EQ(g.numPointsFreq, c.nOut);
        }
        // These failures are reported under calcBandwidth, and calcReadout prints no block of its
        // own for them.
        if (c.error == Err::InvalidInput || c.error == Err::SpectralWidthTooLarge) {
            EXPECT_TRUE(printed("calcBandwidth")) << output().text();
            EXPECT_FALSE(printed("calcReadout")) << output().text();
        }
    }
    // Acquisition time alone passes the consistency test and gives a zero amplitude.
    ReadoutGradient alone = request(0.064, 0, 0, 250.0);
    alone.tramp = 1e-4;
    calcReadout(alone);
    // Acquisition time alone passes with a zero readout amplitude, whereas points alone fail as
    // Inconsistent.
    EXPECT_EQ(alone.error, 0) << output().text();
    EXPECT_EQ(alone.roamp, 0.0);
}

struct BadReadout {
    const char* what;
    std::function<void(ReadoutGradient&)> set;
    Err error;
};

TEST_F(ReadoutTest, ChecksInTheirOrder)
{
    // Each row spoils the field under test plus one that is checked later, so the expected code
    // shows which check runs first. As an example, a 5 mm field of view needs 40000 / (4257.64 *
    // 0.5) ≈ 18.8 G/cm, which is above the 4 G/cm limit.
    const BadReadout cases[] = {
        {"maxGrad 0",
         [](auto& g) {
             g.maxGrad = 0;
             g.resolution = 0;
         },
         Err::InvalidMaxGrad},
        {"resolution 0",
         [](auto& g) {
             g.resolution = 0;
             g.acqTime = -1;
         },
         Err::InvalidResolution},
        {"negative acquisition time",
         [](auto& g) {
             g.acqTime = -1e-3;
             g.fov = -1;
         },
         Err::InvalidInput},
        {"negative field of view",
         [](auto& g) {
             g.fov = -1;
             g.bandwidth = -1;
         },
         Err::InvalidInput},
        {"negative bandwidth",
         [](auto& g) {
             g.bandwidth = -1;
             g.padFront = -1;
         },
         Err::InvalidBandwidth},
        {"negative pad",
         [](auto& g) {
             g.padFront = -4e-6;
             g.numPointsFreq = -1;
         },
         Err::PadDuration},
        {"negative points",
         [](auto& g) {
             g.numPointsFreq = -1;
             g.echoFraction = 2;
         },
         Err::InvalidPointCount},
        {"more points than the rule can count", [](auto& g) { g.numPointsFreq = 1073741824; },
         Err::InvalidPointCount},
        {"echo fraction just below 0.5", [](auto& g) { g.echoFraction = 0.4999999; },
         Err::InvalidEchoFraction},
        {"echo fraction just above 1.5", [](auto& g) { g.echoFraction = 1.5000001; },
         Err::InvalidEchoFraction},
        {"negative ramp time",
         [](auto& g) {
             g.tramp = -1e-4;
             g.rampShape = 2;
         },
         Err::InvalidRampTime},
        {"sine ramps", [](auto& g) { g.rampShape = FUNCTION_SINE; }, Err::UnsupportedRamp},
        {"gauss ramps", [](auto& g) { g.rampShape = FUNCTION_GAUSS; }, Err::UnsupportedRamp},
        {"amplitude above the limit", [](auto& g) { g.fov = 5.0; }, Err::GradientTooLarge},
        {"slew rate 0 for the derived ramp", [](auto& g) { g.slewRate = 0; }, Err::SlewRate},
        {"enableButterfly 2", [](auto& g) { g.enableButterfly = 2; }, Err::InvalidInput},
        {"no points and no field of view (0/0)",
         [](auto& g) {
             // Time alone leaves the width at 0, and 0 over a zero field of view is 0/0. That
             // request is rejected as InvalidInput.
             g.numPointsFreq = 0;
             g.fov = 0;
         },
         Err::InvalidInput},
    };
    for (const BadReadout& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        ReadoutGradient g = request(3.2e-3, 128, 0, 250.0);
        c.set(g);
        calcReadout(g);
        EXPECT_EQ(g.error, code(c.error));
        EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{code(c.error)})
            << output().text();
        EXPECT_TRUE(printed("calcReadout"));
    }
    // Both ends of the echo-fraction range are accepted; the rows above reject 0.4999999 and
    // 1.5000001.
    for (double ef : {0.5, 1.5}) {
        ReadoutGradient g = request(3.2e-3, 128, 0, 250.0);
        g.echoFraction = ef;
        calcReadout(g);
        EXPECT_EQ(g.error, 0);
    }
}

// A failed call still writes the derived width, 128 / 3.2e-3 = 40000 Hz, and the ramp time. A
// later success clears the stored code, even a 9 preset by the caller.
TEST_F(ReadoutTest, OutputsOfAFailedCallAndErrorClearedOnSuccess)
{
    ReadoutGradient g = request(3.2e-3, 128, 0, 250.0);
    g.enableButterfly = 2;
    calcReadout(g);
    ASSERT_EQ(g.error, 4);
    // The bandwidth rule and the ramp time were written before the failure.
    EXPECT_NEAR(g.bandwidth, 40000.0, kRate);
    // The derived ramp is the readout amplitude over the slew rate, raised to the raster.
    EXPECT_NEAR(g.tramp, granularity(g.roamp / g.slewRate, kRes), kExact);
    g.enableButterfly = 0;
    calcReadout(g);
    EXPECT_EQ(g.error, 0);
    g.enableButterfly = 1;
    // A butterfly with shorter, weaker crushers than the helper's, to test clearing on success.
    g.cr1TotalDuration = g.cr2TotalDuration = 4e-4;
    g.cr1amp = g.cr2amp = 1.0;
    g.error = 9;
    calcReadout(g);
    EXPECT_EQ(g.error, 0) << output().text();
}

// A field of view of 1e307 mm leaves a lobe of about 1e-305 G/cm: its shape file, written through
// the engine, cannot scale so small a peak to DAC values and fails as a write (error 15), with
// no file left.
TEST_F(ReadoutTest, ALobeTooWeakToScaleFailsItsShapeFile)
{
    // Written to disk, so the engine's shape-file writer runs on a lobe of about 1e-305 G/cm.
    ReadoutGradient g = readoutRequest(3.2e-3, 128, 1e307, true);
    g.name = "weak";
    g.tramp = 4e-5;  // the shortest ramp of so weak a lobe lies below the raster
    calcReadout(g);
    EXPECT_EQ(g.error, 15) << output().text();
    // The write failure must be the first code printed.
    EXPECT_EQ(reportedCodes(output().text()).front(), 15) << output().text();
    EXPECT_TRUE(std::filesystem::is_empty(shapelib())) << output().text();
}

TEST_F(ReadoutTest, WindowOffTheRasterSplitsItsExcess)
{
    // Example: 2 points in 1e-5 s gives 2e5 Hz, about 0.0188 G/cm at 2500 cm. The 1e-5 s window is
    // raised to a 1.2e-5 s plateau, and the 2e-6 s excess is split evenly before and after the
    // acquisition.
    ReadoutGradient g = request(1.0e-5, 2, 0, 25000.0);
    g.tramp = 8e-6;
    calcReadout(g);
    ASSERT_EQ(g.error, 0) << output().text();
    EXPECT_NEAR(g.plateauDuration, 1.2e-5, kExact);  // 3 raster steps
    EXPECT_NEAR(g.delayBeforeAcq - g.tramp, 1e-6, kExact);
    EXPECT_NEAR(g.delayAfterAcq - g.tramp, 1e-6, kExact);
}

TEST_F(ReadoutTest, SecondCallStartsFromTheFirstCallsResults)
{
    ReadoutGradient g = request(3.2e-3, 128, 0, 250.0);
    g.slewRate = 5000.0;
    // Example: the first ramp is about 0.3758 / 5000 ≈ 7.5e-5 s, raised to 7.6e-5 s, and the slew
    // rate is rewritten to match it.
    calcReadout(g);
    ASSERT_EQ(g.error, 0);
    const double firstRamp = g.tramp;
    EXPECT_NEAR(firstRamp, granularity(g.roamp / 5000.0, kRes), kExact);
    // The ramp time found is an input now; the engine's slew rate replaced the caller's.
    EXPECT_NEAR(g.slewRate, g.roamp / firstRamp, kRate);
    // The second call takes the ramp as given. With the echo centred and no pads, the duration is
    // two ramps plus the acquisition: 3.6e-3 s.
    g.tramp = 2e-4;
    calcReadout(g);
    ASSERT_EQ(g.error, 0);
    EXPECT_NEAR(g.tramp, 2e-4, kExact);
    EXPECT_NEAR(g.duration, 2 * 2e-4 + 3.2e-3, kRounding);
}

// At display level 1 the readout prints its own dump, not the spectral-width rule's.
TEST_F(ReadoutTest, LevelOnePrintsTheReadoutDumpOnly)
{
    orvdisplay = 1;
    // 0.064 s and 64 points give 1000 Hz over 3000 cm.
    ReadoutGradient g = request(0.064, 64, 0, 30000.0);
    calcReadout(g);
    ASSERT_EQ(g.error, 0) << output().text();
    EXPECT_TRUE(printed("READOUT"));
    EXPECT_FALSE(printed("BANDWIDTH"));
    EXPECT_FALSE(printed("GENERIC"));
}

TEST_F(ReadoutTest, BandwidthRuleOnItsOwn)
{
    // On its own the rule returns 4 when nothing is given. When all three are given here, it
    // returns 9.
    BandwidthInfo none;
    initBandwidth(none);
    calcBandwidth(none);
    EXPECT_EQ(none.error, 4);  // nothing to derive from
    EXPECT_EQ(none.bandwidth, 0.0);

    BandwidthInfo over;
    initBandwidth(over);
    over.acqTime = 0.064;
    over.numPoints = 128;
    over.bandwidth = 1000;
    calcBandwidth(over);
    EXPECT_EQ(over.error, 9);

    BandwidthInfo b;
    initBandwidth(b);
    b.acqTime = 0.064;
    b.bandwidth = 1000;
    output().clear();
    // At level 1 the rule prints no dump; at level 2 it does.
    orvdisplay = 1;
    calcBandwidth(b);
    EXPECT_EQ(b.error, 0);
    EXPECT_EQ(b.numPoints, 128);
    EXPECT_FALSE(printed("BANDWIDTH"));
    orvdisplay = 2;
    calcBandwidth(b);  // overdetermined now: all three are set
    EXPECT_EQ(b.error, 9);
    // With the width cleared, only time and points remain, so the call succeeds.
    b.bandwidth = 0;
    calcBandwidth(b);
    EXPECT_EQ(b.error, 0);
    EXPECT_TRUE(printed("BANDWIDTH"));
}

}  // namespace
}  // namespace orv::test
