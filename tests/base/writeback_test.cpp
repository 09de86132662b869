// Write-back of computed values as host macro lines.
#include <cmath>
#include <limits>
#include <string>

#include "base/state.h"
#include "base/writeback.h"
#include "host/standin.h"
#include "support/support.h"

namespace {

using orv::Build;
using orv::BuildScope;

// Joins every logged host command into one text, so a whole run can be compared with its golden
// file at once.
std::string commandText()
{
    std::string out;
    for (const auto& c : host::commands()) out += c;
    return out;
}

class WriteBack : public orv::test::OrvTest {};

TEST_F(WriteBack, OneValueSendsEightLines)
{
    // One value gives eight lines: its assignment at entry 2, printed with ten decimals, and its
    // setvalue at entry 6 carrying index 0.
    orv::putvalue("gro", 1.5);
    const auto lines = host::commands();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "  gro = 1.5000000000\n");
    EXPECT_EQ(lines[6], "  setvalue('gro',1.5000000000,0,'processed')\n");
    orv::test::expectGolden(ORV_GOLDEN_DIR "/putvalue_gro.txt", commandText());
}

TEST_F(WriteBack, ThreeValuesSendTwelveLinesInEveryBuild)
{
    const double values[3] = {0.1, -2.0, 1.0 / 3.0};
    // Three values give twelve lines against one value's eight, so each further value adds two: an
    // assignment indexed from 1 and a setvalue with that same index. Every build must send the
    // same text, so one golden file serves all three; clearing the log first keeps each build's
    // lines apart.
    for (Build b : {Build::Acquisition, Build::Display, Build::Timing}) {
        host::clearLog();
        BuildScope scope(b);
        orv::putarray("pe_table", values, 3);
        const auto lines = host::commands();
        ASSERT_EQ(lines.size(), 12u);
        EXPECT_EQ(lines[3], "  pe_table[2] = -2.0000000000\n");
        EXPECT_EQ(lines[4], "  pe_table[3] = 0.3333333333\n");
        EXPECT_EQ(lines[9], "  setvalue('pe_table',-2.0000000000,2,'processed')\n");
        EXPECT_EQ(lines[10], "  setvalue('pe_table',0.3333333333,3,'processed')\n");
        orv::test::expectGolden(ORV_GOLDEN_DIR "/putarray_three.txt", commandText());
    }
}

TEST_F(WriteBack, TextSendsFourLines)
{
    orv::putstring("petable", "epi64_sc");
    orv::test::expectGolden(ORV_GOLDEN_DIR "/putstring_petable.txt", commandText());
    host::clearLog();
    // An empty text still sends four lines, assigning '' under the $ex > 0 guard.
    orv::putstring("petable", "");
    ASSERT_EQ(host::commands().size(), 4u);
    EXPECT_EQ(host::commands()[1], "if ($ex > 0) then petable='' endif\n");
}

TEST_F(WriteBack, NameOrTextThatWouldInjectMacroCodeSendsNothingAndWarns)
{
    const double v = 1.0;
    const auto onlyWarned = [](const char* what) {
        EXPECT_TRUE(host::commands().empty()) << what;
        ASSERT_FALSE(host::messages().empty()) << what;
        for (const auto& e : host::callLog()) EXPECT_EQ(e.call, "warn_message") << what;
    };
    // Each name carries a quote, a backslash, a newline or a carriage return; all three write-back
    // calls must send no command and leave only warn_message calls in the log.
    for (const char* name :
         {"gro','parameter'):$ex rm('x')", "back\\slash", "two\nlines", "gro\r"}) {
        host::clearLog();
        orv::putstring(name, "a");
        orv::putvalue(name, v);
        orv::putarray(name, &v, 1);
        onlyWarned(name);
    }
    for (const char* text : {"a' rm('/') '", "two\nlines", "c:\\x"}) {
        host::clearLog();
        orv::putstring("petable", text);
        onlyWarned(text);
    }
}

TEST_F(WriteBack, NonFiniteValueEndsTheRunBeforeAnyLine)
{
    const double values[3] = {1.0, std::numeric_limits<double>::quiet_NaN(), 2.0};
    // The whole array is checked before any line goes out: the NaN in the middle aborts with a
    // message quoting the name, and the command log stays empty.
    const std::string message = orv::test::abortMessage([&] { orv::putarray("gpe", values, 3); });
    EXPECT_NE(message.find("'gpe'"), std::string::npos) << message;
    EXPECT_TRUE(host::commands().empty());
    EXPECT_THROW(orv::putvalue("gro", std::numeric_limits<double>::infinity()), host::RunAborted);
    EXPECT_TRUE(host::commands().empty());
}

TEST_F(WriteBack, NoValuesSendNothing)
{
    const double v = 1.0;
    // A count of zero or below makes no host call at all, not even a warning.
    orv::putarray("gro", &v, 0);
    orv::putarray("gro", &v, -3);
    EXPECT_TRUE(host::callLog().empty());
}

}  // namespace
