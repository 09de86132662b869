// Output gradients: summing buffers and their running peak, the window rule, and the window
// writer with its registry signatures, file names and refusals.
#include <limits>

#include "engine/shape_registry.h"
#include "lists/output.h"
#include "output_fixture.h"

namespace orv::test {
namespace {

using Outputs = OutputTest;

TEST_F(Outputs, InitialisesAnEmptyBufferOfRoundedLength)
{
    struct Case {
        double duration, resolution;
        std::int32_t count;
    } cases[] = {
        {.duration = 1e-3, .resolution = 4e-6, .count = 250},
        {.duration = 1.002e-3, .resolution = 4e-6, .count = 251},  // 250.5 steps round up
        {.duration = 0.0, .resolution = 4e-6, .count = 0},
        {.duration = 1e-3, .resolution = 1e-5, .count = 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        GenericGradient g = sampled("old", {1.0, 2.0});
        g.duration = 7.0;
        g.m0 = 3.0;
        initOutputGradient(g, "READ", c.duration, c.resolution);
        EXPECT_EQ(g.type, TYPE_GENERIC);
        EXPECT_EQ(g.name, "READ");
        EXPECT_EQ(g.resolution, c.resolution);
        EXPECT_EQ(g.numPoints, c.count);
        EXPECT_EQ(g.dataPoints, std::vector<double>(static_cast<std::size_t>(c.count), 0.0));
        EXPECT_EQ(g.amp, 0.0);
        // Only the buffer's own fields are set.
        EXPECT_EQ(g.duration, 7.0);
        EXPECT_EQ(g.m0, 3.0);
    }
}

TEST_F(Outputs, RefusesBuffersThatCannotBeSized)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double duration, resolution;
        const char* text;
    } cases[] = {
        {1e-3, 0.0, "initOutputGradient: resolution 0 s must be above 0"},
        {1e-3, -4e-6, "initOutputGradient: resolution -4e-06 s must be above 0"},
        {1e-3, nan, "initOutputGradient: resolution nan s must be above 0"},
        {-4e-4, 4e-6,
         "initOutputGradient: duration -0.0004 s gives -100 samples of 4e-06 s (0 to 2147483647)"},
        {1e4, 4e-6,
         "initOutputGradient: duration 10000 s gives 2.5e+09 samples of 4e-06 s (0 to "
         "2147483647)"},
        {nan, 4e-6,
         "initOutputGradient: duration nan s gives nan samples of 4e-06 s (0 to 2147483647)"},
    };
    for (const Case& c : cases) {
        GenericGradient g;
        EXPECT_EQ(abortMessage([&] { initOutputGradient(g, "X", c.duration, c.resolution); }),
                  c.text);
    }
}

TEST_F(Outputs, CopiesAddWithTheirPolarityAndAmpKeepsTheRunningPeak)
{
    GenericGradient out;
    initOutputGradient(out, "READ", 40e-6, kRes);  // 10 samples
    const double ones[4] = {1.0, 1.0, 1.0, 1.0};
    const double ramp[3] = {0.5, 1.5, 2.5};
    copyToOutputGradient(out, ones, 4, 8e-6, 0);    // samples 2..5 +1
    copyToOutputGradient(out, ones, 4, 8e-6, 1);    // and -1: back to 0
    copyToOutputGradient(out, ramp, 3, 5.9e-6, 2);  // offset 1 (rounded), invert 2 adds
    copyToOutputGradient(out, ramp, 3, 28e-6, 1);   // samples 7..9, subtracted
    copyToOutputGradient(out, ramp, 0, 40e-6, 0);   // nothing, at the very end
    const std::vector<double> expected = {0, 0.5, 1.5, 2.5, 0, 0, 0, -0.5, -1.5, -2.5};
    EXPECT_EQ(out.dataPoints, expected);
    EXPECT_EQ(out.amp, 2.5);

    // The peak is that of the sums as they were formed: +1 then -1 leaves 0 and amp 1.
    GenericGradient cancel;
    initOutputGradient(cancel, "C", 16e-6, kRes);
    copyToOutputGradient(cancel, ones, 4, 0.0, 0);
    copyToOutputGradient(cancel, ones, 4, 0.0, 1);
    EXPECT_EQ(cancel.dataPoints, std::vector<double>(4, 0.0));
    EXPECT_EQ(cancel.amp, 1.0);
}

TEST_F(Outputs, CopiesStayWithinTheBuffer)
{
    GenericGradient out;
    initOutputGradient(out, "READ", 1e-3, kRes);  // 250 samples
    const std::vector<double> hundred(100, 0.25);
    // Offset 150 ends exactly on sample 249; offset 151 would run past it.
    copyToOutputGradient(out, hundred.data(), 100, 0.6e-3, 0);
    EXPECT_EQ(out.dataPoints[249], 0.25);
    EXPECT_EQ(abortMessage([&] { copyToOutputGradient(out, hundred.data(), 100, 0.604e-3, 0); }),
              "copy_to_gradient: copy will overrun!");
    // A start that rounds to a sample before the first is refused as well; half a step early
    // still rounds to sample 0.
    EXPECT_EQ(abortMessage([&] { copyToOutputGradient(out, hundred.data(), 100, -4e-6, 0); }),
              "copy_to_gradient: copy would start before the first sample (offset -1)!");
    copyToOutputGradient(out, hundred.data(), 1, -1.9e-6, 0);
    EXPECT_EQ(out.dataPoints[0], 0.25);
}

TEST_F(Outputs, MaxAmplitudeOfAWindow)
{
    GenericGradient g = sampled("w", {0.1, -0.7, 0.3, 0.9, -0.2});
    struct Case {
        double start, duration;
        std::int32_t count;
        double peak;
    } cases[] = {
        {.start = 0, .duration = 20e-6, .count = 5, .peak = 0.9},
        {.start = 4e-6, .duration = 8e-6, .count = 2, .peak = 0.7},  // samples 1, 2
        {.start = 9.9e-6, .duration = 0, .count = 0, .peak = 0.0},
        {.start = 12e-6, .duration = -8e-6, .count = -2, .peak = 0.0},
        // Only the samples the record has are read.
        {.start = -40e-6, .duration = 52e-6, .count = 13, .peak = 0.7},
        {.start = 16e-6, .duration = 1e-3, .count = 250, .peak = 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.duration);
        std::int32_t count = 99;
        EXPECT_EQ(getMaxAmplitude(g, c.start, c.duration, &count), c.peak);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(Outputs, WritesTheWindowOrElseTheWholeWaveform)
{
    std::vector<double> s(2500);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.5 + 0.001 * static_cast<double>(i % 700);
    const GenericGradient base = sampled("W", s);
    struct Case {
        const char* what;
        double start, duration;
        std::size_t first, count;
    } cases[] = {
        {"samples 500 to 749", 2e-3, 1e-3, 500, 250},
        {"ends on the last sample", 9.6e-3, 0.4e-3, 2400, 100},
        {"ends after the last sample", 9.6e-3, 0.404e-3, 0, 2500},
        {"starts before the first", -4e-6, 1e-3, 0, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenericGradient g = base;
        EXPECT_DOUBLE_EQ(writeOutputGradient(&g, c.start, c.duration), c.count * kRes);
        const auto from = s.begin() + static_cast<long>(c.first);
        expectShape(g.name, std::vector<double>(from, from + static_cast<long>(c.count)));
    }
    // An empty window at the very end writes no sample and starts from 0.
    GenericGradient g = base;
    EXPECT_EQ(write_gradient_snippet(&g, 1e-2, 0.0), 0.0);
    EXPECT_EQ(shape(g.name).points, 0);
    EXPECT_EQ(shape(g.name).strength, 0.0);
    // The whole record: its count of 4e-6 s steps.
    GenericGradient whole = base;
    EXPECT_DOUBLE_EQ(write_gradient(&whole), 1e-2);
    expectShape(whole.name, s);
}

// A peak whose ninth digit the header rounds down by nearly half a unit, and a sample just below
// half a DAC step under full scale: the correct file decodes that sample beyond half a step of
// the header's STRENGTH, and the decoder allows for the header's rounding.
TEST_F(Outputs, DecodingAllowsForTheHeadersRounding)
{
    const double peak = 1.000000004999;
    const double justBelow = peak * (32766.5 - 1e-6) / 32767.0;
    GenericGradient g = sampled("H", {peak, justBelow, 0.0});
    write_gradient(&g);
    const ShapeFile f = shape(g.name);
    EXPECT_EQ(f.strength, 1.0);
    ASSERT_EQ(f.samples.size(), 3u);
    EXPECT_EQ(f.samples[1], 32766.0 / 32767.0);  // DAC value 32766
    EXPECT_GT(std::fabs(f.samples[1] - justBelow), f.strength / 65534.0 + 1e-15);
    expectShape(g.name, g.dataPoints);
}

// The signature is the amplitude, the sample count and the extra text, followed by the samples.
TEST_F(Outputs, SignaturesBeginWithAmplitudeCountAndKey)
{
    GenericGradient g = sampled("S", std::vector<double>(250, 1.5));
    writeOutputGradient(&g, 0.0, 1e-3);
    ASSERT_NE(gradWListP, nullptr);
    EXPECT_EQ(gradWListP->baseName, "S");
    EXPECT_EQ(gradWListP->signature.rfind("1.5 250  1.5 1.5 ", 0), 0u);

    // A compound key: the output's running peak 2, the count written, the window's peak and
    // count.
    GenericGradient out;
    initOutputGradient(out, "C", 1e-3, kRes);
    const std::vector<double> two(250, 2.0), less(250, -1.25);
    copyToOutputGradient(out, two.data(), 250, 0.0, 0);
    copyToOutputGradient(out, less.data(), 250, 0.0, 0);
    double peak = 0;
    writeCompoundGradient(out, 0.0, 1e-3, &peak);
    EXPECT_EQ(peak, 0.75);
    EXPECT_EQ(out.name, "C1");
    ASSERT_NE(gradWListP->next, nullptr);
    EXPECT_EQ(gradWListP->next->signature.rfind("2 250 0.75 250 0.75 0.75 ", 0), 0u);
    writeCompoundGradient(out, 0.0, 1e-3, nullptr);  // no destination for the peak
    EXPECT_EQ(out.name, "C11");
}

TEST_F(Outputs, TheRegistryReusesIdenticalWaveformsOnly)
{
    GenericGradient first = trapezoid("B", 0.5, 10, 30);
    writeOutputGradient(&first, 0.0, 1e-3);
    EXPECT_EQ(first.name, "B1");
    // The same waveform under the same base name: the file stands and is not written again.
    std::filesystem::remove(shapelib() / "B1.GRD");
    GenericGradient same = trapezoid("B", 0.5, 10, 30);
    writeOutputGradient(&same, 0.0, 1e-3);
    EXPECT_EQ(same.name, "B1");
    EXPECT_FALSE(shapeExists("B1"));
    // Equal peak and count, another waveform: a file of its own with its own samples.
    GenericGradient other = trapezoid("B", 0.5, 20, 10);
    writeOutputGradient(&other, 0.0, 1e-3);
    EXPECT_EQ(other.name, "B2");
    expectShape("B2", other.dataPoints);
    // A record written again starts from its file name.
    writeOutputGradient(&other, 0.0, 1e-3);
    EXPECT_EQ(other.name, "B21");
    writeOutputGradient(&first, 0.0, 1e-3);
    EXPECT_EQ(first.name, "B11");
    expectShape("B11", first.dataPoints);
}

TEST_F(Outputs, RefusesWhatCannotBeWritten)
{
    GenericGradient g = trapezoid("R", 1.0, 10, 30);
    GenericGradient uncalculated;
    uncalculated.type = TYPE_REFOCUS;
    uncalculated.name = "U";
    uncalculated.numPoints = 10;
    GradientHead unknown{};
    unknown.type = 9;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"a marker", [] { write_gradient(&marker); },
         "writeOutputGradientDBStr: record of type 0 has no name"},
        {"an unknown tag", [&] { writeOutputGradient(&unknown, 0, 1e-3); },
         "writeOutputGradientDBStr: record of type 9 has no name"},
        {"no record", [] { write_gradient(nullptr); },
         "writeOutputGradientDBStr: record is undefined"},
        {"a window that ends before it starts", [&] { writeOutputGradient(&g, 1e-4, -8e-6); },
         "writeOutputGradientDBStr: window of R ends before it starts (start 0.0001 s, duration "
         "-8e-06 s)"},
        {"a record not calculated", [&] { write_gradient(&uncalculated); },
         "writeOutputGradientDBStr: record U has 0 samples for 10 points"},
        {"a window beyond the sample range", [&] { writeOutputGradient(&g, 1e30, 1.0); },
         "writeOutputGradientDBStr: window (start 1e+30 s, duration 1 s) lies beyond the sample "
         "range"},
    };
    for (const Case& c : cases) EXPECT_EQ(abortMessage(c.call), c.text) << c.what;
    EXPECT_EQ(g.name, "R");
    EXPECT_EQ(gradWListP, nullptr);
}

// A write that fails ends the run naming the file; the registry keeps the name unwritten, so
// the next identical request writes it.
TEST_F(Outputs, AFailedWriteEndsTheRunAndIsWrittenNextTime)
{
    // A jump from 0 to 1 G/cm in one step is too fast for a rise time of 200 us.
    GenericGradient steep = sampled("J", {0.0, 1.0, 0.0});
    EXPECT_EQ(abortMessage([&] { write_gradient(&steep); }),
              "writeOutputGradientDBStr: problem writing shape J1 (3 points) to disk");
    EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{13});
    EXPECT_FALSE(shapeExists("J1"));
    host::trise = 4e-6;
    GenericGradient again = sampled("J", {0.0, 1.0, 0.0});
    write_gradient(&again);
    EXPECT_EQ(again.name, "J1");
    expectShape("J1", again.dataPoints);

    // A file that cannot be opened.
    std::filesystem::remove_all(shapelib());
    GenericGradient g = trapezoid("F", 0.5, 10, 5);
    EXPECT_EQ(abortMessage([&] { write_gradient(&g); }),
              "writeOutputGradientDBStr: problem writing shape F1 (25 points) to disk");
    std::filesystem::create_directories(shapelib());
    GenericGradient retry = trapezoid("F", 0.5, 10, 5);
    write_gradient(&retry);
    EXPECT_EQ(retry.name, "F1");
    expectShape("F1", retry.dataPoints);
}

}  // namespace
}  // namespace orv::test
