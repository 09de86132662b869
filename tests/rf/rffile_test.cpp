// Reading RF shape-file headers, and the building blocks init_rf and shape_rf.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "rf_fixture.h"

namespace orv::test {
namespace {

class RfFileTest : public RfTest {};

struct HeaderCase {
    const char* file;
    Err error = Err::None;  // code readRfPulse leaves (None: the header was read)
    RfHeader header;        // the header after the read
};

// Values of fields whose keyword is missing stay those of a fresh record (0, 0.5, "").
// clang-format off
const HeaderCase kHeaderCases[] = {
    {.file = "complete",
     .header = {.exciteWidth = 4.1, .integral = 0.23, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "no_optional",
     .header = {.exciteWidth = 4.1, .integral = 0.23, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.5, .type = "selective", .version = 0.0}},
    {.file = "glued",
     .header = {.exciteWidth = 1.5, .integral = 1.0, .invertWidth = 0.75, .modulation = "phase",
                .rfFraction = 0.5, .type = "nonselective", .version = 0.0}},
    {.file = "integral_at_501",
     .header = {.exciteWidth = 4.1, .integral = 0.5, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "no_type", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0.23, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "", .version = 2.0}},
    {.file = "no_modulation", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0.23, .invertWidth = 2.6, .modulation = "",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "no_excitewidth", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 0, .integral = 0.23, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "no_invertwidth", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0.23, .invertWidth = 0, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "no_integral", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "integral_late", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "integral_last", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    // Malformed input: a clear code, never a crash or a NaN in the header.
    {.file = "integral_text", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 4.1, .integral = 0, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    {.file = "excite_nan", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 0, .integral = 0.23, .invertWidth = 2.6, .modulation = "amplitude",
                .rfFraction = 0.4, .type = "selective", .version = 2.0}},
    // The long token hides all after it.
    {.file = "long_value", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 0, .integral = 0, .invertWidth = 0, .modulation = "",
                .rfFraction = 0.5, .type = "", .version = 2.0}},
    {.file = "long_token", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 0, .integral = 0, .invertWidth = 0, .modulation = "",
                .rfFraction = 0.5, .type = "", .version = 0.0}},
    {.file = "empty", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 0, .integral = 0, .invertWidth = 0, .modulation = "",
                .rfFraction = 0.5, .type = "", .version = 0.0}},
    {.file = "binary", .error = Err::RfHeaderIncomplete,
     .header = {.exciteWidth = 0, .integral = 0, .invertWidth = 0, .modulation = "",
                .rfFraction = 0.5, .type = "", .version = 0.0}},
};
// clang-format on

TEST_F(RfFileTest, ReadsHeaderTable)
{
    orvabort = 1;  // reports are printed, so each failure must show its block
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.file);
        installShape(c.file);
        RfPulse rf;
        initRf(rf);
        rf.pulseName = c.file;
        output().clear();
        readRfPulse(rf);
        EXPECT_EQ(rf.error, code(c.error));
        EXPECT_EQ(rf.header, c.header);
        if (c.error != Err::None) {
            EXPECT_EQ(reportedCodes(output().text()), std::vector<int>{code(c.error)});
            EXPECT_NE(output().text().find("Function:  readRfPulse\n"), std::string::npos);
        } else {
            EXPECT_EQ(output().text(), "");
        }
    }
}

// A header rewritten between elements (of the same size, read within the same second): the next
// element reads what it now says, and a header read before is not taken for it; within an
// element the same file gives the same header.
TEST_F(RfFileTest, AHeaderChangedBetweenElementsIsReadAgain)
{
    const std::filesystem::path file = userShapes() / "changing.RF";
    const std::string before =
        readFile(std::filesystem::path(ORV_TEST_FIXTURES) / "rf" / "complete.RF");
    std::string after = before;
    after.replace(after.find("4.1000"), 6, "4.2000");
    after.replace(after.find("selective"), 9, "SELECTIVE");
    const auto header = [] {
        RfPulse rf;
        initRf(rf);
        rf.pulseName = "changing";
        readRfPulse(rf);
        EXPECT_EQ(rf.error, 0);
        return rf.header;
    };
    writeFile(file, before);
    const RfHeader first = header();
    EXPECT_EQ(first.exciteWidth, 4.1);
    EXPECT_EQ(header(), first);
    writeFile(file, after);
    host::beginElement(2);
    const RfHeader second = header();
    EXPECT_EQ(second.exciteWidth, 4.2);
    EXPECT_EQ(second.type, "SELECTIVE");
    EXPECT_EQ(second.integral, first.integral);
    // The first bytes again, in a file of their own: their header.
    writeFile(file, before);
    host::beginElement(3);
    EXPECT_EQ(header(), first);
}

TEST_F(RfFileTest, MissingOrUnusableNamesAreNotFound)
{
    installShape("complete");
    installShape("complete", false, "sys_only");
    std::filesystem::create_directories(userShapes() / "sub");
    installShape("complete", true, "sub/inner");
    const std::string longName(260, 'a');
    const std::vector<std::string> names = {"missing", "sub/inner", "../shapelib/complete",
                                            "..",      "",          longName};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RfPulse rf;
        initRf(rf);
        rf.pulseName = name;
        readRfPulse(rf);
        EXPECT_EQ(rf.error, 24);
        EXPECT_EQ(rf.header.type, "");
    }
    // The system's shape library is searched after the user's.
    RfPulse rf;
    initRf(rf);
    rf.pulseName = "sys_only";
    readRfPulse(rf);
    EXPECT_EQ(rf.error, 0);
    EXPECT_EQ(rf.header.type, "selective");
}

TEST_F(RfFileTest, UserShapeHidesSystemShape)
{
    installShape("complete", false, "pulse");
    installShape("glued", true, "pulse");
    RfPulse rf;
    initRf(rf);
    rf.pulseName = "pulse";
    readRfPulse(rf);
    EXPECT_EQ(rf.header.type, "nonselective");
}

TEST_F(RfFileTest, SuccessDoesNotClearErrorAndDisplayLevelThreePrints)
{
    installShape("complete");
    RfPulse rf;
    initRf(rf);
    rf.pulseName = "complete";
    rf.error = 47;
    rf.display = 3;
    readRfPulse(rf);
    EXPECT_EQ(rf.error, 47);
    EXPECT_NE(output().text().find("RF-pulse name:\t\tcomplete\n"), std::string::npos);
}

// The abort texts of the building blocks, with orvabort 0 (the run ends) and 1 (a warning).
TEST_F(RfFileTest, BuildingBlockMessages)
{
    installShape("fraction_high");
    installShape("no_integral");
    // A FIFO or a device under a shape name is no shape: never waited on or read without end.
    const std::filesystem::path shapes = dirs().user() / "shapelib";
    ASSERT_EQ(::mkfifo((shapes / "fifo.RF").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", shapes / "zero.RF");
    struct Case {
        const char* shape;
        const char* message;
    };
    const Case cases[] = {
        {"fraction_high", "ERROR rf shape 'fraction_high': RF Fraction must be between 0 and 1"},
        {"no_integral", "ERROR rf shape 'no_integral': incorrect header information"},
        {"nothere", "ERROR: Can not find RF shape 'nothere.RF'"},
        {"fifo", "ERROR: Can not find RF shape 'fifo.RF'"},
        {"zero", "ERROR: Can not find RF shape 'zero.RF'"},
        // The name is quoted escaped: no control byte reaches a terminal raw.
        {"a\x1b[2Jb\x07", "ERROR: Can not find RF shape 'a\\x1b[2Jb\\x07.RF'"},
    };
    for (const Case& c : cases) {
        for (int useShape = 0; useShape < 2; ++useShape) {
            SCOPED_TRACE(std::string(c.shape) + (useShape ? " shape_rf" : " init_rf"));
            orvabort = 0;
            RfPulse rf;
            EXPECT_EQ(abortMessage([&] {
                          if (useShape)
                              shape_rf(rf, "p1", c.shape, 1e-3, 90, 0, 0);
                          else
                              init_rf(rf, c.shape, 1e-3, 90, 0, 0);
                      }),
                      c.message);
            orvabort = 1;
            orverror = 0;
            host::clearLog();
            if (useShape)
                shape_rf(rf, "p1", c.shape, 1e-3, 90, 0, 0);
            else
                init_rf(rf, c.shape, 1e-3, 90, 0, 0);
            EXPECT_EQ(orverror, 2);
            const auto messages = host::messages();
            ASSERT_FALSE(messages.empty());
            EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
        }
    }
}

TEST_F(RfFileTest, InitRfFillsRecordWithHostWidth)
{
    installShape("complete");  // two sample lines
    orvarray = 0;
    RfPulse rf;
    rf.stem = "keep";
    rf.bandwidth = 99;
    init_rf(rf, "complete", 1.0e-3 + 30e-9, 45, 6e-6, 8e-6);
    EXPECT_EQ(rf.pulseName, "complete");
    EXPECT_EQ(rf.rfcoil, "volume");
    // Two steps of whole 50 ns ticks: 1.00003 ms becomes 1.0 ms (2 x 10000 ticks).
    EXPECT_DOUBLE_EQ(rf.rfDuration, 1.0e-3);
    EXPECT_EQ(rf.flip, 45);
    EXPECT_EQ(rf.flipMult, 1);
    EXPECT_EQ(rf.rof1, 6e-6);
    EXPECT_EQ(rf.rof2, 8e-6);
    EXPECT_EQ(rf.bandwidth, 0);
    EXPECT_EQ(rf.stem, "keep");
    EXPECT_EQ(rf.header.integral, 0.23);
    EXPECT_EQ(rf.error, 0);
}

TEST_F(RfFileTest, FlipRuleChoosesWidth)
{
    installShape("complete");  // excite 4.1, invert 2.6
    struct Case {
        double flip;
        bool inversion;
    };
    const Case cases[] = {
        {90, false},         {134.99, false}, {135 - 2e-9, false}, {135 - 5e-10, true},
        {135, true},         {180, true},     {225, true},         {225 + 5e-10, true},
        {225 + 2e-9, false}, {225.01, false}, {-180, false},       {360, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        EXPECT_EQ(rfFlipIsInversion(c.flip), c.inversion);
        RfPulse rf;
        shape_rf(rf, "pinv", "complete", 2e-3, c.flip, 0, 0);
        EXPECT_EQ(rf.error, 0);
        EXPECT_EQ(rf.generatorType, RF_FROM_FILE);
        EXPECT_DOUBLE_EQ(rf.bandwidth, (c.inversion ? 2.6 : 4.1) / 2e-3);
        EXPECT_EQ(rf.stem, "pinv");
    }
}

// A width the host cannot play (a width parameter the set lacks reads as 0) is refused at the
// call by both building blocks, with error 47 reported from the block, whatever orvabort says;
// the header is read all the same, and no bandwidth is derived from it.
TEST_F(RfFileTest, BuildingBlocksRefuseAWidthTheHostCannotPlay)
{
    installShape("complete");
    for (int useShape = 0; useShape < 2; ++useShape) {
        const char* block = useShape ? "shape_rf" : "init_rf";
        for (int abortSwitch : {0, 1}) {
            for (double width : {0.0, -4e-5, -1e-3, static_cast<double>(NAN)}) {
                SCOPED_TRACE(std::string(block) + ", orvabort " + std::to_string(abortSwitch) +
                             ", width " + std::to_string(width));
                orvabort = abortSwitch;
                orverror = 0;
                output().clear();
                RfPulse rf;
                if (useShape)
                    shape_rf(rf, "p", "complete", width, 90, 0, 0);
                else
                    init_rf(rf, "complete", width, 90, 0, 0);
                EXPECT_EQ(rf.error, code(Err::InvalidRfDuration));
                EXPECT_EQ(orverror, 1);
                EXPECT_EQ(rf.bandwidth, 0);
                EXPECT_EQ(rf.header.integral, 0.23);
                if (abortSwitch == 1) {
                    EXPECT_EQ(reportedCodes(output().text()),
                              std::vector<int>{code(Err::InvalidRfDuration)});
                    EXPECT_NE(output().text().find(std::string("Function:  ") + block + "\n"),
                              std::string::npos);
                }
            }
        }
        // A missing shape with a zero width: the missing shape is what the message names.
        orvabort = 1;
        RfPulse rf;
        host::clearLog();
        if (useShape)
            shape_rf(rf, "p", "nothere", 0, 90, 0, 0);
        else
            init_rf(rf, "nothere", 0, 90, 0, 0);
        EXPECT_EQ(rf.error, 24);
        ASSERT_FALSE(host::messages().empty());
        EXPECT_NE(host::messages().back().find("Can not find RF shape 'nothere.RF'"),
                  std::string::npos);
    }
}

// A name that cannot name a shape file ends in the usual "cannot find" texts, but not before a
// warning has named the name and the rule it breaks: an absolute path or a stem that holds
// '..', names too long for the host's buffer.
TEST_F(RfFileTest, UnusableNamesAreNamedBeforeTheShapeIsNotFound)
{
    installShape("complete");
    const std::string absolute = (userShapes() / "complete").string();
    const std::string longStem(300, 's');
    const std::string longName(300, 'n');
    const std::string unsafe = "a name that holds '/', '..', a blank or a control byte";
    const std::string tooLong = "a name longer than 255 characters";
    struct Row {
        std::string stem;  // empty: init_rf
        std::string name;
        std::string warning;
        std::string message;
    };
    const Row rows[] = {
        {"", absolute, "RF shape '" + absolute + "' refused: " + unsafe,
         "ERROR: Can not find RF shape '" + absolute + ".RF'"},
        {"", "../shapelib/complete", "RF shape '../shapelib/complete' refused: " + unsafe,
         "ERROR: Can not find RF shape '../shapelib/complete.RF'"},
        {"", longName, "RF shape '" + longName + "' refused: " + tooLong,
         "ERROR: Can not find RF shape '" + longName + ".RF'"},
        {"p", absolute, "RF shape '" + absolute + "' refused: " + unsafe,
         "ERROR: Can not find RF shape '" + absolute + ".RF'"},
        {"../x", "ORVsinc", "RF stem '../x': the shape name 'ORVsinc_../x' refused: " + unsafe,
         "ERROR: Can not find RF shape 'ORVsinc.RF'"},
        {"a b", "ORVgauss", "RF stem 'a b': the shape name 'ORVgauss_a b' refused: " + unsafe,
         "ERROR: Can not find RF shape 'ORVgauss.RF'"},
        {longStem, "HS",
         "RF stem '" + longStem + "': the shape name 'HS_" + longStem + "' refused: " + tooLong,
         "ERROR: Can not find RF shape 'HS.RF'"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.stem + " " + r.name);
        const auto call = [&](RfPulse& rf) {
            if (r.stem.empty())
                init_rf(rf, r.name.c_str(), 1e-3, 90, 0, 0);
            else
                shape_rf(rf, r.stem.c_str(), r.name.c_str(), 1e-3, 90, 0, 0);
        };
        orvabort = 0;
        host::clearLog();
        RfPulse rf;
        EXPECT_EQ(abortMessage([&] { call(rf); }), r.message);
        EXPECT_EQ(host::messages(), (std::vector<std::string>{"warn_message: " + r.warning,
                                                              "abort_message: " + r.message}));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(userShapes()), {}), 1);
}

// A record kept over the elements is kept on a later element only where nothing it is computed
// from changed (an arrayed te the program declared its blocks never read); a record made fresh
// on each element is built on each.
TEST_F(RfFileTest, LaterArrayElementsKeepTheRecordOnlyWhileTheirValuesAreTheFirsts)
{
    installShape("complete");
    RfPulse kept;
    // Whether element ix built the record kept over the elements: after element 1 the shape file
    // is replaced by one of another header, which only a record built again reads.
    const auto element = [&kept](int ix) {
        host::beginElement(ix);
        init_rf(kept, "complete", host::pw, 180, 0, 0);
        RfPulse fresh;
        fresh.pulseName = "before";
        init_rf(fresh, "complete", host::pw, 180, 0, 0);
        EXPECT_EQ(fresh.pulseName, "complete");
        return kept.header == fresh.header;
    };
    const auto replaceShape = [this] { installShape("no_optional", true, "complete"); };
    struct Row {
        const char* set;
        bool declared;  // te declared unread
        bool secondBuilds;
    };
    const Row rows[] = {
        {"pw 1e-3\nte 0.05 0.06\narray \"te\"\n", true, false},
        {"pw 1e-3\nte 0.05 0.06\narray \"te\"\n", false, true},
        {"pw 1e-3 2e-3\narray \"pw\"\n", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.set << (r.declared ? "declared" : "undeclared"));
        resetAll();
        installShape("complete");
        if (r.declared) declareUnreadByBlocks({"te"});
        host::loadParameterSet(host::ParameterSet::parseText(r.set));
        host::setDirectories(dirs().user().string(), dirs().system().string());
        kept = {};
        EXPECT_TRUE(element(1));
        replaceShape();
        EXPECT_EQ(element(2), r.secondBuilds);
    }
    // orvarray builds it on every element.
    resetAll();
    installShape("complete");
    declareUnreadByBlocks({"te"});
    host::loadParameterSet(host::ParameterSet::parseText("pw 1e-3\nte 0.05 0.06\narray \"te\"\n"));
    host::setDirectories(dirs().user().string(), dirs().system().string());
    kept = {};
    EXPECT_TRUE(element(1));
    replaceShape();
    orvarray = 1;
    EXPECT_TRUE(element(2));
}

}  // namespace
}  // namespace orv::test
