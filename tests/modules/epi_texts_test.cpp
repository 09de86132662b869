// Texts and values of the echo-planar builder and the ramp sampler that a change could break
// unseen: the single-shot centric warnings, the messages of a shape or table that cannot be
// written, of a train too long to count, of a readout that fails its second calculation, of a
// ramp-sampled lobe that cannot be built; the moving of ramp samples onto the plateau; and the
// three builds writing the same files.
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/raster.h"
#include "epi_fixture.h"

namespace orv::test {
namespace {

// Every file under the user directory, by path relative to it, with its bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] = readFile(e.path());
    return files;
}

class EpiTextsTest : public EpiTest {
protected:
    // The message the builder ends the run with, the protocol installed and the blocks run.
    std::string buildEnding(const EpiProtocol& p)
    {
        install(p);
        frame();
        construct();
        return abortMessage([&] { build(); });
    }
};

TEST_F(EpiTextsTest, SingleShotCentricOrderWarnsOnTheFirstElementOnly)
{
    EpiProtocol p;
    p.kyOrder = "c";
    p.elements = 2;
    install(p);
    runElement(1);
    EXPECT_EQ(messages("warn_message"),
              (std::vector<std::string>{
                  "WARNING epi: ky_order set to 'l'\n",
                  "            Only linear ordering allowed with single-shot acquisition\n"}));
    EXPECT_EQ(ky_order, "ln");
    host::clearLog();
    runElement(2);
    EXPECT_TRUE(messages("warn_message").empty());
}

TEST_F(EpiTextsTest, FilesThatCannotBeWrittenEndTheRun)
{
    // A directory where the readout train's shape file goes.
    EpiProtocol p;
    install(p);
    std::filesystem::create_directory(shapeFile("epiro"));
    frame();
    construct();
    const std::string ended = abortMessage([&] { build(); });
    // The train of 64 lobes was built whole before its file was refused.
    EXPECT_EQ(epiro_grad.numPoints, 64 * nav_grad.numPoints);
    EXPECT_EQ(ended, "Problem writing shape epiro (" + std::to_string(epiro_grad.numPoints) +
                         " points) to disk");

    // No tablib: the run's text names the table, not its path; a warning before it names the
    // path and the reason.
    restart();
    install(p);
    std::filesystem::remove_all(user() / "tablib");
    frame();
    construct();
    host::clearLog();
    EXPECT_EQ(abortMessage([&] { build(); }), "Error opening file epi_nv64_f32_lin1\n");
    EXPECT_EQ(messages("warn_message"),
              std::vector<std::string>{"Warning: phase-encode table " +
                                       (user() / "tablib" / "epi_nv64_f32_lin1").string() +
                                       " cannot be written: No such file or directory\n"});
}

// Called directly (the sequence's bounds refuse such a train before): 2 * 2^24 steady-state
// lobes and 64 imaging ones of 384 samples each are more samples than a count holds.
TEST_F(EpiTextsTest, TrainTooLongToCountEndsTheRun)
{
    EpiProtocol p;
    p.ssepi = 16777216;
    EXPECT_EQ(buildEnding(p), "epi: Problem allocating memory for EPI readout gradient");
}

// Called directly: a ramp lengthened for an acquisition a million seconds long fails the
// readout's second calculation.
TEST_F(EpiTextsTest, ReadoutFailingAfterItsRampIsLengthenedEndsTheRun)
{
    EpiProtocol p;
    p.aqtmExtra = 1e6;
    EXPECT_EQ(buildEnding(p), "Error in calculation of readout gradient (error 35)");
    EXPECT_GT(epiro_grad.tramp, 1e6);  // the lengthened ramp is the one refused
}

// The acquisition, display and timing builds write the same shape files and table.
TEST_F(EpiTextsTest, ThreeBuildsWriteIdenticalFiles)
{
    for (const char* samp : {"n", "y"}) {
        SCOPED_TRACE(samp);
        std::vector<std::map<std::string, std::string>> written;
        for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
            restart();
            BuildScope scope(b);
            EpiProtocol p;
            p.rampsamp = samp;
            run(p);
            written.push_back(filesUnder(user()));
        }
        // The train, navigator and blip shapes, the two prephasers and the table.
        ASSERT_EQ(written[0].size(), 6u);
        EXPECT_EQ(written[1], written[0]);
        EXPECT_EQ(written[2], written[0]);
    }
}

class RampTextsTest : public EpiTest {
protected:
    // The ramp sampler called directly on a readout lobe of the given raster.
    void sample(const EpiProtocol& p, double skip, double resolution)
    {
        install(p);
        init_epi(epi_grad);
        initReadout(lobe_);
        lobe_.resolution = resolution;
        skip_ = skip;
        calc_readout_rampsamp(lobe_, dwell_, skip_, count_);
    }
    ReadoutGradient lobe_;
    std::vector<double> dwell_;
    double skip_ = 0;
    std::int32_t count_ = 0;
};

TEST_F(RampTextsTest, LobeOnAThreeMicrosecondRasterHasTooSmallAnIntegral)
{
    EXPECT_EQ(abortMessage([&] { sample({}, 40e-6, 3e-6); }),
              "Gradient integral too small 61.929114 vs 64.222785 (-2293.670907) G/cm*us");
}

TEST_F(RampTextsTest, FlatPartLongerThanNeededWarns)
{
    sample({.np = 64, .sw = 500000, .lro = 40}, 60e-6, 8e-6);
    EXPECT_EQ(messages("warn_message"),
              std::vector<std::string>{"Gradient flat part longer than necessary with ramp "
                                       "sampling, check gradient calculation\n"});
}

// One point, no dead time (aqtm one dwell short of at): the weaker lobe has no ramp left and no
// amplitude. The abort is the one the temporary lobe ends with, but comes before any lobe.
TEST_F(RampTextsTest, ReshapingToNoAmplitudeEndsTheRun)
{
    EXPECT_EQ(abortMessage([&] { sample({.np = 2, .aqtmExtra = -4e-6}, 0, kEpiRes); }),
              "Problem calculating RO gradient with ramp sampling");
    EXPECT_EQ(output().find("Temporary generic gradient: "), std::string::npos) << output();
}

// A lobe stronger than gmax: its temporary generic lobe fails (error 1), is shown whole, and ends
// the run.
TEST_F(RampTextsTest, TemporaryLobeThatFailsIsShownAndEndsTheRun)
{
    EXPECT_EQ(abortMessage([&] { sample({.lro = 0.5}, 40e-6, kEpiRes); }),
              "Problem calculating RO gradient with ramp sampling");
    const std::string shown = output();
    EXPECT_EQ(shown.rfind("Temporary generic gradient: \n\n------------------- GENERIC ---", 0),
              0u);
    EXPECT_NE(shown.find("\nError:\t\t\t1\n"), std::string::npos);
    expectGolden(std::filesystem::path(ORV_GOLDEN_DIR) / "rampsamp_temporary_lobe.txt", shown);
}

// Ramp samples the plateau has room for move onto it. Here the lobe holds more ramp samples than
// half the points, so it is weakened to n/2 - 1 of them with slower plateau samples; one pass of
// the loop then moves one pair onto the plateau, after which it keeps less than two dwells spare.
TEST_F(RampTextsTest, RampSamplesMoveOntoARoomyPlateau)
{
    const EpiProtocol p{.np = 64, .sw = 300000, .lro = 25.6};
    sample(p, 20e-6, 12e-6);
    const double raster = 1.0 / epi_grad.ddrsr;
    const double dwell0 = granularity(1.0 / p.sw, raster);
    const double amp0 = p.sw / kEpiGamma / p.lro;
    ASSERT_LT(lobe_.amp, amp0);
    const double dwell = granularity(dwell0 * amp0 / lobe_.amp, raster);
    EXPECT_EQ(count_, 32 / 2 - 1 - 1);
    const std::int32_t flat = 32 - 2 * count_;
    const double plateau = lobe_.duration - 2 * lobe_.tramp;
    EXPECT_LT(plateau - (flat - 1) * dwell, 2 * dwell);
    EXPECT_GE(plateau - (flat - 3) * dwell, 2 * dwell);
    // The plateau entries of the table are the slower dwell.
    EXPECT_EQ(dwell_[count_], dwell);
}

}  // namespace
}  // namespace orv::test
