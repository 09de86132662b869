// TE and TR as the acquisition stream plays them. The stream is timed statement by statement
// (stream_clock.h) and held against the requested times:
//   - excitation centre to train centre is te + 8 us: the TE terms leave out the two 4 us pads
//     after the excitation's chirp powers and before the readout prephaser; with Tf > 0 taken
//     out of te_delay2 it is te + 8 us - Tf;
//   - one slice lasts tr/ns + 20 us + tep: the TR terms leave out the three 4 us pads before the
//     excitation, the two above and the delay tep after the train starts; a spoiler reserves
//     2 tspoil that no statement plays, and fat saturation reserves fsatTime in every slice
//     while it plays once per repetition, before the slices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/params.h"
#include "first_slice.h"
#include "modules/globals.h"
#include "sequence_fixture.h"
#include "stream_clock.h"

namespace orv::test {
namespace {

using TimingTest = SequenceTest;

constexpr double kPad = 4e-6;
constexpr double kTol = 1e-12;

struct EchoCase {
    const char* what;
    const char* set;
    std::vector<Change> changes;
    double offset;  // centre to centre minus te
};

TEST_F(TimingTest, ExcitationToTrainCentreIsTe)
{
    // The Tf rule's second branch: Tf at or above te_delay2 moves the difference into
    // te_delay1 and sets te_delay2 to 0, so the centres move by Tf - 2 te_delay2.
    install("default.par");
    run();
    const double td2 = last().te_delay2;
    ASSERT_GT(td2, 0.0);
    const EchoCase cases[] = {
        {"minimum te", "default.par", {}, 2 * kPad},
        {"longer te", "default.par", {{"minte", "n"}, {"te", 0.07}}, 2 * kPad},
        {"Tf 2 ms", "default.par", {{"Tf", 0.002}}, 2 * kPad - 0.002},
        {"Tf above te_delay2", "default.par", {{"Tf", td2 + 0.001}}, 2 * kPad + 0.001 - td2},
        {"tep", "default.par", {{"tep", 1e-5}}, 2 * kPad},
        {"diffusion", "diffusion.par", {}, 2 * kPad},
        {"diffusion, longer te", "diffusion.par", {{"minte", "n"}, {"te", 0.07}}, 2 * kPad},
        {"diffusion, long lobes", "diffusion.par", {{"tDELTA", 0.03}}, 2 * kPad},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        install(c.set, c.changes);
        run();
        const StreamClock clock(stream());
        const FirstSlice f = firstSlice(clock);
        const double train = f.trainStart + 0.5 * epiro_grad.duration;
        EXPECT_NEAR(train - f.excitation, host::te + c.offset, kTol);
        // The echo pairs fill the train: the acquisition ends tep after the train does.
        EXPECT_NEAR(f.loopEnd - train, 0.5 * epiro_grad.duration + tep, kTol);
    }
}

struct SliceCase {
    const char* what;
    std::vector<Change> changes;
    double offset;  // one slice minus tr/ns, apart from fsatTime
};

TEST_F(TimingTest, OneSliceIsTrOverNs)
{
    const SliceCase cases[] = {
        {"minimum tr", {}, 5 * kPad},
        {"three slices",
         {{"ns", 3.0}, {"pss", {-0.5, 0, 0.5}}, {"mintr", "n"}, {"tr", 0.5}},
         5 * kPad},
        {"tep", {{"tep", 1e-5}}, 5 * kPad + 1e-5},
        {"Tf 2 ms", {{"Tf", 0.002}}, 5 * kPad - 0.002},
        {"spoiler reserved, not played", {{"gspoil", 1.0}, {"tspoil", 0.001}}, 5 * kPad - 0.002},
        {"two segments", {{"nseg", 2.0}, {"mintr", "n"}, {"tr", 0.2}}, 5 * kPad},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.what);
        install("default.par", c.changes);
        run();
        const StreamClock clock(stream());
        const auto& slices = clock.passes("msloop");
        ASSERT_EQ(slices.size(), static_cast<std::size_t>(host::ns * nseg));
        for (double slice : slices) EXPECT_NEAR(slice, host::tr / host::ns + c.offset, kTol);
        // A segment is one repetition: ns slices.
        for (double segment : clock.passes("loop"))
            EXPECT_NEAR(segment, host::tr + host::ns * c.offset, 1e-11);
    }
}

// Fat saturation plays once per transient, before the slices: TR counts it once, on every
// element (the first included), and no slice reserves it.
TEST_F(TimingTest, FatSaturationIsCountedOncePerTransientOnEveryElement)
{
    install("default.par",
            {{"fsat", "y"}, {"ns", 2.0}, {"pss", {-0.2, 0.2}}, {"array", "nt"}, {"nt", {1, 1}}});
    for (int ix : {1, 2}) {
        SCOPED_TRACE(ix);
        run(Build::Acquisition, ix);
        EXPECT_GT(fsatTime, 0.0);
        const StreamClock clock(stream());
        for (double slice : clock.passes("msloop"))
            EXPECT_NEAR(slice, (host::tr - fsatTime) / host::ns + 5 * kPad, kTol);
        // The module: powers, the pulse with its gates and the crusher, once.
        const auto pulse = clock.of("gen_shapedpulseoffset");
        ASSERT_EQ(pulse.size(), 1u);
        const auto loop = clock.of("loop");
        ASSERT_EQ(loop.size(), 1u);
        EXPECT_NEAR(loop[0].start - pulse[0].start, fsatTime, kTol);
        EXPECT_NEAR(clock.end() - pulse[0].start, host::tr + host::ns * 5 * kPad, kTol);
    }
}

// ((tr nt) nseg) arraydim + tr ssc, with the library's nseg and arraydim: the array elements,
// whatever receivers and 's' loops the host counts in its own arraydim.
TEST_F(TimingTest, ExperimentTime)
{
    const std::vector<Change> hostCounts[] = {
        {},
        {{"rcvrs", "yy"}},
        {{"seqcon", "ncsnn"}},
        {{"seqcon", "ncsnn"}, {"rcvrs", "yny"}},
    };
    for (const auto& counts : hostCounts) {
        std::vector<Change> changes = {{"array", "tr"}, {"tr", {2, 2, 2}}, {"mintr", "n"},
                                       {"nt", 2.0},     {"nseg", 4.0},     {"ssc", 1.0}};
        changes.insert(changes.end(), counts.begin(), counts.end());
        install("default.par", changes);
        for (int ix = 1; ix <= 3; ++ix) {
            SCOPED_TRACE(ix);
            run(Build::Acquisition, ix);
            ASSERT_EQ(hostCalls("g_setExpTime"), std::vector<std::string>{"g_setExpTime(50)"});
            EXPECT_EQ(stream().back()->call, "g_setExpTime");
            EXPECT_EQ(stream()[stream().size() - 2]->call, "loop_check");
        }
    }
}

}  // namespace
}  // namespace orv::test
