// The chirp's steps one by one: the template rewrite, the reference power, the generator's
// command and run (with a fixture script in the tool directory) and the check of its record.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/text.h"
#include "chirp_fixture.h"
#include "modules/globals.h"

namespace orv::test {
namespace {

using namespace std::string_literals;
// A power the coarse and fine settings make together (dB): within the fine setting's step.
constexpr double kFinePower = 0.01;

// The whole line a matching template line becomes for Rvalue 10: the product printed with %f,
// 0.8574 * 10 = 8.574 giving "8.574000", between a tab and the fixed note, with the newline kept.
const std::string kReplaced = "pwbw \t= 8.574000\t(pulsewidth to bandwidth product)\n";

// Each case writes a template, rewrites it for Rvalue 10 and compares the copy byte for byte. A
// line is replaced only if it contains "pwbw \t= 92", and then the whole line goes, leading blanks
// and trailing text included; other lines pass through unchanged.
TEST_F(ChirpTest, TemplateLinesAreReplacedOnlyWhereTheyHoldThePattern)
{
    // The 300 x's push the line past the 255-character piece size, and " pwbw = 92" has no tab, so
    // the whole line must pass through unchanged.
    const std::string longLine = std::string(300, 'x') + " pwbw = 92\n";
    struct Case {
        const char* what;
        std::string text, expected;
    };
    // The "s" literals keep the NUL byte; a plain string literal would end at it. In the long-line
    // case, 10 pattern characters plus 300 y's make 310. The first 255 are replaced, and the 55
    // y's left have no newline added because the input ended without one.
    const Case cases[] = {
        {"the line with the tab", "a\npwbw \t= 92\t(old)\nb\n", "a\n" + kReplaced + "b\n"},
        {"the pattern anywhere in the line", "  pwbw \t= 925 x\n", kReplaced},
        {"no tab between pwbw and = 92", "pwbw = 92\npwbw\t= 92\npwbw \t=92\n",
         "pwbw = 92\npwbw\t= 92\npwbw \t=92\n"},
        {"no such line", "shape \t= wurst\n# pwbw\n", "shape \t= wurst\n# pwbw\n"},
        {"a line of 300 characters without the pattern, and bytes kept as they are",
         longLine + "z\0z\r\nend"s, longLine + "z\0z\r\nend"s},
        // Pieces of 255 characters: the piece that holds the pattern is replaced, the rest of
        // its line stays a line of its own.
        {"the pattern in the first piece of a long line", "pwbw \t= 92" + std::string(300, 'y'),
         kReplaced + std::string(310 - 255, 'y')},
        {"an empty template", "", ""},
    };
    // Every case reuses the same template and copy paths, so each rewrite must fully overwrite
    // what the case before left in WURST180tmp.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(wavelib() / "WURST180", c.text);
        rewriteChirpTemplate(10);
        EXPECT_EQ(readFile(wavelib() / "WURST180tmp"), c.expected);
    }
    // Written through a temporary file: nothing else is left in the directory.
    std::vector<std::string> names;
    // This listing runs after all cases. Only the source and its copy may remain, so no temporary
    // file from any rewrite is left behind.
    for (const auto& e : fs::directory_iterator(wavelib())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"WURST180", "WURST180tmp"}));
}

// The template the fixture copied from share/ has exactly one matching line. For Rvalue 60 its
// value becomes 0.8574 * 60 = 51.444, printed as "51.444000".
TEST_F(ChirpTest, BundledTemplateKeepsItsLinesButTheTimeBandwidthProduct)
{
    const std::string before = readFile(wavelib() / "WURST180");
    rewriteChirpTemplate(60);
    std::vector<std::string> a = splitLines(before),
                             b = splitLines(readFile(wavelib() / "WURST180tmp"));
    // Equal line counts show the rewrite neither adds nor removes a line, so the index-by-index
    // comparison below lines up.
    ASSERT_EQ(a.size(), b.size());
    int replaced = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        ++replaced;
        EXPECT_EQ(a[i], "pwbw \t= 92\t(pulsewidth to bandwidth product)");
        EXPECT_EQ(b[i], "pwbw \t= 51.444000\t(pulsewidth to bandwidth product)");
    }
    EXPECT_EQ(replaced, 1);
}

TEST_F(ChirpTest, TemplateFailuresEndTheRunNamingThePath)
{
    const std::string from = (wavelib() / "WURST180").string();
    const std::string to = (wavelib() / "WURST180tmp").string();
    // With the source gone, the abort names the path and the system's error text, and no copy may
    // be created.
    fs::remove(wavelib() / "WURST180");
    EXPECT_EQ(abortMessage([] { rewriteChirpTemplate(10); }),
              "ERROR: Chirp template " + from + " cannot be read (No such file or directory)" +
                  std::string("\n"));
    EXPECT_FALSE(fs::exists(to));

    // The copy's place is taken by a directory: the rename into place fails.
    writeFile(wavelib() / "WURST180", "pwbw \t= 92\n");
    // The directory gets a file inside so it cannot simply be removed. Only the message prefix is
    // compared because the system's reason follows "(". The directory must survive untouched.
    fs::create_directories(wavelib() / "WURST180tmp" / "inside");
    EXPECT_EQ(abortMessage([] {
                  rewriteChirpTemplate(10);
              }).rfind("ERROR: Chirp template copy " + to + " cannot be written (", 0),
              0u);
    EXPECT_TRUE(fs::is_directory(wavelib() / "WURST180tmp" / "inside"));

    // 0.8574 * 1e300 printed with %f runs to about 300 digits, so the replacement line itself
    // exceeds 255 characters and is refused.
    EXPECT_EQ(abortMessage([] { rewriteChirpTemplate(1e300); })
                  .rfind("ERROR: Chirp template: the time-bandwidth line is longer than 255 "
                         "characters: pwbw",
                         0),
              0u);
    // A NaN Rvalue is refused with its printed value before any formatting or writing.
    EXPECT_EQ(abortMessage([] { rewriteChirpTemplate(std::nan("")); }),
              "ERROR: Chirp template: Rvalue is not a finite number (nan)\n");

    // A FIFO planted as the template (a blocking open would wait for a writer for ever) or a link
    // to a device (copied without end): refused at once, and no copy is left.
    fs::remove_all(wavelib() / "WURST180tmp");
    // Each pass plants the hostile entry at the template's path. The directory count of 1 shows
    // that only that entry exists afterwards.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        fs::remove(wavelib() / "WURST180");
        if (fifo)
            ASSERT_EQ(::mkfifo(from.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", from);
        EXPECT_EQ(abortMessage([] { rewriteChirpTemplate(10); }),
                  "ERROR: Chirp template " + from +
                      " is not a regular file (a FIFO, a device or a socket)" + std::string("\n"));
        EXPECT_FALSE(fs::exists(to));
        EXPECT_EQ(std::distance(fs::directory_iterator(wavelib()), fs::directory_iterator()), 1);
    }
    // A regular template is restored so that the next check fails on path length alone.
    fs::remove(wavelib() / "WURST180");
    writeFile(wavelib() / "WURST180", "pwbw \t= 92\n");

    // 5 + 240 = 245 characters. Adding "/wavelib/decoupling/WURST180" (28) gives 273, over the 255
    // limit.
    const std::string longUser = "/tmp/" + std::string(240, 'u');
    host::setDirectories(longUser, dirs().system().string());
    EXPECT_EQ(abortMessage([] { rewriteChirpTemplate(10); }),
              "ERROR: Chirp template path is longer than 255 characters: " + longUser +
                  "/wavelib/decoupling/WURST180" + std::string("\n"));
}

// The expected power is coarse + 20 log10(fine / 4095). Fine 4095 gives exactly 47. Fine 2048
// gives 20 log10(0.50012) ≈ -6.0185 dB. A fine power of 0, a negative one or NaN has no finite
// logarithm and aborts.
TEST_F(ChirpTest, ReferencePowerIsTheCoarsePowerLessTheFineAttenuation)
{
    RfPulse ref;
    ref.powerCoarse = 47;
    ref.powerFine = 4095;
    EXPECT_EQ(chirpReferencePower(ref), 47.0);
    ref.powerFine = 2048;
    EXPECT_NEAR(chirpReferencePower(ref), 47 - 6.0185, 2 * kFourDecimals);
    for (double fine : {0.0, -1.0, std::nan("")}) {
        ref.powerFine = fine;
        EXPECT_EQ(abortMessage([&] {
                      chirpReferencePower(ref);
                  }).rfind("ERROR: Chirp reference pulse: fine power ", 0),
                  0u)
            << fine;
    }
}

// The shell's reading of a command text: words split at blanks, double quotes kept together.
std::vector<std::string> shellWords(const std::string& text)
{
    // Quotes toggle "quoted" and are dropped from the word, but they mark a word as started, so ""
    // yields an empty word. Only a plain space splits, and only outside quotes; a space inside
    // quotes stays part of the word.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Tp 0.0123456 prints with %f as 0.012346, power 51.0206 as 51.020600, and 20.000000000000004 as
// 20.000000. The quoted word keeps its trailing space. Comparing with shellWords shows the
// argument vector is what a shell would make of the text, including "Rudo" as the first entry.
TEST_F(ChirpTest, CommandTextAndArgumentVectorCarryTheSameValues)
{
    const ChirpCommand c = chirpCommand(0.0123456, 51.0206, 20.000000000000004);
    EXPECT_EQ(c.text,
              "Rudo jHAXOchirp180.RF -w \"WURST180tmp 0.012346 \" -s 4.0 -p 51.020600 -l "
              "20.000000 -header i -0");
    EXPECT_EQ(c.args, shellWords(c.text));

    // A Tp of 1e200 printed with %f has about 200 digits, so the command text passes 255
    // characters.
    EXPECT_EQ(abortMessage([] { chirpCommand(1e200, 50, 20); })
                  .rfind("ERROR: Chirp generator command is longer than 255 characters: Rudo "
                         "jHAXOchirp180.RF",
                         0),
              0u);
    const double inf = std::numeric_limits<double>::infinity();
    // Non-finite power and length are each refused by name, with the value printed.
    EXPECT_EQ(abortMessage([&] { chirpCommand(0.01, -inf, 20); }),
              "ERROR: Chirp reference power is not a finite number (-inf)\n");
    EXPECT_EQ(abortMessage([&] { chirpCommand(std::nan(""), 50, 20); }),
              "ERROR: Chirp length Tp is not a finite number (nan)\n");
}

TEST_F(ChirpTest, GeneratorGetsItsArgumentsWithoutAShellAndTheRunLogsTheCommand)
{
    useFixtureGenerator(
        writesRecord("#   name jHAXOchirp180\n#   pw 0.015\n#   pwr 30\n"
                     "#   pwrf 4000\n"));
    // Rvalue 10, Tp 0.015 and cpcor 1. The fixture script records its arguments and writes a
    // record with pw 0.015, pwr 30 and pwrf 4000.
    const host::GeneratedShape shape = generateChirp(10, 0.015, 1);
    // cpcor 1 and p3 40 us: a reference of 20 us. The hard pulse of 20 us reaches 90 degrees on
    // the coil "volume" (22.5 us at 50 dB) at 50 + 20 log10(22.5 / 20) dB, up to the fine step.
    const double power = p3_rf.powerCoarse + 20 * std::log10(p3_rf.powerFine / 4095);
    // The power is rebuilt from the reference pulse's coarse and fine settings the same way
    // chirpReferencePower does, so it can differ from the exact 51.02 dB only by the fine step.
    EXPECT_NEAR(power, 50 + 20 * std::log10(22.5 / 20), kFinePower);
    const std::string p = sformat("%f", power);
    const std::string expected = "Rudo jHAXOchirp180.RF -w \"WURST180tmp 0.015000 \" -s 4.0 -p " +
                                 p + " -l 20.000000 -header i -0";
    // The system log entry, the argument vector actually run and the host's command list all carry
    // the same command.
    EXPECT_EQ(hostCalls("system"), std::vector<std::string>{expected});
    EXPECT_EQ(generatorArgs(), chirpCommand(0.015, power, 20).args);
    EXPECT_EQ(host::commands(), std::vector<std::string>{expected});
    // $@ leaves out the program name. The quoted word arrives whole, trailing space included,
    // which shows no shell split the arguments.
    EXPECT_EQ(readFile(dirs().user() / "rudo.args"),
              "jHAXOchirp180.RF\n-w\nWURST180tmp 0.015000 \n-s\n4.0\n-p\n" + p +
                  "\n-l\n20.000000\n-header\ni\n-0\n");
    // The returned shape's name, width and powers come from the record the script wrote, not from
    // the values the command passed in.
    EXPECT_EQ(std::string(shape.name), "jHAXOchirp180");
    EXPECT_EQ(shape.pw, 0.015);
    EXPECT_EQ(shape.pwr, 30.0);
    EXPECT_EQ(shape.pwrf, 4000.0);
    EXPECT_NEAR(p3_rf.rfDuration, 20e-6, kRounding);
    // The template was rewritten for Rvalue 10 before the run, giving exactly kReplaced.
    EXPECT_NE(readFile(wavelib() / "WURST180tmp").find(kReplaced), std::string::npos);
}

TEST_F(ChirpTest, ReferenceWithoutPowerOrLengthEndsTheRunBeforeTheGenerator)
{
    useFixtureGenerator(
        writesRecord("#   name jHAXOchirp180\n#   pw 0.015\n#   pwr 30\n"
                     "#   pwrf 4000\n"));
    // The operator's powers: with empty names the calibration leaves -16 dB and a fine power
    // of 0, from which 20 log10(0) would hand the generator "-p -inf".
    orvpower = 1;
    // With orvpower 1 the reference's fine power is 0. The run aborts on that before any command
    // is built.
    EXPECT_EQ(abortMessage([] {
                  generateChirp(10, 0.015, 1);
              }).rfind("ERROR: Chirp reference pulse: fine power 0.000000 is not above 0", 0),
              0u);
    orvpower = 0;
    // cpcor 0 and -1 make the reference length cpcor * p3 either 0 or -4e-5 s, and both are
    // refused.
    for (double cpcor : {0.0, -1.0}) {
        EXPECT_EQ(
            abortMessage([&] { generateChirp(10, 0.015, cpcor); }),
            sformat("ERROR: Chirp reference length: cpcor * p3 (%g * 4e-05 s) is not above 0\n",
                    cpcor));
    }
    // Neither failure reaches the generator, so no "system" call is logged.
    EXPECT_TRUE(hostCalls("system").empty());
}

TEST_F(ChirpTest, GeneratorThatCannotRunOrFailsEndsTheRunAndLeavesNoOldChirp)
{
    const std::string tool = (tools_ / "Rudo").string();
    // A previous run's chirp, with a record that would pass.
    const std::string stale =
        "# Generated shape record:\n#   name jHAXOchirp180\n#   pw 0.01\n"
        "#   pwr 20\n#   pwrf 4000\n 0 1023 1\n";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"no tool directory", [] { host::setToolDirectory(""); },
         "ERROR: Chirp generator Rudo could not be run: no tool directory is set, so Rudo cannot "
         "be found\n"},
        {"no program", [this] { host::setToolDirectory(tools_.string()); },
         "ERROR: Chirp generator Rudo could not be run: cannot start " + tool +
             ": No such file or directory\n"},
        {"a program that cannot be executed",
         [this] {
             // The script is written and then made non-executable with mode 0644, so starting it
             // fails with "Permission denied".
             useFixtureGenerator("exit 0");
             ::chmod((tools_ / "Rudo").c_str(), 0644);
         },
         "ERROR: Chirp generator Rudo could not be run: cannot start " + tool +
             ": Permission denied\n"},
        {"a generator that fails",
         [this] { useFixtureGenerator("echo 'Rudo: bad template' >&2\nexit 3"); },
         "ERROR: Chirp generator Rudo failed (exit status 3): Rudo: bad template\n"},
        {"a generator killed by a signal", [this] { useFixtureGenerator("kill -9 $$"); },
         "ERROR: Chirp generator Rudo failed (exit status 137): ended by signal 9\n"},
        {"a generator that succeeds but writes nothing", [this] { useFixtureGenerator("exit 0"); },
         "ERROR: Chirp shape jHAXOchirp180: the generator left no usable record in " +
             shapeFile().string() + "\n"},
        // A FIFO or a device left by the tool as the shape: refused at once, never waited on.
        {"a FIFO left as the shape",
         [this] { useFixtureGenerator("mkfifo \"$ORV_USERDIR/shapelib/jHAXOchirp180.RF\""); },
         "ERROR: Chirp shape jHAXOchirp180: the generator left no usable record in " +
             shapeFile().string() + "\n"},
        {"a link to /dev/zero left as the shape",
         [this] {
             useFixtureGenerator("ln -s /dev/zero \"$ORV_USERDIR/shapelib/jHAXOchirp180.RF\"");
         },
         "ERROR: Chirp shape jHAXOchirp180: the generator left no usable record in " +
             shapeFile().string() + "\n"},
        {"a record without its fine power",
         [this] {
             useFixtureGenerator(writesRecord("#   name jHAXOchirp180\n#   pw 0.01\n#   pwr 2\n"));
         },
         "ERROR: Chirp shape jHAXOchirp180: the generator left no usable record in " +
             shapeFile().string() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fs::remove deletes a FIFO or link left by the case before without opening it. Writing
        // the stale file onto a FIFO instead would block.
        fs::remove(shapeFile());  // what the case before left (a FIFO is never opened here)
        writeFile(shapeFile(), stale);
        c.arrange();
        EXPECT_EQ(abortMessage([] { generateChirp(10, 0.015, 1); }), c.message);
        // If the entry is a FIFO or link, is_regular_file is false and readFile is never reached.
        // Otherwise the stale chirp must not survive unchanged. In the signal case the expected
        // status is 128 + 9 = 137.
        EXPECT_FALSE(fs::is_regular_file(shapeFile()) && readFile(shapeFile()) == stale);
    }
}

// Each record runs through the shape check for Tp 0.01 and then the power check with Rvalue 10, Tp
// 0.01 and cpcor 1. 50 dB passes, while 50.000001 dB ends the run with the fixed message. pwrf
// must lie within 0 ... 4095 inclusive.
TEST_F(ChirpTest, RecordsThatCannotBePlayedAndThePowerLimit)
{
    const double nan = std::nan("");
    struct Case {
        double pw, pwr, pwrf;
        const char* message;  // nullptr: the record passes
    };
    const Case cases[] = {
        {.pw = 0.01, .pwr = 50, .pwrf = 4095, .message = nullptr},
        {.pw = 0.01, .pwr = -16, .pwrf = 0, .message = nullptr},
        {.pw = 0.01,
         .pwr = 50.000001,
         .pwrf = 4095,
         .message = "Chirp power: 50.000001 maybe too high\n, please check"},
        {.pw = 0.01,
         .pwr = nan,
         .pwrf = 4095,
         .message =
             "ERROR: Chirp shape jHAXOchirp180: its power pwr is not a finite number (nan)\n"},
        {.pw = 0,
         .pwr = 20,
         .pwrf = 4095,
         .message = "ERROR: Chirp shape jHAXOchirp180: its pulse width pw 0 s is not above 0\n"},
        {.pw = nan,
         .pwr = 20,
         .pwrf = 4095,
         .message = "ERROR: Chirp shape jHAXOchirp180: its pulse width pw nan s is not above 0\n"},
        {.pw = 1e308,
         .pwr = 20,
         .pwrf = 4095,
         .message =
             "ERROR: Chirp shape jHAXOchirp180: its pulse width pw 1e+308 s is not the 0.01 s "
             "the host plays for the chirp length Tp 0.01 s\n"},
        {.pw = 0.0100001,
         .pwr = 20,
         .pwrf = 4095,
         .message =
             "ERROR: Chirp shape jHAXOchirp180: its pulse width pw 0.0100001 s is not the 0.01 s "
             "the host plays for the chirp length Tp 0.01 s\n"},
        // Off by 1e-13 s: the two widths are printed so that they differ.
        {.pw = 0.01 + 1e-13,
         .pwr = 20,
         .pwrf = 4095,
         .message =
             "ERROR: Chirp shape jHAXOchirp180: its pulse width pw 0.0100000000001 s is not the "
             "0.01 s the host plays for the chirp length Tp 0.01 s\n"},
        {.pw = 0.01,
         .pwr = 20,
         .pwrf = 4095.5,
         .message =
             "ERROR: Chirp shape jHAXOchirp180: its fine power pwrf 4095.500000 is outside 0 ... "
             "4095\n"},
        {.pw = 0.01,
         .pwr = 20,
         .pwrf = -1,
         .message =
             "ERROR: Chirp shape jHAXOchirp180: its fine power pwrf -1.000000 is outside 0 ... "
             "4095\n"},
    };
    for (const Case& c : cases) {
        // Value-initialising the record zeroes every field, so snprintf's terminator is the only
        // one the name needs.
        host::GeneratedShape shape{};
        std::snprintf(shape.name, sizeof shape.name, "%s", kChirpShapeName);
        shape.pw = c.pw;
        shape.pwr = c.pwr;
        shape.pwrf = c.pwrf;
        EXPECT_EQ(abortMessage([&] {
                      checkChirpShape(shape, 0.01);
                      checkChirpPower(shape, 10, 0.01, 1);
                  }),
                  c.message ? c.message : "(no abort)")
            << c.pw << " " << c.pwr << " " << c.pwrf;
    }
    // Every byte of the name is 'n' and none is a terminator, which must abort before the name is
    // used.
    host::GeneratedShape unterminated{};
    unterminated.pw = 0.01;
    std::fill(std::begin(unterminated.name), std::end(unterminated.name), 'n');
    EXPECT_EQ(abortMessage([&] { checkChirpShape(unterminated, 0.01); }),
              "ERROR: Chirp shape: the record's name is not terminated within 256 characters\n");
}

// Above the limit, the fixed message follows a warning with the figure, the limit and what sets
// the power: the origin of the chirp's length and of Rvalue where the sequence gives them.
TEST_F(ChirpTest, PowerLimitThroughTheGeneratorsRecord)
{
    // The opening shared by the three warnings. Rvalue, Tp and cpcor come from the generateChirp
    // call below.
    const std::string sets =
        "ERROR: the chirp's power (50.000001 dB) is above 50 dB: on the calibration of rfcoil "
        "'volume' it rises with cpcor (1) by 20 dB a decade and with ";
    struct Case {
        const char* pwr;
        ChirpOrigin origin;
        std::string warning;  // empty: none, and no abort
    };
    // With Ta 0.0225 and belta 0.375, Tp = 0.0225 * 0.25 / 0.375 = 0.015, matching the Tp passed.
    // The wording of the warning's advice changes with which origins are given. A pwr of exactly
    // 50 gives no warning.
    const Case cases[] = {
        {"50", {}, ""},
        {"50.000001",
         {},
         sets + "Rvalue (10) by 10 dB, and falls with the chirp's length (Tp 0.015 s) by 20 dB: "
                "lower cpcor or Rvalue, or lengthen the chirp\n"},
        {"50.000001",
         {.Ta = 0.0225, .belta = 0.375},
         sets + "Rvalue (10) by 10 dB, and falls with the chirp's length (Tp 0.015 s = Ta 0.0225 "
                "s * 0.25 / belta 0.375) by 20 dB: lower cpcor, Rvalue or belta\n"},
        {"50.000001",
         {.Ta = 0.0225, .belta = 0.375, .RvalueFromResmod = true},
         sets + "Rvalue (10 = nv/nseg * 0.25 / belta / (1 - belta), Resmod \"FT\") by 10 dB, and "
                "falls with the chirp's length (Tp 0.015 s = Ta 0.0225 s * 0.25 / belta 0.375) by "
                "20 dB: lower cpcor or belta\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        useFixtureGenerator(writesRecord("#   name jHAXOchirp180\n#   pw 0.015\n#   pwr "s + c.pwr +
                                         "\n#   pwrf 4095\n"));
        // Clearing the log leaves only this case's messages to count.
        host::clearLog();
        EXPECT_EQ(abortMessage([&] { generateChirp(10, 0.015, 1, c.origin); }),
                  c.warning.empty() ? "(no abort)"
                                    : "Chirp power: 50.000001 maybe too high\n, please check");
        std::vector<std::string> messages;
        for (const host::LogEntry& e : host::callLog())
            if (e.call == "warn_message" || e.call == "abort_message")
                messages.push_back(e.args.at(0));
        if (c.warning.empty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // Above the limit exactly two messages are logged: first the warning with the figures,
        // then the fixed abort text already compared above.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], c.warning);
    }
}

}  // namespace
}  // namespace orv::test
