// RF power calibration against the coil's reference pulse.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "rf_fixture.h"

namespace orv::test {
namespace {

// Half a step of the fine power (dB) at the top of its range: 20 log10(4095 / 4094) / 2.
constexpr double kFineStep = 0.0012;

class RfPowerTest : public RfTest {
protected:
    // Each test starts from this system calibration file. Its columns are reference width (µs),
    // flip and power (dB). The weak and edge coils are set so that refusals and the coarse limit
    // can be reached with short pulses. For example edge79 gives 91 - 12.0412 = 78.96 dB for 100
    // µs at 90 degrees, which rounds up to 79, and edge80 gives 79.96, which rounds up to 80.
    void SetUp() override
    {
        RfTest::SetUp();
        writeFile(dirs().system() / "pulsecal",
                  "# coil width flip power\nvolume 25 90 48\n"
                  "weak 10 90 60\nedge79 25 90 91\nedge80 25 90 92\n");
    }
    // A pulse "hard<integral>" with a header of the given integral in the user's shapes.
    RfPulse pulse(double duration, double integral, double flip, const std::string& name = "p")
    {
        // The one-sample shape file exists so that the calibration can read the header's INTEGRAL.
        // std::to_string writes it with six decimals, so the integral the file carries is rounded
        // to 1e-6.
        writeFile(userShapes() / (name + ".RF"),
                  "# TYPE nonselective\n# MODULATION amplitude\n# EXCITEWIDTH 1\n"
                  "# INVERTWIDTH 1\n# INTEGRAL " +
                      std::to_string(integral) + "\n 0 1023 1\n");
        // The coil defaults to "volume". Callers override rfcoil, flipMult or the parameter names
        // where a row needs them.
        RfPulse rf;
        initRf(rf);
        rf.pulseName = name;
        rf.rfcoil = "volume";
        rf.rfDuration = duration;
        rf.flip = flip;
        return rf;
    }
    // Rebuilds the dB level the two settings stand for: coarse dB plus the fine value's ratio to
    // 4095 in dB. For example 36 and 4076 give 36 + 20 log10(4076/4095) = 35.9596, within
    // kFineStep of 35.9588.
    static double level(const RfPulse& rf)
    {
        return rf.powerCoarse + 20 * std::log10(rf.powerFine / 4095);
    }
};

TEST_F(RfPowerTest, WorkedCases)
{
    // The fields left out of a row take these defaults: integral 1, flip 90, no error. Refused
    // rows expect both settings as 0.
    struct Case {
        const char* coil;
        double duration, integral = 1, flip = 90;
        double coarse, fine;
        Err error = Err::None;
    };
    // clang-format off
    const Case cases[] = {
        {.coil = "volume", .duration = 100e-6, .coarse = 36, .fine = 4076},
        {.coil = "volume", .duration = 2e-3, .integral = 0.2, .coarse = 24, .fine = 4056},
        {.coil = "volume", .duration = 1e-3, .flip = 180, .coarse = 22, .fine = 4085},
        {.coil = "weak", .duration = 100e-6, .integral = 0.01, .flip = 180,
         .coarse = 0, .fine = 0, .error = Err::CoarsePowerTooLarge},
        // The coarse limit: 79 dB is accepted, 80 dB refused (u = P - 12.0412).
        {.coil = "edge79", .duration = 100e-6, .coarse = 79, .fine = 4076},
        {.coil = "edge80", .duration = 100e-6,
         .coarse = 0, .fine = 0, .error = Err::CoarsePowerTooLarge},
        // A pulse equal to the reference gives the reference's power.
        {.coil = "volume", .duration = 25e-6, .coarse = 48, .fine = 4095},
        // No lower limit: u = 20 log10(2.5e-4) + 48 = -24.0412 and -64.0412 dB.
        {.coil = "volume", .duration = 10e-3, .flip = 9, .coarse = -24, .fine = 4076},
        {.coil = "volume", .duration = 100e-3, .flip = 0.9, .coarse = -64, .fine = 4076},
    };
    // clang-format on
    orvabort = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coil << " " << c.duration);
        RfPulse rf = pulse(c.duration, c.integral, c.flip);
        // calcPower both returns the code and stores it in rf.error, so both are compared against
        // the same expected code.
        EXPECT_EQ(calcPower(rf, c.coil), code(c.error));
        EXPECT_EQ(rf.error, code(c.error));
        EXPECT_EQ(rf.powerCoarse, c.coarse);
        EXPECT_EQ(rf.powerFine, c.fine);
    }
    RfPulse rf = pulse(100e-6, 1, 90);
    // The same volume reference for 100 µs: 48 + 20 log10(25e-6 / 100e-6) = 48 - 12.0412.
    EXPECT_NEAR(rfPowerLevel(25, 90, 48, 100e-6, 1, 90), 35.9588, kFourDecimals);
}

TEST_F(RfPowerTest, PowerScalesWithWidthFlipAndIntegral)
{
    const double sixDb = 20 * std::log10(2.0);  // 6.0206 dB
    struct Case {
        double duration, integral, flip;
    };
    const Case cases[] = {{100e-6, 1, 90}, {1e-3, 0.5, 30}, {3.2e-3, 0.17, 90}, {500e-6, 0.8, 170}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        const double u = rfPowerLevel(25, 90, 48, c.duration, c.integral, c.flip);
        // Twice the duration needs half the amplitude for the same flip, so 6.02 dB less. Twice
        // the flip and half the integral each need twice the amplitude.
        EXPECT_NEAR(rfPowerLevel(25, 90, 48, 2 * c.duration, c.integral, c.flip), u - sixDb,
                    kIdentity);
        EXPECT_NEAR(rfPowerLevel(25, 90, 48, c.duration, c.integral, 2 * c.flip), u + sixDb,
                    kIdentity);
        EXPECT_NEAR(rfPowerLevel(25, 90, 48, c.duration, c.integral / 2, c.flip), u + sixDb,
                    kIdentity);
        // The two settings together reproduce the computed level within the fine step.
        RfPulse rf = pulse(c.duration, c.integral, c.flip);
        ASSERT_EQ(calcPower(rf, "volume"), 0);
        // The integral is taken from the record after calcPower, not from the row. The file's
        // six-decimal rounding then cannot move the expected level.
        const double integral = rf.header.integral;  // as the file carries it
        EXPECT_NEAR(level(rf), rfPowerLevel(25, 90, 48, c.duration, integral, c.flip), kFineStep);
        // Because coarse is rounded up, the fine setting covers at most 1 dB below full scale.
        // 4095 10^(-1/20) = 3649.7, so a calibrated fine value is never below 3650.
        EXPECT_GE(rf.powerFine, 3650);
        EXPECT_LE(rf.powerFine, 4095);
        RfPulse twice = pulse(2 * c.duration, c.integral, c.flip);
        ASSERT_EQ(calcPower(twice, "volume"), 0);
        // Each of the two levels carries its own rounding of fine, so their difference may be off
        // by two half-steps.
        EXPECT_NEAR(level(twice), level(rf) - sixDb, 2 * kFineStep);
    }
}

TEST_F(RfPowerTest, CalibrationFile)
{
    orvabort = 1;
    // Forms of the user's file and what they give; the user's file hides the system's.
    // The warnings of an unusable entry (56) and of no entry (55), as the host's log renders
    // them.
    const auto warning = [&](const std::string& why) {
        // The text of the unusable-entry warning (56). The reason is the part that varies from row
        // to row.
        return std::vector<std::string>{"warn_message: Warning: calibration file " +
                                        (dirs().user() / "pulsecal").string() +
                                        ", rfcoil 'volume': " + why + "\n"};
    };
    const std::vector<std::string> noEntry = {"warn_message: Warning: calibration file " +
                                              (dirs().user() / "pulsecal").string() +
                                              " holds no entry for rfcoil 'volume'\n"};
    const std::string fewer = "fewer than three values after the coil name";
    const std::string notNumber = "a value after the coil name is not a number";
    const std::string notAbove = "the reference width and flip angle must be above 0";
    struct Case {
        const char* text;
        Err error;
        std::string why;  // the reason the warning gives for Err::UnknownCalibrationCase
    };
    // These rows show how entries are matched. The file is read as whitespace-separated tokens,
    // newlines included. The coil name must equal a whole token, case and all. The three values
    // that follow it may sit on other lines. A user file without the coil does not fall back to
    // the system file's entry.
    const Case cases[] = {
        {"volume 25 90 48\n", Err::None, ""},
        {"other 1 2 3 volume 25 90 48", Err::None, ""},
        {"volume\n25\n90\n48", Err::None, ""},
        {"Volume 25 90 48\n", Err::NoCoilEntry, ""},   // case-sensitive
        {"volumes 25 90 48\n", Err::NoCoilEntry, ""},  // whole token
        {"other 25 90 48\n", Err::NoCoilEntry, ""},    // hides the system's entry
        {"", Err::NoCoilEntry, ""},
        {"x y volume", Err::NoCoilEntry, ""},  // the last token without a newline
        {"volume\n", Err::UnknownCalibrationCase, fewer},
        {"volume 25 90\n", Err::UnknownCalibrationCase, fewer},
        {"volume 25us 90 48\n", Err::UnknownCalibrationCase, notNumber},
        {"volume abc 90 48\n", Err::UnknownCalibrationCase, notNumber},
        {"volume 0 90 48\n", Err::UnknownCalibrationCase, notAbove},
        {"volume 25 -90 48\n", Err::UnknownCalibrationCase, notAbove},
        {"volume nan 90 48\n", Err::UnknownCalibrationCase, notNumber},
        {"volume 25 90 inf\n", Err::UnknownCalibrationCase, notNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row rewrites the user file. The system file from SetUp stays, and the user file
        // hides it.
        writeFile(dirs().user() / "pulsecal", c.text);
        RfPulse rf = pulse(100e-6, 1, 90);
        host::clearLog();
        EXPECT_EQ(calcPower(rf, "volume"), code(c.error));
        EXPECT_EQ(rf.error, code(c.error));
        EXPECT_EQ(hostCalls("warn_message"), c.error == Err::UnknownCalibrationCase ? warning(c.why)
                                             : c.error == Err::NoCoilEntry
                                                 ? noEntry
                                                 : std::vector<std::string>{});
        if (c.error == Err::None) {
            // 36 is the volume entry's result for 100 µs, 90 degrees and integral 1, the same as
            // the system file would give.
            EXPECT_EQ(rf.powerCoarse, 36);
        } else {
            EXPECT_EQ(rf.powerCoarse, -16);  // the parameter powers stand (no names: -16, 0)
            EXPECT_EQ(rf.powerFine, 0);
        }
    }
    // Binary bytes and an over-long token.
    std::string binary;
    // 1024 bytes cycling through every byte value. They are expected to parse into no usable entry
    // and not to abort the read.
    for (int i = 0; i < 1024; ++i) binary.push_back(static_cast<char>(i % 256));
    writeFile(dirs().user() / "pulsecal", binary);
    RfPulse rf = pulse(100e-6, 1, 90);
    host::clearLog();
    EXPECT_EQ(calcPower(rf, "volume"), 55);
    EXPECT_EQ(hostCalls("warn_message"), noEntry);
    // An overlong first token makes the whole file unusable (56). The valid volume line after it
    // is not reached.
    writeFile(dirs().user() / "pulsecal", std::string(300, 'v') + "\nvolume 25 90 48\n");
    host::clearLog();
    EXPECT_EQ(calcPower(rf, "volume"), 56);
    EXPECT_EQ(hostCalls("warn_message"), warning("a token longer than 255 characters"));
    // A directory of that name does not hide the system's file.
    std::filesystem::remove(dirs().user() / "pulsecal");
    // A directory under the user file's name falls back to the system file. Compare the "user
    // directory" row below, which also warns.
    std::filesystem::create_directory(dirs().user() / "pulsecal");
    EXPECT_EQ(calcPower(rf, "volume"), 0);
    EXPECT_EQ(rf.powerCoarse, 36);
    // No file anywhere.
    std::filesystem::remove(dirs().user() / "pulsecal");
    std::filesystem::remove(dirs().system() / "pulsecal");
    // With neither file present the code is 54 (calibration file missing).
    EXPECT_EQ(calcPower(rf, "volume"), 54);
}

// A calibration file that is there but cannot be used is named, with the reason, before the
// run's own text (which names neither); an absent user file is the ordinary fallback to the
// system's and is not said.
TEST_F(RfPowerTest, UnusableCalibrationFilesAreNamedBeforeTheRunsText)
{
    enum class Form { Absent, Good, Empty, Directory, Loop, Unreadable };
    // remove_all clears whatever an earlier row left, a file, directory or link, before the new
    // form is placed.
    const auto place = [](const std::filesystem::path& p, Form form) {
        std::filesystem::remove_all(p);
        switch (form) {
        case Form::Absent: break;
        case Form::Good: writeFile(p, "volume 25 90 48\n"); break;
        case Form::Empty: writeFile(p, "# coil width flip power\n"); break;
        case Form::Directory: std::filesystem::create_directory(p); break;
        // A relative link to its own name resolves to itself, so opening it fails with too many
        // levels of symbolic links.
        case Form::Loop: std::filesystem::create_symlink(p.filename(), p); break;
        // A regular file to fstat whose first read fails with EIO, for root too.
        case Form::Unreadable: std::filesystem::create_symlink("/proc/self/mem", p); break;
        }
    };
    const std::string user = (dirs().user() / "pulsecal").string();
    const std::string system = (dirs().system() / "pulsecal").string();
    const std::string directory = "cannot be read (a directory)";
    const std::string loop = "cannot be read (Too many levels of symbolic links)";
    const std::string noEntry = "holds no entry for rfcoil 'volume'";
    const std::string missing = "ERROR: Can't find a pulsecal file";
    const std::string notFound = "ERROR: rfcoil 'volume' not found in pulsecal file";
    struct Case {
        const char* name;
        Form user, system;
        std::vector<std::pair<std::string, std::string>> warned = {};  // file, reason
        std::string message;
    };
    // clang-format off
    const Case cases[] = {
        {.name = "no user file", .user = Form::Absent, .system = Form::Good,
         .message = "(no abort)"},
        {.name = "no file at all", .user = Form::Absent, .system = Form::Absent,
         .message = missing},
        {.name = "user directory", .user = Form::Directory, .system = Form::Good,
         .warned = {{user, directory}}, .message = "(no abort)"},
        {.name = "user link loop", .user = Form::Loop, .system = Form::Good,
         .warned = {{user, loop}}, .message = "(no abort)"},
        {.name = "neither opens", .user = Form::Loop, .system = Form::Directory,
         .warned = {{user, loop}, {system, directory}}, .message = missing},
        {.name = "user read fails", .user = Form::Unreadable, .system = Form::Good,
         .warned = {{user, "cannot be read (Input/output error)"}}, .message = notFound},
        {.name = "user no entry", .user = Form::Empty, .system = Form::Good,
         .warned = {{user, noEntry}}, .message = notFound},
        {.name = "system no entry", .user = Form::Absent, .system = Form::Empty,
         .warned = {{system, noEntry}}, .message = notFound},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        place(dirs().user() / "pulsecal", c.user);
        place(dirs().system() / "pulsecal", c.system);
        RfPulse rf = pulse(100e-6, 1, 90);
        host::clearLog();
        // calc_rf runs with empty parameter names. Rows expecting "(no abort)" are those where a
        // usable entry was found.
        EXPECT_EQ(abortMessage([&] { calc_rf(rf, "", ""); }), c.message);
        std::vector<std::string> expected;
        for (const auto& [file, why] : c.warned)
            expected.push_back("warn_message: Warning: calibration file " + file + " " + why +
                               "\n");
        // The warnings come in the order the files were tried, user before system, one per
        // unusable file.
        EXPECT_EQ(hostCalls("warn_message"), expected);
    }
}

TEST_F(RfPowerTest, SkippedCalibrationsKeepParameterPowers)
{
    orvabort = 1;
    // As the host's log renders the warning.
    const std::string zeroWarning =
        "warn_message: Warning: flip angle or multiplier are zero for one or more pulses";
    struct Case {
        const char* name;
        double flip = 90, flipMult = 1, integral = 1;
        int power = 0;
        Err error = Err::None;
        double coarse, fine;
        bool warned = false;  // the zero warning, given when |flip * flipMult| is at most 1e-9
    };
    // clang-format off
    const Case cases[] = {
        {.name = "zero flip", .flip = 0, .coarse = -16, .fine = 0, .warned = true},
        {.name = "zero multiplier", .flipMult = 0, .coarse = -16, .fine = 0, .warned = true},
        {.name = "product 9e-10", .flipMult = 1e-11, .coarse = -16, .fine = 0, .warned = true},
        {.name = "flip -1e-9", .flip = -1e-9, .coarse = -16, .fine = 0, .warned = true},
        {.name = "flip -2e-9", .flip = -2e-9, .coarse = 40, .fine = 2000},
        {.name = "negative flip", .flip = -90, .coarse = 40, .fine = 2000},
        {.name = "negative multiplier", .flipMult = -1,
         .error = Err::NegativeFlip, .coarse = 40, .fine = 2000},
        {.name = "negative multiplier, orvpower 1", .flipMult = -1, .power = 1,
         .coarse = 40, .fine = 2000},
        // No power is computed for these shapes, so the negative product does no harm.
        {.name = "negative multiplier, integral -1", .flipMult = -1, .integral = -1,
         .coarse = 40, .fine = 2000},
        {.name = "negative integral", .integral = -1, .coarse = 40, .fine = 2000},
        {.name = "zero integral", .integral = 0, .coarse = 40, .fine = 2000},
        {.name = "orvpower 1", .power = 1, .coarse = 40, .fine = 2000},
        {.name = "orvpower 2", .power = 2, .coarse = 36, .fine = 4076},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // orvpower is global state. Each row sets it, and it is reset below before the checks that
        // need calibration.
        orvpower = c.power;
        RfPulse rf = pulse(100e-6, c.integral, c.flip);
        rf.flipMult = c.flipMult;
        rf.coarseParamName = "tpwr";
        rf.fineParamName = "tpwrf";
        host::clearLog();
        EXPECT_EQ(calcPower(rf, "volume"), code(c.error));
        EXPECT_EQ(rf.powerCoarse, c.coarse);
        EXPECT_EQ(rf.powerFine, c.fine);
        EXPECT_EQ(hostCalls("warn_message"),
                  c.warned ? std::vector<std::string>{zeroWarning} : std::vector<std::string>{});
    }
    // A NaN integral (the reread failed and left it) skips the calibration too.
    orvpower = 0;
    RfPulse rf = pulse(100e-6, 1, 90);
    rf.pulseName = "missing";
    rf.header.integral = NAN;
    rf.coarseParamName = "tpwr";
    // No shape file named "missing" exists. The call returns 0, records 24 in rf.error and keeps
    // the coarse parameter value.
    EXPECT_EQ(calcPower(rf, "volume"), 0);
    EXPECT_EQ(rf.error, 24);
    EXPECT_EQ(rf.powerCoarse, 40);
    // A zero duration gives no finite power: refused.
    RfPulse zero = pulse(0, 1, 90);
    // A zero duration is refused with 57, the coarse-power-too-large code, with coarse left at 0.
    EXPECT_EQ(calcPower(zero, "volume"), 57);
    EXPECT_EQ(zero.powerCoarse, 0);
}

// What calc_rf writes back to the power parameters, and its messages.
TEST_F(RfPowerTest, WriteBack)
{
    orvabort = 1;
    struct Case {
        const char* name;
        double duration = 100e-6;
        double flip = 90, flipMult = 1, integral = 1;
        const char* coil = "volume";
        int power = 0;
        // The parameter set below arrays "level" over two elements. The "element 2" row shows that
        // nothing is written back outside the first element. The "orvpower 2" row also writes
        // nothing even though it calibrates.
        int element = 1;
        std::vector<double> written = {};  // coarse, fine; empty for nothing
        const char* message = nullptr;
    };
    // 100 µs, flip 90, multiplier 1, integral 1, coil "volume", orvpower 0, element 1 unless a
    // row says otherwise.
    // clang-format off
    const Case cases[] = {
        {.name = "calibrated", .written = {36, 4076}},
        {.name = "element 2", .element = 2},
        {.name = "orvpower 2", .power = 2},
        {.name = "zero flip", .flip = 0, .written = {-16, 0}},
        {.name = "negative flip", .flip = -90},
        {.name = "integral -1", .integral = -1, .written = {40, 2000}},
        {.name = "negative multiplier", .flipMult = -1},
        {.name = "negative multiplier, integral -1", .flipMult = -1, .integral = -1,
         .written = {40, 2000}},
        {.name = "negative multiplier, no coil", .flipMult = -1, .coil = "surface",
         .message = "ERROR: rfcoil 'surface' not found in pulsecal file"},
        {.name = "no coil", .coil = "surface",
         .message = "ERROR: rfcoil 'surface' not found in pulsecal file"},
        {.name = "too strong", .flip = 180, .integral = 0.01, .coil = "weak",
         .message = "ERROR rf pulse 'p': Coarse power too large (pw = 100.00us, flip = 180.00"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orvpower = c.power;
        // tpwr and tpwrf hold 40 and 2000, the values that skipped calibrations write back or
        // leave standing.
        host::loadParameterSet(host::ParameterSet::parseText(
            "tpwr 40 40\ntpwrf 2000 2000\nlevel 1 2\narray \"level\"\n"));
        host::setDirectories(dirs().user().string(), dirs().system().string());
        host::beginElement(c.element);
        RfPulse rf = pulse(c.duration, c.integral, c.flip);
        rf.flipMult = c.flipMult;
        rf.rfcoil = c.coil;
        host::clearLog();
        calc_rf(rf, "tpwr", "tpwrf");
        std::vector<std::string> expected;
        if (!c.written.empty()) {
            // Write-back commands carry ten decimals and two leading spaces, and are matched as
            // whole lines.
            expected.push_back(sformat("  tpwr = %.10f", c.written[0]));
            expected.push_back(sformat("  tpwrf = %.10f", c.written[1]));
        }
        std::vector<std::string> values;
        for (const std::string& cmd : host::commands()) {
            // The "  tpwr" prefix also matches the tpwrf lines, so both settings are collected in
            // the order sent.
            if (cmd.rfind("  tpwr", 0) == 0) {
                std::string v = cmd;
                if (!v.empty() && v.back() == '\n') v.pop_back();
                values.push_back(v);
            }
        }
        EXPECT_EQ(values, expected);
        const auto messages = host::messages();
        if (c.message) {
            ASSERT_FALSE(messages.empty());
            // Only the last message is checked, and only for the expected text as a substring.
            EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
        }
    }
}

// The write-back and the message follow what this call of the calibration stored, not a code the
// record held before it (neither function clears error).
TEST_F(RfPowerTest, WriteBackJudgesThisCallOnly)
{
    orvabort = 1;
    struct Case {
        const char* name;
        Err staleError = Err::None;
        const char* userCalibration = nullptr;  // nullptr: none in the user directory
        bool systemCalibration;
        std::vector<double> written = {};  // coarse, fine; empty for nothing
        Err error;
    };
    // clang-format off
    const Case cases[] = {
        {.name = "stale 57, calibrated now", .staleError = Err::CoarsePowerTooLarge,
         .systemCalibration = true, .written = {36, 4076}, .error = Err::CoarsePowerTooLarge},
        {.name = "stale 55, calibrated now", .staleError = Err::NoCoilEntry,
         .systemCalibration = true, .written = {36, 4076}, .error = Err::NoCoilEntry},
        {.name = "stale 23, calibrated now", .staleError = Err::RfHeaderIncomplete,
         .systemCalibration = true, .written = {36, 4076}, .error = Err::RfHeaderIncomplete},
        {.name = "no calibration file (54)", .systemCalibration = false,
         .error = Err::CalibrationFileMissing},
        {.name = "bad entry (56)", .userCalibration = "volume 25 x 48\n", .systemCalibration = true,
         .error = Err::UnknownCalibrationCase},
        {.name = "stale 57, no file now", .staleError = Err::CoarsePowerTooLarge,
         .systemCalibration = false, .error = Err::CalibrationFileMissing},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::loadParameterSet(host::ParameterSet::parseText("tpwr 40\ntpwrf 2000\n"));
        host::setDirectories(dirs().user().string(), dirs().system().string());
        host::beginElement(1);
        // Every row starts without a user file, so only the row's own user text, if any, is read.
        std::filesystem::remove(dirs().user() / "pulsecal");
        if (c.userCalibration) writeFile(dirs().user() / "pulsecal", c.userCalibration);
        if (!c.systemCalibration) std::filesystem::remove(dirs().system() / "pulsecal");
        RfPulse rf = pulse(100e-6, 1, 90);
        // Simulates a code left in the record by an earlier call. The calibration must judge by
        // what it stores now.
        rf.error = code(c.staleError);
        host::clearLog();
        calc_rf(rf, "tpwr", "tpwrf");
        EXPECT_EQ(rf.error, code(c.error));
        std::vector<double> written;
        for (const std::string& cmd : host::commands()) {
            double v = 0;
            // The format " tpwr = %lf" does not match a tpwrf line: after "tpwr" the '=' meets 'f'
            // and the scan returns 0, so the second format takes it.
            if (std::sscanf(cmd.c_str(), "  tpwr = %lf", &v) == 1 ||
                std::sscanf(cmd.c_str(), "  tpwrf = %lf", &v) == 1)
                written.push_back(v);
        }
        EXPECT_EQ(written, c.written);
        int calibrationMessages = 0;
        for (const std::string& m : host::messages())
            if (m.find("Can't find a pulsecal file") != std::string::npos ||
                m.find("not found in pulsecal file") != std::string::npos ||
                m.find("Coarse power too large") != std::string::npos)
                ++calibrationMessages;
        // Of the rows here, only the missing file gives one of these messages. A bad entry (56)
        // gives none of them.
        EXPECT_EQ(calibrationMessages, c.error == Err::CalibrationFileMissing &&
                                               c.staleError != Err::CalibrationFileMissing
                                           ? 1
                                           : 0);
        // Restores a system file for the following rows, since rows without system calibration
        // removed it.
        if (!c.systemCalibration)
            writeFile(dirs().system() / "pulsecal", "volume 25 90 48\nweak 10 90 60\n");
    }
}

// The coarse-power message ends after the flip value, without a closing parenthesis.
TEST_F(RfPowerTest, CoarsePowerMessageIsUnclosed)
{
    RfPulse rf = pulse(100e-6, 0.01, 180);
    rf.rfcoil = "weak";
    // The text is compared whole, so a closing parenthesis or any further text would make it
    // differ.
    EXPECT_EQ(abortMessage([&] { calc_rf(rf, "", ""); }),
              "ERROR rf pulse 'p': Coarse power too large (pw = 100.00us, flip = 180.00");
}

TEST_F(RfPowerTest, MissingFileMessageEndsTheRun)
{
    std::filesystem::remove(dirs().system() / "pulsecal");
    RfPulse rf = pulse(100e-6, 1, 90);
    // With no user file and no system file, calc_rf aborts with this message even though parameter
    // names are given.
    EXPECT_EQ(abortMessage([&] { calc_rf(rf, "tpwr", "tpwrf"); }),
              "ERROR: Can't find a pulsecal file");
}

TEST_F(RfPowerTest, SystemDefaultsCalibrateTheSystemShapes)
{
    // The shipped calibration file and shapes work together out of the box.
    std::filesystem::copy_file(std::filesystem::path(ORV_SHARE_DIR) / "system" / "pulsecal",
                               dirs().system() / "pulsecal",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* shape : {"hard", "sinc", "gauss"})
        std::filesystem::copy_file(std::filesystem::path(ORV_SHARE_DIR) / "system" / "shapelib" /
                                       (std::string(shape) + ".RF"),
                                   systemShapes() / (std::string(shape) + ".RF"));
    for (const char* shape : {"hard", "sinc", "gauss"}) {
        SCOPED_TRACE(shape);
        RfPulse rf;
        // init_rf loads the shape by name. The copies in the system shapes directory are where it
        // finds them here.
        init_rf(rf, shape, 2e-3, 90, 0, 0);
        EXPECT_EQ(rf.error, 0);
        EXPECT_DOUBLE_EQ(rf.rfDuration, 2e-3);
        calc_rf(rf, "", "");
        EXPECT_EQ(rf.error, 0);
        EXPECT_GE(rf.powerFine, 3650);
    }
}

}  // namespace
}  // namespace orv::test
