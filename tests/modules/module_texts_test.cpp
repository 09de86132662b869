// Texts and values of the preparation modules that a change could break unseen: the tag lobe
// too strong for gmax and the lobe whose file cannot be written, the tagging pulse record with
// its gates unrounded, the water-suppression delay record without pulses, and the inversion
// block and cycle that the inversion recovery works out.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "module_support.h"
#include "modules/invrec.h"
#include "modules/tagging.h"
#include "modules/watersup.h"

namespace orv::test {
namespace {

class ModuleTextsTest : public ModuleTest {
protected:
    void prepare() override {}
    // The display records of the statement stream since the last clearLog.
    static std::vector<std::string> displayRecords() { return hostCalls("ZEVprint"); }
};

// A gmax of 1 G/cm with a rise time of 13 us: the lobe between the 20 us sub-pulses of stripes
// 0.2 cm wide and 0.5 cm apart needs a little more.
TEST_F(ModuleTextsTest, TagLobeAboveGmaxEndsTheRun)
{
    setUpTagging();
    setParam("gmax", 1);
    setParam("trise", 1.3e-5);
    wtag = 0.2;
    dtag = 0.5;
    ptag = 0.005301;
    tagdir = 1;
    orvpower = 1;
    EXPECT_EQ(abortMessage(create_tag),
              "Tag gradient too large (1.00, max is 1.00), reduce pw, decrease dtag or increase "
              "wtag");
    EXPECT_GT(tag_grad.amp, 1.0);  // above gmax by less than the message shows
}

// A user shape library that is a plain file: the tag lobe's shape cannot be written.
TEST_F(ModuleTextsTest, TagLobeThatCannotBeWrittenEndsTheRun)
{
    setUpTagging();
    std::filesystem::remove_all(userDir() / "shapelib");
    writeFile(userDir() / "shapelib", "not a directory\n");
    EXPECT_EQ(abortMessage(create_tag),
              "Gradient library error tagging gradient --> see text window for more information. "
              "\n");
    EXPECT_EQ(tag_grad.error, code(Err::FileOpen));
    EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{code(Err::FileOpen)});
}

// The sub-pulses' gates reach the display record as they are, not rounded to single precision
// (which would show rof1 as 0.0033333334).
TEST_F(ModuleTextsTest, TaggingPulseRecordShowsItsGatesUnrounded)
{
    setUpTagging();
    ptag = 0.05;  // sub-pulses far enough apart for the long gate
    setParam("rof1", 3.3333333e-3);
    create_tag();
    host::clearLog();
    BuildScope display(Build::Display);
    tag_sinc();
    const std::vector<std::string> records = displayRecords();
    ASSERT_GT(records.size(), 3u);
    EXPECT_EQ(records[2],
              "48 pulse  1 0 1 1 rof1 0.0033333333 rof2 0.0000200000  1 three 53 pw 0.0000200000 "
              "\n");
}

// Without pulses (wsrf "n") each pulse is a delay of its width, and its display record says so.
TEST_F(ModuleTextsTest, WaterSuppressionWithoutPulsesShowsTheirWidthsAsDelays)
{
    setText("wsrf", "n");
    get_wsparameters();
    create_watersuppress();
    host::clearLog();
    BuildScope display(Build::Display);
    watersuppress();
    std::vector<std::string> widths;
    for (const std::string& r : displayRecords())
        if (r.rfind("10 delay  1 0 1 ws_rf.rfDuration ", 0) == 0) widths.push_back(r);
    EXPECT_EQ(widths,
              std::vector<std::string>(7, "10 delay  1 0 1 ws_rf.rfDuration 0.0199999996 \n"));
}

// The slices of one inversion block and the cycle of one interleaved inversion, as the module
// works them out for a share e of TR per slice.
TEST_F(ModuleTextsTest, InversionBlockAndCycle)
{
    struct Row {
        const char* what;
        int nsblock, sequential;
        double ti;
        std::int32_t block;  // nsirblock
        enum { WholeBlock, Some } cycle;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "all eight in one block", .nsblock = 0, .sequential = 0, .ti = 1.0, .block = 8,
         .cycle = Row::WholeBlock},
        {.what = "three of eight", .nsblock = 0, .sequential = 0, .ti = 0.3, .block = 8,
         .cycle = Row::Some},
        {.what = "blocks of four", .nsblock = 4, .sequential = 0, .ti = 0.3, .block = 4,
         .cycle = Row::Some},
        {.what = "sequential: one inversion a block", .nsblock = 0, .sequential = 1, .ti = 0.3,
         .block = 1, .cycle = Row::Some},
    };
    // clang-format on
    const double a = 0.01, e = 0.1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        setUpInversionRecovery();
        irsequential = r.sequential;
        blockslices = r.nsblock != 0;
        nsblock = r.nsblock;
        setParam("ti", r.ti);
        create_inversion_recovery();
        calc_minirTime(a, host::ns * e);
        EXPECT_EQ(nsirblock, r.block);
        const double one = irgradTime + 4e-6;  // an inversion with its pad
        EXPECT_DOUBLE_EQ(irmincycle,
                         r.cycle == Row::WholeBlock ? std::max(one, e) : e + irgradTime + 8e-6);
    }
}

}  // namespace
}  // namespace orv::test
