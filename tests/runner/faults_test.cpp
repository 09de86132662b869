// The built orv-run and Rudo under faults, each run as a child process: a rerun and the later
// elements of an arrayed run leave every file but the chirp in place (on a full file system too),
// a signal that ends a run takes its temporary files with it, a file-size limit is a failed write
// naming the file and the reason, and a closed output is the runner's own failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path binDir()
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    return bin && *bin ? fs::path(bin) : fs::path(ORV_BINARY_DIR);
}
fs::path runner()
{
    return binDir() / "runner" / "orv-run";
}
fs::path generator()
{
    return binDir() / "generator" / "Rudo";
}
const fs::path kDefaultSet = fs::path(ORV_SHARE_DIR) / "params" / "default.par";

// Where a child's standard output and error go.
enum class Output {
    Captured,   // both into one pipe, read until the child ends
    Discarded,  // /dev/null
    Closed,     // output into a pipe whose reading end is closed at once; error captured
};

struct Launch {
    std::vector<std::string> args = {};    // the program first
    std::vector<std::string> env = {};     // added to the environment, before what it holds
    rlim_t fileSizeLimit = RLIM_INFINITY;  // the soft limit, in bytes
    Output output = Output::Captured;
};

struct Child {
    pid_t pid = -1;
    int output = -1;  // the reading end of what is captured
};

struct Ended {
    int status = -1;  // the exit status, 128 + the signal for a child a signal ended
    std::string output;
};

// Starts the child: only async-signal-safe calls between the fork and the exec.
Child start(const Launch& l)
{
    std::vector<std::string> args = l.args, env = l.env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int captured[2] = {-1, -1}, closed[2] = {-1, -1};
    if (l.output != Output::Discarded && ::pipe2(captured, O_CLOEXEC) != 0) return {};
    if (l.output == Output::Closed) {
        if (::pipe2(closed, O_CLOEXEC) != 0) return {};
        ::close(closed[0]);
    }
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int err = l.output == Output::Discarded ? devnull : captured[1];
    const int out = l.output == Output::Closed ? closed[1] : err;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = l.fileSizeLimit;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(devnull, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(122);
    }
    for (const int fd : {devnull, captured[1], closed[1]})
        if (fd >= 0) ::close(fd);
    return {.pid = pid, .output = captured[0]};
}

int statusOf(int waited)
{
    return WIFEXITED(waited)     ? WEXITSTATUS(waited)
           : WIFSIGNALED(waited) ? 128 + WTERMSIG(waited)
                                 : -1;
}

Ended finish(const Child& c)
{
    Ended e;
    if (c.output >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(c.output, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            e.output.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(c.output);
    }
    int waited = 0;
    while (::waitpid(c.pid, &waited, 0) < 0 && errno == EINTR) {}
    e.status = statusOf(waited);
    return e;
}

Ended runChild(const Launch& l)
{
    return finish(start(l));
}

// What a file is on disk: a file left in place keeps all of it.
struct Identity {
    ino_t inode = 0;
    long long modifiedNs = 0, changedNs = 0;
    bool operator==(const Identity&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Identity& i)
{
    return os << "inode " << i.inode << ", mtime " << i.modifiedNs << ", ctime " << i.changedNs;
}

// The regular files the run's directories hold (by path relative to `dir`), each with its
// identity; the temporary ones show here too.
std::map<std::string, Identity> filesIn(const fs::path& dir)
{
    std::map<std::string, Identity> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The run's lock takes each run's process id: it is no file the run makes.
        if (e.path().filename() == ".orv-lock") continue;
        files[fs::relative(e.path(), dir).string()] = {
            st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    }
    return files;
}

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

std::vector<std::string> temporaryFiles(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& [name, identity] : filesIn(dir))
        if (name.find(".orv-tmp.") != std::string::npos) found.push_back(name);
    return found;
}

constexpr const char* kChirp = "shapelib/jHAXOchirp180.RF";

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(runner()) || !fs::exists(generator()))
            GTEST_SKIP() << "orv-run and Rudo are not built";
        dirs_ = std::make_unique<orv::test::TempDirs>();
        fs::copy(fs::path(ORV_SHARE_DIR) / "user", user(), fs::copy_options::recursive);
        fs::copy(fs::path(ORV_SHARE_DIR) / "system", system(), fs::copy_options::recursive);
    }
    fs::path root() const { return dirs_->root(); }
    fs::path user() const { return root() / "U"; }
    fs::path system() const { return root() / "S"; }

    // orv-run on `set` with the copied directories and the streams on standard output.
    Launch runOf(const fs::path& set) const
    {
        return {.args = {runner().string(), "--userdir", user().string(), "--systemdir",
                         system().string(), set.string()}};
    }

    // The default set arrayed over `elements` repetition times (above the minimum): every
    // element the same files.
    fs::path arrayedSet(int elements) const
    {
        const fs::path set = root() / "arrayed.par";
        std::ifstream in(kDefaultSet);
        std::ofstream out(set);
        for (std::string line; std::getline(in, line);) {
            const std::string name = line.substr(0, line.find_first_of(" \t"));
            if (name != "array" && name != "tr" && name != "mintr") out << line << '\n';
        }
        out << "mintr \"n\"\narray \"tr\"\ntr";
        for (int i = 0; i < elements; ++i) out << ' ' << 0.1 + 1e-4 * i;
        out << '\n';
        return set;
    }

    // A tool directory whose Rudo is a shell script: `before` (shell lines), then the built
    // generator with the arguments it was given.
    std::string toolDirectory(const std::string& before) const
    {
        const fs::path dir = root() / "tools";
        fs::create_directories(dir);
        orv::test::writeFile(dir / "Rudo", "#!/bin/sh\n" + before + "\nexec '" +
                                               generator().string() + "' \"$@\"\n");
        fs::permissions(dir / "Rudo", fs::perms::owner_all);
        return "ORV_TOOLDIR=" + dir.string();
    }

    std::unique_ptr<orv::test::TempDirs> dirs_;
};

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
    std::string pid;
    {
        std::ifstream in(ready);  // opens once the tool writes
        in >> pid;
    }
    ASSERT_FALSE(pid.empty());
    const pid_t tool = std::stoi(pid);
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
