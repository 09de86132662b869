// The accessors by type over every tag, naming records, and the largest amplitude on an axis.
#include <vector>

#include "list_fixture.h"

namespace orv::test {
namespace {

using Accessors = ListTest;

// Records of tags 0 to 9, each with its own resolution, amplitude, duration, samples and name.
struct AllKinds {
    // A deque, so the records added by emplace_back keep their addresses while byTag holds
    // pointers into it.
    std::deque<GenericGradient> generics;
    SliceSelectGradient ss;
    ReadoutGradient ro;
    FlowcompGradient fc;
    // Indexed by tag, since fill pushes one record for each tag from 0 up to 9 in order.
    std::vector<GradientHead*> byTag;

    // Every field follows from the tag. For example, tag 3 gives resolution 4e-6, amp 3.5,
    // duration 4e-3 and 5 points of 0.75 each, named "kind3".
    template <class R>
    void fill(R& r, std::int32_t tag)
    {
        r.type = tag;
        r.resolution = 1e-6 * (tag + 1);
        r.amp = 0.5 + tag;
        r.duration = 1e-3 * (tag + 1);
        r.numPoints = tag + 2;
        r.dataPoints.assign(static_cast<std::size_t>(tag + 2), 0.25 * tag);
        r.name = "kind" + std::to_string(tag);
        byTag.push_back(&r);
    }
    AllKinds()
    {
        for (std::int32_t tag = 0; tag <= 9; ++tag) {
            // Three tags get their own record types, and every other tag, including 0, 8 and 9,
            // gets a GenericGradient.
            if (tag == TYPE_SLICE_SELECT)
                fill(ss, tag);
            else if (tag == TYPE_READOUT)
                fill(ro, tag);
            else if (tag == TYPE_FLOWCOMP)
                fill(fc, tag);
            else
                fill(generics.emplace_back(), tag);
        }
        ro.roamp = 99.0;  // the plateau amplitude is not the record's
    }
};

TEST_F(Accessors, EveryTagTimesEveryAccessor)
{
    AllKinds kinds;
    for (std::int32_t tag = 0; tag <= 9; ++tag) {
        SCOPED_TRACE(tag);
        const GradientHead* r = kinds.byTag[static_cast<std::size_t>(tag)];
        // Only tags 1 to 7 are read. Any other tag gets the defaults: resolution 4e-6, zero
        // amplitude, duration and points, an empty span with null data, and no name.
        const bool known = tag >= 1 && tag <= 7;
        EXPECT_DOUBLE_EQ(getResolution(r), known ? 1e-6 * (tag + 1) : 4e-6);
        EXPECT_DOUBLE_EQ(getAmplitude(r), known ? 0.5 + tag : 0.0);
        EXPECT_DOUBLE_EQ(getDuration(r), known ? 1e-3 * (tag + 1) : 0.0);
        EXPECT_EQ(getNumPoints(r), known ? tag + 2 : 0);
        const std::span<const double> samples = getDataPoints(r);
        EXPECT_EQ(samples.size(), known ? static_cast<std::size_t>(tag + 2) : 0u);
        if (known) {
            EXPECT_EQ(samples.back(), 0.25 * tag);
            ASSERT_NE(getName(r), nullptr);
            EXPECT_EQ(*getName(r), "kind" + std::to_string(tag));
        } else {
            EXPECT_EQ(samples.data(), nullptr);
            EXPECT_EQ(getName(r), nullptr);
        }
    }
    // The accessors hand out the record's own fields, not copies.
    EXPECT_EQ(getName(kinds.byTag[TYPE_READOUT]), &kinds.ro.name);
    // Comparing addresses shows the span and the name point into the record itself.
    EXPECT_EQ(getDataPoints(kinds.byTag[TYPE_FLOWCOMP]).data(), kinds.fc.dataPoints.data());
    EXPECT_EQ(getDataPoints(kinds.byTag[TYPE_SLICE_SELECT]).data(), kinds.ss.dataPoints.data());
    EXPECT_EQ(getAmplitude(&kinds.ro), kinds.ro.amp);
}

// A record that is not calculated has no samples; the null kind's raster is the fixed one.
TEST_F(Accessors, ConstructedRecords)
{
    GenericGradient null, plain;
    initNull(null);
    initGeneric(plain);
    plain.resolution = 8e-6;
    // The null kind stores 0 in its own field, yet getResolution reports the fixed 4e-6. The same
    // value comes back for marker and for a null pointer.
    EXPECT_EQ(null.resolution, 0.0);
    EXPECT_DOUBLE_EQ(getResolution(&null), 4e-6);
    EXPECT_DOUBLE_EQ(getResolution(&plain), 8e-6);
    // An uncalculated generic record has no sample storage, so the span's data is null and the
    // count is 0.
    EXPECT_EQ(getDataPoints(&plain).data(), nullptr);
    EXPECT_EQ(getNumPoints(&plain), 0);
    EXPECT_EQ(getResolution(&marker), 4e-6);
    EXPECT_EQ(getName(&marker), nullptr);
    EXPECT_EQ(getResolution(nullptr), 4e-6);
}

TEST_F(Accessors, NamingRecords)
{
    AllKinds kinds;
    for (std::int32_t tag = 0; tag <= 9; ++tag) {
        SCOPED_TRACE(tag);
        GradientHead* r = kinds.byTag[static_cast<std::size_t>(tag)];
        setName(r, "renamed");
        const bool known = tag >= 1 && tag <= 7;
        if (known) {
            EXPECT_EQ(*getName(r), "renamed");
        } else {
            // Records without a name stay as they were.
            EXPECT_EQ(static_cast<GenericGradient*>(r)->name, "kind" + std::to_string(tag));
        }
    }
    EXPECT_TRUE(hostCalls("warn_message").empty());

    // 255 characters are kept whole with no warning. A name of 258 is cut to its first 255
    // characters, with exactly one warning that gives both lengths.
    const std::string fits(255, 'n'), tooLong = std::string(255, 'm') + "xyz";
    setName(&kinds.ss, fits.c_str());
    EXPECT_EQ(kinds.ss.name, fits);
    EXPECT_TRUE(hostCalls("warn_message").empty());
    setName(&kinds.ss, tooLong.c_str());
    EXPECT_EQ(kinds.ss.name, std::string(255, 'm'));
    const std::vector<std::string> warnings = hostCalls("warn_message");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "warn_message: setName: name of 258 characters cut to 255\n");
}

TEST_F(Accessors, LargestAmplitudeOnAnAxis)
{
    // By default a node sits on the read axis and is not of the null kind, so a case can list just
    // {amp}.
    struct Node {
        double amp;
        std::int32_t axis = READ_AXIS;
        bool nullKind = false;
    };
    struct Case {
        const char* what;
        std::vector<Node> newestFirst;
        std::int32_t axis;
        double largest;
    } cases[] = {
        {"all negative", {{-2.0}, {-1.0}}, READ_AXIS, -1.0},
        {"largest in the middle", {{-3.0}, {0.5}, {0.2}}, READ_AXIS, 0.5},
        {"newest of the null kind", {{0.0, READ_AXIS, true}, {-3.0}}, READ_AXIS, 0.0},
        {"other axes left out", {{5.0, PHASE_AXIS}, {-3.0}, {7.0, SLICE_AXIS}}, READ_AXIS, -3.0},
        {"no node on the axis", {{5.0, PHASE_AXIS}}, SLICE2_AXIS, 0.0},
        {"empty list", {}, READ_AXIS, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::deque<GenericGradient> records;
        HandList list;
        // Pushed oldest first, so the list reads newest first as the case lists it.
        for (auto n = c.newestFirst.rbegin(); n != c.newestFirst.rend(); ++n) {
            // The record's kind is chosen by the second argument to generic, depending on whether
            // the node is of the null kind.
            GenericGradient& g = records.emplace_back(generic(1e-3, n->nullKind ? 0 : 1));
            // The null kind gets 4.0 here, but the case expects 0.0, which shows its field is
            // never read.
            g.amp = n->nullKind ? 4.0 : n->amp;  // a null kind's own field is not read
            list.add("n", &g, 0.0, n->axis);
        }
        // The largest value is signed and not a magnitude, so {-2, -1} gives -1. An empty list, or
        // no node on the axis, gives 0.
        EXPECT_EQ(getAmplitudeOfAxis(list.head(), c.axis), c.largest);
    }
    // The node's invert flag is not applied.
    GenericGradient g = generic(1e-3);
    g.amp = 1.5;
    HandList list;
    // add returns the node, so invert is set on it directly, and the amplitude still comes back as
    // +1.5.
    list.add("g", &g, 0.0).invert = 1;
    EXPECT_EQ(getAmplitudeOfAxis(list.head(), READ_AXIS), 1.5);
}

}  // namespace
}  // namespace orv::test
