// The built orv-run and Rudo run as child processes, started the ways programs are started in
// practice (standard descriptors closed, signals ignored, limits set), and a fixture with a copy of
// the bundled user and system directories for them.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "processes.h"
#include "support.h"

extern char** environ;

namespace orv::test {

inline std::filesystem::path binDir()
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    return bin && *bin ? std::filesystem::path(bin) : std::filesystem::path(ORV_BINARY_DIR);
}
inline std::filesystem::path runner()
{
    return binDir() / "runner" / "orv-run";
}
inline std::filesystem::path generator()
{
    return binDir() / "generator" / "Rudo";
}
inline const std::filesystem::path kDefaultSet =
    std::filesystem::path(ORV_SHARE_DIR) / "params" / "default.par";

// Where a child's standard output and error go.
enum class Output {
    Captured,   // both into one pipe, read until the child ends
    Discarded,  // /dev/null
    Closed,     // output into a pipe whose reading end is closed at once; error captured
    Split,      // output into one pipe (Child::output), error into another (Child::errors)
};

struct Launch {
    std::vector<std::string> args = {};    // the program first
    std::vector<std::string> env = {};     // added to the environment, before what it holds
    rlim_t fileSizeLimit = RLIM_INFINITY;  // the soft limit, in bytes
    Output output = Output::Captured;
    std::vector<int> closed = {};   // standard descriptors closed before the exec
    std::vector<int> ignored = {};  // signals ignored at the exec (nohup, a job runner)
    rlim_t stackLimit = 0;          // the stack's limit in bytes (soft and hard); 0: as it is
    bool ownGroup = false;          // in a process group of its own (a job runner's job)
    // The output's pipe non-blocking (O_NONBLOCK on its writing end, which the child's standard
    // output shares), as a job runner or terminal that shares the pipe may leave it.
    bool nonBlocking = false;
    // The capacity of the output's pipe (F_SETPIPE_SZ), in bytes; 0: as the system makes it.
    int pipeCapacity = 0;
};

struct Child {
    pid_t pid = -1;
    int output = -1;  // the reading end of what is captured
    int errors = -1;  // with Output::Split: the reading end of the standard error
};

struct Ended {
    int status = -1;  // the exit status, 128 + the signal for a child a signal ended
    std::string output;
    std::string errors;  // with Output::Split
};

// Starts the child: only async-signal-safe calls between the fork and the exec.
inline Child start(const Launch& l)
{
    std::vector<std::string> args = l.args, env = l.env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int captured[2] = {-1, -1}, closed[2] = {-1, -1}, errors[2] = {-1, -1};
    if (l.output != Output::Discarded && ::pipe2(captured, O_CLOEXEC) != 0) return {};
    if (l.pipeCapacity > 0 && ::fcntl(captured[0], F_SETPIPE_SZ, l.pipeCapacity) != l.pipeCapacity)
        return {};
    if (l.output == Output::Closed) {
        if (::pipe2(closed, O_CLOEXEC) != 0) return {};
        ::close(closed[0]);
    }
    if (l.output == Output::Split && ::pipe2(errors, O_CLOEXEC) != 0) return {};
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int err = l.output == Output::Discarded ? devnull
                    : l.output == Output::Split   ? errors[1]
                                                  : captured[1];
    const int out = l.output == Output::Closed  ? closed[1]
                    : l.output == Output::Split ? captured[1]
                                                : err;
    if (l.nonBlocking && ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK) != 0) return {};
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = l.fileSizeLimit;
    const rlimit stack{l.stackLimit, l.stackLimit};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(devnull, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(121);
        if (l.stackLimit != 0 && ::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(123);
        for (const int s : l.ignored)
            if (::signal(s, SIG_IGN) == SIG_ERR) ::_exit(124);
        for (const int fd : l.closed) ::close(fd);
        if (l.ownGroup && ::setpgid(0, 0) != 0) ::_exit(125);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(122);
    }
    for (const int fd : {devnull, captured[1], closed[1], errors[1]})
        if (fd >= 0) ::close(fd);
    return {.pid = pid, .output = captured[0], .errors = errors[0]};
}

// Reads what `fd` holds until its end, and closes it.
inline std::string readToEnd(int fd)
{
    std::string read;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        read.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return read;
}

inline int statusOf(int waited)
{
    return WIFEXITED(waited)     ? WEXITSTATUS(waited)
           : WIFSIGNALED(waited) ? 128 + WTERMSIG(waited)
                                 : -1;
}

inline Ended finish(const Child& c)
{
    Ended e;
    if (c.output >= 0) e.output = readToEnd(c.output);
    if (c.errors >= 0) e.errors = readToEnd(c.errors);
    int waited = 0;
    while (::waitpid(c.pid, &waited, 0) < 0 && errno == EINTR) {}
    e.status = statusOf(waited);
    return e;
}

inline Ended runChild(const Launch& l)
{
    return finish(start(l));
}

// How long a test waits for the tool a run starts to name itself: far beyond a loaded
// machine's start of a run, and still a failure within seconds.
inline constexpr std::chrono::milliseconds kToolStartLimit{10000};

// The process ids a tool of the run `runner` names in a line into the FIFO `ready`, read
// without ever blocking on the FIFO: a run that ends first, or no line within `limit`, gives none
// with `missing` saying what did not happen (the runner then killed if it still runs, and waited
// for), so that a test whose tool never starts fails at once instead of hanging.
inline std::vector<pid_t> readyPids(const std::filesystem::path& ready, pid_t runner,
                                    std::chrono::milliseconds limit, std::string& missing)
{
    missing.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int fd = ::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        missing = "cannot open '" + ready.string() + "': " + std::strerror(errno);
        return {};
    }
    std::string line;
    while (line.empty() || line.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char piece[256];
            const ssize_t n = ::read(fd, piece, sizeof piece);
            if (n > 0) {
                line.append(piece, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                missing = "the tool closed '" + ready.string() + "' without naming its process";
                break;
            }
        }
        if (!alive(runner)) {
            int waited = 0;
            while (::waitpid(runner, &waited, 0) < 0 && errno == EINTR) {}
            missing = "the run ended (status " + std::to_string(statusOf(waited)) +
                      ") before a tool it starts named its process in '" + ready.string() + "'";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            missing = "no tool of the run named its process in '" + ready.string() + "' within " +
                      std::to_string(limit.count()) + " ms";
            ::kill(runner, SIGKILL);
            int waited = 0;
            while (::waitpid(runner, &waited, 0) < 0 && errno == EINTR) {}
            break;
        }
    }
    ::close(fd);
    std::vector<pid_t> pids;
    std::istringstream named(missing.empty() ? line : "");
    for (long pid = 0; named >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

// What a file is on disk: a file left in place keeps all of it.
struct Identity {
    ino_t inode = 0;
    long long modifiedNs = 0, changedNs = 0;
    bool operator==(const Identity&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Identity& i)
{
    return os << "inode " << i.inode << ", mtime " << i.modifiedNs << ", ctime " << i.changedNs;
}

// The regular files the run's directories hold (by path relative to `dir`), each with its
// identity; the temporary ones show here too.
inline std::map<std::string, Identity> filesIn(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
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

inline std::vector<std::string> temporaryFiles(const std::filesystem::path& dir)
{
    std::vector<std::string> found;
    for (const auto& [name, identity] : filesIn(dir))
        if (name.find(".orv-tmp.") != std::string::npos) found.push_back(name);
    return found;
}

// A copy of the bundled user and system directories in a directory of the test's own.
class ChildRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        if (!fs::exists(runner()) || !fs::exists(generator()))
            GTEST_SKIP() << "orv-run and Rudo are not built";
        dirs_ = std::make_unique<TempDirs>();
        fs::copy(fs::path(ORV_SHARE_DIR) / "user", user(), fs::copy_options::recursive);
        fs::copy(fs::path(ORV_SHARE_DIR) / "system", system(), fs::copy_options::recursive);
    }
    std::filesystem::path root() const { return dirs_->root(); }
    std::filesystem::path user() const { return root() / "U"; }
    std::filesystem::path system() const { return root() / "S"; }

    // orv-run on `set` with the copied directories and the streams on standard output.
    Launch runOf(const std::filesystem::path& set) const
    {
        return {.args = {runner().string(), "--userdir", user().string(), "--systemdir",
                         system().string(), set.string()}};
    }

    // The default set arrayed over `elements` repetition times (above the minimum): every
    // element the same files.
    std::filesystem::path arrayedSet(int elements) const
    {
        const std::filesystem::path set = root() / "arrayed.par";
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
        namespace fs = std::filesystem;
        const fs::path dir = root() / "tools";
        fs::create_directories(dir);
        writeFile(dir / "Rudo",
                  "#!/bin/sh\n" + before + "\nexec '" + generator().string() + "' \"$@\"\n");
        fs::permissions(dir / "Rudo", fs::perms::owner_all);
        return "ORV_TOOLDIR=" + dir.string();
    }

    std::unique_ptr<TempDirs> dirs_;
};

}  // namespace orv::test
