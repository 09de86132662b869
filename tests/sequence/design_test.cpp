// The sequence's design: the chirp's time-bandwidth identities, the excitation at the z share of
// the chirp bandwidth, the encoding gradients' plateaus against the bandwidths they encode, the
// segment positions, belta and Resmod, the refusals of inputs a later step would divide by, and
// a crusher time off the gradient raster.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/params.h"
#include "modules/globals.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

using DesignTest = SequenceTest;

struct IdentityCase {
    const char* what;
    std::vector<Change> changes;
};

// The identities hold whatever the protocol: the default, a thinner slice at another belta, four
// segments with an offset, and the time-bandwidth product computed from the readout ("FT").
TEST_F(DesignTest, TheChirpBandwidthIsSharedBetweenTheEncodingGradients)
{
    const IdentityCase cases[] = {
        {"default", {}},
        {"belta 0.3, 1.5 mm", {{"belta", 0.3}, {"thk", 1.5}, {"Rvalue", 40.0}}},
        {"four segments",
         {{"nseg", 4.0}, {"ppe", 0.2}, {"Gysign", -1.0}, {"lpe", 4.0}, {"belta", 0.6}}},
        {"Resmod FT", {{"Resmod", "FT"}, {"belta", 0.4}}},
        // The set's p1 is replaced by the one the shape gives: one the host cannot play (0 in a
        // set that never ran) is no refusal.
        {"p1 0", {{"p1", 0.0}}},
        {"p1 -4e-5", {{"p1", -4e-5}}},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.what);
        install("default.par", c.changes);
        run();
        const SequenceRun& r = last();
        const double gamma = host::nuc_gamma();
        EXPECT_NEAR(r.Tp * r.BW, r.Rvalue, kIdentity * r.Rvalue);
        EXPECT_NEAR(r.BWy + r.BWz, r.BW, kIdentity * r.BW);
        EXPECT_NEAR(r.BWy / r.BW, r.belta, kRounding);
        EXPECT_NEAR(r.Tp, 0.25 * epiro_grad.duration / r.belta, kExact);
        // The excitation has the z bandwidth: its width times BWz is its time-bandwidth product.
        // The host plays the width on its 50 ns grid, and the slice gradient follows the width
        // played: its plateau spans the played pulse's bandwidth over thk.
        EXPECT_NEAR(host::p1 * r.BWz, p1_rf.header.exciteWidth, kIdentity);
        constexpr double kHalfStep = 0.5 * 400 * 50e-9;  // half a step of 400 ticks of 50 ns
        EXPECT_NEAR(p1_rf.rfDuration, host::p1, kHalfStep);
        EXPECT_NEAR(ss_grad.rfBandwidth * p1_rf.rfDuration, p1_rf.header.exciteWidth, kIdentity);
        EXPECT_NEAR(gamma * ss_grad.ssamp * host::thk * 0.1, ss_grad.rfBandwidth, kRate);
        // A slice of thickness thk at Gzenc spans BWz, and so does Gz_enc's plateau.
        EXPECT_NEAR(gamma * r.Gzenc * host::thk * 0.1, r.BWz, kIdentity * r.BWz);
        EXPECT_NEAR(Gz_enc.ssamp, r.Gzenc, kIdentity);
        // Gy_enc sweeps BWy across one segment's width lpe/nseg: its plateau is Gyenc * nseg^2,
        // the gradient the chirps' offset lists are computed for.
        EXPECT_NEAR(Gy_enc.ssamp, r.Gyenc * nseg * nseg, kIdentity);
        EXPECT_NEAR(gamma * Gy_enc.ssamp * host::lpe / nseg, r.BWy, kIdentity * r.BWy);
        EXPECT_NEAR(resultLine("BW= "), r.BW, kRate);
    }
}

TEST_F(DesignTest, ResmodFTComputesRvalueFromTheEchoesPerSegment)
{
    struct Row {
        const char* resmod;
        bool computed;
    };
    for (const Row& row : {Row{"FT", true}, Row{"FTX", false}, Row{"ft", false}, Row{"n", false}}) {
        SCOPED_TRACE(row.resmod);
        install("default.par", {{"Resmod", row.resmod}, {"belta", 0.25}, {"nseg", 2.0}});
        run();
        const double expected = row.computed ? 64.0 / 2 * 0.25 / 0.25 / 0.75 : 60.0;
        EXPECT_DOUBLE_EQ(last().Rvalue, expected);
        bool written = false;
        for (const std::string& line : hostCalls("putCmd"))
            if (line.rfind("Rvalue= ", 0) == 0) written = true;
        EXPECT_EQ(written, row.computed);
    }
}

TEST_F(DesignTest, BeltaOutsideZeroToOneIsHalf)
{
    struct Row {
        double belta, used;
    };
    for (const Row& row : {Row{1.7, 0.5}, Row{-0.2, 0.5}, Row{0.3, 0.3}}) {
        install("default.par", {{"belta", row.belta}});
        run();
        EXPECT_EQ(last().belta, row.used) << row.belta;
        EXPECT_NEAR(last().BWy, row.used * last().BW, kIdentity);
        EXPECT_NEAR(last().BWz, (1 - row.used) * last().BW, kIdentity);
    }
}

// Segment i lies at s * (i lpe/nseg - lpe/2 + lpe/(2 nseg) + Gysign ppe), s alternating: the
// unsigned positions are spaced lpe/nseg and centred on Gysign * ppe.
TEST_F(DesignTest, SegmentPositionsAreSpacedAndCentredOnTheOffset)
{
    install("default.par", {{"nseg", 4.0}, {"lpe", 2.0}, {"Gysign", 0.0}});
    run();
    EXPECT_EQ(last().segpos, (std::vector<double>{-0.75, 0.25, 0.25, -0.75}));

    struct Row {
        double nseg, lpe, ppe, gysign;
    };
    for (const Row& row : {Row{4, 2.0, 0.3, 1}, Row{8, 4.0, -0.5, -1}, Row{2, 3.0, 0.7, 1}}) {
        install("default.par",
                {{"nseg", row.nseg}, {"lpe", row.lpe}, {"ppe", row.ppe}, {"Gysign", row.gysign}});
        run();
        const std::vector<double>& p = last().segpos;
        ASSERT_EQ(p.size(), static_cast<std::size_t>(row.nseg));
        std::vector<double> unsigned_(p.size());
        for (std::size_t i = 0; i < p.size(); ++i) unsigned_[i] = (i % 2 ? -1 : 1) * p[i];
        double mean = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            mean += unsigned_[i] / row.nseg;
            if (i > 0) {
                EXPECT_NEAR(unsigned_[i] - unsigned_[i - 1], row.lpe / row.nseg, kRounding);
            }
        }
        EXPECT_NEAR(mean, row.gysign * row.ppe, kRounding);
        // The host's chirp offsets follow: gamma * (-+Gyenc nseg^2) * position.
        const auto lists = calls("gen_offsetlist");
        ASSERT_EQ(lists.size(), 3u);
        EXPECT_EQ(lists[1]->args.at(0), lists[2]->args.at(0));
        EXPECT_DOUBLE_EQ(std::stod(lists[1]->args.at(1)), -last().Gyenc * row.nseg * row.nseg);
    }
}

// The display and timing builds compute no positions and no offsets: the lists are zeros.
TEST_F(DesignTest, OnlyTheAcquisitionBuildComputesPositions)
{
    install("default.par", {{"nseg", 4.0}, {"ppe", 0.5}});
    for (Build b : {Build::Display, Build::Timing}) {
        run(b);
        EXPECT_EQ(last().segpos, std::vector<double>(4, 0.0));
        EXPECT_EQ(last().chirpoffset1, std::vector<double>(4, 0.0));
    }
}

// Inputs that a later step would divide by, or that the lists cannot hold, end the run naming
// the parameter.
TEST_F(DesignTest, RefusedInputsNameTheParameter)
{
    struct Row {
        std::vector<Change> changes;
        const char* named;
    };
    const Row rows[] = {
        {{{"belta", 0.0}}, "belta must lie strictly between 0 and 1 (0)"},
        {{{"belta", 1.0}}, "belta must lie strictly between 0 and 1 (1)"},
        {{{"Rvalue", 0.0}}, "Rvalue (0, the chirps' time-bandwidth product) must be at least 1"},
        {{{"Rvalue", -5.0}}, "Rvalue (-5, the chirps' time-bandwidth product) must be at least 1"},
        {{{"Resmod", "FT"}, {"belta", 0.0}}, "belta must lie strictly between 0 and 1 (0)"},
        {{{"lpe", 0.0}}, "lpe (phase-encode field of view) must be > 0 (0 cm)"},
        {{{"thk", 0.0}}, "thk (slice thickness) must be > 0 (0 mm)"},
        {{{"thk", -2.0}}, "thk (slice thickness) must be > 0 (-2 mm)"},
        {{{"ns", 0.0}}, "ns (number of slices) must be > 0 (0)"},
        {{{"ns", 257.0}}, "ns (257) exceeds the 256 slice positions (pss) the host holds"},
        {{{"seqcon", "n"}}, "seqcon (\"n\") must have a second character"},
        {{{"nv", 96.0}, {"nseg", 32.0}}, "echo train length 3 (nv/nseg) must be even"},
        {{{"ssepi", 1.0}}, "ssepi (1) adds 2*ssepi readout lobes"},
    };
    for (const Row& row : rows) {
        install("default.par", row.changes);
        const std::string message = abortOf();
        EXPECT_NE(message.find(row.named), std::string::npos) << message;
        EXPECT_EQ(message.rfind("ERROR orvspen: ", 0), 0u) << message;
        EXPECT_FALSE(issued("status")) << row.named;
    }
}

// The largest slice count the host holds and a segment count above 256 run: the lists are as
// long as their counts.
TEST_F(DesignTest, ListsAreAsLongAsTheirCounts)
{
    install("default.par", {{"ns", 256.0}, {"mintr", "y"}});
    run();
    EXPECT_EQ(last().freq90.size(), 256u);
    install("default.par", {{"nseg", 300.0}, {"nv", 600.0}, {"lpe", 30.0}, {"Rvalue", 2.0}});
    run();
    EXPECT_EQ(last().segpos.size(), 300u);
    EXPECT_EQ(last().chirpoffset2.size(), 300u);
    EXPECT_EQ(calls("gen_offsetlist")[1]->args.at(3), "300");
}

// The readout and blip slew rates stay as the constructors and the builder set them, on every
// element, whatever the orientation.
TEST_F(DesignTest, ObliquePlanesLeaveTheSlewRates)
{
    std::vector<double> rates;
    for (const char* orient : {"trans", "oblique"}) {
        install("default.par",
                {{"orient", orient}, {"psi", 30.0}, {"array", "nt"}, {"nt", {1, 1}}});
        for (int ix : {1, 2}) {
            run(Build::Acquisition, ix);
            rates.push_back(epiro_grad.slewRate);
            rates.push_back(epipe_grad.slewRate);
        }
    }
    for (std::size_t i = 2; i < rates.size(); ++i) EXPECT_EQ(rates[i], rates[i % 2]) << i;
}

// A tcrush off the 4 us gradient raster is played as the next step on it, as the preparation
// modules' crusher times are: the run is the one of that step, statement for statement and line
// for line, in each build, and both chirps' crushers last it.
TEST_F(DesignTest, CrusherTimeOffTheRasterPlaysTheNextRasterStep)
{
    for (Build build : {Build::Acquisition, Build::Display, Build::Timing}) {
        SCOPED_TRACE(static_cast<int>(build));
        std::vector<std::string> onRaster;
        for (double tcrush : {0.000252, 0.00025, 0.0002481}) {
            SCOPED_TRACE(tcrush);
            install("default.par", {{"tcrush", tcrush}});
            ASSERT_EQ(abortOf(build), "(no abort)");
            std::vector<std::string> texts;
            for (const auto& e : host::callLog()) texts.push_back(e.text);
            if (onRaster.empty()) onRaster = texts;
            EXPECT_EQ(texts, onRaster);
            for (const SliceSelectGradient* g : {&Gy_enc, &Gz_enc}) {
                EXPECT_DOUBLE_EQ(g->cr1TotalDuration, 0.000252) << g->name;
                EXPECT_DOUBLE_EQ(g->cr2TotalDuration, 0.000252) << g->name;
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
