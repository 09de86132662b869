// Texts at the edge of the 256-character buffers: 255 characters fit, 256 are refused, in the
// shape-file header, the calibration file and the generated shape's name.
#include <string>

#include "rf_fixture.h"

namespace orv::test {
namespace {

class RfTextLimitTest : public RfTest {};

// Builds a complete shape file: the comment, TYPE, MODULATION, both widths, INTEGRAL 0.23 and one
// sample line; only the lengths of the comment and the type vary between cases.
std::string header(const std::string& comment, const std::string& type)
{
    return "# " + comment + "\n# TYPE " + type +
           "\n# MODULATION amplitude\n# EXCITEWIDTH 4.1\n# INVERTWIDTH 2.6\n# INTEGRAL 0.23\n"
           " 0 1023 1\n";
}

TEST_F(RfTextLimitTest, HeaderTokens)
{
    orvabort = 1;
    // Cases of 255 and 256 characters for the comment line and for the TYPE token; 256 in either
    // gives RfHeaderIncomplete.
    struct Case {
        const char* what;
        std::size_t commentLength, typeLength;
        Err error = Err::None;
    };
    // clang-format off
    const Case cases[] = {
        {.what = "comment of 255", .commentLength = 255, .typeLength = 10},
        {.what = "comment of 256", .commentLength = 256, .typeLength = 10,
         .error = Err::RfHeaderIncomplete},
        {.what = "type of 255", .commentLength = 1, .typeLength = 255},
        {.what = "type of 256", .commentLength = 1, .typeLength = 256,
         .error = Err::RfHeaderIncomplete},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string type(c.typeLength, 't');
        writeFile(userShapes() / "edge.RF", header(std::string(c.commentLength, 'c'), type));
        RfPulse rf;
        initRf(rf);
        rf.pulseName = "edge";
        readRfPulse(rf);
        EXPECT_EQ(rf.error, code(c.error));
        // On refusal the record keeps initRf's empty type and zero integral instead of the file's
        // values.
        EXPECT_EQ(rf.header.type, c.error == Err::None ? type : "");
        EXPECT_EQ(rf.header.integral, c.error == Err::None ? 0.23 : 0.0);
    }
}

TEST_F(RfTextLimitTest, CalibrationTokensAndCoilNames)
{
    orvabort = 1;
    // The shape file is written once for all cases and only pulsecal changes, so each result
    // depends on the calibration text alone.
    writeFile(userShapes() / "p.RF", header("x", "nonselective"));
    struct Case {
        const char* what;
        std::string text, coil;
        Err error = Err::None;
        // A refused case expects powerCoarse to hold -16 instead of the computed 49.
        double coarse;
    };
    // Integral 0.23: u = 35.9588 + 20 log10(1 / 0.23) = 48.73 dB.
    const std::string coil255(255, 'k');
    // clang-format off
    const Case cases[] = {
        {.what = "token of 255 before the entry",
         .text = std::string(255, 'v') + " volume 25 90 48\n", .coil = "volume",
         .coarse = 49},
        {.what = "token of 256 before the entry",
         .text = std::string(256, 'v') + " volume 25 90 48\n", .coil = "volume",
         .error = Err::UnknownCalibrationCase, .coarse = -16},
        {.what = "coil name of 255", .text = coil255 + " 25 90 48\n", .coil = coil255,
         .coarse = 49},
        {.what = "coil name of 256", .text = std::string(256, 'k') + " 25 90 48\n",
         .coil = std::string(256, 'k'), .error = Err::NoCoilEntry, .coarse = -16},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 256-character token before the entry gives UnknownCalibrationCase and a 256-character
        // coil name gives NoCoilEntry; at 255 characters both find the entry.
        writeFile(dirs().user() / "pulsecal", c.text);
        RfPulse rf;
        initRf(rf);
        rf.pulseName = "p";
        rf.rfDuration = 100e-6;
        EXPECT_EQ(calcPower(rf, c.coil.c_str()), code(c.error));
        EXPECT_EQ(rf.powerCoarse, c.coarse);
    }
}

TEST_F(RfTextLimitTest, GeneratedShapeNames)
{
    orvabort = 1;
    // "<name>_<stem>.RF" must fit: a name and stem of 252 characters together with "_" do.
    for (const auto& [stemLength, error] : {std::pair{243, 0}, std::pair{244, 24}}) {
        SCOPED_TRACE(stemLength);
        RfPulse rf;
        rf.pulseName = "ORVgauss";  // 8 + 1 + stem
        rf.stem = std::string(stemLength, 's');
        EXPECT_EQ(setshapeRf(rf), error);
        // On refusal nothing is stored, so a fresh record's shapeFile stays empty.
        EXPECT_EQ(rf.shapeFile.size(), error == 0 ? 252u : 0u);
    }
}

}  // namespace
}  // namespace orv::test
