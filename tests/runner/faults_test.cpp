// The built orv-run and Rudo under faults, each run as a child process: a rerun and the later
// elements of an arrayed run leave every file but the chirp in place (on a full file system too),
// a signal that ends a run takes its temporary files with it, a file-size limit is a failed write
// naming the file and the reason, and a closed output is the runner's own failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "children.h"
#include "runner/internal.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

using namespace orv::test;

// Sets every file's times far into the past, so a file written again shows by its times
// whatever the clock's granularity (an inode number may be reused at once).
void agedFiles(const fs::path& dir)
{
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            EXPECT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), past, 0), 0);
        }
}

constexpr const char* kChirp = "shapelib/jHAXOchirp180.RF";

class Faults : public ChildRunTest {};

// A second run of the default set on the same user directory: the same bytes are left in place,
// so every file but the chirp (removed before the generator makes it again) keeps its inode and
// its times.
TEST_F(Faults, SecondRunLeavesEveryFileButTheChirp)
{
    ASSERT_EQ(runChild(runOf(kDefaultSet)).status, 0);
    agedFiles(user());
    const std::map<std::string, Identity> first = filesIn(user());
    ASSERT_TRUE(first.count(kChirp));
    ASSERT_TRUE(first.count("tablib/orvspen_nv64_f32_lin1"));
    ASSERT_TRUE(first.count("wavelib/decoupling/WURST180tmp"));
    const Ended again = runChild(runOf(kDefaultSet));
    ASSERT_EQ(again.status, 0) << again.output;
    const std::map<std::string, Identity> second = filesIn(user());
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, identity] : first) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(second.count(name));
        if (name == kChirp) {
            EXPECT_NE(second.at(name).modifiedNs, identity.modifiedNs);
        } else {
            EXPECT_EQ(second.at(name), identity);
        }
    }
}

// A rerun on a user directory that holds exactly the run's files, on a file system with no room
// for any of them (a file-size limit below the smallest, 155 bytes; a few bytes, such as a
// process id, still fit): it succeeds without writing one. The chirp is removed before its
// generator runs, which frees the room of the new one: the generator alone is given it back.
TEST_F(Faults, RerunOnAFullFileSystemSucceeds)
{
    ASSERT_EQ(runChild(runOf(kDefaultSet)).status, 0);
    agedFiles(user());
    const std::map<std::string, Identity> first = filesIn(user());
    Launch full = runOf(kDefaultSet);
    full.fileSizeLimit = 64;
    full.env = {toolDirectory("ulimit -S -f \"$(ulimit -H -f)\" || exit 99")};
    const Ended rerun = runChild(full);
    ASSERT_EQ(rerun.status, 0) << rerun.output;
    const std::map<std::string, Identity> second = filesIn(user());
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, identity] : first)
        if (name != kChirp) {
            EXPECT_EQ(second.at(name), identity) << name;
        }
    EXPECT_NE(second.at(kChirp).modifiedNs, first.at(kChirp).modifiedNs);

    // A limit for the generator too (one its message fits under, as that goes to a file): the
    // chirp cannot be made, and the run says so.
    full.env = {};
    full.fileSizeLimit = 4096;
    const Ended refused = runChild(full);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("Rudo: cannot write " + (user() / kChirp).string() +
                                  ": File too large"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(temporaryFiles(user()), std::vector<std::string>{});
}

// The later elements of an arrayed run replace only the chirp: the generator's stand-in lists
// the user directory's files at each element (the chirp is removed by then), and from the second
// element on every list is the same, and the same as after the run.
TEST_F(Faults, LaterElementsReplaceOnlyTheChirp)
{
    const fs::path log = root() / "elements.txt";
    Launch arrayed = runOf(arrayedSet(4));
    arrayed.env = {
        toolDirectory("cd \"$ORV_USERDIR\" && stat -c '%i %y %z %n' shapelib/* "
                      "tablib/* wavelib/decoupling/* >> '" +
                      log.string() + "' && echo >> '" + log.string() + "'")};
    const Ended ended = runChild(arrayed);
    ASSERT_EQ(ended.status, 0) << ended.output;
    std::vector<std::string> lists;
    std::stringstream text(orv::test::readFile(log));
    std::string list;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty()) {
            list += line + "\n";
            continue;
        }
        lists.push_back(list);
        list.clear();
    }
    ASSERT_EQ(lists.size(), 4u);
    EXPECT_EQ(lists[0].find("jHAXOchirp180"), std::string::npos);
    EXPECT_NE(lists[1].find(" tablib/orvspen_nv64_f32_lin1\n"), std::string::npos) << lists[1];
    EXPECT_NE(lists[1].find(" wavelib/decoupling/WURST180tmp\n"), std::string::npos);
    EXPECT_NE(lists[1].find(" shapelib/jHAXOgro.GRD\n"), std::string::npos);
    for (std::size_t k = 2; k < lists.size(); ++k)
        EXPECT_EQ(lists[k], lists[1]) << "element " << k + 1;
    // After the run: the same files, the chirp besides.
    Launch after = {.args = {"/bin/sh", "-c",
                             "cd '" + user().string() +
                                 "' && stat -c '%i %y %z %n' shapelib/* tablib/* "
                                 "wavelib/decoupling/* | grep -v jHAXOchirp180"}};
    EXPECT_EQ(runChild(after).output, lists[1]);
}

// From the second generator run of an arrayed run on, the runner makes no temporary file: the
// later elements find their files in place, and write none of them. The generator's stand-in
// marks each of its runs in a directory watched with the user directory's, so the order of the
// creations shows which element made them.
TEST_F(Faults, LaterElementsMakeNoTemporaryFile)
{
    const fs::path marks = root() / "marks";
    fs::create_directories(marks);
    const std::vector<fs::path> dirs = {user() / "shapelib", user() / "tablib",
                                        user() / "wavelib" / "decoupling", marks};
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const fs::path& d : dirs) ASSERT_GE(::inotify_add_watch(watch, d.c_str(), IN_CREATE), 0);
    Launch arrayed = runOf(arrayedSet(4));
    arrayed.env = {toolDirectory("touch '" + marks.string() + "/run-'$$")};
    arrayed.output = Output::Discarded;
    const Child child = start(arrayed);
    const Ended ended = finish(child);
    ASSERT_EQ(ended.status, 0);
    const std::string own = ".orv-tmp." + std::to_string(child.pid) + ".";
    std::vector<int> madeAfterRun;  // the runner's temporary files made after each generator run
    int made = 0;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n = 0; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            const std::string name = e->len > 0 ? e->name : "";
            if (name.rfind("run-", 0) == 0) {
                madeAfterRun.push_back(0);
            } else if (name.rfind(own, 0) == 0) {
                ++made;
                if (!madeAfterRun.empty()) ++madeAfterRun.back();
            }
        }
    }
    ::close(watch);
    // The first element makes its files before and after its generator runs.
    EXPECT_GT(made, 5);
    EXPECT_EQ(madeAfterRun,
              (std::vector<int>{madeAfterRun.empty() ? 0 : madeAfterRun[0], 0, 0, 0}));
}

// The streams of an arrayed run are written at the end of every element and before the
// generator starts: the generator's stand-in sees in the stream files every element before its
// own, whole, what its own element stated so far, and the command line it was started with last
// in commands.txt.
TEST_F(Faults, TheStreamsAreWrittenByTheElementAndBeforeTheGenerator)
{
    const fs::path out = root() / "out";
    const fs::path seen = root() / "seen";
    fs::create_directories(seen);
    Launch arrayed = runOf(arrayedSet(3));
    arrayed.args.insert(arrayed.args.begin() + 1, {"--out", out.string()});
    // The stand-in numbers its runs, one after the other.
    const std::string count = (seen / "count").string();
    arrayed.env = {
        toolDirectory("n=$(($(cat '" + count + "' 2>/dev/null || echo 0) + 1)) && echo $n > '" +
                      count + "' && cp '" + (out / "statements.txt").string() + "' '" +
                      seen.string() + "/statements-'$n && tail -n 1 '" +
                      (out / "commands.txt").string() + "' > '" + seen.string() + "/command-'$n")};
    const Ended ended = runChild(arrayed);
    ASSERT_EQ(ended.status, 0) << ended.output;
    const std::string statements = readFile(out / "statements.txt");
    const std::vector<std::string> lines = splitLines(statements);
    ASSERT_EQ(lines.size() % 3, 0u);
    const std::size_t perElement = lines.size() / 3;
    EXPECT_EQ(readFile(seen / "count"), "3\n");
    // What an element states before its generator runs: there at the generator's start too.
    const std::size_t first = splitLines(readFile(seen / "statements-1")).size();
    EXPECT_LT(first, perElement);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE("generator run " + std::to_string(k + 1));
        const std::string n = std::to_string(k + 1);
        const std::string before = readFile(seen / ("statements-" + n));
        EXPECT_EQ(splitLines(before).size(), k * perElement + first);
        EXPECT_EQ(statements.compare(0, before.size(), before), 0);
        const std::string command = readFile(seen / ("command-" + n));
        EXPECT_EQ(command.rfind("Rudo jHAXOchirp180.RF ", 0), 0u) << command;
    }
}

// What the streams hold when an ending signal ends the run is written out by the end: a child
// process writes entries to a pipe through the runner's stream writer and is ended by SIGTERM,
// with the entries held (nothing written yet), in a write that blocks on a full pipe, part of it
// written (read from after the signal: what the pipe held and what the writer held follow each
// other, nothing twice), and in one that nobody ever reads (the end does not wait for it beyond
// its grace).
TEST_F(Faults, AnEndingSignalWritesWhatTheStreamsHold)
{
    struct Row {
        const char* what;
        std::size_t entries;  // of 40 bytes
        bool readAfterSignal;
    };
    const Row rows[] = {{"held", 100, true},
                        {"a write that blocks", 5000, true},
                        {"a pipe nobody reads", 5000, false}};
    const auto entry = [](std::size_t k) {
        std::string text = "delay(" + std::to_string(k) + ")";
        return text + std::string(39 - text.size(), ' ');
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string all;
        for (std::size_t k = 0; k < r.entries; ++k) all += entry(k) + "\n";
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const int capacity = ::fcntl(fds[0], F_GETPIPE_SZ);
        ASSERT_GT(capacity, 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            orv::handleRunSignals();
            std::FILE* out = ::fdopen(fds[1], "w");
            {
                host::runner::detail::Writer writer(out, "", "acquisition");
                for (std::size_t k = 0; k < r.entries; ++k)
                    writer.write({host::Stream::Statement, "delay", {}, entry(k)});
                std::raise(SIGTERM);
            }
            ::_exit(99);
        }
        ::close(fds[1]);
        // Until the pipe is full and the writer waits on it.
        const auto waitForAFullPipe = [&fds, capacity] {
            for (int queued = 0, waited = 0; queued < capacity && waited < 10000; waited += 10) {
                ::usleep(10000);
                if (::ioctl(fds[0], FIONREAD, &queued) != 0) return;
            }
            ::usleep(100000);
        };
        std::string got;
        if (r.entries > 100) {
            waitForAFullPipe();
            // A piece taken while the writer waits: its write goes on, takes that room and
            // waits again, part of it written when the signal comes.
            if (r.readAfterSignal) {
                got.resize(8192);
                ASSERT_EQ(::read(fds[0], got.data(), got.size()), 8192);
                waitForAFullPipe();
            }
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
        }
        if (r.readAfterSignal) {
            char buffer[4096];
            for (ssize_t n = 0; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
                got.append(buffer, static_cast<std::size_t>(n));
        }
        int waited = 0;
        ASSERT_EQ(::waitpid(pid, &waited, 0), pid);
        ::close(fds[0]);
        EXPECT_EQ(statusOf(waited), 128 + SIGTERM);
        if (r.entries <= 100) {
            EXPECT_EQ(got, all);
        } else if (r.readAfterSignal) {
            // More than the pipe took before the signal: the writer's bytes came after it.
            EXPECT_GT(got.size(), static_cast<std::size_t>(capacity) + 8192);
            EXPECT_EQ(all.compare(0, got.size(), got), 0);
        }
    }
}

// A signal that ends a run while a temporary file of its own exists: inotify names each
// temporary file the process makes, the process is stopped, and the signal goes only when the
// file is still there; the run ends with 128 + the signal and leaves no temporary file.
// Returns whether a temporary file was caught before the child ended.
bool signalWhileWriting(Launch launch, const std::vector<fs::path>& dirs, int sig, Ended& ended)
{
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    for (const fs::path& d : dirs) EXPECT_GE(::inotify_add_watch(watch, d.c_str(), IN_CREATE), 0);
    launch.output = Output::Discarded;
    const Child child = start(launch);
    const std::string own = ".orv-tmp." + std::to_string(child.pid) + ".";
    bool caught = false;
    int waited = 0;
    while (!caught) {
        pollfd p{watch, POLLIN, 0};
        ::poll(&p, 1, 20);
        alignas(inotify_event) char buffer[16384];
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; n > 0 && at < n && !caught;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->len == 0 || std::string(e->name).rfind(own, 0) != 0) continue;
            ::kill(child.pid, SIGSTOP);
            int stopped = 0;
            if (::waitpid(child.pid, &stopped, WUNTRACED) != child.pid || !WIFSTOPPED(stopped)) {
                waited = stopped;
                ::close(watch);
                ended.status = statusOf(waited);
                return false;
            }
            for (const fs::path& d : dirs)
                if (fs::exists(d / e->name)) caught = true;
            if (caught) ::kill(child.pid, sig);
            ::kill(child.pid, SIGCONT);
        }
        if (!caught && ::waitpid(child.pid, &waited, WNOHANG) == child.pid) {
            ::close(watch);
            ended.status = statusOf(waited);
            return false;
        }
    }
    ::close(watch);
    ended = finish(child);
    return true;
}

TEST_F(Faults, EndingSignalsLeaveNoTemporaryFile)
{
    const std::vector<fs::path> dirs = {user() / "shapelib", user() / "tablib",
                                        user() / "wavelib" / "decoupling"};
    // A chirp of 1,000,000 steps: its temporary file exists while the generator designs it.
    const Launch rudo = {.args = {generator().string(), "big.RF", "-w", "WURST180 4", "-s", "4",
                                  "-p", "50", "-l", "25"},
                         .env = {"ORV_USERDIR=" + user().string()}};
    struct Row {
        const char* what;
        Launch launch;
        int signal;
    };
    const Row rows[] = {
        {"orv-run, SIGTERM", runOf(arrayedSet(40)), SIGTERM},
        {"orv-run, SIGINT", runOf(arrayedSet(40)), SIGINT},
        {"orv-run, SIGHUP", runOf(arrayedSet(40)), SIGHUP},
        {"Rudo, SIGTERM", rudo, SIGTERM},
        {"Rudo, SIGINT", rudo, SIGINT},
        {"Rudo, SIGHUP", rudo, SIGHUP},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each try starts from an empty user directory, so every file is new.
        bool caught = false;
        Ended ended;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            for (const fs::path& d : dirs)
                for (const auto& e : fs::directory_iterator(d))
                    if (e.path().filename() != "WURST180") fs::remove(e.path());
            caught = signalWhileWriting(r.launch, dirs, r.signal, ended);
        }
        ASSERT_TRUE(caught) << "no temporary file was caught in 5 runs";
        EXPECT_EQ(ended.status, 128 + r.signal);
        EXPECT_EQ(temporaryFiles(user()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(user() / "shapelib" / "big.RF"));
    }
}

// A generator that a signal of its own ends (a kill, a hard CPU-time limit's SIGKILL, a soft
// one's SIGXCPU) while a temporary file of its own is there: the run fails naming the generator
// and how it ended, and the temporary file is gone before the failure is reported.
TEST_F(Faults, AGeneratorEndedByASignalOfItsOwnLeavesNoTemporaryFile)
{
    const std::string temporary = ": > \"$ORV_USERDIR/shapelib/.orv-tmp.$$.1\"\n";
    const std::string busy = "\nwhile :; do :; done";
    struct Row {
        const char* what;
        std::string script;
        int signal;
    };
    const Row rows[] = {
        {"kill -KILL of itself", temporary + "kill -KILL $$", SIGKILL},
        {"ulimit -t 1", "ulimit -t 1\n" + temporary + busy, SIGKILL},
        {"ulimit -St 1", "ulimit -S -t 1\n" + temporary + busy, SIGXCPU},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Launch l = runOf(kDefaultSet);
        l.env = {toolDirectory(r.script)};
        const Ended ended = runChild(l);
        EXPECT_EQ(ended.status, 1) << ended.output;
        const std::string failed = "Chirp generator Rudo failed (exit status " +
                                   std::to_string(128 + r.signal) + "): ended by signal " +
                                   std::to_string(r.signal) + "\n";
        EXPECT_NE(ended.output.find(failed), std::string::npos) << ended.output;
        EXPECT_EQ(temporaryFiles(user()), std::vector<std::string>{});
    }
}

// The generator's output is kept without a file system: on a full one (a file-size limit below
// its message, and a TMPDIR that does not exist) a failing generator's reason is still whole. The
// template lacks its pwbw line; a first run writes every file the rerun then leaves in place.
TEST_F(Faults, AFullFileSystemKeepsTheGeneratorsReason)
{
    const fs::path wurst = user() / "wavelib" / "decoupling" / "WURST180";
    std::string text = readFile(wurst);
    const std::size_t line = text.find("pwbw");
    ASSERT_NE(line, std::string::npos);
    text.erase(line, text.find('\n', line) + 1 - line);
    writeFile(wurst, text);
    const std::string reason = "Chirp generator Rudo failed (exit status 1): Rudo: the template " +
                               (user() / "wavelib" / "decoupling" / "WURST180tmp").string() +
                               " has no pwbw key\n";
    const Ended first = runChild(runOf(kDefaultSet));
    ASSERT_EQ(first.status, 1) << first.output;
    ASSERT_NE(first.output.find(reason), std::string::npos) << first.output;
    Launch full = runOf(kDefaultSet);
    full.fileSizeLimit = 64;
    full.env = {"TMPDIR=" + (root() / "none").string()};
    const Ended rerun = runChild(full);
    EXPECT_EQ(rerun.status, 1) << rerun.output;
    EXPECT_NE(rerun.output.find(reason), std::string::npos) << rerun.output;
}

// A run ended by a signal while its generator runs ends the generator with it: nothing the
// tool writes lands after the run (and after its lock on the user directory is gone).
TEST_F(Faults, AnEndingSignalEndsTheGeneratorToo)
{
    const fs::path ready = root() / "ready";
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    // The stand-in generator names its process id, then waits as a long design would.
    Launch l = runOf(kDefaultSet);
    l.env = {toolDirectory("echo $$ > '" + ready.string() + "'\nexec sleep 60")};
    l.output = Output::Discarded;
    const Child child = start(l);
    std::string missing;
    const std::vector<pid_t> named = readyPids(ready, child.pid, kToolStartLimit, missing);
    ASSERT_EQ(missing, "");
    ASSERT_FALSE(named.empty());
    const pid_t tool = named.front();
    ASSERT_GT(tool, 0);
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(finish(child).status, 128 + SIGTERM);
    const bool alive = ::kill(tool, 0) == 0;
    EXPECT_FALSE(alive) << "the generator outlived the run";
    if (alive) ::kill(tool, SIGKILL);
    EXPECT_EQ(temporaryFiles(user()), std::vector<std::string>{});
}

// Under a file-size limit a write fails with "File too large": the run ends naming the file,
// whether the runner wrote it or the generator, and no temporary file is left.
TEST_F(Faults, FileSizeLimitIsAFailedWriteNamingTheFile)
{
    struct Row {
        const char* what;
        rlim_t blocks;  // of 1024 bytes, as the shell's ulimit -f gives them
        std::string named;
    };
    const Row rows[] = {
        {"the runner's readout shape (52,489 bytes)", 39,
         "Gradient shape file \"" + (user() / "shapelib" / "jHAXOgro.GRD").string() +
             "\" could not be written: File too large"},
        {"the generator's chirp (116,868 bytes)", 100,
         "Rudo: cannot write " + (user() / kChirp).string() + ": File too large"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Launch limited = runOf(kDefaultSet);
        limited.fileSizeLimit = r.blocks * 1024;
        const Ended ended = runChild(limited);
        EXPECT_EQ(ended.status, 1) << ended.output;
        EXPECT_NE(ended.output.find(r.named), std::string::npos) << ended.output;
        EXPECT_EQ(temporaryFiles(user()), std::vector<std::string>{});
    }
}

// orv-run default.par | head: the closed output is a failed write of the runner, with its
// status and message, not an end by SIGPIPE.
TEST_F(Faults, ClosedOutputEndsWithTheRunnersStatus)
{
    Launch closed = runOf(kDefaultSet);
    closed.output = Output::Closed;
    const Ended ended = runChild(closed);
    EXPECT_EQ(ended.status, 4) << ended.output;
    EXPECT_NE(ended.output.find("could not be written"), std::string::npos) << ended.output;
}

}  // namespace
