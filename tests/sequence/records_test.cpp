// The statement stream in the three builds: the display records in the order of the sequence's
// record table, byte for byte against golden files (default and diffusion sets), and every
// stream of whole runs of the three bundled sets against theirs; the timing
// build reporting the same statements; every acquisition statement with its record or list
// call; the records that only some protocols print.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sequence_fixture.h"

namespace orv::test {
namespace {

using RecordsTest = SequenceTest;

// One display record or list call: the text it starts with and an item it holds.
struct Expected {
    const char* start;
    const char* holds;
};

// The records and list calls of one run, in order (the default set: one slice, one segment,
// ticks 0, aqtm equal to at, no preparation module).
std::vector<Expected> expectedRecords(bool diffusion)
{
    std::vector<Expected> e = {
        {"12 offsetlist", ""},
        {"zev_shapelist", "\"freq90\""},
        {"12 offsetlist", ""},
        {"12 offsetlist", ""},
        {"zev_shapelist", "\"chirpoffset1\""},
        {"zev_shapelist", "\"chirpoffset2\""},
        {"44 poffset", " epiro_grad.roamp "},
        {"44 poffset", " -epiro_grad.roamp "},
        {"18 getelem", " t1 "},
        {"18 getelem", " t2 "},
        {"18 getelem", " t3 "},
        {"87 status", " A "},
        {"120 rotate", " psi "},
        {"10 delay", " 4e-6 "},
        {"23 ifzero", " rtonce "},
        {"15 endif", " rtonce "},
        {"74 F_initval", " vpe "},
        {"74 F_initval", " vnseg "},
        {"81 loop", " vnseg "},
        {"70 mod2", " vnseg_ctr "},
        {"70 sub", " one "},
        {"70 dbl", " v11 "},
        {"70 sub", " vsegsign "},
        {"30 msloop", " vms_slices "},
        {"84 sp1on", ""},
        {"10 delay", " 4e-6 "},
        {"84 sp1off", ""},
        {"53 rcvroff", ""},
        {"41 txphase", ""},
        {"zev_poffset_list", "\"shapelist90\""},
        {"10 delay", " 4e-6 "},
        {"60 obspower", " p1_rf.powerCoarse "},
        {"61 obspwrf", " p1_rf.powerFine "},
        {"10 delay", " 4e-6 "},
        {"31 obl_shapedgradient", " ss_grad.duration "},
        {"10 delay", " ss_grad.rfDelayFront "},
        {"77 shapedpulse", " p1_rf.rfDuration "},
        {"10 delay", " ss_grad.rfDelayBack "},
        {"10 delay", " te_delay1/2 "},
        {"60 obspower", " jHAXOchirp180.pwr "},
        {"61 obspwrf", " jHAXOchirp180.pwrf "},
        {"10 delay", " 4e-6 "},
        {"36 pe_shaped3gradient", " -Gysign*Gy_enc.amp "},
        {"10 delay", " Gy_enc.rfDelayFront "},
        {"zev_shapedpulselist", "\"shapechirp1\""},
        {"10 delay", " Gy_enc.rfDelayBack "},
        {"10 delay", " te_delay2/2 "},
    };
    if (diffusion)
        e.insert(e.end(), {{"31 obl_shaped3gradient", " Gzd1 "},
                           {"10 delay", " tDELTA-tdelta "},
                           {"31 obl_shaped3gradient", " Gzd2 "}});
    else
        e.push_back({"31 obl_shapedgradient", " Gz_per.duration "});
    e.insert(e.end(), {
                          {"10 delay", " te_delay2/2 "},
                          {"36 pe_shaped3gradient", " Gysign*Gy_enc.amp "},
                          {"10 delay", " Gy_enc.rfDelayFront "},
                          {"zev_shapedpulselist", "\"shapechirp2\""},
                          {"10 delay", " Gy_enc.rfDelayBack "},
                          {"10 delay", " te_delay1/2 "},
                          {"10 delay", " 4e-6 "},
                          {"31 obl_shapedgradient", " ror_grad.duration "},
                          {"31 obl_shaped3gradient", " epiro_grad.duration "},
                          {"10 delay", " tep "},
                          {"81 loop", " vpe "},
                      });
    for (int echo = 0; echo < 2; ++echo)
        e.insert(e.end(), {
                              {"10 delay", " epi_grad.skip-alfa "},
                              {"137 startacq", " alfa "},
                              {"1 acquire", " np "},
                              {"10 delay", " (epi_grad.dwell[(int)(np/2-1)]-1/sw) "},
                              {"12 endacq", ""},
                              {"10 delay", " epi_grad.skip-1/sw-(aqtm-at) "},
                          });
    e.insert(e.end(), {
                          {"16 endloop", " vpe_ctr "},
                          {"10 delay", " tr_delay "},
                          {"17 endmsloop", " vms_ctr "},
                          {"16 endloop", " vnseg_ctr "},
                      });
    return e;
}

bool isRecordOrList(const host::LogEntry& e)
{
    return e.call == "ZEVprint" || e.call == "ZEVtimer" || e.call.rfind("zev_", 0) == 0;
}

std::vector<std::string> recordsAndLists()
{
    std::vector<std::string> out;
    for (const auto& e : host::callLog())
        if (isRecordOrList(e)) out.push_back(e.text);
    return out;
}

TEST_F(RecordsTest, DisplayRecordsFollowTheTableAndTheGoldenFiles)
{
    struct Row {
        const char* set;
        bool diffusion;
    };
    for (const Row& row : {Row{"default.par", false}, Row{"diffusion.par", true}}) {
        SCOPED_TRACE(row.set);
        install(row.set);
        run(Build::Display);
        const std::vector<std::string> records = recordsAndLists();
        const std::vector<Expected> expected = expectedRecords(row.diffusion);
        ASSERT_EQ(records.size(), expected.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].rfind(expected[i].start, 0), 0u) << i << ": " << records[i];
            EXPECT_NE(records[i].find(expected[i].holds), std::string::npos)
                << i << ": " << records[i];
        }
        const std::string stem = std::string(ORV_GOLDEN_DIR) + "/" +
                                 std::string(row.set).substr(0, std::string(row.set).find('.'));
        expectGolden(stem + "_display.txt", host::streamText(host::Stream::Statement));
        expectGolden(stem + "_commands.txt", host::streamText(host::Stream::Command));
        EXPECT_TRUE(host::messages().empty()) << host::streamText(host::Stream::Message);
    }
}

// A text with the run's directories masked, so that a golden file does not depend on where a
// run took place.
std::string maskDirectories(std::string text, const TempDirs& dirs)
{
    for (const auto& [path, mask] : {std::pair{dirs.user().string(), "<userdir>"},
                                     std::pair{dirs.system().string(), "<systemdir>"}}) {
        for (std::size_t at = text.find(path); at != std::string::npos;
             at = text.find(path, at + std::string(mask).size()))
            text.replace(at, path.size(), mask);
    }
    return text;
}

// Whole runs of the bundled sets, every array element in order as the runner plays them: the
// acquisition and timing streams of each set, and the display records and written-back lines of
// the arrayed set, byte for byte.
TEST_F(RecordsTest, WholeRunsOfTheBundledSetsMatchTheirGoldenFiles)
{
    struct Row {
        const char* set;
        Build build;
        const char* stream;     // the runner's stream file of the build
        bool commands = false;  // the written-back lines too
    };
    // clang-format off
    const Row rows[] = {
        {.set = "default", .build = Build::Acquisition, .stream = "statements"},
        {.set = "default", .build = Build::Timing, .stream = "timing"},
        {.set = "diffusion", .build = Build::Acquisition, .stream = "statements"},
        {.set = "diffusion", .build = Build::Timing, .stream = "timing"},
        {.set = "arrayed", .build = Build::Acquisition, .stream = "statements"},
        {.set = "arrayed", .build = Build::Timing, .stream = "timing"},
        {.set = "arrayed", .build = Build::Display, .stream = "display", .commands = true},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.set) + " " + row.stream);
        // Each run from a fresh process state and run directory, as the runner starts one.
        TearDown();
        SetUp();
        install(std::string(row.set) + ".par");
        std::string statements, commands;
        for (int ix = 1; ix <= host::arrayElements(); ++ix) {
            run(row.build, ix);
            statements += host::streamText(host::Stream::Statement);
            commands += host::streamText(host::Stream::Command);
        }
        const std::string stem = std::string(ORV_GOLDEN_DIR) + "/" + row.set;
        expectGolden(stem + "_" + row.stream + ".txt", maskDirectories(statements, dirs()));
        if (row.commands) expectGolden(stem + "_commands.txt", maskDirectories(commands, dirs()));
        EXPECT_TRUE(host::messages().empty()) << host::streamText(host::Stream::Message);
    }
}

// The code a display record's timing record carries: its own, except the shaped pulse with an
// offset, which is timed as a hard pulse.
int timingCode(const std::string& record)
{
    const int code = std::stoi(record);
    return code == 136 ? 48 : code;
}

// The timing build reports one record per display record, with the same code, and makes the
// same list and host calls with the same arguments.
TEST_F(RecordsTest, TimingBuildReportsTheSameStatements)
{
    for (const char* set : {"default.par", "diffusion.par"}) {
        for (const std::vector<Change>& changes :
             std::vector<std::vector<Change>>{{}, {{"ws", "y"}, {"fsat", "y"}, {"ticks", 2.0}}}) {
            SCOPED_TRACE(std::string(set) + (changes.empty() ? "" : " with modules"));
            install(set, changes);
            run(Build::Display);
            std::vector<std::string> shown;
            for (const auto* e : stream()) shown.push_back(e->text);
            run(Build::Timing);
            std::vector<std::string> timed;
            for (const auto* e : stream()) timed.push_back(e->text);
            ASSERT_EQ(shown.size(), timed.size());
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (timed[i].rfind("ZEVtimer(", 0) == 0) {
                    EXPECT_EQ(std::stoi(timed[i].substr(9)), timingCode(shown[i])) << shown[i];
                } else {
                    EXPECT_EQ(timed[i], shown[i]);  // list calls and host calls
                }
            }
        }
    }
}

// Each acquisition statement (grad_advance aside) has its display record or list call in the
// same place, and the host calls of every build are the same.
TEST_F(RecordsTest, EveryAcquisitionStatementHasItsRecord)
{
    const std::map<std::string, std::set<std::string>> recordOf = {
        {"delay", {"10"}},
        {"genPower", {"60"}},
        {"genPowerF", {"61"}},
        {"genPhase", {"41"}},
        {"rcvroff", {"53"}},
        {"splineon", {"84"}},
        {"splineoff", {"84"}},
        {"xgate", {"93"}},
        {"ifzero", {"23"}},
        {"endif", {"15"}},
        {"loop", {"81"}},
        {"endloop", {"16"}},
        {"nowait_loop", {"81"}},
        {"nowait_endloop", {"16"}},
        {"msloop", {"30"}},
        {"endmsloop", {"17"}},
        {"F_initval", {"74"}},
        {"mod2", {"70"}},
        {"sub", {"70"}},
        {"dbl", {"70"}},
        {"getelem", {"18"}},
        {"startacq", {"137"}},
        {"acquire", {"1"}},
        {"sample", {"158"}},
        {"endacq", {"12"}},
        {"genRFShapedPulse", {"77"}},
        {"gen_shapedpulseoffset", {"136"}},
        {"status", {"87"}},
        {"set_rotation_matrix", {"120"}},
        {"gen_offsetlist", {"12"}},
        {"gen_poffset", {"44"}},
        {"phase_encode3_oblshapedgradient", {"31", "36"}},
        {"gen_shapelist_init", {"zev_shapelist"}},
        {"gen_shapedpulselist", {"zev_shapedpulselist"}},
        {"S_position_offset_list", {"zev_poffset_list"}},
    };
    const std::set<std::string> hostCallsOfEveryBuild = {"setacqmode", "settable", "loop_check",
                                                         "g_setExpTime"};
    install("default.par", {{"ws", "y"}, {"fsat", "y"}, {"ticks", 2.0}, {"aqtm", 0.0003}});
    run(Build::Acquisition);
    std::vector<host::LogEntry> played;
    for (const auto* e : stream())
        if (e->call != "grad_advance") played.push_back(*e);
    run(Build::Display);
    const auto shown = stream();
    ASSERT_EQ(played.size(), shown.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        const std::string& call = played[i].call;
        if (hostCallsOfEveryBuild.count(call)) {
            EXPECT_EQ(shown[i]->text, played[i].text);
            continue;
        }
        ASSERT_TRUE(recordOf.count(call)) << call;
        const std::string& text = shown[i]->text;
        const std::string kind =
            shown[i]->call == "ZEVprint" ? text.substr(0, text.find(' ')) : shown[i]->call;
        EXPECT_TRUE(recordOf.at(call).count(kind)) << call << " shown as " << text;
    }
}

// A ramp-sampled readout whose lobe is lowered (lobe 196 us, window 64 us), and a receiver
// rate whose dwell lies off the 2.5 MHz raster.
const std::vector<Change> kRamp = {{"rampsamp", "y"}, {"sw", 500000.0},   {"np", 64.0},
                                   {"at", 0.000064},  {"aqtm", 0.000064}, {"lro", 4.0}};
const std::vector<Change> kOffRaster = {
    {"sw", 300000.0}, {"at", 0.000213333}, {"aqtm", 0.000213333}};

// Records that some protocols leave out: the gate with ticks 0, the sample with aqtm equal to
// at (an at above aqtm is refused), the diffusion lobes without diffusion; the echo waits that
// only a ramp-sampled readout or a dwell off the receiver raster plays.
TEST_F(RecordsTest, ConditionalRecords)
{
    struct Row {
        const char* what;
        std::vector<Change> changes;
        const char* record;
        int count;
    };
    // clang-format off
    const Row rows[] = {
        {.what = "ticks 0", .changes = {}, .record = "93 xgate", .count = 0},
        {.what = "ticks 3", .changes = {{"ticks", 3.0}},
         .record = "93 xgate  1 0 1 ticks 3.0000000000 \n", .count = 1},
        {.what = "aqtm = at", .changes = {}, .record = "158 sample", .count = 0},
        {.what = "aqtm > at", .changes = {{"aqtm", 0.000266}},
         .record = "158 sample  1 0 1 aqtm-at 0.0000100000 \n", .count = 2},
        {.what = "no diffusion", .changes = {}, .record = "10 delay  1 0 1 tDELTA-tdelta",
         .count = 0},
        // Each echo lasts its lobe with its window centred on it: the ramp-sampled echo's own
        // lead and closing waits, and the closing wait that loses the last dwell entry's excess
        // when 1/sw lies off the receiver raster.
        {.what = "ramp sampled", .changes = kRamp,
         .record = "10 delay  1 0 1 (epi_grad.duration/epi_grad.etl-np/2/sw)/2-alfa 0.0000620000 "
                   "\n",
         .count = 2},
        {.what = "ramp sampled", .changes = kRamp,
         .record = "10 delay  1 0 1 "
                   "(epi_grad.duration/epi_grad.etl-np/2/sw)/2-(epi_grad.dwell[(int)(np/2-1)]-1/sw+"
                   "aqtm-at) 0.0000660000 \n",
         .count = 2},
        {.what = "ramp sampled", .changes = kRamp, .record = "10 delay  1 0 1 epi_grad.skip-",
         .count = 0},
        {.what = "1/sw off the raster", .changes = kOffRaster,
         .record = "10 delay  1 0 1 "
                   "epi_grad.skip-1/sw-(aqtm-at)-(epi_grad.dwell[(int)(np/2-1)]-2/sw) 0.0000774667 "
                   "\n",
         .count = 2},
        {.what = "1/sw off the raster", .changes = kOffRaster,
         .record = "10 delay  1 0 1 epi_grad.skip-1/sw-(aqtm-at) ", .count = 0},
        {.what = "1/sw on the raster", .changes = {},
         .record = "10 delay  1 0 1 epi_grad.skip-1/sw-(aqtm-at) 0.0000640000 \n", .count = 2},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        run(Build::Display);
        int n = 0;
        for (const std::string& r : recordsAndLists()) n += r.rfind(row.record, 0) == 0;
        EXPECT_EQ(n, row.count);
    }
    // With ticks the gate is followed by the gradient delay (acquisition only) and a 4 us pad.
    install("default.par", {{"ticks", 3.0}, {"gpropdelay", 2e-6}});
    run(Build::Acquisition);
    const auto s = stream();
    std::vector<std::string> calls;
    for (const auto* e : s) calls.push_back(e->text);
    const auto gate = std::find(calls.begin(), calls.end(), "xgate(3)");
    ASSERT_NE(gate, calls.end());
    EXPECT_EQ(*(gate + 1), "grad_advance(2e-06)");
    EXPECT_EQ(*(gate + 2), "delay(4e-06)");
}

}  // namespace
}  // namespace orv::test
