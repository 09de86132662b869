// Trapezoid and triangle solvers, through the generic calculation that samples their result.
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>

#include "base/error.h"
#include "calc_fixture.h"
#include "engine/solvers.h"

namespace {

using namespace orv;
using orv::test::kExact;
using orv::test::kIdentity;
using orv::test::kRes;
using orv::test::kRounding;
using orv::test::kSys;
using std::numbers::pi;
// A value given to six digits (19503.8, half a unit of the last); a lobe's moment of order
// 1e-4 G·s/cm and one of order 1e-5, equal but for their last bits.
constexpr double kGivenDigits = 0.05;
constexpr double kMoment = 1e-16;
constexpr double kSmallMoment = 1e-17;

class Solvers : public orv::test::GenericCalcTest {};

// The shortest lobe for a moment M under amplitude A and slope S, without a raster.
double continuousMinimum(bool sine, bool triangleOnly, double m, double a, double s)
{
    if (triangleOnly) return std::fmax(2.0 * std::sqrt(m / s), 2.0 * m / a);
    if (!sine) return m <= a * a / s ? 2.0 * std::sqrt(m / s) : m / a + a / s;
    return m <= 2.0 * a * a / s ? pi * std::sqrt(m / (2.0 * s)) : m / a + (pi - 2.0) * a / s;
}

// Trapezoidal-rule error bound of sampling both quarter-sine ramps of height a over t.
double sineSamplingBound(double a, double t)
{
    if (t <= 0.0) return 0.0;
    const double h = pi * kRes / (2.0 * t);
    return 2.0 * a * t * h * h / 12.0 * 1.05 + 1e-15;
}

TEST_F(Solvers, DesignerCases)
{
    struct Case {
        const char* what;
        std::int32_t function = FUNCTION_LINEAR, flag;
        double duration = 0, m0;
        // expected
        double amp, ramp, plateau, total;
        std::int32_t noPlateau = 0;
        double ampTol;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "flag 1, the smaller root", .flag = 1, .duration = 1e-3, .m0 = 2e-3,
         .amp = 2.262443, .ramp = 116e-6, .plateau = 768e-6, .total = 1e-3, .ampTol = 5e-7},
        {.what = "flag 1, both roots inside", .flag = 1, .duration = 160e-6, .m0 = 1e-4,
         .amp = 0.862069, .ramp = 44e-6, .plateau = 72e-6, .total = 160e-6, .ampTol = 5e-7},
        {.what = "flag 3, with plateau", .flag = 3, .m0 = 2e-3,
         .amp = 4.0, .ramp = 200e-6, .plateau = 300e-6, .total = 700e-6, .ampTol = 1e-12},
        {.what = "flag 3, triangle", .flag = 3, .m0 = 5e-4,
         .amp = 3.125, .ramp = 160e-6, .plateau = 0, .total = 320e-6, .noPlateau = 1,
         .ampTol = 1e-12},
        {.what = "flag 3, sine ramps", .function = FUNCTION_SINE, .flag = 3, .m0 = 2e-3,
         .amp = 3.981338, .ramp = 316e-6, .plateau = 100e-6, .total = 732e-6, .ampTol = 5e-6},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenericGradient g =
            request(SHAPE_TRAPEZOID, c.flag, 0.0, c.duration, c.m0, 0.0, c.function);
        calcGeneric(g);
        ASSERT_EQ(g.error, 0);
        EXPECT_NEAR(g.amp, c.amp, c.ampTol);
        EXPECT_NEAR(g.tramp, c.ramp, kRounding);
        EXPECT_NEAR(g.rampUp.duration, c.ramp, kRounding);
        EXPECT_NEAR(g.rampDown.duration, c.ramp, kRounding);
        EXPECT_NEAR(g.plateau.duration, c.plateau, kRounding);
        EXPECT_NEAR(g.duration, c.total, kRounding);
        EXPECT_EQ(g.noPlateau, c.noPlateau);
        EXPECT_EQ(g.rampUp.numPoints, std::lround(c.ramp / kRes));
        EXPECT_EQ(g.plateau.numPoints, std::lround(c.plateau / kRes));
        EXPECT_EQ(g.numPoints, std::lround(c.total / kRes));
    }
    GenericGradient g = request(SHAPE_TRAPEZOID, 1, 0.0, 1e-3, 2e-3);
    calcGeneric(g);
    EXPECT_NEAR(g.slewRate, 19503.8, kGivenDigits);
    EXPECT_NEAR(g.rampUp.slewRate, g.slewRate, kIdentity);
}

TEST_F(Solvers, DurationAndRampLimits)
{
    // Flag 0: two ramps at the system slope (200 us each at 4 G/cm) do not fit 300 us.
    GenericGradient shortLobe = request(SHAPE_TRAPEZOID, 0, 4.0, 300e-6, 0.0);
    calcGeneric(shortLobe);
    EXPECT_EQ(shortLobe.error, 6);

    // A triangle with a given ramp time lasts twice that ramp, whatever duration was asked.
    GenericGradient triangle = request(SHAPE_TRIANGULAR, 4, 1.0, 1e-3, 0.0, 100e-6);
    calcGeneric(triangle);
    ASSERT_EQ(triangle.error, 0);
    EXPECT_NEAR(triangle.duration, 200e-6, kExact);
    EXPECT_NEAR(triangle.m0, 1.0 * 100e-6, kExact);
}

TEST_F(Solvers, DoubleRootAtTheShortestDuration)
{
    // At a design slew rate of 10000, 200 us hold 1e-4 G/cm*s at most, as a triangle of 1 G/cm
    // (the double root).
    GenericGradient inside = request(SHAPE_TRAPEZOID, 1, 0.0, 200e-6, 1e-4 * (1.0 + 4e-6));
    inside.slewRate = 10000.0;
    calcGeneric(inside);  // the limit lies 4e-10 s above the duration: within the tolerance
    ASSERT_EQ(inside.error, 0);
    EXPECT_NEAR(inside.tramp, 100e-6, kExact);
    EXPECT_EQ(inside.noPlateau, 1);
    EXPECT_NEAR(inside.amp, 1.0 * (1.0 + 4e-6), kRounding);
    EXPECT_NEAR(inside.m0, 1e-4 * (1.0 + 4e-6), kMoment);

    GenericGradient beyond = request(SHAPE_TRAPEZOID, 1, 0.0, 200e-6, 1e-4 * (1.0 + 1e-4));
    beyond.slewRate = 10000.0;
    calcGeneric(beyond);
    EXPECT_EQ(beyond.error, 34);
}

TEST_F(Solvers, GivenRampsAndAmplitude)
{
    // Ramps of 100 us at 2 G/cm hold exactly 2e-4: a triangle at the given amplitude.
    GenericGradient exact = request(SHAPE_TRAPEZOID, 6, 2.0, 0.0, 2e-4, 100e-6);
    calcGeneric(exact);
    ASSERT_EQ(exact.error, 0);
    EXPECT_NEAR(exact.amp, 2.0, kRounding);
    EXPECT_NEAR(exact.duration, 200e-6, kExact);
    EXPECT_EQ(exact.noPlateau, 1);

    // Ramps that hold more than the moment: linear ramps lower the amplitude to M/T ...
    GenericGradient lowered = request(SHAPE_TRAPEZOID, 6, 2.0, 0.0, 1.5e-4, 100e-6);
    calcGeneric(lowered);
    ASSERT_EQ(lowered.error, 0);
    EXPECT_NEAR(lowered.amp, 1.5, kRounding);
    EXPECT_NEAR(lowered.m0, 1.5e-4, kMoment);
    // ... sine ramps cannot (1 G/cm over 100 us holds 1.27e-4).
    GenericGradient sine = request(SHAPE_TRAPEZOID, 6, 1.0, 0.0, 1e-4, 100e-6, FUNCTION_SINE);
    calcGeneric(sine);
    EXPECT_EQ(sine.error, 35);

    // A given ramp steeper than the system allows.
    GenericGradient steep = request(SHAPE_TRAPEZOID, 6, 4.0, 0.0, 2e-3, 100e-6);
    calcGeneric(steep);
    EXPECT_EQ(steep.error, 13);
    EXPECT_NEAR(steep.slewRate, 40000.0, kIdentity);  // stored before the refusal
}

// A trapezoid that once came out as a triangle is solved afresh: the simultaneous-gradient block
// recalculates its lobes with flag 5 to give them one duration and one ramp time.
TEST_F(Solvers, RecalculatedTrapezoidTakesTheCommonRampTime)
{
    GenericGradient g = request(SHAPE_TRAPEZOID, 3, 0.0, 0.0, 5e-4);
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    ASSERT_EQ(g.noPlateau, 1);  // a triangle this time

    g.calcFlag = 5;
    g.duration = 1e-3;
    g.tramp = 200e-6;
    g.m0 = 2e-3;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    EXPECT_NEAR(g.rampUp.duration, 200e-6, kExact);
    EXPECT_NEAR(g.rampDown.duration, 200e-6, kExact);
    EXPECT_NEAR(g.plateau.duration, 600e-6, kExact);
    EXPECT_NEAR(g.amp, 2.5, kRounding);
    EXPECT_EQ(g.noPlateau, 0);
    EXPECT_NEAR(area(g), 2e-3, kExact);

    // The triangular shape takes the same request as a triangle: both ramps half the duration.
    GenericGradient t = request(SHAPE_TRIANGULAR, 5, 0.0, 1e-3, 2e-3, 200e-6);
    calcGeneric(t);
    ASSERT_EQ(t.error, 0);
    EXPECT_NEAR(t.tramp, 500e-6, kExact);
    EXPECT_NEAR(t.amp, 4.0, kRounding);
}

// Random requests of every flag for linear and sine trapezoids and for triangles: whatever the
// solver makes of them lies on the raster, holds the moment, respects the slope and the limit.
TEST_F(Solvers, SweepHoldsMomentSlopeRasterAndLimit)
{
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
    std::map<std::string, int> solved;
    const struct Kind {
        const char* name;
        std::int32_t shape, function;
    } kinds[] = {{"linear", SHAPE_TRAPEZOID, FUNCTION_LINEAR},
                 {"sine", SHAPE_TRAPEZOID, FUNCTION_SINE},
                 {"triangle", SHAPE_TRIANGULAR, FUNCTION_LINEAR}};
    for (const Kind& kind : kinds) {
        const bool sine = kind.function == FUNCTION_SINE;
        const bool triangle = kind.shape == SHAPE_TRIANGULAR;
        for (std::int32_t flag = 0; flag <= 7; ++flag) {
            for (int k = 0; k < 150; ++k) {
                const double maxGrad = 0.5 + 3.5 * unit(rng);
                double amp = maxGrad * (0.02 + 0.98 * unit(rng));
                double m0 = logUniform(2e-6, 4e-3);
                int steps = 10 + static_cast<int>(600 * unit(rng));
                if (triangle) steps += steps % 2;
                const double duration = steps * kRes;
                const double tramp = (5 + static_cast<int>(100 * unit(rng))) * kRes;
                // A triangle with a given ramp time holds exactly amp * tramp.
                if (triangle && flag >= 6) m0 = amp * tramp;
                GenericGradient g =
                    request(kind.shape, flag, amp, duration, m0, tramp, kind.function);
                g.maxGrad = maxGrad;
                calcGeneric(g);
                if (g.error != 0) continue;
                const std::string tag = std::string(kind.name) + " flag " + std::to_string(flag);
                SCOPED_TRACE(tag + " amp " + std::to_string(amp) + " m0 " + std::to_string(m0) +
                             " duration " + std::to_string(duration) + " tramp " +
                             std::to_string(tramp));
                ++solved[tag];

                ASSERT_TRUE(onRaster(g.duration, kRes));
                ASSERT_EQ(g.numPoints, std::lround(g.duration / kRes));
                ASSERT_EQ(g.dataPoints.size(), static_cast<std::size_t>(g.numPoints));
                EXPECT_LE(steepestStep(g), kSys * (1.0 + 1e-12) + 1e-8);
                EXPECT_LE(peak(g), maxGrad + 1e-9);
                const double t = g.tramp;
                const double p = g.plateau.duration;
                EXPECT_NEAR(g.duration, p + 2.0 * t, kExact);
                const bool momentGiven = flag != 0 && flag != 4;
                const double expected =
                    momentGiven ? m0 : (sine ? amp * (p + 4.0 * t / pi) : amp * (p + t));
                const double bound = sine ? sineSamplingBound(g.amp, t) : 1e-12 * expected;
                EXPECT_NEAR(area(g), expected, bound);
                EXPECT_NEAR(g.m0, area(g), kRounding * expected);
                if (flag == 3) {
                    const double least = continuousMinimum(sine, triangle, m0, maxGrad, kSys);
                    EXPECT_GE(g.duration, least - 1e-12);
                    EXPECT_LE(g.duration, least + 2.0 * kRes + 1e-12);
                }
            }
        }
    }
    // Every flag of every kind was solved often enough to mean something.
    for (const Kind& kind : kinds)
        for (std::int32_t flag = 0; flag <= 7; ++flag)
            EXPECT_GE(solved[std::string(kind.name) + " flag " + std::to_string(flag)], 10)
                << kind.name << " flag " << flag;
}

// The shortest lobe also for small moments with sine ramps: a triangle at the slew limit, not
// ramps stretched to the ramp time of the full amplitude.
TEST_F(Solvers, ShortestSineLobeForSmallMoments)
{
    for (double m0 : {1e-5, 5e-5, 2e-4, 6e-4, 1.5e-3}) {
        SCOPED_TRACE(m0);
        GenericGradient g = request(SHAPE_TRAPEZOID, 3, 0.0, 0.0, m0, 0.0, FUNCTION_SINE);
        calcGeneric(g);
        ASSERT_EQ(g.error, 0);
        const double least = continuousMinimum(true, false, m0, 4.0, kSys);
        EXPECT_GE(g.duration, least - 1e-12);
        EXPECT_LE(g.duration, least + 2.0 * kRes + 1e-12);
        EXPECT_LE(peak(g), 4.0 + 1e-9);
    }
}

// Without a plateau the amplitude is M/T for linear ramps and pi*M/(4T) for sine ramps, to the
// last bit (the amplitude goes into the samples, the dump and the caller's record).
TEST_F(Solvers, TriangleAmplitudeFormulas)
{
    for (double m0 : {7e-6, 1e-5, 3.3e-5, 5e-5, 1.1e-4, 2e-4, 4.4e-4}) {
        SCOPED_TRACE(m0);
        GenericGradient sine = request(SHAPE_TRAPEZOID, 3, 0.0, 0.0, m0, 0.0, FUNCTION_SINE);
        calcGeneric(sine);
        ASSERT_EQ(sine.error, 0);
        ASSERT_EQ(sine.noPlateau, 1);
        EXPECT_EQ(sine.amp, pi * m0 / (4.0 * sine.tramp));
        EXPECT_EQ(sine.rampUp.endAmp, sine.amp);
        GenericGradient linear = request(SHAPE_TRIANGULAR, 3, 0.0, 0.0, m0);
        calcGeneric(linear);
        ASSERT_EQ(linear.error, 0);
        EXPECT_EQ(linear.amp, m0 / linear.tramp);
    }
}

// The record's slew rate is both the design slope of the linear triangle of flag 2 (T = |amp|/S)
// and the slope the calculation reached, so a second calculation of the same record designs with
// the slope the first one left.
TEST_F(Solvers, TriangleFlagTwoAndTheSlewRateLeftForTheNextCalculation)
{
    GenericGradient g = request(SHAPE_TRIANGULAR, 2, 1.0, 0.0, 2e-5);
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    // T = 1/20000 = 50 us, raised to 52 us; the triangle of that ramp holds the moment at M/T.
    EXPECT_NEAR(g.tramp, 52e-6, kExact);
    EXPECT_NEAR(g.duration, 104e-6, kExact);
    EXPECT_EQ(g.amp, 2e-5 / g.tramp);
    EXPECT_NEAR(area(g), 2e-5, kSmallMoment);
    const double left = g.amp / g.tramp;
    EXPECT_NEAR(g.slewRate, left, kIdentity);

    g.amp = 1.0;
    g.duration = 0.0;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    // 1/left = 135.2 us, raised to 136 us.
    EXPECT_NEAR(1.0 / left, 135.2e-6, kRounding);
    EXPECT_NEAR(g.tramp, 136e-6, kExact);
    EXPECT_NEAR(g.duration, 272e-6, kExact);
    EXPECT_NEAR(area(g), 2e-5, kSmallMoment);
}

// Called directly, the solvers refuse the zero divisors that calcGeneric's request tests catch
// first, with the same codes, and store nothing that is not a number.
TEST_F(Solvers, ZeroDivisorsOnDirectCalls)
{
    struct Case {
        const char* what;
        std::int32_t shape = SHAPE_TRAPEZOID, flag;
        double amp = 0.0, maxGrad = 4.0, slewRate = kSys, ramp = 0.0;
        void (*solve)(GenericGradient&) = durationFromMoment;
        const char* function = "durationFromMoment";  // that reports it
        Err code;
    } cases[] = {
        // clang-format off
        {.what = "shortest lobe with maxGrad 0", .flag = 3, .maxGrad = 0.0,
         .code = Err::InvalidMaxGrad},
        {.what = "given ramp of no length", .flag = 7, .code = Err::InvalidRampTime},
        {.what = "given amplitude 0", .flag = 2, .code = Err::InvalidInput},
        {.what = "triangle at slew rate 0", .shape = SHAPE_TRIANGULAR, .flag = 3, .slewRate = 0.0,
         .code = Err::SlewRate},
        {.what = "amplitude at slew rate 0", .flag = 1, .slewRate = 0.0,
         .solve = amplitudeFromMomentDuration, .function = "amplitudeFromMomentDuration",
         .code = Err::NoSolution},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GenericGradient g = request(c.shape, c.flag, c.amp, 1e-3, 1e-4);
        g.maxGrad = c.maxGrad;
        g.slewRate = c.slewRate;
        g.noPlateau = c.shape == SHAPE_TRIANGULAR ? 1 : 0;
        g.rampUp.duration = g.rampDown.duration = c.ramp;
        output().clear();
        c.solve(g);
        EXPECT_EQ(g.error, code(c.code));
        EXPECT_EQ(orv::test::reportedCodes(output().text()), std::vector<int>{code(c.code)});
        EXPECT_NE(output().text().find(std::string("Function:  ") + c.function + "\n"),
                  std::string::npos);
        for (double v : {g.amp, g.duration, g.slewRate, g.rampUp.duration, g.plateau.duration})
            EXPECT_TRUE(std::isfinite(v));
    }
}

}  // namespace
