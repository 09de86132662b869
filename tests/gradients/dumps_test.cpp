// Dumps of the gradient kinds, byte for byte against golden files, and their conditional lines.
#include "grad_fixture.h"

namespace orv::test {
namespace {

class DumpTest : public GradTest {
protected:
    void SetUp() override
    {
        GradTest::SetUp();
        writeRfShape("sinc90", 4.0, 2.5, 0.5);
    }
    static std::filesystem::path golden(const char* name)
    {
        return std::filesystem::path(ORV_GOLDEN_DIR) / name;
    }

public:
    template <typename Record>
    void expectGoldenDump(const char* file, void (*dump)(const Record&), const Record& r)
    {
        expectGolden(golden(file), dumpOf(dump, r));
    }
    using GradTest::output;

protected:
    // The dump printed by `dump`, alone.
    template <typename Record>
    std::string dumpOf(void (*dump)(const Record&), const Record& r)
    {
        output().clear();
        dump(r);
        return output().take();
    }
};

TEST_F(DumpTest, PlainSliceSelect)
{
    SliceSelectGradient g;
    initSliceSelect(g);
    g.thickness = 5.0;
    g.padFront = 1.2e-5;
    RfPulse rf = pulse("sinc90", 2.5021e-3, 90.0, 1e-5, 1e-5);
    calcSlice(g, rf);
    ASSERT_EQ(g.error, 0) << output().text();
    expectGolden(golden("slice_plain.txt"), dumpOf(displaySlice, g));
}

TEST_F(DumpTest, ButterflySliceSelect)
{
    SliceSelectGradient g;
    initSliceSelect(g);
    g.thickness = 5.0;
    g.enableButterfly = 1;
    g.cr1amp = 2.0;
    g.cr1TotalDuration = 1e-3;
    g.cr2amp = 1.5;
    g.cr2TotalDuration = 8e-4;
    RfPulse rf = pulse("sinc90", 2e-3, 90.0);
    calcSlice(g, rf);
    ASSERT_EQ(g.error, 0) << output().text();
    expectGolden(golden("slice_butterfly.txt"), dumpOf(displaySlice, g));
}

// A 3.2 ms acquisition of 128 points over 250 mm, the echo at 0.8 of the window; with
// butterfly crushers of 2 G/cm over 1 ms and 1.5 G/cm over 0.8 ms when asked.
void readoutGolden(DumpTest& t, bool butterfly, const char* file)
{
    ReadoutGradient g = readoutRequest(3.2e-3, 128, 250.0, true);
    g.echoFraction = 0.8;
    if (butterfly) {
        g.enableButterfly = 1;
        g.cr1amp = 2.0;
        g.cr1TotalDuration = 1e-3;
        g.cr2amp = 1.5;
        g.cr2TotalDuration = 8e-4;
    }
    calcReadout(g);
    ASSERT_EQ(g.error, 0) << t.output().text();
    t.expectGoldenDump(file, displayReadout, g);
}

TEST_F(DumpTest, Readout)
{
    readoutGolden(*this, false, "readout.txt");
}

// The readout's crusher and plateau sections, with their one extra tab per label.
TEST_F(DumpTest, ButterflyReadout)
{
    readoutGolden(*this, true, "readout_butterfly.txt");
}

TEST_F(DumpTest, PhaseEncode)
{
    GenericGradient g;
    initPhase(g);
    g.steps = 64;
    g.fov = 200.0;
    g.userAreaOffset = -5e-5;
    calcPhase(g);
    ASSERT_EQ(g.error, 0) << output().text();
    expectGolden(golden("phase.txt"), dumpOf(displayPhase, g));
}

TEST_F(DumpTest, RefocusAndDephaseShareTheirContents)
{
    GenericGradient g;
    initRefocus(g);
    g.balancingM0 = -3.5e-4;
    calcRefocus(g);
    ASSERT_EQ(g.error, 0) << output().text();
    const std::string refocus = dumpOf(displayRefocus, g);
    expectGolden(golden("refocus.txt"), refocus);
    const std::string dephase = dumpOf(displayDephase, g);
    const std::string banner = "\n------------------ REFOCUS -------------------------\n";
    ASSERT_EQ(refocus.substr(0, banner.size()), banner);
    EXPECT_EQ(dephase, "\n------------------ DEPHASE -------------------------\n" +
                           refocus.substr(banner.size()));
}

TEST_F(DumpTest, Bandwidth)
{
    BandwidthInfo b;
    initBandwidth(b);
    b.acqTime = 0.064;
    b.bandwidth = 1000;
    orvdisplay = 3;
    output().clear();
    calcBandwidth(b);
    ASSERT_EQ(b.error, 0);
    expectGolden(golden("bandwidth.txt"), output().take());
}

TEST_F(DumpTest, FreshFlowcompRecords)
{
    FlowcompGradient g;
    initSliceFlowcomp(g);
    const std::string slice = dumpOf(displaySliceFlowcomp, g);
    expectGolden(golden("flowcomp_slice.txt"), slice);
    initReadoutFlowcomp(g);
    const std::string readout = dumpOf(displayReadoutFlowcomp, g);
    EXPECT_EQ(readout.rfind("\n------------------- READOUT FLOWCOMP ------------------\n", 0), 0u);
    EXPECT_NE(readout.find("Name:\t\t\tflowcomp_readout_\n"), std::string::npos);
}

// Lines between the banner and the closing rule.
std::size_t valueLines(const std::string& dump)
{
    const auto lines = splitLines(dump);
    return lines.size() - 3;  // the empty line and the banner before, the closing rule after
}

TEST_F(DumpTest, ConditionalLines)
{
    SliceSelectGradient s;
    initSliceSelect(s);
    const std::string plain = dumpOf(displaySlice, s);
    EXPECT_EQ(valueLines(plain), 31u);
    s.enableButterfly = 2;
    const std::string two = dumpOf(displaySlice, s);
    EXPECT_NE(two.find("BUTTERFLY SLICE SELECT"), std::string::npos);
    EXPECT_NE(two.find("Slice Select Amplitude:"), std::string::npos);
    EXPECT_NE(two.find("Ramp Time:"), std::string::npos);
    EXPECT_EQ(two.find("Crusher"), std::string::npos);
    s.enableButterfly = 1;
    const std::string one = dumpOf(displaySlice, s);
    EXPECT_EQ(one.find("Ramp Time:"), std::string::npos);
    EXPECT_EQ(one.find("Ramp Shape:"), std::string::npos);
    EXPECT_NE(one.find("\n---- Crusher 2 ----\n"), std::string::npos);
    // Two ramp lines dropped; one amplitude line, three headings (each after an empty line) and
    // 6 + 2 + 6 section lines added, the two calc-flag texts running over a second line.
    EXPECT_EQ(valueLines(one), 31u - 2 + 1 + 3 * 2 + 14 + 2);
    s.enableButterfly = -1;
    EXPECT_NE(dumpOf(displaySlice, s).find("Enable Butterfly:\tTrue\n"), std::string::npos);

    ReadoutGradient r;
    initReadout(r);
    r.enableButterfly = 2;
    r.rampShape = 3;
    const std::string ro = dumpOf(displayReadout, r);
    EXPECT_NE(ro.find("BUTTERFLY READOUT"), std::string::npos);
    EXPECT_NE(ro.find("Readout Amplitude:"), std::string::npos);
    EXPECT_EQ(ro.find("Plateau Duration"), std::string::npos);
    EXPECT_NE(ro.find("Ramp Shape:\t\t\tUNKNOWN\n"), std::string::npos);
    EXPECT_EQ(ro.find("Crusher"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
