// The report blocks of the gradient kinds: each names the library's source and the calculation
// that refused the request (or the engine step that failed first, then the calculation).
#include <functional>
#include <utility>

#include "grad_fixture.h"

namespace orv::test {
namespace {

// The "sinc90" shape is written before each test, so every case that needs a readable pulse
// reaches the calculation it is meant to provoke.
class ReportTest : public GradTest {
protected:
    void SetUp() override
    {
        GradTest::SetUp();
        writeRfShape("sinc90", 4.0, 2.5, 0.5);
    }
};

// One refusal to provoke: a label for the trace, the call that provokes it, and the blocks
// expected in print, each as its code and the function it names.
struct Refusal {
    const char* what;
    std::function<void()> run;
    std::vector<std::pair<int, const char*>> blocks;  // code and function of each block, in order
};

// A 5 mm slice request that writes no shape file; each case then changes one field from here.
SliceSelectGradient slice()
{
    SliceSelectGradient g;
    initSliceSelect(g);
    g.thickness = 5.0;
    g.writeToDiskFlag = 0;
    return g;
}

ReadoutGradient readout()
{
    return readoutRequest();
}

// The caller's init function picks the lobe kind; a balancing moment of 1e-4 is set for both
// refocus and dephase.
GenericGradient lobe(void (*init)(GenericGradient&))
{
    GenericGradient g;
    init(g);
    g.balancingM0 = 1e-4;
    g.writeToDiskFlag = 0;
    return g;
}

// A phase encode of 64 steps at fov 200, written nowhere.
GenericGradient phase()
{
    GenericGradient g;
    initPhase(g);
    g.steps = 64;
    g.fov = 200.0;
    g.writeToDiskFlag = 0;
    return g;
}

TEST_F(ReportTest, BlocksNameTheSourceAndTheCalculation)
{
    // The run lambdas execute only inside the loop below, so the "high" shape and host settings
    // they rely on may be set after this array.
    const Refusal cases[] = {
        {"slice-select request",
         [] {
             auto g = slice();
             g.maxGrad = 0;
             RfPulse rf = pulse("sinc90", 2e-3, 90);
             calcSlice(g, rf);
         },
         {{37, "calcSlice"}}},
        {"slice-select header fraction",
         [] {
             auto g = slice();
             // "high" is written before the loop with a header fraction of 1.2, which calcSlice
             // refuses with code 22.
             RfPulse rf = pulse("high", 2e-3, 90);
             calcSlice(g, rf);
         },
         {{22, "calcSlice"}}},
        {"slice-select trapezoid: the engine's code, then again the calculation's",
         [] {
             auto g = slice();
             // A ramp shape of 3 fails first inside the engine, so two blocks with code 45 are
             // expected: calcGeneric's, then calcSlice's own.
             g.rampShape = 3;
             RfPulse rf = pulse("sinc90", 2e-3, 90);
             calcSlice(g, rf);
         },
         {{45, "calcGeneric"}, {45, "calcSlice"}}},
        {"slice-select butterfly against the amplifier time",
         [] {
             auto g = slice();
             g.enableButterfly = 1;
             g.cr1amp = 2;
             g.cr1TotalDuration = 1e-3;
             g.cr2amp = 1.5;
             g.cr2TotalDuration = 8e-4;
             // A host rof2 of 9e-4 is longer than crusher 2's 8e-4 total; this global outlives the
             // lambda, so the loop resets it.
             host::rof2 = 9e-4;
             RfPulse rf = pulse("sinc90", 2e-3, 90);
             calcSlice(g, rf);
         },
         {{60, "calcSlice"}}},
        {"readout request",
         [] {
             auto g = readout();
             g.echoFraction = 2;
             calcReadout(g);
         },
         {{43, "calcReadout"}}},
        {"readout widths that disagree",
         [] {
             auto g = readout();
             g.bandwidth = 1000;
             calcReadout(g);
         },
         {{35, "calcReadout"}}},
        {"readout through the spectral-width rule",
         [] {
             auto g = readout();
             // With 64 points over 1.2e-5 s the refusal comes from calcBandwidth alone: no
             // calcReadout block is expected.
             g.acqTime = 1.2e-5;
             g.numPointsFreq = 64;
             calcReadout(g);
         },
         {{10, "calcBandwidth"}}},
        {"spectral-width rule alone",
         [] {
             BandwidthInfo b;
             initBandwidth(b);
             // A default BandwidthInfo is already refused, with code 4.
             calcBandwidth(b);
         },
         {{4, "calcBandwidth"}}},
        {"refocus",
         [] {
             auto g = lobe(initRefocus);
             g.fov = 1;
             calcRefocus(g);
         },
         {{63, "calcRefocus"}}},
        {"dephase",
         [] {
             auto g = lobe(initDephase);
             g.fov = 1;
             calcDephase(g);
         },
         {{64, "calcDephase"}}},
        {"phase-encode amplitude limit",
         [] {
             auto g = phase();
             g.maxGrad = 0;
             calcPhase(g);
         },
         {{37, "calcPhase"}}},
        {"phase-encode with both offsets",
         [] {
             auto g = phase();
             g.userAmpOffset = 0.1;
             g.userAreaOffset = 1e-5;
             calcPhase(g);
         },
         {{62, "calcPhase"}}},
    };
    writeRfShape("high", 4.0, 2.5, 1.2);
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so each case is judged only on what its own call prints.
        output().clear();
        // Reset before every run so the rof2 set by the butterfly case does not leak into the
        // cases after it.
        host::rof2 = 0;
        c.run();
        std::vector<int> codes;
        for (const auto& [code, function] : c.blocks) {
            codes.push_back(code);
            // A block must show the code, the source orvCommon and the function, in this layout,
            // up to its Line field.
            const std::string block = sformat(
                "ERROR No.: %d\nFile:      orvCommon\nFunction:  %s\nLine:", code, function);
            EXPECT_TRUE(printed(block)) << output().text();
        }
        // The full list of codes must match in order, so an extra, missing or reordered block
        // fails the case even when each expected block was printed.
        EXPECT_EQ(reportedCodes(output().text()), codes);
    }
}

}  // namespace
}  // namespace orv::test
