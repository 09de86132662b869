// Writes that fail part-way (the file-size limit stands in for a full disk): the generated shape
// file and the ".sim" table are replaced only by complete files, no temporary file is left, and
// the run ends with the library's own message.
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "gen_fixture.h"
#include "rf/generators.h"

namespace orv::test {
namespace {

// Lowers the soft file-size limit while it lives; a write beyond it fails with EFBIG instead of
// raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

class WriteFailureTest : public GenTest {
protected:
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(userShapes()))
            names.push_back(e.path().filename().string());
        return names;
    }
};

RfPulse longPulse()
{
    RfPulse rf;
    initRf(rf);
    rf.generatorType = RF_GAUSS;
    rf.pulseName = "ORVgauss";
    rf.stem = "big";
    rf.shapeFile = "ORVgauss_big";
    rf.rfDuration = 2e-3;
    rf.resolution = 4e-6;
    rf.numPoints = 500;
    rf.header.type = "selective";
    rf.header.modulation = "amplitude";
    rf.amplitude.assign(500, 1023.0);
    rf.phase.assign(500, 0.0);
    return rf;
}

TEST_F(WriteFailureTest, ShapeFileIsReplacedOnlyByACompleteOne)
{
    writeFile(shapePath("ORVgauss_big"), "old\n");
    const RfPulse rf = longPulse();
    {
        FileSizeLimit limit(4096);  // the header fits, the 500 sample lines (20 kB) do not
        EXPECT_EQ(abortMessage([&] { writeRf(rf); }),
                  "ERROR: Unable to access " + shapePath("ORVgauss_big").string() + "\n");
    }
    EXPECT_EQ(readFile(shapePath("ORVgauss_big")), "old\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"ORVgauss_big.RF"});
    // Without the limit the same pulse is written whole.
    writeRf(rf);
    EXPECT_EQ(readShapeSamples(shapePath("ORVgauss_big")).amplitude.size(), 500u);
}

TEST_F(WriteFailureTest, SimulationTableIsReplacedOnlyByACompleteOne)
{
    // A pulse too weak for the grid: all 400 trials are tabled (about 8 kB).
    RfPulse rf;
    initRf(rf);
    rf.numPoints = 200;
    rf.resolution = 1e-5;
    rf.rfDuration = 2e-3;
    rf.flip = 180;
    rf.shapeFile = "HS_full";
    rf.amplitude.assign(200, 1e-6);
    rf.frequency.assign(200, 0.0);
    rf.phase.assign(200, 0.0);
    rf.header.integral = 0.25;
    const std::filesystem::path sim = userShapes() / "HS_full.sim";
    writeFile(sim, "old\n");
    {
        FileSizeLimit limit(1024);
        EXPECT_EQ(abortMessage([&] { simAFPintRf(rf); }),
                  "ERROR: Unable to access " + sim.string() + "\n");
    }
    EXPECT_EQ(readFile(sim), "old\n");
    EXPECT_EQ(rf.header.integral, 0.25);
    EXPECT_EQ(entries(), std::vector<std::string>{"HS_full.sim"});
}

}  // namespace
}  // namespace orv::test
