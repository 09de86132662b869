// The RF and acquisition instants of nodes whose records the slice-select and readout
// calculations filled, and the node prints.
#include "list_fixture.h"

namespace orv::test {
namespace {

// Fixture that adds two RF shapes, sinc90 and asym. ListTest::SetUp runs first so that the base
// set-up is done before they are written.
class Instants : public ListTest {
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        writeRfShape("sinc90", 4.0, 2.5, 0.5);
        writeRfShape("asym", 4.0, 2.5, 0.3);
    }
};

// RF end - RF centre is the pulse's time after its centre plus the amplifier's time after the
// pulse; the RF window is the pulse with both amplifier times.
TEST_F(Instants, RfInstantsOfACalculatedSliceSelect)
{
    // Each case gives a pulse and its amplifier times. Members left out stay 0, so only the
    // butterfly case turns on crushers.
    struct Case {
        const char* what;
        const char* shape;
        double width = 0, rof1 = 0, rof2 = 0, padFront = 0, padBack = 0;
        int butterfly = 0;
    } cases[] = {
        // clang-format off
        {.what = "plain, centred", .shape = "sinc90", .width = 2e-3, .rof1 = 1e-5, .rof2 = 1e-5},
        {.what = "plain, asymmetric, off the raster, pads", .shape = "asym", .width = 2.5021e-3,
         .rof1 = 2e-5, .rof2 = 8e-6, .padFront = 1.2e-5, .padBack = 4e-5},
        {.what = "butterfly, asymmetric", .shape = "asym", .width = 1.6e-3, .rof1 = 1e-5,
         .rof2 = 2e-5, .butterfly = 1},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliceSelectGradient ss;
        initSliceSelect(ss);
        ss.thickness = 5.0;
        ss.padFront = c.padFront;
        ss.padBack = c.padBack;
        // The butterfly case adds crusher lobes on both sides of the pulse, and the RF window must
        // still sit inside the node.
        if (c.butterfly) {
            ss.enableButterfly = 1;
            ss.cr1amp = 2.0;
            ss.cr1TotalDuration = 1e-3;
            ss.cr2amp = 1.5;
            ss.cr2TotalDuration = 8e-4;
        }
        RfPulse rf = pulse(c.shape, c.width, 90.0, c.rof1, c.rof2);
        // calcSlice fills the record, rfFraction included, from the pulse. A nonzero error stops
        // the case and prints the library's output.
        calcSlice(ss, rf);
        ASSERT_EQ(ss.error, 0) << output().text();
        GenericGradient before = generic(4e-4);
        List list;
        // pre ends at 8e-5 + 4e-4 = 4.8e-4, and ss follows 1.2e-5 later, at 4.92e-4 in every case.
        add(list, &before, "pre", START_TIME, "", 8e-5);
        add(list, &ss, "ss", BEHIND, "pre", 1.2e-5, SLICE_AXIS);
        // The newest node is the list head, so n is ss.
        const GradientListNode* n = list.head;
        const double start = getStartTimeOfRFPulseOfNode(n), centre = getCenterOfRFPulseOfNode(n),
                     end = getEndTimeOfRFPulseOfNode(n);
        // The checks treat rfFraction as the share of the pulse after its centre. For example,
        // case one has width 2e-3 with rof1 and rof2 of 1e-5, so end - start = 2.02e-3.
        EXPECT_NEAR(end - centre, c.rof2 + ss.rfFraction * c.width, kRounding);
        EXPECT_NEAR(centre - start, c.rof1 + (1 - ss.rfFraction) * c.width, kRounding);
        EXPECT_NEAR(end - start, c.width + c.rof1 + c.rof2, kRounding);
        // The 1e-12 margin allows for rounding at the node's edges.
        EXPECT_GE(start, getStartTimeOfNode(n) - 1e-12);
        EXPECT_LE(end, getEndTimeOfNode(n) + 1e-12);
        EXPECT_DOUBLE_EQ(getStartTimeOfNode(n), 4.92e-4);
        EXPECT_EQ(getGradientTypeOfNode(n), TYPE_SLICE_SELECT);
        EXPECT_DOUBLE_EQ(getMomentOfNode(n), ss.m0);
    }
}

// The acquisition window lasts the acquisition time; the echo lies echoFraction - 1/2 of it
// after the window opens.
TEST_F(Instants, AcquisitionInstantsOfACalculatedReadout)
{
    // at is the acquisition time and n the number of points. The second case lies off the raster
    // and is padded.
    struct Case {
        double at = 0;
        std::int32_t n = 0;
        double echoFraction = 0, padFront = 0, padBack = 0;
    } cases[] = {
        {.at = 3.2e-3, .n = 128, .echoFraction = 1.0},
        {.at = 3.2002e-3, .n = 128, .echoFraction = 1.3, .padFront = 2e-5, .padBack = 4e-5},
        {.at = 2.56e-3, .n = 64, .echoFraction = 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.echoFraction);
        ReadoutGradient ro;
        initReadout(ro);
        ro.acqTime = c.at;
        ro.numPointsFreq = c.n;
        ro.fov = 250.0;
        ro.echoFraction = c.echoFraction;
        ro.padFront = c.padFront;
        ro.padBack = c.padBack;
        calcReadout(ro);
        ASSERT_EQ(ro.error, 0) << output().text();
        List list;
        // ro starts at 1e-3, so its instants are absolute and only their differences are checked.
        add(list, &ro, "ro", START_TIME, "", 1e-3);
        const GradientListNode* n = list.head;
        const double open = getStartTimeOfAcqOfNode(n), close = getEndTimeOfAcqOfNode(n);
        EXPECT_NEAR(close - open, c.at, kRounding);
        // An echoFraction of 1.0 puts the echo 1.6e-3 into a 3.2e-3 window, its centre. An
        // echoFraction of 0.6 puts it 0.1 * 2.56e-3 = 2.56e-4 in.
        EXPECT_NEAR(getCenterOfEchoOfNode(n) - open, (c.echoFraction - 0.5) * c.at, kRounding);
        EXPECT_NEAR(getEndTimeOfNode(n) - getStartTimeOfNode(n), ro.duration, kExact);
        EXPECT_DOUBLE_EQ(getMomentOfNode(n), ro.m0);
    }
}

// The print of a generic, a slice-select and a readout node, one without a reference.
TEST_F(Instants, NodePrint)
{
    // The records are filled by hand, so the print checked against node_info.txt rests only on
    // these fields.
    GenericGradient g = generic(4e-4);
    SliceSelectGradient ss = sliceRecord(2.4e-3, 1e-4, 2e-4, 1.2e-3);
    ReadoutGradient ro = readoutRecord(3.2e-3, 2e-4, 3e-4, 1.6e-3);
    List list;
    add(list, &g, "crush", START_TIME, "", 4e-5);
    add(list, &ss, "ss", BEHIND, "crush", 8e-6, SLICE_AXIS);
    double listDuration = 0;
    // ro is added directly rather than through the fixture's add, which passes invert 0, so that
    // it is inverted and starts 1e-3 after ss starts.
    addToGradList(&list.head, &ro, "ro", READ_AXIS, SAME_START, "ss", 1e-3, 1, &listDuration);
    // Clearing drops anything the adds wrote, so the compared text holds only the three node
    // prints.
    output().clear();
    for (const char* label : {"crush", "ss", "ro"}) displayNodeInfo(&node(list, label));
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "node_info.txt", output().take());

    // Labels print newest first.
    printListLabels(list.head);
    EXPECT_EQ(output().take(), "ro\nss\ncrush\n");
}

// With orvEventDebug 1 adding, re-timing and setting a polarity print the node; reading a
// polarity does not.
TEST_F(Instants, DebugPrints)
{
    GenericGradient g = generic(4e-4);
    List list;
    // prints takes the output, which empties it, and counts the occurrences of "label = " in it,
    // one per node print.
    auto prints = [&] {
        std::string t = output().take();
        std::size_t n = 0;
        for (std::size_t p = t.find("label = "); p != std::string::npos;
             p = t.find("label = ", p + 1))
            ++n;
        return n;
    };
    double listDuration = 0;
    // Debug is still off, so this add prints nothing.
    add(list, &g, "a", START_TIME);
    EXPECT_EQ(prints(), 0u);
    orvEventDebug = 1;
    add(list, &marker, "m", BEHIND, "a");
    EXPECT_EQ(prints(), 1u);
    // Setting a's timing prints one node.
    setTimingOfNode(list.head, "a", 4e-6, &listDuration);
    EXPECT_EQ(prints(), 1u);
    changeTimingOfNode(list.head, "m", 4e-6, &listDuration);
    // rfind at position 0 checks that the output starts with m's print. text leaves the output in
    // place so prints can still count it.
    EXPECT_EQ(output().text().rfind("label = m\n", 0), 0u);
    EXPECT_EQ(prints(), 1u);
    setPolarity(list.head, "a", 1);
    EXPECT_EQ(prints(), 1u);
    // Reading a polarity prints nothing, so the taken output holds no node print.
    getPolarity(list.head, "a");
    EXPECT_EQ(prints(), 0u);
}

}  // namespace
}  // namespace orv::test
