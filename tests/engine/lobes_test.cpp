// Ramp, plateau, half-sine and gaussian lobes.
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>

#include "base/error.h"
#include "calc_fixture.h"
#include "engine/lobes.h"

namespace {

using namespace orv;
using orv::test::kExact;
using orv::test::kIdentity;
using orv::test::kRes;
using orv::test::kRounding;
using orv::test::kSys;
using std::numbers::pi;

constexpr double kAny = std::numeric_limits<double>::quiet_NaN();
// A sampled lobe against its continuous form: the crest a sample falls on (relative), the
// trapezoidal rule's error falling by four as the samples double; a moment of order 1e-4 G·s/cm,
// equal but for its last bits.
constexpr double kCrest = 1e-4;
constexpr double kOrder = 0.05;
constexpr double kMoment = 1e-16;
constexpr double kZeroArea = 1e-18;  // the floor of a relative bound, for an area of 0

class Lobes : public orv::test::GenericCalcTest {
protected:
    // The record as calcGeneric hands it to the lobe function.
    static void solveLobe(GenericGradient& g)
    {
        switch (g.shape) {
        case SHAPE_SINE:
            g.rampUp.shape.startX = 0.0;
            g.rampUp.shape.function = FUNCTION_SINE;
            g.rampUp.shape.endX = pi;
            genericSine(g);
            break;
        case SHAPE_GAUSS: genericGauss(g); break;
        default: genericRamp(g); break;
        }
    }
};

TEST_F(Lobes, WhatEachLobeLeaves)
{
    struct Case {
        const char* what;
        std::int32_t shape, flag;
        double amp = 0, start = 0, duration = 0, m0 = 0, tramp = 0, maxGrad = 4;
        Err error = Err::None;
        // expected (NaN, -1: not checked)
        double outAmp = kAny, outStart = kAny, outDuration = kAny, segSlew = kAny;
        std::int32_t points = -1;
    };
    const double sineAmp = pi * 1e-4 / 2e-3;
    // clang-format off
    const Case cases[] = {
        {.what = "ramp, flag 1", .shape = SHAPE_RAMP, .flag = 1, .duration = 1e-3, .m0 = 1e-4,
         .outAmp = 0.2, .outStart = 0, .outDuration = 1e-3, .segSlew = 200, .points = 250},
        {.what = "ramp, flag 6 that fits", .shape = SHAPE_RAMP, .flag = 6, .amp = 0.1, .start = 0.1,
         .m0 = 1e-4, .tramp = 1e-3,
         .outAmp = 0.1, .outStart = 0.1, .outDuration = 1e-3, .segSlew = 0, .points = 250},
        {.what = "ramp, flag 6 that does not", .shape = SHAPE_RAMP, .flag = 6, .amp = 0.3,
         .start = 0.1, .m0 = 1e-4, .tramp = 1e-3,
         .error = Err::Inconsistent},
        {.what = "ramp, flag 3", .shape = SHAPE_RAMP, .flag = 3, .m0 = 1e-4,
         .outAmp = 2, .outStart = 0, .outDuration = 1e-4, .segSlew = 2e4, .points = 25},
        {.what = "ramp, flag 3 at maxGrad 1", .shape = SHAPE_RAMP, .flag = 3, .m0 = 1e-4,
         .maxGrad = 1, .outAmp = 1, .outStart = 0, .outDuration = 2e-4, .segSlew = 5e3,
         .points = 50},
        {.what = "plateau, flag 1", .shape = SHAPE_PLATEAU, .flag = 1, .duration = 1e-3, .m0 = 1e-4,
         .outAmp = 0.1, .outStart = 0.1, .outDuration = 1e-3, .segSlew = 0, .points = 250},
        {.what = "plateau, flag 0 from another level", .shape = SHAPE_PLATEAU, .flag = 0,
         .amp = 0.5, .start = 0.2, .duration = 1e-3,
         .outAmp = 0.5, .outStart = 0.5, .outDuration = 1e-3, .segSlew = 0, .points = 250},
        {.what = "plateau, flag 3 by the ramp relations", .shape = SHAPE_PLATEAU, .flag = 3,
         .m0 = 1e-4, .outAmp = 2, .outStart = 0, .outDuration = 1e-4, .segSlew = 0, .points = 25},
        {.what = "sine, flag 1", .shape = SHAPE_SINE, .flag = 1, .duration = 1e-3, .m0 = 1e-4,
         .outAmp = sineAmp, .outStart = 0, .outDuration = 1e-3, .segSlew = pi * sineAmp / 1e-3,
         .points = 250},
        {.what = "sine, flag 3", .shape = SHAPE_SINE, .flag = 3, .m0 = 1e-4,
         .outAmp = pi * 1e-4 / 3.2e-4, .outStart = 0, .outDuration = 1.6e-4, .points = 40},
        {.what = "sine, flag 4", .shape = SHAPE_SINE, .flag = 4, .amp = 1, .duration = 1e-3,
         .tramp = 5e-4, .outAmp = 1, .outStart = 0, .outDuration = 1e-3, .points = 250},
        {.what = "sine, flag 6 rounded amplitude", .shape = SHAPE_SINE, .flag = 6, .amp = 0.15708,
         .duration = 1e-3, .m0 = 1e-4, .tramp = 5e-4,
         .error = Err::Inconsistent},
        {.what = "sine, flag 6 exact amplitude", .shape = SHAPE_SINE, .flag = 6, .amp = sineAmp,
         .duration = 1e-3, .m0 = 1e-4, .tramp = 5e-4,
         .outAmp = sineAmp, .outStart = 0, .outDuration = 1e-3, .points = 250},
        {.what = "sine, flag 1 above maxGrad", .shape = SHAPE_SINE, .flag = 1, .duration = 1e-4,
         .m0 = 1e-3, .error = Err::GradientTooLarge, .outAmp = pi * 1e-3 / 2e-4,
         .outDuration = 1e-4},
        {.what = "gauss, flag 1", .shape = SHAPE_GAUSS, .flag = 1, .amp = 1, .duration = 1e-3,
         .m0 = 1e-4, .error = Err::InvalidCalcFlag},
        {.what = "gauss, flag 0", .shape = SHAPE_GAUSS, .flag = 0, .amp = 1, .duration = 1.0001e-3,
         .outAmp = 1, .outStart = 0, .outDuration = 1.004e-3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenericGradient g = request(c.shape, c.flag, c.amp, c.duration, c.m0, c.tramp);
        g.startAmp = c.start;
        g.maxGrad = c.maxGrad;
        solveLobe(g);
        EXPECT_EQ(g.error, code(c.error));
        const PrimitiveGradient& seg = c.shape == SHAPE_PLATEAU ? g.plateau : g.rampUp;
        if (!std::isnan(c.outAmp)) {
            EXPECT_NEAR(g.amp, c.outAmp, kRounding);
            if (c.error == Err::None) {
                EXPECT_NEAR(seg.endAmp, c.outAmp, kRounding);
            }
        }
        if (!std::isnan(c.outStart)) {
            EXPECT_NEAR(g.startAmp, c.outStart, kRounding);
            EXPECT_NEAR(seg.startAmp, c.outStart, kRounding);
        }
        if (!std::isnan(c.outDuration)) {
            EXPECT_NEAR(g.duration, c.outDuration, kExact);
            if (c.error == Err::None) {
                EXPECT_NEAR(seg.duration, c.outDuration, kExact);
            }
        }
        if (!std::isnan(c.segSlew)) {
            EXPECT_NEAR(seg.slewRate, c.segSlew, orv::test::kRate);
        }
        if (c.points >= 0) {
            EXPECT_EQ(g.numPoints, c.points);
            EXPECT_EQ(seg.numPoints, c.points);
        }
    }
    // The half-sine's ramp time is half its duration; the gaussian's too.
    GenericGradient s = request(SHAPE_SINE, 4, 1.0, 1e-3, 0.0, 5e-4);
    solveLobe(s);
    EXPECT_NEAR(s.tramp, 5e-4, kExact);
    GenericGradient gs = request(SHAPE_GAUSS, 0, 1.0, 1e-3, 0.0);
    solveLobe(gs);
    EXPECT_NEAR(gs.tramp, 5e-4, kExact);
    EXPECT_EQ(gs.rampUp.shape.function, FUNCTION_GAUSS);
    EXPECT_EQ(gs.rampUp.numPoints, 250);
}

// The half-sine formulas solve the lobe as if it started from zero, leaving the start amplitude
// out; the half-sine's flag 6 reads the duration (not twice the ramp time); the ramp, plateau and
// flag-7 sine paths compute a level that the lobe does not test against the record's maxGrad
// (the sampled segment tests it against its own limit, the system's gmax). Each request is
// calculated in full and samples that level.
TEST_F(Lobes, StartLeftOutAndLevelsBeyondMaxGrad)
{
    struct Case {
        const char* what;
        std::int32_t shape, flag;
        double amp = 0, start = 0, duration = 0, m0 = 0, tramp = 0, maxGrad = 4;
        double level, outDuration, outTramp;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "sine flag 1 from a start of 0.1", .shape = SHAPE_SINE, .flag = 1, .start = 0.1,
         .duration = 1e-3, .m0 = 1e-4,
         .level = pi * 1e-4 / 2e-3, .outDuration = 1e-3, .outTramp = 5e-4},
        {.what = "sine flag 6 with a ramp time that is not half", .shape = SHAPE_SINE, .flag = 6,
         .amp = pi * 1e-4 / 2e-3, .duration = 1e-3, .m0 = 1e-4, .tramp = 3e-4,
         .level = pi * 1e-4 / 2e-3, .outDuration = 1e-3, .outTramp = 5e-4},
        {.what = "sine flag 7 above maxGrad", .shape = SHAPE_SINE, .flag = 7, .m0 = 1e-3,
         .tramp = 2.5e-4, .maxGrad = 1,
         .level = pi * 1e-3 / 1e-3, .outDuration = 5e-4, .outTramp = 2.5e-4},
        {.what = "ramp flag 1 above maxGrad", .shape = SHAPE_RAMP, .flag = 1, .duration = 1e-3,
         .m0 = 1e-3, .maxGrad = 1,
         .level = 2, .outDuration = 1e-3, .outTramp = 1e-3},
        {.what = "ramp flag 7 above maxGrad", .shape = SHAPE_RAMP, .flag = 7, .m0 = 1e-3,
         .tramp = 1e-3, .maxGrad = 1,
         .level = 2, .outDuration = 1e-3, .outTramp = 1e-3},
        {.what = "plateau flag 1 above maxGrad", .shape = SHAPE_PLATEAU, .flag = 1,
         .duration = 1e-3, .m0 = 2e-3, .maxGrad = 1,
         .level = 2, .outDuration = 1e-3, .outTramp = 1e-3},
        {.what = "plateau flag 7 by the ramp relations", .shape = SHAPE_PLATEAU, .flag = 7,
         .m0 = 1e-4, .tramp = 1e-4,
         .level = 2, .outDuration = 1e-4, .outTramp = 1e-4},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        GenericGradient g = request(c.shape, c.flag, c.amp, c.duration, c.m0, c.tramp);
        g.startAmp = c.start;
        g.maxGrad = c.maxGrad;
        calcGeneric(g);
        ASSERT_EQ(g.error, 0);
        EXPECT_TRUE(reportedCodes().empty());
        const PrimitiveGradient& seg = c.shape == SHAPE_PLATEAU ? g.plateau : g.rampUp;
        EXPECT_NEAR(seg.endAmp, c.level, kRounding);
        EXPECT_NEAR(g.duration, c.outDuration, kExact);
        EXPECT_NEAR(g.tramp, c.outTramp, kExact);
        EXPECT_NEAR(g.amp, std::fmax(std::fabs(c.level), std::fabs(c.start)), kRounding);
        EXPECT_NEAR(peak(g), std::fabs(c.level), kCrest * std::fabs(c.level));
    }
    // The half-sine from a start S holds S*T + (A - S)*2T/pi, not the moment it was asked for.
    GenericGradient g = request(SHAPE_SINE, 1, 0.0, 1e-3, 1e-4);
    g.startAmp = 0.1;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    const double a = pi * 1e-4 / 2e-3;
    EXPECT_NEAR(area(g), 0.1 * 1e-3 + (a - 0.1) * 2e-3 / pi, kCrest * 1e-4);
    EXPECT_GT(std::fabs(area(g) - 1e-4), 3e-5);
}

// The sampled half-sine holds 2AT/pi up to the trapezoidal rule's error, which falls by four
// when the number of samples doubles; the lobe is symmetric, so m1 = m0 T/2.
TEST_F(Lobes, HalfSineMomentConvergesAtSecondOrder)
{
    double previous = 0.0;
    for (int n : {25, 50, 100, 200, 400}) {
        SCOPED_TRACE(n);
        const double t = n * kRes;
        GenericGradient g = request(SHAPE_SINE, 0, 0.5, t, 0.0);
        calcGeneric(g);
        ASSERT_EQ(g.error, 0);
        ASSERT_EQ(g.numPoints, n);
        const double exact = 2.0 * 0.5 * t / pi;
        const double relative = std::fabs(g.m0 / exact - 1.0);
        EXPECT_GT(relative, 0.0);
        EXPECT_LE(relative, (pi / n) * (pi / n) / 12.0 * 1.01);
        if (previous > 0.0) {
            EXPECT_NEAR(previous / relative, 4.0, kOrder);
        }
        previous = relative;
        EXPECT_NEAR(g.m1, g.m0 * t / 2.0, kRounding * g.m0 * t);
    }
}

// The sampled gaussian holds A T sqrt(pi w) / 9.6 (its bell spans -4.8..4.8 with the width w of
// the sampling rule) and is symmetric.
TEST_F(Lobes, GaussianAreaAndSymmetry)
{
    const double w = 0.318309886143206;
    for (int n : {500, 1000, 2500}) {  // gentle enough for the slew limit
        SCOPED_TRACE(n);
        const double t = n * kRes;
        GenericGradient g = request(SHAPE_GAUSS, 0, 1.5, t, 0.0);
        calcGeneric(g);
        ASSERT_EQ(g.error, 0);
        const double exact = 1.5 * t * std::sqrt(pi * w) / 9.6 / 0.9999999999362497;
        EXPECT_NEAR(g.m0, exact, kIdentity * exact);
        EXPECT_NEAR(g.m1, g.m0 * t / 2.0, kIdentity * g.m0 * t);
        EXPECT_NEAR(g.dataPoints[static_cast<std::size_t>(n / 2 - 1)], 1.5 / 0.9999999999362497,
                    kExact);
    }
}

// A ramp between two levels of opposite sign with equal magnitude holds no moment, however long:
// the limited ramp of flags 2 and 3 has no duration then.
TEST_F(Lobes, RampThatCannotHoldTheMoment)
{
    struct Case {
        const char* what;
        std::int32_t flag;
        double amp, start, m0;
    } cases[] = {
        {"flag 3, up to maxGrad from -maxGrad", 3, 0.0, -1.0, 1e-4},
        {"flag 2, up to the amplitude from its negative", 2, 1.0, -1.0, 1e-4},
        {"flag 3, down to -maxGrad from maxGrad", 3, 0.0, 1.0, -1e-4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        GenericGradient g = request(SHAPE_RAMP, c.flag, c.amp, 0.0, c.m0);
        g.polarity = 1;
        g.maxGrad = 1.0;
        if (c.flag == 2 && c.m0 < 0) g.amp = -c.amp;
        g.startAmp = c.start;
        calcGeneric(g);
        EXPECT_EQ(g.error, 34);
        EXPECT_EQ(reportedCodes(), std::vector<int>{34});
        EXPECT_TRUE(std::isfinite(g.duration));
    }
}

// Polarity 1, flag 2: a negative given amplitude is the limit in the moment's direction.
TEST_F(Lobes, NegativeRampReachesItsGivenAmplitude)
{
    GenericGradient g = request(SHAPE_RAMP, 2, -1.0, 0.0, -1e-4);
    g.polarity = 1;
    g.startAmp = 0.5;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    EXPECT_NEAR(g.rampUp.endAmp, -1.0, kRounding);
    EXPECT_NEAR(g.duration, 4e-4, kExact);
    EXPECT_NEAR(g.m0, -1e-4, kMoment);
    EXPECT_NEAR(g.amp, 1.0, kRounding);  // the peak magnitude
}

// Random requests for the single-segment lobes: on the raster, holding the moment, within the
// system's slope, and within maxGrad where the lobe tests it.
TEST_F(Lobes, SweepHoldsMomentSlopeAndRaster)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, unit(rng)); };
    std::map<std::string, int> solved;
    const std::int32_t shapes[] = {SHAPE_RAMP, SHAPE_PLATEAU, SHAPE_SINE};
    for (std::int32_t shape : shapes) {
        for (std::int32_t flag = 0; flag <= 7; ++flag) {
            for (int k = 0; k < 150; ++k) {
                const double maxGrad = 0.5 + 3.5 * unit(rng);
                double amp = maxGrad * (0.05 + 0.95 * unit(rng));
                const double start = shape == SHAPE_RAMP ? 0.5 * amp * unit(rng) : 0.0;
                double m0 = logUniform(1e-6, 2e-3);
                const int steps = 20 + static_cast<int>(500 * unit(rng));
                double duration = steps * kRes;
                double tramp = (10 + static_cast<int>(200 * unit(rng))) * kRes;
                // Requests that fit by construction where the flag needs it.
                if (flag == 4 || flag == 5) duration = shape == SHAPE_SINE ? 2.0 * tramp : tramp;
                if (flag == 6 && shape == SHAPE_RAMP) m0 = tramp * (amp + start) / 2.0;
                if (flag == 6 && shape == SHAPE_PLATEAU)
                    m0 = tramp * amp;  // it starts at its level
                if (flag == 6 && shape == SHAPE_SINE) amp = pi * m0 / (2.0 * duration);
                GenericGradient g = request(shape, flag, amp, duration, m0, tramp);
                g.maxGrad = maxGrad;
                g.startAmp = start;
                calcGeneric(g);
                if (g.error != 0) continue;
                const std::string tag =
                    "shape " + std::to_string(shape) + " flag " + std::to_string(flag);
                SCOPED_TRACE(tag + " amp " + std::to_string(amp) + " m0 " + std::to_string(m0));
                ++solved[tag];
                ASSERT_TRUE(onRaster(g.duration, kRes));
                ASSERT_EQ(g.numPoints, std::lround(g.duration / kRes));
                ASSERT_EQ(g.dataPoints.size(), static_cast<std::size_t>(g.numPoints));
                EXPECT_LE(steepestStep(g), kSys * (1.0 + 1e-12) + 1e-8);
                const double a = shape == SHAPE_PLATEAU ? g.plateau.endAmp : g.rampUp.endAmp;
                if (flag != 0 && flag != 4) {
                    const double n = g.numPoints;
                    const double bound = shape == SHAPE_SINE ? std::fabs(a) * g.duration *
                                                                   (pi / n) * (pi / n) / 12.0 * 1.05
                                                             : 1e-12 * m0;
                    EXPECT_NEAR(area(g), m0, bound);
                }
                if (shape == SHAPE_SINE && flag != 7) {
                    EXPECT_LE(peak(g), maxGrad + 1e-9);
                }
                // The ramp and plateau test the given amplitude (flags 0, 4, 6); their start
                // lies below it here.
                if (shape != SHAPE_SINE && (flag == 0 || flag == 4 || flag == 6)) {
                    EXPECT_LE(peak(g), maxGrad + 1e-9);
                }
                // The shortest half-sine: at least the continuous minimum for the slope and the
                // limit, and one raster step above it at most.
                if (shape == SHAPE_SINE && flag == 3) {
                    const double least =
                        std::fmax(pi * std::sqrt(m0 / (2.0 * kSys)), pi * m0 / (2.0 * maxGrad));
                    EXPECT_GE(g.duration, least - 1e-12);
                    EXPECT_LE(g.duration, least + kRes + 1e-12);
                }
                EXPECT_NEAR(g.m0, area(g), kRounding * std::fabs(area(g)) + kZeroArea);
            }
        }
    }
    for (std::int32_t shape : shapes)
        for (std::int32_t flag = 0; flag <= 7; ++flag)
            EXPECT_GE((solved["shape " + std::to_string(shape) + " flag " + std::to_string(flag)]),
                      10)
                << "shape " << shape << " flag " << flag;
}

}  // namespace
