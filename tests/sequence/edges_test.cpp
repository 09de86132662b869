// The edges of the timing and the stream: te at and just below its minimum, the Tf rule, the
// rounding of the TR message, the phase tables and the segment sign, nv restored, the diffusion
// lobes' common duration, negative delays and failed module designs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "modules/globals.h"
#include "sequence_fixture.h"
#include "support/grd_fixture.h"

namespace orv::test {
namespace {

using EdgesTest = SequenceTest;

TEST_F(EdgesTest, TeAtItsMinimumPassesOneNanosecondBelowEndsTheRun)
{
    install("default.par");
    run();
    const double minimum = last().TEmin;
    EXPECT_EQ(host::te, minimum);  // minte: te is the minimum, written back as such
    EXPECT_NEAR(resultLine("te= "), minimum, kResultLine);

    install("default.par", {{"minte", "n"}, {"te", minimum}});
    run();
    EXPECT_EQ(last().te_delay1, 0.0);  // D = 0
    install("default.par", {{"minte", "n"}, {"te", minimum - 1e-9}});
    EXPECT_EQ(abortOf(),
              sformat("ERROR orvspen: te is too short, minimum is %fms\n", minimum * 1000));
    EXPECT_FALSE(issued("status"));
}

// The Tf rule on te_delay2 = d (here d is Y, well above 0): Tf below d is taken out of it; Tf at
// or above moves Tf - d into te_delay1 and leaves te_delay2 0; a Tf of 0 leaves both.
TEST_F(EdgesTest, TheTfRule)
{
    install("default.par");
    run();
    const double d = last().te_delay2;
    ASSERT_GT(d, 0.003);
    struct Row {
        double Tf, delay1, delay2;
    };
    const Row rows[] = {
        {0.0, 0.0, d},
        {d - 0.003, 0.0, 0.003},
        {d, 0.0, 0.0},
        {d + 0.001, 0.001, 0.0},
    };
    for (const Row& row : rows) {
        install("default.par", {{"Tf", row.Tf}});
        run();
        EXPECT_NEAR(last().te_delay1, row.delay1, kExact) << row.Tf;
        EXPECT_NEAR(last().te_delay2, row.delay2, kExact) << row.Tf;
    }
}

// The rule itself, on fillers the sequence can no longer hand it (a te_delay2 at or below 0),
// with what it changes in the played fillers: -Tf in the first branch, Tf - 2 te_delay2 in the
// second.
TEST(TfRule, OnTheFillers)
{
    struct Row {
        double Tf, delay1, delay2;      // before
        double after1, after2, change;  // after
    };
    // clang-format off
    const Row rows[] = {
        {.Tf = 0.0, .delay1 = 0.001, .delay2 = 0.005, .after1 = 0.001, .after2 = 0.005,
         .change = 0},
        {.Tf = 0.0, .delay1 = 0.001, .delay2 = 0.0, .after1 = 0.001, .after2 = 0.0, .change = 0},
        {.Tf = 0.0, .delay1 = 0.001, .delay2 = -0.002, .after1 = 0.003, .after2 = 0.0,
         .change = 0.004},
        {.Tf = 0.002, .delay1 = 0.0, .delay2 = 0.005, .after1 = 0.0, .after2 = 0.003,
         .change = -0.002},
        {.Tf = 0.006, .delay1 = 0.0, .delay2 = 0.005, .after1 = 0.001, .after2 = 0.0,
         .change = -0.004},
        {.Tf = 0.012, .delay1 = 0.0, .delay2 = 0.005, .after1 = 0.007, .after2 = 0.0,
         .change = 0.002},
        {.Tf = -0.02, .delay1 = 0.001, .delay2 = 0.005, .after1 = 0.001, .after2 = 0.005,
         .change = 0},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.Tf << " " << r.delay2);
        double d1 = r.delay1;
        double d2 = r.delay2;
        const double change = applyTfRule(r.Tf, d1, d2);
        EXPECT_NEAR(d1, r.after1, kExact);
        EXPECT_NEAR(d2, r.after2, kExact);
        EXPECT_NEAR(change, r.change, kExact);
        // The fillers play te_delay1 + te_delay2 in all.
        EXPECT_NEAR((d1 + d2) - (r.delay1 + r.delay2), change, kExact);
    }
}

// The minimum TR in milliseconds, rounded up to the next 10 us.
TEST_F(EdgesTest, TrTooShortReportsTheMinimumRoundedUp)
{
    install("default.par");
    run();
    // trmin = te + rfCenterFront + Ta/2 for one slice: choose te for 80.3401 ms.
    const double te = 0.0803401 - ss_grad.rfCenterFront - 0.5 * epiro_grad.duration;
    install("default.par", {{"minte", "n"}, {"te", te}, {"mintr", "n"}, {"tr", 0.08}});
    EXPECT_EQ(abortOf(), "orvspen: Requested tr too short.  Min tr = 80.35 ms\n");
    EXPECT_NEAR(trmin, 0.0803401, kRounding);
    install("default.par", {{"minte", "n"}, {"te", te}, {"mintr", "n"}, {"tr", 0.0803402}});
    run();
    // The slice's filler is what tr leaves above the minimum.
    const auto s = stream();
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i]->call == "nowait_endloop") {
            EXPECT_NEAR(std::stod(s[i + 1]->args.at(0)), 1e-7, kExact);
        }
}

// The host's real-time arithmetic as the sequence issues it, played on a value per variable.
std::map<std::string, long> playArithmetic(long segment)
{
    std::map<std::string, long> v = {{"51", 1}, {"28", segment}};
    for (const auto& e : host::callLog()) {
        const auto& a = e.args;
        if (e.call == "mod2") v[a[1]] = v[a[0]] % 2;
        if (e.call == "sub") v[a[2]] = v[a[0]] - v[a[1]];
        if (e.call == "dbl") v[a[1]] = 2 * v[a[0]];
    }
    return v;
}

TEST_F(EdgesTest, PhaseTablesAndTheSegmentSign)
{
    install("default.par");
    run();
    // Each getelem selects from the table settable loaded under its handle, indexed by ct.
    std::map<std::string, std::string> tables;
    for (const auto* e : calls("settable")) tables[e->args.at(0)] = e->args.at(2);
    EXPECT_EQ(tables.at("101"), "[0, 2, 1, 3, 0, 2, 1, 3]");
    EXPECT_EQ(tables.at("102"), "[0, 0, 0, 0, 2, 2, 2, 2]");
    EXPECT_EQ(tables.at("103"), "[0, 2, 1, 3, 0, 2, 1, 3]");
    const auto selects = calls("getelem");
    ASSERT_EQ(selects.size(), 3u);
    const char* destinations[] = {"1", "2", "61"};  // v1, v2, oph
    const int atCt5[] = {2, 2, 2};                  // ph90[5], ph180[5], phoph[5]
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(selects[i]->args.at(1), "60");  // ct
        EXPECT_EQ(selects[i]->args.at(2), destinations[i]);
        const std::string& t = tables.at(selects[i]->args.at(0));
        EXPECT_EQ(t[1 + 3 * 5] - '0', atCt5[i]);
    }
    EXPECT_EQ(playArithmetic(0).at("29"), 1);  // vsegsign +1 in segment 0
    EXPECT_EQ(playArithmetic(1).at("29"), -1);
    EXPECT_EQ(playArithmetic(2).at("29"), 1);
}

// nv is 1 while the chirp gradients are issued (the second's y limit 0.5 nv) and its starting
// value truncated afterwards. End to end only a whole even nv reaches the stream (a fractional
// one is refused with the bounds), so the truncation is held on the stream played for a run
// whose entry value is made fractional.
TEST_F(EdgesTest, NvIsOneAroundTheChirpsAndRestoredTruncated)
{
    install("default.par");
    run();
    SequenceRun r = last();
    r.nvEntry = 64.7;
    host::clearLog();
    playSequence(r);
    EXPECT_EQ(host::nv, 64.0);
    const auto gradients = calls("phase_encode3_oblshapedgradient");
    int chirps = 0;
    for (const auto* g : gradients) {
        if (g->args.at(0) != "\"\"") continue;
        EXPECT_EQ(g->args.at(14), "0.5");  // the y limit
        ++chirps;
    }
    EXPECT_EQ(chirps, 2);

    install("default.par", {{"nv", 64.7}});
    EXPECT_EQ(abortOf(),
              "ERROR orvspen: nv (64.7) must be a whole even number: fract_ky is nv/2\n");
    EXPECT_FALSE(issued("status"));
}

// The diffusion lobes get one common duration and ramp. A longer common ramp alone leaves the
// lobe's effective duration (tdelta) and TE right; a longer effective duration ends the run:
// half the slice rephaser (0.0188 G/cm s) over 0.5 ms needs more than gmax. Over 1 ms it needs
// more than glim*gmax only, and the z lobes take up to gmax.
TEST_F(EdgesTest, DiffusionLobesCommonDuration)
{
    install("diffusion.par");
    run();
    EXPECT_NEAR(diff_grad.duration - diff_grad.tramp, host::tdelta, kRounding);
    EXPECT_EQ(Gzdiff1.duration, diff_grad.duration);
    EXPECT_EQ(Gzdiff2.tramp, diff_grad.tramp);
    install("diffusion.par", {{"gdiff", 1.0}, {"tdelta", 0.0005}});
    EXPECT_EQ(abortOf(), "please increate the diffusing gradient time");
    install("diffusion.par", {{"gdiff", 1.0}, {"tdelta", 0.001}});
    EXPECT_EQ(abortOf(), "(no abort)");
    EXPECT_GT(std::fabs(last().Gzd1), glim * host::gmax);
    EXPECT_NEAR(diff_grad.duration - diff_grad.tramp, host::tdelta, kRounding);
}

// b = 0: the diffusion lobe is played at amplitude 0 on x and y over the width calc_generic
// designs for it (tdelta and a ramp), and each z lobe plays half the slice rephaser alone, as
// its shape file and amplitude give it. The moments are integrated from what is played.
TEST_F(EdgesTest, BValueZeroPlaysTheDiffusionLobeAtZeroAndHalfTheRephaserOnZ)
{
    install("diffusion.par", {{"gdiff", 0.0}});
    ASSERT_EQ(abortOf(), "(no abort)");
    std::vector<const host::LogEntry*> lobes;
    for (const host::LogEntry* e : calls("phase_encode3_oblshapedgradient"))
        if (e->args.at(0) == "\"" + diff_grad.name + "\"") lobes.push_back(e);
    ASSERT_EQ(lobes.size(), 2u);
    EXPECT_NEAR(diff_grad.duration - diff_grad.tramp, host::tdelta, kRounding);
    const std::filesystem::path shapelib = dirs().user() / "shapelib";
    EXPECT_TRUE(std::filesystem::exists(shapelib / (diff_grad.name + ".GRD")));
    for (const host::LogEntry* e : lobes) {
        SCOPED_TRACE(e->text);
        EXPECT_EQ(std::stod(e->args.at(3)), diff_grad.duration);
        EXPECT_EQ(std::stod(e->args.at(4)), 0.0);  // x
        EXPECT_EQ(std::stod(e->args.at(5)), 0.0);  // y
        std::string z = e->args.at(2);
        z = z.substr(1, z.size() - 2);
        const Grd shape = decodeGrd(shapelib / (z + ".GRD"));
        ASSERT_EQ(shape.samples.size(),
                  static_cast<std::size_t>(std::lround(diff_grad.duration / shape.resolution)));
        const double scale = std::stod(e->args.at(6)) / shape.strength;
        double moment = 0, previous = 0;
        for (double v : shape.samples) {
            moment += 0.5 * (previous + v) * scale * shape.resolution;
            previous = v;
        }
        // Each sample is a whole DAC step of the shape's scale: a part in 1e4 of the moment.
        EXPECT_NEAR(moment, 0.5 * Gz_per.m0, 1e-4 * std::fabs(Gz_per.m0));
    }
    EXPECT_EQ(last().Gzd1, last().Gzd2);
}

// Along the slice axis the z lobes carry the diffusion moment with half the slice rephaser and
// are held to gmax, as the diffusion lobe is: where the two together need more than gmax over the
// lobe's effective duration the run ends naming gdiff, dsl and gmax, before anything is played.
// (z at gdiff 25 runs and rephases the slice at the echo: the played-stream table.)
TEST_F(EdgesTest, SliceDiffusionBeyondGmaxIsRefusedNamingGdiff)
{
    struct Row {
        std::vector<Change> changes;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {{{"dro", 0.0}, {"dpe", 0.0}, {"dsl", 1.0}, {"gdiff", 30.0}},
         "ERROR orvspen: gdiff (30 G/cm) along the slice axis (dsl 1) with half the slice "
         "rephaser needs 34.7 G/cm, above gmax (30 G/cm): lower gdiff\n"},
        {{{"dro", 0.0}, {"dpe", 0.0}, {"dsl", -1.0}, {"gdiff", 26.0}},
         "ERROR orvspen: gdiff (26 G/cm) along the slice axis (dsl -1) with half the slice "
         "rephaser needs 30.7 G/cm, above gmax (30 G/cm): lower gdiff\n"},
        // Never shown at gmax itself: to the hundredth where the tenth would be 30.0.
        {{{"dro", 0.0}, {"dpe", 0.0}, {"dsl", 1.0}, {"gdiff", 25.31}},
         "ERROR orvspen: gdiff (25.31 G/cm) along the slice axis (dsl 1) with half the slice "
         "rephaser needs 30.02 G/cm, above gmax (30 G/cm): lower gdiff\n"},
        {{{"dsl", 0.9}, {"gdiff", 30.0}},
         "ERROR orvspen: gdiff (30 G/cm) along the slice axis (dsl 0.9) with half the slice "
         "rephaser needs 31.7 G/cm, above gmax (30 G/cm): lower gdiff\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        install("diffusion.par", row.changes);
        EXPECT_EQ(abortOf(), row.message);
        EXPECT_FALSE(issued("status"));
    }
}

// A diffusion lobe that plays nothing (gdiff 0, or below half a step of the gradient DAC,
// gmax/32767) is played at 0 whatever the gradient set; one whose ramp at gmax/trise rounds to
// nothing (under 1 ns) gives the lobes no common ramp and is refused naming gdiff, gmax and trise
// with the figures, before the library's refusal, which is never the only reason; the gdiff it
// names runs.
TEST_F(EdgesTest, WeakDiffusionLobesRunOrAreRefusedNamingGdiff)
{
    const std::string library =
        "warn_message: ERROR calc_sim_gradient: Gradient 0 ('diff') has a slew rate of 0";
    const std::string named = "warn_message: ERROR orvspen: gdiff (";
    const std::string above = "set gdiff above ";
    std::size_t refused = 0;
    for (double gmax : {30.0, 100.0})
        for (double trise : {1e-5, 2e-5, 4e-5, 1e-4})
            for (double gdiff : {0.0, 1e-4, 5e-4, 1e-3, 1.4e-3, 2e-3}) {
                SCOPED_TRACE(testing::Message() << gmax << " " << trise << " " << gdiff);
                const std::vector<Change> set = {{"gmax", gmax}, {"trise", trise}};
                std::vector<Change> changes = set;
                changes.emplace_back("gdiff", gdiff);
                install("diffusion.par", changes);
                const std::string end = abortOf();
                if (end == "(no abort)") {
                    if (gdiff < 0.5 * gmax / 32767) {
                        EXPECT_EQ(diff_grad.amp, 0.0);
                        EXPECT_EQ(last().Gzd1, last().Gzd2);
                    }
                    continue;
                }
                ++refused;
                EXPECT_EQ(end, "ERROR(s) in ORV, see list or Text Output");
                std::vector<std::string> messages;
                for (const auto& e : host::callLog())
                    if (e.call == "warn_message") messages.push_back(e.text);
                ASSERT_EQ(messages.size(), 2u);
                EXPECT_EQ(messages[0].rfind(named, 0), 0u) << messages[0];
                EXPECT_EQ(messages[1], library);
                EXPECT_FALSE(issued("status"));
                const std::size_t at = messages[0].find(above);
                ASSERT_NE(at, std::string::npos) << messages[0];
                changes = set;
                changes.emplace_back("gdiff",
                                     1.0001 * std::stod(messages[0].substr(at + above.size())));
                install("diffusion.par", changes);
                EXPECT_EQ(abortOf(), "(no abort)");
            }
    EXPECT_EQ(refused, 11u);
    install("diffusion.par", {{"trise", 2e-5}, {"gdiff", 5e-4}});
    abortOf();
    EXPECT_EQ(host::messages().at(0),
              named +
                  "0.0005 G/cm) would ramp in 3.33e-10 s at gmax/trise (30 G/cm in 2e-05 s), too "
                  "short a ramp to time the diffusion lobes by: set gdiff above 0.0015 G/cm, or "
                  "to 0\n");
    // At an oblique angle the ramp is at the oblique rule's rise time, said as such.
    install("diffusion.par", {{"trise", 2e-5}, {"gdiff", 5e-4}, {"psi", 10.0}});
    abortOf();
    EXPECT_EQ(host::messages().at(0),
              named +
                  "0.0005 G/cm) would ramp in 5.77e-10 s at gmax (30 G/cm) over the oblique rise "
                  "time sqrt(3)*trise (3.46e-05 s, trise 2e-05 s as set: psi 10 is not a "
                  "multiple of 90 degrees), too short a ramp to time the diffusion lobes by: set "
                  "gdiff above 0.000867 G/cm, or to 0\n");
}

// The lobe's ramp is added once, when it is designed: a later element plays it as it was left.
TEST_F(EdgesTest, DiffusionLobeIsExtendedOncePerDesign)
{
    install("diffusion.par", {{"array", "nt"}, {"nt", {1, 1, 1}}});
    std::vector<double> durations, te;
    for (int ix = 1; ix <= 3; ++ix) {
        run(Build::Acquisition, ix);
        durations.push_back(diff_grad.duration);
        te.push_back(host::te);
    }
    EXPECT_EQ(durations, std::vector<double>(3, durations[0]));
    EXPECT_EQ(te, std::vector<double>(3, te[0]));
}

TEST_F(EdgesTest, NegativeDelaysEndTheRunNamingThem)
{
    struct Row {
        const char* set;
        std::vector<Change> changes;
        const char* named;
    };
    // clang-format off
    const Row rows[] = {
        {.set = "diffusion.par", .changes = {{"tDELTA", 0.003}},
         .named = "tDELTA-tdelta would be a negative delay (-0.001"},
        {.set = "default.par", .changes = {{"alfa", 1e-4}},
         .named = "epi_grad.skip-alfa would be a negative delay (-"},
        {.set = "default.par",
         .changes = {{"rampsamp", "y"}, {"sw", 500000.0}, {"np", 64.0}, {"at", 0.000064},
                     {"aqtm", 0.000064}, {"lro", 4.0}, {"alfa", 1e-4}},
         .named = "ERROR orvspen: the lead (epi_grad.duration/epi_grad.etl-np/2/sw)/2-alfa would "
                  "be a negative delay (-3.4e-05 s)"},
    };
    // clang-format on
    for (const Row& row : rows) {
        install(row.set, row.changes);
        const std::string message = abortOf();
        EXPECT_NE(message.find(row.named), std::string::npos) << message;
        EXPECT_FALSE(issued("status"));
    }
}

// A module design that failed in its calculation is not played: the error state is checked
// again after the builders.
TEST_F(EdgesTest, FailedModuleDesignsAreNotPlayed)
{
    struct Row {
        const char* what;
        std::vector<Change> changes;
    };
    const Row rows[] = {
        {"fat saturation", {{"fsat", "y"}, {"fsatpat", "nosuch"}}},
        {"water suppression", {{"ws", "y"}, {"wspat", "nosuch"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        EXPECT_EQ(abortOf(), "ERROR(s) in ORV, see list or Text Output");
        EXPECT_FALSE(reportedCodes(output().take()).empty());
        EXPECT_FALSE(issued("status"));
        EXPECT_FALSE(issued("getelem"));  // built before the TR check, stopped at the first check
    }
}

// Water suppression and fat saturation play between the first pad and the gradient delay.
TEST_F(EdgesTest, ModulesPlayBeforeTheLoops)
{
    install("default.par", {{"ws", "y"}, {"fsat", "y"}});
    run(Build::Display);
    const std::string text = host::streamText(host::Stream::Statement);
    const auto pad = text.find("120 rotate");
    const auto water = text.find("ws_delta");
    const auto fat = text.find("fsatfrq");
    const auto once = text.find("23 ifzero");
    ASSERT_NE(water, std::string::npos);
    ASSERT_NE(fat, std::string::npos);
    EXPECT_LT(pad, water);
    EXPECT_LT(water, fat);
    EXPECT_LT(fat, once);
}

// The sequence's own lines carry no number that is not finite.
TEST_F(EdgesTest, ResultLinesRefuseNonFiniteValues)
{
    install("default.par");
    host::beginElement(1);
    BuildScope display(Build::Display);
    EXPECT_EQ(abortMessage([] { putResult("te_delay2= ", NAN); }),
              "ERROR orvspen: te_delay2 is not a finite number (nan)\n");
    EXPECT_TRUE(hostCalls("putCmd").empty());
    putResult("tror=", 2.5e-4);
    EXPECT_EQ(hostCalls("putCmd"), std::vector<std::string>{"tror=0.000250"});
}

}  // namespace
}  // namespace orv::test
