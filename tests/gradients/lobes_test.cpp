// Refocus and dephase lobes: the balancing moment, the shortest-duration rule, and the twins'
// checks in their own orders.
#include <functional>

#include "grad_fixture.h"

namespace orv::test {
namespace {

// Both twins go through this one pair of helpers, so every case runs against refocus and dephase
// with the same input, and the same dephase flag picks both the defaults and the calculation.
class LobeTest : public GradTest {
protected:
    // Starts from the twin's own init defaults and sets only the moment to balance. The write flag
    // is cleared so that no shape file is written.
    static GenericGradient lobe(bool dephase, double balancingM0)
    {
        GenericGradient g;
        if (dephase)
            initDephase(g);
        else
            initRefocus(g);
        g.balancingM0 = balancingM0;
        g.writeToDiskFlag = 0;
        return g;
    }
    // Must be called with the dephase value the record was built with, because each twin's init
    // and calc functions are paired.
    static void calc(bool dephase, GenericGradient& g)
    {
        if (dephase)
            calcDephase(g);
        else
            calcRefocus(g);
    }
};

// The shortest lobe the engine builds for a moment M within amplitude A at the system slew rate:
// ramps and plateau each raised to the raster.
double shortestDuration(double m, double a, double s)
{
    // Triangle case: the ramp time t is raised to the raster, and a triangle of peak a holds a *
    // t. Example: m 3.17e-4, a 4, s 20000 gives t = 2e-4 and a * t = 8e-4, which is at least m, so
    // the result is 2 * granularity(sqrt(1.585e-8) ≈ 1.259e-4) = 2 * 1.28e-4 = 2.56e-4 s. The 1e-9
    // keeps a moment equal to that area a triangle.
    if (a * granularity(a / s, kRes) >= m - 1e-9) return 2.0 * granularity(std::sqrt(m / s), kRes);
    const double t = granularity(a / s, kRes);
    // Trapezoid case: two rastered ramps, plus a plateau that carries the rest of the moment, also
    // raised. Example: m 2e-3, a 4 gives 2 * 2e-4 + granularity(5e-4 - 2e-4) = 7e-4 s.
    return 2.0 * t + granularity(m / a - t, kRes);
}
// The shortest continuous lobe: a triangle at the slew limit, or a trapezoid at the limit.
double continuousMinimum(double m, double a, double s)
{
    // Bound with no raster. Once m reaches a²/s, the area of a full-height triangle, the lobe is a
    // trapezoid with m/a + a/s; otherwise it is a slew-limited triangle. Example: 2e-3 at 4 G/cm
    // gives 5e-4 + 2e-4 = 7e-4 s, which equals the rastered value because both parts fall on the
    // raster.
    return m >= a * a / s ? m / a + a / s : 2.0 * std::sqrt(m / s);
}

// Moments of both signs, small enough for triangles and large enough for plateaus, at the full
// limit and at 2.2 G/cm.
TEST_F(LobeTest, BalancesTheMomentInTheShortestDuration)
{
    for (bool dephase : {false, true}) {
        for (double maxGrad : {4.0, 2.2}) {
            for (double m : {-2.0e-4, 5e-5, 3.17e-4, 7.9e-4, 2.0e-3, -4.321e-3}) {
                SCOPED_TRACE(testing::Message()
                             << (dephase ? "dephase " : "refocus ") << maxGrad << " G/cm, M " << m);
                GenericGradient g = lobe(dephase, m);
                g.maxGrad = maxGrad;
                calc(dephase, g);
                ASSERT_EQ(g.error, 0) << output().text();
                // Positive lobe whose moment is the magnitude of the one to balance.
                EXPECT_NEAR(g.m0, std::fabs(m), kRounding);
                EXPECT_GT(g.amp, 0.0);
                EXPECT_LE(g.amp, maxGrad + 1e-9);
                // The waveform is integrated from the samples themselves, so the check covers the
                // played shape, not only the recorded m0.
                const Waveform w{g.dataPoints, kRes};
                EXPECT_NEAR(w.integral(0.0, w.end()), std::fabs(m), kRounding);
                // The first moment is taken about time 0, the lobe's start.
                EXPECT_NEAR(w.integral(0.0, w.end(), 1, 0.0), g.m1, kExact);
                // The duration must equal the rastered shortest, and the next check keeps it at or
                // above the continuous bound.
                EXPECT_NEAR(g.duration, shortestDuration(std::fabs(m), maxGrad, 20000.0),
                            kRounding);
                EXPECT_GE(g.duration, continuousMinimum(std::fabs(m), maxGrad, 20000.0) - 1e-12);
                EXPECT_EQ(g.balancingM0, m);  // the input is not changed
                EXPECT_EQ(g.calcFlag, SHORTEST_DURATION_FROM_MOMENT);
            }
        }
    }
}

// A case is one bad request and what each twin does with it. Rows differ between twins where the
// checks run in different orders or where each twin names its own unused-field code.
struct LobeCase {
    const char* what;
    std::function<void(GenericGradient&)> set;
    Err refocus, dephase;  // code stored by each twin
    std::vector<Err> refocusReports, dephaseReports;
};

// Each row changes a valid request with moment 1e-4. Rows that spoil two fields show which check
// runs first, and the printed codes must be exactly the listed ones.
TEST_F(LobeTest, ChecksOfBothTwins)
{
    // clang-format off
    const LobeCase cases[] = {
        {.what = "moment 0", .set = [](auto& g) { g.balancingM0 = 0; },
         .refocus = Err::InvalidInput, .dephase = Err::InvalidInput,
         .refocusReports = {Err::InvalidInput}, .dephaseReports = {Err::InvalidInput}},
        {.what = "maxGrad 0", .set = [](auto& g) { g.maxGrad = 0; },
         .refocus = Err::InvalidMaxGrad, .dephase = Err::InvalidMaxGrad,
         .refocusReports = {Err::InvalidMaxGrad}, .dephaseReports = {Err::InvalidMaxGrad}},
        {.what = "flag 0, amplitude 0", .set = [](auto& g) { g.calcFlag = 0; g.duration = 1e-3; },
         .refocus = Err::InvalidInput, .dephase = Err::InvalidInput,
         .refocusReports = {Err::InvalidInput}, .dephaseReports = {Err::InvalidInput}},
        {.what = "flag 0, duration 0", .set = [](auto& g) { g.calcFlag = 0; g.amp = 1; },
         .refocus = Err::InvalidInput, .dephase = Err::InvalidInput,
         .refocusReports = {Err::InvalidInput}, .dephaseReports = {Err::InvalidInput}},
        {.what = "flag 0, duration off the raster",
         .set = [](auto& g) { g.calcFlag = 0; g.amp = 1; g.duration = 1e-5; },
         .refocus = Err::Granularity, .dephase = Err::Granularity,
         .refocusReports = {Err::Granularity}, .dephaseReports = {Err::Granularity}},
        {.what = "flag 0, duration on the raster",
         .set = [](auto& g) { g.calcFlag = 0; g.amp = 0.02; g.duration = 1.2e-5; },
         .refocus = Err::None, .dephase = Err::None, .refocusReports = {}, .dephaseReports = {}},
        {.what = "flag 7 without a ramp time", .set = [](auto& g) { g.calcFlag = 7; },
         .refocus = Err::InvalidRampTime, .dephase = Err::InvalidRampTime,
         .refocusReports = {Err::InvalidRampTime}, .dephaseReports = {Err::InvalidRampTime}},
        {.what = "negative amplitude beyond the limit: signed test in the dephase twin",
         .set = [](auto& g) { g.calcFlag = 2; g.amp = -5; },
         .refocus = Err::GradientTooLarge, .dephase = Err::GradientTooLarge,
         .refocusReports = {Err::GradientTooLarge}, .dephaseReports = {Err::GradientTooLarge}},
        {.what = "resolution 0 and a negative duration: the twins' orders",
         .set = [](auto& g) { g.resolution = 0; g.duration = -1e-3; },
         .refocus = Err::InvalidResolution, .dephase = Err::InvalidDuration,
         .refocusReports = {Err::InvalidResolution}, .dephaseReports = {Err::InvalidDuration}},
        {.what = "negative ramp time", .set = [](auto& g) { g.tramp = -4e-6; },
         .refocus = Err::InvalidRampTime, .dephase = Err::InvalidRampTime,
         .refocusReports = {Err::InvalidRampTime}, .dephaseReports = {Err::InvalidRampTime}},
        {.what = "gauss ramps", .set = [](auto& g) { g.rampShape = FUNCTION_GAUSS; },
         .refocus = Err::UnsupportedRamp, .dephase = Err::UnsupportedRamp,
         .refocusReports = {Err::UnsupportedRamp}, .dephaseReports = {Err::UnsupportedRamp}},
        {.what = "area offset", .set = [](auto& g) { g.userAreaOffset = 1e-5; },
         .refocus = Err::RefocusUnusedField, .dephase = Err::DephaseUnusedField,
         .refocusReports = {Err::RefocusUnusedField}, .dephaseReports = {Err::DephaseUnusedField}},
        {.what = "field of view", .set = [](auto& g) { g.fov = 200; },
         .refocus = Err::RefocusUnusedField, .dephase = Err::DephaseUnusedField,
         .refocusReports = {Err::RefocusUnusedField}, .dephaseReports = {Err::DephaseUnusedField}},
        {.what = "steps", .set = [](auto& g) { g.steps = 1; },
         .refocus = Err::RefocusUnusedField, .dephase = Err::DephaseUnusedField,
         .refocusReports = {Err::RefocusUnusedField}, .dephaseReports = {Err::DephaseUnusedField}},
        {.what = "polarity", .set = [](auto& g) { g.polarity = 1; },
         .refocus = Err::RefocusUnusedField, .dephase = Err::DephaseUnusedField,
         .refocusReports = {Err::RefocusUnusedField}, .dephaseReports = {Err::DephaseUnusedField}},
        {.what = "calc flag 9: left to the engine", .set = [](auto& g) { g.calcFlag = 9; },
         .refocus = Err::InvalidCalcFlag, .dephase = Err::InvalidCalcFlag,
         .refocusReports = {Err::InvalidCalcFlag}, .dephaseReports = {Err::InvalidCalcFlag}},
    };
    // clang-format on
    for (const LobeCase& c : cases) {
        for (bool dephase : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (dephase ? " (dephase)" : " (refocus)"));
            // Cleared for each twin, so reportedCodes reads only this call's report blocks.
            output().clear();
            GenericGradient g = lobe(dephase, 1e-4);
            c.set(g);
            calc(dephase, g);
            EXPECT_EQ(g.error, code(dephase ? c.dephase : c.refocus));
            EXPECT_EQ(reportedCodes(output().text()),
                      codes(dephase ? c.dephaseReports : c.refocusReports))
                << output().text();
        }
    }
    // The amplitude test of the dephase twin is signed: the engine rejects the magnitude.
    output().clear();
    // A -5 G/cm amplitude with calc flag 2 gives the same code in both twins. The refocus report
    // names calcRefocus. For dephase the report comes from calcGeneric instead, because the
    // dephase twin's own signed test lets the negative value through to the engine.
    GenericGradient r = lobe(false, 1e-4);
    r.calcFlag = 2;
    r.amp = -5;
    calcRefocus(r);
    EXPECT_TRUE(printed("calcRefocus"));
    output().clear();
    GenericGradient d = lobe(true, 1e-4);
    d.calcFlag = 2;
    d.amp = -5;
    calcDephase(d);
    EXPECT_FALSE(printed("calcDephase"));
    EXPECT_TRUE(printed("calcGeneric"));
    // Both lines of the unused-field message are printed.
    output().clear();
    // A steps value other than 0 counts as populated, and the unused-field message spans two
    // printed lines.
    GenericGradient u = lobe(false, 1e-4);
    u.steps = 2;
    calcRefocus(u);
    EXPECT_TRUE(printed("Refocus gradient structure contains a populated"));
    EXPECT_TRUE(printed("parameter / structure element that is not used."));
}

// Moment 0 forces an InvalidInput report, stored as code 4. Its Function line must carry the
// active build's prefix: "x_" for Display, "t_" for Timing.
TEST_F(LobeTest, ReportsCarryTheBuildsPrefix)
{
    for (auto [build, name] :
         {std::pair{Build::Display, "x_calcDephase"}, std::pair{Build::Timing, "t_calcDephase"}}) {
        // The scope sets the build for this loop pass only.
        BuildScope scope(build);
        output().clear();
        GenericGradient g = lobe(true, 0.0);
        calcDephase(g);
        EXPECT_EQ(g.error, 4);
        EXPECT_TRUE(printed(std::string("Function:  ") + name + "\n")) << output().text();
    }
}

// The Gauss ramp fails with code 44 and leaves amp and duration as the caller gave them. The later
// successful call computes the lobe but keeps 44, so a caller must clear error itself.
TEST_F(LobeTest, FailuresLeaveTheOutputsAndSuccessLeavesTheErrorCode)
{
    GenericGradient g = lobe(false, 1e-4);
    g.amp = 0.5;
    g.duration = 3e-3;
    g.rampShape = FUNCTION_GAUSS;
    calcRefocus(g);
    EXPECT_EQ(g.error, 44);
    EXPECT_EQ(g.amp, 0.5);
    EXPECT_EQ(g.duration, 3e-3);
    g.rampShape = FUNCTION_LINEAR;
    calcRefocus(g);
    EXPECT_EQ(g.error, 44);  // not cleared by a success
    EXPECT_NEAR(g.m0, 1e-4, kRounding);
}

// With a fixed ramp time set, the flag is promoted to its ramp variant before the zero-moment
// check fails. The promoted flag stays in the record, so the second call runs as a fixed-ramp
// request.
TEST_F(LobeTest, FixedRampPromotesTheFlagEvenWhenAChecksFails)
{
    trampfixed = 2e-4;
    host::trise = 1e-4;
    GenericGradient g;
    initRefocus(g);  // tramp 2e-4, flag 7
    g.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    g.balancingM0 = 0;
    g.writeToDiskFlag = 0;
    calcRefocus(g);
    EXPECT_EQ(g.error, 4);
    EXPECT_EQ(g.calcFlag, SHORTEST_DURATION_FROM_MOMENT_RAMP);
    // Reset by hand, because a success does not clear it.
    g.error = 0;
    g.balancingM0 = 1e-3;
    calcRefocus(g);
    EXPECT_EQ(g.error, 0) << output().text();
    EXPECT_NEAR(g.tramp, 2e-4, kExact);
    EXPECT_NEAR(g.m0, 1e-3, kRounding);
}

// Level 1 prints only the lobe's dump. Level 2 also prints the engine's GENERIC dump, ahead of the
// lobe's.
TEST_F(LobeTest, DisplayLevelOnePrintsTheLobesDumpOnly)
{
    orvdisplay = 1;
    GenericGradient g = lobe(true, 1e-4);
    calcDephase(g);
    EXPECT_TRUE(printed("------------------ DEPHASE -------------------------"));
    EXPECT_FALSE(printed("GENERIC"));
    output().clear();
    orvdisplay = 2;
    GenericGradient r = lobe(false, 1e-4);
    calcRefocus(r);
    const std::string& t = output().text();
    // Asserted first, so the position comparison below works on a real match.
    ASSERT_NE(t.find("GENERIC"), std::string::npos);
    EXPECT_LT(t.find("GENERIC"), t.find("REFOCUS"));  // the engine's dump comes first
}

}  // namespace
}  // namespace orv::test
