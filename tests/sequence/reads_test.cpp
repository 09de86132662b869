// What an arrayed run reads of its files: a later element whose records are kept opens only the
// chirp the generator has just written anew, and a file changed behind the run between elements
// (the calibration rewritten with its size and modification time kept) is read again, so the
// element plays what the file now says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "host/internal.h"
#include "sequence/chirp.h"
#include "sequence_fixture.h"
#include "support/processes.h"

namespace orv::test {
namespace {

// Every file read long after its last change: a later element finds it unchanged whatever the
// machine's clock step and load.
timespec lateClock(const std::string&)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    now.tv_sec += 1;
    return now;
}

class ReadsTest : public SequenceTest {
protected:
    void SetUp() override
    {
        SequenceTest::SetUp();
        host::detail::fileClockHook = lateClock;
    }
    void TearDown() override
    {
        host::detail::fileClockHook = nullptr;
        SequenceTest::TearDown();
    }
    // The files the opener opened in element `ix` of the set installed.
    std::uint64_t opensOf(int ix)
    {
        const std::uint64_t before = host::inputsOpened();
        run(Build::Acquisition, ix);
        return host::inputsOpened() - before;
    }
    // The reference power the generator was started with in the last run ("-p" of its command).
    static std::string referencePower()
    {
        const auto runs = calls("system");
        if (runs.size() != 1) return "(" + std::to_string(runs.size()) + " generator runs)";
        const std::vector<std::string>& args = runs.front()->args;
        for (std::size_t i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "-p") return args[i + 1];
        return "(no -p)";
    }
};

// A te array keeps its records: from the third element on (the second compares the files the
// first wrote), an element opens one file, the chirp, which the generator made anew; the
// calibration, the RF shapes, the template and its copy, the readout's files and the table are
// answered from what the run read.
TEST_F(ReadsTest, AKeptElementOpensOnlyTheChirp)
{
    install(
        "default.par",
        {{"minte", "n"}, {"te", std::vector<double>{0.06, 0.061, 0.062, 0.063}}, {"array", "te"}});
    ASSERT_EQ(host::arrayElements(), 4);
    EXPECT_GT(opensOf(1), 1u);
    EXPECT_GT(opensOf(2), 1u);
    EXPECT_EQ(opensOf(3), 1u);
    EXPECT_EQ(opensOf(4), 1u);
}

// A 20-element te array whose chirp is read at its change (the clock standing before its change
// time, as it may just after the generator wrote it), the other files long after theirs: the
// chirp is read at each of its opens, and the run holds no inotify instance (whose close, at the
// latest at the process's exit, waits until the kernel has retired its marks).
TEST_F(ReadsTest, AnArrayMakesNoInotifyInstance)
{
    host::detail::fileClockHook = [](const std::string& path) {
        const std::string chirp = std::string("/") + orv::kChirpShapeName + ".RF";
        const bool isChirp = path.size() >= chirp.size() &&
                             path.compare(path.size() - chirp.size(), chirp.size(), chirp) == 0;
        return isChirp ? timespec{1, 0} : lateClock(path);
    };
    const int before = inotifyInstances();
    std::vector<double> te;
    for (int i = 0; i < 20; ++i) te.push_back(0.06 + 0.001 * i);
    install("default.par", {{"minte", "n"}, {"te", te}, {"array", "te"}});
    ASSERT_EQ(host::arrayElements(), 20);
    for (int ix = 1; ix <= 20; ++ix) {
        EXPECT_EQ(abortOf(Build::Acquisition, ix), "(no abort)");
        EXPECT_EQ(inotifyInstances(), before) << ix;
    }
    // A kept element opens the chirp alone, read at both of its opens: each finds it at its
    // change, which no watch vouches for.
    EXPECT_EQ(opensOf(20), 2u);
}

// The system's calibration rewritten between two elements, of the same size and with its
// modification time put back: the next element calibrates with what it now says (the reference
// pulse 6 dB lower), as a run of it alone does.
TEST_F(ReadsTest, ACalibrationChangedBehindTheRunIsReadAgain)
{
    const std::string pulsecal = (dirs().system() / "pulsecal").string();
    const std::string before = readFile(pulsecal);
    std::string after = before;
    const std::string entry = "volume     22.5    90.0   50";
    ASSERT_NE(after.find(entry), std::string::npos);
    after.replace(after.find(entry), entry.size(), "volume     22.5    90.0   44");
    ASSERT_EQ(after.size(), before.size());

    install("default.par",
            {{"minte", "n"}, {"te", std::vector<double>{0.06, 0.061, 0.062}}, {"array", "te"}});
    run(Build::Acquisition, 1);
    run(Build::Acquisition, 2);
    const std::string kept = referencePower();
    struct stat st {};
    ASSERT_EQ(::stat(pulsecal.c_str(), &st), 0);
    writeFile(pulsecal, after);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, pulsecal.c_str(), times, 0), 0);
    run(Build::Acquisition, 3);
    const std::string changed = referencePower();
    EXPECT_NE(changed, kept);

    // A run of the third element alone, on the rewritten calibration.
    restart();
    writeFile((dirs().system() / "pulsecal").string(), after);
    install("default.par",
            {{"minte", "n"}, {"te", std::vector<double>{0.06, 0.061, 0.062}}, {"array", "te"}});
    run(Build::Acquisition, 3);
    EXPECT_EQ(referencePower(), changed);
}

}  // namespace
}  // namespace orv::test
