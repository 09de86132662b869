// Inputs that are not numbers: the blocks need no checks of their own, since the statement
// layer, the write-back and the shape-file writer end the run before such a value reaches a
// host parameter or a file; and counts are converted without undefined behaviour.
#include <cmath>
#include <limits>

#include "blocks_fixture.h"

namespace orv::test {
namespace {

using BadInputTest = BlockTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool anyShapeFile(const std::filesystem::path& dir)
{
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".GRD") return true;
    return false;
}

TEST_F(BadInputTest, NaNThicknessNeverReachesAHostParameterOrAFile)
{
    SliceSelectGradient g;
    init_slice(g, "ss", kNaN);
    RfPulse rf = pulse(2e-3);
    EXPECT_THROW(calc_slice(g, rf, 1, "gss"), host::RunAborted);
    EXPECT_EQ(reportedCodes(output()), std::vector<int>{code(Err::InvalidInput)});
    ASSERT_EQ(messages("abort_message").size(), 1u);
    EXPECT_NE(messages("abort_message")[0].find("'gss' is not a finite number"), std::string::npos)
        << messages("abort_message")[0];
    EXPECT_EQ(putCmdCount(), 0u);
    EXPECT_FALSE(anyShapeFile(shapelib()));
}

// The calculation refuses the lobe (its ramps have no duration on the raster); a write-back of
// the amplitude then ends the run, and without one the record's code is left for the error check.
TEST_F(BadInputTest, NaNAmplitudeNeverReachesAFileOrAHostParameter)
{
    for (std::int32_t writeToDisk : {1, 0}) {
        for (const char* name : {"gcrush", ""}) {
            SCOPED_TRACE(testing::Message() << writeToDisk << " '" << name << "'");
            restart();
            GenericGradient g;
            init_generic(g, "crush", kNaN, 1e-3);
            if (*name) {
                EXPECT_THROW(calc_generic(g, writeToDisk, name, ""), host::RunAborted);
                EXPECT_EQ(
                    messages("abort_message"),
                    std::vector<std::string>{
                        "ERROR: putarray: value 1 of parameter 'gcrush' is not a finite number\n"});
            } else {
                calc_generic(g, writeToDisk, name, "");
                EXPECT_TRUE(messages("abort_message").empty());
            }
            EXPECT_EQ(g.error, code(Err::Granularity));
            EXPECT_EQ(reportedCodes(output()), std::vector<int>{code(Err::Granularity)});
            EXPECT_EQ(putCmdCount(), 0u);
            EXPECT_FALSE(anyShapeFile(shapelib()));
        }
    }
}

TEST_F(BadInputTest, CountsThatAreNotNumbersOrOutOfRangeAreConvertedSafely)
{
    ReadoutGradient ro;
    GenericGradient pe;
    const struct {
        double value;
        std::int32_t count;
    } rows[] = {
        {kNaN, 0},
        {1e300, std::numeric_limits<std::int32_t>::max()},
        {-1e300, std::numeric_limits<std::int32_t>::min()},
        {-64.9, -64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        init_readout(ro, "ro", 25.6, 2 * r.value, 1e5);
        EXPECT_EQ(ro.numPointsFreq, r.count);
        init_phase(pe, "pe", 25.6, r.value);
        EXPECT_EQ(pe.steps, r.count);
    }
}

}  // namespace
}  // namespace orv::test
