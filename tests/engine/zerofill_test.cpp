// Zero fill of a sampled waveform and the merge of two gradient shape files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "engine/primitive.h"
#include "engine/shapefile.h"
#include "engine/zerofill.h"
#include "host/standin.h"
#include "support/grd_fixture.h"
#include "support/support.h"

namespace {

using orv::Err;
using orv::ZeroFillGradient;
using orv::test::kRounding;
namespace fs = std::filesystem;
using orv::test::decodeGrd;
using orv::test::Grd;
// Durations and moments of a few samples (some 1e-5), equal but for their last bits.
constexpr double kSmall = 1e-18;
// Tolerance for comparing first moments in the moment test; a first moment carries one more factor
// of time than the zeroth moment that kSmall bounds.
constexpr double kSmallM1 = 1e-20;  // their first moments (G·s²/cm)

// A lobe that starts and ends at 0 (no rising step steeper than the slew limit); for an even n
// its middle sample is exactly the peak.
std::vector<double> lobe(int n, double peak)
{
    // One sample per raster step; n must be positive, since v.back() on an empty vector is
    // undefined.
    std::vector<double> v(static_cast<std::size_t>(n));
    // Sample i is peak·sin(π(i+1)/n), so for n = 10 the index 4 gives sin(π/2) and holds exactly
    // the peak.
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = peak * std::sin(M_PI * (i + 1) / n);
    // sin(π) is only close to zero in floating point, so the last sample is set to exactly 0.
    v.back() = 0.0;
    return v;
}

// The fixture for the zero-fill tests; MergeTest builds on it, so these settings hold for the
// merge tests too.
class ZeroFillTest : public orv::test::ShapeLibTest {
protected:
    // The base SetUp runs first, then the host values used by every test here are fixed: rollout
    // 0, gmax 5 and trise 250e-6.
    void SetUp() override
    {
        ShapeLibTest::SetUp();
        host::setParameter("rollout", 0.0);
        host::gmax = 5.0;
        host::trise = 250e-6;
    }
    // The record starts from initZeroFillGradient's defaults, so the resolution is 4e-6. numPoints
    // is set to the vector's size because zeroFillGradient rejects a count larger than the samples
    // it holds (code 36 below).
    ZeroFillGradient fresh(std::vector<double> samples)
    {
        ZeroFillGradient r;
        orv::initZeroFillGradient(r);
        r.numPoints = static_cast<std::int32_t>(samples.size());
        r.dataPoints = std::move(samples);
        return r;
    }
    // The samples padded by 20 us at `location`, written through the registry.
    ZeroFillGradient padded(std::vector<double> samples, int location)
    {
        // Padding 2e-5 at the default 4e-6 resolution adds 5 zero samples. writeToDiskFlag keeps
        // its default of 1, so the result goes through the registry and gets a file name.
        ZeroFillGradient r = fresh(std::move(samples));
        r.timeToPad = 2e-5;
        r.location = location;
        orv::zeroFillGradient(r);
        return r;
    }
};

// The defaults are read after the rollout parameter is set to 1.9 and an element is begun. The
// stale error 7 set just before must be cleared to 0 by the init.
TEST_F(ZeroFillTest, Defaults)
{
    host::setParameter("rollout", 1.9);
    host::beginElement(1);
    ZeroFillGradient r;
    r.error = 7;
    orv::initZeroFillGradient(r);
    EXPECT_EQ(0, r.error);
    EXPECT_EQ(orv::PAD_BACK, r.location);
    EXPECT_EQ("zeroFill_", r.name);
    EXPECT_EQ(0.0, r.newDuration);
    EXPECT_EQ(0, r.numPoints);
    EXPECT_EQ(4e-6, r.resolution);
    EXPECT_EQ(1, r.rollOut);
    EXPECT_EQ(0.0, r.timeToPad);
    EXPECT_EQ(1, r.writeToDiskFlag);
    EXPECT_TRUE(r.dataPoints.empty());
}

// Designated initializers must follow this member order. timeToPad has no default, so every entry
// sets it.
struct PadCase {
    const char* what;
    int location;
    // With a 10-sample wave at 4e-6 (4e-5 s), a 2e-5 pad gives 15 samples, which a new duration of
    // 6e-5 also names. For PAD_BOTH, 5 zeros split as 2 in front and 3 behind. 3.9e-5 is shorter
    // than the wave, and 7e-5 disagrees with 4e-5 + 2e-5. 1.5e-6 is under half a sample, so it
    // rounds to no zeros and still succeeds. 1e4 s / 4e-6 = 2.5e9 samples, beyond the 32-bit
    // maximum of about 2.147e9.
    double newDuration = 0, timeToPad;
    Err error = Err::None;    // stored in the record (the checks' codes are kept)
    int front = 0, back = 0;  // zeros before and after, when it succeeds
};

// clang-format off
const PadCase kPads[] = {
    {.what = "both by pad time", .location = orv::PAD_BOTH, .timeToPad = 2e-5, .front = 2,
     .back = 3},
    {.what = "back by pad time", .location = orv::PAD_BACK, .timeToPad = 2e-5, .back = 5},
    {.what = "front by pad time", .location = orv::PAD_FRONT, .timeToPad = 2e-5, .front = 5},
    {.what = "new duration only", .location = orv::PAD_BACK, .newDuration = 6e-5, .timeToPad = 0,
     .back = 5},
    {.what = "new duration too short", .location = orv::PAD_BACK, .newDuration = 3.9e-5,
     .timeToPad = 0, .error = Err::NewDurationTooShort},
    {.what = "both given, consistent", .location = orv::PAD_BACK, .newDuration = 6e-5,
     .timeToPad = 2e-5, .back = 5},
    {.what = "both given, inconsistent", .location = orv::PAD_BACK, .newDuration = 7e-5,
     .timeToPad = 2e-5, .error = Err::Inconsistent},
    {.what = "pad time within tolerance of 0 and no duration", .location = orv::PAD_BACK,
     .timeToPad = -1e-10, .error = Err::InvalidInput},
    {.what = "negative pad time", .location = orv::PAD_BACK, .timeToPad = -4e-6,
     .error = Err::InvalidInput},
    {.what = "nothing given", .location = orv::PAD_BACK, .timeToPad = 0,
     .error = Err::InvalidInput},
    {.what = "pad below half a sample", .location = orv::PAD_BACK, .timeToPad = 1.5e-6},
    {.what = "unknown location", .location = 3, .timeToPad = 2e-5, .error = Err::InvalidInput},
    {.what = "pad too long for a 32-bit count", .location = orv::PAD_BACK, .timeToPad = 1e4,
     .error = Err::PadDuration},
};
// clang-format on

TEST_F(ZeroFillTest, PadsByLocationAndRefusesBadRequests)
{
    // Every case pads the same wave, so a refused case can be checked against it unchanged.
    const std::vector<double> wave = lobe(10, 0.25);
    for (const PadCase& c : kPads) {
        // orverror is reset before each case so the check below sees only this case's report: 1
        // when refused, 0 on success.
        orv::orverror = 0;
        ZeroFillGradient r = fresh(wave);
        r.location = c.location;
        r.newDuration = c.newDuration;
        r.timeToPad = c.timeToPad;
        // Nothing is written to disk here, which keeps the registry and its file counter out of
        // these cases.
        r.writeToDiskFlag = 0;
        orv::zeroFillGradient(r);
        EXPECT_EQ(orv::code(c.error), r.error) << c.what;
        EXPECT_EQ(c.error != Err::None ? 1 : 0, orv::orverror) << c.what;
        if (c.error != Err::None) {
            EXPECT_EQ(wave, r.dataPoints) << c.what << ": a refused request leaves the record";
            EXPECT_EQ(10, r.numPoints) << c.what;
            EXPECT_EQ(c.newDuration, r.newDuration) << c.what;
            continue;
        }
        // The expected vector is built as front zeros, then the wave, then back zeros.
        std::vector<double> expected(static_cast<std::size_t>(c.front), 0.0);
        expected.insert(expected.end(), wave.begin(), wave.end());
        expected.resize(expected.size() + static_cast<std::size_t>(c.back), 0.0);
        EXPECT_EQ(expected, r.dataPoints) << c.what;
        EXPECT_EQ(static_cast<int>(expected.size()), r.numPoints) << c.what;
        // On success the new duration is the padded count times the 4e-6 raster; for 15 samples
        // that is 6e-5.
        EXPECT_NEAR(expected.size() * 4e-6, r.newDuration, kSmall) << c.what;
    }
}

// A zero raster cannot turn a pad time into a sample count. Both refusals leave the 10 samples in
// place.
TEST_F(ZeroFillTest, ZeroResolutionAndBadCountAreRefused)
{
    ZeroFillGradient r = fresh(lobe(10, 0.25));
    r.resolution = 0;
    r.timeToPad = 2e-5;
    orv::zeroFillGradient(r);
    EXPECT_EQ(17, r.error);
    EXPECT_EQ(10u, r.dataPoints.size());

    ZeroFillGradient c = fresh(lobe(10, 0.25));
    c.numPoints = 11;  // more than the record holds
    c.timeToPad = 2e-5;
    orv::zeroFillGradient(c);
    EXPECT_EQ(36, c.error);
    EXPECT_EQ(10u, c.dataPoints.size());
}

// Zero samples add nothing to the zeroth moment. Zeros in front delay every sample by front·dt, so
// the first moment grows by m0·front·dt.
TEST_F(ZeroFillTest, PaddingKeepsTheMomentAndShiftsTheFirstMoment)
{
    const std::vector<double> wave = lobe(25, 0.5);
    const double dt = 4e-6;
    double m0 = 0, m1 = 0;
    orv::calculateMoments(wave, 25, 1, 0.0, dt, m0, m1, 0, 0);
    ASSERT_GT(m0, 0.0);
    for (int location : {orv::PAD_BACK, orv::PAD_FRONT, orv::PAD_BOTH}) {
        ZeroFillGradient r = fresh(wave);
        r.location = location;
        // 7 samples of padding; PAD_BOTH puts 3 of them in front and 4 behind, the same rounding
        // as the 2/3 split above.
        r.timeToPad = 7 * dt;
        r.writeToDiskFlag = 0;
        orv::zeroFillGradient(r);
        ASSERT_EQ(0, r.error);
        double p0 = 0, p1 = 0;
        orv::calculateMoments(r.dataPoints, r.numPoints, 1, 0.0, dt, p0, p1, 0, 0);
        EXPECT_NEAR(m0, p0, kSmall) << location;
        const int front = location == orv::PAD_BACK ? 0 : location == orv::PAD_FRONT ? 7 : 3;
        EXPECT_NEAR(m1 + m0 * front * dt, p1, kSmallM1) << location;
    }
}

// Zero-fill files are named with the "zeroFill_" prefix and a counter. A request whose padded
// contents match an earlier one reuses that file's name.
TEST_F(ZeroFillTest, WritesThroughTheRegistryAndTellsContentsApart)
{
    const ZeroFillGradient a = padded(lobe(10, 0.25), orv::PAD_BOTH);
    ASSERT_EQ(0, a.error);
    EXPECT_EQ("zeroFill_1", a.name);
    // Padding 10 samples by 5 gives 15 points. The decoded samples may differ from the record by
    // one decoding step at the file's strength.
    const Grd g = decodeGrd(grd("zeroFill_1"));
    EXPECT_EQ(15, g.points);
    ASSERT_EQ(a.dataPoints.size(), g.samples.size());
    for (std::size_t i = 0; i < g.samples.size(); ++i)
        EXPECT_NEAR(a.dataPoints[i], g.samples[i], orv::test::decodedSample(g.strength)) << i;

    // The same request again: the same file, not written again.
    fs::remove(grd("zeroFill_1"));
    // The file was removed before this call, so its absence proves the repeat was matched by
    // contents, not by finding the file on disk.
    const ZeroFillGradient again = padded(lobe(10, 0.25), orv::PAD_BOTH);
    EXPECT_EQ("zeroFill_1", again.name);
    EXPECT_FALSE(fs::exists(grd("zeroFill_1")));

    // Another waveform padded alike gets its own file with its own samples.
    const ZeroFillGradient b = padded(lobe(10, 0.125), orv::PAD_BOTH);
    ASSERT_EQ(0, b.error);
    EXPECT_EQ("zeroFill_2", b.name);
    const Grd h = decodeGrd(grd("zeroFill_2"));
    // The stored strength is the lobe's peak, 0.125, within the header's digit precision.
    EXPECT_NEAR(0.125, h.strength, orv::test::kStrengthDigits * 0.125);

    // And the same samples padded elsewhere, too.
    const ZeroFillGradient c = padded(lobe(10, 0.25), orv::PAD_FRONT);
    // Same samples but padded in front instead, so the contents differ and a third name is used.
    EXPECT_EQ("zeroFill_3", c.name);
}

// Rasters that agree to six decimals are still different files: each file's header carries its
// own raster.
TEST_F(ZeroFillTest, RasterBelowTheSixthDecimalGetsItsOwnFile)
{
    std::string names[2];
    // In microseconds these rasters are 4.000000 and 4.0000001. The second still pads to 5
    // samples, since 2e-5 / 4.0000001e-6 ≈ 4.99999875 rounds to 5.
    const double rasters[] = {4e-6, 4.0000001e-6};
    for (int i = 0; i < 2; ++i) {
        ZeroFillGradient r = fresh(lobe(10, 0.25));
        r.resolution = rasters[i];
        r.timeToPad = 2e-5;
        orv::zeroFillGradient(r);
        ASSERT_EQ(0, r.error) << i;
        EXPECT_EQ(15, r.numPoints) << i;
        names[i] = r.name;
        // Each file's header keeps its own raster exactly, which is why the two requests are not
        // merged into one file.
        EXPECT_DOUBLE_EQ(rasters[i], decodeGrd(grd(r.name)).resolution) << i;
    }
    EXPECT_EQ("zeroFill_1", names[0]);
    EXPECT_EQ("zeroFill_2", names[1]);
}

// A record with rollOut set writes its padded waveform one sample per line.
TEST_F(ZeroFillTest, RollOutWritesOneSamplePerLine)
{
    ZeroFillGradient r = fresh(lobe(10, 0.25));
    r.timeToPad = 2e-5;
    r.rollOut = 1;
    orv::zeroFillGradient(r);
    ASSERT_EQ(0, r.error);
    const Grd g = decodeGrd(grd(r.name));
    // With rollOut set, none of the 15 samples is folded into a repeat count; each line has count
    // 1.
    EXPECT_EQ(std::vector<long>(15, 1), g.counts);
}

TEST_F(ZeroFillTest, WriterFailureIsStoredAndThePaddedWaveformKept)
{
    // Without the shape library directory the write fails (code 15). The padded record, 10 + 2
    // samples for an 8e-6 pad, and its name are still kept.
    fs::remove_all(shapelib());
    ZeroFillGradient r = fresh(lobe(10, 0.25));
    r.timeToPad = 8e-6;
    orv::zeroFillGradient(r);
    EXPECT_EQ(15, r.error);
    EXPECT_EQ(12, r.numPoints);
    EXPECT_EQ("zeroFill_1", r.name);
}

// At display level 2 the padding prints nothing. The level-3 dump is what the golden file is
// compared against.
TEST_F(ZeroFillTest, GoldenDumpAtLevelThree)
{
    for (int level : {2, 3}) {
        orv::orvdisplay = level;
        ZeroFillGradient r = fresh(lobe(10, 0.25));
        r.timeToPad = 2e-5;
        r.location = orv::PAD_BOTH;
        orv::zeroFillGradient(r);
        ASSERT_EQ(0, r.error);
        if (level == 2) {
            EXPECT_EQ("", output().take());
        }
    }
    orv::test::expectGolden(fs::path(ORV_GOLDEN_DIR) / "zerofill_dump.txt", output().text());
}

// ---------------------------------------------------------------------------------------------
// Merge.

class MergeTest : public ZeroFillTest {
protected:
    // Writes a test input through writeToDisk and fails the test unless it returns 0.
    void write(const std::string& name, const std::vector<double>& samples,
               double resolution = 4e-6)
    {
        ASSERT_EQ(0, orv::writeToDisk(samples, static_cast<std::int32_t>(samples.size()), 0.0,
                                      resolution, 0, name));
    }
};

// A (40 samples, peak 1.0) and b (80 samples, peak −2.0) merge into 120 samples. The merged
// strength, 2.0, is the larger magnitude.
TEST_F(MergeTest, MergedFileDecodesBackToBothInputs)
{
    const std::vector<double> a = lobe(40, 1.0), b = lobe(80, -2.0);
    write("a", a);
    write("b", b);
    std::string out;
    EXPECT_EQ(120, orv::mergeGradient("a", "b", out));
    EXPECT_EQ("composite_grad_1", out);
    const Grd g = decodeGrd(grd(out));
    EXPECT_EQ(120, g.points);
    EXPECT_NEAR(4e-6, g.resolution, kRounding);
    EXPECT_NEAR(2.0, g.strength, orv::test::kStrengthDigits * 2.0);
    ASSERT_EQ(120u, g.samples.size());
    for (std::size_t i = 0; i < 120; ++i) {
        const double original = i < 40 ? a[i] : b[i - 40];
        EXPECT_NEAR(original, g.samples[i], orv::test::dacStep(g.strength)) << i;
    }
    // The first file's DAC values are halved, the second's kept.
    const Grd gb = decodeGrd(grd("b"));
    const Grd first = decodeGrd(grd("a"));
    for (std::size_t i = 0; i < first.values.size(); ++i)
        EXPECT_LE(std::labs(first.values[i] / 2 - g.values[i]), 1) << i;
    for (std::size_t i = 0; i < gb.values.size(); ++i)
        EXPECT_EQ(gb.values[i], g.values[first.values.size() + i]) << i;
    // The output path is registered in gradList exactly once.
    EXPECT_EQ(1, std::count(orv::gradList.entries.begin(), orv::gradList.entries.end(),
                            grd(out).string()));
}

// The same input merged twice gives two numbered files. A non-empty output string is used as the
// name prefix, with the counter appended.
TEST_F(MergeTest, MergingAFileWithItselfNumbersTheOutputs)
{
    write("a", lobe(60, 1.5));
    std::string out;
    EXPECT_EQ(120, orv::mergeGradient("a", "a", out));
    EXPECT_EQ("composite_grad_1", out);
    std::string second;
    EXPECT_EQ(120, orv::mergeGradient("a", "a", second));
    EXPECT_EQ("composite_grad_2", second);
    const Grd g = decodeGrd(grd(second));
    EXPECT_NEAR(1.5, g.strength, orv::test::kStrengthDigits * 1.5);
    std::string named = "joined_";
    EXPECT_EQ(120, orv::mergeGradient("a", "a", named));
    EXPECT_EQ("joined_1", named);
}

// Each data line holds a DAC value and a repeat count; 2 + 1 matches POINTS 3.
const char* const kGood =
    "#\n# NAME:       x\n# POINTS:     3\n# RESOLUTION: 4.0e-06\n# STRENGTH:   "
    "1.0\n#:\n32767\t2\n0\t1\n";

// An input left at nullptr is not written at all. outputLeft marks the one case whose output file
// exists after the failure.
struct MergeFailure {
    const char* what;
    const char* file1;          // contents of x.GRD (nullptr: not written)
    const char* file2 = kGood;  // contents of y.GRD
    const char* name1 = "x";
    Err error;
    bool outputLeft = false;  // the output file exists afterwards
};

// Stands for a file whose data token is longer than any host buffer (built in the test).
const char* const kLongTokenFile = "<long token>";

// clang-format off
const MergeFailure kMergeFailures[] = {
    {.what = "first input missing", .file1 = nullptr, .error = Err::InputFile1Missing},
    {.what = "second input missing", .file1 = kGood, .file2 = nullptr,
     .error = Err::InputFile2Missing},
    {.what = "resolutions differ", .file1 = kGood,
     .file2 = "#\n# NAME: y\n# POINTS: 3\n# RESOLUTION: 8.0e-06\n# STRENGTH: 1.0\n#:\n1\t3\n",
     .error = Err::InvalidResolution},
    {.what = "both strengths zero",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 0\n#:\n0\t1\n",
     .file2 = "#\n# NAME: y\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 0.0\n#:\n0\t1\n",
     .error = Err::InvalidInput},
    {.what = "rescaled value beyond the DAC range",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n40000\t1\n",
     .error = Err::DacOverflow},
    {.what = "counts do not add up",
     .file1 = "#\n# NAME: x\n# POINTS: 9\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n100\t2\n",
     .error = Err::PointsMismatch, .outputLeft = true},
    {.what = "over-long data token", .file1 = kLongTokenFile, .error = Err::PointsMismatch},
    // Every repeat count is a positive whole number and the total fits 32 bits, checked before
    // anything is written.
    {.what = "count with trailing letters",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n100\t1abc\n",
     .error = Err::PointsMismatch},
    {.what = "count zero",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n100\t0\n",
     .error = Err::PointsMismatch},
    {.what = "count negative",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n100\t-2\n1\t3\n",
     .error = Err::PointsMismatch},
    {.what = "count with a sign",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n1\t+1\n",
     .error = Err::PointsMismatch},
    {.what = "counts that would overflow a 64-bit sum",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n"
              "1\t9223372036854775807\n1\t9223372036854775807\n",
     .error = Err::PointsMismatch},
    {.what = "total beyond 32 bits over both files",
     .file1 = "#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n1\t2147483000\n"
              "1\t647\n",
     .error = Err::PointsMismatch},
    {.what = "name with a directory", .file1 = kGood, .name1 = "../x", .error = Err::InvalidInput},
};
// clang-format on

TEST_F(MergeTest, FailuresReturnZeroWithTheirCodes)
{
    // A 300-digit value token with a valid count; it stands in for kLongTokenFile.
    const std::string longToken =
        std::string("#\n# NAME: x\n# POINTS: 1\n# RESOLUTION: 4e-6\n# STRENGTH: 1.0\n#:\n") +
        std::string(300, '7') + "\t1\n";
    orv::orvabort = 1;
    for (const MergeFailure& c : kMergeFailures) {
        // The library is emptied for each case, so only this case's files are counted below.
        fs::remove_all(shapelib());
        fs::create_directories(shapelib());
        const char* file1 = c.file1 == kLongTokenFile ? longToken.c_str() : c.file1;
        if (file1) orv::test::writeFile(grd("x"), file1);
        if (c.file2) orv::test::writeFile(grd("y"), c.file2);
        output().clear();
        std::string out;
        EXPECT_EQ(0, orv::mergeGradient(c.name1, "y", out)) << c.what;
        // Exactly one code is reported for each failure, the case's own.
        EXPECT_EQ(std::vector<int>{orv::code(c.error)}, orv::test::reportedCodes(output().text()))
            << c.what << "\n"
            << output().text();
        EXPECT_EQ(c.outputLeft, fs::exists(grd("composite_grad_1"))) << c.what;
        // Nothing half-written is left beside it.
        int files = 0;
        for (const auto& entry : fs::directory_iterator(shapelib())) {
            (void)entry;
            ++files;
        }
        // The input files written, plus the output where outputLeft is set; any other entry means
        // a leftover file.
        EXPECT_EQ((file1 ? 1 : 0) + (c.file2 ? 1 : 0) + (c.outputLeft ? 1 : 0), files) << c.what;
    }
}

// A merge input that is not a regular file is missing: a FIFO in the user's shapelib would block
// the merge, a directory holds no shape.
TEST_F(MergeTest, InputsMustBeRegularFiles)
{
    // The merge is asked to use a FIFO and a directory as inputs, in either position.
    orv::orvabort = 1;
    orv::test::writeFile(grd("good"), kGood);
    ASSERT_EQ(::mkfifo(grd("fifo").c_str(), 0600), 0);
    fs::create_directories(grd("dir"));
    const struct {
        const char *name1, *name2;
        Err error;
    } cases[] = {
        {"fifo", "good", Err::InputFile1Missing},
        {"good", "fifo", Err::InputFile2Missing},
        {"dir", "good", Err::InputFile1Missing},
        {"good", "dir", Err::InputFile2Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name1) + " + " + c.name2);
        output().clear();
        std::string out;
        EXPECT_EQ(0, orv::mergeGradient(c.name1, c.name2, out));
        EXPECT_EQ(std::vector<int>{orv::code(c.error)}, orv::test::reportedCodes(output().text()));
        EXPECT_FALSE(fs::exists(grd("composite_grad_1")));
    }
}

}  // namespace
