#include <cmath>
#include <random>

#include "base/state.h"
#include "engine/raster.h"
#include "host/standin.h"
#include "support/support.h"

namespace {

using orv::test::kExact;
using orv::test::OrvTest;
// A raster step of some 1e-5 s, equal but for its last bits.
constexpr double kStep = 1e-18;

class Raster : public OrvTest {};

struct GranCase {
    double value;
    double expected;
    bool exactSame;  // the value itself comes back (not the exact multiple)
};

TEST_F(Raster, CaseTableOnTheFourMicrosecondRaster)
{
    const GranCase cases[] = {
        {0.5e-9, 0.0, false},
        {-5e-6, -5e-6, true},
        {1e-6, 4e-6, false},
        {10e-6, 12e-6, false},
        {12e-6, 12e-6, true},
        {123 * 4e-6, 123 * 4e-6, true},  // quotient just below 123: kept as it is
        {8e-6 + 1e-12, 12e-6, false},    // 1e-12 s above a multiple is a whole step up
        {4e-6 - 5e-10, 4e-6, false},
    };
    for (const GranCase& c : cases) {
        const double r = orv::granularity(c.value, 4e-6);
        if (c.exactSame)
            EXPECT_EQ(r, c.value) << c.value;
        else
            EXPECT_NEAR(r, c.expected, kExact) << c.value;
    }
    // The double product 123 * 4e-6 really is a value whose quotient falls below 123.
    EXPECT_LT((123 * 4e-6) / 4e-6, 123.0);
}

TEST_F(Raster, PropertiesAboveTheTolerance)
{
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> logv(-8.9, -1.0);
    const double steps[] = {4e-6, 1e-5, 2e-6, 3.3e-6};
    for (int i = 0; i < 20000; ++i) {
        const double v = std::pow(10.0, logv(rng));
        const double s = steps[i % 4];
        const double r = orv::granularity(v, s);
        ASSERT_GE(r, v) << v << " step " << s;
        ASSERT_LT(r - v, s * (1 + 1e-9)) << v;      // never more than one step up
        ASSERT_EQ(orv::granularity(r, s), r) << v;  // rounding twice changes nothing
        ASSERT_TRUE(orv::onRaster(r, s));
    }
    // A time a picosecond above a multiple of 4 us is raised by a whole step.
    for (int k = 1; k < 2000; ++k) {
        const double t = k * 4e-6;
        ASSERT_NEAR(orv::granularity(t + 1e-12, 4e-6), (k + 1) * 4e-6, kExact) << k;
    }
}

TEST_F(Raster, ZeroOrDegenerateStepGivesNoNaN)
{
    for (double step : {0.0, -0.0, 1e-320, double(INFINITY)}) {
        const double r = orv::granularity(16e-6, step);
        EXPECT_TRUE(std::isfinite(r)) << step;
        EXPECT_FALSE(orv::onRaster(16e-6, step)) << step;
    }
    EXPECT_TRUE(std::isfinite(orv::granularity(16e-6, NAN)));
}

TEST_F(Raster, ForceRampTimeAndCalcFlag)
{
    struct Case {
        double trampfixed, trise, ramp, expected;
    };
    // clang-format off
    const Case cases[] = {
        {.trampfixed = 0.0, .trise = 100e-6, .ramp = 0.0, .expected = 0.0},
        {.trampfixed = 1e-10, .trise = 100e-6, .ramp = 0.0, .expected = 0.0},
        {.trampfixed = -2e-4, .trise = 100e-6, .ramp = 0.0, .expected = 0.0},
        {.trampfixed = 202e-6, .trise = 100e-6, .ramp = 0.0, .expected = 204e-6},
        {.trampfixed = 202e-6, .trise = 100e-6, .ramp = 300e-6, .expected = 300e-6},
        {.trampfixed = 50e-6, .trise = 130e-6, .ramp = 0.0, .expected = 132e-6},
        {.trampfixed = 2e-4, .trise = 1e-4, .ramp = 0.0, .expected = 2e-4},
    };
    // clang-format on
    for (const Case& c : cases) {
        orv::trampfixed = c.trampfixed;
        host::trise = c.trise;
        double t = c.ramp;
        orv::forceRampTime(t);
        EXPECT_NEAR(t, c.expected, kExact) << c.trampfixed << " " << c.trise << " " << c.ramp;
    }

    orv::trampfixed = 0.0;
    for (std::int32_t f = -1; f <= 8; ++f) {
        std::int32_t g = f;
        orv::adjustCalcFlag(g);
        EXPECT_EQ(g, f);
    }
    orv::trampfixed = 1e-10;
    std::int32_t g = 3;
    orv::adjustCalcFlag(g);
    EXPECT_EQ(g, 3);

    orv::trampfixed = 2e-4;
    const std::int32_t in[] = {0, 1, 2, 3, 4, 7, 8, -1};
    const std::int32_t out[] = {4, 5, 6, 7, 4, 7, 8, -1};
    for (int i = 0; i < 8; ++i) {
        std::int32_t flag = in[i];
        orv::adjustCalcFlag(flag);
        EXPECT_EQ(flag, out[i]) << in[i];
    }
}

TEST_F(Raster, LimitResolution)
{
    EXPECT_NEAR(orv::limitResolution(23e-6), 3e-5, kStep);
    EXPECT_NEAR(orv::limitResolution(2e-5 + 1e-16), 2e-5, kStep);
    EXPECT_NEAR(orv::limitResolution(2e-5 + 1e-8), 3e-5, kStep);
    EXPECT_NEAR(orv::limitResolution(0.0), 0.0, kStep);
}

}  // namespace
