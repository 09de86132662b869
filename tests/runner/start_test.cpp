// The built orv-run started the ways programs are started in practice, each run as a child
// process: with standard descriptors closed, under nohup or with SIGCHLD ignored, with a
// generator that stops or ignores signals, on a hard-linked lock, with a fresh run directory that
// cannot be filled, with a system directory too long for the host's paths, on a small stack.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "children.h"
#include "host/host.h"
#include "processes.h"
#include "runner/internal.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

using namespace orv::test;

// What a lock file a run held may hold: its process id and a line end, nothing of a stream.
bool holdsAPidAlone(const fs::path& lock)
{
    return std::regex_match(readFile(lock), std::regex("[0-9]+\n"));
}

class HowARunIsStarted : public ChildRunTest {
protected:
    // The default set with one line replaced (`name value`).
    fs::path setWith(const std::string& name, const std::string& value) const
    {
        const fs::path set = root() / (name + ".par");
        std::ifstream in(kDefaultSet);
        std::ofstream out(set);
        for (std::string line; std::getline(in, line);)
            out << (line.substr(0, line.find_first_of(" \t")) == name ? name + " " + value : line)
                << '\n';
        return set;
    }
    Launch runOf(const fs::path& set, const fs::path& out = {}) const
    {
        Launch l = ChildRunTest::runOf(set);
        if (!out.empty()) l.args.insert(l.args.end() - 1, {"--out", out.string()});
        return l;
    }
    // A fresh output directory.
    fs::path out(const std::string& name) const { return root() / name; }
};

// A closed standard descriptor is never taken by a file the run opens: the lock holds the
// runner's id alone, every stream lands where it goes in a clean run, and a run that has its
// streams to write to a closed standard output is refused before the lock and any element.
TEST_F(HowARunIsStarted, ClosedStandardDescriptorsAreNeverTakenForAFile)
{
    const fs::path failing = setWith("at", "-1");
    const std::string error = "ERROR orvspen: at must be >= 0 (-1 s)";
    struct Row {
        const char* what;
        std::vector<int> closed;
        fs::path set;
        bool toFiles;  // with --out
        int status;
        std::string said;     // in what is captured (standard output and error, those open)
        std::string inFiles;  // in the stream files with --out
    };
    const Row rows[] = {
        {"<&-", {0}, kDefaultSet, false, 0, "setacqmode(18)", ""},
        {">&-", {1}, kDefaultSet, false, 4, "orv-run: standard output is not open", ""},
        {">&- --out", {1}, kDefaultSet, true, 0, "", "setacqmode(18)"},
        {"2>&-", {2}, failing, false, 1, error, ""},
        {"2>&- --out", {2}, failing, true, 1, "", error},
        {"<&- >&- 2>&-", {0, 1, 2}, kDefaultSet, false, 4, "", ""},
        {"<&- >&- 2>&- --out", {0, 1, 2}, kDefaultSet, true, 0, "", "setacqmode(18)"},
    };
    const fs::path lock = user() / ".orv-lock";
    int k = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(lock);
        const std::map<std::string, Identity> before = filesIn(user());
        const fs::path o = out("O" + std::to_string(++k));
        Launch l = runOf(r.set, r.toFiles ? o : fs::path());
        l.closed = r.closed;
        const Ended ended = runChild(l);
        EXPECT_EQ(ended.status, r.status) << ended.output;
        if (!r.said.empty()) {
            EXPECT_NE(ended.output.find(r.said), std::string::npos) << ended.output;
        }
        if (r.toFiles) {
            std::string streams;
            for (const auto& e : fs::directory_iterator(o)) streams += readFile(e.path());
            EXPECT_NE(streams.find(r.inFiles), std::string::npos) << streams;
        }
        if (r.status == 4) {
            // Refused before the lock was taken and before anything was written.
            EXPECT_FALSE(fs::exists(lock));
            EXPECT_EQ(filesIn(user()), before);
        } else {
            EXPECT_TRUE(holdsAPidAlone(lock)) << readFile(lock);
        }
    }
    // The help text has nowhere to go either.
    Launch help = {.args = {runner().string(), "--help"}, .closed = {1}};
    const Ended helped = runChild(help);
    EXPECT_EQ(helped.status, 4) << helped.output;
    EXPECT_NE(helped.output.find("the help text could not be written"), std::string::npos);
}

// A hard link in place of the lock is refused, and the file it shares is kept as it was.
TEST_F(HowARunIsStarted, AHardLinkedLockIsRefusedAndTheLinkedFileKept)
{
    const fs::path outside = root() / "outside.txt";
    writeFile(outside, "the user's notes\n");
    const fs::path lock = user() / ".orv-lock";
    fs::create_hard_link(outside, lock);
    const Ended ended = runChild(runOf(kDefaultSet, out("O")));
    EXPECT_EQ(ended.status, 2) << ended.output;
    EXPECT_EQ(ended.output, "orv-run: the lock file '" + lock.string() +
                                "' has other links: a run locks a file of its own; remove it\n");
    EXPECT_EQ(readFile(outside), "the user's notes\n");
    EXPECT_FALSE(fs::exists(out("O")));
}

// Started with SIGHUP or SIGINT ignored (nohup, a shell's background job), a run that gets the
// signal goes on and ends as the clean run; its generator starts with the signal ignored too. A
// stand-in generator sends the signal to the runner and to itself at every one of 50 elements.
TEST_F(HowARunIsStarted, ASignalIgnoredAtStartStaysIgnoredForTheRunAndItsGenerator)
{
    const fs::path set = arrayedSet(50);
    ASSERT_EQ(runChild(runOf(set, out("clean"))).status, 0);
    const std::string clean = readFile(out("clean") / "statements.txt");
    for (const int sig : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(sig);
        const std::string name = sig == SIGHUP ? "HUP" : "INT";
        const fs::path o = out(name);
        Launch l = runOf(set, o);
        l.ignored = {sig};
        l.env = {toolDirectory("kill -" + name + " $PPID && kill -" + name + " $$ || exit 99")};
        const Ended ended = runChild(l);
        EXPECT_EQ(ended.status, 0) << ended.output;
        EXPECT_EQ(readFile(o / "statements.txt"), clean);
    }
}

// A parent that leaves SIGCHLD ignored would have the kernel reap the generator: the run sets it
// to its default first, and waits for the generator as ever.
TEST_F(HowARunIsStarted, AnIgnoredSigchldIsTheCleanRun)
{
    ASSERT_EQ(runChild(runOf(kDefaultSet, out("clean"))).status, 0);
    Launch l = runOf(kDefaultSet, out("O"));
    l.ignored = {SIGCHLD};
    const Ended ended = runChild(l);
    EXPECT_EQ(ended.status, 0) << ended.output;
    EXPECT_EQ(readFile(out("O") / "statements.txt"), readFile(out("clean") / "statements.txt"));
}

// A standard output (and error) that is a non-blocking pipe, as a job runner or terminal that
// shares the pipe may leave it: read slowly, the pipe full each time before a piece is taken,
// the run is the clean one, byte for byte what a blocking pipe takes, the runner's own line at
// the end (a misspelt parameter's) included. (readers_test.cpp: readers slower than the grace, a
// stopped job, a reader that never reads.)
TEST_F(HowARunIsStarted, ANonBlockingStandardOutputIsWaitedFor)
{
    const fs::path set = root() / "misspelt.par";
    fs::copy_file(arrayedSet(30), set);
    std::ofstream(set, std::ios::app) << "teee 0.1\n";
    const Ended blocking = runChild(runOf(set));
    ASSERT_EQ(blocking.status, 0) << blocking.output;
    ASSERT_NE(blocking.output.find("'teee' is read by no part"), std::string::npos);

    Launch slow = runOf(set);
    slow.nonBlocking = true;
    const Child reading = start(slow);
    ASSERT_GT(reading.pid, 0);
    const int capacity = ::fcntl(reading.output, F_GETPIPE_SZ);
    ASSERT_GT(blocking.output.size(), 2u * static_cast<std::size_t>(capacity));
    // The writer's view of the pipe: no room in it is what the run meets.
    const int room =
        ::open(("/proc/self/fd/" + std::to_string(reading.output)).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(room, 0) << std::strerror(errno);
    std::string got;
    for (char piece[4096];;) {
        // Until the pipe is full (the run waits on it) or the run has ended: then a piece.
        pollfd p{room, POLLOUT, 0};
        while (alive(reading.pid) && ::poll(&p, 1, 0) > 0) ::usleep(1000);
        if (!alive(reading.pid)) break;
        const ssize_t n = ::read(reading.output, piece, sizeof piece);
        ASSERT_GT(n, 0) << std::strerror(errno);
        got.append(piece, static_cast<std::size_t>(n));
    }
    ::close(room);
    const Ended read = finish(reading);
    got += read.output;
    EXPECT_EQ(read.status, 0) << got.substr(got.size() - std::min<std::size_t>(got.size(), 300));
    EXPECT_EQ(got, blocking.output);
}

// The runner's own lines on a standard error that shares such a pipe (2>&1 into it): a full
// pipe is waited for, past the grace the end by a signal has, and the line lands whole once a
// reader takes a piece; a record dump on standard output (with --out) likewise.
TEST(NonBlockingPipe, TheRunnersOwnLinesAndDumpsWaitForRoom)
{
    for (const bool line : {true, false}) {
        SCOPED_TRACE(line ? "a line of the runner's" : "a record dump");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
        std::size_t filled = 0;
        for (const std::string piece(4096, 'x'); ::write(fds[1], piece.data(), piece.size()) > 0;)
            filled += piece.size();
        ASSERT_EQ(errno, EAGAIN);
        std::fflush(nullptr);
        const pid_t reader = ::fork();
        ASSERT_GE(reader, 0);
        if (reader == 0) {
            ::usleep((host::runner::detail::kStreamEndingGraceMs + 200) * 1000);
            char piece[4096];
            ::_exit(::read(fds[0], piece, sizeof piece) == 4096 ? 0 : 1);
        }
        std::FILE* f = ::fdopen(fds[1], "w");
        ASSERT_NE(f, nullptr);
        const std::string text = "orv-run: the run of array element 2 of 3 was aborted";
        if (line)
            host::runner::detail::printLine(f, text);
        else
            EXPECT_TRUE(host::runner::detail::writeWhole(f, text + "\n")) << std::strerror(errno);
        int waited = 0;
        ASSERT_EQ(::waitpid(reader, &waited, 0), reader);
        EXPECT_EQ(statusOf(waited), 0);
        std::fclose(f);
        const std::string rest = readToEnd(fds[0]);
        EXPECT_EQ(rest.size(), filled - 4096 + text.size() + 1);
        EXPECT_EQ(rest.substr(rest.size() - text.size() - 1), text + "\n");
    }
}

// SIGTERM while the generator is stopped, or while it ignores every ending signal (with a
// temporary file of its own and a process it started): the run ends within the grace and a
// second, with 128 + SIGTERM, no temporary file and no process of the generator's left.
TEST_F(HowARunIsStarted, AnEndingSignalEndsTheRunWithAStoppedOrDeafGenerator)
{
    const fs::path ready = root() / "ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    struct Row {
        const char* what;
        std::string script;  // names the pids to watch on the FIFO, then stops or plays deaf
        bool stopped;
    };
    const Row rows[] = {
        {"stopped", "echo $$ > '" + ready.string() + "'\nkill -STOP $$", true},
        {"deaf",
         "trap '' TERM INT HUP\n: > \"$ORV_USERDIR/shapelib/" +
             std::string(host::kTemporaryPrefix) + "$$.1\"\nsleep 30 &\necho $$ $! > '" +
             ready.string() + "'\nwait\nsleep 30",
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Launch l = runOf(kDefaultSet, out(std::string("O") + r.what));
        l.env = {toolDirectory(r.script)};
        l.output = Output::Discarded;
        const Child child = start(l);
        std::string missing;
        const std::vector<pid_t> pids = readyPids(ready, child.pid, kToolStartLimit, missing);
        ASSERT_EQ(missing, "");
        ASSERT_FALSE(pids.empty());
        if (r.stopped) {
            while (stateOf(pids[0]) != 'T' && stateOf(pids[0]) != 0) ::usleep(1000);
            ASSERT_EQ(stateOf(pids[0]), 'T');
        }
        const auto sent = std::chrono::steady_clock::now();
        const auto deadline = sent + std::chrono::milliseconds(host::kToolEndingGraceMs + 1000);
        ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
        // Not waited for past the deadline: a run that would not end is ended here.
        int waited = 0;
        bool late = false;
        for (pid_t got = 0; (got = ::waitpid(child.pid, &waited, WNOHANG)) != child.pid;) {
            ASSERT_TRUE(got == 0 || errno == EINTR) << std::strerror(errno);
            if (!late && std::chrono::steady_clock::now() > deadline) {
                late = true;
                ADD_FAILURE() << "the run did not end within the grace and a second";
                for (const pid_t pid : pids) ::kill(pid, SIGKILL);
                ::kill(child.pid, SIGKILL);
            }
            ::usleep(10000);
        }
        EXPECT_EQ(statusOf(waited), 128 + SIGTERM);
        EXPECT_EQ(temporaryFiles(user()), std::vector<std::string>{});
        for (const pid_t pid : pids) {
            // One the run's group kill reached and that is not its child ends a moment later.
            for (int k = 0; k < 100 && alive(pid); ++k) ::usleep(10000);
            EXPECT_FALSE(alive(pid)) << "process " << pid << " outlived the run";
            if (alive(pid)) ::kill(pid, SIGKILL);
        }
    }
}

// A SIGKILL of the runner, alone (`timeout -s KILL`, the OOM killer) or with its process group
// (`timeout -k`, a job runner), while a slowed generator runs, whether the tool is the generator
// (a wrapper that execs it), starts it as a child, or leaves it to a process of its own in the
// background: within two seconds nothing of the tool's group and no process the runner started
// runs, and no file of the user directory changes after the kill (the orphaned generator would
// have written its chirp a second later).
TEST_F(HowARunIsStarted, ASigkillOfTheRunnerLeavesNoGeneratorAndNoLaterWrite)
{
    const fs::path ready = root() / "ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    const std::string named = "echo $$ > '" + ready.string() + "'\n";
    const std::string slowed = named + "sleep 1\n";
    const std::string rudo = "'" + generator().string() + "' \"$@\"";
    struct Row {
        const char* what;
        std::string script;  // before the exec of the generator
        bool group;          // the runner's process group is killed, not the runner alone
    };
    const std::string child = slowed + rudo + "\nexit $?";
    const std::string background = named + "( sleep 1; exec " + rudo + " ) &\nwait $!\nexit $?";
    const Row rows[] = {
        {"the runner, the tool execs the generator", slowed, false},
        {"its group, the tool execs the generator", slowed, true},
        {"the runner, the generator a child of the tool", child, false},
        {"its group, the generator a child of the tool", child, true},
        {"the runner, the generator started in the background by the tool", background, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(user() / "shapelib" / "jHAXOchirp180.RF");
        Launch l = runOf(kDefaultSet);
        l.env = {toolDirectory(r.script)};
        l.output = Output::Discarded;
        l.ownGroup = true;
        const Child runner = start(l);
        std::string missing;
        const std::vector<pid_t> pids = readyPids(ready, runner.pid, kToolStartLimit, missing);
        ASSERT_EQ(missing, "");
        ASSERT_FALSE(pids.empty());
        const pid_t tool = pids.front();
        ASSERT_GT(tool, 0);
        const pid_t toolGroup = groupOf(tool);
        ASSERT_GT(toolGroup, 0);
        const std::vector<pid_t> started = runningProcesses(
            [&runner](pid_t pid) { return parentAndGroupOf(pid).first == runner.pid; });
        ASSERT_EQ(::kill(r.group ? -runner.pid : runner.pid, SIGKILL), 0);
        EXPECT_EQ(finish(runner).status, 128 + SIGKILL);
        const std::map<std::string, Identity> atTheKill = filesIn(user());
        const auto isLeft = [&](pid_t pid) {
            return groupOf(pid) == toolGroup ||
                   std::find(started.begin(), started.end(), pid) != started.end();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<pid_t> left = runningProcesses(isLeft);
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            ::usleep(10000);
            left = runningProcesses(isLeft);
        }
        EXPECT_EQ(left, std::vector<pid_t>{}) << "a process the run started outlived it";
        for (const pid_t pid : left) ::kill(pid, SIGKILL);
        // Past the time the orphaned generator would have written the chirp.
        ::usleep(1500 * 1000);
        EXPECT_EQ(filesIn(user()), atTheKill);
    }
}

// A fresh run directory is filled file by file through the project's writer: a fill that fails
// names the file and the system's reason and leaves no run directory; a directory that cannot be
// made says why.
TEST_F(HowARunIsStarted, AFreshRunDirectoryThatCannotBeFilledNamesTheFileAndLeavesNothing)
{
    const fs::path tmp = root() / "tmp";
    fs::create_directories(tmp);
    // A file-size limit below the bundled shapes (about 4 KiB) is a file system too full for them.
    Launch full = {.args = {runner().string(), "--out", out("O").string(), kDefaultSet.string()},
                   .env = {"TMPDIR=" + tmp.string()},
                   .fileSizeLimit = 2048};
    const Ended ended = runChild(full);
    EXPECT_EQ(ended.status, 4) << ended.output;
    EXPECT_TRUE(std::regex_search(ended.output,
                                  std::regex("orv-run: cannot copy '[^']*/system/shapelib/[a-z]+"
                                             "\\.RF' to '" +
                                             tmp.string() +
                                             "/orv-run-[^/]+/system/shapelib/[a-z]+\\.RF': "
                                             "File too large\n")))
        << ended.output;
    EXPECT_TRUE(fs::is_empty(tmp));

    // A temporary directory where nothing can be made (read-only; /proc for root, whom the
    // permissions do not stop): the reason is the system's, as mkdtemp gives it.
    fs::path readOnly = root() / "ro";
    fs::create_directories(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    std::string probe = (readOnly / "probe-XXXXXX").string();
    if (::mkdtemp(probe.data())) {
        fs::remove(probe);
        readOnly = "/proc";
        probe = "/proc/probe-XXXXXX";
        ASSERT_EQ(::mkdtemp(probe.data()), nullptr);
    }
    const std::string reason = std::strerror(errno);
    Launch refused = full;
    refused.env = {"TMPDIR=" + readOnly.string()};
    refused.fileSizeLimit = RLIM_INFINITY;
    const Ended said = runChild(refused);
    fs::permissions(root() / "ro", fs::perms::owner_all);
    EXPECT_EQ(said.status, 4);
    EXPECT_EQ(said.output, "orv-run: cannot create a run directory in '" + readOnly.string() +
                               "': " + reason + "\n");

    // A relative output directory under a current directory that was removed.
    const Ended lost = runChild(
        {.args = {"/bin/sh", "-c",
                  "cd '" + root().string() + "' && mkdir gone && cd gone && rmdir ../gone && " +
                      "exec '" + runner().string() + "' --userdir '" + user().string() +
                      "' --systemdir '" + system().string() + "' --out rel '" +
                      kDefaultSet.string() + "'"}});
    EXPECT_EQ(lost.status, 4);
    EXPECT_EQ(lost.output,
              "orv-run: cannot create the output directory 'rel': No such file or directory\n");
}

// SIGTERM while a fresh run directory is filled (from a bundled directory with a 60 MB file):
// the run ends with 128 + SIGTERM and leaves nothing in TMPDIR. A try that the signal reaches only
// after the fill (the run directory is named then) is made again.
TEST_F(HowARunIsStarted, AnEndingSignalDuringTheFillLeavesNothingInTmpdir)
{
    const fs::path share = root() / "share";
    fs::create_directories(share);
    fs::copy(fs::path(ORV_SHARE_DIR) / "user", share / "user", fs::copy_options::recursive);
    fs::copy(fs::path(ORV_SHARE_DIR) / "system", share / "system", fs::copy_options::recursive);
    writeFile(share / "user" / "wavelib" / "large", std::string(60u << 20, 'x'));
    const fs::path tmp = root() / "tmp";
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        const Child child =
            start({.args = {runner().string(), "--out", out("O" + std::to_string(attempt)).string(),
                            kDefaultSet.string()},
                   .env = {"TMPDIR=" + tmp.string(), "ORV_SHARE_DIR=" + share.string()}});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fs::is_empty(tmp) && std::chrono::steady_clock::now() < deadline) ::usleep(1000);
        ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
        const Ended ended = finish(child);
        if (ended.output.find("orv-run: run directory ") != std::string::npos) continue;
        caught = true;
        EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.output;
        EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    }
    EXPECT_TRUE(caught) << "the signal came after the fill in 5 tries";
}

// A bundled directory holding an entry that is neither a regular file nor a folder: refused by
// its path and kind before a run directory is made, so none is left.
TEST_F(HowARunIsStarted, ABundledDirectoryWithALinkAFifoOrALoopIsRefusedByTheEntry)
{
    const fs::path tmp = root() / "tmp";
    fs::create_directories(tmp);
    struct Row {
        const char* what;
        const char* entry;  // below user/wavelib
        std::string kind;
    };
    const Row rows[] = {
        {"a link out of it", "outside", "a symbolic link"},  // to a folder of the test's
        {"a FIFO", "pipe", "a FIFO"},
        {"a link loop", "loop", "a symbolic link"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path share = root() / (std::string("share-") + r.entry);
        fs::create_directories(share);
        fs::copy(fs::path(ORV_SHARE_DIR) / "user", share / "user", fs::copy_options::recursive);
        fs::copy(fs::path(ORV_SHARE_DIR) / "system", share / "system", fs::copy_options::recursive);
        const fs::path entry = share / "user" / "wavelib" / r.entry;
        const fs::path elsewhere = root() / "elsewhere";
        fs::create_directories(elsewhere);
        writeFile(elsewhere / "notes", "not the bundled directory's\n");
        if (r.kind == "a FIFO") {
            ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
        } else {
            fs::create_symlink(std::string(r.entry) == "loop" ? entry : elsewhere, entry);
        }
        const Launch l = {
            .args = {runner().string(), "--out", out(r.entry).string(), kDefaultSet.string()},
            .env = {"TMPDIR=" + tmp.string(), "ORV_SHARE_DIR=" + share.string()}};
        const Ended ended = runChild(l);
        EXPECT_EQ(ended.status, 2) << ended.output;
        EXPECT_EQ(ended.output, "orv-run: the bundled directory holds '" + entry.string() + "', " +
                                    r.kind +
                                    ": a run directory is filled with regular files and folders "
                                    "only\n");
        EXPECT_TRUE(fs::is_empty(tmp));
    }
}

// A system directory whose shape paths do not fit the host's 256-character buffer: the shape is
// there, and the warning names its path as too long before the run's own texts.
TEST_F(HowARunIsStarted, AShapePathTooLongForTheHostIsNamedBeforeItIsMissed)
{
    const std::string prefix = root().string() + "/";
    const fs::path longSystem = prefix + std::string(240 - prefix.size(), 's');
    fs::copy(system(), longSystem, fs::copy_options::recursive);
    Launch l = ChildRunTest::runOf(kDefaultSet);
    l.args[4] = longSystem.string();
    const Ended ended = runChild(l);
    EXPECT_EQ(ended.status, 1) << ended.output;
    const std::size_t warned = ended.output.find(
        "path '" + longSystem.string() + "/shapelib/sinc.RF' is longer than 255 characters");
    const std::size_t missed =
        ended.output.find("p1pat: the excitation shape 'sinc.RF' cannot be found");
    ASSERT_NE(warned, std::string::npos) << ended.output;
    ASSERT_NE(missed, std::string::npos) << ended.output;
    EXPECT_LT(warned, missed);
}

// No frame of the program's holds a large buffer: under a 64 KiB stack limit the run is the
// clean run. (The sanitizers' redzones make every frame larger.)
TEST_F(HowARunIsStarted, ASmallStackRunsClean)
{
#ifdef ORV_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' frames are larger than the program's own";
#endif
    ASSERT_EQ(runChild(runOf(kDefaultSet, out("clean"))).status, 0);
    Launch small = runOf(kDefaultSet, out("O"));
    small.stackLimit = 64 * 1024;
    const Ended ended = runChild(small);
    EXPECT_EQ(ended.status, 0) << ended.output;
    EXPECT_EQ(readFile(out("O") / "statements.txt"), readFile(out("clean") / "statements.txt"));
}

}  // namespace
