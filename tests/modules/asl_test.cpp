// Arterial spin labelling: the host's offsets of the label and saturation slabs are gamma times
// the slab amplitude times the positions of each labelling scheme and condition, the QUIPSS
// time, the diffusion lobe's lengthening on the first element only, the checks that end the run
// and the list statements of the three builds.
#include <cmath>
#include <string>
#include <vector>

#include "base/params.h"
#include "module_support.h"
#include "modules/asl.h"

namespace orv::test {
namespace {

// One slab's lists as the acquisition build issued them.
struct SlabLists {
    std::vector<double> positions;
    double amp = 0;
    std::vector<double> offsets;
};

std::vector<SlabLists> issuedSlabs()
{
    std::vector<SlabLists> out;
    for (const host::LogEntry& e : host::callLog()) {
        if (e.call == "gen_offsetlist")
            out.push_back({loggedNumbers(e.args[0]), std::strtod(e.args[1].c_str(), nullptr), {}});
        if (e.call == "gen_shapelist_init") out.back().offsets = loggedNumbers(e.args[2]);
    }
    return out;
}

class AslTest : public ModuleTest {
protected:
    void prepare() override { setUpAsl(); }
};

TEST_F(AslTest, LabelAndSaturationSlabsOfEverySchemeAndCondition)
{
    const double B = 5.75, D = 1.75;
    const double pss[4] = {-1.5, -0.5, 0.5, 1.5};
    struct Row {
        const char* what;
        int type, tag;
        double shift;   // label position - pss, cm
        bool labelOff;  // the label amplitude is 0
        double satShift;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "other", .type = ASL_OTHER, .tag = 1, .shift = 0, .labelOff = false,
         .satShift = D},
        {.what = "other, control", .type = ASL_OTHER, .tag = -1, .shift = 0, .labelOff = true,
         .satShift = -D},
        {.what = "FAIR", .type = ASL_FAIR, .tag = 1, .shift = 0, .labelOff = false, .satShift = D},
        {.what = "FAIR, control", .type = ASL_FAIR, .tag = -1, .shift = 0, .labelOff = true,
         .satShift = -D},
        {.what = "STAR", .type = ASL_STAR, .tag = 1, .shift = B, .labelOff = false, .satShift = D},
        {.what = "STAR, control", .type = ASL_STAR, .tag = -1, .shift = -B, .labelOff = false,
         .satShift = -D},
        {.what = "PICORE", .type = ASL_PICORE, .tag = 1, .shift = B, .labelOff = false,
         .satShift = D},
        {.what = "PICORE, control", .type = ASL_PICORE, .tag = -1, .shift = B, .labelOff = true,
         .satShift = -D},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        asltype = r.type;
        asltag = r.tag;
        ASSERT_EQ(abortMessage(create_asl), "(no abort)");
        EXPECT_EQ(ssi_grad.name, "aslssi1");
        EXPECT_EQ(asl_ssiamp, r.labelOff ? 0.0 : ssi_grad.amp);
        const std::vector<SlabLists> slabs = issuedSlabs();
        ASSERT_EQ(slabs.size(), 2u);
        const double amps[2] = {asl_ssiamp, sat_grad.ssamp};
        const double shifts[2] = {r.shift, r.satShift};
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(slabs[s].positions.size(), 4u);
            ASSERT_EQ(slabs[s].offsets.size(), 4u);
            EXPECT_EQ(slabs[s].amp, amps[s]);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(slabs[s].positions[i], pss[i] + shifts[s], kRounding) << s << " " << i;
                EXPECT_NEAR(slabs[s].offsets[i], kPrepGamma * amps[s] * slabs[s].positions[i],
                            kIdentity);
            }
        }
        // The host's list numbers, in the order of the run's lists.
        EXPECT_EQ(asl_shapeIR, 1.0);
        EXPECT_EQ(asl_shapeQtag, 2.0);
        EXPECT_DOUBLE_EQ(quipssTime, (sat_grad.duration + qcrush_grad.duration) * 2);
    }
}

TEST_F(AslTest, BlocksAndWriteBack)
{
    create_asl();
    // Each slab carries its pulse's bandwidth over its thickness.
    EXPECT_NEAR(kPrepGamma * ssi_grad.ssamp * irthk / 10, ssi_grad.rfBandwidth, kIdentity);
    EXPECT_NEAR(kPrepGamma * sat_grad.ssamp * satthk[0] / 10, sat_grad.rfBandwidth, kIdentity);
    EXPECT_EQ(sat_grad.name, "q2tips1");
    EXPECT_EQ(aslcrush_grad.name, "aslcrush1");
    EXPECT_EQ(qcrush_grad.name, "qcrush1");
    for (const char* name : {"tpwri", "tpwrif", "tpwrsat", "tpwrsatf"})
        EXPECT_EQ(writtenBack(name).size(), 1u) << name;
    // Without QUIPSS its outputs keep what an earlier call left.
    quipss = "n";
    asl_shapeQtag = 7;
    quipssTime = 0.125;
    host::clearLog();
    create_asl();
    EXPECT_EQ(asl_shapeQtag, 7.0);
    EXPECT_EQ(quipssTime, 0.125);
    EXPECT_EQ(issuedSlabs().size(), 1u);
}

TEST_F(AslTest, NoSliceKeepsTheLabelAmplitude)
{
    setParam("ns", 0);
    asltag = -1;
    create_asl();
    EXPECT_EQ(asl_ssiamp, ssi_grad.amp);
    EXPECT_GT(asl_ssiamp, 0.0);
}

TEST_F(AslTest, DiffusionLobeIsLengthenedWhereTheBlocksCompute)
{
    double first = 0;
    for (int ix : {1, 0}) {
        SCOPED_TRACE(ix);
        again();
        diff = "y";
        host::ix = ix;
        create_asl();
        // The lobe asked for, then its ramp time longer.
        EXPECT_NEAR(diff_grad.duration, 0.005 + diff_grad.tramp, kRounding);
        EXPECT_EQ(diff_grad.amp, 2.0);
        EXPECT_EQ(diff_grad.name, "asldiff1");
        first = diff_grad.duration;
    }
    // Later elements keep the first element's lobe.
    host::beginElement(2);
    create_asl();
    EXPECT_EQ(diff_grad.duration, first);
}

TEST_F(AslTest, ChecksThatEndTheRun)
{
    struct Row {
        const char* what;
        void (*prepare)();
        const char* message;
    };
    const Row rows[] = {
        {"unknown scheme", [] { asltype = 4; }, "create_asl: Unknown tag type"},
        {"more slices than positions", [] { PrepTest::setParam("ns", 257); },
         "ERROR: create_asl: 257 slices (ns) exceed the 256 slice positions (pss) it can hold\n"},
        {"seqcon without a slice mode", [] { PrepTest::setText("seqcon", "n"); },
         "ERROR: create_asl: seqcon ('n') has no second character: the slice-loop mode of the "
         "slice "
         "lists\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        again();
        r.prepare();
        EXPECT_EQ(abortMessage(create_asl), r.message);
        EXPECT_TRUE(ssi_grad.name.empty());
    }
}

TEST_F(AslTest, ListStatementsOfTheThreeBuilds)
{
    // The lists take the slice-loop mode of seqcon; the label amplitude is set in every build.
    const ThreeBuilds builds = recordThreeBuilds([] {
        asltype = ASL_STAR;
        setText("seqcon", "nsccn");
        create_asl();
        EXPECT_EQ(asl_ssiamp, ssi_grad.amp);
    });
    const std::vector<std::string> expected = {"12", "shapelist", "12", "shapelist"};
    for (const auto& codes : builds.codes) EXPECT_EQ(codes, expected);
    expectGolden(ORV_GOLDEN_DIR "/asl_builds.txt", builds.text);
}

}  // namespace
}  // namespace orv::test
