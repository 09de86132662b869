// The three entry points: each runs the sequence body in its own build and restores the build.
#include <string>

#include "base/error.h"
#include "base/state.h"
#include "base/statements.h"
#include "host/standin.h"
#include "sequence/entry.h"
#include "support/support.h"

namespace {

// Written by smallBody from currentBuild(), so each row can check which build the entry point ran
// the body under.
orv::Build seen = orv::Build::Acquisition;

constexpr const char* kSource = orv::kSourceCommon;
void calcGeneric()
{
    // The report names the function, and the rows expect it as calcGeneric, x_calcGeneric or
    // t_calcGeneric according to the build it runs in.
    ORV_REPORT(orv::Err::Granularity);
}

void smallBody()
{
    seen = orv::currentBuild();
    // The format text is what the display build records; the acquisition build records
    // delay(4e-06) and the timing build a ZEVtimer line instead.
    orv::delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");
    orv::grad_advance(4e-6);
    calcGeneric();
}

void abortingBody()
{
    orv::delay(1e-3, "10 delay  1 0 1 d1 %.10f \n");
    host::abort_message("stopped in %s", "element");
}

class EntryPoints : public orv::test::OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        // The body in place before the test is kept so that TearDown can put it back for later
        // tests.
        previous_ = orv::setSequenceBody(smallBody);
    }
    void TearDown() override
    {
        orv::setSequenceBody(previous_);
        OrvTest::TearDown();
    }

private:
    orv::SequenceBody previous_ = nullptr;
};

TEST_F(EntryPoints, EachRunsTheBodyInItsBuild)
{
    orv::orvabort = 1;
    struct Row {
        void (*entry)();
        orv::Build build;
        const char* statements;
        const char* function;
    };
    // clang-format off
    const Row rows[] = {
        {.entry = pulsesequence, .build = orv::Build::Acquisition,
         .statements = "delay(4e-06)\ngrad_advance(4e-06)\n",
         .function = "Function:  calcGeneric\n"},
        {.entry = x_pulsesequence, .build = orv::Build::Display,
         .statements = "10 delay  1 0 1 4e-6 0.0000040000 \n",
         .function = "Function:  x_calcGeneric\n"},
        {.entry = t_pulsesequence, .build = orv::Build::Timing,
         .statements = "ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 4e-06)\n",
         .function = "Function:  t_calcGeneric\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Clearing the log and the output lets each row see only its own entry point's statements
        // and report.
        host::clearLog();
        output().clear();
        row.entry();
        EXPECT_EQ(seen, row.build);
        EXPECT_EQ(host::streamText(host::Stream::Statement), row.statements);
        EXPECT_NE(output().text().find(row.function), std::string::npos) << output().text();
        EXPECT_EQ(orv::currentBuild(), orv::Build::Acquisition);
    }
}

TEST_F(EntryPoints, AnAbortLeavesTheEntryPointAndRestoresTheBuild)
{
    // TearDown still restores the body saved in SetUp, not smallBody.
    orv::setSequenceBody(abortingBody);
    EXPECT_EQ(orv::test::abortMessage(x_pulsesequence), "stopped in element");
    EXPECT_EQ(orv::currentBuild(), orv::Build::Acquisition);
    // The delay issued before the abort stays logged as the only statement.
    EXPECT_EQ(host::statements().size(), 1u);
}

}  // namespace
