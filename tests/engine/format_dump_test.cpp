/*
 * Tests the text formatting and dump layer: the engineering-notation formatter with its
 * out-of-range text and warnings, the lookups that turn calculation flags, pad locations, ramp
 * functions and shapes into words, and the dumps of generic records, primitive segments and
 * gradient headers. Dump output is checked in two ways. expectLayout enforces the column rule on
 * every line. Whole texts are compared against golden files under ORV_GOLDEN_DIR. Display level
 * orvdisplay decides whether a calculation or a header read prints anything at all.
 */
#include <cmath>
#include <limits>
#include <string>

#include "base/state.h"
#include "engine/dump.h"
#include "engine/format.h"
#include "engine/generic.h"
#include "engine/primitive.h"
#include "engine/shapefile.h"
#include "host/standin.h"
#include "support/support.h"

namespace {

using orv::test::OrvTest;

// Adds nothing to OrvTest; the formatter tests only need the base fixture's captured output and
// host log.
class Format : public OrvTest {};

TEST_F(Format, EngineeringNotationTable)
{
    struct Case {
        double value;
        const char* text;
    };
    // The exponent is always a multiple of three, so the mantissa takes one to three integer
    // digits. Values below 1e-12, such as 1e-13, print as plain zero, and NaN pads to eight
    // characters.
    const Case cases[] = {
        {0.0, "0.00000000"},
        {-0.0, "0.00000000"},
        {1e-13, "0.00000000"},
        {4e-6, "4.00000000e-06"},
        {1e-7, "100.000000e-09"},
        {0.5, "500.000000e-03"},
        {123.456, "123.456000e+00"},
        {-0.00123, "-1.23000000e-03"},
        {123456.789, "123.456789e+03"},
        {7.25e13, "72.5000000e+12"},
        {-5e-10, "500.000000e-12"},
        {-1e-9, "1.00000000e-09"},
        {-1.0000001e-9, "-1.00000010e-09"},
        {9.9999999995, "10.0000000e+00"},
        // A mantissa that rounds up to the next decade keeps its decade's digits and exponent.
        {9.999999998, "10.00000000e+00"},
        {999.9999999, "1000.000000e+00"},
        {999.9999999995, "1.00000000e+03"},
        {0.9999999995, "1.00000000e+00"},
        {0.9999999989, "999.999999e-03"},
        {9.999e-7, "0.99990000e-06"},
        {9.99e-6, "9.99000000e-06"},
        {9.5e-9, "9.50000000e-09"},
        {1e-8, "10.0000000e-09"},
        {1e14, "100.000000e+12"},
        {9.99e14, "999.000000e+12"},
        {1.5e-12, "1.50000000e-12"},
        {2.5e-11, "25.0000000e-12"},
        {40000.0, "40.0000000e+03"},
        {-2.5e6, "-2.50000000e+06"},
        {3.3e9, "3.30000000e+09"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN     "},
    };
    // Streaming the value names the failing row, since the text alone may not identify it.
    for (const Case& c : cases)
        EXPECT_EQ(orv::doubleToScientificString(c.value), c.text) << c.value;
    // Mantissas in their own decade have nine significant digits in ten characters.
    EXPECT_EQ(orv::doubleToScientificString(3.14159265358979).size(), 14u);
}

TEST_F(Format, OutOfRangeTextAndOneWarningPerValue)
{
    host::clearLog();
    const std::string expected =
        "ERROR: Input number out of range - FUNCTION INTENDED FOR INTERNAL ORV USE ONLY !\n";
    // Pins the out-of-range text at 81 characters, apart from the literal it is compared with.
    EXPECT_EQ(expected.size(), 81u);
    EXPECT_EQ(orv::doubleToScientificString(1e15), expected);
    EXPECT_EQ(orv::doubleToScientificString(-INFINITY), expected);
    // Each out-of-range call logs its own warn_message, and negative infinity is reported as GTE
    // 1e+15 too, so two calls give exactly two warnings.
    int warnings = 0;
    for (const auto& e : host::callLog())
        if (e.call == "warn_message") {
            ++warnings;
            EXPECT_NE(
                e.text.find("WARNING: Function <doubleToScientificString> detected a value GTE "
                            "1e+15 --> out of range!"),
                std::string::npos);
        }
    EXPECT_EQ(warnings, 2);
}

TEST_F(Format, EnumerationTexts)
{
    EXPECT_EQ(orv::getCalcFlagString(0), "Moment from duration &\n\t\t\tamplitude");
    EXPECT_EQ(orv::getCalcFlagString(5), "Amplitude from moment,\n\t\t\tduration & ramp time");
    EXPECT_EQ(orv::getCalcFlagString(7),
              "Shortest duration &\n\t\t\tamplitude from moment &\n\t\t\tramp time");
    // Flags past 7 and below 0 both fall back to UNKNOWN.
    for (int bad : {8, -1}) EXPECT_EQ(orv::getCalcFlagString(bad), "UNKNOWN");
    EXPECT_EQ(orv::getTrueFalseString(-1), "True");
    EXPECT_EQ(orv::getTrueFalseString(0), "False");
    const char* pads[] = {"Back", "Front", "Both", "UNKNOWN"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(orv::getPadLocation(i), pads[i]);
    EXPECT_EQ(orv::getPadLocation(-1), "UNKNOWN");
    // Only indices 0, 2 and 5 name a ramp function; the gaps and index 6 read UNKNOWN.
    const char* functions[] = {"Linear",  "UNKNOWN", "Sine",   "UNKNOWN",
                               "UNKNOWN", "Gauss",   "UNKNOWN"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(orv::getFunction(i), functions[i]);
    const char* shapes[] = {"UNKNOWN", "Trapezoid", "Sine",       "Ramp",
                            "Plateau", "Gauss",     "Triangular", "UNKNOWN"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(orv::getGenericShape(i), shapes[i]);
    // The buffer overload replaces the old contents rather than appending to them.
    std::string buf = "old";
    orv::getGenericShape(3, buf);
    EXPECT_EQ(buf, "Ramp");
}

// Fixes the system limits so every dump and calculation in these tests runs against the same gmax
// and rise time.
class Dump : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        host::gmax = 4.0;
        host::trise = 1e-4;
    }
};

// Every banner and rule is 52 characters; every "Label:<tabs>value" line reaches column 24.
void expectLayout(const std::string& text)
{
    // Rule lines must be exactly 52 characters. Lines that are empty, start with a tab
    // (continuations) or have no colon are skipped.
    for (const std::string& line : orv::test::splitLines(text)) {
        if (!line.empty() && line[0] == '-') {
            EXPECT_EQ(line.size(), 52u) << line;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (line.empty() || line[0] == '\t' || colon == std::string::npos) continue;
        std::size_t col = colon + 1;
        std::size_t i = col;
        // Each tab advances to the next multiple of 8. For "Duration:" the colon sits at index 8,
        // so col starts at 9, the first tab moves it to 16 and the second to 24.
        while (i < line.size() && line[i] == '\t') {
            col = (col / 8 + 1) * 8;
            ++i;
        }
        EXPECT_EQ(col, 24u) << line;
    }
}

TEST_F(Dump, FreshGenericRecord)
{
    orv::GenericGradient g;
    orv::initGeneric(g);
    orv::displayGeneric(g);
    const std::string text = output().take();
    expectLayout(text);
    // rfind at position 0 is a prefix test: the dump must open with the banner.
    EXPECT_EQ(text.rfind("\n------------------- GENERIC ------------------------\n", 0), 0u);
    EXPECT_NE(text.find("Calculation Flag:\tMoment from duration &\n\t\t\tamplitude\n"),
              std::string::npos);
    EXPECT_NE(text.find("Resolution:\t\t4.00000000e-06\t[s]\n"), std::string::npos);
    // Ends in four rules in a row: the last shape's, its segment's, the contents' and the outer
    // one.
    const std::string rule = std::string(orv::kDumpRule) + "\n";
    // The last four rules follow a newline, and the check below proves the fifth line from the end
    // is not a rule, so there are exactly four.
    EXPECT_EQ(text.substr(text.size() - 4 * rule.size() - 1), "\n" + rule + rule + rule + rule);
    EXPECT_NE(text.substr(text.size() - 5 * rule.size() - 1, rule.size()), rule);
    orv::test::expectGolden(std::string(ORV_GOLDEN_DIR) + "/generic_fresh.txt", text);
}

TEST_F(Dump, PrimitiveShapesAndSelectors)
{
    orv::PrimitiveGradient s;
    orv::initPrimitive(s);
    std::string all;
    for (int f : {orv::FUNCTION_LINEAR, orv::FUNCTION_SINE, orv::FUNCTION_GAUSS}) {
        s.shape.function = f;
        // The Gaussian runs over -4.8..4.8; linear and sine run over 0..pi, the sine's End X
        // carrying [rad].
        s.shape.startX = f == orv::FUNCTION_GAUSS ? -4.8 : 0.0;
        s.shape.endX = f == orv::FUNCTION_GAUSS ? 4.8 : 3.141592653589793;
        orv::displayPrimitive(s);
    }
    // 2e15 is at or above the formatter's 1e15 limit, so the error text, which ends in its own
    // newline, takes the value's place before the unit.
    s.duration = 2e15;  // out of range: the error text ends the line early
    orv::displayGenericPrimitive(s, 3);
    const std::string text = output().take();
    expectLayout(text);
    EXPECT_NE(text.find("Start X:\t\t0.00000000\t[IGNORED]\n"), std::string::npos);
    EXPECT_NE(text.find("End X:\t\t\t3.14159265\t[rad]\n"), std::string::npos);
    EXPECT_NE(text.find("End X:\t\t\t4.80000000\nPower factor:\t\t1.0\t\n"), std::string::npos);
    EXPECT_NE(text.find("ORV USE ONLY !\n\t[s]\n"), std::string::npos);
    orv::test::expectGolden(std::string(ORV_GOLDEN_DIR) + "/primitive_shapes.txt", text);
}

TEST_F(Dump, GradientHeaderAtLevelThreeAfterReading)
{
    orv::test::TempDirs dirs;
    // Level 3 makes readGradientHeader dump what it read, in fixed six-decimal notation rather
    // than engineering notation.
    orv::orvdisplay = 3;
    const auto path = dirs.user() / "shapelib" / "hdr.GRD";
    orv::test::writeFile(path, "# NAME: hdr\n# POINTS: 3\n# RESOLUTION: 4e-6\n# STRENGTH: 0.5\n");
    orv::FilePtr f(std::fopen(path.c_str(), "r"));
    orv::GradientHeader h;
    orv::initGradientHeader(h);
    orv::readGradientHeader(h, f.get());
    const std::string text = output().take();
    EXPECT_EQ(text,
              "\n----------------- GRADIENT HEADER ------------------\n"
              "Name:\t\t\thdr\n"
              "Points:\t\t\t3\t[Pts]\n"
              "Resolution:\t\t0.000004\t[s]\n"
              "Strength:\t\t0.500000\t[G/cm]\n"
              "Error:\t\t\t0\n" +
                  std::string(orv::kDumpRule) + "\n");
}

TEST_F(Dump, SegmentDumpAtLevelThreeOnly)
{
    orv::PrimitiveGradient s;
    orv::initPrimitive(s);
    s.endAmp = 0.4;
    s.numPoints = 4;
    s.duration = 16e-6;
    // At level 2 a segment calculation prints nothing.
    orv::orvdisplay = 2;
    orv::calcPrimitive(s);
    EXPECT_EQ(output().take(), "");
    orv::orvdisplay = 3;
    orv::calcPrimitive(s);
    const std::string text = output().take();
    EXPECT_NE(text.find("PRIMITIVE"), std::string::npos);
    // A linear ramp from 0 to 0.4 G/cm over 16 us has m0 = 0.4 / 2 * 16e-6 = 3.2e-6 and m1 = 0.4 *
    // (16e-6)^2 / 3 = 34.1333e-12.
    EXPECT_NE(text.find("Moment 0th:\t\t3.20000000e-06\t[G/cm * s]\n"), std::string::npos);
    EXPECT_NE(text.find("Moment 1st:\t\t34.1333333e-12\t[G/cm * s^2]\n"), std::string::npos);
}

TEST_F(Dump, SharedHelpersFollowTheTabRule)
{
    orv::dumpSection("Crusher 1", true);
    orv::dumpFixed("   Amplitude:", 1.25);
    orv::dumpSci("Duration:", 1e-3, "[s]");
    orv::dumpCount("Number of Points:", 250);
    // A label whose colon already reaches column 24 still gets one tab before its value.
    orv::dumpText("A label of exactly 23ch:", "x");
    EXPECT_EQ(output().take(),
              "\n---- Crusher 1 ----\n"
              "   Amplitude:\t\t1.25000000\t[G/cm]\n"
              "Duration:\t\t1.00000000e-03\t[s]\n"
              "Number of Points:\t250\n"
              "A label of exactly 23ch:\tx\n");
    // Tabs pad the label to column 24. "Name:" (5 characters) needs three tabs, to 8, 16 and 24;
    // "Number of Points:" (17 characters) needs one.
    EXPECT_EQ(orv::dumpLabel("Name:"), "Name:\t\t\t");
    EXPECT_EQ(orv::dumpLabel("Duration:"), "Duration:\t\t");
    EXPECT_EQ(orv::dumpLabel("Number of Points:"), "Number of Points:\t");
}

}  // namespace
