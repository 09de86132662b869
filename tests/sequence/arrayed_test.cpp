// An arrayed run of the sequence's own timing (tr, te): the gated building blocks compute the
// sequence's records on the first element only (every element with orvarray), since no block
// reads them, while the sequence's own values (TE and TR, the fillers, the write-back, the
// experiment time) are computed afresh on every element.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/params.h"
#include "modules/globals.h"
#include "sequence/sequence.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

using ArrayedTest = SequenceTest;

// What a later element would change if it recomputed a record.
struct Snapshot {
    std::vector<double> numbers;
    std::vector<std::vector<double>> samples;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot()
{
    Snapshot s;
    for (const SliceSelectGradient* g : {&Gy_enc, &Gz_enc, &ss_grad}) {
        s.numbers.insert(s.numbers.end(), {g->amp, g->duration, g->ssamp, g->rfDelayFront});
        s.samples.push_back(g->dataPoints);
    }
    for (const GenericGradient* g : {&Gz_acq, &Gz_per}) {
        s.numbers.insert(s.numbers.end(), {g->amp, g->duration, g->tramp, g->m0});
        s.samples.push_back(g->dataPoints);
    }
    return s;
}

// A number as the host log writes it: shortest round trip.
std::string shortest(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

int blockWriteBacks(const std::string& name)
{
    int n = 0;
    for (const std::string& line : hostCalls("putCmd"))
        n += line == "exists('" + name + "','parameter'):$ex\n";
    return n;
}

TEST_F(ArrayedTest, LaterElementsReuseTheRecordsAndRecomputeTheTiming)
{
    install("arrayed.par");
    ASSERT_EQ(host::arrayElements(), 3);
    Snapshot first;
    for (int ix = 1; ix <= 3; ++ix) {
        SCOPED_TRACE(ix);
        run(Build::Acquisition, ix);
        const double tr = std::vector<double>{0.1, 0.2, 0.3}[ix - 1];
        EXPECT_EQ(host::tr, tr);
        EXPECT_NEAR(resultLine("tr= "), tr, kResultLine);
        // The filler of each slice is what this element's tr leaves above the minimum.
        const auto s = stream();
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            if (s[i]->call == "nowait_endloop") {
                EXPECT_NEAR(std::stod(s[i + 1]->args.at(0)), tr - trmin, kExact);
            }
        }
        EXPECT_EQ(hostCalls("g_setExpTime"),
                  std::vector<std::string>{"g_setExpTime(" + shortest(tr * 3) + ")"});
        // The blocks write the encoding amplitudes back on the first element only; the
        // sequence's own lines come every time.
        EXPECT_EQ(blockWriteBacks("Gyenc"), ix == 1 ? 1 : 0);
        EXPECT_NEAR(resultLine("Gyenc= "), last().Gyenc, kResultLine);
        if (ix == 1)
            first = snapshot();
        else
            EXPECT_TRUE(snapshot() == first);
    }
}

TEST_F(ArrayedTest, AnArrayedTeMovesTheFillersOnly)
{
    install("default.par", {{"array", "te"}, {"te", {0.06, 0.08}}, {"minte", "n"}});
    run(Build::Acquisition, 1);
    const SequenceRun first = last();
    const double firstTrmin = trmin;
    const Snapshot records = snapshot();
    run(Build::Acquisition, 2);
    EXPECT_EQ(last().TEmin, first.TEmin);
    EXPECT_NEAR(last().te_delay1 - first.te_delay1, 0.01, kExact);  // (te - TEmin) / 2 each
    EXPECT_NEAR(last().te_delay2 - first.te_delay2, 0.01, kExact);
    EXPECT_NEAR(trmin - firstTrmin, 0.02, kExact);
    EXPECT_TRUE(snapshot() == records);
}

// The write-backs of the element's last run, by parameter: each macro block that writes one
// (its existence tests, its values, its processed copy), as written.
std::map<std::string, std::string> writeBacks()
{
    std::map<std::string, std::string> blocks;
    std::string* open = nullptr;
    for (const std::string& line : hostCalls("putCmd")) {
        const bool starts = line.rfind("exists('", 0) == 0;
        if (starts && line.find("','parameter'):$ex") != std::string::npos) {
            const std::string name = line.substr(8, line.find('\'', 8) - 8);
            open = &blocks[name];
        } else if (!starts && line.rfind("if ", 0) != 0 && line.rfind("endif", 0) != 0 &&
                   line.rfind("  ", 0) != 0) {
            open = nullptr;  // a line of the sequence's own ("te= ...")
        }
        if (open) *open += line;
    }
    return blocks;
}
std::vector<std::string> namesOf(const std::map<std::string, std::string>& blocks)
{
    std::vector<std::string> names;
    for (const auto& [name, text] : blocks) names.push_back(name);
    return names;
}

// A record long enough that a later element computes it again rather than keep a copy (the z
// gradient under the readout train from np 512, the chirps' encoding gradients from np 2048)
// writes nothing back there, as a kept record: over a te array, the later elements write back
// what they write at np 128, where every record is kept, each as the first element wrote it,
// and the first element writes the long records' amplitudes and the train's length.
TEST_F(ArrayedTest, ALaterElementWritesNothingOfItsLongRecordsBackAtAnyNp)
{
    std::vector<std::string> kept;  // what a later element writes back at np 128
    for (const double np : {128.0, 512.0, 2048.0, 4096.0}) {
        SCOPED_TRACE(np);
        install(
            "default.par",
            {{"array", "te"}, {"te", {1.2, 1.21, 1.22}}, {"minte", "n"}, {"tr", 5.0}, {"np", np}});
        std::map<std::string, std::string> first;
        for (int ix = 1; ix <= 3; ++ix) {
            SCOPED_TRACE(ix);
            run(Build::Acquisition, ix);
            const std::map<std::string, std::string> blocks = writeBacks();
            if (ix == 1) {
                first = blocks;
                for (const char* name : {"Gyenc", "Gzenc", "Gzacq", "tacq"})
                    EXPECT_EQ(first.count(name), 1u) << name;
                continue;
            }
            if (kept.empty()) kept = namesOf(blocks);
            EXPECT_EQ(namesOf(blocks), kept);
            for (const auto& [name, text] : blocks) EXPECT_EQ(text, first[name]) << name;
        }
        // Long where np asks it: more samples than the gate keeps a copy of.
        const std::size_t samples = Gz_acq.dataPoints.size() + Gz_acq.rampUp.dataPoints.size() +
                                    Gz_acq.plateau.dataPoints.size() +
                                    Gz_acq.rampDown.dataPoints.size();
        EXPECT_EQ(samples > 32768, np >= 512) << samples;
    }
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Gzacq"), 0);
}

// The gated records, the library's globals and the sequence's own, that a gated block computed
// on the element that ran last.
std::vector<std::string> computedRecords()
{
    std::vector<std::string> names;
#define ORV_COMPUTED(n) \
    if (computedThisElement(n.blocks)) names.push_back(#n);
    ORV_GENERIC_RECORDS(ORV_COMPUTED)
    ORV_SLICE_RECORDS(ORV_COMPUTED)
    ORV_READOUT_RECORDS(ORV_COMPUTED)
    ORV_RF_RECORDS(ORV_COMPUTED)
#undef ORV_COMPUTED
    // The sequence's own.
    const std::pair<const char*, const BlockMemo*> own[] = {
        {"Gy_enc", &Gy_enc.blocks}, {"Gz_enc", &Gz_enc.blocks},   {"Gz_acq", &Gz_acq.blocks},
        {"Gz_per", &Gz_per.blocks}, {"Gzdiff1", &Gzdiff1.blocks}, {"Gzdiff2", &Gzdiff2.blocks},
    };
    for (const auto& [name, memo] : own)
        if (computedThisElement(*memo)) names.push_back(name);
    return names;
}

// The parameters the sequence declares its blocks never read, arrayed on each bundled set (te,
// tr, nt, and te with tr): the first element computes the records, the later ones keep every
// one of them, the fields the sequence sets between its blocks (the diffusion lobe lengthened
// by its ramp) as the first element set them.
TEST_F(ArrayedTest, TheBundledSetsKeepEveryRecordOnTheLaterElementsOfTheirOwnTiming)
{
    const std::vector<std::vector<Change>> arrays = {
        {{"te", {0.06, 0.08}}, {"minte", "n"}, {"array", "te"}},
        {{"tr", {2.0, 3.0}}, {"mintr", "n"}, {"array", "tr"}},
        {{"nt", {1.0, 2.0}}, {"array", "nt"}},
        {{"te", {0.06, 0.08}},
         {"minte", "n"},
         {"tr", {2.0, 3.0}},
         {"mintr", "n"},
         {"array", "(te,tr)"}},
    };
    for (const char* set : {"default.par", "diffusion.par", "arrayed.par"}) {
        for (const std::vector<Change>& changes : arrays) {
            SCOPED_TRACE(testing::Message() << set << ", " << changes.size() << " changes");
            install(set, changes);
            ASSERT_EQ(abortOf(Build::Acquisition, 1), "(no abort)");
            const std::vector<std::string> first = computedRecords();
            EXPECT_GE(first.size(), 10u);
            ASSERT_EQ(abortOf(Build::Acquisition, 2), "(no abort)");
            EXPECT_EQ(computedRecords(), std::vector<std::string>{});
        }
    }
}

// With orvarray every element designs its records again.
TEST_F(ArrayedTest, OrvarrayRecomputesEveryElement)
{
    install("arrayed.par", {{"orvarray", 1.0}});
    for (int ix = 1; ix <= 3; ++ix) {
        run(Build::Acquisition, ix);
        EXPECT_EQ(blockWriteBacks("Gyenc"), 1) << ix;
        EXPECT_EQ(blockWriteBacks("Gzacq"), 1) << ix;
    }
}

}  // namespace
}  // namespace orv::test
