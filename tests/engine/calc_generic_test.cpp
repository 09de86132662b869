// The generic gradient calculation: request tests and their order, signature and shape files,
// what a calculation leaves in the record, and the dump.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "calc_fixture.h"
#include "engine/shapefile.h"

namespace {

using namespace orv;
using orv::test::kExact;
using orv::test::kIdentity;
using orv::test::kRes;
// A lobe's moment of order 1e-4 G·s/cm, equal but for its last bits.
constexpr double kMoment = 1e-16;
using orv::test::kRounding;
namespace fs = std::filesystem;

class CalcGeneric : public orv::test::GenericCalcTest {
protected:
    static int registrySize()
    {
        int n = 0;
        for (const WrittenShapeNode* p = gradWListP; p; p = p->next) ++n;
        return n;
    }
    fs::path shapeFile(const std::string& name) const
    {
        return dirs_->user() / "shapelib" / (name + ".GRD");
    }
    // A trapezoid of 1 G/cm over 1 ms written as a shape file.
    static GenericGradient written(std::int32_t shape = SHAPE_TRAPEZOID, std::int32_t flag = 0)
    {
        GenericGradient g = request(shape, flag, 1.0, 1e-3, 0.0);
        g.writeToDiskFlag = 1;
        return g;
    }
    void SetUp() override
    {
        GenericCalcTest::SetUp();
        dirs_ = std::make_unique<orv::test::TempDirs>();
    }
    void TearDown() override
    {
        dirs_.reset();
        GenericCalcTest::TearDown();
    }
    std::unique_ptr<orv::test::TempDirs> dirs_;
};

// One table of bad requests; each breaks several tests and must fail with the code of the test
// that comes first, reported once, by the function that made the test.
TEST_F(CalcGeneric, RequestTestsInTheirOrder)
{
    struct Case {
        const char* what;
        Err code;
        const char* function = "calcGeneric";  // that reports it
        std::function<void(GenericGradient&)> bad;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "negative start before everything", .code = Err::NegativePolarity,
         .bad = [](GenericGradient& g) { g.startAmp = -0.1; g.amp = 5; g.resolution = 0; }},
        {.what = "amplitude above maxGrad before maxGrad above gmax", .code = Err::GradientTooLarge,
         .bad = [](GenericGradient& g) { g.amp = 5; g.maxGrad = 4.5; }},
        {.what = "maxGrad above gmax before the resolution", .code = Err::InvalidMaxGrad,
         .bad = [](GenericGradient& g) { g.maxGrad = 4.5; g.resolution = 0; }},
        {.what = "maxGrad 0 with flag 3", .code = Err::InvalidMaxGrad,
         .bad = [](GenericGradient& g) {
             g.calcFlag = 3; g.m0 = 1e-4; g.maxGrad = 0; g.resolution = 0;
         }},
        {.what = "maxGrad 0 with flag 7", .code = Err::InvalidMaxGrad,
         .bad = [](GenericGradient& g) {
             g.calcFlag = 7; g.m0 = 1e-4; g.amp = 0; g.maxGrad = 0; g.tramp = 0;
         }},
        {.what = "zero resolution before a negative duration", .code = Err::InvalidResolution,
         .bad = [](GenericGradient& g) { g.resolution = 0; g.duration = -1e-3; }},
        {.what = "negative resolution", .code = Err::InvalidResolution,
         .bad = [](GenericGradient& g) { g.resolution = -4e-6; }},
        {.what = "negative duration before the ramp time test", .code = Err::InvalidDuration,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_SINE; g.calcFlag = 4; g.tramp = 1e-4; g.duration = -1e-3;
         }},
        {.what = "sine flag 5, ramp time not half the duration", .code = Err::Inconsistent,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_SINE; g.calcFlag = 5; g.duration = 2e-3; g.tramp = 8e-4; g.m0 = 1e-4;
             g.slewRate = -1;
         }},
        {.what = "ramp flag 4, ramp time not the duration", .code = Err::Inconsistent,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_RAMP; g.calcFlag = 4; g.tramp = 5e-4; g.fov = 1;
         }},
        {.what = "negative slew rate before the unused fields", .code = Err::SlewRate,
         .bad = [](GenericGradient& g) { g.slewRate = -1; g.fov = 10; }},
        {.what = "sine flag 3 with slew rate 0", .code = Err::SlewRate,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_SINE; g.calcFlag = 3; g.m0 = 1e-4; g.slewRate = 0; g.steps = 1;
         }},
        {.what = "ramp flag 2 with slew rate 0", .code = Err::SlewRate,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_RAMP; g.calcFlag = 2; g.m0 = 1e-4; g.slewRate = 0; g.fov = 1;
         }},
        {.what = "triangle flag 3 with slew rate 0", .code = Err::SlewRate,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_TRIANGULAR; g.calcFlag = 3; g.m0 = 1e-4; g.slewRate = 0;
         }},
        {.what = "plateau flag 3 with slew rate 0", .code = Err::SlewRate,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_PLATEAU; g.calcFlag = 3; g.m0 = 1e-4; g.slewRate = 0;
         }},
        {.what = "gaussian flag 2 with slew rate 0: no division, its own refusal",
         .code = Err::InvalidCalcFlag, .function = "genericGauss",
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_GAUSS; g.calcFlag = 2; g.m0 = 1e-4; g.slewRate = 0;
         }},
        {.what = "unknown shape with flag 3 and slew rate 0", .code = Err::InvalidShape,
         .bad = [](GenericGradient& g) {
             g.shape = 7; g.calcFlag = 3; g.m0 = 1e-4; g.slewRate = 0;
         }},
        {.what = "a populated field of view", .code = Err::GenericUnusedField,
         .bad = [](GenericGradient& g) { g.fov = 10; g.duration = 0; }},
        {.what = "phase-encode steps", .code = Err::GenericUnusedField,
         .bad = [](GenericGradient& g) { g.steps = 1; }},
        {.what = "a moment to balance", .code = Err::GenericUnusedField,
         .bad = [](GenericGradient& g) { g.balancingM0 = 1e-4; }},
        {.what = "no duration before the shape", .code = Err::InvalidInput,
         .bad = [](GenericGradient& g) { g.duration = 0; g.shape = 7; }},
        {.what = "ramp time 0 before the moment", .code = Err::InvalidRampTime,
         .bad = [](GenericGradient& g) { g.calcFlag = 6; g.tramp = 0; g.m0 = 0; }},
        {.what = "moment 0 where it is given", .code = Err::InvalidInput,
         .bad = [](GenericGradient& g) { g.calcFlag = 1; g.m0 = 0; g.shape = 7; }},
        {.what = "amplitude 0 with a moment", .code = Err::InvalidInput,
         .bad = [](GenericGradient& g) { g.calcFlag = 2; g.amp = 0; g.m0 = 1e-4; }},
        {.what = "amplitude and moment of opposite sign", .code = Err::InvalidInput,
         .bad = [](GenericGradient& g) {
             g.polarity = 1; g.calcFlag = 2; g.amp = -1; g.m0 = 1e-4;
         }},
        {.what = "unknown shape before an unknown flag", .code = Err::InvalidShape,
         .bad = [](GenericGradient& g) { g.shape = 7; g.calcFlag = 9; }},
        {.what = "unknown flag of a trapezoid", .code = Err::InvalidCalcFlag,
         .bad = [](GenericGradient& g) { g.calcFlag = 9; }},
        {.what = "unknown flag of a half-sine", .code = Err::InvalidCalcFlag,
         .function = "genericSine",
         .bad = [](GenericGradient& g) { g.shape = SHAPE_SINE; g.calcFlag = -1; }},
        {.what = "triangle whose half duration is off the raster", .code = Err::TriangleGranularity,
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_TRIANGULAR; g.calcFlag = 1; g.duration = 51 * kRes; g.m0 = 1e-4;
         }},
        {.what = "unsupported ramp function", .code = Err::UnsupportedRamp,
         .function = "momentFromDurationAmplitude",
         .bad = [](GenericGradient& g) { g.rampUp.shape.function = FUNCTION_GAUSS; }},
        {.what = "gaussian lobe from a moment", .code = Err::InvalidCalcFlag,
         .function = "genericGauss",
         .bad = [](GenericGradient& g) { g.shape = SHAPE_GAUSS; g.calcFlag = 1; g.m0 = 1e-4; }},
        {.what = "half-sine steeper than the system", .code = Err::SlewRate,
         .function = "calcPrimitive",
         .bad = [](GenericGradient& g) { g.shape = SHAPE_SINE; g.amp = 4; g.duration = 200e-6; }},
        {.what = "negative ramp time: the ramp segment refuses it", .code = Err::InvalidDuration,
         .function = "calcPrimitive",
         .bad = [](GenericGradient& g) { g.calcFlag = 7; g.tramp = -100e-6; g.m0 = 2e-3; }},
        {.what = "shortest ramp of a ramp that holds no moment", .code = Err::NoSolution,
         .function = "genericRamp",
         .bad = [](GenericGradient& g) {
             g.shape = SHAPE_RAMP; g.polarity = 1; g.calcFlag = 3; g.maxGrad = 1; g.startAmp = -1;
             g.m0 = 1e-4;
         }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        output().clear();
        GenericGradient g = written();
        c.bad(g);
        const std::string name = g.name;
        calcGeneric(g);
        EXPECT_EQ(g.error, code(c.code));
        EXPECT_EQ(reportedCodes(), std::vector<int>{code(c.code)});
        EXPECT_NE(output().text().find(std::string("Function:  ") + c.function + "\n"),
                  std::string::npos);
        EXPECT_EQ(g.name, name);
        EXPECT_TRUE(g.dataPoints.empty());
        EXPECT_EQ(orverror, 1);
    }
    EXPECT_EQ(registrySize(), 0);
    EXPECT_TRUE(fs::is_empty(dirs_->user() / "shapelib"));

    // The trapezoid of the same request as the off-raster triangle is calculated.
    GenericGradient trapezoid = request(SHAPE_TRAPEZOID, 1, 0.0, 51 * kRes, 1e-4);
    calcGeneric(trapezoid);
    EXPECT_EQ(trapezoid.error, 0);
    GenericGradient sine = request(SHAPE_SINE, 5, 0.0, 2e-3, 1e-4, 1e-3);
    calcGeneric(sine);
    EXPECT_EQ(sine.error, 0);
}

// The record is not cleared on entry: a code left in it stops the calculation before sampling,
// without a new report.
TEST_F(CalcGeneric, EarlierCodeStopsUnreported)
{
    GenericGradient g = request(SHAPE_TRAPEZOID, 0, 1.0, 1e-3, 0.0);
    g.error = 13;
    calcGeneric(g);
    EXPECT_EQ(g.error, 13);
    EXPECT_TRUE(reportedCodes().empty());
    EXPECT_TRUE(g.dataPoints.empty());
}

// A segment's code belongs to its own sampling: one left by an earlier failed calculation must
// not stop a later one in which that segment is empty.
TEST_F(CalcGeneric, EarlierSegmentCodeDoesNotStopARecalculation)
{
    // Ramps of 101 us rounded to 104 us leave a plateau of -4 us in 204 us: its segment refuses it.
    GenericGradient g = request(SHAPE_TRAPEZOID, 4, 1.0, 204e-6, 0.0, 101e-6);
    calcGeneric(g);
    ASSERT_EQ(g.error, 6);
    ASSERT_EQ(g.plateau.error, 6);
    ASSERT_EQ(reportedCodes(), std::vector<int>{6});

    output().clear();
    g.error = 0;
    g.duration = 200e-6;
    g.tramp = 100e-6;
    calcGeneric(g);  // a triangle now: the plateau segment is empty
    ASSERT_EQ(g.error, 0);
    EXPECT_TRUE(reportedCodes().empty());
    EXPECT_EQ(g.plateau.numPoints, 0);
    EXPECT_EQ(g.numPoints, 50);
    EXPECT_NEAR(area(g), 1.0 * 100e-6, kExact);
}

std::string printfSignature(std::initializer_list<std::pair<bool, double>> fields)
{
    std::string s;
    for (const auto& [isInt, v] : fields) {
        if (isInt)
            appendf(s, "%d ", static_cast<int>(v));
        else
            appendf(s, "%.17g ", v);
    }
    return s;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

TEST_F(CalcGeneric, SignatureToFullPrecision)
{
    GenericGradient g = request(SHAPE_TRAPEZOID, 0, 1.5, 1e-3, 0.0, 2e-4);
    EXPECT_EQ(genericSignature(g), printfSignature({{false, 1.5},
                                                    {false, 4.0},
                                                    {false, 4e-6},
                                                    {false, 1e-3},
                                                    {false, 20000.0},
                                                    {true, 0},
                                                    {false, 2e-4},
                                                    {false, 0.0},
                                                    {true, 1},
                                                    {true, 0},
                                                    {false, 0.0}}));
    g.rampUp.shape.function = FUNCTION_SINE;
    g.startAmp = 0.25;
    EXPECT_EQ(words(genericSignature(g))[9], "2");
    EXPECT_EQ(words(genericSignature(g))[10], "0.25");
    // The lobe shapes force their own function: a half-sine is a sine whatever rampUp held.
    GenericGradient sine = request(SHAPE_SINE, 0, 1.0, 1e-3, 0.0);
    EXPECT_EQ(words(genericSignature(sine))[9], "2");

    // The registered signature carries the duration as it is after rounding onto the raster, and
    // every real reads back to the exact double.
    GenericGradient r = written();
    r.duration = 1.0001e-3;
    r.m0 = 2.0000001e-4;
    calcGeneric(r);
    ASSERT_EQ(r.error, 0);
    ASSERT_NE(gradWListP, nullptr);
    const std::vector<std::string> w = words(gradWListP->signature);
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(std::strtod(w[3].c_str(), nullptr), 1.004e-3);
    EXPECT_EQ(std::strtod(w[3].c_str(), nullptr), r.duration);
    EXPECT_EQ(std::strtod(w[7].c_str(), nullptr), 2.0000001e-4);
    EXPECT_EQ(gradWListP->signature.back(), ' ');
}

// Identical requests share one file; a request that differs in any value that shapes the
// waveform, however little, gets its own.
TEST_F(CalcGeneric, OneFilePerDistinctWaveform)
{
    struct Variant {
        const char* what;
        std::function<void(GenericGradient&)> change;
    };
    const Variant variants[] = {
        {"amplitude in the seventh decimal", [](GenericGradient& g) { g.amp += 1e-7; }},
        {"duration one step longer", [](GenericGradient& g) { g.duration += kRes; }},
        {"the ramp time given",
         [](GenericGradient& g) {
             g.calcFlag = 4;
             g.tramp = 100e-6;
         }},
        {"sine ramps",
         [](GenericGradient& g) {
             g.rampUp.shape.function = FUNCTION_SINE;
             g.rampDown.shape.function = FUNCTION_SINE;
         }},
        {"a coarser raster", [](GenericGradient& g) { g.resolution = 8e-6; }},
        {"a triangle", [](GenericGradient& g) { g.shape = SHAPE_TRIANGULAR; }},
        {"a moment below the sixth decimal",
         [](GenericGradient& g) {
             g.calcFlag = 1;
             g.m0 = 2.004e-4;
         }},
        {"a moment in the eleventh decimal",
         [](GenericGradient& g) {
             g.calcFlag = 1;
             g.m0 = 2.0000001e-4;
         }},
        {"the moment itself",
         [](GenericGradient& g) {
             g.calcFlag = 1;
             g.m0 = 2e-4;
         }},
        {"a design slew rate",
         [](GenericGradient& g) {
             g.calcFlag = 1;
             g.m0 = 2e-4;
             g.slewRate = 19999.999;
         }},
        {"a ramp from 0.5",
         [](GenericGradient& g) {
             g.shape = SHAPE_RAMP;
             g.startAmp = 0.5;
         }},
        {"a ramp from 0.5000001",
         [](GenericGradient& g) {
             g.shape = SHAPE_RAMP;
             g.startAmp = 0.5000001;
         }},
    };
    GenericGradient base = written();
    calcGeneric(base);
    ASSERT_EQ(base.error, 0);
    EXPECT_EQ(base.name, "generic_1");
    ASSERT_TRUE(fs::exists(shapeFile("generic_1")));

    std::set<std::string> names{base.name};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        GenericGradient g = written();
        v.change(g);
        calcGeneric(g);
        ASSERT_EQ(g.error, 0);
        EXPECT_TRUE(names.insert(g.name).second) << g.name;
        EXPECT_TRUE(fs::exists(shapeFile(g.name)));
    }
    const int nodes = registrySize();
    EXPECT_EQ(nodes, 1 + static_cast<int>(std::size(variants)));

    // The same request again (another record of the same base name): the first file's name, and
    // nothing is written (the removed file stays removed).
    fs::remove(shapeFile("generic_1"));
    GenericGradient again = written();
    calcGeneric(again);
    ASSERT_EQ(again.error, 0);
    EXPECT_EQ(again.name, "generic_1");
    EXPECT_FALSE(fs::exists(shapeFile("generic_1")));
    EXPECT_EQ(registrySize(), nodes);
}

// A waveform whose file could not be written is written by the next identical request, under
// the same name; the one after that reuses it.
TEST_F(CalcGeneric, AFailedWriteIsRetriedByTheNextIdenticalRequest)
{
    fs::remove_all(dirs_->user() / "shapelib");
    GenericGradient first = written();
    calcGeneric(first);
    EXPECT_EQ(first.error, 15);
    EXPECT_EQ(first.name, "generic_1");

    fs::create_directories(dirs_->user() / "shapelib");
    GenericGradient second = written();
    calcGeneric(second);
    ASSERT_EQ(second.error, 0);
    EXPECT_EQ(second.name, "generic_1");
    ASSERT_TRUE(fs::exists(shapeFile("generic_1")));

    fs::remove(shapeFile("generic_1"));
    GenericGradient third = written();
    calcGeneric(third);
    ASSERT_EQ(third.error, 0);
    EXPECT_EQ(third.name, "generic_1");
    EXPECT_FALSE(fs::exists(shapeFile("generic_1")));  // known as written: not written again
    EXPECT_EQ(registrySize(), 1);
}

// A recalculated record registers under its current name, which already is a file name.
TEST_F(CalcGeneric, RecalculationGrowsTheNameWithinTheBuffer)
{
    GenericGradient g = written();
    calcGeneric(g);
    EXPECT_EQ(g.name, "generic_1");
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    EXPECT_EQ(g.name, "generic_11");
    EXPECT_TRUE(fs::exists(shapeFile("generic_11")));

    // A name with no room left for a number is refused with code 2, and the record keeps it.
    GenericGradient full = written();
    full.name = std::string(255, 'g');
    calcGeneric(full);
    EXPECT_EQ(full.error, 2);
    EXPECT_EQ(full.name, std::string(255, 'g'));
    EXPECT_NEAR(full.amp, 1.0, kRounding);
    EXPECT_EQ(registrySize(), 2);

    // 254 characters take the number 1 once; the next recalculation would need 256.
    GenericGradient longName = written();
    longName.name = std::string(254, 'h');
    calcGeneric(longName);
    EXPECT_EQ(longName.name.size(), 255u);
    EXPECT_EQ(longName.error, 15);  // its path no longer fits: the writer refuses it
    output().clear();
    longName.error = 0;
    calcGeneric(longName);
    EXPECT_EQ(longName.error, 2);
    EXPECT_EQ(reportedCodes(), std::vector<int>{2});
    EXPECT_EQ(longName.name.size(), 255u);
}

// Code 2's own text speaks of too many waveform names: a name that leaves no room for its number
// is named first, with the rule it breaks, and the text follows as ever; nothing is written.
TEST_F(CalcGeneric, ANameTooLongIsNamedBeforeItsCode)
{
    for (const std::size_t length : {std::size_t{255}, std::size_t{300}}) {
        SCOPED_TRACE(length);
        host::clearLog();
        output().clear();
        GenericGradient g = written();
        g.name = std::string(length, 'n');
        calcGeneric(g);
        EXPECT_EQ(g.error, code(Err::TooManyWaveformNames));
        EXPECT_EQ(host::messages(), std::vector<std::string>{
                                        "warn_message: Gradient shape name (with its number) '" +
                                        g.name + "' refused: a name longer than 255 characters"});
        EXPECT_EQ(reportedCodes(), std::vector<int>{code(Err::TooManyWaveformNames)});
        EXPECT_NE(output().text().find("Maximum number of waveform names exceeded.\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(dirs_->user() / "shapelib"));
}

// A record with rollOut set writes its file one sample per line.
TEST_F(CalcGeneric, RollOutWritesOneSamplePerLine)
{
    GenericGradient g = written();
    g.rollOut = 1;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    int lines = 0;
    for (const std::string& line : orv::test::splitLines(orv::test::readFile(shapeFile(g.name)))) {
        if (line.empty() || line[0] == '#') continue;
        ++lines;
        EXPECT_EQ(line.substr(line.find('\t')), "\t1") << line;
    }
    EXPECT_EQ(lines, g.numPoints);
    EXPECT_EQ(lines, 250);
}

TEST_F(CalcGeneric, NoFileWithoutTheFlag)
{
    GenericGradient g = request(SHAPE_TRAPEZOID, 0, 1.0, 1e-3, 0.0);
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    EXPECT_EQ(g.name, "generic_");
    EXPECT_EQ(registrySize(), 0);
    EXPECT_TRUE(fs::is_empty(dirs_->user() / "shapelib"));
}

// Magnitudes for polarity 0, signs for polarity 1, and the peak magnitude afterwards.
TEST_F(CalcGeneric, SignsAndPeakAmplitude)
{
    GenericGradient magnitudes = request(SHAPE_TRAPEZOID, 2, -2.0, 0.0, -1e-4);
    calcGeneric(magnitudes);
    ASSERT_EQ(magnitudes.error, 0);
    EXPECT_NEAR(magnitudes.m0, 1e-4, kMoment);
    for (double v : magnitudes.dataPoints) EXPECT_GE(v, 0.0);

    GenericGradient negative = request(SHAPE_TRAPEZOID, 2, -1.0, 0.0, -1e-4);
    negative.polarity = 1;
    calcGeneric(negative);
    ASSERT_EQ(negative.error, 0);
    EXPECT_NEAR(negative.m0, -1e-4, kMoment);
    EXPECT_NEAR(negative.amp, 1.0, kRounding);
    double lowest = 0.0;
    for (double v : negative.dataPoints) {
        EXPECT_LE(v, 0.0);
        lowest = std::fmin(lowest, v);
    }
    EXPECT_NEAR(lowest, -1.0, kRounding);

    GenericGradient ramp = request(SHAPE_RAMP, 0, 1.0, 1e-3, 0.0);
    ramp.startAmp = 2.0;
    calcGeneric(ramp);
    ASSERT_EQ(ramp.error, 0);
    EXPECT_NEAR(ramp.amp, 2.0, kRounding);
    EXPECT_NEAR(ramp.m0, 1.5e-3, kExact);  // (2 + 1) / 2 * 1 ms
    EXPECT_NEAR(ramp.slewRate, 1000.0, kIdentity);
}

// Moments of the samples: a symmetric lobe has its centroid at half its duration.
TEST_F(CalcGeneric, SymmetricLobesCentreAtHalfTheirDuration)
{
    struct Case {
        const char* what;
        GenericGradient g;
    };
    Case cases[] = {
        {"linear trapezoid", request(SHAPE_TRAPEZOID, 1, 0.0, 1e-3, 2e-3)},
        {"sine trapezoid", request(SHAPE_TRAPEZOID, 3, 0.0, 0.0, 2e-3, 0.0, FUNCTION_SINE)},
        {"triangle", request(SHAPE_TRIANGULAR, 3, 0.0, 0.0, 3e-4)},
        {"half-sine", request(SHAPE_SINE, 1, 0.0, 1e-3, 2e-4)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        calcGeneric(c.g);
        ASSERT_EQ(c.g.error, 0);
        EXPECT_NEAR(c.g.m1, c.g.m0 * c.g.duration / 2.0, kRounding * c.g.m0 * c.g.duration);
    }
}

// The dump of a calculated trapezoid and the shape file it wrote, byte for byte; the file also
// decodes back to the samples.
TEST_F(CalcGeneric, DumpAndShapeFileOfATrapezoid)
{
    GenericGradient g = written(SHAPE_TRAPEZOID, 1);
    g.m0 = 2e-4;
    g.duration = 400e-6;
    g.display = 1;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    orv::test::expectGolden(fs::path(ORV_GOLDEN_DIR) / "calc_trapezoid_dump.txt", output().text());
    const std::string file = orv::test::readFile(shapeFile(g.name));
    orv::test::expectGolden(fs::path(ORV_GOLDEN_DIR) / "calc_trapezoid.GRD", file);

    double strength = 0.0;
    long points = 0;
    std::vector<double> decoded;
    for (const std::string& line : orv::test::splitLines(file)) {
        if (line.rfind("# POINTS:", 0) == 0) points = std::stol(line.substr(9));
        if (line.rfind("# STRENGTH:", 0) == 0) strength = std::stod(line.substr(11));
        if (line.empty() || line[0] == '#') continue;
        long value = 0, count = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld\t%ld", &value, &count), 2);
        ASSERT_GE(count, 1);
        ASSERT_LE(count, 255);
        for (long k = 0; k < count; ++k) decoded.push_back(value * strength / 32767.0);
    }
    ASSERT_EQ(points, g.numPoints);
    ASSERT_EQ(decoded.size(), g.dataPoints.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        EXPECT_NEAR(decoded[i], g.dataPoints[i], orv::test::decodedSample(strength));

    // Display levels outside 1..3 print nothing.
    output().clear();
    GenericGradient quiet = request(SHAPE_TRAPEZOID, 0, 1.0, 1e-3, 0.0);
    quiet.display = 4;
    calcGeneric(quiet);
    EXPECT_EQ(quiet.error, 0);
    EXPECT_TRUE(output().text().empty());
}

// A failed calculation leaves the samples and the name of the previous one.
TEST_F(CalcGeneric, FailureKeepsThePreviousResult)
{
    GenericGradient g = written();
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    const std::vector<double> samples = g.dataPoints;
    g.calcFlag = 3;
    g.m0 = 1e-4;
    g.maxGrad = 0.0;
    calcGeneric(g);
    EXPECT_EQ(g.error, 37);
    EXPECT_EQ(g.dataPoints, samples);
    EXPECT_EQ(g.name, "generic_1");
}

// A failed request keeps what the steps before the failure changed, and nothing that is not a
// number: the duration on the raster, the magnitudes, the given ramp time in both ramps.
TEST_F(CalcGeneric, FailedRequestKeepsWhatItChanged)
{
    GenericGradient limit = request(SHAPE_TRAPEZOID, 0, -2.0, 1.0001e-3, -1e-4);
    limit.maxGrad = 4.5;
    calcGeneric(limit);
    EXPECT_EQ(limit.error, 37);
    EXPECT_NEAR(limit.duration, 1.004e-3, kExact);
    EXPECT_EQ(limit.amp, 2.0);
    EXPECT_EQ(limit.m0, 1e-4);

    GenericGradient ramps = request(SHAPE_TRAPEZOID, 6, 1.0, 0.0, 0.0, 1e-4);
    calcGeneric(ramps);
    EXPECT_EQ(ramps.error, 4);
    EXPECT_EQ(ramps.rampUp.duration, 1e-4);
    EXPECT_EQ(ramps.rampDown.duration, 1e-4);
    EXPECT_TRUE(ramps.dataPoints.empty());

    // A zero resolution puts the duration on no raster: it stays a number, and 17 is reported.
    for (double resolution : {0.0, -0.0, 1e-12}) {
        GenericGradient none = request(SHAPE_TRAPEZOID, 0, 1.0, 1e-3, 0.0);
        none.resolution = resolution;
        calcGeneric(none);
        EXPECT_EQ(none.error, 17) << resolution;
        EXPECT_TRUE(std::isfinite(none.duration)) << resolution;
        EXPECT_EQ(none.numPoints, 0);
        EXPECT_TRUE(none.dataPoints.empty());
    }
}

// A lobe of zero amplitude has ramps of no length: a zero waveform with finite slew rates.
TEST_F(CalcGeneric, ZeroAmplitudeTrapezoid)
{
    GenericGradient g = written();
    g.amp = 0.0;
    calcGeneric(g);
    ASSERT_EQ(g.error, 0);
    EXPECT_EQ(g.numPoints, 250);
    EXPECT_EQ(g.m0, 0.0);
    EXPECT_EQ(g.slewRate, 0.0);
    EXPECT_EQ(g.rampUp.slewRate, 0.0);
    const std::string file = orv::test::readFile(shapeFile(g.name));
    EXPECT_NE(file.find("# STRENGTH:   0.00000000e+00\n"), std::string::npos);
    EXPECT_NE(file.find("0\t250\n"), std::string::npos);
}

// Every lobe the solvers design at the slew limit gmax/trise passes the sampled check, on strong
// and weak systems alike, however its samples round; a sample one DAC step (1/32767 of the
// amplitude) higher, which makes its rise that much steeper, is refused.
TEST_F(CalcGeneric, LobesAtTheSlewLimitPassOnEverySystemAndADacStepSteeperFails)
{
    struct System {
        double gmax, trise;
    };
    // Rise times on the raster, so that the ramps run at the limit itself.
    const System systems[] = {{4, 200e-6}, {4, 20e-6},  {30, 1e-4},   {40, 1e-4},  {70, 1e-4},
                              {80, 1e-4},  {100, 1e-4}, {100, 20e-6}, {30, 500e-6}};
    for (const System& sys : systems) {
        host::gmax = sys.gmax;
        host::trise = sys.trise;
        const double limit = sys.gmax / sys.trise;
        const double ramp = granularity(sys.trise, kRes);
        for (const double plateau : {4e-3, 2e-2}) {
            const double duration = plateau + ramp;
            // As the diffusion lobe is designed: its plateau first, then longer by its ramp, and
            // recomputed as the simultaneous gradients do, from its sampled moment over its
            // effective duration with the ramp that moment needs at the limit.
            GenericGradient again = request(SHAPE_TRAPEZOID, 0, sys.gmax, plateau, 0);
            calcGeneric(again);
            again.duration += again.tramp;
            calcGeneric(again);
            again.calcFlag = AMPLITUDE_FROM_MOMENT_DURATION_RAMP;
            again.tramp = granularity(again.m0 / (again.duration - again.tramp) / limit, kRes);
            struct Design {
                const char* what;
                GenericGradient g;
            };
            Design designs[] = {
                {"amplitude and duration", request(SHAPE_TRAPEZOID, 0, sys.gmax, duration, 0)},
                {"moment, duration and ramp",
                 request(SHAPE_TRAPEZOID, 5, 0, duration + ramp, sys.gmax * duration, ramp)},
                {"shortest from the moment",
                 request(SHAPE_TRAPEZOID, 3, 0, 0, sys.gmax * duration)},
                {"recomputed from its moment", again},
            };
            for (Design& d : designs) {
                SCOPED_TRACE(std::string(d.what) + " at gmax " + asGiven(sys.gmax) + ", trise " +
                             asGiven(sys.trise) + ", plateau " + asGiven(plateau));
                calcGeneric(d.g);
                EXPECT_EQ(d.g.error, 0);
                if (d.g.error != 0) continue;
                const std::vector<double>& v = d.g.dataPoints;
                std::size_t steepest = 0;
                double rise = -INFINITY, previous = d.g.startAmp;
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (v[i] - previous > rise) {
                        rise = v[i] - previous;
                        steepest = i;
                    }
                    previous = v[i];
                }
                EXPECT_NEAR(rise / kRes, limit, 1e-6 * limit) << "designed at the limit";
                std::vector<double> steeper = v;
                steeper[steepest] += peak(d.g) / 32767;
                EXPECT_EQ(checkSlewRate(steeper, static_cast<std::int32_t>(steeper.size()),
                                        d.g.startAmp, kRes),
                          13);
            }
        }
    }
}

// Reports carry the running build's name of the function that found the fault.
TEST_F(CalcGeneric, ReportsNameTheFunctionOfTheRunningBuild)
{
    const BuildScope display(Build::Display);
    GenericGradient limit = request(SHAPE_TRAPEZOID, 3, 0.0, 0.0, 1e-4);
    limit.maxGrad = 0.0;
    calcGeneric(limit);
    EXPECT_NE(output().text().find("Function:  x_calcGeneric\n"), std::string::npos);
    output().clear();
    GenericGradient noRoot = request(SHAPE_TRAPEZOID, 1, 0.0, 200e-6, 1e-3);
    calcGeneric(noRoot);
    EXPECT_EQ(noRoot.error, 34);
    EXPECT_NE(output().text().find("Function:  x_amplitudeFromMomentDuration\n"),
              std::string::npos);
    output().clear();
    GenericGradient sine = request(SHAPE_SINE, 1, 0.0, 1e-4, 1e-3);
    calcGeneric(sine);
    EXPECT_EQ(sine.error, 1);
    EXPECT_NE(output().text().find("Function:  x_genericSine\n"), std::string::npos);
}

}  // namespace
