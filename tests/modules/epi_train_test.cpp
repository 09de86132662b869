// The echo train as the builder leaves it for the sequence: a train of no echo is refused before
// anything is written; a ramp-sampled lobe that had to be lowered is played at the amplitude it
// was lowered to (roamp, the amplitude the stream plays, equals the shape's peak).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "epi_fixture.h"

namespace orv::test {
namespace {

TEST_F(EpiTest, ATrainOfNoEchoIsRefusedBeforeAnythingIsWritten)
{
    struct Row {
        const char* what;
        EpiProtocol p;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {"negative fract_ky", {.fractKy = -40},
         "ERROR epi: echo train length etl -8 is below 1 (nv 64, fract_ky -40, nseg 1)\n"},
        {"fract_ky -nv/2", {.fractKy = -32},
         "ERROR epi: echo train length etl 0 is below 1 (nv 64, fract_ky -32, nseg 1)\n"},
        {"a billion shots", {.nseg = 1e9},
         "ERROR epi: echo train length etl 6.4e-08 is below 1 (nv 64, fract_ky 32, nseg 1e+09)\n"},
        {"centric, a billion shots", {.kyOrder = "c", .nseg = 1e9},
         "ERROR epi: echo train length etl 6.4e-08 is below 1 (nv 64, fract_ky 32, nseg 1e+09)\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(abortMessage([&] { run(row.p); }), row.message);
        for (const char* dir : {"shapelib", "tablib"}) {
            const auto path = user() / dir;
            EXPECT_TRUE(!std::filesystem::exists(path) || std::filesystem::is_empty(path)) << dir;
        }
    }
}

// The train's samples within what one waveform may hold, else refused before the train is made
// (beyond 32 bits the builder's own message speaks first); the prephasers, designed before it,
// are already written.
TEST_F(EpiTest, ATrainBeyondOneWaveformIsRefused)
{
    EXPECT_EQ(abortMessage([&] { run({.np = 8192, .nv = 2048, .fractKy = 1024}); }),
              "ERROR epi: the EPI readout gradient (2048 lobes of 4154 samples) is above the "
              "1000000 samples of one waveform\n");
    EXPECT_EQ(abortMessage([&] { run({.np = 8192, .nv = 600000, .fractKy = 300000}); }),
              "epi: Problem allocating memory for EPI readout gradient");
    EXPECT_FALSE(std::filesystem::exists(shapeFile("epiro"))) << "no train written";
}

TEST_F(EpiTest, ALoweredRampSampledLobeIsPlayedAtItsOwnAmplitude)
{
    // A slow system: the ramps would take more than half the points, so the lobe is lowered.
    EpiProtocol p{.rampsamp = "y"};
    install(p);
    host::setParameter("trise", 2e-3);
    host::beginElement(1);
    runElement(1);
    ASSERT_EQ(takeOutput().find("Problem"), std::string::npos);
    const double unlowered = host::sw / kEpiGamma / host::lro;
    EXPECT_LT(epiro_grad.amp, unlowered * 0.99);
    EXPECT_EQ(epiro_grad.roamp, epiro_grad.amp);
    double peak = 0;
    for (double v : epiro_grad.dataPoints) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(epiro_grad.roamp, peak, kRounding * peak);
}

}  // namespace
}  // namespace orv::test
