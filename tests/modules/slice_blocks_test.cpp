// Slice building blocks: the thickness identity, the balanced moments of the refocus and dephase
// lobes, the thinnest-slice limit, and the checks with their messages.
#include <cmath>
#include <functional>

#include "blocks_fixture.h"

namespace orv::test {
namespace {

class SliceBlockTest : public BlockTest {
protected:
    static RfPulse asymmetric(double width)
    {
        RfPulse rf = pulse(width);
        rf.pulseName = "asym";
        return rf;
    }
};

struct SliceRow {
    double thickness, width;
    bool butterfly, asymmetric;
};

TEST_F(SliceBlockTest, PlateauCarriesTheRfBandwidthOverTheSlice)
{
    const SliceRow rows[] = {
        {.thickness = 5.0, .width = 2e-3, .butterfly = false, .asymmetric = false},
        {.thickness = 2.5, .width = 2.5021e-3, .butterfly = false, .asymmetric = true},
        {.thickness = 8.0, .width = 1.2e-3, .butterfly = true, .asymmetric = false},
        {.thickness = 1.5, .width = 3e-3, .butterfly = true, .asymmetric = true},
    };
    for (const SliceRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.thickness << " mm, " << r.width << " s"
                                        << (r.butterfly ? ", butterfly" : ""));
        restart();
        SliceSelectGradient g;
        if (r.butterfly)
            init_slice_butterfly(g, "ss", r.thickness, 1.0, 1e-3);
        else
            init_slice(g, "ss", r.thickness);
        RfPulse rf = r.asymmetric ? asymmetric(r.width) : pulse(r.width);
        calc_slice(g, rf, 0, "gss");
        ASSERT_EQ(g.error, 0) << output();
        EXPECT_EQ(g.thickness, r.thickness);
        EXPECT_EQ(g.maxGrad, kGmax);
        EXPECT_EQ(g.name, "ss");
        // gamma * G * thickness spans the pulse's bandwidth (time-bandwidth product 4).
        EXPECT_NEAR(kGamma * g.ssamp * r.thickness / 10.0, 4.0 / r.width,
                    kIdentity * 4.0 / r.width);
        ASSERT_EQ(writtenBack("gss").size(), 1u);
        EXPECT_NEAR(writtenBack("gss")[0], g.ssamp, kWriteBack);
        EXPECT_TRUE(warnings().empty());

        // The lobes balance the moment after the RF centre (refocus) or before it (dephase),
        // times their balancing factor.
        for (double factor : {1.0, -0.5}) {
            GenericGradient ref, dep;
            init_slice_refocus(ref, "ssr");
            init_slice_refocus(dep, "ssd");
            EXPECT_EQ(ref.type, TYPE_REFOCUS);
            EXPECT_EQ(ref.maxGrad, glim * kGmax);
            ref.balancingFactor = factor;
            dep.balancingFactor = factor;
            calc_slice_refocus(ref, g, 0, "gssr");
            calc_slice_dephase(dep, g, 0, "gssd");
            ASSERT_EQ(ref.error, 0) << output();
            ASSERT_EQ(dep.error, 0) << output();
            EXPECT_NEAR(std::fabs(ref.m0), std::fabs(factor * g.m0ref),
                        kIdentity * std::fabs(g.m0ref));
            EXPECT_NEAR(std::fabs(dep.m0), std::fabs(factor * g.m0def),
                        kIdentity * std::fabs(g.m0def));
            EXPECT_EQ(ref.ampParamName, "gssr");
            EXPECT_NEAR(writtenBack("gssr").back(), ref.amp, kWriteBack);
            EXPECT_NEAR(writtenBack("gssd").back(), dep.amp, kWriteBack);
        }
        if (r.asymmetric) {
            EXPECT_GT(std::fabs(g.m0ref - g.m0def), 0.1 * std::fabs(g.m0ref));
        }
    }
}

// The message's minimum is the thickness at which the plateau reaches the limit: just above it
// the slice computes, below it the calculation refuses.
TEST_F(SliceBlockTest, ThinnestSliceIsWhereThePlateauReachesTheLimit)
{
    SliceSelectGradient g;
    init_slice(g, "ss", 1.0);
    RfPulse rf = pulse(2e-3);
    calc_slice(g, rf, 0, "gss");
    EXPECT_EQ(g.error, 1);
    EXPECT_EQ(reportedCodes(output()), std::vector<int>{1});
    const double minimum = g.rfBandwidth / (g.maxGrad * 0.1 * g.gamma);
    EXPECT_EQ(warnings(),
              std::vector<std::string>{
                  sformat("ERROR gradient ss: Thickness too small, minimum is %1.2fmm", minimum)});
    EXPECT_EQ(warnings()[0], "ERROR gradient ss: Thickness too small, minimum is 1.17mm");
    EXPECT_EQ(orverror, 2);
    // The warned case still writes the plateau amplitude back.
    ASSERT_EQ(writtenBack("gss").size(), 1u);
    EXPECT_NEAR(writtenBack("gss")[0], g.ssamp, kWriteBack);

    for (auto [thickness, error] : {std::pair{minimum * (1 + 1e-7), 0}, {minimum * 0.999, 1}}) {
        SliceSelectGradient t;
        init_slice(t, "ss", thickness);
        calc_slice(t, rf, 0, "");
        EXPECT_EQ(t.error, error) << thickness;
    }

    // Without orvabort the message ends the run.
    restart();
    orvabort = 0;
    init_slice(g, "ss", 1.0);
    rf = pulse(2e-3);
    EXPECT_THROW(calc_slice(g, rf, 0, "gss"), host::RunAborted);
    EXPECT_EQ(
        messages("abort_message"),
        std::vector<std::string>{"ERROR gradient ss: Thickness too small, minimum is 1.17mm"});
    EXPECT_EQ(putCmdCount(), 0u);
}

struct CheckRow {
    const char* what;
    std::function<void(SliceSelectGradient&)> set;
    std::vector<std::string> warnings = {};
    std::vector<Err> codes = {};  // reported by the calculation
    bool computed = true;         // the calculation ran and the amplitude was written back
};

TEST_F(SliceBlockTest, ChecksAndTheirMessages)
{
    // clang-format off
    const CheckRow rows[] = {
        {.what = "thickness 0", .set = [](auto& g) { g.thickness = 0.0; },
         .warnings = {"ERROR gradient ss: Slice thickness <= 0"}, .computed = false},
        {.what = "thickness negative", .set = [](auto& g) { g.thickness = -1.0; },
         .warnings = {"ERROR gradient ss: Slice thickness <= 0"}, .computed = false},
        {.what = "crusher at the limit",
         .set = [](auto& g) { g.enableButterfly = 1; g.cr1amp = g.cr2amp = 4.0; }},
        // The waveform's peak above the limit is the calculation's error 1 (reported by the
        // butterfly and again by the slice select), so the thinnest-slice message follows.
        {.what = "crusher above the limit",
         .set = [](auto& g) { g.enableButterfly = 1; g.cr1amp = g.cr2amp = 4.5; },
         .warnings = {"ERROR gradient ss: Crusher amplitude (4.50) exceeds maximum (4.00)",
                      "ERROR gradient ss: Thickness too small, minimum is 1.17mm"},
         .codes = {Err::GradientTooLarge, Err::GradientTooLarge}},
        {.what = "crusher above the limit, no butterfly", .set = [](auto& g) { g.cr1amp = 4.5; }},
        {.what = "another error: gauss ramps", .set = [](auto& g) { g.rampShape = FUNCTION_GAUSS; },
         .codes = {Err::UnsupportedRamp}},
    };
    // clang-format on
    for (const CheckRow& r : rows) {
        SCOPED_TRACE(r.what);
        restart();
        SliceSelectGradient g;
        init_slice_butterfly(g, "ss", 5.0, 2.0, 1e-3);
        g.enableButterfly = 0;
        r.set(g);
        RfPulse rf = pulse(2e-3);
        calc_slice(g, rf, 0, "gss");
        EXPECT_EQ(warnings(), r.warnings);
        EXPECT_EQ(reportedCodes(output()), codes(r.codes));
        EXPECT_EQ(writtenBack("gss").size(), r.computed ? 1u : 0u);
        EXPECT_EQ(g.rfDuration != 0.0, r.computed);  // the calculation's first step
    }
}

TEST_F(SliceBlockTest, EmptyOrNullWriteBackNameWritesNothing)
{
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        SliceSelectGradient g;
        init_slice(g, nullptr, 5.0);
        EXPECT_EQ(g.name, "");
        RfPulse rf = pulse(2e-3);
        calc_slice(g, rf, 0, name);
        EXPECT_EQ(g.error, 0);
        GenericGradient lobe;
        init_slice_refocus(lobe, "ssr");
        calc_slice_refocus(lobe, g, 0, name);
        EXPECT_EQ(lobe.error, 0);
        EXPECT_EQ(lobe.ampParamName, "");
    }
    EXPECT_EQ(putCmdCount(), 0u);
}

// A lobe over its limit is named by the slice select the user set up, with the slice's peak
// amplitude and glim in percent; its amplitude is still written back.
TEST_F(SliceBlockTest, LobeAboveItsLimitNamesTheSliceSelect)
{
    SliceSelectGradient g;
    init_slice(g, "ss", 5.0);
    RfPulse rf = pulse(2e-3);
    calc_slice(g, rf, 0, "");
    for (bool dephase : {false, true}) {
        SCOPED_TRACE(dephase ? "dephase" : "refocus");
        takeOutput();
        host::clearLog();
        GenericGradient lobe;
        init_slice_refocus(lobe, "ssr");
        lobe.calcFlag = DURATION_FROM_MOMENT_AMPLITUDE;
        lobe.amp = 3.0;  // above glim * gmax = 2
        if (dephase)
            calc_slice_dephase(lobe, g, 0, "gssr");
        else
            calc_slice_refocus(lobe, g, 0, "gssr");
        EXPECT_EQ(lobe.error, 1);
        EXPECT_EQ(reportedCodes(output()), std::vector<int>{1});
        EXPECT_EQ(warnings(),
                  std::vector<std::string>{sformat(
                      "ERROR gradient ss: Amplitude too large (%f), check glim (50)", g.amp)});
        EXPECT_EQ(writtenBack("gssr").size(), 1u);
    }
}

}  // namespace
}  // namespace orv::test
