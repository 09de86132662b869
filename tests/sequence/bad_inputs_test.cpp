// Inputs that once ran, or stopped with too little said: a slice count that is not whole, or
// above 1 with the slice positions arrayed (one an element), nv and np below their lower bounds
// on a later array element, an odd nv, counts of points, transients and gate events that are not
// whole, a Gysign that is no sign, a nucleus of negative gyromagnetic ratio, a slice or field of
// view no scanner holds, a seqfil that is no file name. Each is refused naming the parameter
// before anything is written or played, on every element; and seqfil, wherever a message quotes
// it, is shown escaped.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "modules/globals.h"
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
        {.what = "pss arrayed, ns 2",
         .changes = {{"pss", {-0.3, 0.3}}, {"array", "pss"}, {"ns", 2.0}},
         .message = "ERROR orvspen: pss is arrayed (2 positions, one an element) with ns 2: an "
                    "element places one slice; set ns to 1, or list the positions in pss without "
                    "arraying it\n"},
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
        {.what = "np 127.5", .changes = {{"np", 127.5}},
         .message = "ERROR orvspen: np (127.5) must be a whole even number: np counts the real and "
                    "imaginary points of one echo\n"},
        {.what = "np 129", .changes = {{"np", 129.0}},
         .message = "ERROR orvspen: np (129) must be a whole even number: np counts the real and "
                    "imaginary points of one echo\n"},
        {.what = "nt 1.5", .changes = {{"nt", 1.5}},
         .message = "ERROR orvspen: nt (1.5) must be a whole number of transients, at least 1\n"},
        {.what = "nt 0.5", .changes = {{"nt", 0.5}},
         .message = "ERROR orvspen: nt (0.5) must be a whole number of transients, at least 1\n"},
        {.what = "ticks 0.5", .changes = {{"ticks", 0.5}},
         .message = "ERROR orvspen: ticks (0.5) must be a whole number of gate events\n"},
        {.what = "Gysign 16", .changes = {{"Gysign", 16.0}},
         .message = "ERROR orvspen: Gysign (16) is the sign of the y encoding: it must lie within "
                    "-1 and 1\n"},
        {.what = "Gysign -1.5", .changes = {{"Gysign", -1.5}},
         .message = "ERROR orvspen: Gysign (-1.5) is the sign of the y encoding: it must lie "
                    "within -1 and 1\n"},
        {.what = "Gysign 1e300", .changes = {{"Gysign", 1e300}},
         .message = "ERROR orvspen: Gysign (1e+300) is the sign of the y encoding: it must lie "
                    "within -1 and 1\n"},
        {.what = "tn Xe129", .changes = {{"tn", "Xe129"}},
         .message = "ERROR orvspen: tn Xe129 has a negative gyromagnetic ratio (-1177.6 Hz/G): "
                    "this sequence's gradients are designed for gamma > 0\n"},
        {.what = "tn He3", .changes = {{"tn", "He3"}},
         .message = "ERROR orvspen: tn He3 has a negative gyromagnetic ratio (-3243.6 Hz/G): this "
                    "sequence's gradients are designed for gamma > 0\n"},
        {.what = "nucgamma -4257.7478", .changes = {{"nucgamma", -4257.7478}},
         .message = "ERROR orvspen: nucgamma (-4257.7478 Hz/G) is a negative gyromagnetic ratio: "
                    "this sequence's gradients are designed for gamma > 0\n"},
        {.what = "nucgamma negative, tn H1", .changes = {{"tn", "H1"}, {"nucgamma", -4257.7478}},
         .message = "ERROR orvspen: nucgamma (-4257.7478 Hz/G) is a negative gyromagnetic ratio: "
                    "this sequence's gradients are designed for gamma > 0\n"},
        // A slice gradient too weak to scale into DAC values (thk 4e304 and more) never reaches a
        // shape file: no scanner holds such a slice or field of view.
        {.what = "thk 1e308", .changes = {{"thk", 1e308}},
         .message = "ERROR orvspen: thk 1e+308 mm is above 1000 mm, the most this system plays\n"},
        {.what = "thk 4e304", .changes = {{"thk", 4e304}},
         .message = "ERROR orvspen: thk 4e+304 mm is above 1000 mm, the most this system plays\n"},
        {.what = "lro 1000", .changes = {{"lro", 1000.0}},
         .message = "ERROR orvspen: lro 1000 cm is above 100 cm, the most this system plays\n"},
        {.what = "lpe 100.5", .changes = {{"lpe", 100.5}},
         .message = "ERROR orvspen: lpe 100.5 cm is above 100 cm, the most this system plays\n"},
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
        {.what = "pss 0 0.3 arrayed with ns 1 2",
         .changes = {{"pss", {0, 0.3}}, {"ns", {1, 2}}, {"array", "(pss,ns)"}},
         .message = "ERROR orvspen: pss is arrayed (2 positions, one an element) with ns 2: an "
                    "element places one slice; set ns to 1, or list the positions in pss without "
                    "arraying it\n"},
        {.what = "np 128 127.5", .changes = {{"array", "np"}, {"np", {128, 127.5}}},
         .message = "ERROR orvspen: np (127.5) must be a whole even number: np counts the real and "
                    "imaginary points of one echo\n"},
        {.what = "np 128 129", .changes = {{"array", "np"}, {"np", {128, 129}}},
         .message = "ERROR orvspen: np (129) must be a whole even number: np counts the real and "
                    "imaginary points of one echo\n"},
        {.what = "nt 1 1.5", .changes = {{"array", "nt"}, {"nt", {1, 1.5}}},
         .message = "ERROR orvspen: nt (1.5) must be a whole number of transients, at least 1\n"},
        {.what = "ticks 0 0.5", .changes = {{"array", "ticks"}, {"ticks", {0, 0.5}}},
         .message = "ERROR orvspen: ticks (0.5) must be a whole number of gate events\n"},
        {.what = "Gysign 1 16", .changes = {{"array", "Gysign"}, {"Gysign", {1, 16}}},
         .message = "ERROR orvspen: Gysign (16) is the sign of the y encoding: it must lie within "
                    "-1 and 1\n"},
        {.what = "Gysign 1 -1.5", .changes = {{"array", "Gysign"}, {"Gysign", {1, -1.5}}},
         .message = "ERROR orvspen: Gysign (-1.5) is the sign of the y encoding: it must lie "
                    "within -1 and 1\n"},
        {.what = "tn H1 Xe129", .changes = {{"array", "tn"}, {"tn", {"H1", "Xe129"}}},
         .message = "ERROR orvspen: tn Xe129 has a negative gyromagnetic ratio (-1177.6 Hz/G): "
                    "this sequence's gradients are designed for gamma > 0\n"},
        {.what = "tn H1 He3", .changes = {{"array", "tn"}, {"tn", {"H1", "He3"}}},
         .message = "ERROR orvspen: tn He3 has a negative gyromagnetic ratio (-3243.6 Hz/G): this "
                    "sequence's gradients are designed for gamma > 0\n"},
        {.what = "nucgamma 4257.7478 -4257.7478",
         .changes = {{"nucgamma", {4257.7478, -4257.7478}}, {"array", "nucgamma"}},
         .message = "ERROR orvspen: nucgamma (-4257.7478 Hz/G) is a negative gyromagnetic ratio: "
                    "this sequence's gradients are designed for gamma > 0\n"},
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

// A value just beyond its bound is quoted as it was given, never rounded onto the bound it
// breaks; a fraction beyond a count's range is refused as a fraction.
TEST_F(BadInputsTest, RefusalsQuoteTheValueAsGiven)
{
    // clang-format off
    const Row rows[] = {
        {.what = "ddrsr 99999.99", .changes = {{"ddrsr", 99999.99}},
         .message = "ERROR orvspen: ddrsr (99999.99 Hz) must be 0 (the default) or at least 100000 "
                    "Hz\n"},
        {.what = "trise 0.010000001", .changes = {{"trise", 0.010000001}},
         .message = "ERROR orvspen: trise 0.010000001 s is above 0.01 s, the most this system "
                    "plays\n"},
        {.what = "tep -0.010000001", .changes = {{"tep", -0.010000001}},
         .message = "ERROR orvspen: tep (-0.010000001 s) must lie within +-0.01 s\n"},
        {.what = "aqtm 0.10000001", .changes = {{"aqtm", 0.10000001}},
         .message = "ERROR orvspen: aqtm 0.10000001 s is above 0.1 s, the most this system "
                    "plays\n"},
        {.what = "ns 256.00000001", .changes = {{"ns", 256.00000001}},
         .message = "ERROR orvspen: ns (256.00000001) must be a whole number of slices, from 1 to "
                    "256\n"},
        {.what = "np 65536.5", .changes = {{"np", 65536.5}},
         .message = "ERROR orvspen: np (65536.5) must be a whole even number: np counts the real "
                    "and imaginary points of one echo\n"},
        {.what = "np 2147483648", .changes = {{"np", 2147483648.0}},
         .message = "ERROR orvspen: np 2147483648 is above 65536, the most this system plays\n"},
        {.what = "at 0.000256000001", .changes = {{"at", 0.000256000001}},
         .message = "ERROR orvspen: at (0.000256000001 s) is above aqtm (0.000256 s): each echo "
                    "would outlast its readout lobe\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        install("default.par", row.changes);
        EXPECT_EQ(abortOf(), row.message);
    }
}

// Gysign within [-1, 1] signs (and scales) the chirp gradients' y step and the segment offset
// Gysign * ppe, as the encoding is designed.
TEST_F(BadInputsTest, GysignWithinItsRangeSignsTheYEncoding)
{
    for (const double gysign : {-1.0, 0.0, 0.5, 1.0}) {
        SCOPED_TRACE(gysign);
        install("default.par", {{"Gysign", gysign}, {"ppe", 0.5}});
        ASSERT_EQ(abortOf(), "(no abort)");
        EXPECT_DOUBLE_EQ(last().segpos.at(0), gysign * 0.5);
        std::vector<double> steps;
        for (const auto* e : calls("phase_encode3_oblshapedgradient"))
            if (e->args.at(1) == "\"" + Gy_enc.name + "\"")
                steps.push_back(std::stod(e->args.at(8)));
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_DOUBLE_EQ(steps[0], -gysign * Gy_enc.amp);
        EXPECT_DOUBLE_EQ(steps[1], gysign * Gy_enc.amp);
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
