// The synthesis frame: settings array, rounding, sample operations and generated shape files.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "rf_fixture.h"

namespace orv::test {
namespace {

class RfSynthTest : public RfTest {};

// A record in its constructed state whose settings array is "<stem>pars".
RfPulse constructed(const char* stem)
{
    RfPulse rf;
    initRf(rf);
    rf.stem = stem;
    return rf;
}

TEST_F(RfSynthTest, RoundingGivesWholeSamplesOnTheSpacingGrid)
{
    struct Case {
        double resolutionUs, duration;
        int points;
        double spacingUs;
    };
    const Case cases[] = {
        {.resolutionUs = 1.3, .duration = 1e-3, .points = 714, .spacingUs = 1.4},
        {.resolutionUs = 0.5, .duration = 1e-3, .points = 1667, .spacingUs = 0.6},
        {.resolutionUs = 0.1, .duration = 1e-3, .points = 2500, .spacingUs = 0.4},
        {.resolutionUs = 0.3, .duration = 1e-3, .points = 2500, .spacingUs = 0.4},
        {.resolutionUs = 0, .duration = 1e-3, .points = 2500, .spacingUs = 0.4},
        {.resolutionUs = -5, .duration = 1e-3, .points = 2500, .spacingUs = 0.4},
        {.resolutionUs = 0.4, .duration = 1e-3, .points = 2500, .spacingUs = 0.4},
        {.resolutionUs = 10, .duration = 2.6e-3, .points = 260, .spacingUs = 10},
        {.resolutionUs = 2.0, .duration = 3e-6, .points = 2, .spacingUs = 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolutionUs);
        RfPulse rf;
        rf.resolution = c.resolutionUs;
        rf.rfDuration = c.duration;
        ASSERT_EQ(roundparsRf(rf), 0);
        EXPECT_EQ(rf.numPoints, c.points);
        EXPECT_NEAR(rf.resolution, c.spacingUs * 1e-6, kExact);
        // The spacing is a whole number of 0.2 µs steps, at least two of them.
        const double steps = rf.resolution / 0.2e-6;
        EXPECT_NEAR(steps, std::round(steps), kIdentity);
        EXPECT_GE(steps, 2 - 1e-9);
        EXPECT_NEAR(rf.rfDuration, rf.numPoints * rf.resolution, kExact);
    }
    RfPulse rf;
    rf.resolution = 1.4;
    rf.rfDuration = 1e-3;
    ASSERT_EQ(roundparsRf(rf), 0);
    EXPECT_NEAR(rf.rfDuration, 999.6e-6, kRounding);

    RfPulse four;
    four.resolution = 1.4;
    four.rfDuration = 1e-3;
    ASSERT_EQ(roundpars4Rf(four), 0);
    EXPECT_EQ(four.numPoints, 716);
    EXPECT_NEAR(four.rfDuration, 1.0024e-3, kRounding);
}

TEST_F(RfSynthTest, RoundingRefusesCountsTheFrameCannotUse)
{
    orvabort = 1;
    struct Case {
        double resolutionUs, duration;
        int minPoints;
        Err error = Err::None;
        bool four = false;  // roundpars4Rf
    };
    const double inf = std::numeric_limits<double>::infinity();
    // clang-format off
    const Case cases[] = {
        {.resolutionUs = 1, .duration = 0, .minPoints = 1, .error = Err::InvalidRfDuration},
        {.resolutionUs = 1, .duration = -1e-3, .minPoints = 1, .error = Err::InvalidRfDuration},
        {.resolutionUs = 1, .duration = static_cast<double>(NAN), .minPoints = 1,
         .error = Err::InvalidRfDuration},
        {.resolutionUs = 10, .duration = 4e-6, .minPoints = 1, .error = Err::InvalidRfDuration},
        {.resolutionUs = 1, .duration = inf, .minPoints = 1, .error = Err::InvalidRfDuration},
        {.resolutionUs = 1, .duration = 10, .minPoints = 1, .error = Err::InvalidPointCount},
        {.resolutionUs = 1, .duration = 5e-6, .minPoints = 8, .error = Err::InvalidPointCount},
        {.resolutionUs = 0.4, .duration = 1e-3, .minPoints = 1},
        {.resolutionUs = 1e300, .duration = 1e-3, .minPoints = 1, .error = Err::InvalidRfDuration},
        {.resolutionUs = 1, .duration = 3e-6, .minPoints = 8, .error = Err::InvalidPointCount,
         .four = true},
        {.resolutionUs = 1, .duration = 1e-6, .minPoints = 4, .error = Err::InvalidRfDuration,
         .four = true},
        {.resolutionUs = 1, .duration = 10, .minPoints = 4, .error = Err::InvalidPointCount,
         .four = true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resolutionUs << " " << c.duration);
        RfPulse rf;
        rf.resolution = c.resolutionUs;
        rf.rfDuration = c.duration;
        const int status = c.four ? roundpars4Rf(rf, c.minPoints) : roundparsRf(rf, c.minPoints);
        EXPECT_EQ(status, code(c.error));
        EXPECT_EQ(rf.error, code(c.error));
        if (c.error != Err::None) {
            EXPECT_EQ(rf.numPoints, 0);
        }
    }
}

TEST_F(RfSynthTest, SettingsArrayIsReadAndSentBack)
{
    struct Case {
        std::vector<double> values;
        double bandwidth, cutoff;
        int lobes;
    };
    // Fields the array does not deliver keep what the record held (lobes 7, cutoff 3).
    // clang-format off
    const Case cases[] = {
        {.values = {1.3}, .bandwidth = 0, .cutoff = 3, .lobes = 7},
        {.values = {1.3, 2500}, .bandwidth = 2500, .cutoff = 3, .lobes = 7},
        {.values = {1.3, 2500, 2.5}, .bandwidth = 2500, .cutoff = 3, .lobes = 3},
        {.values = {1.3, 2500, -4, 1.5}, .bandwidth = 2500, .cutoff = 1.5, .lobes = 0},
        {.values = {1.3, 2500, 1e300, 1.5}, .bandwidth = 2500, .cutoff = 1.5, .lobes = kRfMaxLobes},
        {.values = {1.3, 2500, 2.49, 1.5, 4, 800, 9, 9}, .bandwidth = 2500, .cutoff = 1.5,
         .lobes = 2},
        // only 20 values fit
        {.values = std::vector<double>(25, 1.3), .bandwidth = 1.3, .cutoff = 1.3, .lobes = 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        host::setParameter("pfsatpars", c.values);
        RfPulse rf = constructed("pfsat");
        rf.lobes = 7;
        rf.cutoff = 3;
        ASSERT_EQ(getparsRf(rf), 0);
        EXPECT_EQ(rf.numPars, std::min(20, static_cast<int>(c.values.size())));
        EXPECT_EQ(rf.resolution, 1.3);
        EXPECT_EQ(rf.bandwidth, c.bandwidth);
        EXPECT_EQ(rf.cutoff, c.cutoff);
        EXPECT_EQ(rf.lobes, c.lobes);
    }
    // Missing array: no error, resolution 0.
    RfPulse rf = constructed("none");
    rf.resolution = 5;
    EXPECT_EQ(getparsRf(rf), 0);
    EXPECT_EQ(rf.numPars, 0);
    EXPECT_EQ(rf.resolution, 0);

    rf.stem = "pfsat";
    rf.resolution = 1.4e-6;
    rf.bandwidth = 1234.5;
    rf.lobes = 3;
    rf.cutoff = 1;
    rf.hsMu = 4.5;
    rf.hsBeta = 800;
    host::clearLog();
    EXPECT_EQ(putparsRf(rf), 0);
    const std::vector<std::string> expected = {
        "pfsatpars[1] = 1.400000\n", "pfsatpars[2] = 1234.500000\n", "pfsatpars[3] = 3\n",
        "pfsatpars[4] = 1.000000\n", "pfsatpars[5] = 4.500000\n",    "pfsatpars[6] = 800.000000\n",
    };
    std::vector<std::string> sent = host::commands();
    for (std::string& line : sent)
        if (line.empty() || line.back() != '\n') line += '\n';
    EXPECT_EQ(sent, expected);
}

TEST_F(RfSynthTest, BadSettingsAreRefused)
{
    orvabort = 1;
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::vector<double>& values :
         {std::vector<double>{static_cast<double>(NAN)}, std::vector<double>{1.0, inf},
          std::vector<double>{1, 2, 3, -inf}}) {
        host::setParameter("ppars", values);
        RfPulse rf = constructed("p");
        rf.lobes = 5;
        EXPECT_EQ(getparsRf(rf), 4);
        EXPECT_EQ(rf.lobes, 5);
        EXPECT_EQ(rf.bandwidth, 0);
    }
    // Nothing that is not finite is sent back, and a stem that is no name sends nothing.
    RfPulse rf = constructed("p");
    rf.hsBeta = NAN;
    host::clearLog();
    EXPECT_EQ(putparsRf(rf), 4);
    rf.hsBeta = 0;
    rf.stem = "p'\nshell";
    EXPECT_EQ(putparsRf(rf), 4);
    EXPECT_TRUE(host::commands().empty());
}

TEST_F(RfSynthTest, SampleOperations)
{
    RfPulse rf;
    rf.numPoints = 2;
    rf.amplitude = {-2, 1};
    ASSERT_EQ(scaleampRf(rf), 0);
    EXPECT_EQ(rf.amplitude, (std::vector<double>{-1023, 511.5}));

    rf.numPoints = 3;
    rf.amplitude = {0.01, 0.5, 1};
    ASSERT_EQ(rmcutoffRf(rf), 0);
    EXPECT_DOUBLE_EQ(rf.amplitude[0], 0);
    EXPECT_NEAR(rf.amplitude[1], 0.49 / 0.99, kExact);
    EXPECT_DOUBLE_EQ(rf.amplitude[2], 1);

    rf.numPoints = 3;
    rf.amplitude = {-511.5, 0, 3};
    rf.phase = {0, 10, 20};
    absampRf(rf);
    EXPECT_EQ(rf.amplitude, (std::vector<double>{511.5, 0, 3}));
    EXPECT_EQ(rf.phase, (std::vector<double>{180, 10, 20}));

    // The integral is the mean amplitude: a hard pulse gives its level, a triangle half of it.
    rf.numPoints = 4;
    rf.resolution = 1e-6;
    rf.rfDuration = 4e-6;
    rf.amplitude = {1, 1, 1, 1};
    ASSERT_EQ(calcintRf(rf), 0);
    EXPECT_DOUBLE_EQ(rf.header.integral, 1);
    rf.amplitude = {0.25, 0.75, 0.75, 0.25};
    ASSERT_EQ(calcintRf(rf), 0);
    EXPECT_DOUBLE_EQ(rf.header.integral, 0.5);
}

TEST_F(RfSynthTest, DegenerateSamplesAreRefused)
{
    orvabort = 1;
    RfPulse rf;
    rf.numPoints = 3;
    rf.amplitude = {0, 0, 0};
    EXPECT_EQ(scaleampRf(rf), 31);
    EXPECT_EQ(rf.amplitude, (std::vector<double>{0, 0, 0}));
    rf.amplitude = {0.5, -0.5, 0.5};
    EXPECT_EQ(rmcutoffRf(rf), 31);
    EXPECT_EQ(rf.amplitude, (std::vector<double>{0.5, -0.5, 0.5}));
    rf.amplitude = {1, static_cast<double>(NAN), 2};
    EXPECT_EQ(scaleampRf(rf), 31);
    EXPECT_EQ(rmcutoffRf(rf), 31);
    EXPECT_EQ(rf.amplitude[2], 2);
    rf.amplitude = {0.5, -0.5, 0.5};
    rf.numPoints = 1;
    EXPECT_EQ(rmcutoffRf(rf), 36);
    rf.numPoints = 3;
    rf.rfDuration = 0;
    EXPECT_EQ(calcintRf(rf), 47);
    for (double v : rf.amplitude) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(RfSynthTest, NamesOfGeneratedShapes)
{
    orvabort = 1;
    RfPulse rf;
    rf.pulseName = "ORVgauss";
    rf.stem = "pfsat";
    ASSERT_EQ(setshapeRf(rf), 0);
    EXPECT_EQ(rf.shapeFile, "ORVgauss_pfsat");
    for (const std::string& stem : {std::string("a/b"), std::string(".."), std::string(250, 's')}) {
        rf.stem = stem;
        rf.shapeFile = "kept";
        EXPECT_EQ(setshapeRf(rf), 24);
        EXPECT_EQ(rf.shapeFile, "kept");
    }
    // Names that only resemble a generator's select none.
    for (const char* name : {"orvgauss", "ORVgauss ", "hs", "HS-afp", "Mao"}) {
        RfPulse other;
        other.pulseName = name;
        other.generatorType = 5;
        genRf(other);
        EXPECT_EQ(other.generatorType, RF_FROM_FILE);
        EXPECT_EQ(other.pulseName, name);
    }
}

// A hand-built sinc pulse of four samples.
RfPulse handBuiltPulse()
{
    RfPulse rf;
    initRf(rf);
    rf.generatorType = RF_SINC;
    rf.pulseName = "ORVsinc";
    rf.stem = "pss";
    rf.shapeFile = "ORVsinc_pss";
    rf.rfDuration = 4.8e-6;
    rf.resolution = 1.2e-6;
    rf.flip = 90;
    rf.bandwidth = 833333.33333;
    rf.lobes = 3;
    rf.header.type = "selective";
    rf.header.modulation = "amplitude";
    rf.header.exciteWidth = 4.0000049;
    rf.header.invertWidth = 2.43215;
    rf.header.integral = 0.123456;
    rf.header.rfFraction = 0.5;
    rf.header.version = 7;  // the file always says KDQv1.3
    rf.numPoints = 4;
    rf.amplitude = {0, 511.5, 1023, 12.25};
    rf.phase = {0, 180, 0, 180};
    return rf;
}

TEST_F(RfSynthTest, WrittenShapeMatchesGoldenAndReadsBack)
{
    const RfPulse rf = handBuiltPulse();
    writeRf(rf);
    const auto path = userShapes() / "ORVsinc_pss.RF";
    std::string text = readFile(path);
    // The first line names the (temporary) full path; the golden holds a fixed one.
    const std::string first = "# " + path.string() + "\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "ORVsinc_pss.RF",
                 "# <userdir>/shapelib/ORVsinc_pss.RF\n" + text.substr(first.size()));
    EXPECT_EQ(output().text(), "");  // no echo with orvdisplay 0
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(userShapes())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);

    RfPulse back;
    initRf(back);
    back.pulseName = "ORVsinc_pss";
    readRfPulse(back);
    EXPECT_EQ(back.error, 0);
    EXPECT_EQ(back.header.version, 0);
    EXPECT_EQ(back.header.type, "selective");
    EXPECT_EQ(back.header.modulation, "amplitude");
    EXPECT_DOUBLE_EQ(back.header.exciteWidth, 4.0000);
    EXPECT_DOUBLE_EQ(back.header.invertWidth, 2.4322);
    EXPECT_DOUBLE_EQ(back.header.integral, 0.1235);
    EXPECT_DOUBLE_EQ(back.header.rfFraction, 0.5);
    // The host plays it in whole ticks per step.
    EXPECT_DOUBLE_EQ(host::gen_shapelistpw("ORVsinc_pss", 4.8e-6, 1), 4.8e-6);
    EXPECT_DOUBLE_EQ(host::gen_shapelistpw("ORVsinc_pss", 4.85e-6, 1), 4.8e-6);
}

// The file records the path it was written to in the path's own bytes; what is shown to people
// (the echo, the failure message) escapes them.
TEST_F(RfSynthTest, FirstLineHoldsThePathsOwnBytes)
{
    const std::filesystem::path user = dirs().root() / "us\xc3\xa9r";
    const std::string shown = (dirs().root() / "us\\xc3\\xa9r").string();
    std::filesystem::create_directories(user / "shapelib");
    host::setDirectories(user.string(), dirs().system().string());
    orvdisplay = 1;
    writeRf(handBuiltPulse());
    const std::string path = (user / "shapelib" / "ORVsinc_pss.RF").string();
    EXPECT_EQ(splitLines(readFile(path)).at(0), "# " + path);
    EXPECT_NE(output().text().find("\n " + shown + "/shapelib/ORVsinc_pss.RF\n"), std::string::npos)
        << output().text();
    EXPECT_EQ(output().text().find(path), std::string::npos);

    std::filesystem::remove_all(user / "shapelib");
    host::clearLog();
    EXPECT_EQ(abortMessage([&] { writeRf(handBuiltPulse()); }),
              "ERROR: Unable to access " + shown + "/shapelib/ORVsinc_pss.RF\n");
    // The reason is said before the run's text, which has none.
    EXPECT_EQ(hostCalls("warn_message"),
              std::vector<std::string>{"warn_message: Warning: " + shown +
                                       "/shapelib/ORVsinc_pss.RF could not be written: No such "
                                       "file or directory\n"});
}

TEST_F(RfSynthTest, EchoOnDisplay)
{
    orvdisplay = 1;
    RfPulse rf = handBuiltPulse();
    rf.generatorType = RF_HS;
    rf.cutoff = 1;
    rf.hsBeta = 800;
    rf.hsMu = 4.5;
    writeRf(rf);
    const std::string path = (userShapes() / "ORVsinc_pss.RF").string();
    std::string echo = output().text();
    const std::size_t at = echo.find(path);
    ASSERT_NE(at, std::string::npos);
    echo.replace(at, path.size(), "<userdir>/shapelib/ORVsinc_pss.RF");
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "echo_hs.txt", echo);
    const auto lines = splitLines(readFile(path));
    EXPECT_EQ(lines.size(), 21u + 4u);  // three settings lines
}

// Replaces the one occurrence of `from` in `text` by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The settings lines of each generator type, in the file and in the echo (a generator without a
// row here fails EveryGeneratorHasItsRows).
struct SettingsCase {
    const char* what;
    std::int32_t type;
    const char* settings;  // the file's lines; the echo's are these without their '#'
};
constexpr const char* kHsSettings =
    "#   Cutoff = 1.000 %\n#   HS beta = 800.000 rad/s\n#   HS mu = 4.500\n";
constexpr SettingsCase kSettingsCases[] = {
    {"sinc", RF_SINC, "#   Lobes = 3\n"},
    {"mao", RF_MAO, "#   Lobes = 3\n"},
    {"gauss", RF_GAUSS, "#   Cutoff = 1.000 %\n"},
    {"HS", RF_HS, kHsSettings},
    {"HS-AFP", RF_HS_AFP, kHsSettings},
    {"HT-AHP", RF_HT_AHP, ""},
    {"HT-BIR4", RF_HT_BIR4, ""},
    {"from a file", RF_FROM_FILE, ""},
};

// The file and the echo are the golden ones with the settings lines of their own type in place
// of the sinc's and the hyperbolic secant's.
TEST_F(RfSynthTest, SettingsLinesOfEveryGeneratorType)
{
    const std::filesystem::path golden = ORV_GOLDEN_DIR;
    const std::string goldenFile = readFile(golden / "ORVsinc_pss.RF");
    const std::string goldenEcho = readFile(golden / "echo_hs.txt");
    const std::string path = (userShapes() / "ORVsinc_pss.RF").string();
    orvdisplay = 1;
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.what);
        RfPulse rf = handBuiltPulse();
        rf.generatorType = c.type;
        rf.cutoff = 1;
        rf.hsBeta = 800;
        rf.hsMu = 4.5;
        output().clear();
        writeRf(rf);
        std::string echoSettings;
        for (const std::string& line : splitLines(c.settings))
            echoSettings += line.substr(1) + "\n";
        EXPECT_EQ(replaced(output().text(), path, "<userdir>/shapelib/ORVsinc_pss.RF"),
                  replaced(goldenEcho,
                           "   Cutoff = 1.000 %\n   HS beta = 800.000 rad/s\n"
                           "   HS mu = 4.500\n",
                           echoSettings));
        EXPECT_EQ(
            replaced(readFile(path), "# " + path + "\n", "# <userdir>/shapelib/ORVsinc_pss.RF\n"),
            replaced(goldenFile, "#   Lobes = 3\n", c.settings));
    }
}

TEST_F(RfSynthTest, FailedWritesLeaveNothingBehind)
{
    // A sample that is not finite: the run ends before a file exists.
    RfPulse rf = handBuiltPulse();
    rf.amplitude[2] = NAN;
    const std::string message = abortMessage([&] { writeRf(rf); });
    EXPECT_NE(message.find("amplitude of sample 3 is not a finite number"), std::string::npos)
        << message;
    EXPECT_TRUE(std::filesystem::is_empty(userShapes()));

    // No shape library: the library's own message.
    std::filesystem::remove_all(userShapes());
    rf = handBuiltPulse();
    EXPECT_EQ(abortMessage([&] { writeRf(rf); }),
              "ERROR: Unable to access " + (userShapes() / "ORVsinc_pss.RF").string() + "\n");

    // An existing good file is replaced only by a complete one.
    std::filesystem::create_directories(userShapes());
    writeFile(userShapes() / "ORVsinc_pss.RF", "old\n");
    rf.phase[0] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(writeRf(rf), host::RunAborted);
    EXPECT_EQ(readFile(userShapes() / "ORVsinc_pss.RF"), "old\n");
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// Every generator name with the type it leaves and a flip it is played at (a generator without a
// row here fails EveryGeneratorHasItsRows).
struct DispatchCase {
    const char* name;
    std::int32_t type;
    double flip;
};
constexpr DispatchCase kDispatchCases[] = {
    {"HS-AFP", RF_HS_AFP, 180},  {"HS", RF_HS, 180},         {"HT-AHP", RF_HT_AHP, 90},
    {"mao", RF_MAO, 180},        {"ORVgauss", RF_GAUSS, 90}, {"ORVsinc", RF_SINC, 90},
    {"HT-BIR4", RF_HT_BIR4, 90},
};

// The library's own list of its generators against the rows above: a generator added without
// them is a generator no test synthesises, reads back or writes the settings lines of; a row
// without a generator tests nothing.
TEST_F(RfSynthTest, EveryGeneratorHasItsRows)
{
    for (const RfGenerator& g : rfGenerators()) {
        SCOPED_TRACE(g.name);
        const auto dispatch =
            std::find_if(std::begin(kDispatchCases), std::end(kDispatchCases),
                         [&](const DispatchCase& c) { return std::string(c.name) == g.name; });
        ASSERT_NE(dispatch, std::end(kDispatchCases)) << "no row in kDispatchCases";
        EXPECT_EQ(dispatch->type, g.type);
        EXPECT_TRUE(std::any_of(std::begin(kSettingsCases), std::end(kSettingsCases),
                                [&](const SettingsCase& c) { return c.type == g.type; }))
            << "no row in kSettingsCases";
    }
    EXPECT_EQ(std::size(kDispatchCases), rfGenerators().size());
    // The settings rows: one per generator type and the file shape's.
    EXPECT_EQ(std::size(kSettingsCases), rfGenerators().size() + 1);
}

// Every generator name reaches its generator through shape_rf, and what it leaves is a shape
// file the reader and the calibration accept.
TEST_F(RfSynthTest, GeneratorNamesDispatchAndTheirFilesReadBack)
{
    for (const DispatchCase& c : kDispatchCases) {
        SCOPED_TRACE(c.name);
        host::setParameter("ptestpars", std::vector<double>{4.0});
        host::clearLog();
        RfPulse rf;
        shape_rf(rf, "ptest", c.name, 4e-3, c.flip, 0, 0);
        EXPECT_EQ(rf.error, 0);
        EXPECT_EQ(rf.generatorType, c.type);
        EXPECT_EQ(rf.pulseName, std::string(c.name) + "_ptest");
        EXPECT_TRUE(rf.amplitude.empty() && rf.phase.empty() && rf.frequency.empty());
        EXPECT_NEAR(rf.rfDuration, rf.numPoints * rf.resolution, kExact);
        int settingsLines = 0;
        for (const std::string& line : host::commands())
            if (line.rfind("ptestpars[", 0) == 0) ++settingsLines;
        EXPECT_EQ(settingsLines, 6);
        const auto lines = splitLines(readFile(userShapes() / (rf.pulseName + ".RF")));
        int samples = 0;
        for (const std::string& line : lines)
            if (!line.empty() && line[0] != '#') ++samples;
        EXPECT_EQ(samples, rf.numPoints);

        RfPulse back;
        initRf(back);
        back.pulseName = rf.pulseName;
        readRfPulse(back);
        EXPECT_EQ(back.error, 0);
        EXPECT_EQ(back.header.version, 0);
        EXPECT_EQ(back.header.type, rf.header.type);
        EXPECT_NEAR(back.header.integral, rf.header.integral, kFourDecimals);
    }
}

}  // namespace
}  // namespace orv::test
