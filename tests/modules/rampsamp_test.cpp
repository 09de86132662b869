// Ramp sampling of the readout lobe: integrating the analytic trapezoid between consecutive
// sample times gives every interval the same k-space step, the table is mirror-symmetric with
// the plain dwell last, the sample times add up to the lobe, the ramp entries lie on the
// receiver raster; a lobe without ramp samples, one and two points, a fast receiver and a long
// dead time; the dwell dump; the inputs that are refused.
#include <algorithm>
#include <cmath>

#include "engine/raster.h"
#include "epi_fixture.h"

namespace orv::test {
namespace {

// The dwell times of a lobe summed, against the lobe: each on the receiver raster.
constexpr double kDwellSum = 1.25e-8;

struct RampCase {
    const char* what;
    EpiProtocol protocol;  // np, sw, lro, "aqtm" - at, ddrsr (0: the default rate)
    double skip;           // dead time passed in (0: "aqtm" + dwell - at)
    int rampCount;         // expected ramp samples; -1: at least one
};

// The moment of the trapezoid (ramps `tramp`, `duration` in all, level `amp`) from 0 to t.
double trapezoidMoment(double t, double amp, double tramp, double duration)
{
    const double slew = amp / tramp;
    if (t <= tramp) return slew * t * t / 2.0;
    const double flatEnd = duration - tramp;
    if (t <= flatEnd) return amp * tramp / 2.0 + amp * (t - tramp);
    const double down = duration - t;
    return amp * (duration - tramp) - slew * down * down / 2.0;
}

double rasterSteps(double value, double step)
{
    return value / step - std::round(value / step);
}

class RampSamplingTest : public EpiTest {
protected:
    // The readout lobe as the echo-planar builder hands it over, sampled on its ramps.
    ReadoutGradient sample(const RampCase& c, std::vector<double>& dwell, double& skip,
                           std::int32_t& count, int display = 0, double resolution = kEpiRes)
    {
        restart();
        install(c.protocol);
        orvdisplay = display;
        init_epi(epi_grad);
        ReadoutGradient g;
        initReadout(g);
        g.resolution = resolution;
        skip = c.skip;
        calc_readout_rampsamp(g, dwell, skip, count);
        return g;
    }
};

TEST_F(RampSamplingTest, EqualKSpaceStepsOverTheRampsAndThePlateau)
{
    // clang-format off
    const RampCase cases[] = {
        {.what = "64 points, 250 kHz, 40 us dead time", .protocol = {}, .skip = 40e-6,
         .rampCount = -1},
        {.what = "128 points, dead time from aqtm", .protocol = {.np = 128, .aqtmExtra = 36e-6},
         .skip = 0, .rampCount = -1},
        {.what = "500 kHz: held below half the points, weaker lobe",
         .protocol = {.sw = 500e3, .lro = 40}, .skip = 40e-6, .rampCount = -1},
        {.what = "a 1 MHz receiver raster", .protocol = {.sw = 300e3, .lro = 30, .ddrsr = 1e6},
         .skip = 40e-6, .rampCount = -1},
        {.what = "dead time leaves less than one interval: no ramp samples", .protocol = {},
         .skip = 112e-6, .rampCount = 0},
        {.what = "dead time longer than the ramp", .protocol = {}, .skip = 200e-6, .rampCount = 0},
        {.what = "np 2: one point", .protocol = {.np = 2}, .skip = 40e-6, .rampCount = 0},
        {.what = "np 3: one point", .protocol = {.np = 3}, .skip = 40e-6, .rampCount = 0},
        {.what = "np 4: two points", .protocol = {.np = 4}, .skip = 40e-6, .rampCount = 0},
    };
    // clang-format on
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> dwell;
        double skip = 0;
        std::int32_t count = 0;
        const ReadoutGradient g = sample(c, dwell, skip, count);
        const int n = static_cast<int>(c.protocol.np) / 2;
        const double raster = 1.0 / epi_grad.ddrsr;
        const double dwell0 = granularity(1.0 / c.protocol.sw, raster);
        const double amp0 = c.protocol.sw / kEpiGamma / c.protocol.lro;
        const double dm = dwell0 * amp0;

        ASSERT_EQ(dwell.size(), static_cast<std::size_t>(n));
        if (c.rampCount < 0) {
            EXPECT_GE(count, 1);
        } else {
            EXPECT_EQ(count, c.rampCount);
        }
        EXPECT_LE(count, std::max(n / 2 - 1, 0));
        EXPECT_TRUE(messages("warn_message").empty());
        EXPECT_EQ(dwell[n - 1], dwell0);
        for (int k = 0; k <= n - 2; ++k) EXPECT_EQ(dwell[k], dwell[n - 2 - k]) << k;
        for (int k = 0; k < count; ++k)
            EXPECT_NEAR(rasterSteps(dwell[k], raster), 0, kRasterSteps) << k;
        EXPECT_NEAR(rasterSteps(g.tramp, kEpiRes), 0, kRasterSteps);
        EXPECT_NEAR(rasterSteps(g.duration - 2 * g.tramp, kEpiRes), 0, kRasterSteps);
        EXPECT_LE(g.amp, amp0 + 1e-12);

        // The sample times: the first at the skip time, each next one entry later; the last as
        // far from the lobe's end as the first from its start.
        double t = skip, total = 2 * skip;
        for (int k = 0; k <= n - 2; ++k) {
            const double step = trapezoidMoment(t + dwell[k], g.amp, g.tramp, g.duration) -
                                trapezoidMoment(t, g.amp, g.tramp, g.duration);
            // Every sample lies at most one receiver step before its ideal time, so a step is
            // off by less than the lobe's amplitude over one receiver step.
            EXPECT_NEAR(step, dm, g.amp * raster) << "interval " << k;
            t += dwell[k];
            total += dwell[k];
        }
        EXPECT_NEAR(total, g.duration, kDwellSum);
        EXPECT_NEAR(g.m0, g.amp * (g.duration - g.tramp), kRounding);
        EXPECT_NEAR(g.m0def, g.m0 / 2, kExact);
        EXPECT_EQ(g.numPoints, static_cast<std::int32_t>(std::lround(g.duration / kEpiRes)));
        if (count == 0) {
            for (int k = 0; k <= n - 2; ++k) EXPECT_EQ(dwell[k], dwell[0]);
        }
    }
}

TEST_F(RampSamplingTest, DeadTimeZeroUsesAqtm)
{
    std::vector<double> a, b;
    double skipA = 0, skipB = 0;
    std::int32_t countA = 0, countB = 0;
    sample({"", {.np = 128}, 40e-6, -1}, a, skipA, countA);
    sample({"", {.np = 128, .aqtmExtra = 36e-6}, 0, -1}, b, skipB, countB);
    EXPECT_EQ(a, b);
    EXPECT_EQ(skipA, skipB);
    EXPECT_EQ(countA, countB);
}

// Two points on a 20 us raster: the plateau alone holds more than the two intervals.
TEST_F(RampSamplingTest, LobeTooLongForRampSamplingKeepsTheCallersCount)
{
    std::vector<double> dwell;
    double skip = 0;
    std::int32_t count = -5;
    const ReadoutGradient g = sample({"", {.np = 4}, 40e-6, 0}, dwell, skip, count, 1, 20e-6);
    EXPECT_EQ(messages("warn_message"),
              std::vector<std::string>{"The gradient is too long, no ramp sampling"});
    EXPECT_EQ(count, -5);
    EXPECT_EQ(skip, g.tramp);
    ASSERT_EQ(dwell.size(), 2u);
    EXPECT_EQ(dwell[0], dwell[1]);
    EXPECT_GT(g.m0 - g.amp * g.tramp, 2 * 4e-6 * (250e3 / kEpiGamma / 25.6));
    EXPECT_EQ(output().find("DEBUG DWELL"), std::string::npos);
}

TEST_F(RampSamplingTest, DwellDump)
{
    std::vector<double> dwell;
    double skip = 0;
    std::int32_t count = 0;
    sample({"", {.np = 16}, 40e-6, -1}, dwell, skip, count, 1);
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "rampsamp_dump.txt", output());
}

TEST_F(RampSamplingTest, RefusedInputsEndTheRun)
{
    const struct {
        const char* what;
        EpiProtocol protocol;
        const char* message;
    } rows[] = {
        {"sw 0", {.sw = 0}, "ERROR epi: sw must be > 0 (0)\n"},
        {"lro 0", {.lro = 0}, "ERROR epi: lro must be > 0 (0)\n"},
        {"negative ddrsr", {.ddrsr = -1}, "ERROR epi: ddrsr must be >= 0 (-1)\n"},
        {"np 1: no table entry", {.np = 1}, "ERROR epi: np must be >= 2 (1)\n"},
        // 1/sw within the library's tolerance of 0 rounds to 0: a table of zeros.
        {"sw and ddrsr 1e300: a dwell of 0",
         {.np = 22, .sw = 1e300, .ddrsr = 1e300},
         "ERROR epi: the dwell time 1/sw on the receiver raster 1/ddrsr is 0 s, below one step of "
         "the raster (1e-300 s): sw 1e+300, ddrsr 1e+300\n"},
        {"sw 1e300 on the default raster",
         {.sw = 1e300},
         "ERROR epi: the dwell time 1/sw on the receiver raster 1/ddrsr is 0 s, below one step of "
         "the raster (4e-07 s): sw 1e+300, ddrsr 2.5e+06\n"},
        // Held to the host's bound before the table is sized: a program of its own calls the
        // sampler without the sequence's checks (2^32 - 2 points would be an 8 GiB table).
        {"np 4294967294",
         {.np = 4294967294.0},
         "ERROR epi: np 4294967294 is above 65536, the most this system plays\n"},
        {"np 131072",
         {.np = 131072},
         "ERROR epi: np 131072 is above 65536, the most this system plays\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<double> dwell;
        double skip = 0;
        std::int32_t count = 0;
        EXPECT_EQ(abortMessage([&] {
                      sample({"", r.protocol, 40e-6, 0}, dwell, skip, count);
                  }),
                  r.message);
        EXPECT_TRUE(dwell.empty());
    }
}

}  // namespace
}  // namespace orv::test
