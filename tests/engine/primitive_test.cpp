#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/constinit.h"
#include "base/state.h"
#include "engine/generic.h"
#include "engine/primitive.h"
#include "host/standin.h"
#include "support/support.h"

namespace {

using orv::test::kExact;
using orv::test::kRounding;
using orv::test::OrvTest;

using std::numbers::pi;
// A moment of order 1e-6 G·s/cm, equal but for its last bits; a value given to six digits
// (3.41333e-11, half a unit of the last); the first moment of a sampled symmetric segment
// (relative); the sampled half-sine's area (relative, the trapezoidal rule at 250 samples); the
// Gaussian's constant as the code writes it against 1/pi (relative).
constexpr double kSmallMoment = 1e-18;
constexpr double kGivenDigits = 5e-17;
constexpr double kSampledM1 = 1e-10;
constexpr double kSampledSine = 1e-5;
constexpr double kGaussConstant = 1e-13;

// Global records are zero at process start without dynamic initialisation (where the compiler
// can tell, base/constinit.h); elsewhere the test checks the values only.
ORV_CONSTINIT orv::GenericGradient zeroRecord{};

TEST(GlobalRecords, StartAtZero)
{
    EXPECT_EQ(zeroRecord.type, 0);
    EXPECT_EQ(zeroRecord.amp, 0.0);
    EXPECT_TRUE(zeroRecord.name.empty());
    EXPECT_TRUE(zeroRecord.rampUp.dataPoints.empty());
    EXPECT_EQ(zeroRecord.rampDown.shape.powerFactor, 0.0);
}

class Primitive : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        host::gmax = 4.0;
        host::trise = 1e-4;  // system slew limit 40000 (G/cm)/s
    }
    // A linear segment of n steps of 4 us, ready for calcPrimitive.
    orv::PrimitiveGradient linear(double start, double end, int n)
    {
        orv::PrimitiveGradient s;
        orv::initPrimitive(s);
        s.startAmp = start;
        s.endAmp = end;
        s.numPoints = n;
        s.duration = n * 4e-6;
        return s;
    }
    std::vector<int> reportedCodes() { return orv::test::reportedCodes(output().text()); }
};

TEST_F(Primitive, LinearRampSamplesAndMoments)
{
    orv::PrimitiveGradient s = linear(0.0, 0.4, 4);
    orv::calcPrimitive(s);
    ASSERT_EQ(s.error, 0);
    ASSERT_EQ(s.dataPoints.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.dataPoints[i], 0.1 * (i + 1), kExact);
    EXPECT_NEAR(s.m0, 3.2e-6, kSmallMoment);
    EXPECT_NEAR(s.m1, 3.41333e-11, kGivenDigits);
}

TEST_F(Primitive, LinearMomentsEqualTrapezoidAreaAndCentroid)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> amp(-3.5, 3.5);
    std::uniform_int_distribution<int> len(1, 400);
    for (int k = 0; k < 300; ++k) {
        const double a = amp(rng);
        const int n = len(rng);
        const double T = n * 4e-6;
        // Keep within the slew limit.
        const double b = std::clamp(amp(rng), a - 0.9 * 40000 * T, a + 0.9 * 40000 * T);
        orv::PrimitiveGradient s = linear(a, b, n);
        orv::calcPrimitive(s);
        ASSERT_EQ(s.error, 0);
        EXPECT_NEAR(s.m0, 0.5 * (a + b) * T,
                    kRounding * std::max(1.0, std::fabs(a) + std::fabs(b)));
        EXPECT_NEAR(s.m1, a * T * T / 2 + (b - a) * T * T / 3, kExact);
        EXPECT_DOUBLE_EQ(s.dataPoints.back(), b);
    }
}

TEST_F(Primitive, SymmetricLobesHaveCentroidAtHalfDuration)
{
    for (int function : {orv::FUNCTION_SINE, orv::FUNCTION_GAUSS}) {
        orv::PrimitiveGradient s = linear(0.0, 1.5, 250);
        s.shape.function = function;
        s.shape.startX = function == orv::FUNCTION_SINE ? 0.0 : -1.0;  // gauss overwrites
        s.shape.endX = function == orv::FUNCTION_SINE ? pi : 1.0;
        orv::calcPrimitive(s);
        ASSERT_EQ(s.error, 0) << function;
        ASSERT_GT(s.m0, 0.0);
        EXPECT_NEAR(s.m1, s.m0 * s.duration / 2, kSampledM1 * s.m0 * s.duration) << function;
    }
    // Half-sine area 2/pi * peak * T (up to the trapezoid rule's error).
    orv::PrimitiveGradient s = linear(0.0, 1.0, 500);
    s.shape.function = orv::FUNCTION_SINE;
    s.shape.endX = pi;
    orv::calcPrimitive(s);
    EXPECT_NEAR(s.m0, 2 / pi * s.duration, kSampledSine * s.duration);
}

TEST_F(Primitive, GaussStoresItsBoundsAndPeaksAboveEndAmp)
{
    host::trise = 1e-6;                               // a 10-point gaussian is steep
    orv::PrimitiveGradient s = linear(0.0, 1.0, 10);  // sample 5 falls on x = 0
    s.shape.function = orv::FUNCTION_GAUSS;
    s.shape.startX = 0.3;
    s.shape.endX = 0.5;
    orv::calcPrimitive(s);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.shape.startX, -4.8);
    EXPECT_EQ(s.shape.endX, 4.8);
    EXPECT_EQ(s.dataPoints[4], 1.0 / 0.9999999999362497);
}

// The bell's width is the literal 0.318309886143206, not 1/pi: far from the centre the two give
// samples that differ by far more than the rounding of the formula.
TEST_F(Primitive, GaussUsesItsLiteralWidthConstant)
{
    host::trise = 1e-6;
    orv::PrimitiveGradient s = linear(0.0, 1.0, 10);
    s.shape.function = orv::FUNCTION_GAUSS;
    orv::calcPrimitive(s);
    ASSERT_EQ(s.error, 0);
    for (int i = 1; i < 10; ++i) {
        const double x = -4.8 + (static_cast<double>(i) / 10) * 9.6;
        const double literal = std::exp(x * x / (-0.318309886143206)) / 0.9999999999362497;
        const double inversePi = std::exp(-x * x * pi) / 0.9999999999362497;
        EXPECT_NEAR(s.dataPoints[i - 1], literal, kGaussConstant * literal) << i;
        if (i == 1 || i == 9) {
            EXPECT_GT(std::fabs(inversePi - literal), 1e-9 * literal) << i;
        }
    }
}

TEST_F(Primitive, QuarterSinesRampIntoAndAwayFromAPlateau)
{
    orv::PrimitiveGradient up = linear(0.0, 1.0, 50);
    up.shape.function = orv::FUNCTION_SINE;
    up.shape.endX = pi / 2;
    orv::calcPrimitive(up);
    ASSERT_EQ(up.error, 0);
    EXPECT_NEAR(up.dataPoints.back(), 1.0, kExact);
    // Changes fastest at its start.
    EXPECT_GT(up.dataPoints[0], up.dataPoints[49] - up.dataPoints[48]);

    orv::PrimitiveGradient down = linear(1.0, 0.0, 50);
    down.shape.function = orv::FUNCTION_SINE;
    down.shape.startX = pi / 2;
    down.shape.endX = pi;
    orv::calcPrimitive(down);
    ASSERT_EQ(down.error, 0);
    EXPECT_NEAR(down.dataPoints.back(), 0.0, kExact);
    EXPECT_LT(1.0 - down.dataPoints[0], down.dataPoints[48] - down.dataPoints[49]);
}

TEST_F(Primitive, FailuresStoreTheirCodeAndReportOnce)
{
    orv::orvabort = 1;
    struct Case {
        const char* what;
        void (*tweak)(orv::PrimitiveGradient&);
        int code;
    };
    const Case cases[] = {
        {"start amp above maxGrad", [](orv::PrimitiveGradient& s) { s.startAmp = 4.5; }, 1},
        {"negative duration", [](orv::PrimitiveGradient& s) { s.duration = -4e-6; }, 6},
        {"negative count before raster",
         [](orv::PrimitiveGradient& s) {
             s.numPoints = -1;
             s.duration = 6e-6;
         },
         36},
        {"off the raster", [](orv::PrimitiveGradient& s) { s.duration = 6e-6; }, 12},
        {"zero resolution", [](orv::PrimitiveGradient& s) { s.resolution = 0.0; }, 12},
        {"tiny resolution", [](orv::PrimitiveGradient& s) { s.resolution = 1e-12; }, 17},
        {"count inconsistent", [](orv::PrimitiveGradient& s) { s.numPoints = 3; }, 35},
        {"claimed slew above system", [](orv::PrimitiveGradient& s) { s.slewRate = 50000; }, 13},
        {"falling mean slope",
         [](orv::PrimitiveGradient& s) {
             s.startAmp = 1.0;
             s.endAmp = 0.0;
         },
         13},
        {"reversed sine range",
         [](orv::PrimitiveGradient& s) {
             s.shape.function = orv::FUNCTION_SINE;
             s.shape.startX = pi / 2;
             s.shape.endX = pi / 4;
         },
         4},
    };
    for (const Case& c : cases) {
        output().clear();
        orv::PrimitiveGradient s = linear(0.0, 0.4, 4);
        c.tweak(s);
        orv::calcPrimitive(s);
        EXPECT_EQ(s.error, c.code) << c.what;
        EXPECT_EQ(reportedCodes(), std::vector<int>{c.code}) << c.what;
        EXPECT_NE(output().text().find("Function:  calcPrimitive"), std::string::npos) << c.what;
        EXPECT_TRUE(s.dataPoints.empty()) << c.what;
        EXPECT_EQ(orv::orverror, 1);
    }
}

TEST_F(Primitive, UnsupportedFunctionIsAnErrorNotAZeroWaveform)
{
    orv::orvabort = 1;
    struct Case {
        int function;
        double startX, endX;
    };
    const Case cases[] = {{1, 0, 0}, {4, 0, 0}, {-3, 0, 0}, {orv::FUNCTION_SINE, pi / 4, pi}};
    for (const Case& c : cases) {
        output().clear();
        orv::PrimitiveGradient s = linear(0.0, 0.4, 8);
        s.duration = 32e-6;
        s.shape.function = c.function;
        s.shape.startX = c.startX;
        s.shape.endX = c.endX;
        s.m0 = 123.0;
        orv::calcPrimitive(s);
        EXPECT_EQ(s.error, 3) << c.function;
        EXPECT_EQ(reportedCodes(), std::vector<int>{3}) << c.function;  // once, not once per sample
        EXPECT_NE(output().text().find("Function:  mathFunction"), std::string::npos);
        ASSERT_EQ(s.dataPoints.size(), 8u);
        EXPECT_TRUE(std::all_of(s.dataPoints.begin(), s.dataPoints.end(),
                                [](double v) { return v == 0.0; }));
        EXPECT_EQ(s.m0, 123.0);  // no moments of a waveform that does not exist
    }
}

TEST_F(Primitive, EmptySegmentKeepsMomentsAndError)
{
    orv::PrimitiveGradient s = linear(0.0, 0.4, 4);
    s.duration = 5e-10;
    s.m0 = 1.0;
    s.m1 = 2.0;
    s.error = 7;
    s.dataPoints.assign(3, 1.0);
    orv::calcPrimitive(s);
    EXPECT_EQ(s.numPoints, 0);
    EXPECT_TRUE(s.dataPoints.empty());
    EXPECT_EQ(s.m0, 1.0);
    EXPECT_EQ(s.m1, 2.0);
    EXPECT_EQ(s.error, 7);
    EXPECT_EQ(output().text(), "");
}

TEST_F(Primitive, SlewAndAmplitudeFailuresLeaveZerosOfFullLength)
{
    // A half-sine lobe whose steepest step exceeds the limit while its mean slope does not.
    orv::PrimitiveGradient s = linear(0.0, 3.0, 20);
    s.shape.function = orv::FUNCTION_SINE;
    s.shape.endX = pi;
    orv::calcPrimitive(s);
    EXPECT_EQ(s.error, 13);
    ASSERT_EQ(s.dataPoints.size(), 20u);
    EXPECT_TRUE(
        std::all_of(s.dataPoints.begin(), s.dataPoints.end(), [](double v) { return v == 0.0; }));

    // A sample above maxGrad although both end amplitudes are below it (power factor 2).
    orv::PrimitiveGradient g = linear(0.0, 1.5, 10);
    g.shape.powerFactor = 2.0;
    g.maxGrad = 2.0;
    host::trise = 1e-6;  // no slew limit to speak of
    orv::calcPrimitive(g);
    EXPECT_EQ(g.error, 1);
    ASSERT_EQ(g.dataPoints.size(), 10u);
    EXPECT_EQ(*std::max_element(g.dataPoints.begin(), g.dataPoints.end()), 0.0);
}

TEST_F(Primitive, CheckSlewRateAgreesWithABruteForceScan)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jump(-0.4, 0.2);
    const double S = host::gmax / host::trise;
    // A rate passes the limit when it lies above it by more than the tolerance's part of it.
    const double allowed = S * (1.0 + orv::kSlewRateTolerance);
    int flagged = 0;
    for (int k = 0; k < 2000; ++k) {
        const int n = 1 + k % 40;
        std::vector<double> v(n);
        double start = jump(rng);
        double prev = start;
        for (int i = 0; i < n; ++i) v[i] = prev = prev + jump(rng) * (k % 3 == 0 ? 0.5 : 1.0);
        if (k % 7 == 0) v[n / 2] = v[n / 2 > 0 ? n / 2 - 1 : 0] - 5.0;  // steep fall, never flagged
        // Brute force: the largest rising rate over all steps, tested once.
        double worst = -INFINITY;
        for (int i = 0; i < n; ++i) worst = std::max(worst, (v[i] - (i ? v[i - 1] : start)) / 4e-6);
        const int expected = worst > allowed ? 13 : 0;
        flagged += expected != 0;
        ASSERT_EQ(orv::checkSlewRate(v, n, start, 4e-6), expected) << k;
    }
    EXPECT_GT(flagged, 100);
    EXPECT_LT(flagged, 1900);
    // Rises within a hair of the limit, on several rasters: a few parts in 1e9 above it pass
    // (the rounding of a ramp designed at the limit), a little more fails.
    const double tol = orv::kSlewRateTolerance;
    struct Near {
        double e;  // relative excess of the rise over the limit
        int expected;
    };
    const Near rows[] = {{-1e-11, 0},     {-1e-14, 0},     {0.0, 0},       {1e-14, 0},
                         {1e-12, 0},      {1e-9, 0},       {0.5 * tol, 0}, {0.9 * tol, 0},
                         {1.1 * tol, 13}, {2.0 * tol, 13}, {1e-8, 13},     {1e-6, 13}};
    for (double step : {4e-6, 1e-5, 3.3e-6, 1e-7}) {
        for (const Near& row : rows) {
            const double v[] = {0.25, 0.25 + S * step * (1.0 + row.e)};
            EXPECT_EQ(orv::checkSlewRate(v, 2, 0.25, step), row.expected) << step << " " << row.e;
        }
    }
    // Exactly at the limit passes; a fall of any size passes.
    const double atLimit[] = {S * 4e-6};
    EXPECT_EQ(orv::checkSlewRate(atLimit, 1, 0.0, 4e-6), 0);
    const double fall[] = {-100.0};
    EXPECT_EQ(orv::checkSlewRate(fall, 1, 0.0, 4e-6), 0);
    EXPECT_EQ(orv::checkSlewRate(fall, 0, 0.0, 4e-6), 0);
}

TEST_F(Primitive, TheSlewToleranceIsRelativeToTheLimit)
{
    // The same relative excess passes or fails on every system alike, from a weak coil to a
    // strong one: 1e-8 (G/cm)/s absolute would be a part in 1e14 of a limit of 1e6.
    for (const double gmax : {0.5, 4.0, 30.0, 100.0}) {
        for (const double trise : {20e-6, 1e-4, 5e-4}) {
            host::gmax = gmax;
            host::trise = trise;
            const double S = gmax / trise;
            const double within[] = {S * 4e-6 * (1.0 + 0.5 * orv::kSlewRateTolerance)};
            const double beyond[] = {S * 4e-6 * (1.0 + 2.0 * orv::kSlewRateTolerance)};
            EXPECT_EQ(orv::checkSlewRate(within, 1, 0.0, 4e-6), 0) << gmax << " " << trise;
            EXPECT_EQ(orv::checkSlewRate(beyond, 1, 0.0, 4e-6), 13) << gmax << " " << trise;
            // A segment's own slew rate and its rise are held to the same limit.
            // A ramp to gmax over trise (whole raster steps here): at the limit.
            orv::PrimitiveGradient seg = linear(0.0, gmax, static_cast<int>(trise / 4e-6 + 0.5));
            seg.slewRate = S * (1.0 + 0.5 * orv::kSlewRateTolerance);
            orv::calcPrimitive(seg);
            EXPECT_EQ(seg.error, 0) << gmax << " " << trise;
            seg.slewRate = S * (1.0 + 2.0 * orv::kSlewRateTolerance);
            orv::calcPrimitive(seg);
            EXPECT_EQ(seg.error, 13) << gmax << " " << trise;
        }
    }
}

TEST_F(Primitive, CalculateMomentsEdgeCases)
{
    const double v[] = {1.0, 2.0, 3.0};
    double m0 = 9, m1 = 9;
    orv::calculateMoments(v, 1, 2, 0.0, 1.0, m0, m1, 0, 0);
    EXPECT_EQ(m0, 0.0);
    EXPECT_EQ(m1, 0.0);
    // A shortened last step changes only the last step's area.
    double full0, full1, short0, short1;
    orv::calculateMoments(v, 3, 1, 0.0, 1.0, full0, full1, 0, 0);
    orv::calculateMoments(v, 3, 1, 0.0, 1.0, short0, short1, 0, 0.5);
    EXPECT_DOUBLE_EQ(full0, 0.5 + 1.5 + 2.5);
    EXPECT_DOUBLE_EQ(short0, 0.5 + 1.5 + 0.5 * 2.5);
    // A later first index starts the clock at that step, from its own start value.
    orv::calculateMoments(v, 3, 2, 1.0, 1.0, m0, m1, 0, 0);
    EXPECT_DOUBLE_EQ(m0, 1.5 + 2.5);
    EXPECT_DOUBLE_EQ(m1, (1.0 / 2 + 1.0 / 3) + (2.0 * 1.5 + 1.0 * (8.0 - 1.0) / 3 - 1.0 * 1.5));
    // A step of no length is a jump: no first moment.
    orv::calculateMoments(v, 3, 1, 0.0, 0.0, m0, m1, 0, 0);
    EXPECT_EQ(m0, 0.0);
    EXPECT_TRUE(std::isnan(m1));
    orv::calculateMoments(v, 3, 1, 0.0, 1.0, m0, m1, 0, 0);
    EXPECT_FALSE(std::isnan(m1));
}

// The moment sums against an independent reference: Simpson's rule per step in long double,
// exact for the quadratic t * f(t) of a linear step. Random waveforms of both signs, with given
// first and last step durations and later first indices, agree to a tight relative tolerance of
// the sum of the magnitudes (the moments themselves may cancel to nothing).
TEST_F(Primitive, MomentSumsAgreeWithAReferenceSum)
{
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    std::uniform_int_distribution<int> len(1, 2000);
    const double steps[] = {4e-6, 1e-5, 2e-6};
    for (int k = 0; k < 2000; ++k) {
        SCOPED_TRACE(k);
        const int n = len(rng);
        std::vector<double> v(static_cast<std::size_t>(n));
        for (double& x : v) x = value(rng);
        const double start = value(rng);
        const double step = steps[k % 3];
        const int first = k % 4 == 0 ? 1 + (n - 1) / 3 : 1;
        const double firstStep = k % 5 == 0 ? 0.37 * step : 0.0;
        const double lastStep = k % 7 == 0 ? 0.61 * step : 0.0;

        long double ref0 = 0, ref1 = 0, scale0 = 0, scale1 = 0, ta = 0;
        for (int i = first; i <= n; ++i) {
            long double dt = step;
            if (i == first && firstStep != 0.0)
                dt = firstStep;
            else if (i == n && lastStep != 0.0)
                dt = lastStep;
            const long double p = i == first ? start : v[static_cast<std::size_t>(i - 2)];
            const long double q = v[static_cast<std::size_t>(i - 1)];
            const long double tb = ta + dt, tm = (ta + tb) / 2;
            ref0 += dt / 6 * (p + 4 * (p + q) / 2 + q);
            ref1 += dt / 6 * (ta * p + 4 * tm * (p + q) / 2 + tb * q);
            scale0 += dt * (std::fabs(p) + std::fabs(q));
            scale1 += dt * tb * (std::fabs(p) + std::fabs(q));
            ta = tb;
        }
        double m0 = 0, m1 = 0;
        orv::calculateMoments(v, n, first, start, step, m0, m1, firstStep, lastStep);
        EXPECT_LE(std::fabs(m0 - ref0), 1e-14 * scale0);
        EXPECT_LE(std::fabs(m1 - ref1), 1e-14 * scale1);
    }
}

TEST_F(Primitive, SmallHelpers)
{
    EXPECT_EQ(orv::orvRoundPositive(2.5), 3.0);
    EXPECT_EQ(orv::orvRoundPositive(2.49), 2.0);
    EXPECT_EQ(orv::orvRoundPositive(-0.7), 0.0);
    EXPECT_EQ(orv::orvRoundPositive(0.0), 0.0);
    EXPECT_EQ(orv::orvRoundPositive(NAN), 0.0);

    const std::vector<double> a = {1, 2}, b = {3};
    orv::WaveformSamples out;
    orv::concatenateGradients(a, 2, b, 1, out);
    EXPECT_EQ(out.numPoints, 3);
    EXPECT_EQ(out.dataPoints, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(a.size(), 2u);

    EXPECT_EQ(orv::findMax(b, 0, -2.0), 2.0);
    EXPECT_EQ(orv::findMax(a, 2, 0.5), 2.0);
    EXPECT_DOUBLE_EQ(orv::calcMoment0Linear(2.0, 3.0, 5.0, 1.0), 9.0 + 3.0);
}

TEST_F(Primitive, ConstructorsStoreTheirDefaults)
{
    host::loadParameterSet(host::ParameterSet::parseText("rollout 1.9\nnucgamma 4257.7\n"));
    host::gmax = 4.0;
    host::trise = 1e-4;
    orv::orvdisplay = 2;
    // Every field of a segment is stored, whatever it held before.
    const orv::PrimitiveGradient defaults{.dataPoints = {},
                                          .maxGrad = 4.0,
                                          .name = "primitive_",
                                          .resolution = 4e-6,
                                          .rollOut = 1,
                                          .shape = {.powerFactor = 1.0},
                                          .slewRate = 40000.0,
                                          .writeToDiskFlag = 1};
    orv::PrimitiveGradient s;
    s.dataPoints = {1.0};
    s.endAmp = 2.0;
    s.error = 3;
    s.name = "other";
    s.numPoints = 1;
    s.shape = {.endX = 1.0, .function = orv::FUNCTION_SINE, .powerFactor = 7.0, .startX = 0.5};
    orv::initPrimitive(s);
    EXPECT_EQ(s, defaults);

    orv::GenericGradient g;
    g.peAmp = 1.5;
    g.offsetAmp = 2.5;
    g.balancingFactor = 3.5;
    g.rampShape = 2;
    g.dataPoints = {1, 2};
    orv::initGeneric(g);
    EXPECT_EQ(g.type, orv::TYPE_GENERIC);
    EXPECT_EQ(g.name, "generic_");
    EXPECT_EQ(g.calcFlag, 0);
    EXPECT_EQ(g.tramp, 0.0);
    EXPECT_EQ(g.shape, orv::SHAPE_TRAPEZOID);
    EXPECT_EQ(g.resolution, 4e-6);
    EXPECT_EQ(g.writeToDiskFlag, 1);
    EXPECT_EQ(g.rollOut, 1);
    EXPECT_EQ(g.display, 2);
    EXPECT_EQ(g.maxGrad, 4.0);
    EXPECT_EQ(g.slewRate, 40000.0);
    EXPECT_DOUBLE_EQ(g.gamma, 4257.7);
    EXPECT_TRUE(g.ampParamName.empty());
    EXPECT_TRUE(g.durationParamName.empty());
    EXPECT_TRUE(g.dataPoints.empty());
    EXPECT_EQ(g.rampUp, defaults);
    EXPECT_EQ(g.plateau, defaults);
    EXPECT_EQ(g.rampDown, defaults);
    // Left as they were.
    EXPECT_EQ(g.peAmp, 1.5);
    EXPECT_EQ(g.offsetAmp, 2.5);
    EXPECT_EQ(g.balancingFactor, 3.5);
    EXPECT_EQ(g.rampShape, 2);

    orv::initNull(g);
    EXPECT_EQ(g.type, orv::TYPE_NULL);
    EXPECT_EQ(g.name, "null");
    EXPECT_EQ(g.maxGrad, 0.0);
    EXPECT_EQ(g.resolution, 0.0);
    EXPECT_EQ(g.rollOut, 0);
    EXPECT_EQ(g.writeToDiskFlag, 0);
    EXPECT_EQ(g.display, 0);
    EXPECT_EQ(g.slewRate, 40000.0);
    EXPECT_EQ(g.shape, orv::SHAPE_TRAPEZOID);
    EXPECT_EQ(g.balancingFactor, 3.5);

    // A head pointer reaches the record's tag.
    const orv::GradientHead* head = &g;
    EXPECT_EQ(head->type, orv::TYPE_NULL);
    EXPECT_EQ(static_cast<const orv::GenericGradient*>(head)->name, "null");
}

TEST_F(Primitive, ConstructorsApplyTheFixedRampRules)
{
    host::gmax = 4.0;
    host::trise = 1e-4;
    orv::trampfixed = 2e-4;
    orv::GenericGradient g;
    orv::initGeneric(g);
    EXPECT_NEAR(g.tramp, 2e-4, kExact);
    EXPECT_EQ(g.calcFlag, 4);
    orv::initNull(g);
    EXPECT_NEAR(g.tramp, 2e-4, kExact);
    EXPECT_EQ(g.calcFlag, 4);
}

}  // namespace
