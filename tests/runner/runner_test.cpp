// orv-run: per-element runs with fresh host globals, the three builds' streams, aborts, exit
// statuses and the default run directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/strings.h"
#include "host/standin.h"
#include "host_support.h"
#include "in_process.h"
#include "runner/runner.h"
#include "sequence/entry.h"
#include "sequence/frame.h"
#include "support.h"

extern char** environ;

// Under the address sanitizer a failed allocation must return null, as it does without it.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

namespace fs = std::filesystem;

// A set whose tr is arrayed over `values` values (1, 2, ...).
std::string arrayedTr(int values)
{
    std::string text = "tr";
    for (int k = 1; k <= values; ++k) text += " " + std::to_string(k);
    return text + "\narray \"tr\"\n";
}

// What the test body does, set by each test.
int abortAt = 0;
bool throwNoMemory = false;
bool throwExit = false;
int exitStatus = 0;  // the status the body's ProcessExit carries
bool printReport = false;
void (*fault)() = nullptr;  // what else the body does after its statements
std::vector<std::string> userdirsSeen;
std::vector<int> elementsSeen;

// A small sequence body: plays the element's tr, te and trise, then changes them as a run of
// the real sequence would (a later element must not see the changes).
void testBody()
{
    userdirsSeen.push_back(host::userdir);
    elementsSeen.push_back(host::ix);
    orv::delay(host::tr, "10 delay  1 0 1 tr %.10f \n");
    if (printReport) orv::outputText("a report block\n");
    orv::delay(host::te, "10 delay  1 0 1 te %.10f \n");
    orv::delay(host::trise, "10 delay  1 0 1 trise %.10f \n");
    host::putCmd("te= %f\n", host::te);
    host::tr += 100;
    host::te *= 2;
    host::trise *= std::numbers::sqrt3;
    if (host::ix == abortAt) host::abort_message("stop in element %d at 100%%", host::ix);
    if (throwNoMemory) throw std::bad_alloc();
    if (throwExit) throw host::ProcessExit(exitStatus, "Memory allocation error.");
    if (fault) fault();
}

class Runner : public orv::test::OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        abortAt = 0;
        throwNoMemory = throwExit = printReport = false;
        fault = nullptr;
        exitStatus = 0;
        userdirsSeen.clear();
        elementsSeen.clear();
        previous_ = orv::setSequenceBody(testBody);
        dirs_ = std::make_unique<orv::test::TempDirs>();
        params_ = dirs_->root() / "arrayed.par";
        orv::test::writeFile(params_,
                             "# two arrayed parameters: tr outer, te inner\n"
                             "tr 1 2 3\nte 0.5 0.25\ntrise 0.0001\narray \"tr,te\"\n");
    }
    void TearDown() override
    {
        orv::setSequenceBody(previous_);
        dirs_.reset();
        OrvTest::TearDown();
    }

    using Result = orv::test::RunResult;
    static Result run(const std::vector<std::string>& args)
    {
        return orv::test::runInProcess(args);
    }
    static std::string slurp(std::FILE* f) { return orv::test::slurp(f); }
    std::vector<std::string> dirArgs() const
    {
        return {"--userdir", dirs_->user().string(), "--systemdir", dirs_->system().string()};
    }

    orv::SequenceBody previous_ = nullptr;
    std::unique_ptr<orv::test::TempDirs> dirs_;
    fs::path params_;
};

TEST_F(Runner, ArrayedSetRunsEveryElementWithFreshGlobals)
{
    const fs::path outDir = dirs_->root() / "out";
    auto args = dirArgs();
    args.insert(args.end(), {"--out", outDir.string(), params_.string()});
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string expected, commands;
    for (double tr : {1.0, 2.0, 3.0})
        for (double te : {0.5, 0.25}) {
            expected += "delay(" + std::to_string(static_cast<int>(tr)) + ")\n";
            expected += te == 0.5 ? "delay(0.5)\n" : "delay(0.25)\n";
            expected += "delay(1e-04)\n";
            commands += te == 0.5 ? "te= 0.500000\n" : "te= 0.250000\n";
        }
    EXPECT_EQ(orv::test::readFile(outDir / "statements.txt"), expected);
    EXPECT_EQ(orv::test::readFile(outDir / "commands.txt"), commands);
    EXPECT_EQ(orv::test::readFile(outDir / "messages.txt"), "");
    // The runner's sink writes the log through and nothing is kept; the body saw every element.
    EXPECT_TRUE(host::callLog().empty());
    EXPECT_EQ(elementsSeen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(userdirsSeen.size(), 6u);
    EXPECT_EQ(userdirsSeen[5], fs::absolute(dirs_->user()).lexically_normal().string());
}

TEST_F(Runner, DisplayAndTimingBuildsWriteTheirRecords)
{
    auto args = dirArgs();
    args.insert(args.end(), {"--build", "display", params_.string()});
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Without --out every stream goes to standard output, in the order of the calls.
    const std::string first =
        "10 delay  1 0 1 tr 1.0000000000 \n"
        "10 delay  1 0 1 te 0.5000000000 \n"
        "10 delay  1 0 1 trise 0.0001000000 \n"
        "te= 0.500000\n";
    EXPECT_EQ(r.out.substr(0, first.size()), first);
    EXPECT_EQ(orv::test::splitLines(r.out).size(), 6u * 4u);

    const fs::path outDir = dirs_->root() / "timing";
    args = dirArgs();
    args.insert(args.end(), {"--build=timing", "--out=" + outDir.string(), params_.string()});
    r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = orv::test::splitLines(orv::test::readFile(outDir / "timing.txt"));
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[15], "ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 3)");
    EXPECT_EQ(lines[16], "ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 0.25)");
}

// Record dumps and report blocks reach the runner's standard output in order with the streams.
TEST_F(Runner, LibraryOutputIsInOrderWithTheStreams)
{
    printReport = true;
    auto args = dirArgs();
    args.push_back(params_.string());
    orv::test::CapturedOutput captured;  // the runner gives the sink back when it is done
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 61),
              "delay(1)\na report block\ndelay(0.5)\ndelay(1e-04)\nte= 0.500000\n");
    orv::outputText("after\n");
    EXPECT_EQ(captured.text(), "after\n");
}

TEST_F(Runner, AbortEndsTheExperiment)
{
    abortAt = 2;
    const fs::path outDir = dirs_->root() / "out";
    auto args = dirArgs();
    args.insert(args.end(), {"--out", outDir.string(), params_.string()});
    const Result r = run(args);
    EXPECT_EQ(r.status, host::runner::exitAborted);
    EXPECT_EQ(r.err.rfind("stop in element 2 at 100%\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("element 2 of 6"), std::string::npos);
    // Element 1 and the start of element 2 are written; nothing after the abort.
    EXPECT_EQ(orv::test::splitLines(orv::test::readFile(outDir / "statements.txt")).size(), 6u);
    EXPECT_EQ(orv::test::readFile(outDir / "messages.txt"),
              "abort_message: stop in element 2 at 100%\n");
    EXPECT_EQ(userdirsSeen.size(), 2u);
}

// Standard output and error on one file (a terminal, "2>&1"): the failing element's statements
// come before the runner's reason.
TEST_F(Runner, AnElementIsWrittenBeforeTheReasonItFailed)
{
    struct Case {
        const char* what;
        int abortAt;
        bool throwExit;
        const char* reason;  // the first line the runner writes on standard error
        const char* last;    // what the failing element wrote last
    };
    for (const Case& c :
         {Case{"abort", 2, false, "stop in element 2 at 100%", "delay(1e-04)\nte= 0.250000\n"},
          Case{"process exit", 0, true, "Memory allocation error.",
               "delay(1e-04)\nte= 0.500000\n"}}) {
        abortAt = c.abortAt;
        throwExit = c.throwExit;
        exitStatus = 3;
        const fs::path merged = dirs_->root() / "merged.txt";
        fs::remove(merged);
        const int fd = ::open(merged.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        std::FILE* out = ::fdopen(::dup(fd), "a");
        std::FILE* err = ::fdopen(fd, "a");
        auto args = dirArgs();
        args.push_back(params_.string());
        EXPECT_NE(host::runner::run(args, out, err), 0) << c.what;
        std::fclose(out);
        std::fclose(err);
        const std::string text = orv::test::readFile(merged);
        const std::size_t reason = text.find(c.reason);
        ASSERT_NE(reason, std::string::npos) << c.what << ": " << text;
        EXPECT_LT(text.find(c.last), reason) << c.what << ": " << text;
        EXPECT_EQ(text.find("delay(", reason), std::string::npos) << c.what << ": " << text;
    }
}

TEST_F(Runner, FailuresBecomeExitStatuses)
{
    auto args = dirArgs();
    args.push_back(params_.string());
    throwNoMemory = true;
    Result r = run(args);
    EXPECT_EQ(r.status, host::runner::exitNoMemory);
    EXPECT_EQ(r.err, "Insufficient memory\n");
    EXPECT_EQ(userdirsSeen.size(), 1u);

    throwNoMemory = false;
    throwExit = true;
    r = run(args);
    EXPECT_NE(r.status, 0);  // a process that ends because memory ran out never reports success
    EXPECT_EQ(r.err, "Memory allocation error.\n");

    // A status the shell would cut to 0 (256) is no success either; 3 stays 3.
    for (const int carried : {256, 3}) {
        exitStatus = carried;
        r = run(args);
        EXPECT_EQ(r.status, carried == 3 ? 3 : host::runner::exitAborted) << carried;
    }
}

// A stream that cannot be written ends the run with status 4 naming it, standard output or its
// file, and the system's reason: a full disk, a file-size limit.
TEST_F(Runner, AStreamThatCannotBeWrittenIsNamedWithTheReason)
{
    auto args = dirArgs();
    args.push_back(params_.string());
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(host::runner::run(args, full, err), host::runner::exitFailure);
    EXPECT_EQ(slurp(err),
              "orv-run: array element 1: standard output could not be written: No space left on "
              "device\n");
    std::fclose(full);
    std::fclose(err);

    // Over the limit a write fails with EFBIG, once the signal it would raise is ignored.
    const fs::path outDir = dirs_->root() / "out";
    args = dirArgs();
    args.insert(args.end(), {"--out", outDir.string(), params_.string()});
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    // Each element's statements are 33 bytes; the message on standard error (a file here too)
    // fits below the limit.
    small.rlim_cur = 150;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result r = run(args);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(r.status, host::runner::exitFailure);
    EXPECT_EQ(r.err, "orv-run: array element 5: the stream file '" +
                         (outDir / "statements.txt").string() +
                         "' could not be written: File too large\n");
}

// With --out, a failed run's closing line points to its warnings in messages.txt, where the path
// and the reason of a failed write stand; without --out it counts those that went to standard
// output among the streams; without a warning it says no more.
TEST_F(Runner, AFailedRunsClosingLinePointsToItsWarnings)
{
    const fs::path outDir = dirs_->root() / "out";
    const std::string aborted = "orv-run: the run of array element 2 of 6 was aborted";
    const std::string failed = "orv-run: array element 1: the writer failed";
    const std::string note = " (warnings in " + (outDir / "messages.txt").string() + ")\n";
    void (*warns)() = [] { host::warn_message("a shape file could not be written"); };
    void (*warnsAndFails)() = [] {
        host::warn_message("a shape file could not be written");
        throw std::runtime_error("the writer failed");
    };
    void (*warnsTwiceAndFails)() = [] {
        host::warn_message("a shape file could not be written");
        host::warn_message("a table could not be written");
        throw std::runtime_error("the writer failed");
    };
    // clang-format off
    const struct {
        const char* what;
        bool out;
        int abortAt;
        void (*fault)();
        std::string closing;
    } cases[] = {
        {.what = "an abort after a warning", .out = true, .abortAt = 2, .fault = warns,
         .closing = aborted + note},
        {.what = "an abort without a warning", .out = true, .abortAt = 2, .fault = nullptr,
         .closing = aborted + "\n"},
        {.what = "an abort, no --out", .out = false, .abortAt = 2, .fault = warns,
         .closing = aborted + " (1 warning on standard output)\n"},
        {.what = "an abort, no --out, no warning", .out = false, .abortAt = 2, .fault = nullptr,
         .closing = aborted + "\n"},
        {.what = "a failure after a warning", .out = true, .abortAt = 0, .fault = warnsAndFails,
         .closing = failed + note},
        {.what = "a failure, no --out", .out = false, .abortAt = 0, .fault = warnsTwiceAndFails,
         .closing = failed + " (2 warnings on standard output)\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outDir);
        abortAt = c.abortAt;
        fault = c.fault;
        auto args = dirArgs();
        if (c.out) args.insert(args.end(), {"--out", outDir.string()});
        args.push_back(params_.string());
        const Result r = run(args);
        EXPECT_NE(r.status, 0);
        ASSERT_GE(r.err.size(), c.closing.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.closing.size()), c.closing) << r.err;
        if (c.out && c.fault) {
            EXPECT_NE(orv::test::readFile(outDir / "messages.txt")
                          .find("warn_message: a shape file could not be written\n"),
                      std::string::npos);
        }
    }
}

// A parameter of the set that no part of the program reads (not the run, by a getter or as a
// host global; not the program's list of what it reads in any configuration) is named at the
// end of the run in one warning on standard error, and in messages.txt with --out: a misspelt
// name would otherwise leave the parameter it meant at its default in silence. A failed run names
// them too, before its closing line.
TEST_F(Runner, TheSetsParametersThatNoPartOfTheProgramReadsAreNamed)
{
    const std::string tail = " read by no part of the program (misspelt?)\n";
    std::string eleven, ten;
    for (int k = 1; k <= 12; ++k) eleven += "a" + std::to_string(k) + " 1\n";
    for (int k = 1; k <= 10; ++k) ten += "b" + std::to_string(k) + " 1\n";
    void (*readsOwn)() = [] { (void)host::getvalnwarn("ownname"); };
    // clang-format off
    const struct {
        const char* what;
        std::string set;
        bool out;
        int abortAt;
        void (*fault)();
        std::string warning;  // "" for none
    } cases[] = {
        {.what = "a misspelt te", .set = "tr 1\ntee 0.5\n", .out = false, .abortAt = 0,
         .fault = nullptr, .warning = "orv-run: the set's 'tee' is" + tail},
        {.what = "two, in the set's order", .set = "tee 0.5\ntr 1\nnvv 64\n", .out = true,
         .abortAt = 0, .fault = nullptr,
         .warning = "orv-run: the set's 'tee' and 'nvv' are" + tail},
        {.what = "ten", .set = "tr 1\n" + ten, .out = false, .abortAt = 0, .fault = nullptr,
         .warning = "orv-run: the set's 'b1', 'b2', 'b3', 'b4', 'b5', 'b6', 'b7', 'b8', 'b9' and "
                    "'b10' are" + tail},
        {.what = "twelve: ten and a count", .set = "tr 1\n" + eleven, .out = false, .abortAt = 0,
         .fault = nullptr,
         .warning = "orv-run: the set's 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8', 'a9', "
                    "'a10' and 2 more are" + tail},
        {.what = "an aborted run", .set = "tr 1\ntee 0.5\n", .out = true, .abortAt = 1,
         .fault = nullptr, .warning = "orv-run: the set's 'tee' is" + tail},
        {.what = "one the run reads", .set = "tr 1\nownname 2\n", .out = false, .abortAt = 0,
         .fault = readsOwn, .warning = ""},
        {.what = "a module's own, off", .set = "tr 1\nwstpwr 40\nsatpos 0\n", .out = false,
         .abortAt = 0, .fault = nullptr, .warning = ""},
        {.what = "the host's own", .set = "tr 1\ngmax 4\ntn \"H1\"\noption \"\"\nrcvrs \"y\"\n",
         .out = false, .abortAt = 0, .fault = nullptr, .warning = ""},
    };
    // clang-format on
    const fs::path outDir = dirs_->root() / "out";
    const fs::path params = dirs_->root() / "misspelt.par";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outDir);
        orv::test::writeFile(params, c.set);
        abortAt = c.abortAt;
        fault = c.fault;
        auto args = dirArgs();
        if (c.out) args.insert(args.end(), {"--out", outDir.string()});
        args.push_back(params.string());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.abortAt ? host::runner::exitAborted : host::runner::exitOk) << r.err;
        if (c.warning.empty()) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        // One warning, the closing line of a failed run after it.
        const std::string closing =
            c.abortAt ? "orv-run: the run of array element 1 of 1 was aborted (warnings in " +
                            (outDir / "messages.txt").string() + ")\n"
                      : "";
        ASSERT_GE(r.err.size(), c.warning.size() + closing.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - c.warning.size() - closing.size()),
                  c.warning + closing);
        EXPECT_EQ(r.err.find(c.warning), r.err.rfind(c.warning));
        if (c.out) {
            const std::string messages = orv::test::readFile(outDir / "messages.txt");
            ASSERT_GE(messages.size(), c.warning.size());
            EXPECT_EQ(messages.substr(messages.size() - c.warning.size()), c.warning);
        } else {
            EXPECT_EQ(r.out.find("misspelt"), std::string::npos);
        }
    }
}

// The exit statuses people and scripts read.
static_assert(host::runner::exitOk == 0 && host::runner::exitAborted == 1 &&
              host::runner::exitUsage == 2);

// Memory running out in the library itself ends the experiment with "Insufficient memory" and a
// failure status, never a crash and never 0; no later element runs.
TEST_F(Runner, RunningOutOfMemoryInTheLibraryEndsWithAFailureStatus)
{
    const struct {
        const char* what;
        void (*fault)();
        int status;
        const char* report;  // printed on standard output (nullptr: nothing)
    } cases[] = {
        {"a heap-string handle, orvabort 0", [] { (void)orv::allocateString(SIZE_MAX / 2); },
         host::runner::exitNoMemory, nullptr},
        {"a heap-string handle, orvabort 1",
         [] {
             orv::orvabort = 1;
             (void)orv::allocateString(SIZE_MAX / 2);
         },
         host::runner::exitNoMemory,
         "Memory allocation error.\n\nERROR No.: 33\nFile:      orvAdditions\n"},
        {"an RF shape generator", [] { orv::nomem(); }, host::runner::exitAborted, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orv::resetLibraryState();
        userdirsSeen.clear();
        fault = c.fault;
        auto args = dirArgs();
        args.push_back(params_.string());
        const Result r = run(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind("Insufficient memory\n", 0), 0u) << r.err;
        EXPECT_EQ(userdirsSeen.size(), 1u);
        if (c.report)
            EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.find("E R R O R"), std::string::npos) << r.out;
    }
}

TEST_F(Runner, BadCommandLinesAndFiles)
{
    const fs::path bad = dirs_->root() / "bad.par";
    orv::test::writeFile(bad, "tr 1\nte 0.05x\n");
    const fs::path fifo = dirs_->root() / "fifo.par", empty = dirs_->root() / "empty.par";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    orv::test::writeFile(empty, "# no parameters\n");
    const fs::path large = dirs_->root() / "large.par";
    orv::test::writeFile(large, "tr 1\n");
    fs::resize_file(large, 64u << 20);  // sparse: refused before a byte is read
    const fs::path bom = dirs_->root() / "bom.par";
    orv::test::writeFile(bom, "\xef\xbb\xbftr 1\nte 0.5\n");
    const fs::path values32768 = dirs_->root() / "values.par";
    orv::test::writeFile(values32768, arrayedTr(32768));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no parameter file given"},
        {{"--build", "fast", params_.string()}, "unknown build 'fast'"},
        {{"--frobnicate", params_.string()}, "unknown option '--frobnicate'"},
        {{"--out"}, "option '--out' needs a value"},
        {{params_.string(), params_.string()}, "only one parameter file"},
        {{"--userdir", (dirs_->root() / "none").string(), params_.string()},
         "none' does not exist"},
        {{"--systemdir", params_.string(), params_.string()},
         "system directory '" + params_.string() + "' is not a directory"},
        {{bad.string()}, "bad.par:2: the number '0.05x' of 'te' does not parse"},
        {{(dirs_->root() / "missing.par").string()},
         "missing.par:0: cannot be opened for reading (No such file or directory)\n"},
        {{dirs_->root().string()}, ":0: cannot be read (Is a directory)\n"},
        {{"--out", params_.string(), params_.string()},
         "output directory '" + params_.string() + "' is not a directory"},
        // A run writes into its user and output directories; the bundled share/ is what every
        // default run is filled from, so neither may lie there.
        {{"--userdir", std::string(ORV_SHARE_DIR) + "/user", params_.string()},
         "user directory '" + std::string(ORV_SHARE_DIR) +
             "/user' lies inside the bundled directory"},
        {{"--out", std::string(ORV_SHARE_DIR) + "/user/../out-rev", params_.string()},
         "output directory '" + std::string(ORV_SHARE_DIR) + "/user/../out-rev' lies inside"},
        // Only a regular file of bounded size that sets something is a parameter set: a FIFO
        // would block, /dev/zero never end, an empty set run on defaults alone.
        {{fifo.string()}, "fifo.par:0: is not a regular file (a FIFO, a device or a socket)"},
        {{"/dev/zero"}, "orv-run: /dev/zero:0: is not a regular file"},
        {{"/dev/null"}, "orv-run: /dev/null:0: is not a regular file"},
        {{empty.string()}, "empty.par:0: holds no parameter"},
        {{large.string()}, "large.par:0: is larger than 16777216 bytes"},
        // Words of the command line reach the terminal escaped.
        {{"--fr\x1b[31m", params_.string()}, "unknown option '--fr\\x1b[31m'\n"},
        {{"--build=\x07", params_.string()}, "unknown build '\\x07'"},
        // A directory's path is written into files (a shape file's first line): no byte of it
        // may break a line there.
        {{"--userdir", dirs_->user().string() + "\n", params_.string()},
         "option '--userdir' holds a control byte (below 0x20 or 0x7f): '" +
             dirs_->user().string() + "\\n'"},
        {{"--systemdir=" + dirs_->system().string() + "\x7f", params_.string()},
         "option '--systemdir' holds a control byte"},
        {{"--out", (dirs_->root() / "o\x1b]0;t\x07").string(), params_.string()},
         "option '--out' holds a control byte (below 0x20 or 0x7f): '" + dirs_->root().string() +
             "/o\\x1b]0;t\\x07'"},
        // A byte-order mark is no part of a name; a parameter holds at most 32767 values.
        {{bom.string()}, "bom.par:1: '\\xef\\xbb\\xbftr' is not a parameter name"},
        {{values32768.string()},
         "values.par:1: parameter 'tr' has more values than the host holds (32767)"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, host::runner::exitUsage) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(userdirsSeen.empty());  // nothing ran
    EXPECT_FALSE(fs::exists(fs::path(ORV_SHARE_DIR) / "out-rev"));
    EXPECT_FALSE(fs::exists(dirs_->root() / "o\x1b]0;t\x07"));
}

// The most values a parameter holds is what an arrayed one may spread over its elements.
TEST_F(Runner, AnArrayedParameterOfTheMostValuesAParameterHoldsRuns)
{
    const fs::path set = dirs_->root() / "values.par";
    orv::test::writeFile(set, arrayedTr(32767));
    auto args = dirArgs();
    args.push_back(set.string());
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(elementsSeen.size(), 32767u);
    EXPECT_EQ(elementsSeen.back(), 32767);
}

// The stream files are created new in --out: a planted link is refused before anything runs, so
// nothing is written through it, and a file a run did not make is never truncated.
TEST_F(Runner, StreamFilesAreCreatedNewNeverThroughALink)
{
    const fs::path outDir = dirs_->root() / "out", victim = dirs_->root() / "victim.txt";
    orv::test::writeFile(victim, "keep me\n");
    auto args = dirArgs();
    args.insert(args.end(), {"--out", outDir.string(), params_.string()});
    const struct {
        const char* what;
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& victim);
    } cases[] = {
        {"a link to a file", "messages.txt",
         [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
        {"a dangling link", "statements.txt",
         [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + "-no", at); }},
        {"a file of another run", "commands.txt",
         [](const fs::path& at, const fs::path&) { orv::test::writeFile(at, "earlier\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outDir);
        fs::create_directories(outDir);
        c.plant(outDir / c.name, victim);
        const Result r = run(args);
        EXPECT_EQ(r.status, host::runner::exitUsage);
        EXPECT_NE(r.err.find("already holds '" + std::string(c.name) + "'"), std::string::npos)
            << r.err;
        EXPECT_TRUE(userdirsSeen.empty());  // nothing ran
        EXPECT_EQ(orv::test::readFile(victim), "keep me\n");
        // No stream file was begun beside the planted one.
        const auto entries =
            std::distance(fs::directory_iterator(outDir), fs::directory_iterator());
        EXPECT_EQ(entries, 1);
    }
    EXPECT_FALSE(fs::exists(victim.string() + "-no"));
    EXPECT_EQ(orv::test::readFile(outDir / "commands.txt"), "earlier\n");

    // A fresh directory works; a second run into it is refused and leaves the first one's files.
    fs::remove_all(outDir);
    ASSERT_EQ(run(args).status, 0);
    const std::string first = orv::test::readFile(outDir / "statements.txt");
    EXPECT_EQ(run(args).status, host::runner::exitUsage);
    EXPECT_EQ(orv::test::readFile(outDir / "statements.txt"), first);
}

// Without directories the runner makes a fresh run directory from share/ and never writes into
// the source tree; the bundled default parameter set loads.
TEST_F(Runner, DefaultDirectoriesComeFromShare)
{
    const Result r = run({std::string(ORV_SHARE_DIR) + "/params/default.par"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(userdirsSeen.size(), 1u);
    const fs::path user = userdirsSeen[0];
    const fs::path share = fs::canonical(ORV_SHARE_DIR);
    EXPECT_NE(fs::canonical(user).string().rfind(share.string(), 0), 0u);
    EXPECT_TRUE(fs::exists(user / "wavelib" / "decoupling" / "WURST180"));
    EXPECT_TRUE(fs::is_directory(user / "shapelib"));
    EXPECT_TRUE(fs::exists(fs::path(host::systemdir) / "pulsecal"));
    fs::remove_all(user.parent_path());
}

// The installed program: a malformed parameter file ends with status 2 naming the line.
TEST_F(Runner, ProgramRefusesAMalformedFile)
{
    const char* binEnv = std::getenv("ORV_BIN_DIR");
    const fs::path program =
        fs::path(binEnv && *binEnv ? binEnv : ORV_BINARY_DIR) / "runner" / "orv-run";
    if (!fs::exists(program)) GTEST_SKIP() << "orv-run is not built";
    const fs::path bad = dirs_->root() / "bad.par";
    orv::test::writeFile(bad, "tr 1\nseqfil \"open\n");
    const fs::path errFile = dirs_->root() / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string p = program.string(), b = bad.string();
    char* argv[] = {p.data(), b.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, p.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(orv::test::readFile(errFile),
              "orv-run: " + b + ":2: unterminated text in 'seqfil'\n");
}

// A text longer than the host keeps is refused when the set is loaded, with status 2 and one
// short line naming the file, the line and the parameter, before anything runs or is written: a
// 10 MB text is never echoed.
TEST_F(Runner, OverlongTextsAreRefusedWhenTheSetIsLoaded)
{
    const std::string huge(10u << 20, 'x');
    struct Row {
        const char* name;
        std::string set;
        int line;
    };
    // clang-format off
    const Row rows[] = {
        {.name = "p1pat", .set = "tr 1\nte 0.5\np1pat \"" + huge + "\"\n", .line = 3},
        {.name = "seqfil", .set = "seqfil \"" + huge + "\"\ntr 1\n", .line = 1},
        {.name = "satpat", .set = "tr 1\nsatpat \"a\" \"" + std::string(4097, 's') + "\"\n",
         .line = 2},
    };
    // clang-format on
    const fs::path set = dirs_->root() / "long.par", out = dirs_->root() / "out";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        orv::test::writeFile(set, r.set);
        auto args = dirArgs();
        args.insert(args.end(), {"--out", out.string(), set.string()});
        const Result result = run(args);
        EXPECT_EQ(result.status, host::runner::exitUsage);
        EXPECT_EQ(result.err, "orv-run: " + set.string() + ":" + std::to_string(r.line) +
                                  ": a text of '" + r.name +
                                  "' is longer than 4096 characters, the most the host keeps\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(userdirsSeen.empty());  // nothing ran
    EXPECT_FALSE(fs::exists(out));
    for (const auto& entry : fs::recursive_directory_iterator(dirs_->user()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

// The bundled set is consistent in itself and the frame reads it without a warning.
TEST_F(Runner, DefaultSetIsConsistent)
{
    host::loadParameterSet(
        host::ParameterSet::parseFile(std::string(ORV_SHARE_DIR) + "/params/default.par"));
    EXPECT_EQ(host::arrayElements(), 1);
    EXPECT_DOUBLE_EQ(host::at, host::np / 2 / host::sw);  // acquisition time of np/2 complex points
    EXPECT_EQ(host::aqtm, host::at);
    EXPECT_EQ(host::getval("etl"), host::nv);
    EXPECT_EQ(host::getval("fract_ky"), host::nv / 2);
    EXPECT_GT(host::gmax, 0);
    EXPECT_GT(host::trise, 0);
    {
        orv::BuildScope scope(orv::Build::Acquisition);
        orv::get_parameters();
        orv::euler_test();
    }
    EXPECT_TRUE(host::messages().empty()) << host::streamText(host::Stream::Message);
    EXPECT_EQ(host::trise, 0.0001);  // no oblique angle
}

}  // namespace
