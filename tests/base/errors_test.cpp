// Library error reports, the error check and the library's aborts.
#include <string>
#include <vector>

#include "base/error.h"
#include "base/state.h"
#include "host/standin.h"
#include "support/support.h"

namespace {

using orv::Build;
using orv::BuildScope;

constexpr const char* kSource = orv::kSourceCommon;

// A library calculation reporting a code from its own name and line.
void calcGeneric(int code)
{
    ORV_REPORT(code);
}

// A record as the library's calculations carry it.
struct Record {
    int error = 0;
};
// A folder of another source name: its constant shadows the outer one.
namespace lists {
constexpr const char* kSource = orv::kSourceGradientLists;
void calcDephase(Record& r, int code, long& line)
{
    line = __LINE__ + 1;
    ORV_FAIL(r, code);
}
}  // namespace lists
using lists::calcDephase;

// Messages of the reported codes, as the operator reads them.
std::string messageOf(int code)
{
    switch (code) {
    case 1: return "Gradient amplitude exceeds maximum allowed value.\n";
    case 5: return "Calculated gradient exceeds maximum gradient strength.\n";
    case 52:
        return "Granularity violation of TRIANGULAR shape\nDuration not an even multiple of "
               "granularity.\n";
    case 63:
        return "Refocus gradient structure contains a populated \nparameter / structure element "
               "that is not used.\n";
    case 64:
        return "Dephase gradient structure contains a populated \nparameter / structure element "
               "that is not used.\n";
    case 65:
        return "Phase encode gradient structure contains a populated \nparameter /structure "
               "element that is not used.\n";
    case 66:
        return "Generic gradient structure contains a populated \nparameter /structure element "
               "that is not used.\n";
    case 74: return "Flowcomp gradient Separation error.\n";
    default: return "P A N I C - Unknown error occured.\n";
    }
}

std::string block(int code, const std::string& function)
{
    return "\n!!!!!!!!!!!!!!!!! E R R O R !!!!!!!!!!!!!!!!!!!!!\n" + messageOf(code) +
           "\nERROR No.: " + std::to_string(code) +
           "\nFile:      orvCommon\nFunction:  " + function +
           "\nLine:      #\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n";
}

class Errors : public orv::test::OrvTest {};

TEST_F(Errors, ReportTableOfCodesAgainstOrvabort)
{
    const int codes[] = {0, 1, 5, 52, 63, 64, 65, 66, 74, 75, -1};
    for (int abortSwitch : {0, 1, 2, 3}) {
        for (int code : codes) {
            SCOPED_TRACE("orvabort " + std::to_string(abortSwitch) + ", code " +
                         std::to_string(code));
            // Each case from the process-start state, with an output capture of its own.
            orv::test::resetAll();
            orv::test::CapturedOutput captured;
            orv::orvabort = abortSwitch;
            orv::orverror = code == 0 ? 1 : 0;  // a code-0 report clears an earlier error
            const std::string ended = orv::test::abortMessage([&] { calcGeneric(code); });
            const bool printed = code != 0 && abortSwitch != 0;
            EXPECT_EQ(orv::test::maskReportLines(captured.text()),
                      printed ? block(code, "calcGeneric") : "");
            EXPECT_EQ(orv::orverror, code != 0 ? 1 : 0);
            EXPECT_EQ(ended, printed && abortSwitch == 2
                                 ? "ERROR: See Text Output for more information\n"
                                 : "(no abort)");
        }
    }
}

// The names of the codes stand for the numbers and the message texts the operator reads.
TEST_F(Errors, NamedCodesAndTheirMessages)
{
    const struct {
        orv::Err err;
        int code;
        const char* message;
    } cases[] = {
        {orv::Err::GradientTooLarge, 1, "Gradient amplitude exceeds maximum allowed value.\n"},
        {orv::Err::FileOpen, 15, "File open failed.\n"},
        {orv::Err::OutOfMemory, 33, "Memory allocation error.\n"},
        {orv::Err::TriangleGranularity, 52,
         "Granularity violation of TRIANGULAR shape\n"
         "Duration not an even multiple of granularity.\n"},
        {orv::Err::InvalidVenc, 71, "Parameter VENC invalid. \n"},
        {orv::Err::FlowcompSeparation, 74, "Flowcomp gradient Separation error.\n"},
        {orv::Err::None, 0, "P A N I C - Unknown error occured.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::code(c.err), c.code);
        EXPECT_STREQ(orv::errorMessage(orv::code(c.err)), c.message) << c.code;
    }
}

// Every named code up to the enumeration's end has a text of its own: a name added without
// one would print the panic text; and no text lies beyond the last name.
TEST_F(Errors, EveryNamedCodeHasItsText)
{
    const std::string panic = orv::errorMessage(-1);
    ASSERT_EQ(panic, "P A N I C - Unknown error occured.\n");
    const int end = orv::code(orv::Err::End);
    for (int code = 1; code < end; ++code)
        EXPECT_NE(orv::errorMessage(code), panic) << "error " << code << " has no text";
    EXPECT_EQ(orv::errorMessage(end), panic) << "a text without a name: " << end;
}

TEST_F(Errors, ReportBlockGolden)
{
    orv::orvabort = 1;
    for (int code = 1; code <= 75; ++code) calcGeneric(code);
    calcGeneric(-1);
    orv::test::expectGolden(ORV_GOLDEN_DIR "/error_blocks.txt",
                            orv::test::maskReportLines(output().text()));
}

TEST_F(Errors, ReportCarriesTheSourceLineOfTheCall)
{
    orv::orvabort = 1;
    Record r;
    long line = 0;
    calcDephase(r, 7, line);
    EXPECT_EQ(r.error, 7);
    const std::string text = output().text();
    EXPECT_NE(text.find("Line:      " + std::to_string(line) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("File:      orvGradientLists\nFunction:  calcDephase\n"),
              std::string::npos);
}

TEST_F(Errors, ReportNamesTheFunctionOfTheRunningBuild)
{
    orv::orvabort = 1;
    const std::pair<Build, const char*> builds[] = {
        {Build::Acquisition, "Function:  calcGeneric\n"},
        {Build::Display, "Function:  x_calcGeneric\n"},
        {Build::Timing, "Function:  t_calcGeneric\n"},
    };
    for (const auto& [build, line] : builds) {
        output().clear();
        {
            BuildScope scope(build);
            calcGeneric(3);
        }
        EXPECT_NE(output().text().find(line), std::string::npos) << output().text();
    }
    EXPECT_EQ(orv::currentBuild(), Build::Acquisition);
}

TEST_F(Errors, BuildScopeRestoresThePreviousBuildAlsoWhenTheRunEnds)
{
    EXPECT_EQ(orv::test::abortMessage([] {
                  BuildScope scope(Build::Timing);
                  EXPECT_STREQ(orv::buildPrefix(), "t_");
                  {
                      BuildScope inner(Build::Display);
                      EXPECT_EQ(orv::buildName("calcGeneric"), "x_calcGeneric");
                  }
                  EXPECT_EQ(orv::currentBuild(), Build::Timing);
                  host::abort_message("stop");
              }),
              "stop");
    EXPECT_EQ(orv::currentBuild(), Build::Acquisition);
    EXPECT_EQ(orv::buildName("calcGeneric"), "calcGeneric");
}

TEST_F(Errors, ErrorCheckEndsTheRunWithTheMessageOfOrvabort)
{
    orv::orv_error_check(0);  // returns
    struct Row {
        int abortSwitch;
        const char* message;
    };
    for (const Row& row : {Row{0, "ERROR(s) in ORV, set orvabort = 1 for more information"},
                           Row{1, "ERROR(s) in ORV, see list or Text Output"},
                           Row{2, "ERROR(s) in ORV, see list or Text Output"}}) {
        orv::orvabort = row.abortSwitch;
        orv::orverror = 1;
        EXPECT_EQ(orv::test::abortMessage([] { orv::orv_error_check(orv::orverror); }),
                  row.message);
        EXPECT_EQ(orv::orverror, 1);  // not cleared by the check
    }
}

TEST_F(Errors, AbortMessageWarnsAndMarksTheStateWhenOrvabortIsSet)
{
    orv::orvabort = 1;
    orv::orv_abort_message("duty cycle %s at %d%%", "100% of limit", 7);
    EXPECT_EQ(orv::orverror, 2);
    const auto messages = host::messages();
    ASSERT_EQ(messages.size(), 1u);
    // The values' '%' reach the host unchanged: the text is not formatted a second time.
    EXPECT_EQ(host::callLog().back().call, "warn_message");
    EXPECT_EQ(host::callLog().back().args.at(0), "duty cycle 100% of limit at 7%");
    // The run then ends at the error check with the second message.
    EXPECT_EQ(orv::test::abortMessage([] { orv::orv_error_check(orv::orverror); }),
              "ERROR(s) in ORV, see list or Text Output");
}

TEST_F(Errors, AbortMessageEndsTheRunWhenOrvabortIsZero)
{
    orv::orvabort = 0;
    EXPECT_EQ(orv::test::abortMessage([] { orv::orv_abort_message("%s", "50%d %s %n"); }),
              "50%d %s %n");
    EXPECT_EQ(orv::orverror, 0);
}

TEST_F(Errors, AbortMessageLongerThanItsBufferIsPassedWhole)
{
    orv::orvabort = 1;
    const std::string longText(3000, 'a');
    orv::orv_abort_message("%s|end", longText.c_str());
    EXPECT_EQ(host::callLog().back().args.at(0), longText + "|end");
    // Exactly at the buffer's edge as well.
    const std::string edge(2047, 'b');
    orv::orv_abort_message("%s", edge.c_str());
    EXPECT_EQ(host::callLog().back().args.at(0), edge);
}

// The refusals' prefix quotes seqfil escaped, so that no byte of it reaches a terminal raw.
TEST_F(Errors, RefusalPrefixQuotesSeqfilEscaped)
{
    struct Row {
        std::string seqfil;
        const char* message;
    };
    // clang-format off
    const Row rows[] = {
        {.seqfil = "orvspen", .message = "ERROR orvspen: nv 3\n"},
        {.seqfil = "", .message = "ERROR: nv 3\n"},
        {.seqfil = "or\x1b]0;owned\x07v", .message = "ERROR or\\x1b]0;owned\\x07v: nv 3\n"},
        {.seqfil = "a\\b\n\xc3\xa9", .message = "ERROR a\\\\b\\n\\xc3\\xa9: nv 3\n"},
    };
    // clang-format on
    for (const Row& r : rows) {
        host::seqfil = r.seqfil;
        EXPECT_EQ(orv::test::abortMessage([] { orv::refuse("nv %d", 3); }), r.message);
        EXPECT_EQ(orv::seqfil(), host::printable(r.seqfil));
    }
}

TEST_F(Errors, NomemEndsTheRun)
{
    EXPECT_EQ(orv::test::abortMessage(orv::nomem), "Insufficient memory");
}

}  // namespace
