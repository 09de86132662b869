// The chirp the built generator makes, checked from its file alone: it sweeps pwbw / Tp, a Bloch
// simulation at its own power inverts the central 80 % of that band, the host plays it at the
// width the record gives, and the library reads its header.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/text.h"
#include "chirp_fixture.h"
#include "modules/globals.h"
#include "rf/rffile.h"

namespace orv::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The chirp from its file: the sweep a line fit to its phase finds (relative to the band); half
// a step of 4 us on 50 ns ticks; the header's integral against the mean of its samples (the
// header's four decimals and the samples' one).
constexpr double kFit = 1e-3;
constexpr double kHalfStep = 2.5e-6;
constexpr double kIntegral = 2e-4;

struct Samples {
    std::vector<double> phase, amplitude;  // degrees, 0..1023
};

Samples readSamples(const fs::path& file)
{
    Samples s;
    std::istringstream in(readFile(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        double phase = 0, amplitude = 0, gate = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &phase, &amplitude, &gate), 3) << line;
        s.phase.push_back(phase);
        s.amplitude.push_back(amplitude);
    }
    return s;
}

// Frequency (Hz) between consecutive samples, from their phase steps, and the least-squares
// line through them: the sweep's centre and its band over the whole pulse.
struct Sweep {
    double centre = 0, band = 0;
};
Sweep fitSweep(const Samples& s, double dt)
{
    const std::size_t n = s.phase.size();
    double si = 0, sf = 0, sii = 0, sif = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        double step = std::remainder(s.phase[i + 1] - s.phase[i], 360.0);
        const double f = step / 360 / dt, x = static_cast<double>(i) + 1;
        si += x, sf += f, sii += x * x, sif += x * f;
    }
    const double m = static_cast<double>(n - 1);
    const double slope = (m * sif - si * sf) / (m * sii - si * si);
    const double mid = sf / m - slope * (si / m - static_cast<double>(n) / 2);
    return {mid, slope * static_cast<double>(n)};
}

// Final Mz of a spin at `offset` (Hz) from (0, 0, 1): each sample a rotation about its own
// effective field (B1 along the sample's phase, the offset along z), without relaxation.
double finalMz(const Samples& s, double peakB1, double dt, double offset)
{
    double m[3] = {0, 0, 1};
    for (std::size_t i = 0; i < s.phase.size(); ++i) {
        const double w1 = 2 * kPi * peakB1 * s.amplitude[i] / 1023;
        const double phi = s.phase[i] * kPi / 180;
        const double w[3] = {w1 * std::cos(phi), w1 * std::sin(phi), 2 * kPi * offset};
        const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const double u[3] = {w[0] / norm, w[1] / norm, w[2] / norm};
        const double c = std::cos(norm * dt), sn = std::sin(norm * dt);
        const double dot = u[0] * m[0] + u[1] * m[1] + u[2] * m[2];
        const double cross[3] = {u[1] * m[2] - u[2] * m[1], u[2] * m[0] - u[0] * m[2],
                                 u[0] * m[1] - u[1] * m[0]};
        for (int k = 0; k < 3; ++k) m[k] = m[k] * c + cross[k] * sn + u[k] * dot * (1 - c);
    }
    return m[2];
}

class GeneratedChirp : public ChirpTest {
protected:
    void SetUp() override
    {
        ChirpTest::SetUp();
        useBuiltGenerator();
    }
};

TEST_F(GeneratedChirp, SweepsItsBandAndInvertsItsCentreAtItsOwnPower)
{
    struct Case {
        double Rvalue, Tp;
        const char* printedTp;  // as the command hands it on, to 1 us
    };
    const Case cases[] = {
        {.Rvalue = 500, .Tp = 0.02, .printedTp = "0.020000"},
        {.Rvalue = 600, .Tp = 0.03, .printedTp = "0.030000"},
        {.Rvalue = 500, .Tp = 0.0154321, .printedTp = "0.015432"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printedTp);
        const host::GeneratedShape shape = generateChirp(c.Rvalue, c.Tp, 1);
        const std::vector<std::string> args = generatorArgs();
        ASSERT_EQ(args.size(), 13u);
        EXPECT_EQ(args[3], std::string("WURST180tmp ") + c.printedTp + " ");
        const Samples s = readSamples(shapeFile());
        ASSERT_GT(s.phase.size(), 100u);
        EXPECT_EQ(shape.numPoints, static_cast<int>(s.phase.size()));

        // The swept band is the template's product over the length the generator was given.
        const double pwbw = std::stod(sformat("%f", 0.8574 * c.Rvalue));
        const double band = pwbw / std::stod(c.printedTp);
        const double dt = shape.pw / static_cast<double>(s.phase.size());
        const Sweep sweep = fitSweep(s, dt);
        EXPECT_NEAR(sweep.band / band, 1, kFit);
        EXPECT_NEAR(sweep.centre / band, 0, kFit);

        // Its own power: the reference hard pulse of l us reaches 90 degrees (B1 = 1 / (4 l))
        // at p dB; the shape plays at pwr dB and fine power pwrf.
        const double p = optionValue(args, "-p"), l = optionValue(args, "-l");
        const double peakB1 =
            1 / (4 * l * 1e-6) * std::pow(10, (shape.pwr - p) / 20) * shape.pwrf / 4095;
        double worst = -1;
        for (int k = 0; k <= 40; ++k) {
            const double offset = band * (-0.4 + 0.8 * k / 40);
            worst = std::max(worst, finalMz(s, peakB1, dt, offset));
        }
        EXPECT_LE(worst, -0.95);
        // Outside the band nothing is inverted.
        EXPECT_GT(finalMz(s, peakB1, dt, 0.75 * band), 0.9);
    }
}

TEST_F(GeneratedChirp, HostPlaysTheRecordsWidthAndTheLibraryReadsTheHeader)
{
    for (double Tp : {0.0123457, 0.004, 0.0250013}) {
        SCOPED_TRACE(Tp);
        const host::GeneratedShape shape = generateChirp(60, Tp, 1);
        EXPECT_EQ(std::string(shape.name), kChirpShapeName);
        EXPECT_EQ(shape.pw, host::gen_shapelistpw(shape.name, Tp, host::OBSch));
        // Steps of 4 us, each on whole 50 ns ticks: within half a step of the length handed on.
        EXPECT_NEAR(shape.pw, Tp, kHalfStep);
        EXPECT_LE(shape.pwr, 50);
        EXPECT_GE(shape.pwrf, 0);
        EXPECT_LE(shape.pwrf, 4095);

        init_rf(p2_rf, shape.name, Tp, 180.0, host::rof1, host::rof2);
        EXPECT_EQ(p2_rf.error, 0);
        EXPECT_EQ(p2_rf.rfDuration, shape.pw);
        EXPECT_EQ(p2_rf.header.type, "inversion");
        EXPECT_EQ(p2_rf.header.modulation, "adiabatic");
        EXPECT_NEAR(p2_rf.header.invertWidth, 0.8574 * 60, kFourDecimals);
        EXPECT_NEAR(p2_rf.header.exciteWidth, 0.8574 * 60, kFourDecimals);
        EXPECT_EQ(p2_rf.header.rfFraction, 0.5);
        const Samples s = readSamples(shapeFile());
        double sum = 0;
        for (double a : s.amplitude) sum += a;
        EXPECT_NEAR(p2_rf.header.integral, sum / 1023 / static_cast<double>(s.amplitude.size()),
                    kIntegral);
    }
}

TEST_F(GeneratedChirp, EveryBuildRewritesTheTemplateAndRunsTheGenerator)
{
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        BuildScope scope(b);
        fs::remove(wavelib() / "WURST180tmp");
        const host::GeneratedShape shape = generateChirp(60, 0.01, 1);
        EXPECT_TRUE(fs::exists(wavelib() / "WURST180tmp"));
        EXPECT_EQ(shape.status, 0);
    }
    EXPECT_EQ(hostCalls("system").size(), 3u);
}

}  // namespace
}  // namespace orv::test
