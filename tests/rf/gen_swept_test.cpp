// Hyperbolic-secant, HS full passage, tanh/tan half passage and BIR-4 generators: shape
// properties, settings, refusals, and an independent Bloch simulation of the written files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gen_fixture.h"
#include "rf/gen_shapes.h"

namespace orv::test {
namespace {

class SweptGenTest : public GenTest {};

constexpr double kDeg = 180.0 / pi;
// A setting as the putCmd line sends it back; the field search's step (relative); what a
// simulated pulse leaves against its ideal: the hyperbolic secant at its calibrated field, the
// half passage and the BIR-4 over a twofold field.
constexpr double kSentDigits = 1e-6;
constexpr double kSearchStep = 1e-3;
constexpr double kHsFlip = 0.03;
constexpr double kAdiabatic = 0.02;
constexpr double kBir4 = 0.05;
// The hyperbolic secant through its exponentials; a phase step of the half passage (degrees,
// through a frequency of 1e6 rad/s).
constexpr double kSech = 1e-14;
constexpr double kPhaseStep = 1e-8;

// The value sent back for element `index` (1-based) of "<stem>pars".
double sentSetting(const std::vector<std::string>& sent, const std::string& stem, int index)
{
    const std::string head = stem + "pars[" + std::to_string(index) + "] = ";
    for (const std::string& line : sent)
        if (line.rfind(head, 0) == 0) return std::strtod(line.c_str() + head.size(), nullptr);
    ADD_FAILURE() << "no line for " << head;
    return NAN;
}

double lastTableField(const std::filesystem::path& sim, double* mz)
{
    const auto lines = splitLines(readFile(sim));
    double b1 = 0;
    EXPECT_EQ(std::sscanf(lines.back().c_str(), "%lf\t%lf", &b1, mz), 2);
    return b1;
}

TEST_F(SweptGenTest, HyperbolicSecantSamples)
{
    // Odd and even counts: amplitude sech(beta t) at each sample's own time, the edges half a
    // step inside the pulse and so slightly above the cutoff; the frequency within +-pi bw; the
    // phase symmetric, its differences the frequency of the sample moved to.
    for (int n : {501, 500, 3}) {
        SCOPED_TRACE(n);
        const double T = 2e-3, dt = T / n, bw = 4000, cutoff = 2;
        const double beta = 2 * std::acosh(100 / cutoff) / T, mu = pi * bw / beta;
        std::vector<double> amp(n), freq(n), phase(n);
        hsSamples(amp.data(), freq.data(), n, dt, T, beta, mu);
        hsPhase(phase.data(), freq.data(), n, dt);
        for (int i = 0; i < n; ++i) {
            const double t = (i + 0.5) * dt - T / 2;
            EXPECT_NEAR(amp[i], 1 / std::cosh(beta * t), kSech);
            EXPECT_NEAR(freq[i], -pi * bw * std::tanh(beta * t), kIdentity * bw);
            EXPECT_LT(std::fabs(freq[i]), pi * bw);
            EXPECT_NEAR(phase[i], phase[n - 1 - i], kIdentity);
        }
        EXPECT_GT(amp[0], cutoff / 100);
        if (n >= 500) {
            EXPECT_LT(amp[0], 1.5 * cutoff / 100);
        }
        const int h = n / 2;
        for (int k = h + 1; k < n; ++k)
            EXPECT_NEAR(phase[k] - phase[k - 1], dt * freq[k] * kDeg, kIdentity);
        for (int k = 0; k + 1 < (n % 2 ? h + 1 : h); ++k)
            EXPECT_NEAR(phase[k + 1] - phase[k], dt * freq[k] * kDeg, kIdentity);
        if (n % 2) {
            EXPECT_EQ(phase[h], 0.0);
        } else {
            EXPECT_NEAR(phase[h], 0.5 * dt * freq[h] * kDeg, kRounding);
            EXPECT_NEAR(phase[h - 1], phase[h], kRounding);
        }
    }
}

TEST_F(SweptGenTest, HyperbolicSecantGenerator)
{
    // 4 ms at 4 µs, bandwidth 4000 Hz, cutoff 2 %, flip 90.
    host::clearLog();
    const RfPulse rf = generate("HS", 4e-3, 90, {4, 4000, 0, 2});
    ASSERT_EQ(rf.error, 0);
    EXPECT_EQ(rf.generatorType, RF_HS);
    EXPECT_EQ(rf.pulseName, "HS_gt");
    EXPECT_EQ(rf.numPoints, 1000);
    const double T = rf.rfDuration;
    EXPECT_DOUBLE_EQ(rf.hsBeta, 2 * std::acosh(50.0) / T);
    EXPECT_DOUBLE_EQ(rf.hsMu * rf.hsBeta, pi * 4000);
    EXPECT_DOUBLE_EQ(rf.header.exciteWidth, T * 4000);
    EXPECT_EQ(rf.header.exciteWidth, rf.header.invertWidth);
    EXPECT_EQ(rf.header.modulation, "amplitude");
    EXPECT_EQ(rf.header.type, "selective");
    EXPECT_EQ(rf.header.rfFraction, 0.5);
    EXPECT_TRUE(rf.amplitude.empty() && rf.phase.empty() && rf.frequency.empty());
    expectReadsBack(rf);

    // The integral is the flip over the field that first met the target in the table.
    double mz = 0;
    const double b1 = lastTableField(userShapes() / "HS_gt.sim", &mz);
    EXPECT_LE(mz, 0.0);
    EXPECT_DOUBLE_EQ(rf.header.integral, (pi / 2) / (b1 * T));

    // The file: amplitude after the pedestal removal and scaling, zero at both ends.
    const ShapeSamples s = readShapeSamples(shapePath("HS_gt"));
    ASSERT_EQ(s.amplitude.size(), 1000u);
    std::vector<double> sech(1000);
    for (int i = 0; i < 1000; ++i)
        sech[i] = 1 / std::cosh(rf.hsBeta * ((i + 0.5) * rf.resolution - T / 2));
    const auto [lo, hi] = std::minmax_element(sech.begin(), sech.end());
    for (int i = 0; i < 1000; ++i) {
        EXPECT_NEAR(s.amplitude[i], 1023 * (sech[i] - *lo) / (*hi - *lo), kRfSample) << i;
        EXPECT_NEAR(s.phase[i], s.phase[999 - i], kRfSample) << i;
    }
    EXPECT_EQ(s.amplitude.front(), 0.0);
    EXPECT_EQ(s.amplitude.back(), 0.0);
    EXPECT_EQ(s.amplitude[499], s.amplitude[500]);
    // The settings lines: beta = 2 acosh(50) / 4 ms = 2302.535 rad/s, mu = pi 4000 / beta.
    const std::vector<std::string> settings(s.header.begin() + 8, s.header.begin() + 11);
    EXPECT_EQ(settings,
              (std::vector<std::string>{"#   Cutoff = 2.000 %", "#   HS beta = 2302.535 rad/s",
                                        "#   HS mu = 5.458"}));
    EXPECT_EQ(s.header.size(), 21u);

    // Settings sent back: the derived mu and beta too.
    const auto sent = host::commands();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_NEAR(sentSetting(sent, "gt", 5), rf.hsMu, kSentDigits);
    EXPECT_NEAR(sentSetting(sent, "gt", 6), rf.hsBeta, kSentDigits);

    // An odd count has its peak and phase 0 in the middle.
    const RfPulse odd = generate("HS", 4.004e-3, 90, {4, 4000, 0, 2}, "odd");
    ASSERT_EQ(odd.numPoints, 1001);
    const ShapeSamples o = readShapeSamples(shapePath(odd.pulseName));
    EXPECT_EQ(o.amplitude[500], 1023.0);
    EXPECT_EQ(o.phase[500], 0.0);
}

TEST_F(SweptGenTest, SweepSettingsAreClamped)
{
    struct Case {
        std::vector<double> settings;
        double bandwidth, cutoff;
    };
    const Case cases[] = {
        {{4}, 5000, 1},
        {{4, 50}, 100, 1},
        {{4, 0.0005, 0, 0}, 5000, 1},
        {{4, 60000, 0, 80}, 50000, 50},
        {{4, 20000, 0, 0.0005}, 20000, 1},
        {{4, 700, 0, 50}, 700, 50},
    };
    for (const char* kind : {"HS", "HS-AFP"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind << " " << c.bandwidth << " " << c.cutoff);
            host::clearLog();
            const RfPulse rf = generate(kind, 1e-3, 180, c.settings, "cl");
            ASSERT_EQ(rf.error, 0);
            EXPECT_EQ(rf.bandwidth, c.bandwidth);
            EXPECT_EQ(rf.cutoff, c.cutoff);
            EXPECT_DOUBLE_EQ(rf.hsMu * rf.hsBeta, pi * c.bandwidth);
            const auto sent = host::commands();
            EXPECT_EQ(sentSetting(sent, "cl", 2), c.bandwidth);
            EXPECT_EQ(sentSetting(sent, "cl", 4), c.cutoff);
        }
    }
    for (const char* kind : {"HT-AHP", "HT-BIR4"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind << " " << c.bandwidth);
            host::clearLog();
            const RfPulse rf = generate(kind, 1e-3, 90, c.settings, "cl");
            ASSERT_EQ(rf.error, 0);
            EXPECT_EQ(rf.bandwidth, c.bandwidth);
            EXPECT_EQ(sentSetting(host::commands(), "cl", 2), c.bandwidth);
        }
    }
}

TEST_F(SweptGenTest, HalfPassageShape)
{
    const RfPulse rf = generate("HT-AHP", 4e-3, 90, {4});
    ASSERT_EQ(rf.error, 0);
    EXPECT_EQ(rf.generatorType, RF_HT_AHP);
    EXPECT_EQ(rf.bandwidth, 5000);
    EXPECT_EQ(rf.header.exciteWidth, -1.0);
    EXPECT_EQ(rf.header.invertWidth, -1.0);
    EXPECT_EQ(rf.header.integral, -1.0);
    EXPECT_EQ(rf.header.rfFraction, 0.0);
    EXPECT_EQ(rf.header.type, "nonselective");
    EXPECT_EQ(rf.header.modulation, "adiabatic");
    expectReadsBack(rf);
    const ShapeSamples s = readShapeSamples(shapePath(rf.pulseName));
    ASSERT_EQ(s.amplitude.size(), 1000u);
    EXPECT_EQ(s.header.size(), 18u);  // no settings lines
    EXPECT_EQ(s.amplitude.front(), 0.0);
    EXPECT_EQ(s.phase.back(), 0.0);
    EXPECT_EQ(*std::max_element(s.amplitude.begin(), s.amplitude.end()), 1023.0);
    for (int i = 1; i < 1000; ++i) EXPECT_GE(s.amplitude[i], s.amplitude[i - 1]) << i;

    // The sweep starts at 20 * 2 pi bw and is not divided by tan(atan 20).
    std::vector<double> amp(1000), freq(1000), phase(1000);
    halfPassageSamples(amp.data(), freq.data(), 1000, 4e-6, 4e-3, 5000);
    EXPECT_NEAR(freq[0], 200000 * pi, kRate);
    halfPassagePhase(phase.data(), freq.data(), 1000, 4e-6);
    for (int k = 0; k + 1 < 1000; ++k)
        EXPECT_NEAR(phase[k + 1] - phase[k], 4e-6 * freq[k] * kDeg, kPhaseStep);
    for (int i = 0; i < 1000; ++i) EXPECT_NEAR(s.phase[i], phase[i], kRfSample);
}

TEST_F(SweptGenTest, Bir4Shape)
{
    for (double flip : {90.0, 180.0, 45.0}) {
        SCOPED_TRACE(flip);
        // 1 ms at 1.4 µs: 716 samples, a multiple of 4.
        const RfPulse rf = generate("HT-BIR4", 1e-3, flip, {1.4, 2000}, "b4");
        ASSERT_EQ(rf.error, 0);
        EXPECT_EQ(rf.generatorType, RF_HT_BIR4);
        const int n = rf.numPoints, q = n / 4, h = n / 2;
        ASSERT_EQ(n, 716);
        expectReadsBack(rf);
        const ShapeSamples s = readShapeSamples(shapePath(rf.pulseName));
        for (int j = 0; j < h; ++j) {
            EXPECT_EQ(s.amplitude[h + j], s.amplitude[h - 1 - j]) << j;
            EXPECT_EQ(s.phase[h + j], s.phase[h - 1 - j]) << j;
        }
        for (int i : {q - 1, q, 3 * q - 1, 3 * q}) EXPECT_EQ(s.amplitude[i], 0.0) << i;
        EXPECT_EQ(s.phase.front(), 0.0);
        EXPECT_EQ(s.phase.back(), 0.0);

        // The jump into the second quarter: 180 + flip/2 plus the step of the integral there.
        std::vector<double> amp(n), phase(n), freq(n);
        bir4Samples(amp.data(), phase.data(), freq.data(), n, rf.resolution, rf.rfDuration, 2000,
                    flip);
        EXPECT_NEAR(freq[q], -20 * 2 * pi * 2000, kRate);
        EXPECT_NEAR(phase[q] - phase[q - 1], 180 + flip / 2 + rf.resolution * freq[q] * kDeg,
                    kIdentity);
        // Back by the same jump at three quarters.
        EXPECT_NEAR(phase[3 * q - 1] - phase[3 * q],
                    180 + flip / 2 + rf.resolution * freq[q] * kDeg, kIdentity);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(s.phase[i], phase[i], kRfSample) << i;
    }
}

TEST_F(SweptGenTest, TooFewSamplesOrNoDurationAreRefused)
{
    orvabort = 1;
    // At 4 µs per sample.
    const Refusal cases[] = {
        {"HS", 8e-6, 36}, {"HS-AFP", 8e-6, 36}, {"HT-AHP", 4e-6, 36}, {"HT-BIR4", 16e-6, 36},
        {"HS", 0, 47},    {"HS-AFP", 1e-6, 47}, {"HT-AHP", 0, 47},    {"HT-BIR4", 0, 47},
    };
    for (const Refusal& c : cases) expectRefused(c);
    // The smallest counts that are accepted.
    for (const auto& [name, duration] :
         {std::pair{"HS", 12e-6}, {"HS-AFP", 12e-6}, {"HT-AHP", 8e-6}, {"HT-BIR4", 32e-6}}) {
        SCOPED_TRACE(name);
        const RfPulse rf = generate(name, duration, 90, {4}, "min");
        EXPECT_EQ(rf.error, 0);
        expectReadsBack(rf);
    }
}

TEST_F(SweptGenTest, FlipWithoutAnAttainableTargetIsRefused)
{
    orvabort = 1;
    for (double flip : {0.0, 360.0, 720.0}) {
        SCOPED_TRACE(flip);
        host::clearLog();
        const RfPulse rf = generate("HS", 2e-3, flip, {4});
        EXPECT_EQ(rf.error, 34);
        EXPECT_EQ(rf.pulseName, "HS");
        EXPECT_FALSE(std::filesystem::exists(shapePath("HS_gt")));
        EXPECT_TRUE(host::commands().empty());
    }
    // 180 degrees searches for -0.999, not -1.
    const RfPulse rf = generate("HS", 4e-3, 180, {4, 2000}, "inv");
    ASSERT_EQ(rf.error, 0);
    double mz = 0;
    lastTableField(userShapes() / "HS_inv.sim", &mz);
    EXPECT_LE(mz, -0.999);
}

TEST_F(SweptGenTest, FullPassageInvertsAboveItsCalibratedField)
{
    const RfPulse rf = generate("HS-AFP", 4e-3, 180, {4});
    ASSERT_EQ(rf.error, 0);
    EXPECT_EQ(rf.header.modulation, "adiabatic");
    // The field the power calibration derives for 180 degrees from the written integral.
    const RfPulse back = readBack(rf.pulseName);
    const double peak = pi / (back.header.integral * rf.rfDuration);
    double mz = 0;
    const double found = lastTableField(userShapes() / "HS-AFP_gt.sim", &mz);
    EXPECT_NEAR(peak, 1.3 * found, kSearchStep * peak);
    const ShapeSamples s = readShapeSamples(shapePath(rf.pulseName));
    for (double f : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(f);
        EXPECT_LE(simulateShape(s, rf.resolution, f * peak).z, -0.95);
    }
    // Well below the threshold it does not.
    EXPECT_GT(simulateShape(s, rf.resolution, 0.2 * peak).z, 0.0);
}

TEST_F(SweptGenTest, HyperbolicSecantCalibrationGivesItsFlip)
{
    // At the field of its own integral an HS pulse turns Mz to the cosine of its flip.
    for (double flip : {90.0, 60.0}) {
        SCOPED_TRACE(flip);
        const RfPulse rf = generate("HS", 4e-3, flip, {4, 3000}, "f" + std::to_string(int(flip)));
        ASSERT_EQ(rf.error, 0);
        const RfPulse back = readBack(rf.pulseName);
        const double peak = flip * pi / 180 / (back.header.integral * rf.rfDuration);
        const ShapeSamples s = readShapeSamples(shapePath(rf.pulseName));
        EXPECT_NEAR(simulateShape(s, rf.resolution, peak).z, std::cos(flip * pi / 180), kHsFlip);
    }
}

TEST_F(SweptGenTest, HalfPassageAndBir4OverATwofoldField)
{
    // Half passage, 4 ms at 4 µs, 1000 Hz: Mz near 0 from 2 to 4 kHz of peak field.
    const RfPulse ahp = generate("HT-AHP", 4e-3, 90, {4, 1000}, "ahp");
    ASSERT_EQ(ahp.error, 0);
    const ShapeSamples a = readShapeSamples(shapePath(ahp.pulseName));
    for (double khz : {2.0, 2.5, 3.0, 3.5, 4.0}) {
        SCOPED_TRACE(khz);
        EXPECT_NEAR(simulateShape(a, ahp.resolution, 2 * pi * khz * 1e3).z, 0.0, kAdiabatic);
    }
    // BIR-4, 8 ms at 1 µs, 1000 Hz: Mz near cos(flip) from 2 to 4 kHz.
    for (double flip : {90.0, 180.0}) {
        const RfPulse b =
            generate("HT-BIR4", 8e-3, flip, {1, 1000}, "bir" + std::to_string(int(flip)));
        ASSERT_EQ(b.error, 0);
        const ShapeSamples s = readShapeSamples(shapePath(b.pulseName));
        for (double khz : {2.0, 2.5, 3.0, 3.5, 4.0}) {
            SCOPED_TRACE(testing::Message() << flip << " " << khz);
            EXPECT_NEAR(simulateShape(s, b.resolution, 2 * pi * khz * 1e3).z,
                        std::cos(flip * pi / 180), kBir4);
        }
    }
}

}  // namespace
}  // namespace orv::test
