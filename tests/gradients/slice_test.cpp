// Slice-select gradient: the thickness identity, the RF timing within the gradient, the
// moments from the RF centre, and the checks in their order.
#include <functional>

#include "grad_fixture.h"

namespace orv::test {
namespace {

class SliceTest : public GradTest {
protected:
    // "asym" differs from "sinc90" only in its header fraction (0.4 instead of 0.5), which moves
    // the RF centre off the pulse's middle.
    void SetUp() override
    {
        GradTest::SetUp();
        writeRfShape("sinc90", 4.0, 2.5, 0.5);
        writeRfShape("asym", 4.0, 2.5, 0.4);
    }

    // A 5 mm request is the usual argument; writeToDiskFlag 0 keeps these tests from writing shape
    // files.
    static SliceSelectGradient plain(double thickness)
    {
        SliceSelectGradient g;
        initSliceSelect(g);
        g.thickness = thickness;
        g.writeToDiskFlag = 0;
        return g;
    }
    // Crusher 1 lasts 1e-3 s at 2.0 and crusher 2 8e-4 s at 1.5; their ramp times are all whole
    // raster steps (1e-4 is 25, 8e-5 is 20, 1.2e-4 is 30 steps of 4e-6).
    static SliceSelectGradient butterfly(double thickness)
    {
        SliceSelectGradient g = plain(thickness);
        g.enableButterfly = 1;
        g.cr1amp = 2.0;
        g.cr1TotalDuration = 1e-3;
        g.cr1RampToCrDuration = 1e-4;
        g.cr1RampToSsDuration = 1e-4;
        g.cr2amp = 1.5;
        g.cr2TotalDuration = 8e-4;
        g.cr2RampToCrDuration = 8e-5;
        g.cr2RampToZeroDuration = 1.2e-4;
        return g;
    }
};

// Zero defaults mean no pads and no amplifier times; only the fields a layout names differ from a
// plain sinc90 pulse.
struct Layout {
    const char* what;
    bool butterfly = false;
    const char* shape = "sinc90";
    double width = 0, rof1 = 0, rof2 = 0, padFront = 0, padBack = 0;
};

// The identities hold for every layout: RF bandwidth from the amplitude, the RF event filling
// the gradient exactly, and the moments from the RF centre equal to the waveform's integrals.
TEST_F(SliceTest, ThicknessTimingAndMomentsFromTheRfCentre)
{
    // clang-format off
    const Layout layouts[] = {
        {.what = "plain, on the raster", .width = 2.5e-3},
        {.what = "plain, width off the raster", .width = 2.5021e-3},
        {.what = "plain, asymmetric pulse, pads, rof", .shape = "asym", .width = 2.5021e-3,
         .rof1 = 2e-5, .rof2 = 1.2e-5, .padFront = 2e-5, .padBack = 3.2e-5},
        {.what = "plain, amplifier times raise the ramp", .shape = "asym", .width = 1.6e-3,
         .rof1 = 4e-4, .rof2 = 1e-5},
        {.what = "butterfly, on the raster", .butterfly = true, .width = 2e-3},
        {.what = "butterfly, off the raster, pads", .butterfly = true, .shape = "asym",
         .width = 2.5021e-3, .rof1 = 1e-5, .rof2 = 1e-5, .padFront = 8e-6, .padBack = 1.6e-5},
    };
    // clang-format on
    for (const Layout& c : layouts) {
        SCOPED_TRACE(c.what);
        // Every layout uses 5 mm, so the thickness identity below compares like with like.
        SliceSelectGradient g = c.butterfly ? butterfly(5.0) : plain(5.0);
        g.padFront = c.padFront;
        g.padBack = c.padBack;
        // The pulse's own rof1 and rof2 go in here; the pads go on the gradient above.
        RfPulse rf = pulse(c.shape, c.width, 90.0, c.rof1, c.rof2);
        calcSlice(g, rf);
        // ASSERT stops this layout on failure, since the identities below would compare fields of
        // a failed request.
        ASSERT_EQ(g.error, 0) << output().text();

        // Thickness is in mm and ssamp in G/cm, hence 0.1; the tolerance is relative to the
        // bandwidth.
        EXPECT_NEAR(kGamma * g.ssamp * 0.1 * g.thickness, g.rfBandwidth, kIdentity * g.rfBandwidth);
        // The first number written to each shape, divided by the width, gives the bandwidth: 4.0 /
        // 2.5e-3 is 1600 Hz.
        EXPECT_NEAR(g.rfBandwidth, 4.0 / c.width, kIdentity);
        // The two delays, both amplifier times and the pulse together span the whole gradient, to
        // within rounding.
        EXPECT_NEAR(g.rfDelayFront + rf.rof1 + g.rfDuration + rf.rof2 + g.rfDelayBack, g.duration,
                    kRounding);
        // The small negative bound allows rounding error, but not a pulse that starts before the
        // gradient.
        EXPECT_GE(g.rfDelayFront, -1e-12);
        EXPECT_GE(g.rfDelayBack, -1e-12);
        EXPECT_EQ(static_cast<std::size_t>(g.numPoints), g.dataPoints.size());
        // numPoints raster steps of kRes make up the duration.
        EXPECT_NEAR(g.numPoints * kRes, g.duration, kRounding);

        // The centre used for the moments: (1 - rfFraction) * T into the pulse's raster slot,
        // which starts where the pulse starts less half the raster excess.
        const double T = granularity(c.width, kRes);
        // The raster slot begins half the excess before the pulse: at 2.5021e-3 the slot T is
        // 2.504e-3, so it begins 9.5e-7 early.
        const double slot = g.rfDelayFront + rf.rof1 - (T - c.width) / 2.0;
        // A fraction of 0.5 puts the centre in the slot's middle; 1 puts it at the slot's start
        // and 0 at its end.
        const double centre = slot + (1.0 - g.rfFraction) * T;
        const Waveform w{g.dataPoints, kRes};
        // The scale for the moment tolerances; the first moments add one more factor of the
        // duration.
        const double scaleM0 = g.ssamp * g.duration;
        // m0ref and m1ref cover the waveform from the centre to its end, m1ref taken about the
        // centre itself.
        EXPECT_NEAR(g.m0ref, w.integral(centre, w.end()), kIdentity * scaleM0);
        EXPECT_NEAR(g.m1ref, w.integral(centre, w.end(), 1, centre),
                    kIdentity * scaleM0 * g.duration);
        // m0 and m1 cover the whole waveform, m1 about its start; m0def is the part before the
        // centre.
        EXPECT_NEAR(g.m0, w.integral(0.0, w.end()), kIdentity * scaleM0);
        EXPECT_NEAR(g.m0def, w.integral(0.0, centre), kIdentity * scaleM0);
        EXPECT_NEAR(g.m1, w.integral(0.0, w.end(), 1, 0.0), kIdentity * scaleM0 * g.duration);
        // The plateau stands under the whole pulse.
        EXPECT_NEAR(w.valueAt(slot), g.ssamp, kRounding);
        // The level at both ends of the slot shows the ramps lie outside it.
        EXPECT_NEAR(w.valueAt(slot + T), g.ssamp, kRounding);
        // The plateau is the pulse's whole raster slot plus both pads, with no ramp in it.
        EXPECT_NEAR(g.plateauDuration, T + g.padFront + g.padBack, kExact);
        // The RF centre in gradient time: pulse start plus the part before the refocus point.
        EXPECT_NEAR(g.rfCenterFront, g.rfDelayFront + rf.rof1 + (1.0 - g.rfFraction) * c.width,
                    kRounding);
        // rfCenterBack is the rest of the duration after the centre, exactly.
        EXPECT_NEAR(g.rfCenterFront + g.rfCenterBack, g.duration, kExact);
        double peak = 0;
        for (double v : g.dataPoints) peak = std::max(peak, std::fabs(v));
        // amp must equal the largest magnitude in the points exactly; with the butterfly that is
        // crusher 1's 2.0, not ssamp.
        EXPECT_EQ(g.amp, peak);
    }
}

// The header's fractions at the ends of their range put the RF centre at the pulse's start
// (1) or end (0): the moments from there still equal the waveform's integrals.
TEST_F(SliceTest, MomentsFromAnRfCentreAtThePulsesEdges)
{
    // Fractions 1 and 0 are the ends of the allowed range and place the centre at the slot's start
    // or end.
    writeRfShape("front", 4.0, 2.5, 1.0);
    writeRfShape("back", 4.0, 2.5, 0.0);
    for (const char* shape : {"front", "back"}) {
        for (double width : {2.5e-3, 2.5021e-3}) {
            for (bool bfly : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << shape << " " << width << (bfly ? " butterfly" : ""));
                SliceSelectGradient g = bfly ? butterfly(5.0) : plain(5.0);
                // A front pad of 8e-6 is two raster steps, so the slot does not start at the
                // ramp's end.
                g.padFront = 8e-6;
                RfPulse rf = pulse(shape, width, 90.0);
                calcSlice(g, rf);
                ASSERT_EQ(g.error, 0) << output().text();
                const double T = granularity(width, kRes);
                // These pulses carry no amplifier times, so the slot starts at rfDelayFront less
                // half the raster excess.
                const double slot = g.rfDelayFront - (T - width) / 2.0;
                const double centre = slot + (1.0 - g.rfFraction) * T;
                const Waveform w{g.dataPoints, kRes};
                const double scale = g.ssamp * g.duration;
                EXPECT_NEAR(g.m0ref, w.integral(centre, w.end()), kIdentity * scale);
                EXPECT_NEAR(g.m1ref, w.integral(centre, w.end(), 1, centre),
                            kIdentity * scale * g.duration);
                EXPECT_NEAR(g.m0def, w.integral(0.0, centre), kIdentity * scale);
            }
        }
    }
}

TEST_F(SliceTest, PulseWidthOffTheRasterIsSplitEquallyAroundThePulse)
{
    SliceSelectGradient g = plain(5.0);
    RfPulse rf = pulse("sinc90", 2.5021e-3, 90.0);
    calcSlice(g, rf);
    ASSERT_EQ(g.error, 0);
    // 2.5021e-3 over the 4e-6 raster is 625.525 steps; the plateau takes 626, 1.9e-6 longer than
    // the pulse.
    EXPECT_NEAR(g.plateauDuration, 2.504e-3, kExact);  // 626 steps
    // Half of the 1.9e-6 excess goes before the pulse and half after it, beyond each ramp.
    EXPECT_NEAR(g.rfDelayFront - g.tramp, 9.5e-7, kExact);
    EXPECT_NEAR(g.rfDelayBack - g.tramp, 9.5e-7, kExact);
}

TEST_F(SliceTest, BandwidthFromTheHeaderByTheFlipRule)
{
    writeRfShape("inv", 4.0, 5.0, 0.5);
    struct Case {
        double flip, bandwidth;
    };
    // Flips from 135 to 225, both ends included, take the header's second number (5.0 / 2.5e-3 =
    // 2000 Hz); 134.99, 225.01 and 90 take the first (4.0 / 2.5e-3 = 1600 Hz).
    for (Case c : {Case{180, 2000}, Case{135, 2000}, Case{225, 2000}, Case{90, 1600},
                   Case{134.99, 1600}, Case{225.01, 1600}}) {
        SCOPED_TRACE(c.flip);
        SliceSelectGradient g = plain(5.0);
        RfPulse rf = pulse("inv", 2.5e-3, c.flip);
        calcSlice(g, rf);
        ASSERT_EQ(g.error, 0);
        EXPECT_NEAR(rf.bandwidth, c.bandwidth, kIdentity);  // stored in the pulse as well
        EXPECT_NEAR(g.rfBandwidth, c.bandwidth, kIdentity);
    }
    SliceSelectGradient g = plain(5.0);
    RfPulse rf = pulse("inv", 2.5e-3, 180.0);
    calcSlice(g, rf);
    // At 5 mm, that is 0.5 cm, 2000 Hz needs 2000 / (0.5 * kGamma) G/cm.
    EXPECT_NEAR(g.ssamp, 2000.0 / (0.5 * kGamma), kRounding);
    constexpr double kGivenDigits = 1e-5;  // 0.93949, a unit of its fifth digit
    EXPECT_NEAR(g.ssamp, 0.93949, kGivenDigits);
    // A bandwidth the pulse already has is used as it is.
    SliceSelectGradient g2 = plain(5.0);
    RfPulse given = pulse("inv", 2.5e-3, 180.0);
    // A nonzero bandwidth on the pulse skips the flip rule; the exact comparison shows it is not
    // recomputed.
    given.bandwidth = 3000.0;
    calcSlice(g2, given);
    EXPECT_EQ(g2.rfBandwidth, 3000.0);
}

TEST_F(SliceTest, ShortestRampAndAmplifierTimes)
{
    // With this bandwidth at 5 mm ssamp is 1 G/cm, so the shortest ramp at slew 10000 is 1 / 10000
    // = 1e-4 s.
    const double unitBandwidth = 0.1 * 5.0 * kGamma;  // gives ssamp 1 G/cm at 5 mm
    SliceSelectGradient g = plain(5.0);
    g.slewRate = 10000.0;
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    rf.bandwidth = unitBandwidth;
    calcSlice(g, rf);
    ASSERT_EQ(g.error, 0);
    EXPECT_NEAR(g.tramp, 1e-4, kExact);
    // The engine's slew rate replaces the caller's after a success.
    EXPECT_NEAR(g.slewRate, 1.0 / 1e-4, kRate);

    SliceSelectGradient r = plain(5.0);
    r.slewRate = 10000.0;
    // A front amplifier time of 2e-4 is longer than the 1e-4 shortest ramp.
    RfPulse late = pulse("sinc90", 2e-3, 90.0, 2e-4, 0.0);
    late.bandwidth = unitBandwidth;
    calcSlice(r, late);
    ASSERT_EQ(r.error, 0);
    // The ramp grows to the 2e-4 amplifier time, so the RF event starts with the gradient and no
    // delay is left before it.
    EXPECT_NEAR(r.tramp, 2e-4, kExact);
    EXPECT_NEAR(r.rfDelayFront, 0.0, kExact);

    // Sine ramps take pi/2 longer.
    SliceSelectGradient s = plain(5.0);
    s.slewRate = 10000.0;
    s.rampShape = FUNCTION_SINE;
    RfPulse p = pulse("sinc90", 2e-3, 90.0);
    p.bandwidth = unitBandwidth;
    calcSlice(s, p);
    ASSERT_EQ(s.error, 0);
    // pi/2 * 1e-4 is not a whole number of raster steps, so the expected ramp goes through
    // granularity as the engine's does.
    EXPECT_NEAR(s.tramp, granularity(3.141592653589793 / 2.0 * 1e-4, kRes), kExact);
}

TEST_F(SliceTest, ButterflyCrusherRampsComeBackInTheirOwnFields)
{
    // Calc flag 4 plays the given ramp times.
    SliceSelectGradient g = butterfly(5.0);
    // With this flag the crusher ramp times given in butterfly() are played rather than derived.
    g.cr1calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
    g.cr2calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    calcSlice(g, rf);
    ASSERT_EQ(g.error, 0) << output().text();
    // Crusher 2's ramp times come back unchanged as given: 8e-5 up and 1.2e-4 down.
    EXPECT_NEAR(g.cr2RampToCrDuration, 8e-5, kExact);
    EXPECT_NEAR(g.cr2RampToZeroDuration, 1.2e-4, kExact);
    // The gradient is the crushers' totals and the slice-select part laid end to end.
    EXPECT_NEAR(g.duration, g.cr1TotalDuration + g.ssDuration + g.cr2TotalDuration, kExact);
    // Crusher 2 ends in a ramp of 1.2e-4 s (30 steps) from its level to 0.
    const std::size_t n = g.dataPoints.size();
    // n - 31 is the last point before the 30-step ramp down, still at crusher 2's 1.5; n - 16 lies
    // about halfway down, at 0.75.
    EXPECT_NEAR(g.dataPoints[n - 31], 1.5, kRounding);
    EXPECT_NEAR(g.dataPoints[n - 16], 0.75, kRounding);
    // The peak is crusher 1's 2.0, above both crusher 2 and ssamp.
    EXPECT_EQ(g.amp, 2.0);
}

// reports lists every printed code in order, while error is the single code left in the request;
// the two differ when the engine and the slice calculation both report.
struct BadRequest {
    const char* what;
    std::function<void(SliceSelectGradient&, RfPulse&)> set;
    std::vector<Err> reports;  // codes of the printed reports, in order
    Err error;
};

// The cases follow the order of the checks: where a case breaks two fields, as resolution 0 with a
// negative duration, only the earlier check reports.
TEST_F(SliceTest, ChecksInTheirOrder)
{
    // clang-format off
    const BadRequest cases[] = {
        {.what = "maxGrad 0", .set = [](auto& g, auto&) { g.maxGrad = 0; },
         .reports = {Err::InvalidMaxGrad}, .error = Err::InvalidMaxGrad},
        {.what = "maxGrad above gmax", .set = [](auto& g, auto&) { g.maxGrad = 4.1; },
         .reports = {Err::InvalidMaxGrad}, .error = Err::InvalidMaxGrad},
        {.what = "resolution 0 (before the duration)",
         .set = [](auto& g, auto&) { g.resolution = 0; g.duration = -1; },
         .reports = {Err::InvalidResolution}, .error = Err::InvalidResolution},
        {.what = "negative duration", .set = [](auto& g, auto&) { g.duration = -1e-3; },
         .reports = {Err::InvalidDuration}, .error = Err::InvalidDuration},
        {.what = "negative ramp time", .set = [](auto& g, auto&) { g.tramp = -1e-4; },
         .reports = {Err::InvalidRampTime}, .error = Err::InvalidRampTime},
        {.what = "butterfly crusher without duration",
         .set = [](auto& g, auto&) { g.enableButterfly = 1; },
         .reports = {Err::InvalidCrusherDuration}, .error = Err::InvalidCrusherDuration},
        {.what = "negative pad", .set = [](auto& g, auto&) { g.padBack = -4e-6; },
         .reports = {Err::PadDuration}, .error = Err::PadDuration},
        {.what = "record fraction above 1, before the pulse is read",
         .set = [](auto& g, auto& rf) { g.rfFraction = 1.2; rf.pulseName = "missing"; },
         .reports = {Err::InvalidRfFraction}, .error = Err::InvalidRfFraction},
        {.what = "gauss ramps, before the pulse is read",
         .set = [](auto& g, auto& rf) { g.rampShape = FUNCTION_GAUSS; rf.pulseName = "missing"; },
         .reports = {Err::UnsupportedRamp}, .error = Err::UnsupportedRamp},
        {.what = "negative pulse width", .set = [](auto&, auto& rf) { rf.rfDuration = -1e-3; },
         .reports = {Err::InvalidRfDuration}, .error = Err::InvalidRfDuration},
        {.what = "zero pulse width", .set = [](auto&, auto& rf) { rf.rfDuration = 0; },
         .reports = {Err::InvalidRfDuration}, .error = Err::InvalidRfDuration},
        {.what = "missing shape file: reported once by the reader",
         .set = [](auto&, auto& rf) { rf.pulseName = "missing"; },
         .reports = {Err::RfShapeMissing}, .error = Err::RfShapeMissing},
        {.what = "header fraction above 1", .set = [](auto&, auto& rf) { rf.pulseName = "high"; },
         .reports = {Err::InvalidRfFraction}, .error = Err::InvalidRfFraction},
        {.what = "header fraction below 0", .set = [](auto&, auto& rf) { rf.pulseName = "low"; },
         .reports = {Err::InvalidRfFraction}, .error = Err::InvalidRfFraction},
        {.what = "thickness 0", .set = [](auto& g, auto&) { g.thickness = 0; },
         .reports = {Err::GradientTooLarge}, .error = Err::GradientTooLarge},
        {.what = "no bandwidth and no thickness",
         .set = [](auto& g, auto& rf) { g.thickness = 0; rf.pulseName = "flat"; },
         .reports = {Err::InvalidInput}, .error = Err::InvalidInput},
        {.what = "slew rate 0 for the shortest ramp", .set = [](auto& g, auto&) { g.slewRate = 0; },
         .reports = {Err::SlewRate}, .error = Err::SlewRate},
        {.what = "negative slew rate for the shortest sine ramp",
         .set = [](auto& g, auto&) { g.slewRate = -1e4; g.rampShape = FUNCTION_SINE; },
         .reports = {Err::SlewRate}, .error = Err::SlewRate},
        {.what = "enableButterfly 2", .set = [](auto& g, auto&) { g.enableButterfly = 2; },
         .reports = {Err::InvalidInput}, .error = Err::InvalidInput},
        {.what = "unknown ramp shape: the engine rejects the zero ramp, reported twice",
         .set = [](auto& g, auto&) { g.rampShape = 3; },
         .reports = {Err::InvalidRampTime, Err::InvalidRampTime}, .error = Err::InvalidRampTime},
        {.what = "crusher 1 ramp off the raster",
         .set = [](auto& g, auto&) {
             // The request is rebuilt so the only fault is crusher 1's ramp to the crusher, 1e-5
             // s, which is 2.5 raster steps of 4e-6.
             g = SliceSelectGradient{}; initSliceSelect(g); g.thickness = 5; g.writeToDiskFlag = 0;
             g.enableButterfly = 1; g.cr1amp = 2; g.cr1TotalDuration = 1e-3;
             g.cr1RampToCrDuration = 1e-5; g.cr2amp = 2; g.cr2TotalDuration = 1e-3;
         },
         .reports = {Err::Granularity}, .error = Err::Granularity},
    };
    // clang-format on
    writeRfShape("high", 4.0, 2.5, 1.2);
    // "low" has a header fraction of -0.2 and "flat" zeros for both header numbers, the latter
    // leaving no bandwidth to fall back on when the thickness is 0.
    writeRfShape("low", 4.0, 2.5, -0.2);
    writeRfShape("flat", 0.0, 0.0, 0.5);
    for (const BadRequest& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        // Every case starts from the same valid request and pulse and changes only what its lambda
        // sets.
        SliceSelectGradient g = plain(5.0);
        RfPulse rf = pulse("sinc90", 2e-3, 90.0);
        c.set(g, rf);
        calcSlice(g, rf);
        EXPECT_EQ(g.error, code(c.error));
        // The printed codes are compared in full, so a check that reports twice or not at all
        // fails.
        EXPECT_EQ(reportedCodes(output().text()), codes(c.reports)) << output().text();
    }
}

TEST_F(SliceTest, FieldsWrittenBeforeAFailureKeepTheirValues)
{
    SliceSelectGradient g = plain(5.0);
    // enableButterfly 2 is refused only after the pulse is read and the bandwidth, amplitude, pads
    // and ramp are set, so those fields keep what was computed.
    g.enableButterfly = 2;
    g.padFront = 1e-5;
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    calcSlice(g, rf);
    EXPECT_EQ(g.error, 4);
    EXPECT_EQ(g.rfName, "sinc90");
    EXPECT_NEAR(g.rfBandwidth, 2000.0, kIdentity);
    EXPECT_NEAR(g.ssamp, 2000.0 / (0.5 * kGamma), kRounding);
    // The 1e-5 pad is 2.5 raster steps; it stays at 1.2e-5, three steps, after the failure.
    EXPECT_NEAR(g.padFront, 1.2e-5, kExact);
    EXPECT_GT(g.tramp, 0.0);

    // Code 1 leaves the bandwidth for the smallest thickness the limit allows.
    SliceSelectGradient thin = plain(0.1);
    RfPulse rf2 = pulse("sinc90", 2e-3, 90.0);
    // 0.1 mm needs more than the gradient limit, so the request fails with code 1.
    calcSlice(thin, rf2);
    EXPECT_EQ(thin.error, 1);
    // The bandwidth and limit left in the fields give the same smallest thickness as 2000 Hz at a
    // limit of 4 G/cm.
    EXPECT_NEAR(thin.rfBandwidth / (thin.maxGrad * 0.1 * thin.gamma), 2000.0 / (4 * 0.1 * kGamma),
                kRounding);
}

TEST_F(SliceTest, AStaleErrorInThePulseDoesNotFailTheRead)
{
    SliceSelectGradient g = plain(5.0);
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    // A stale code in the pulse is not read as a failure of the shape read.
    rf.error = 57;  // left by an earlier calibration
    calcSlice(g, rf);
    EXPECT_EQ(g.error, 0);
    // The call neither fails on the stale code nor clears it, and prints no report.
    EXPECT_EQ(rf.error, 57);  // the pulse keeps what it held
    EXPECT_TRUE(reportedCodes(output().text()).empty());
}

TEST_F(SliceTest, AmplifierTimesAgainstTheButterflyCrushers)
{
    // The host's rof1 longer than crusher 1: 59, before the butterfly's own failure (a crusher 2
    // amplitude above the limit).
    SliceSelectGradient g = butterfly(5.0);
    // A crusher 2 amplitude of 5.0, above the limit, would fail on its own later; the host's rof1
    // check must come first.
    g.cr2amp = 5.0;
    // 2e-3 is longer than crusher 1's 1e-3 total.
    host::rof1 = 2e-3;
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    calcSlice(g, rf);
    EXPECT_EQ(g.error, 59);
    // ASSERT keeps back() from being called on an empty list.
    ASSERT_FALSE(reportedCodes(output().text()).empty());
    EXPECT_EQ(reportedCodes(output().text()).back(), 59);

    // The host's rof2 longer than crusher 2: 60.
    output().clear();
    // rof1 is reset so that only rof2 is against a crusher here; 9e-4 is longer than crusher 2's
    // 8e-4.
    host::rof1 = 0;
    host::rof2 = 9e-4;
    SliceSelectGradient g2 = butterfly(5.0);
    calcSlice(g2, rf);
    EXPECT_EQ(g2.error, 60);

    // The pulse's own amplifier times, larger than the host's that passed, leave no room before
    // the pulse: the RF event would start before the gradient.
    output().clear();
    // With both host times back at 0, only the pulse's own rof1 of 1.5e-3, longer than crusher 1's
    // 1e-3, is at fault.
    host::rof2 = 0;
    SliceSelectGradient g3 = butterfly(5.0);
    RfPulse longRof = pulse("sinc90", 2e-3, 90.0, 1.5e-3, 0.0);
    calcSlice(g3, longRof);
    EXPECT_EQ(g3.error, 59);
    // Exactly one report, 59, with nothing from the engine after it.
    EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{59});
    SliceSelectGradient g4 = butterfly(5.0);
    // The pulse's rof2 of 1.5e-3 is longer than crusher 2's 8e-4, giving 60 instead.
    RfPulse longRof2 = pulse("sinc90", 2e-3, 90.0, 0.0, 1.5e-3);
    calcSlice(g4, longRof2);
    EXPECT_EQ(g4.error, 60);
}

TEST_F(SliceTest, ShapeFileIsWrittenOnceForAnIdenticalRequest)
{
    SliceSelectGradient a = plain(5.0);
    a.writeToDiskFlag = 1;
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    // Writing to disk gives the gradient a generated name, here slice_1, and a .GRD file in the
    // shape library.
    calcSlice(a, rf);
    ASSERT_EQ(a.error, 0);
    EXPECT_EQ(a.name, "slice_1");
    EXPECT_TRUE(std::filesystem::exists(shapelib() / "slice_1.GRD"));
    SliceSelectGradient b = plain(5.0);
    b.writeToDiskFlag = 1;
    // The second request and pulse match the first, so b gets the same name, slice_1.
    calcSlice(b, rf);
    EXPECT_EQ(b.name, "slice_1");
}

}  // namespace
}  // namespace orv::test
