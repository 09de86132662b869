// Values and texts of a run that are right as they stand and that a change elsewhere could
// quietly alter: the readout offset each build leaves in roff, the excitation list's fraction
// per build, the spoiler's zero cases, te and tr under Tf and the spoiler, a negative tep moved
// into the gradient delay, the recomputed Rvalue line, the phase records' field of view and the
// names of the shapes the stream does not play.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/params.h"
#include "base/text.h"
#include "modules/globals.h"
#include "sequence_fixture.h"
#include "support/support.h"

namespace orv::test {
namespace {

using PinsTest = SequenceTest;

// The acquisition build leaves roff at -rofreq2 (the last echo's lobe), the display build the
// integer its poffset record returned, the timing build the host's value.
TEST_F(PinsTest, RoffAfterARunPerBuild)
{
    struct Row {
        Build build;
        const char* roff;
    };
    const Row rows[] = {
        {Build::Acquisition, "58333.33333"},
        {Build::Display, "58333"},
        {Build::Timing, "12"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.build));
        install("default.par", {{"pro", 0.7}, {"roff", 12.0}});
        run(r.build);
        EXPECT_EQ(sformat("%.10g", host::roff), r.roff);
        if (r.build == Build::Acquisition) {
            EXPECT_DOUBLE_EQ(host::roff, -last().rofreq2);
        }
    }
}

// The excitation's list is played from the pulse's end in the acquisition build (1 - the
// shape's RF_FRACTION) and shown from its centre (the fraction itself) in the other two.
TEST_F(PinsTest, ExcitationListFractionPerBuild)
{
    const std::filesystem::path user = dirs().user() / "shapelib" / "asym.RF";
    std::string shape =
        readFile(std::filesystem::path(ORV_SHARE_DIR) / "system" / "shapelib" / "sinc.RF");
    const std::size_t at = shape.find("RF_FRACTION   0.5000");
    ASSERT_NE(at, std::string::npos);
    shape.replace(at, 20, "RF_FRACTION   0.3000");
    writeFile(user, shape);
    struct Row {
        Build build;
        const char* call;
        std::size_t index;  // of the fraction
        const char* fraction;
    };
    // clang-format off
    const Row rows[] = {
        {.build = Build::Acquisition, .call = "gen_shapelist_init", .index = 4, .fraction = "0.7"},
        {.build = Build::Display, .call = "zev_shapelist", .index = 7, .fraction = "0.3"},
        {.build = Build::Timing, .call = "zev_shapelist", .index = 7, .fraction = "0.3"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        install("default.par", {{"p1pat", "asym"}});
        run(r.build);
        const auto lists = calls(r.call);
        ASSERT_FALSE(lists.empty());
        EXPECT_EQ(lists[0]->args.at(r.index), r.fraction) << lists[0]->text;
    }
}

// gspoil or tspoil 0: no spoiler is designed and TR reserves nothing for it.
TEST_F(PinsTest, NoSpoilerWithoutAmplitudeOrDuration)
{
    install("default.par");
    run();
    const double plain = trmin;
    const std::vector<Change> zeros[] = {
        {{"gspoil", 0.0}, {"tspoil", 0.001}},
        {{"gspoil", 1.0}, {"tspoil", 0.0}},
    };
    for (const auto& changes : zeros) {
        SCOPED_TRACE(changes[0].name);
        install("default.par", changes);
        run();
        EXPECT_EQ(spoil_grad.name, "generic_");  // as the frame constructed it
        EXPECT_DOUBLE_EQ(trmin, plain);
    }
    install("default.par", {{"gspoil", 1.0}, {"tspoil", 0.001}});
    run();
    EXPECT_EQ(spoil_grad.name, "spoil1");
    EXPECT_NEAR(trmin, plain + 0.002, kRounding);
}

// Tf and the spoiler leave te, tr and the minimum tr as they were written before the slice's
// filler played what they leave unplayed: only the filler grows (the played-stream test times
// it); a Tf beyond twice te_delay2 lengthens the slice and the minimum with it.
TEST_F(PinsTest, TfAndSpoilerKeepTheWrittenTiming)
{
    struct Row {
        std::vector<Change> changes;
        const char* lines;  // te=, tr=, te_delay1=, te_delay2= and trmin
    };
    // clang-format off
    const Row rows[] = {
        {{{"Tf", 0.005}},
         "te= 0.054548 tr= 0.068014 te_delay1= 0.000000 te_delay2= 0.006166 trmin 0.068014"},
        {{{"Tf", 0.013}, {"mintr", "n"}, {"tr", 2.429}, {"fsat", "y"}},
         "te= 0.054548 tr= 2.429000 te_delay1= 0.001834 te_delay2= 0.000000 trmin 0.071034"},
        {{{"Tf", 0.0055}, {"nseg", 2.0}, {"ns", 2.0}, {"pss", {-0.3, 0.3}}},
         "te= 0.028568 tr= 0.070632 te_delay1= 0.001048 te_delay2= 0.000000 trmin 0.070632"},
        {{{"gspoil", 1.0}, {"tspoil", 0.001}},
         "te= 0.054548 tr= 0.070014 te_delay1= 0.000000 te_delay2= 0.011166 trmin 0.070014"},
        {{{"Tf", 1.0}},
         "te= 0.054548 tr= 1.045682 te_delay1= 0.988834 te_delay2= 0.000000 trmin 1.045682"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines);
        install("default.par", row.changes);
        run();
        std::string lines;
        for (const char* label : {"te= ", "tr= ", "te_delay1= ", "te_delay2= "})
            for (const std::string& line : hostCalls("putCmd"))
                if (line.rfind(label, 0) == 0) lines += line + " ";
        EXPECT_EQ(lines + sformat("trmin %f", trmin), row.lines);
    }
}

// A negative tep goes into the host's gradient delay: the once-only grad_advance plays
// gpropdelay + tep (2e-6 - 1e-5 in doubles) and the delay after the train starts is 0.
TEST_F(PinsTest, NegativeTepMovesIntoTheGradientDelay)
{
    install("default.par", {{"tep", -1e-5}, {"gpropdelay", 2e-6}});
    run();
    EXPECT_EQ(hostCalls("grad_advance"),
              std::vector<std::string>{"grad_advance(-8.000000000000001e-06)"});
    const auto s = stream();
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i]->call == "phase_encode3_oblshapedgradient" &&
            s[i]->args.at(0) == "\"" + epiro_grad.name + "\"") {
            EXPECT_EQ(s[i + 1]->text, "delay(0)");
        }
}

// Resmod "FT" writes the recomputed product back with "%f".
TEST_F(PinsTest, RvalueLine)
{
    install("default.par", {{"Resmod", "FT"}, {"belta", 0.25}});
    run();
    // nv / nseg * 0.25 / belta / (1 - belta) = 64 * 0.25 / 0.25 / 0.75
    std::vector<std::string> lines;
    for (const std::string& line : hostCalls("putCmd"))
        if (line.find("Rvalue") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{"Rvalue= 85.333333"});
}

// Both phase records hold 100 lpe (the block takes the field of view it is given times 10), and
// the records the stream does not play keep their shape names (a calculated record's file name
// carries its number).
TEST_F(PinsTest, PhaseRecordsAndUnplayedShapeNames)
{
    install("default.par", {{"gspoil", 1.0}, {"tspoil", 0.001}});
    run();
    EXPECT_DOUBLE_EQ(epipe_grad.fov, 100 * host::lpe);
    EXPECT_DOUBLE_EQ(per_grad.fov, 100 * host::lpe);
    EXPECT_EQ(epipe_grad.name, "jHAXOgpe");
    EXPECT_EQ(per_grad.name, "jHAXOper1");
    EXPECT_EQ(nav_grad.name, "jHAXOgnav");
    EXPECT_EQ(spoil_grad.name, "spoil1");
    for (const auto* e : stream())
        for (const char* unplayed : {"jHAXOgpe", "jHAXOper", "jHAXOgnav", "spoil"})
            EXPECT_EQ(e->text.find(std::string("\"") + unplayed + "\""), std::string::npos)
                << e->text;
}

}  // namespace
}  // namespace orv::test
