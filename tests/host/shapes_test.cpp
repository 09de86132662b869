// The host's shape services as they read a shape file: the width played counts its sample lines;
// a file without one has nothing to play and ends the run naming it, and the reader of a
// generated shape's record refuses it too; a header whose STEPS is not the count is warned about,
// naming the file and both counts, and the sample lines are played.
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/internal.h"
#include "host/standin.h"
#include "support/support.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class HostShapes : public DirsTest {
protected:
    fs::path shape(const std::string& name) const
    {
        return dirs().user() / "shapelib" / (name + ".RF");
    }
};

// The bundled sinc's header, without its sample lines.
std::string sincHeader()
{
    std::string header;
    for (const std::string& line :
         splitLines(readFile(fs::path(ORV_SHARE_DIR) / "system" / "shapelib" / "sinc.RF")))
        if (line.rfind('#', 0) == 0) header += line + "\n";
    return header;
}

TEST_F(HostShapes, AShapeWithoutSamplesIsRefusedAndAMiscountedOneWarned)
{
    const std::string samples2 = "  180.0  1023.0  1.0\n    0.0   511.0  1.0\n";
    struct Row {
        const char* what;
        std::string file;
        double played;        // s, for 1 ms asked; 0 where the run ends
        std::string message;  // the abort's or the warning's text after "RF shape file PATH"
    };
    // clang-format off
    const Row rows[] = {
        {"the bundled header alone", sincHeader(), 0,
         " holds no sample line: it has nothing to play"},
        {"comments and blank lines", "# STEPS 0\n\n   \n\t# more\r\n", 0,
         " holds no sample line: it has nothing to play"},
        // 20000 ticks over 3 steps: 6667 ticks a step.
        {"STEPS 100 over three lines", "# STEPS         100\n" + samples2 + " 0 0 1", 1.00005e-3,
         ": its header's STEPS 100 is not its 3 sample lines, which are played"},
        {"STEPS as the lines", "# STEPS 2\r\n" + samples2, 1e-3, ""},
        {"no STEPS", "# the sweep's STEPS 9\n# STEPS many\n" + samples2, 1e-3, ""},
        {"only the first STEPS counts", "# STEPS 2\n# STEPS 7\n" + samples2, 1e-3, ""},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(shape("p"), r.file);
        host::clearLog();
        if (r.played == 0) {
            EXPECT_EQ(abortMessage([] { host::gen_shapelistpw("p", 1e-3, 1); }),
                      "RF shape file " + shape("p").string() + r.message);
            continue;
        }
        EXPECT_DOUBLE_EQ(host::gen_shapelistpw("p", 1e-3, 1), r.played);
        const std::vector<std::string> warned = hostCalls("warn_message");
        if (r.message.empty()) {
            EXPECT_EQ(warned, std::vector<std::string>{});
        } else {
            EXPECT_EQ(warned, std::vector<std::string>{"warn_message: RF shape file " +
                                                       shape("p").string() + r.message});
        }
    }
    // No file at all is played on the tick alone, as before.
    EXPECT_DOUBLE_EQ(host::gen_shapelistpw("none", 1e-3, 1), 1e-3);
}

// A shape rewritten between elements with as many bytes and another count of sample lines: the
// next element plays the new count; the same bytes again play their own count.
TEST_F(HostShapes, AShapeChangedBetweenElementsIsCountedAgain)
{
    const std::string two = "0 0 1\n1 1 1\n", three = "0 1\n1 1\n2 2\n";
    ASSERT_EQ(two.size(), three.size());
    // 20000 ticks over 2 steps, and over 3: 6667 ticks a step.
    const double playedTwo = 1e-3, playedThree = 1.00005e-3;
    const struct {
        const std::string& file;
        double played;
    } elements[] = {{two, playedTwo}, {three, playedThree}, {two, playedTwo}, {two, playedTwo}};
    int ix = 0;
    for (const auto& e : elements) {
        SCOPED_TRACE(++ix);
        host::beginElement(ix);
        writeFile(shape("p"), e.file);
        EXPECT_DOUBLE_EQ(host::gen_shapelistpw("p", 1e-3, 1), e.played);
        EXPECT_DOUBLE_EQ(host::gen_shapelistpw("p", 1e-3, 1), e.played);
    }
}

// The lines are counted a piece of the file at a time: a count and a STEPS line come out the same
// wherever the pieces end (a line, a STEPS line or an over-long comment across a piece's end).
// The count is taken here from the lines themselves, and the warning says it.
TEST_F(HostShapes, TheSampleLinesAreCountedWhereverTheReadPiecesEnd)
{
    const auto samplesIn = [](const std::string& text) {
        long count = 0;
        for (const std::string& line : splitLines(text)) {
            const std::size_t first = line.find_first_not_of(" \t\r");
            if (first != std::string::npos && line[first] != '#') ++count;
        }
        return count;
    };
    std::string mixed = "# STEPS 1\n";
    const char* const lines[] = {"       358.5         0.0         1.0\n",
                                 "\t 1.0 2.0 1.0\r\n",
                                 "   \t \n",
                                 "\n",
                                 "   # a comment\n",
                                 "1 2 3 # a sample with a comment\n",
                                 "\r\r 0 0 1\n"};
    for (int k = 0; mixed.size() < 14000; ++k) {
        mixed += lines[k % 7];
        if (k % 97 == 0) mixed += "# " + std::string(300, 'c') + "\n";
    }
    // A STEPS line across the end of the first piece (4096 bytes), after a comment too long to
    // hold one.
    const std::string across = "#" + std::string(4081, ' ') + "STEPS 9\n# STEPS 5\n 0 0 1\n 1 1 1";
    struct Row {
        const char* what;
        std::string file;
        long steps;
    };
    const Row rows[] = {{"mixed lines over three pieces", mixed, 1},
                        {"STEPS across a piece's end", across, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(shape("p"), r.file);
        host::clearLog();
        host::gen_shapelistpw("p", 1e-3, 1);
        const long samples = samplesIn(r.file);
        EXPECT_GT(samples, 1);
        EXPECT_EQ(hostCalls("warn_message"),
                  std::vector<std::string>{"warn_message: RF shape file " + shape("p").string() +
                                           ": its header's STEPS " + std::to_string(r.steps) +
                                           " is not its " + std::to_string(samples) +
                                           " sample lines, which are played"});
    }
}

// A generated shape whose record is whole but that holds no sample line: the record's reader
// refuses it (status 2) with the same words; one sample line after the record's end is enough.
TEST_F(HostShapes, AGeneratedShapeWithoutSamplesIsRefusedByTheRecordsReader)
{
    const std::string record = host::generatedShapeRecord("g", 0.01, 30, 3705, 2) + "# ***\n";
    for (const auto& [tail, status] :
         {std::pair{std::string(), 2}, std::pair{std::string("# end\n\n"), 2},
          std::pair{std::string("\n# end\n 0 1023 1\n"), 0},
          std::pair{std::string(" 0 1023 1"), 0}}) {
        SCOPED_TRACE(tail);
        writeFile(shape("g"), "# TYPE inversion\n" + record + tail);
        host::clearLog();
        EXPECT_EQ(host::getRsh("g").status, status);
        const std::vector<std::string> warned = hostCalls("warn_message");
        if (status == 0) {
            EXPECT_EQ(warned, std::vector<std::string>{});
        } else {
            EXPECT_EQ(warned, std::vector<std::string>{
                                  "warn_message: RF shape file " + shape("g").string() +
                                  " holds no sample line: it has nothing to play"});
        }
    }
}

// A gradient shape as the gradient system plays it: each data line's DAC value over 32767, its
// count of times, RESOLUTION s apart; the largest magnitude and the steepest step (from 0 and to
// 0 at the ends) with it. Nothing for a file the host does not read as a shape, a missing one,
// or a name that is no safe name.
TEST_F(HostShapes, AGradientShapeIsItsDacValuesOverFullScale)
{
    const fs::path grd = dirs().user() / "shapelib" / "g1.GRD";
    const std::string header =
        "#\n# NAME:       g1\n# POINTS:     5\n# RESOLUTION: 4.00000000e-06\n"
        "# STRENGTH:   2.00000000e+00\n#:\n";
    const double half = 16384 / 32767.0;
    struct Row {
        const char* what;
        std::string file;
        std::vector<double> samples;  // empty: nothing the host can judge
        double resolution = 0, largest = 0, steepest = 0;
    };
    // clang-format off
    const Row rows[] = {
        {"the writer's layout", header + "0\t1\n16384\t2\n32767\t1\n-32767\t1\n",
         {0, half, half, 1, -1}, 4e-6, 1, 2},
        {"a count left out counts once; blanks and CR", "# RESOLUTION: 1e-5\r\n  16384 \r\n\n"
         "-16384\t2\r\n", {half, -half, -half}, 1e-5, half, 2 * half},
        {"a STRENGTH above every sample", header + "16384\t3\n", {half, half, half}, 4e-6, half,
         half},
        {"no RESOLUTION", "#\n0\t1\n", {}},
        {"a RESOLUTION of 0", "# RESOLUTION: 0\n0\t1\n", {}},
        {"a DAC value beyond full scale", header + "32768\t1\n", {}},
        {"a DAC value not whole", header + "1.5\t1\n", {}},
        {"a count of 0", header + "1\t0\n", {}},
        {"three numbers on a line", header + "1\t2\t3\n", {}},
        {"more samples than a waveform holds", header + "1\t1000001\n", {}},
        // The file is read in pieces of 4 KiB: lines across their edges, a last line unended.
        {"lines across the pieces read", "#" + std::string(5000, 'c') + "\n# RESOLUTION: 1e-5\n" +
         std::string(8182 - 5021, '\n') + std::string(30, ' ') + "16384\t2\n-16384",
         {half, half, -half}, 1e-5, half, 2 * half},
        {"a bad line across the pieces read", header + std::string(4100, ' ') + "1\tx\n", {}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        writeFile(grd, r.file);
        host::detail::forgetGradientShapes();
        // The figures alone, read without the samples, first: they are what the shape gives.
        const auto figures = host::gradientShapeFigures("g1");
        const auto shape = host::gradientShape("g1");
        if (r.samples.empty()) {
            EXPECT_EQ(shape, nullptr);
            EXPECT_FALSE(figures.has_value());
            continue;
        }
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->samples, r.samples);
        EXPECT_DOUBLE_EQ(shape->resolution, r.resolution);
        EXPECT_DOUBLE_EQ(shape->largest, r.largest);
        EXPECT_DOUBLE_EQ(shape->steepest, r.steepest);
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(figures->count, r.samples.size());
        EXPECT_DOUBLE_EQ(figures->resolution, r.resolution);
        EXPECT_DOUBLE_EQ(figures->largest, r.largest);
        EXPECT_DOUBLE_EQ(figures->steepest, r.steepest);
    }
    for (const char* name : {"missing", "../shapelib/g1", ""}) {
        EXPECT_EQ(host::gradientShape(name), nullptr) << name;
        EXPECT_FALSE(host::gradientShapeFigures(name).has_value()) << name;
    }
}

// A file read once is answered again from what was read; the same path with other bytes, in the
// same element or the next, is read anew, while what was handed out before stays as it was.
TEST_F(HostShapes, AGradientShapeRewrittenIsReadAnew)
{
    const fs::path grd = dirs().user() / "shapelib" / "g1.GRD";
    const std::string header = "# RESOLUTION: 4e-06\n";
    writeFile(grd, header + "32767\t2\n");
    const auto first = host::gradientShape("g1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host::gradientShape("g1"), first);
    writeFile(grd, header + "16384\t2\n");
    const auto second = host::gradientShape("g1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->samples, (std::vector<double>{16384 / 32767.0, 16384 / 32767.0}));
    EXPECT_EQ(first->samples, (std::vector<double>{1, 1}));
    host::beginElement(2);
    writeFile(grd, header + "-32767\t2\n");
    EXPECT_EQ(host::gradientShape("g1")->samples, (std::vector<double>{-1, -1}));
    // The figures follow the bytes alike.
    EXPECT_EQ(host::gradientShapeFigures("g1")->largest, 1.0);
    writeFile(grd, header + "16384\t3\n");
    const auto figures = host::gradientShapeFigures("g1");
    ASSERT_TRUE(figures.has_value());
    EXPECT_EQ(figures->count, 3u);
    EXPECT_DOUBLE_EQ(figures->largest, 16384 / 32767.0);
}

// The rotation the gradients play in: the last one set in the run, none at the start of an
// element (the imaging orientation).
TEST_F(HostShapes, TheRotationInEffectIsTheLastSetInTheRun)
{
    EXPECT_FALSE(host::rotationInEffect().set);
    host::set_rotation_matrix(10, 20, 30);
    host::set_rotation_matrix(40, 50, 60);
    const host::Rotation r = host::rotationInEffect();
    EXPECT_TRUE(r.set);
    EXPECT_EQ(r.psi, 40);
    EXPECT_EQ(r.phi, 50);
    EXPECT_EQ(r.theta, 60);
    host::beginElement(2);
    EXPECT_FALSE(host::rotationInEffect().set);
}

}  // namespace
}  // namespace orv::test
