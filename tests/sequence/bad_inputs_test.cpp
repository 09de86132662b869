// Inputs that once ran, or stopped with too little said: a slice count that is not whole, nv and
// np below their lower bounds on a later array element, an odd nv, a seqfil that is no file
// name. Each is refused naming the parameter before anything is written or played, on every
// element; and seqfil, wherever a message quotes it, is shown escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "sequence_fixture.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

using BadInputsTest = SequenceTest;

// Every file under `dir` with its bytes: what a refused run must leave as it was.
std::map<std::string, std::string> filesUnder(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = readFile(entry.path());
    return files;
}

struct Row {
    const char* what;
    std::vector<Change> changes;
    std::string message;  // the whole message the run ends with
};

TEST_F(BadInputsTest, EachIsRefusedNamingTheParameterBeforeAnythingIsWritten)
{
    const auto before = filesUnder(dirs().user());
    // clang-format off
    const Row rows[] = {
        {.what = "ns 1.5", .changes = {{"ns", 1.5}},
         .message = "ERROR orvspen: ns (1.5) must be a whole number of slices, from 1 to 256\n"},
        {.what = "ns 0.5", .changes = {{"ns", 0.5}},
         .message = "ERROR orvspen: ns (0.5) must be a whole number of slices, from 1 to 256\n"},
        {.what = "ns 1e-12", .changes = {{"ns", 1e-12}},
         .message = "ERROR orvspen: ns (1e-12) must be a whole number of slices, from 1 to 256\n"},
        {.what = "nv 0", .changes = {{"nv", 0.0}},
         .message = "ERROR orvspen: nv must be >= 2 (0)\n"},
        {.what = "nv 1", .changes = {{"nv", 1.0}},
         .message = "ERROR orvspen: nv must be >= 2 (1)\n"},
        {.what = "nv 63", .changes = {{"nv", 63.0}},
         .message = "ERROR orvspen: nv (63) must be a whole even number: fract_ky is nv/2\n"},
        {.what = "nv 64.7", .changes = {{"nv", 64.7}},
         .message = "ERROR orvspen: nv (64.7) must be a whole even number: fract_ky is nv/2\n"},
        {.what = "nv 2.5", .changes = {{"nv", 2.5}},
         .message = "ERROR orvspen: nv (2.5) must be a whole even number: fract_ky is nv/2\n"},
        {.what = "np 1", .changes = {{"np", 1.0}},
         .message = "ERROR orvspen: np must be >= 2 (1)\n"},
        {.what = "np 0", .changes = {{"np", 0.0}},
         .message = "ERROR orvspen: np must be >= 2 (0)\n"},
        {.what = "seqfil with a terminal title sequence",
         .changes = {{"seqfil", "or\x1b]0;owned\x07v"}},
         .message = "ERROR or\\x1b]0;owned\\x07v: seqfil ('or\\x1b]0;owned\\x07v') must not "
                    "contain '/', '..', a blank or a control byte: it names the phase-encode "
                    "table\n"},
        {.what = "seqfil with a line break", .changes = {{"seqfil", "or\nv"}},
         .message = "ERROR or\\nv: seqfil ('or\\nv') must not contain '/', '..', a blank or a "
                    "control byte: it names the phase-encode table\n"},
        {.what = "seqfil with a blank", .changes = {{"seqfil", "or v"}},
         .message = "ERROR or v: seqfil ('or v') must not contain '/', '..', a blank or a control "
                    "byte: it names the phase-encode table\n"},
        {.what = "seqfil with a delete", .changes = {{"seqfil", "orv\x7f"}},
         .message = "ERROR orv\\x7f: seqfil ('orv\\x7f') must not contain '/', '..', a blank or a "
                    "control byte: it names the phase-encode table\n"},
        {.what = "seqfil with a path separator", .changes = {{"seqfil", "../orv"}},
         .message = "ERROR ../orv: seqfil ('../orv') must not contain '/', '..', a blank or a "
                    "control byte: it names the phase-encode table\n"},
        {.what = "seqfil '..'", .changes = {{"seqfil", ".."}},
         .message = "ERROR ..: seqfil ('..') must not contain '/', '..', a blank or a control "
                    "byte: it names the phase-encode table\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        EXPECT_EQ(abortOf(), row.message);
        EXPECT_FALSE(issued("status"));
        EXPECT_FALSE(issued("delay"));
        EXPECT_FALSE(issued("system"));  // the generator did not run
        EXPECT_EQ(filesUnder(dirs().user()), before);
    }
}

// A later element skips the echo-planar builder but plays its own values: each bound holds
// there too, and the files the first element wrote stay as they were.
TEST_F(BadInputsTest, LaterElementsAreHeldToTheSameBounds)
{
    // clang-format off
    const Row rows[] = {
        {.what = "nv 64 0", .changes = {{"array", "nv"}, {"nv", {64, 0}}},
         .message = "ERROR orvspen: nv must be >= 2 (0)\n"},
        {.what = "nv 64 63", .changes = {{"array", "nv"}, {"nv", {64, 63}}},
         .message = "ERROR orvspen: nv (63) must be a whole even number: fract_ky is nv/2\n"},
        {.what = "np 128 1", .changes = {{"array", "np"}, {"np", {128, 1}}},
         .message = "ERROR orvspen: np must be >= 2 (1)\n"},
        {.what = "ns 1 1.5", .changes = {{"array", "ns"}, {"ns", {1, 1.5}}},
         .message = "ERROR orvspen: ns (1.5) must be a whole number of slices, from 1 to 256\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        run(Build::Acquisition, 1);
        ASSERT_TRUE(issued("status"));
        const auto written = filesUnder(dirs().user());
        EXPECT_EQ(abortOf(Build::Acquisition, 2), row.message);
        EXPECT_FALSE(issued("status"));
        EXPECT_FALSE(issued("acquire"));
        EXPECT_FALSE(issued("system"));
        EXPECT_EQ(filesUnder(dirs().user()), written);
    }
}

// A seqfil that is a file name may still hold bytes a terminal must not get raw (above 0x7e, a
// backslash): the refusals' prefix and the texts that quote it show it escaped.
TEST_F(BadInputsTest, MessagesQuoteSeqfilEscaped)
{
    const char* seqfil = "orv\xc3\xa9\\";
    const std::string shown = "orv\\xc3\\xa9\\\\";
    install("default.par", {{"seqfil", seqfil}});
    run();
    const double minimum = last().TEmin;
    install("default.par", {{"seqfil", seqfil}, {"minte", "n"}, {"te", minimum - 1e-9}});
    EXPECT_EQ(abortOf(), sformat("ERROR %s: te is too short, minimum is %fms\n", shown.c_str(),
                                 minimum * 1000));
    install("default.par", {{"seqfil", seqfil}, {"nseg", 3.0}});
    EXPECT_EQ(abortOf(), shown + ": Echo train length ((64/2+32)/3 = 21.33) not an integer\n");
    install("default.par", {{"seqfil", seqfil}, {"thk", 0.0}});
    EXPECT_EQ(abortOf(), "ERROR " + shown + ": thk (slice thickness) must be > 0 (0 mm)\n");
}

}  // namespace
}  // namespace orv::test
