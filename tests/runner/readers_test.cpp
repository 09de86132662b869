// The built orv-run writing its standard output into a pipe that others share and read as they
// please: a reader that pauses, one that takes a little at a time, a job stopped with its reader
// and continued, a reader that never reads. The pipe is one page and non-blocking, as a job
// runner or terminal that shares it may leave it, so the run meets a full pipe at every page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "children.h"
#include "processes.h"
#include "runner/internal.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using namespace orv::test;

constexpr int kPage = 4096;

void sleepFor(std::chrono::milliseconds ms)
{
    timespec left{static_cast<time_t>(ms.count() / 1000),
                  static_cast<long>(ms.count() % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

// A reader of `in` in a process of its own, as a pager or a job runner reads a pipe: it waits
// `first`, then takes at most `piece` bytes at a time, `between` apart, into the file `into`
// until the pipe's end, and exits 0. It holds no other descriptor of the test's (a write end it
// kept would keep the pipe from ending). `group`: the process group it joins (its run's, as a
// shell's job holds both), or 0. Only async-signal-safe calls after the fork.
pid_t startReader(int in, const fs::path& into, std::chrono::milliseconds first, std::size_t piece,
                  std::chrono::milliseconds between, pid_t group)
{
    const int to = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (to < 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (group > 0 && ::setpgid(0, group) != 0) ::_exit(2);
        if (::dup2(in, 0) < 0 || ::dup2(to, 1) < 0) ::_exit(3);
        ::close_range(3, ~0U, 0);
        sleepFor(first);
        char buffer[kPage];
        for (;;) {
            const ssize_t n = ::read(0, buffer, std::min(piece, sizeof buffer));
            if (n == 0) ::_exit(0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ::_exit(4);
            for (ssize_t at = 0; at < n;) {
                const ssize_t w = ::write(1, buffer + at, static_cast<std::size_t>(n - at));
                if (w <= 0) ::_exit(5);
                at += w;
            }
            sleepFor(between);
        }
    }
    ::close(to);
    // From this side too, so that the group holds it before the test goes on.
    if (pid > 0 && group > 0) ::setpgid(pid, group);
    return pid;
}

// The status of `pid` once it ends, -1 when it has not by `deadline` (it is then killed).
int statusBy(pid_t pid, Clock::time_point deadline)
{
    int waited = 0;
    for (pid_t got = 0; (got = ::waitpid(pid, &waited, WNOHANG)) != pid;) {
        if (got < 0 && errno != EINTR) return -1;
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            while (::waitpid(pid, &waited, 0) < 0 && errno == EINTR) {}
            return -1;
        }
        sleepFor(10ms);
    }
    return statusOf(waited);
}

// Whether the pipe `room` (a write end of it) can take nothing now.
bool isFull(int room)
{
    pollfd p{room, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 0;
}

// Whether the run `run` waits on its full pipe (`room`, a write end of it) now: the pipe takes
// nothing, and the run sleeps while no generator of its runs (it would be waiting for that).
bool waitsOnThePipe(pid_t run, int room)
{
    if (!isFull(room) || stateOf(run) != 'S') return false;
    return runningProcesses([run](pid_t pid) {
               if (parentAndGroupOf(pid).first != run) return false;
               std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
               std::string name;
               return std::getline(comm, name) && name == "Rudo";
           })
        .empty();
}

// A write end of the pipe whose read end is `fd`: the writer's view of it, to see it full.
int writerViewOf(int fd)
{
    return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
}

// Ends and waits for the test's children that are still running when it leaves early (a
// failed assertion), a stopped job among them: none outlives the test. One already waited for
// is no child any more and is left alone.
struct Reaper {
    std::vector<pid_t> pids;
    ~Reaper()
    {
        for (const pid_t pid : pids) {
            int waited = 0;
            if (pid <= 0 || ::waitpid(pid, &waited, WNOHANG) != 0) continue;
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            while (::waitpid(pid, &waited, 0) < 0 && errno == EINTR) {}
        }
    }
};

class AReaderOfStandardOutput : public ChildRunTest {
protected:
    // A run of `set` with a user directory of its own (a run locks its user directory, and these
    // run side by side), its standard output (and error, unless `split`) into a one-page
    // non-blocking pipe.
    Launch runIn(const std::string& name, const fs::path& set, bool split) const
    {
        const fs::path dir = root() / ("U-" + name);
        fs::copy(user(), dir, fs::copy_options::recursive);
        Launch l = runOf(set);
        l.args[2] = dir.string();
        l.nonBlocking = true;
        l.pipeCapacity = kPage;
        if (split) l.output = Output::Split;
        return l;
    }
};

// A standard output whose reader is there is waited for however long the reader takes: a reader
// that sleeps before its first read, one that takes 1 KiB every 0.4 s (a one-page pipe frees its
// room only once the page is read whole, every 1.6 s), and the run stopped with its reader
// (SIGTSTP to the job's group, as Ctrl-Z) for 2.5 s and continued: each gets the blocking run's
// bytes, the runner's own line on standard error at the end in its place, and status 0. A reader
// that never reads holds the run (it is still there well past the grace); SIGTERM then ends it
// with 128 + SIGTERM within the grace, and standard error says what the reader took. The cases
// run side by side.
TEST_F(AReaderOfStandardOutput, IsWaitedForHoweverLongItTakesAndASignalEndsAReaderThatNeverReads)
{
    const fs::path set = root() / "misspelt.par";
    fs::copy_file(arrayedSet(2), set);
    std::ofstream(set, std::ios::app) << "teee 0.1\n";
    const Ended blocking = runChild(runOf(set));
    ASSERT_EQ(blocking.status, 0) << blocking.output;
    const std::string warned =
        "orv-run: the set's 'teee' is read by no part of the program (misspelt?)\n";
    ASSERT_TRUE(blocking.output.ends_with(warned)) << blocking.output;
    // Enough for the pipe to be full many times over, little enough to be read slowly.
    ASSERT_GT(blocking.output.size(), 2u * kPage);
    ASSERT_LT(blocking.output.size(), 30000u);

    struct Case {
        const char* what;
        std::chrono::milliseconds first, between;
        std::size_t piece;
        bool stopped;  // with its reader, for 2.5 s
        Child run{};
        pid_t reader = -1;
        fs::path into{};
        int room = -1;  // the writer's view of the pipe, while the test needs one
    };
    Case cases[] = {
        {"a reader that sleeps 2.5 s first", 2500ms, 0ms, kPage, false},
        {"a reader that takes 1 KiB every 0.4 s", 0ms, 400ms, 1024, false},
        {"a job stopped with its reader for 2.5 s", 0ms, 100ms, 1024, true},
    };
    Reaper reaper;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(&c - cases);
        Launch l = runIn(name, set, false);
        l.ownGroup = c.stopped;
        c.run = start(l);
        ASSERT_GT(c.run.pid, 0);
        reaper.pids.push_back(c.run.pid);
        if (c.stopped) {
            ::setpgid(c.run.pid, c.run.pid);  // a shell sets the job's group from both sides
            c.room = writerViewOf(c.run.output);
            ASSERT_GE(c.room, 0) << std::strerror(errno);
        }
        c.into = root() / ("read-" + name);
        c.reader = startReader(c.run.output, c.into, c.first, c.piece, c.between,
                               c.stopped ? c.run.pid : 0);
        ASSERT_GT(c.reader, 0) << std::strerror(errno);
        reaper.pids.push_back(c.reader);
        ::close(c.run.output);  // the reader's alone now
        c.run.output = -1;
    }
    Case& stopped = cases[2];

    // Nothing read; standard error apart, to be read once the run has ended.
    const Child never = start(runIn("never", set, true));
    ASSERT_GT(never.pid, 0);
    reaper.pids.push_back(never.pid);
    const int neverRoom = writerViewOf(never.output);
    ASSERT_GE(neverRoom, 0) << std::strerror(errno);

    // The stopped job once it waits on its full pipe past the first page, and the run nobody
    // reads likewise.
    const auto setUpBy = Clock::now() + 30s;
    const auto waits = [&] {
        return fs::file_size(stopped.into) >= kPage &&
               waitsOnThePipe(stopped.run.pid, stopped.room) &&
               waitsOnThePipe(never.pid, neverRoom);
    };
    bool waiting = false;
    while (!(waiting = waits()) && alive(stopped.run.pid) && alive(never.pid) &&
           Clock::now() < setUpBy)
        sleepFor(2ms);
    ASSERT_TRUE(waiting) << "the runs never waited on a full pipe";
    ::close(stopped.room);
    ASSERT_EQ(::kill(-stopped.run.pid, SIGTSTP), 0) << std::strerror(errno);
    while ((stateOf(stopped.run.pid) != 'T' || stateOf(stopped.reader) != 'T') &&
           Clock::now() < setUpBy)
        sleepFor(1ms);
    EXPECT_EQ(stateOf(stopped.run.pid), 'T') << "the run did not stop";
    EXPECT_EQ(stateOf(stopped.reader), 'T') << "its reader did not stop";
    sleepFor(2500ms);
    ASSERT_EQ(::kill(-stopped.run.pid, SIGCONT), 0) << std::strerror(errno);

    // Full for 2.5 s and more: the run still waits for its reader.
    EXPECT_TRUE(alive(never.pid)) << "a run whose reader is there was given up";
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(never.pid, SIGTERM), 0);
    const auto ended =
        sent + std::chrono::milliseconds(host::runner::detail::kStreamEndingGraceMs) + 3s;
    const int neverStatus = statusBy(never.pid, ended);
    const auto took = Clock::now() - sent;
    EXPECT_EQ(neverStatus, 128 + SIGTERM) << (neverStatus < 0 ? "the run did not end in time" : "");
    // What the pipe took is the clean run's start; the rest of what the run held is named lost.
    ::close(neverRoom);
    const std::string taken = readToEnd(never.output);
    EXPECT_EQ(taken, blocking.output.substr(0, taken.size()));
    const std::string errors = readToEnd(never.errors);
    std::smatch lost;
    const bool named = std::regex_match(
        errors, lost,
        std::regex("orv-run: the reader of standard output took nothing in the 1 s after the "
                   "ending signal: its last ([0-9]+) bytes are not written\n"));
    EXPECT_TRUE(named) << errors;
    if (named) {
        EXPECT_GT(std::stoul(lost[1]), 0u);
        EXPECT_LE(taken.size() + std::stoul(lost[1]), blocking.output.size());
    }
    EXPECT_GE(took, std::chrono::milliseconds(host::runner::detail::kStreamEndingGraceMs))
        << "the end gave the reader its grace";

    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto by = Clock::now() + 60s;
        EXPECT_EQ(statusBy(c.run.pid, by), 0);
        EXPECT_EQ(statusBy(c.reader, by), 0);
        const std::string read = readFile(c.into);
        EXPECT_EQ(read.size(), blocking.output.size());
        EXPECT_TRUE(read == blocking.output)
            << read.substr(read.size() - std::min<std::size_t>(read.size(), 300));
    }
}

}  // namespace
