// The gate of the building blocks: on a later array element whose values are those the records
// were computed from, a gated block given the first element's values leaves its record, the host
// log and the error state exactly as the first element left them, and one given other values ends
// the run naming it, unless orvarray asks for every element (ix is compared unsigned: 0 is a
// first element, a negative ix a later one); a later element whose values differ, or whose
// records' values are not known, computes, and so does a block given a record no gated block has
// left.
#include <any>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <limits>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/text.h"
#include "blocks_fixture.h"
#include "engine/dump.h"
#include "modules/block_support.h"
#include "rf/rffields.h"
#include "rf/rffile.h"

namespace orv::test {
namespace {

// What the blocks of one case read and write.
struct World {
    SliceSelectGradient slice, otherSlice;
    ReadoutGradient readout, otherReadout;
    GenericGradient lobe, a, b, c;
    RfPulse rf, otherRf, designed;
};

// A record's state as text: its dump, the fields the dump leaves out, and its samples.
template <typename Record>
void appendSamples(std::string& s, const Record& g)
{
    for (double v : g.dataPoints) appendf(s, "%.17g ", v);
    s += '\n';
}
std::string state(const GenericGradient& g)
{
    CapturedOutput dump;
    displayGeneric(g);
    std::string s = dump.text();
    appendf(s, "type %d peAmp %.17g inc %.17g fov %.17g steps %d maxGrad %.17g bal %.17g %.17g\n",
            g.type, g.peAmp, g.increment, g.fov, g.steps, g.maxGrad, g.balancingM0,
            g.balancingFactor);
    s += g.ampParamName + "|" + g.durationParamName + "\n";
    appendSamples(s, g);
    return s;
}
std::string state(const SliceSelectGradient& g)
{
    CapturedOutput dump;
    displaySlice(g);
    std::string s = dump.text();
    appendSamples(s, g);
    return s;
}
std::string state(const ReadoutGradient& g)
{
    CapturedOutput dump;
    displayReadout(g);
    std::string s = dump.text();
    appendSamples(s, g);
    return s;
}

struct GateCase {
    const char* block;
    const char* record;                   // how a refusal names the record the block computes
    std::function<void(World&)> prepare;  // on the first element: what the block needs
    std::function<void(World&)> act;      // the block, with inputs other than the first's
    std::function<std::string(const World&)> snapshot;
};

// Computed slices and readouts of two sizes, for the blocks that balance their moments.
void computeSlices(World& w)
{
    init_slice(w.slice, "ss", 5.0);
    calc_slice(w.slice, w.rf, 0, "");
    init_slice(w.otherSlice, "ss2", 3.0);
    calc_slice(w.otherSlice, w.rf, 0, "");
}
void computeReadouts(World& w)
{
    init_readout(w.readout, "ro", 25.6, 128, 100000);
    calc_readout(w.readout, 0, "", "", "");
    init_readout(w.otherReadout, "ro2", 20.0, 256, 100000);
    calc_readout(w.otherReadout, 0, "", "", "");
}
void computeLobes(World& w)
{
    init_generic(w.a, "diff", 2.0, 3e-3);
    calc_generic(w.a, 0, "gdiff", "");
    init_dephase(w.b, "Gzdiff2");
    calc_dephase(w.b, 0, 1e-3, "", "");
    init_dephase(w.c, "Gzdiff1");
    calc_dephase(w.c, 0, 2e-3, "gzdiff1", "");
}

std::string sliceState(const World& w)
{
    return state(w.slice);
}
std::string readoutState(const World& w)
{
    return state(w.readout);
}
std::string lobeState(const World& w)
{
    return state(w.lobe);
}
std::string lobesState(const World& w)
{
    return state(w.a) + state(w.b) + state(w.c);
}

// clang-format off
const GateCase kCases[] = {
    {.block = "init_slice", .record = "slice-select gradient 'ss'",
     .prepare = [](World& w) { init_slice(w.slice, "ss", 5.0); },
     .act = [](World& w) { init_slice(w.slice, "ssB", 4.0); }, .snapshot = sliceState},
    {.block = "init_slice_butterfly", .record = "slice-select gradient 'ss'",
     .prepare = [](World& w) { init_slice_butterfly(w.slice, "ss", 5.0, 1.0, 1e-3); },
     .act = [](World& w) { init_slice_butterfly(w.slice, "ssB", 4.0, 2.0, 2e-3); },
     .snapshot = sliceState},
    {.block = "init_slice_refocus", .record = "refocusing gradient 'ssr'",
     .prepare = [](World& w) { init_slice_refocus(w.lobe, "ssr"); },
     .act = [](World& w) { init_slice_refocus(w.lobe, "ssrB"); }, .snapshot = lobeState},
    {.block = "calc_slice", .record = "slice-select gradient 'ss'",
     .prepare = [](World& w) {
         init_slice(w.slice, "ss", 5.0); calc_slice(w.slice, w.rf, 0, "gss");
     },
     .act = [](World& w) { calc_slice(w.slice, w.otherRf, 0, "gssB"); }, .snapshot = sliceState},
    {.block = "calc_slice_refocus", .record = "refocusing gradient 'ssr'",
     .prepare = [](World& w) {
         computeSlices(w); init_slice_refocus(w.lobe, "ssr");
         calc_slice_refocus(w.lobe, w.slice, 0, "gssr");
     },
     .act = [](World& w) { calc_slice_refocus(w.lobe, w.otherSlice, 0, "gssrB"); },
     .snapshot = lobeState},
    {.block = "calc_slice_dephase", .record = "refocusing gradient 'ssd'",
     .prepare = [](World& w) {
         computeSlices(w); init_slice_refocus(w.lobe, "ssd");
         calc_slice_dephase(w.lobe, w.slice, 0, "gssd");
     },
     .act = [](World& w) { calc_slice_dephase(w.lobe, w.otherSlice, 0, "gssdB"); },
     .snapshot = lobeState},
    {.block = "init_readout", .record = "readout gradient 'ro'",
     .prepare = [](World& w) { init_readout(w.readout, "ro", 25.6, 128, 1e5); },
     .act = [](World& w) { init_readout(w.readout, "roB", 20.0, 256, 2e5); },
     .snapshot = readoutState},
    {.block = "init_readout_butterfly", .record = "readout gradient 'ro'",
     .prepare = [](World& w) {
         init_readout_butterfly(w.readout, "ro", 25.6, 128, 1e5, 1.0, 1e-3);
     },
     .act = [](World& w) { init_readout_butterfly(w.readout, "roB", 20.0, 256, 2e5, 2.0, 2e-3); },
     .snapshot = readoutState},
    {.block = "init_readout_refocus", .record = "dephasing gradient 'ror'",
     .prepare = [](World& w) { init_readout_refocus(w.lobe, "ror"); },
     .act = [](World& w) { init_readout_refocus(w.lobe, "rorB"); }, .snapshot = lobeState},
    {.block = "init_dephase", .record = "dephasing gradient 'deph'",
     .prepare = [](World& w) { init_dephase(w.lobe, "deph"); },
     .act = [](World& w) { init_dephase(w.lobe, "dephB"); }, .snapshot = lobeState},
    {.block = "init_phase", .record = "phase-encoding gradient 'pe'",
     .prepare = [](World& w) { init_phase(w.lobe, "pe", 25.6, 64); },
     .act = [](World& w) { init_phase(w.lobe, "peB", 20.0, 32); }, .snapshot = lobeState},
    {.block = "init_generic", .record = "gradient 'crush'",
     .prepare = [](World& w) { init_generic(w.lobe, "crush", 1.0, 1e-3); },
     .act = [](World& w) { init_generic(w.lobe, "crushB", 2.0, 2e-3); }, .snapshot = lobeState},
    {.block = "calc_readout", .record = "readout gradient 'ro'",
     .prepare = [](World& w) {
         init_readout(w.readout, "ro", 25.6, 128, 100000);
         calc_readout(w.readout, 0, "gro", "sw", "at");
     },
     .act = [](World& w) { calc_readout(w.readout, 1, "groB", "swB", "atB"); },
     .snapshot = readoutState},
    {.block = "calc_readout_refocus", .record = "dephasing gradient 'ror'",
     .prepare = [](World& w) {
         computeReadouts(w); init_readout_refocus(w.lobe, "ror");
         calc_readout_refocus(w.lobe, w.readout, 0, "gror");
     },
     .act = [](World& w) { calc_readout_refocus(w.lobe, w.otherReadout, 0, "grorB"); },
     .snapshot = lobeState},
    {.block = "calc_readout_rephase", .record = "dephasing gradient 'rorp'",
     .prepare = [](World& w) {
         computeReadouts(w); init_readout_refocus(w.lobe, "rorp");
         calc_readout_rephase(w.lobe, w.readout, 0, "grorp");
     },
     .act = [](World& w) { calc_readout_rephase(w.lobe, w.otherReadout, 0, "grorpB"); },
     .snapshot = lobeState},
    {.block = "calc_phase", .record = "phase-encoding gradient 'pe'",
     .prepare = [](World& w) {
         init_phase(w.lobe, "pe", 25.6, 64); calc_phase(w.lobe, 0, "gpe", "tpe");
     },
     .act = [](World& w) { calc_phase(w.lobe, 1, "gpeB", "tpeB"); }, .snapshot = lobeState},
    {.block = "calc_dephase", .record = "dephasing gradient 'deph'",
     .prepare = [](World& w) {
         init_dephase(w.lobe, "deph"); calc_dephase(w.lobe, 0, 1e-4, "gdeph", "tdeph");
     },
     .act = [](World& w) { calc_dephase(w.lobe, 0, 3e-4, "gdephB", "tdephB"); },
     .snapshot = lobeState},
    {.block = "calc_generic", .record = "gradient 'crush'",
     .prepare = [](World& w) {
         init_generic(w.lobe, "crush", 2.0, 1e-3); calc_generic(w.lobe, 0, "gcrush", "tcrush");
     },
     .act = [](World& w) { calc_generic(w.lobe, 1, "gcrushB", "tcrushB"); }, .snapshot = lobeState},
    {.block = "calc_sim_gradient", .record = "gradient 'diff'",
     .prepare = [](World& w) { computeLobes(w); calc_sim_gradient(w.a, w.b, w.c, 0.0, 0); },
     .act = [](World& w) { calc_sim_gradient(w.a, w.b, w.c, 6e-3, 0); }, .snapshot = lobesState},
};
// clang-format on

struct GateRow {
    int ix, orvarray;
    bool computes;
};
const GateRow kRows[] = {
    {.ix = 0, .orvarray = 0, .computes = true},   {.ix = 0, .orvarray = 1, .computes = true},
    {.ix = 1, .orvarray = 0, .computes = true},   {.ix = 1, .orvarray = 1, .computes = true},
    {.ix = 2, .orvarray = 0, .computes = false},  {.ix = 2, .orvarray = 1, .computes = true},
    {.ix = -1, .orvarray = 0, .computes = false}, {.ix = -1, .orvarray = 1, .computes = true},
};

// What a block did to the world the first element had prepared.
struct Outcome {
    std::string prepared;          // the records before the block
    std::string record;            // and after it
    std::vector<std::string> log;  // the host calls the block made
    int orverrorBefore, orverror;
    std::string message;  // what the run ended with ("(no abort)")
};

class GateTest : public BlockTest {
protected:
    // The records of one case, the two pulses as every case's blocks take them.
    static World world()
    {
        World w;
        w.rf = pulse(2e-3);
        w.otherRf = pulse(1e-3);
        return w;
    }

    // The first element prepares; then, as element `ix`, `act` (null: the first element's calls
    // again).
    Outcome run(const GateCase& c, int ix, int array, bool again = false)
    {
        World w = world();
        host::ix = 1;
        orvarray = 0;
        c.prepare(w);
        Outcome out{c.snapshot(w), {}, {}, orverror, 0, {}};
        const std::size_t before = host::callLog().size();
        host::ix = ix;
        orvarray = array;
        out.message = abortMessage([&] { again ? c.prepare(w) : c.act(w); });
        out.record = c.snapshot(w);
        out.orverror = orverror;
        for (std::size_t i = before; i < host::callLog().size(); ++i)
            out.log.push_back(host::callLog()[i].text);
        return out;
    }
};

TEST_F(GateTest, LaterElementsLeaveEverythingAsTheFirstLeftItUnlessOrvarrayIsSet)
{
    for (const GateCase& c : kCases) {
        // What the block does on the first element: it changes the record, and a calc_ block
        // writes back.
        restart();
        const Outcome first = run(c, 1, 0);
        ASSERT_EQ(first.message, "(no abort)") << c.block;
        ASSERT_TRUE(first.record != first.prepared)
            << c.block << ": the second inputs change nothing";
        if (std::string(c.block).rfind("calc_", 0) == 0) {
            ASSERT_FALSE(first.log.empty()) << c.block << " wrote nothing back";
        }
        for (const GateRow& row : kRows) {
            SCOPED_TRACE(testing::Message()
                         << c.block << ", ix " << row.ix << ", orvarray " << row.orvarray);
            restart();
            const Outcome o = run(c, row.ix, row.orvarray);
            ASSERT_EQ(o.prepared, first.prepared);
            if (row.computes) {
                EXPECT_EQ(o.message, "(no abort)");
                EXPECT_EQ(o.record, first.record);
                EXPECT_EQ(o.log, first.log);
                EXPECT_EQ(o.orverror, first.orverror);
                continue;
            }
            // Other values where the gate keeps: the run ends, naming the block, the record (its
            // kind and the name the program gave it) and the element, and the record is left as
            // it was.
            EXPECT_EQ(o.message,
                      sformat("ERROR: %s: element %d gives the %s other values than element 1 "
                              "computed it from, and later elements whose parameters are "
                              "unchanged keep the records: orvarray 1 computes every element\n",
                              c.block, row.ix, c.record));
            EXPECT_EQ(o.record, o.prepared);
            // The first element's values again: kept in silence.
            restart();
            const Outcome same = run(c, row.ix, row.orvarray, true);
            EXPECT_EQ(same.message, "(no abort)");
            EXPECT_EQ(same.record, same.prepared);
            EXPECT_TRUE(same.log.empty()) << same.log.front();
            EXPECT_EQ(same.orverror, same.orverrorBefore);
        }
    }
}

// A record that no gated block has left in its state (a fresh one, or one reset since) is
// computed where the gate keeps the others, and a record the gate keeps is kept beside it.
TEST_F(GateTest, AFreshRecordIsComputedWhereTheGateKeepsTheOthers)
{
    for (const GateCase& c : kCases) {
        SCOPED_TRACE(c.block);
        restart();
        World first = world();
        host::ix = 1;
        orvarray = 0;
        c.prepare(first);
        host::ix = 2;
        World fresh = world();
        ASSERT_EQ(abortMessage([&] { c.prepare(fresh); }), "(no abort)");
        EXPECT_EQ(c.snapshot(fresh), c.snapshot(first));
    }
}

// What a later element's blocks compute from, changed one way at a time after the first element.
TEST_F(GateTest, ALaterElementComputesUnlessNothingItsRecordsComeFromChanged)
{
    struct Row {
        const char* what;
        const char* set;       // added to the fixture's system
        void (*between)();     // after element 1
        bool computes;         // element 2
        bool declared = true;  // te, tr and nt declared unread, as the bundled sequence does
    };
    // clang-format off
    const Row rows[] = {
        {"nothing", "", [] {}, false},
        {"te, tr and nt, arrayed", "te 0.05 0.06\ntr 1 2\nnt 1 4\narray \"(te,tr,nt)\"\n",
         [] {}, false},
        {"te, tr and nt, arrayed and not declared",
         "te 0.05 0.06\ntr 1 2\nnt 1 4\narray \"(te,tr,nt)\"\n", [] {}, true, false},
        {"te arrayed, declared only after the first element", "te 0.05 0.06\narray \"te\"\n",
         [] { declareUnreadByBlocks({"te", "tr", "nt"}); }, true, false},
        {"an arrayed value", "thk 5 3\narray \"thk\"\n", [] {}, true},
        {"an arrayed name no block reads", "other 1 2\narray \"other\"\n", [] {}, true},
        {"an arrayed name equal in both", "thk 5 5\narray \"thk\"\n", [] {}, false},
        {"the set edited", "", [] { host::setParameter("thk", 3.0); }, true},
        {"a host global set", "", [] { host::rof1 = 2e-6; }, true},
        {"a library parameter set", "", [] { glim = 0.25; }, true},
        {"a run aborted", "",
         [] { EXPECT_EQ(abortMessage([] { host::abort_message("stop"); }), "stop"); }, true},
    };
    // clang-format on
    GenericGradient g;  // one record over the elements, as a global is
    // The lobe designed (twice each element, as one design): whether the blocks wrote back.
    const auto computes = [&g] {
        host::clearLog();
        init_generic(g, "crush", 2.0, 1e-3);
        calc_generic(g, 0, "gcrush", "");
        return putCmdCount() > 0;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        g = {};
        if (r.declared) declareUnreadByBlocks({"te", "tr", "nt"});
        host::loadParameterSet(host::ParameterSet::parseText(
            std::string("gmax 4\ntrise 0.0002\nnucgamma 4257.64\nrollout 0\n") + r.set));
        host::setDirectories(dirs_->user().string(), dirs_->system().string());
        host::beginElement(1);
        ASSERT_TRUE(computes());
        ASSERT_TRUE(computes());
        r.between();
        // A global set directly holds in the element begun next, as a program of its own sets it.
        const double rof1 = host::rof1;
        host::beginElement(2);
        host::rof1 = rof1;
        EXPECT_EQ(computes(), r.computes);
        // Decided once per element: a change in the middle of it changes nothing.
        host::rof1 = 5e-6;
        EXPECT_EQ(computes(), r.computes);
    }
}

// A number compared to within a recomputation's rounding, a relative 1e-9, away from its edge:
// a change of 5e-10 of it is the same number, one of 2e-9 another; -0 is 0; a number that is
// not finite equals none (a later element given one computes, one that computed from one and is
// given a number is given other values).
TEST_F(GateTest, ALaterElementKeepsANumberOnlyWithinARecomputationsRounding)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum class Outcome { Kept, Refused, Computed };
    struct Row {
        double first, later;
        Outcome outcome;
    };
    const Row rows[] = {
        {2.0, 2.0, Outcome::Kept},
        {2.0, 2.0 * (1 + 5e-10), Outcome::Kept},
        {2.0, 2.0 * (1 - 5e-10), Outcome::Kept},
        {-2.0, -2.0 * (1 + 5e-10), Outcome::Kept},
        {2.0, 2.0 * (1 + 2e-9), Outcome::Refused},
        {2.0, 2.0 * (1 - 2e-9), Outcome::Refused},
        {1e-300, 1e-300 * (1 + 2e-9), Outcome::Refused},
        {0.0, -0.0, Outcome::Kept},
        {-0.0, 0.0, Outcome::Kept},
        {0.0, 1e-300, Outcome::Refused},
        {2.0, nan, Outcome::Computed},
        {2.0, inf, Outcome::Computed},
        {2.0, -inf, Outcome::Computed},
        {nan, nan, Outcome::Computed},
        {inf, inf, Outcome::Computed},
        {-inf, -inf, Outcome::Computed},
        {nan, 2.0, Outcome::Refused},
        {inf, 2.0, Outcome::Refused},
        {inf, 1.7976931348623157e308, Outcome::Refused},
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << r.first << " then " << r.later);
        restart();
        GenericGradient g;
        host::ix = 1;
        init_generic(g, "crush", r.first, 1e-3);
        host::ix = 2;
        const std::string message = abortMessage([&] { init_generic(g, "crush", r.later, 1e-3); });
        switch (r.outcome) {
        case Outcome::Kept:
            EXPECT_EQ(message, "(no abort)");
            EXPECT_EQ(bits(g.amp), bits(r.first));
            break;
        case Outcome::Computed:
            EXPECT_EQ(message, "(no abort)");
            EXPECT_EQ(bits(g.amp), bits(r.later));
            break;
        case Outcome::Refused:
            EXPECT_EQ(message.rfind("ERROR: init_generic: element 2 gives the gradient 'crush' "
                                    "other values than element 1 computed it from",
                                    0),
                      0u)
                << message;
            EXPECT_EQ(bits(g.amp), bits(r.first));
            break;
        }
    }
}

// Where the records are kept because only parameters declared unread changed, a block given
// other values is refused naming them as declared.
TEST_F(GateTest, TheRefusalNamesTheDeclaredParametersThatChanged)
{
    struct Row {
        const char* set;
        std::initializer_list<std::string_view> declared;
        const char* named;
    };
    const Row rows[] = {
        {"thk 5 3\narray \"thk\"\n", {"thk"}, "the parameter that changed (thk) is"},
        {"thk 5 3\nte 0.05 0.06\narray \"(thk,te)\"\n",
         {"te", "thk"},
         "the parameters that changed (thk and te) are"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.set);
        restart();
        declareUnreadByBlocks(r.declared);
        host::loadParameterSet(host::ParameterSet::parseText(
            std::string("gmax 4\ntrise 0.0002\nnucgamma 4257.64\nrollout 0\n") + r.set));
        host::setDirectories(dirs_->user().string(), dirs_->system().string());
        SliceSelectGradient g;
        host::beginElement(1);
        init_slice(g, "ss", host::thk);
        host::beginElement(2);
        EXPECT_EQ(abortMessage([&] { init_slice(g, "ss", host::thk); }),
                  sformat("ERROR: init_slice: element 2 gives the slice-select gradient 'ss' other "
                          "values than element 1 computed it from, and the records are kept "
                          "because %s declared unread by the blocks (declareUnreadByBlocks): "
                          "declare only what no block's values come from, or orvarray 1 computes "
                          "every element\n",
                          r.named));
        EXPECT_EQ(g.thickness, 5.0);
    }
}

// Moving a record moves what the gate keeps of it along (records in a vector that grows are
// kept as they were), copying one copies nothing of it (the copy is computed).
TEST_F(GateTest, AMovedRecordIsKeptAndACopyIsComputed)
{
    static_assert(std::is_nothrow_move_constructible_v<GenericGradient> &&
                  std::is_nothrow_move_constructible_v<SliceSelectGradient> &&
                  std::is_nothrow_move_constructible_v<ReadoutGradient> &&
                  std::is_nothrow_move_constructible_v<RfPulse>);
    const auto design = [](GenericGradient& g) {
        host::clearLog();
        init_generic(g, "crush", 2.0, 1e-3);
        calc_generic(g, 0, "gcrush", "");
        return putCmdCount() > 0;
    };
    std::vector<GenericGradient> lobes(1);
    host::ix = 1;
    ASSERT_TRUE(design(lobes[0]));
    const GenericGradient* before = lobes.data();
    lobes.resize(lobes.capacity() + 1);
    ASSERT_NE(lobes.data(), before);
    GenericGradient copy = lobes[0];
    GenericGradient assigned;
    assigned = lobes[0];
    host::ix = 2;
    EXPECT_FALSE(design(lobes[0]));
    EXPECT_TRUE(design(copy));
    EXPECT_TRUE(design(assigned));
}

// The bits of a lobe's sample arrays: its waveform and its three segments'.
std::vector<std::vector<std::uint64_t>> sampleBits(const GenericGradient& g)
{
    std::vector<std::vector<std::uint64_t>> bits;
    for (const std::vector<double>* samples :
         {&g.dataPoints, &g.rampUp.dataPoints, &g.plateau.dataPoints, &g.rampDown.dataPoints}) {
        bits.emplace_back();
        for (double v : *samples) bits.back().push_back(std::bit_cast<std::uint64_t>(v));
    }
    return bits;
}

// The first sample that is +0.
double& firstZero(std::vector<double>& samples)
{
    for (double& v : samples)
        if (std::bit_cast<std::uint64_t>(v) == 0) return v;
    ADD_FAILURE() << "no sample is +0";
    return samples.front();
}

// A kept call leaves the samples the same call left, bit for bit, whatever the program did to the
// record's arrays between the elements or between the element's calls: a 0 made -0 or a NaN (equal
// to 0, or to nothing, as doubles compare), a sample changed, added or taken away, a segment's
// array changed; the arrays the kept init takes out of the record are compared before the kept
// calculation puts them back.
TEST_F(GateTest, AKeptCallLeavesTheSamplesTheSameCallLeftBitForBit)
{
    struct Row {
        const char* what;
        void (*change)(GenericGradient&);
        bool betweenCalls;  // after the later element's init instead of before it
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const Row rows[] = {
        {"nothing", [](GenericGradient&) {}, false},
        {"a sample 0 made -0", [](GenericGradient& g) { firstZero(g.dataPoints) = -0.0; }, false},
        {"a sample 0 made a NaN", [](GenericGradient& g) { firstZero(g.dataPoints) = nan; }, false},
        {"a sample changed", [](GenericGradient& g) { g.dataPoints[3] *= 2.0; }, false},
        {"a sample added", [](GenericGradient& g) { g.dataPoints.push_back(1.0); }, false},
        {"a sample taken away", [](GenericGradient& g) { g.dataPoints.pop_back(); }, false},
        {"the samples cleared", [](GenericGradient& g) { g.dataPoints.clear(); }, false},
        {"a ramp's sample 0 made -0",
         [](GenericGradient& g) { firstZero(g.rampDown.dataPoints) = -0.0; }, false},
        {"the plateau's samples changed",
         [](GenericGradient& g) { for (double& v : g.plateau.dataPoints) v = -v; }, false},
        {"samples set after the init", [](GenericGradient& g) { g.dataPoints = {1.0, 2.0}; }, true},
        {"the init's samples changed",
         [](GenericGradient& g) { g.dataPoints.assign(3, 0.5); g.rampUp.dataPoints = {7.0}; },
         true},
    };
    // clang-format on
    const auto design = [](GenericGradient& g, const Row* r) {
        init_generic(g, "crush", 2.0, 1e-3);
        if (r) r->change(g);
        calc_generic(g, 0, "gcrush", "");
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        GenericGradient g;
        host::ix = 1;
        design(g, nullptr);
        const auto first = sampleBits(g);
        ASSERT_FALSE(first[0].empty());
        for (int ix = 2; ix <= 4; ++ix) {
            SCOPED_TRACE(testing::Message() << "element " << ix);
            host::ix = ix;
            host::clearLog();
            if (!r.betweenCalls) r.change(g);
            design(g, r.betweenCalls ? &r : nullptr);
            EXPECT_EQ(putCmdCount(), 0u) << "the later element computed";
            EXPECT_EQ(sampleBits(g), first);
        }
    }
}

// What a kept call takes out of a record is kept beside it only for the record's next call that
// is to leave the same bytes: an echo-planar train built by ungated code after a kept init is not
// held twice, and a lobe's samples lie beside it only between its kept init and calculation.
TEST_F(GateTest, AKeptCallHoldsNoSamplesBesideTheRecordThatNoLaterCallLeaves)
{
    const auto held = [](const GenericGradient& g) {
        std::size_t capacity = 0;
        for (const std::vector<double>& spare : g.blocks.spare) capacity += spare.capacity();
        return capacity;
    };
    GenericGradient train, lobe;
    for (int ix = 1; ix <= 3; ++ix) {
        SCOPED_TRACE(testing::Message() << "element " << ix);
        host::ix = ix;
        init_phase(train, "blip", 25.6, 64);
        train.dataPoints.assign(100000, 0.25);  // built by code of the program's own
        EXPECT_EQ(held(train), 0u);
        init_generic(lobe, "crush", 2.0, 1e-3);
        if (ix > 1) {
            EXPECT_GT(held(lobe), 0u);
        }
        calc_generic(lobe, 0, "gcrush", "");
        EXPECT_EQ(held(lobe), 0u);
    }
}

// What a later element that computes leaves is what the gate keeps from then on, where it has the
// sizes of what was kept before and other samples.
TEST_F(GateTest, AComputingElementsSamplesAreKeptFromThenOn)
{
    GenericGradient g;
    const auto design = [&g](double amp) {
        host::clearLog();
        init_generic(g, "crush", amp, 1e-3);
        calc_generic(g, 0, "gcrush", "");
        return putCmdCount() > 0;
    };
    host::ix = 1;
    ASSERT_TRUE(design(2.0));
    const auto first = sampleBits(g);
    host::ix = 2;
    orvarray = 1;
    ASSERT_TRUE(design(3.0));
    const auto second = sampleBits(g);
    ASSERT_EQ(second[0].size(), first[0].size());
    ASSERT_NE(second, first);
    host::ix = 3;
    orvarray = 0;
    g.dataPoints = std::vector<double>(g.dataPoints.size(), 0.0);
    ASSERT_FALSE(design(3.0));
    EXPECT_EQ(sampleBits(g), second);
}

// A record given more calls an element than the gate notes (a program that never begins another
// element) is computed on every call of the next element, never kept from a part of them.
TEST_F(GateTest, ARecordOfTooManyCallsAnElementIsComputedOnEveryCall)
{
    GenericGradient g;
    const auto design = [&g] {
        host::clearLog();
        for (int i = 0; i < 300; ++i) calc_generic(g, 0, "gcrush", "");
        return putCmdCount();
    };
    host::ix = 1;
    init_generic(g, "crush", 2.0, 1e-3);
    const std::size_t first = design();
    ASSERT_GT(first, 0u);
    host::ix = 2;
    init_generic(g, "crush", 2.0, 1e-3);
    EXPECT_EQ(design(), first);
}

// The record a block computes, whatever its kind, for the tests of its fields.
using RecordRef = std::variant<GenericGradient*, SliceSelectGradient*, ReadoutGradient*, RfPulse*>;

// Each field of a record as text: its name, its value (bit for bit), and whether it is a sample
// array.
struct FieldText {
    std::string name, value;
    bool samples;
};
template <class Record>
std::vector<FieldText> fieldTexts(const Record& r)
{
    std::vector<FieldText> out;
    gateFields(
        [&out](std::uint64_t, FieldName name, const auto& v) {
            using T = std::remove_cvref_t<decltype(v)>;
            FieldText t{gate::fieldText(name), "", gate::isSamples<T>};
            if constexpr (std::is_same_v<T, std::string>)
                t.value = v;
            else if constexpr (std::is_same_v<T, double>)
                t.value = sformat("%a", v);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                t.value = std::to_string(v);
            else
                for (double x : v) appendf(t.value, "%a ", x);
            out.push_back(std::move(t));
        },
        r);
    return out;
}
std::vector<FieldText> fieldTexts(RecordRef r)
{
    return std::visit([](auto* record) { return fieldTexts(*record); }, r);
}
// Sets the field `index` to a value of the program's own, unlike any a block stores.
void setOwnValue(RecordRef r, std::size_t index)
{
    std::visit(
        [index](auto* record) {
            std::size_t i = 0;
            gateFields(
                [&](std::uint64_t, FieldName, auto& v) {
                    using T = std::remove_cvref_t<decltype(v)>;
                    if (i++ != index) return;
                    if constexpr (std::is_same_v<T, std::string>)
                        v = "own";
                    else if constexpr (std::is_same_v<T, double>)
                        v = 1234.5 + 0.125 * static_cast<double>(index);
                    else if constexpr (std::is_same_v<T, std::int32_t>)
                        v = 77 + static_cast<std::int32_t>(index);
                    else if constexpr (!gate::isSamples<T>)
                        std::fill(std::begin(v), std::end(v), 0.625);
                },
                *record);
        },
        r);
}

// A block and what it needs: the calls before it on the element (the same on every element), the
// block's call, and the record it computes.
struct FieldCase {
    const char* block;
    bool init;  // reads nothing of its record but the settings a synthesis takes from it
    std::function<void(World&)> before, call;
    std::function<RecordRef(World&)> record;
    std::vector<double> settings = {};  // the synthesis's settings array "ppars", if any
};
RecordRef sliceOf(World& w)
{
    return &w.slice;
}
RecordRef readoutOf(World& w)
{
    return &w.readout;
}
RecordRef lobeOf(World& w)
{
    return &w.lobe;
}
RecordRef pulseOf(World& w)
{
    return &w.designed;
}
void nothing(World&) {}

// clang-format off
const FieldCase kFieldCases[] = {
    {"init_slice", true, nothing, [](World& w) { init_slice(w.slice, "ss", 5.0); }, sliceOf},
    {"init_slice_butterfly", true, nothing,
     [](World& w) { init_slice_butterfly(w.slice, "ss", 5.0, 1.0, 1e-3); }, sliceOf},
    {"init_slice_refocus", true, nothing, [](World& w) { init_slice_refocus(w.lobe, "ssr"); },
     lobeOf},
    {"calc_slice", false, [](World& w) { init_slice(w.slice, "ss", 5.0); },
     [](World& w) { calc_slice(w.slice, w.rf, 0, "gss"); }, sliceOf},
    {"calc_slice_refocus", false,
     [](World& w) { computeSlices(w); init_slice_refocus(w.lobe, "ssr"); },
     [](World& w) { calc_slice_refocus(w.lobe, w.slice, 0, "gssr"); }, lobeOf},
    {"calc_slice_dephase", false,
     [](World& w) { computeSlices(w); init_slice_refocus(w.lobe, "ssd"); },
     [](World& w) { calc_slice_dephase(w.lobe, w.slice, 0, "gssd"); }, lobeOf},
    {"init_readout", true, nothing, [](World& w) { init_readout(w.readout, "ro", 25.6, 128, 1e5); },
     readoutOf},
    {"init_readout_butterfly", true, nothing,
     [](World& w) { init_readout_butterfly(w.readout, "ro", 25.6, 128, 1e5, 1.0, 1e-3); },
     readoutOf},
    {"init_readout_refocus", true, nothing, [](World& w) { init_readout_refocus(w.lobe, "ror"); },
     lobeOf},
    {"init_dephase", true, nothing, [](World& w) { init_dephase(w.lobe, "deph"); }, lobeOf},
    {"init_phase", true, nothing, [](World& w) { init_phase(w.lobe, "pe", 25.6, 64); }, lobeOf},
    {"init_generic", true, nothing, [](World& w) { init_generic(w.lobe, "crush", 1.0, 1e-3); },
     lobeOf},
    {"calc_readout", false, [](World& w) { init_readout(w.readout, "ro", 25.6, 128, 1e5); },
     [](World& w) { calc_readout(w.readout, 0, "gro", "sw", "at"); }, readoutOf},
    {"calc_readout_refocus", false,
     [](World& w) { computeReadouts(w); init_readout_refocus(w.lobe, "ror"); },
     [](World& w) { calc_readout_refocus(w.lobe, w.readout, 0, "gror"); }, lobeOf},
    {"calc_readout_rephase", false,
     [](World& w) { computeReadouts(w); init_readout_refocus(w.lobe, "rorp"); },
     [](World& w) { calc_readout_rephase(w.lobe, w.readout, 0, "grorp"); }, lobeOf},
    {"calc_phase", false, [](World& w) { init_phase(w.lobe, "pe", 25.6, 64); },
     [](World& w) { calc_phase(w.lobe, 0, "gpe", "tpe"); }, lobeOf},
    {"calc_dephase", false, [](World& w) { init_dephase(w.lobe, "deph"); },
     [](World& w) { calc_dephase(w.lobe, 0, 1e-4, "gdeph", "tdeph"); }, lobeOf},
    {"calc_generic", false, [](World& w) { init_generic(w.lobe, "crush", 2.0, 1e-3); },
     [](World& w) { calc_generic(w.lobe, 0, "gcrush", "tcrush"); }, lobeOf},
    {"calc_sim_gradient", false, computeLobes,
     [](World& w) { calc_sim_gradient(w.a, w.b, w.c, 0.0, 0); },
     [](World& w) -> RecordRef { return &w.a; }},
    {"calc_sim_gradient (a phase encode)", false,
     [](World& w) {
         computeLobes(w); init_phase(w.lobe, "pe", 25.6, 64); calc_phase(w.lobe, 0, "", "");
     },
     [](World& w) { calc_sim_gradient(w.lobe, w.b, w.c, 0.0, 0); }, lobeOf},
    {"init_rf", true, nothing, [](World& w) { init_rf(w.designed, "sinc90", 2e-3, 90.0, 0, 0); },
     pulseOf},
    {"shape_rf (a shape file)", true, nothing,
     [](World& w) { shape_rf(w.designed, "p", "sinc90", 2e-3, 90.0, 0, 0); }, pulseOf},
    {"shape_rf (a synthesis)", true, nothing,
     [](World& w) { shape_rf(w.designed, "p", "ORVsinc", 2e-3, 90.0, 0, 0); }, pulseOf},
    {"shape_rf (a gaussian)", true, nothing,
     [](World& w) { shape_rf(w.designed, "p", "ORVgauss", 2e-3, 90.0, 0, 0); }, pulseOf},
    {"shape_rf (a synthesis of given settings)", true, nothing,
     [](World& w) { shape_rf(w.designed, "p", "ORVsinc", 2e-3, 90.0, 0, 0); }, pulseOf,
     {2.0, 0.0, 7.0, 1.0, 0.0, 0.0}},
};
// clang-format on

// What a block does with each field of the record it computes, told by the block itself: the
// field set to a value of the program's own before a computing call, the call comes out
// otherwise (it reads the field), or the value is gone (it writes it) or is left (neither). On a
// later element that keeps, the same value set before the call ends the run naming the field
// where the block reads it; where it writes it the kept call leaves the record as the computing
// call did, and where it does neither it leaves the value as the program set it: an init (which
// designs afresh) never ends the run for a field it does not read; a calculation, which the
// gate holds to every field it may read, may end the run naming the field instead.
TEST_F(GateTest, AKeptCallLeavesTheFieldsItsBlockDoesNotComputeAndComparesThoseItReads)
{
    const auto without = [](std::vector<FieldText> fields, std::size_t i) {
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i));
        std::string s;
        for (const FieldText& f : fields) s += f.name + " " + f.value + "\n";
        return s;
    };
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.block);
        restart();
        if (!c.settings.empty()) host::setParameter("ppars", c.settings);
        // What the call leaves without a value of the program's own.
        World w0 = world();
        host::ix = 1;
        c.before(w0);
        c.call(w0);
        const std::vector<FieldText> plain = fieldTexts(c.record(w0));
        int neither = 0, written = 0, read = 0;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (plain[i].samples) continue;
            SCOPED_TRACE(plain[i].name);
            // The computing call, the field set before it.
            World w1 = world();
            host::ix = 1;
            c.before(w1);
            setOwnValue(c.record(w1), i);
            const std::string own = fieldTexts(c.record(w1))[i].value;
            const std::string computed = abortMessage([&] { c.call(w1); });
            const std::vector<FieldText> got = fieldTexts(c.record(w1));
            const bool reads = computed != "(no abort)" || without(got, i) != without(plain, i) ||
                               (got[i].value != own && got[i].value != plain[i].value);
            const bool writes = !reads && got[i].value != own;
            // A later element that keeps, the same value set before the call.
            World w2 = world();
            c.before(w2);
            c.call(w2);
            host::ix = 2;
            c.before(w2);
            setOwnValue(c.record(w2), i);
            const std::string message = abortMessage([&] { c.call(w2); });
            const std::vector<FieldText> kept = fieldTexts(c.record(w2));
            const bool namesIt =
                message.find(" (its " + plain[i].name + " enters as ") != std::string::npos;
            if (reads) {
                ++read;
                EXPECT_TRUE(namesIt) << "read, and kept: " << message;
                continue;
            }
            if (namesIt && !c.init) continue;  // the calculation holds it as it may read it
            (writes ? written : neither)++;
            ASSERT_EQ(message, "(no abort)");
            std::visit([](auto* r) { EXPECT_FALSE(computedThisElement(r->blocks)); }, c.record(w2));
            EXPECT_EQ(without(kept, i), without(plain, i));
            EXPECT_EQ(kept[i].value, writes ? plain[i].value : own)
                << (writes ? "written, and left as the program set it"
                           : "neither read nor written, and changed");
        }
        // Every kind of field met: the table tells something of each block.
        EXPECT_GT(written + neither + read, 0);
        EXPECT_TRUE(!c.init || read == 0 || std::string(c.block).rfind("shape_rf (a", 0) == 0);
    }
}

// What a block takes from the records it reads is given too: where a record it reads holds
// another value on a later element (a slice, made afresh each element, of another thickness; a
// pulse of another width) than on the element that computed the record it keeps, the run ends;
// where it holds the same, the kept call leaves what the computing call wrote into it (the
// pulse's bandwidth, which it had none of) as that call did.
TEST_F(GateTest, AKeptCallIsGivenWhatItReadsInOtherRecordsAndLeavesWhatItWroteThere)
{
    struct Row {
        const char* what;
        void (*element)(World& w, int ix);
        const char* refused;  // the block that ends the run on element 2 (null: none)
    };
    // clang-format off
    const Row rows[] = {
        {"a slice of the element's own thickness",
         [](World& w, int ix) {
             SliceSelectGradient fresh;
             init_slice(fresh, "ss", 2.0 + ix);
             calc_slice(fresh, w.rf, 0, "");
             init_slice_refocus(w.lobe, "ssr");
             calc_slice_refocus(w.lobe, fresh, 0, "");
         }, "calc_slice_refocus"},
        {"a readout of the element's own field of view",
         [](World& w, int ix) {
             ReadoutGradient fresh;
             init_readout(fresh, "ro", 20.0 + ix, 128, 1e5);
             calc_readout(fresh, 0, "", "", "");
             init_readout_refocus(w.lobe, "ror");
             calc_readout_rephase(w.lobe, fresh, 0, "");
         }, "calc_readout_rephase"},
        {"a pulse of the element's own width",
         [](World& w, int ix) {
             RfPulse fresh = BlockTest::pulse(1e-3 * ix);
             init_slice(w.slice, "ss", 5.0);
             calc_slice(w.slice, fresh, 0, "");
         }, "calc_slice"},
        {"a pulse designed alike, its bandwidth left to the slice",
         [](World& w, int) {
             init_rf(w.designed, "sinc90", 2e-3, 90.0, 0, 0);
             init_slice(w.slice, "ss", 5.0);
             calc_slice(w.slice, w.designed, 0, "");
         }, nullptr},
        {"a pulse whose bandwidth the program sets by element",
         [](World& w, int ix) {
             init_rf(w.designed, "sinc90", 2e-3, 90.0, 0, 0);
             w.designed.bandwidth = 2000.0 * ix;
             init_slice(w.slice, "ss", 5.0);
             calc_slice(w.slice, w.designed, 0, "");
         }, "calc_slice"},
        {"a pulse the program gives one bandwidth on every element",
         [](World& w, int) {
             init_rf(w.designed, "sinc90", 2e-3, 90.0, 0, 0);
             w.designed.bandwidth = 2500.0;
             init_slice(w.slice, "ss", 5.0);
             calc_slice(w.slice, w.designed, 0, "");
         }, nullptr},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        World w = world();
        host::ix = 1;
        ASSERT_EQ(abortMessage([&] { r.element(w, 1); }), "(no abort)");
        const double bandwidth = w.designed.bandwidth;
        host::ix = 2;
        const std::string message = abortMessage([&] { r.element(w, 2); });
        if (r.refused) {
            EXPECT_EQ(message.rfind(sformat("ERROR: %s: element 2 gives the ", r.refused), 0), 0u)
                << message;
            continue;
        }
        EXPECT_EQ(message, "(no abort)");
        EXPECT_FALSE(computedThisElement(w.slice.blocks));
        EXPECT_GT(bandwidth, 0.0);
        EXPECT_EQ(w.designed.bandwidth, bandwidth);
    }
}

// A record that enters a call with a number that is not finite in a field the block reads is
// computed, as a call given one is: on every element the lobe and its reports are those of a
// fresh record, whatever the element before held there.
TEST_F(GateTest, AFieldThatIsNotFiniteIsComputedOnEveryElement)
{
    const auto design = [this](GenericGradient& g, double duration) {
        takeOutput();
        init_generic(g, "crush", 2.0, 1e-3);
        g.duration = duration;
        const std::string message = abortMessage([&] { calc_generic(g, 0, "gcrush", ""); });
        return message + takeOutput() + state(g) + std::to_string(g.error);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> rows[] = {{nan, nan, nan}, {1e-3, nan, 1e-3}};
    for (const std::vector<double>& durations : rows) {
        restart();
        GenericGradient kept;
        for (int ix = 1; ix <= 3; ++ix) {
            SCOPED_TRACE(ix);
            host::ix = ix;
            const double d = durations[static_cast<std::size_t>(ix - 1)];
            const std::string got = design(kept, d);
            GenericGradient fresh;
            EXPECT_EQ(got, design(fresh, d));
            if (std::isnan(d)) {
                EXPECT_TRUE(computedThisElement(kept.blocks));
            }
        }
    }
}

// A lobe whose samples are more than the gate notes (a long train's waveform) is held once, in
// the record: its memo holds no copy of them. A later element computes it again as it keeps a
// short one: in silence (nothing written back, no report), to the same samples bit for bit, and
// given other values it ends the run as a kept call does.
TEST_F(GateTest, ALongLobeIsHeldOnceAndComputedSilentlyOnALaterElement)
{
    for (const double duration : {1e-3, 0.2}) {  // 250 and 50000 samples
        SCOPED_TRACE(duration);
        restart();
        GenericGradient g;
        const auto design = [&g, duration](double amp = 2.0) {
            host::clearLog();
            init_generic(g, "crush", amp, duration);
            g.display = 1;  // the calculation dumps the lobe where it reports
            calc_generic(g, 0, "gcrush", "");
            return putCmdCount();
        };
        host::ix = 1;
        takeOutput();
        ASSERT_GT(design(), 0u);
        ASSERT_FALSE(takeOutput().empty());
        const bool isLong = g.dataPoints.size() > 32768;
        EXPECT_EQ(isLong, duration > 0.1) << g.dataPoints.size();
        const auto first = sampleBits(g);
        std::size_t held = 0;
        for (const NotedCall& c : g.blocks.calls)
            if (const auto* state = std::any_cast<GenericGradient>(&c.state))
                held += state->dataPoints.size();
        EXPECT_EQ(held, isLong ? 0u : g.dataPoints.size());
        for (int ix = 2; ix <= 3; ++ix) {
            SCOPED_TRACE(ix);
            host::ix = ix;
            EXPECT_EQ(design(), 0u) << "a later element wrote back";
            EXPECT_EQ(takeOutput(), "");
            EXPECT_EQ(sampleBits(g), first);
            EXPECT_FALSE(computedThisElement(g.blocks));
        }
        host::ix = 4;
        EXPECT_EQ(
            abortMessage([&] {
                design(3.0);
            }).rfind("ERROR: init_generic: element 4 gives the gradient 'crush' other values", 0),
            0u);
    }
}

// A long lobe whose calculation reports an error and goes on (orvabort 1, its shape file cannot
// be made: the user's shapelib is a file): the element that computed it reports it and sets
// orverror; a later element that computes it again in silence adds no report and leaves orverror
// as it was, as a kept call does.
TEST_F(GateTest, ALongLobeThatErrsIsReportedByTheElementThatComputedItAlone)
{
    restart();
    const std::filesystem::path shapelib = std::filesystem::path(host::userdir) / "shapelib";
    std::filesystem::remove_all(shapelib);
    writeFile(shapelib, "not a directory\n");
    orvarray = 0;
    orvabort = 1;
    GenericGradient g;
    const auto design = [&g] {
        init_generic(g, "crush", 2.0, 0.2);
        calc_generic(g, 1, "", "");
    };
    host::ix = 1;
    orverror = 0;
    takeOutput();
    ASSERT_EQ(abortMessage(design), "(no abort)");
    ASSERT_GT(g.dataPoints.size(), 32768u);
    EXPECT_NE(orverror, 0);
    EXPECT_NE(takeOutput().find("E R R O R"), std::string::npos);
    for (int ix = 2; ix <= 3; ++ix) {
        SCOPED_TRACE(ix);
        host::ix = ix;
        orverror = 0;
        EXPECT_EQ(abortMessage(design), "(no abort)");
        EXPECT_EQ(orverror, 0);
        EXPECT_EQ(takeOutput(), "");
        EXPECT_FALSE(computedThisElement(g.blocks));
    }
    orvabort = 0;
}

}  // namespace
}  // namespace orv::test
