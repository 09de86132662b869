// TR beside what played_test.cpp holds: fat saturation's own played length, counted once per
// transient, and the experiment time the stream reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/params.h"
#include "modules/globals.h"
#include "sequence_fixture.h"
#include "stream_clock.h"

namespace orv::test {
namespace {

using TimingTest = SequenceTest;

constexpr double kPad = 4e-6;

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
            EXPECT_NEAR(slice, (host::tr - fsatTime) / host::ns + 5 * kPad, kRounding);
        // The module: powers, the pulse with its gates and the crusher, once.
        const auto pulse = clock.of("gen_shapedpulseoffset");
        ASSERT_EQ(pulse.size(), 1u);
        const auto loop = clock.of("loop");
        ASSERT_EQ(loop.size(), 1u);
        EXPECT_NEAR(loop[0].start - pulse[0].start, fsatTime, kRounding);
        EXPECT_NEAR(clock.end() - pulse[0].start, host::tr + host::ns * 5 * kPad, kRounding);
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
