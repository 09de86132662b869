// Texts and values of flow compensation that a change could break unseen: the reporting names
// in the display and timing builds, the readout twin's file name, the path as part of what files
// a waveform, and how far each twin's search goes.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "grad_fixture.h"

namespace orv::test {
namespace {

class FlowcompTextsTest : public GradTest {
protected:
    // A pair of the given twin, calculated for the moments a slice or a readout hands over (the
    // slice's first moment about its end); with `searchRamp` above 0 by the search.
    static FlowcompGradient calculated(bool sliceTwin, double m0, double m1, double searchRamp = 0,
                                       std::int32_t writeToDisk = 0)
    {
        FlowcompGradient fc;
        if (sliceTwin)
            initSliceFlowcomp(fc);
        else
            initReadoutFlowcomp(fc);
        fc.writeToDiskFlag = writeToDisk;
        if (searchRamp > 0) {
            fc.calcFlag = SHORTEST_DURATION_FROM_MOMENT_RAMP;
            fc.lobe1Tramp = searchRamp;
        }
        if (sliceTwin) {
            SliceSelectGradient s;
            initSliceSelect(s);
            s.m0ref = m0;
            s.m1ref = m1;
            calcSliceFlowcomp(fc, s);
        } else {
            ReadoutGradient ro;
            initReadout(ro);
            ro.m0def = m0;
            ro.m1def = m1;
            calcReadoutFlowcomp(fc, ro);
        }
        return fc;
    }
};

// A refused request is reported under the calculation's name as the running build calls it.
TEST_F(FlowcompTextsTest, ReportsNameTheCalculationOfTheRunningBuild)
{
    struct Row {
        Build build;
        const char* slice;
        const char* readout;
    };
    const Row rows[] = {{Build::Display, "x_calcSliceFlowcomp", "x_calcReadoutFlowcomp"},
                        {Build::Timing, "t_calcSliceFlowcomp", "t_calcReadoutFlowcomp"}};
    for (const Row& r : rows) {
        BuildScope scope(r.build);
        // The slice twin with a calc flag it does not solve; the readout twin with nothing to
        // cancel.
        FlowcompGradient slice;
        initSliceFlowcomp(slice);
        slice.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
        SliceSelectGradient s;
        initSliceSelect(s);
        calcSliceFlowcomp(slice, s);
        const FlowcompGradient readout = calculated(false, 0.0, 0.0);
        const std::string text = output().take();
        EXPECT_EQ(reportedCodes(text),
                  (std::vector<int>{code(Err::InvalidCalcFlag), code(Err::NoFlowcompSolution)}));
        const std::size_t first = text.find(std::string("Function:  ") + r.slice + "\n");
        const std::size_t second = text.find(std::string("Function:  ") + r.readout + "\n");
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_NE(second, std::string::npos) << text;
        EXPECT_LT(first, second);
    }
}

// The readout twin's shape file is numbered under its own stem.
TEST_F(FlowcompTextsTest, ReadoutTwinFileName)
{
    const FlowcompGradient fc = calculated(false, 6e-4, 5e-7, 0, 1);
    ASSERT_EQ(fc.error, 0) << output().text();
    EXPECT_EQ(fc.name, "flowcomp_readout_1");
    EXPECT_TRUE(std::filesystem::is_regular_file(shapelib() / "flowcomp_readout_1.GRD"));
}

// The same moments, limit, raster and ramp time by the closed form and by the search are two
// requests: the second is filed under a number of its own, not taken for the first.
TEST_F(FlowcompTextsTest, ThePathIsPartOfWhatFilesAWaveform)
{
    const FlowcompGradient closed = calculated(true, 5e-4, -1e-6, 0, 1);
    ASSERT_EQ(closed.error, 0) << output().text();
    const FlowcompGradient searched = calculated(true, 5e-4, -1e-6, 200e-6, 1);
    ASSERT_EQ(searched.error, 0) << output().text();
    EXPECT_EQ(closed.lobe1Tramp, searched.lobe1Tramp);
    EXPECT_EQ(closed.name, "flowcomp_slice_1");
    EXPECT_EQ(searched.name, "flowcomp_slice_2");
    EXPECT_NE(readFile(shapelib() / "flowcomp_slice_1.GRD"),
              readFile(shapelib() / "flowcomp_slice_2.GRD"));
}

// The search gives lobe 1 k times the moment to cancel and lobe 2 the rest, k falling by 0.01
// from 1.2 (slice twin) or 1.5 (readout twin) while the gap comes out negative, down to 1.01:
// twenty attempts and fifty. The factor found is read back from lobe 2's own moment.
TEST_F(FlowcompTextsTest, HowFarEachTwinsSearchGoes)
{
    struct Row {
        const char* what;
        bool slice;
        double m1;
        double k;  // 0: no solution
    };
    // clang-format off
    const Row rows[] = {
        {.what = "slice, the first factor", .slice = true, .m1 = -1e-6, .k = 1.20},
        {.what = "slice, the twentieth", .slice = true, .m1 = 1.925e-7, .k = 1.01},
        {.what = "slice, beyond", .slice = true, .m1 = 1.975e-7, .k = 0},
        {.what = "readout, the first factor", .slice = false, .m1 = 0.0, .k = 1.50},
        {.what = "readout, the fiftieth", .slice = false, .m1 = -1.95e-7, .k = 1.01},
        {.what = "readout, beyond", .slice = false, .m1 = -1e-6, .k = 0},
    };
    // clang-format on
    const double m0 = 5e-4;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const FlowcompGradient fc = calculated(r.slice, m0, r.m1, 400e-6);
        if (r.k == 0) {
            EXPECT_EQ(fc.error, code(Err::NoFlowcompSolution));
            continue;
        }
        ASSERT_EQ(fc.error, 0) << output().text();
        EXPECT_NEAR(1.0 + std::fabs(fc.lobe2.m0) / m0, r.k, kIdentity);
    }
}

}  // namespace
}  // namespace orv::test
