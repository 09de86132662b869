// Diffusion b-values against the k-space of sampled lobe pairs: b = gamma^2 * integral of k^2,
// with the second lobe's sign flipped by the refocusing, tends to the closed forms as the raster
// shrinks; the cross term is the narrow-pulse limit of the integral of k1 k2.
#include <cmath>
#include <numbers>
#include <vector>

#include "modules/bvalue.h"
#include "support/host_support.h"
#include "support/support.h"

namespace orv::test {
namespace {

// The k-space integral of sampled lobes against the closed form (relative); a b-value given to
// two decimals (half a unit of the last).
constexpr double kSampledIntegral = 5e-3;
constexpr double kGivenDigits = 0.005;

// The effective gradient of a lobe pair sampled on the raster dt: +a on [0, d), -a on [s, s + d).
std::vector<double> lobePair(double a, double d, double s, double dt, double end)
{
    std::vector<double> g(static_cast<std::size_t>(std::llround(end / dt)), 0.0);
    for (std::size_t i = 0; i < g.size(); ++i) {
        const double t = (static_cast<double>(i) + 0.5) * dt;
        if (t < d) g[i] = a;
        if (t >= s && t < s + d) g[i] = -a;
    }
    return g;
}

// gamma^2 * integral of k1 k2 (s/mm^2), k the running integral of each sampled waveform (rad/cm).
double kSpaceIntegral(const std::vector<double>& g1, const std::vector<double>& g2, double dt,
                      double gamma)
{
    const double w = 2 * std::numbers::pi * gamma;
    double k1 = 0, k2 = 0, sum = 0;
    for (std::size_t i = 0; i < g1.size(); ++i) {
        k1 += w * g1[i] * dt;
        k2 += w * g2[i] * dt;
        sum += k1 * k2 * dt;
    }
    return sum * 0.01;
}

class BvalueTest : public OrvTest {};

TEST_F(BvalueTest, LobePairsIntegrateToTheStejskalTannerValue)
{
    loadHostParameters("nucgamma 4257.64\n");
    struct Row {
        double a, d, s;
    };
    const Row rows[] = {{4, 0.02, 0.04}, {2.5, 0.01, 0.03}, {1, 0.005, 0.005}, {3, 0.004, 0.05}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a << " " << r.d << " " << r.s);
        const double expected = bval(r.a, r.d, r.s);
        EXPECT_EQ(bval2(r.a, r.a, r.d, r.s), expected);
        double error = INFINITY;
        for (double dt : {4e-5, 4e-6, 4e-7}) {
            const auto g = lobePair(r.a, r.d, r.s, dt, r.s + r.d);
            const double b = kSpaceIntegral(g, g, dt, 4257.64);
            const double e = std::fabs(b - expected);
            EXPECT_LT(e, error) << dt;
            error = e;
        }
        EXPECT_LT(error, 2e-5 * expected);
    }
}

TEST_F(BvalueTest, CrossTermIsTheNarrowPulseLimit)
{
    loadHostParameters("nucgamma 4257.64\n");
    // Two pairs starting together, lobes short against their separations.
    const double a1 = 2, a2 = 3, d = 1e-4, s1 = 0.03, s2 = 0.05, dt = 1e-6;
    const auto g1 = lobePair(a1, d, s1, dt, s2 + d);
    const auto g2 = lobePair(a2, d, s2, dt, s2 + d);
    const double cross = bval_cross(a1, d, s1, a2, d, s2);
    EXPECT_NEAR(kSpaceIntegral(g1, g2, dt, 4257.64), cross, kSampledIntegral * cross);
    // The shorter separation counts, whichever pair has it; equal ones count once.
    EXPECT_EQ(bval_cross(a2, d, s2, a1, d, s1), cross);
    EXPECT_EQ(bval_cross(a1, d, s1, a2, d, s1), cross);
    EXPECT_EQ(bval_nested(a1, d, s1, a2, d, s2), 2 * cross);
    EXPECT_EQ(bval_nested(1.5, 0.01, 0.02, 2.5, 0.02, 0.02),
              2 * bval_cross(1.5, 0.01, 0.02, 2.5, 0.02, 0.02));
}

TEST_F(BvalueTest, ValuesOfTheFormulas)
{
    // 4 G/cm, 20 ms lobes 40 ms apart: (2 pi gamma)^2 16 * 4e-4 * (0.04 - 0.02/3) * 0.01.
    loadHostParameters("nucgamma 4257.7\n");
    EXPECT_NEAR(bval(4, 0.02, 0.04), 1526.75, kGivenDigits);
    const double g2 = std::pow(2 * std::numbers::pi * 4257.7, 2);
    EXPECT_NEAR(bval2(1, 4, 0.01, 0.02), g2 * 4 * 1e-4 * (0.02 - 0.01 / 3) * 0.01, kRounding);
    EXPECT_NEAR(bval_cross(1, 0.01, 0.03, 2, 0.02, 0.05), g2 * 2 * 2e-4 * 0.03 * 0.01, kRounding);
    // Unchecked timings give the expression's value: a separation below d/3 is negative.
    EXPECT_LT(bval(4, 0.03, 0.005), 0.0);
    EXPECT_EQ(bval(4, 0.0, 0.04), 0.0);
    // The host's proton (no nucleus given) is 4257.7478 Hz/G.
    loadHostParameters("tn \"H1\"\n");
    EXPECT_NEAR(bval(4, 0.02, 0.04), 1526.79, kGivenDigits);
}

}  // namespace
}  // namespace orv::test
