// Gaussian, sinc and Mao generators: tables of settings, worked values, integrals against closed
// forms, the written files.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/text.h"
#include "gen_fixture.h"
#include "rf/gen_common.h"
#include "rf/gen_shapes.h"
#include "rf/mao_tables.h"

namespace orv::test {
namespace {

// A generated shape against its closed form: half a step of the file's 1023 levels; the mean
// of the sampled Gaussian, sinc and Mao pulses against their integrals (the sampling, and for the
// Mao pulse the header's four decimals); the peak's sample; the coefficient tables' sums, given
// to eight decimals (their k^2 sums carry a digit less).
constexpr double kSampleStep = 0.05;
constexpr double kGaussIntegral = 2e-6;
constexpr double kSincIntegral = 2e-4;
constexpr double kMaoIntegral = 1.5e-4;
constexpr double kPeakSamples = 10;
constexpr double kTableSums = 1e-8;

class AmplitudeGenTest : public GenTest {};

// Si(x) by composite Simpson, independent of the generators' sampling.
double sineIntegral(double x)
{
    const int n = 200000;
    const double h = x / n;
    auto f = [](double t) { return t == 0 ? 1.0 : std::sin(t) / t; };
    double s = f(0) + f(x);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(i * h);
    return s * h / 3.0;
}

TEST_F(AmplitudeGenTest, GaussWorkedValues)
{
    // 2 ms at 4 µs: 500 samples, cutoff 1 %.
    RfPulse rf = generate("ORVgauss", 2e-3, 90, {4, 0, 0, 1});
    ASSERT_EQ(rf.error, 0);
    EXPECT_EQ(rf.generatorType, RF_GAUSS);
    EXPECT_EQ(rf.pulseName, "ORVgauss_gt");
    EXPECT_EQ(rf.numPoints, 500);
    EXPECT_DOUBLE_EQ(rf.bandwidth, 1352.5);
    EXPECT_NEAR(rf.header.integral, 0.4120, kFourDecimals);
    EXPECT_EQ(rf.header.exciteWidth, 2.705);
    EXPECT_EQ(rf.header.invertWidth, 1.528);
    EXPECT_TRUE(rf.amplitude.empty() && rf.phase.empty() && rf.frequency.empty());
    expectReadsBack(rf);
    const ShapeSamples s = readShapeSamples(shapePath(rf.pulseName));
    // First sample 0.010186 of the peak, half a step inside the edge.
    EXPECT_NEAR(s.amplitude.front(), 1023 * 0.010186, kSampleStep);
    EXPECT_EQ(*std::max_element(s.amplitude.begin(), s.amplitude.end()), 1023.0);
    for (double p : s.phase) EXPECT_EQ(p, 0.0);
    // Exactly one settings line, the cutoff.
    EXPECT_NE(std::find(s.header.begin(), s.header.end(), "#   Cutoff = 1.000 %"), s.header.end());

    RfPulse inv = generate("ORVgauss", 2e-3, 180, {4, 0, 0, 1}, "gi");
    EXPECT_DOUBLE_EQ(inv.bandwidth, 764.0);
}

TEST_F(AmplitudeGenTest, GaussCutoffLevelsAndClosedFormMean)
{
    struct Case {
        double setting, cutoff, exciteWidth, invertWidth, integral;
    };
    // clang-format off
    const Case cases[] = {
        {.setting = 0.0005, .cutoff = 1, .exciteWidth = 2.705, .invertWidth = 1.528,
         .integral = 0.4120},
        {.setting = 0.001, .cutoff = 0.1, .exciteWidth = 3.308, .invertWidth = 1.863,
         .integral = 0.3371},
        {.setting = 0.25, .cutoff = 0.5, .exciteWidth = 2.896, .invertWidth = 1.635,
         .integral = 0.3846},
        {.setting = 2.5, .cutoff = 5, .exciteWidth = 2.216, .invertWidth = 1.263,
         .integral = 0.5047},
        {.setting = 7.5, .cutoff = 10, .exciteWidth = 1.997, .invertWidth = 1.1455,
         .integral = 0.5654},
        {.setting = 100, .cutoff = 10, .exciteWidth = 1.997, .invertWidth = 1.1455,
         .integral = 0.5654},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        host::clearLog();
        const RfPulse rf = generate("ORVgauss", 2e-3, 90, {4, 0, 0, c.setting});
        ASSERT_EQ(rf.error, 0);
        EXPECT_EQ(rf.cutoff, c.cutoff);
        EXPECT_EQ(rf.header.exciteWidth, c.exciteWidth);
        EXPECT_EQ(rf.header.invertWidth, c.invertWidth);
        EXPECT_NEAR(rf.header.integral, c.integral, kFourDecimals);
        // The mean of exp(k t^2) over the pulse: sqrt(pi/-k) erf(sqrt(-k) T/2) / T.
        const double T = rf.rfDuration;
        const double k = 4 * std::log(c.cutoff / 100) / (T * T);
        EXPECT_NEAR(rf.header.integral, std::sqrt(pi / -k) * std::erf(std::sqrt(-k) * T / 2) / T,
                    kGaussIntegral);
        // The quantised cutoff goes back to the settings array.
        const std::string line = sformat("gtpars[4] = %f", c.cutoff);
        const auto sent = host::commands();
        EXPECT_EQ(sent.size(), 6u);
        EXPECT_TRUE(std::any_of(sent.begin(), sent.end(),
                                [&](const std::string& s) { return s.rfind(line, 0) == 0; }));
    }
    // A fresh record with no settings array: 1 %, 0.4 µs.
    const RfPulse fresh = generate("ORVgauss", 1e-3, 90, {}, "none");
    EXPECT_EQ(fresh.cutoff, 1.0);
    EXPECT_DOUBLE_EQ(fresh.resolution, 0.4e-6);
    EXPECT_EQ(fresh.numPoints, 2500);
}

TEST_F(AmplitudeGenTest, SincLobesWorkedValuesAndFile)
{
    struct Case {
        double setting;
        int lobes;
        double integral;
    };
    // 2 ms, 500 samples.
    const Case cases[] = {{1, 1, 0.5883},   {3, 3, 0.2253},   {0, 5, 0.1773},   {4, 5, 0.1773},
                          {-2, 5, 0.1773},  {0.4, 5, 0.1773}, {2.5, 3, 0.2253}, {7, 7, 0.1185},
                          {12, 13, 0.0733}, {20, 13, 0.0733}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const RfPulse rf = generate("ORVsinc", 2e-3, 90, {4, 0, c.setting});
        ASSERT_EQ(rf.error, 0);
        EXPECT_EQ(rf.lobes, c.lobes);
        EXPECT_NEAR(rf.header.integral, c.integral, kFourDecimals);
    }
    EXPECT_EQ(sincLobes(-1), 1);
    EXPECT_EQ(sincLobes(11), 11);

    const RfPulse inv = generate("ORVsinc", 2e-3, 180, {4, 0, 5}, "si");
    EXPECT_DOUBLE_EQ(inv.bandwidth, 2351.0);
    const RfPulse exc = generate("ORVsinc", 2e-3, 90, {4, 0, 5}, "se");
    EXPECT_DOUBLE_EQ(exc.bandwidth, 2972.0);
    expectReadsBack(exc);

    // Samples: the edges are zero crossings; side lobes of negative sign carry phase 180.
    const ShapeSamples s = readShapeSamples(shapePath(exc.pulseName));
    ASSERT_EQ(s.amplitude.size(), 500u);
    EXPECT_EQ(s.amplitude.front(), 0.0);
    EXPECT_EQ(s.amplitude.back(), 0.0);
    std::vector<double> unscaled(500);
    sincSamples(unscaled.data(), 500, 4e-6, 2e-3, 5);
    // An even count has no sample at the centre: the largest sample is scaled to 1023.
    double peak = 0;
    for (double v : unscaled) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1.0);
    for (int i = 0; i < 500; ++i) {
        EXPECT_NEAR(s.amplitude[i], 1023 * std::fabs(unscaled[i]) / peak, kRfSample) << i;
        EXPECT_EQ(s.phase[i], unscaled[i] < 0 ? 180.0 : 0.0) << i;
        EXPECT_GE(s.amplitude[i], 0.0);
        EXPECT_LE(s.amplitude[i], 1023.0);
    }
}

TEST_F(AmplitudeGenTest, SincMeanTendsToSineIntegral)
{
    // With many samples the mean is Si((L+1) pi/2) / ((L+1) pi/2).
    for (int lobes : {1, 3, 5, 7, 9, 11, 13}) {
        SCOPED_TRACE(lobes);
        const RfPulse rf = generate("ORVsinc", 4e-3, 90, {0.4, 0, double(lobes)});
        ASSERT_EQ(rf.numPoints, 10000);
        const double x = (lobes + 1) * pi / 2;
        EXPECT_NEAR(rf.header.integral, 2 * sineIntegral(x) / ((lobes + 1) * pi), kSincIntegral);
    }
}

// The Mao series straight from its definition, for the identity checks.
double maoMaxMagnitude(int lobes, int n)
{
    const double *c = nullptr, *s = nullptr;
    double w = 0;
    EXPECT_TRUE(maoTables(lobes, c, s, w));
    double largest = 0;
    for (int i = 1; i <= n; ++i) {
        double v = 0;
        for (int k = 0; k < 20; ++k)
            v += -c[k] * std::cos(2 * pi * k * i / n) + s[k] * std::sin(2 * pi * k * i / n);
        largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

TEST_F(AmplitudeGenTest, MaoLobesWidthsAndIntegrals)
{
    struct Case {
        double setting;
        int lobes;
        double invertWidth;
    };
    const Case cases[] = {{0, 7, 4.698},    {1, 7, 4.698},    {6, 7, 4.698},   {-3, 7, 4.698},
                          {8, 9, 8.048},    {9, 9, 8.048},    {11, 11, 9.985}, {12, 13, 11.918},
                          {14, 13, 11.918}, {100, 13, 11.918}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        host::clearLog();
        const RfPulse rf = generate("mao", 4e-3, 180, {4, 1e6, c.setting});
        ASSERT_EQ(rf.error, 0);
        EXPECT_EQ(rf.generatorType, RF_MAO);
        EXPECT_EQ(rf.lobes, c.lobes);
        EXPECT_EQ(rf.header.exciteWidth, -1.0);
        EXPECT_EQ(rf.header.invertWidth, c.invertWidth);
        // The bandwidth of the settings array is overwritten.
        EXPECT_DOUBLE_EQ(rf.bandwidth, c.invertWidth / rf.rfDuration);
        const auto sent = host::commands();
        ASSERT_EQ(sent.size(), 6u);
        EXPECT_EQ(sent[2].substr(0, sent[2].find('\n')), "gtpars[3] = " + std::to_string(c.lobes));
    }

    // For 1000 samples (N >= 20 harmonics fit) the mean of the series is its constant term
    // -c0, so the integral is -c0 / max|f|; the worked values below pin max|f| and with it the
    // tables.
    struct Worked {
        int lobes;
        double integral;
    };
    const Worked worked[] = {{7, 0.0918}, {9, 0.0691}, {11, 0.0544}, {13, 0.0449}};
    for (const Worked& w : worked) {
        SCOPED_TRACE(w.lobes);
        const RfPulse rf =
            generate("mao", 4e-3, 180, {4, 0, double(w.lobes)}, "m" + std::to_string(w.lobes));
        ASSERT_EQ(rf.numPoints, 1000);
        const double *c = nullptr, *s = nullptr;
        double width = 0;
        ASSERT_TRUE(maoTables(w.lobes, c, s, width));
        EXPECT_NEAR(rf.header.integral, -c[0] / maoMaxMagnitude(w.lobes, 1000), kRounding);
        // The written value, four decimals; three of them lie on a rounding boundary.
        const RfPulse back = readBack(rf.pulseName);
        EXPECT_NEAR(back.header.integral, w.integral, kMaoIntegral);
        expectReadsBack(rf);
        const ShapeSamples samples = readShapeSamples(shapePath(rf.pulseName));
        EXPECT_EQ(*std::max_element(samples.amplitude.begin(), samples.amplitude.end()), 1023.0);
        std::vector<double> raw(1000);
        maoSamples(raw.data(), 1000, c, s);
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(samples.phase[i], raw[i] < 0 ? 180.0 : 0.0) << i;
            EXPECT_GE(samples.amplitude[i], 0.0);
        }
        // The peak lies near the middle; the last sample is the value at a full period.
        const auto peak = std::max_element(
            raw.begin(), raw.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_NEAR(static_cast<double>(peak - raw.begin()), 500, kPeakSamples);
    }
}

TEST_F(AmplitudeGenTest, MaoTablesMatchTheirCoefficientSums)
{
    // Sums of the 20 coefficients k = 0 .. 19 of each table: plain, of magnitudes, weighted by
    // k and by k^2, taken exactly from the published tables. Any single mistyped, missing or
    // sign-flipped entry changes at least one of them.
    struct Sums {
        double plain, magnitude, k1, k2;
    };
    struct Case {
        int lobes;
        Sums cosines, sines;
    };
    const Case cases[] = {
        {7, {880.564, 31546.446, 1527.89, -24145.098}, {-131.017, 2014.221, -99.923, 2042.241}},
        {9, {-467.17, 42410.152, 5074.005, 71644.299}, {-31.324, 3665.374, -1063.353, -18774.669}},
        {11, {136.468, 52470.824, -5480.502, -118174.982}, {63.769, 5648.439, 2373.552, 37514.186}},
        {13,
         {425.971, 65017.593, 14943.374, 213750.27},
         {-271.043, 8623.837, -4616.384, -74842.852}},
    };
    const auto check = [](const double* t, const Sums& want) {
        Sums got{0, 0, 0, 0};
        for (int k = 0; k < kMaoHarmonics; ++k) {
            got.plain += t[k];
            got.magnitude += std::fabs(t[k]);
            got.k1 += k * t[k];
            got.k2 += k * k * t[k];
        }
        EXPECT_NEAR(got.plain, want.plain, kTableSums);
        EXPECT_NEAR(got.magnitude, want.magnitude, kTableSums);
        EXPECT_NEAR(got.k1, want.k1, kTableSums);
        EXPECT_NEAR(got.k2, want.k2, 10 * kTableSums);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lobes);
        const double *cosines = nullptr, *sines = nullptr;
        double width = 0;
        ASSERT_TRUE(maoTables(c.lobes, cosines, sines, width));
        check(cosines, c.cosines);
        check(sines, c.sines);
        EXPECT_EQ(sines[0], 0.0);
    }
    const double *cosines = nullptr, *sines = nullptr;
    double width = 0;
    EXPECT_FALSE(maoTables(8, cosines, sines, width));
}

TEST_F(AmplitudeGenTest, TooFewSamplesOrNoDurationAreRefused)
{
    orvabort = 1;
    // 4 µs spacing: 4 µs is one sample.
    const Refusal cases[] = {{"ORVgauss", 4e-6, 36}, {"ORVsinc", 4e-6, 36}, {"ORVgauss", 0, 47},
                             {"ORVsinc", 0, 47},     {"mao", 0, 47},        {"mao", 1e-6, 47}};
    for (const Refusal& c : cases) expectRefused(c);
    // The smallest counts that are accepted.
    const RfPulse two = generate("ORVgauss", 8e-6, 90, {4});
    EXPECT_EQ(two.error, 0);
    EXPECT_EQ(two.numPoints, 2);
    const RfPulse one = generate("mao", 4e-6, 180, {4}, "m1");
    EXPECT_EQ(one.error, 0);
    EXPECT_EQ(one.numPoints, 1);
}

}  // namespace
}  // namespace orv::test
