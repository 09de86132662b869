// The receiver offset of each echo of an off-centre readout (pro 0.5 on default.par): the echo
// pair's first echo, on the positive readout lobe, is acquired at -rofreq1 and the second, on the
// negative lobe, at -rofreq2, alternately over the whole train. The offset in effect at each
// acquisition is read by a log sink as the acquisition is issued (no stream records roff, and
// after the run it holds only the last one); the offsets are held to what the two offset
// statements give, and those to gamma times pro times the readout amplitude the train plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host.h"
#include "modules/globals.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

constexpr double kPro = 0.5;       // cm: the readout offset
constexpr double kH1 = 4257.7478;  // Hz/G: protons, as the stand-in's nuc_gamma gives them (tn H1)

// What a run issues, each entry with the receiver offset in effect when it was issued.
struct Noted {
    host::LogEntry entry;
    double roff = 0;
};

class ReceiverOffsetTest : public SequenceTest {
protected:
    std::vector<Noted> runNoted(Build build)
    {
        install("default.par", {{"pro", kPro}});
        std::vector<Noted> noted;
        const host::LogSink previous = host::setLogSink([&noted](const host::LogEntry& e) {
            noted.push_back({e, host::roff});
        });
        const std::string aborted = abortOf(build);
        host::setLogSink(previous);
        EXPECT_EQ(aborted, "(no abort)");
        return noted;
    }
};

double number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// The offsets in effect at each acquisition, in order.
std::vector<double> offsetsAtAcquisitions(const std::vector<Noted>& noted, Build build)
{
    std::vector<double> out;
    for (const Noted& n : noted) {
        const bool acquisition =
            build == Build::Acquisition
                ? n.entry.call == "acquire"
                : n.entry.call == "ZEVprint" && n.entry.text.rfind("1 acquire ", 0) == 0;
        if (acquisition) out.push_back(n.roff);
    }
    return out;
}

TEST_F(ReceiverOffsetTest, EachEchoOfAPairIsAcquiredAtItsLobesOffset)
{
    const std::vector<Noted> noted = runNoted(Build::Acquisition);
    // The readout train as it plays: its x amplitude, the readout lobe's peak.
    double played = 0;
    std::vector<const host::LogEntry*> offsets;
    for (const Noted& n : noted) {
        if (n.entry.call == "phase_encode3_oblshapedgradient" &&
            n.entry.args[0] == "\"" + epiro_grad.name + "\"")
            played = number(n.entry.args[4]);
        if (n.entry.call == "gen_poffset") offsets.push_back(&n.entry);
    }
    ASSERT_GT(played, 0.0);
    const double expected = kPro * kH1 * played;  // Hz: the positive lobe's offset frequency
    ASSERT_GT(expected, 1000.0);

    // The two offset statements: pro at the positive lobe's and at the negative lobe's amplitude.
    ASSERT_EQ(offsets.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(number(offsets[k]->args[0]), kPro);
        EXPECT_EQ(number(offsets[k]->args[1]), k == 0 ? played : -played);
    }
    const double rofreq[2] = {kH1 * kPro * played, kH1 * kPro * -played};

    const std::vector<double> roff = offsetsAtAcquisitions(noted, Build::Acquisition);
    // One echo pair is issued once (the host's loop plays it etl/2 times): two acquisitions.
    ASSERT_EQ(roff.size() % 2, 0u);
    ASSERT_GE(roff.size(), 2u);
    for (std::size_t i = 0; i < roff.size(); ++i) {
        SCOPED_TRACE("acquisition " + std::to_string(i));
        EXPECT_NEAR(roff[i], -rofreq[i % 2], 1e-9 * expected);
    }
    EXPECT_NEAR(roff[0], -expected, 1e-9 * expected);
    EXPECT_NEAR(roff[1], expected, 1e-9 * expected);
}

// The display build sets roff from what the display sink returns for each offset record: the
// whole hertz of gamma times the two numbers the record prints.
TEST_F(ReceiverOffsetTest, TheDisplayBuildAcquiresEachEchoAtItsRecordsOffset)
{
    const std::vector<Noted> noted = runNoted(Build::Display);
    std::vector<double> rofreq;
    for (const Noted& n : noted)
        if (n.entry.call == "ZEVprint" && n.entry.text.rfind("44 poffset ", 0) == 0)
            rofreq.push_back(
                std::round(kH1 * numberAfter(n.entry.text, " pro ") *
                           (rofreq.empty() ? numberAfter(n.entry.text, " epiro_grad.roamp ")
                                           : numberAfter(n.entry.text, " -epiro_grad.roamp "))));
    ASSERT_EQ(rofreq.size(), 2u);
    EXPECT_GT(rofreq[0], 1000.0);
    EXPECT_EQ(rofreq[1], -rofreq[0]);
    const std::vector<double> roff = offsetsAtAcquisitions(noted, Build::Display);
    ASSERT_GE(roff.size(), 2u);
    ASSERT_EQ(roff.size() % 2, 0u);
    for (std::size_t i = 0; i < roff.size(); ++i) {
        SCOPED_TRACE("acquisition " + std::to_string(i));
        EXPECT_EQ(roff[i], -rofreq[i % 2]);
    }
}

}  // namespace
}  // namespace orv::test
