// The host's tools (the external shape generator): run without a shell, watched so that nothing
// of a tool outlives the process that runs it (the caller), and ended with it.
//
// The rules every function here keeps (host/README.md says them for the user):
// - The tool's child is started with vfork: until its execve it shares the caller's memory,
//   which it only reads (its errno aside, which the caller keeps, and the group it leaves the
//   watcher), and makes async-signal-safe calls only, while the caller waits. Everything it needs
//   is made before (ToolStart), and every signal is held in the caller around the vfork, so that
//   no handler of the caller's runs in it before it has put them back to their default.
// - The group: the child makes a process group of its own (its id is the tool's pid), asks the
//   kernel for SIGKILL at its parent's death and then checks that its parent is still the caller,
//   so the tool never outlives the caller, by whatever signal the caller ended. What the tool
//   starts lives in that group (unless it leaves it: setsid, setpgid), and the watcher kills it
//   with the caller.
// - The watcher: one per process, started (forked) at its first tool; a process forked from the
//   caller starts its own. A child of the caller in a process group of its own (a signal to the
//   caller's group does not reach it), holding every signal but SIGKILL, with nothing open but its
//   end of the watch socket, whose other end only the caller holds (close-on-exec; the tool's
//   child closes it before the execve). Nothing is written on the socket: the watcher sleeps in a
//   read of it until the caller's end is closed, which is when the caller ends in whatever way,
//   then kills the group left in the memory it shares with the caller (WatchedGroup) and exits.
//   The tool's child writes its group there before it runs the tool (a caller killed before that
//   leaves the child alone, and the kernel kills it before it has run anything); the caller
//   clears it once it has killed that group. So a tool's start and end wake the watcher never.
//   One whose end of the socket is found closed is replaced; one that dies between that look and
//   the child's (the child then runs nothing) is replaced once, and the tool started again,
//   before the run fails.
// - The reaping order: an ended tool is waited for without being reaped (WNOWAIT), so that its
//   pid, the group's id, is no other process's while the group is killed and the watcher lets it
//   go; only then is the tool reaped.
// - The ending-signal handler ends the running tool (endRunningTool) with the calls of a tool's
//   own end: what it reaches is async-signal-safe and touches static memory only.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/internal.h"

extern char** environ;

namespace host {

using detail::format;

void (*detail::watcherReadyHook)(int watcher) = nullptr;

// The kernel's list of the signals with a handler, "SigCgt:" of /proc/self/status: one read of a
// short text, where asking each signal would be 64 system calls a tool run.
bool detail::caughtSignals(std::uint64_t& caught)
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    std::size_t size = 0;
    while (size < sizeof text) {
        const ssize_t n = ::read(fd, text + size, sizeof text - size);
        if (n > 0)
            size += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    constexpr std::string_view kKey = "\nSigCgt:\t";
    const std::string_view status(text, size);
    const std::size_t at = status.find(kKey);
    if (at == std::string_view::npos) return false;
    const char* first = text + at + kKey.size();
    const char* last = text + size;
    const auto [end, error] = std::from_chars(first, last, caught, 16);
    return error == std::errc() && end - first == 16 && end < last && *end == '\n';
}

namespace {

// What a tool printed is kept up to this many bytes (a message, not a data channel).
constexpr std::size_t kMaxToolOutput = 4096;
constexpr std::string_view kUserdirVariable = "ORV_USERDIR=";

// The caller's environment with the user directory the tools write into (`userdirEntry`, which
// must live as long as the vector): pointers into the environment, nothing copied.
std::vector<char*> toolEnvironment(std::string& userdirEntry)
{
    userdirEntry = std::string(kUserdirVariable) + userdir;
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kUserdirVariable.data(), kUserdirVariable.size()) != 0)
            env.push_back(*e);
    env.push_back(userdirEntry.data());
    env.push_back(nullptr);
    return env;
}

// The argument vector as execve takes it: pointers into `args`, which must outlive it (execve
// writes through none of them).
std::vector<char*> pointers(const std::vector<std::string>& args)
{
    std::vector<char*> out;
    out.reserve(args.size() + 1);
    for (const std::string& t : args) out.push_back(const_cast<char*>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

// Lock-free, so that a signal handler may read them.
std::atomic<int> g_runningTool{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The directory the running tool writes into (the user directory's shapelib/), for the handler
// that removes what a killed tool left: static memory, filled before the tool starts.
char g_toolWrites[4096];

// The signals the tool's child puts back to their default, into `out`; their count. SIGPIPE and
// SIGXFSZ, which the run ignores, and every signal the caller handles. Another ignored signal was
// ignored at the caller's start (nohup, a background job) and stays ignored.
int signalsToDefault(int (&out)[NSIG])
{
    int count = 0;
    out[count++] = SIGPIPE;
    out[count++] = SIGXFSZ;
    std::uint64_t caught = 0;
    const bool listed = detail::caughtSignals(caught);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGPIPE || signal == SIGXFSZ) continue;
        if (listed) {
            if (signal <= 64 && (caught >> (signal - 1) & 1) != 0) out[count++] = signal;
            continue;
        }
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) != 0 ||
            (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN))
            out[count++] = signal;
    }
    return count;
}

// A parent that leaves SIGCHLD ignored (inherited across exec) has the kernel reap the tool
// itself, and the wait for it fails: the wait needs the default.
void defaultChildSignal()
{
    struct sigaction now {};
    if (::sigaction(SIGCHLD, nullptr, &now) != 0) return;
    const bool reapedByKernel = (now.sa_flags & SA_NOCLDWAIT) != 0 ||
                                ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN);
    if (!reapedByKernel) return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGCHLD, &dfl, nullptr);
}

// The descriptors of one start of the tool, each close-on-exec and above the standard ones (a
// program started with one of them closed gets it back for the next descriptor it makes), so that
// the child moves what it needs onto 0 to 3 without one taking another's place. Closed when the
// start is over.
struct RunDescriptors {
    int input = -1;             // /dev/null: the tool's standard input
    int output[2] = {-1, -1};   // the pipe the tool's standard output and error go into
    int failure[2] = {-1, -1};  // the child's errno when it could not run the tool
    int ended = -1;             // a descriptor of the tool's process (pidfd), -1 when none
    RunDescriptors() = default;
    RunDescriptors(const RunDescriptors&) = delete;
    RunDescriptors& operator=(const RunDescriptors&) = delete;
    ~RunDescriptors()
    {
        for (int* fd : {&input, &output[0], &output[1], &failure[0], &failure[1], &ended})
            close(*fd);
    }
    static void close(int& fd)
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// The descriptor moved above 2 when it is a standard one; -1 with errno when it cannot be.
int aboveStandard(int fd)
{
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

bool makePipe(int (&ends)[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    for (int& fd : ends) fd = aboveStandard(fd);
    return ends[0] >= 0 && ends[1] >= 0;
}

// A connected pair of sockets: the watch socket. Nothing is ever written on it; its end is what
// the watcher waits for.
bool makeSocketPair(int (&ends)[2])
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    for (int& fd : ends) fd = aboveStandard(fd);
    return ends[0] >= 0 && ends[1] >= 0;
}

// ---- async-signal-safe: used by the children and the ending-signal handler ----

// Whether the other end of the socket `fd` is closed (or the socket failed), looked at without
// waiting and without waking the peer.
bool peerGone(int fd) noexcept
{
    pollfd p{fd, 0, 0};
    for (;;) {
        const int n = ::poll(&p, 1, 0);
        if (n >= 0) return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (errno != EINTR) return true;
    }
}

// Closes every descriptor from `first` on (`maxFd`, found before the fork, bounds the loop of a
// kernel without close_range).
void closeFrom(int first, int maxFd)
{
    if (::close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
    for (int fd = first; fd < maxFd; ++fd) ::close(fd);
}

// ---- the watcher ----

// The group the watcher kills when the caller ends: memory the caller and the watcher share
// (mapped before the watcher's fork), written by the tool's child before it runs the tool and
// cleared by the caller once it has killed the group, read by the watcher only when the caller
// has ended. Nothing wakes the watcher before: a tool's start costs it no switch.
struct WatchedGroup {
    std::atomic<pid_t> group{0};  // 0 when none
};
static_assert(std::atomic<pid_t>::is_always_lock_free);

pid_t g_watcher = 0;       // 0 when there is none
pid_t g_watcherOwner = 0;  // the process that started it: a process forked from that one has none
std::atomic<int> g_watchSocket{-1};             // the caller's end
std::atomic<WatchedGroup*> g_watched{nullptr};  // read by the ending-signal handler

// The watcher's life, in the forked child: it waits for the end of the watch socket (descriptor
// 0), which is the caller's end, then kills the group it was left.
[[noreturn]] void watchGroups(int socket, int maxFd, const WatchedGroup& watched) noexcept
{
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::setpgid(0, 0);
    if (::dup2(socket, 0) < 0) ::_exit(1);
    closeFrom(1, maxFd);
    char byte = 0;
    for (ssize_t n = 0; (n = ::read(0, &byte, 1)) != 0;)
        if (n < 0 && errno != EINTR) break;
    const pid_t group = watched.group.load(std::memory_order_acquire);
    if (group > 0) ::kill(-group, SIGKILL);
    ::_exit(0);
}

// Starts the process's watcher, with its shared memory: false with the reason in `why`.
bool startWatcher(const std::string& path, int maxFd, std::string& why)
{
    int ends[2] = {-1, -1};
    pid_t pid = -1;
    void* shared = ::mmap(nullptr, sizeof(WatchedGroup), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* watched = shared == MAP_FAILED ? nullptr : new (shared) WatchedGroup;
    if (watched && makeSocketPair(ends) && (pid = ::fork()) == 0)
        watchGroups(ends[1], maxFd, *watched);
    const int error = errno;
    if (ends[1] >= 0) ::close(ends[1]);
    if (pid < 0) {
        if (ends[0] >= 0) ::close(ends[0]);
        if (watched) ::munmap(shared, sizeof(WatchedGroup));
        why = format("cannot start a watcher for %s: %s", printable(path).c_str(),
                     std::strerror(error));
        return false;
    }
    ::setpgid(pid, pid);  // both sides, so that it leaves the caller's group at once
    g_watcher = pid;
    g_watcherOwner = ::getpid();
    g_watchSocket.store(ends[0]);
    g_watched.store(watched);
    return true;
}

// The watcher, ready to watch a group: this process's own while its end of the socket is open
// (unless `replace`), else a new one; false with the reason in `why`. The one it had is killed
// when it still runs (it is this process's child, not reaped, so its pid is no other's) and
// reaped; one of the process this one was forked from is left to that process, and the memory
// shared with it let go in this one.
bool watcherReady(const std::string& path, int maxFd, bool replace, std::string& why)
{
    const bool own = g_watcher > 0 && g_watcherOwner == ::getpid();
    if (own && !replace && !peerGone(g_watchSocket.load())) return true;
    if (own && ::waitpid(g_watcher, nullptr, WNOHANG) == 0) {
        ::kill(g_watcher, SIGKILL);
        while (::waitpid(g_watcher, nullptr, 0) < 0 && errno == EINTR) {}
    }
    const int fd = g_watchSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
    if (WatchedGroup* old = g_watched.exchange(nullptr)) ::munmap(old, sizeof(WatchedGroup));
    g_watcher = 0;
    return startWatcher(path, maxFd, why);
}

// ---- the tool's child ----

// What the tool's child needs, all made before it starts (it only reads the caller's memory, the
// watched group aside).
struct ToolStart {
    const char* path;
    char* const* argv;
    char* const* envp;
    pid_t caller;  // the process that runs the tool
    sigset_t mask;
    int defaults[NSIG];  // signals put back to their default
    int defaultCount;
    int input, output, failure;
    int watch;  // the caller's end of the watch socket
    WatchedGroup* watched;
    int maxFd;
};

// The tool's child: its group, its parent's death, the group left to the watcher (which must still
// be there to take it), then the signals at their default, the caller's mask, /dev/null and the
// output pipe as its standard streams and no other descriptor, and the tool. Its errno goes into
// the failure pipe when it cannot (negated when the watcher is gone). The child holds the
// caller's end of the watch socket until its close_range, after the group is written: a watcher
// that the caller's end wakes reads the group the child left.
[[noreturn]] void startTool(const ToolStart& s) noexcept
{
    int failure = s.failure, error = 0;
    const pid_t group = ::getpid();
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        error = errno;
    } else if (::getppid() != s.caller) {
        ::_exit(127);
    } else if (s.watched->group.store(group, std::memory_order_release), peerGone(s.watch)) {
        error = -EPIPE;
    } else {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        for (int k = 0; k < s.defaultCount; ++k) ::sigaction(s.defaults[k], &dfl, nullptr);
        ::sigprocmask(SIG_SETMASK, &s.mask, nullptr);
        if (::dup2(s.input, 0) < 0 || ::dup2(s.output, 1) < 0 || ::dup2(s.output, 2) < 0 ||
            (failure != 3 && (failure = ::dup3(s.failure, 3, O_CLOEXEC)) < 0)) {
            failure = s.failure;
            error = errno;
        } else {
            closeFrom(4, s.maxFd);
            ::execve(s.path, s.argv, s.envp);
            error = errno;
        }
    }
    while (::write(failure, &error, sizeof error) < 0 && errno == EINTR) {}
    ::_exit(127);
}

// Starts the tool's child with vfork, which copies nothing of this process (a fork copies its
// page tables and makes the caller's next writes faults: about half a millisecond of every array
// element): its pid, once the child runs the tool or has ended, or -1 with the reason in `why`.
pid_t startChild(const ToolStart& s, std::string& why)
{
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const int saved = errno;
    const pid_t tool = ::vfork();
    if (tool == 0) startTool(s);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (tool < 0) {
        why = format("cannot start %s: %s", printable(s.path).c_str(), std::strerror(error));
        return -1;
    }
    errno = saved;
    return tool;
}

// ---- the tool's end: async-signal-safe ----

// 1 when the tool has ended, 0 while it runs, -1 with errno when it cannot be waited for. It is
// not reaped.
int endedNow(pid_t tool) noexcept
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(tool), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == EINTR ? 0 : -1;
    return info.si_pid == tool ? 1 : 0;
}

// Once the tool has ended: its group killed, let go by the watcher, and the tool reaped. The
// tool's wait status, or -1 with errno.
int endGroup(pid_t tool) noexcept
{
    ::kill(-tool, SIGKILL);
    if (WatchedGroup* watched = g_watched.load()) {
        pid_t expected = tool;
        watched->group.compare_exchange_strong(expected, 0, std::memory_order_release);
    }
    for (int status = 0;;) {
        if (::waitpid(tool, &status, 0) == tool) return status;
        if (errno != EINTR) return -1;
    }
}

long millisecondsSince(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Whether the tool ended (it is not reaped) within `ms` milliseconds.
bool endedWithin(pid_t tool, long ms)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (endedNow(tool) != 0) return true;
        if (millisecondsSince(start) >= ms) return false;
        const timespec nap = {0, 10 * 1000 * 1000};
        ::nanosleep(&nap, nullptr);
    }
}

// Writes ".orv-tmp.<pid>." into `out` (room for it is checked by the caller); its length.
std::size_t temporaryPrefixOf(pid_t pid, char* out)
{
    std::size_t n = 0;
    for (const char* p = kTemporaryPrefix; *p; ++p) out[n++] = *p;
    char digits[24];
    std::size_t d = 0;
    for (unsigned long v = static_cast<unsigned long>(pid); d == 0 || v > 0; v /= 10)
        digits[d++] = static_cast<char>('0' + v % 10);
    while (d > 0) out[n++] = digits[--d];
    out[n++] = '.';
    return n;
}

// Removes the temporary files of the process `pid` in `dir`, read with getdents64 into static
// memory (opendir and readdir may allocate). Never re-entered: the run calls it only while no
// tool is noted as running, which is when the handler calls it.
void removeTemporariesOf(pid_t pid, const char* dir)
{
    if (dir[0] == '\0') return;
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    char prefix[64];
    const std::size_t length = temporaryPrefixOf(pid, prefix);
    alignas(dirent64) static char entries[4096];
    for (ssize_t n; (n = ::getdents64(fd, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            std::size_t same = 0;
            while (same < length && e->d_name[same] == prefix[same]) ++same;
            if (same == length) ::unlinkat(fd, e->d_name, 0);
        }
    }
    ::close(fd);
}

// ---- waiting for the tool ----

// Reads what the pipe holds now (it never blocks): the first kMaxToolOutput bytes and one more
// are kept, the rest dropped. False at the end of the pipe.
bool drain(int fd, std::string& printed)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t keep = kMaxToolOutput + 1;
            const std::size_t room = printed.size() < keep ? keep - printed.size() : 0;
            printed.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Waits for the tool to end (it is not reaped) and drains its output meanwhile, so a tool that
// prints more than a pipe holds never blocks on it (nothing of it goes to a file system: a full
// TMPDIR keeps it all). The wait sleeps on the tool's process descriptor, or looks again every
// 10 ms without one. False with errno when the tool cannot be waited for.
bool waitDraining(pid_t tool, RunDescriptors& d, std::string& printed)
{
    pollfd fds[2] = {{d.output[0], POLLIN, 0}, {d.ended, POLLIN, 0}};
    for (int ended = 0; (ended = endedNow(tool)) != 1;) {
        if (ended < 0) return false;
        if (::poll(fds, d.ended >= 0 ? 2 : 1, d.ended >= 0 ? -1 : 10) > 0 &&
            (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !drain(d.output[0], printed))
            fds[0].fd = -1;  // the end of the output: poll() passes over it from now on
    }
    return true;
}

// The tool's exit status, or 128 + the signal that ended it (said in `said`).
int exitStatus(int status, std::string& said)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    said = format("ended by signal %d", signal);
    return 128 + signal;
}

// What the tool printed, without its last line ends, and what the host says about its end.
std::string toolOutput(std::string printed, const std::string& said)
{
    if (printed.size() > kMaxToolOutput) {
        printed.resize(kMaxToolOutput);
        printed += "...";
    }
    while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r'))
        printed.pop_back();
    return printed.empty() ? said : said.empty() ? printed : printed + "\n" + said;
}

// ---- one tool run, in its steps ----

// The tool's path in the tool directory, in `path`; false with the reason in `why`.
bool toolPath(const std::vector<std::string>& args, std::string& path, std::string& why)
{
    if (args.empty() || !safeName(args[0])) {
        why = "the tool to run is not a plain program name";
        return false;
    }
    if (toolDirectory().empty()) {
        why = format("no tool directory is set, so %s cannot be found", printable(args[0]).c_str());
        return false;
    }
    path = toolDirectory() + "/" + args[0];
    return true;
}

// What the tool's child needs but the start's descriptors, with the signals put back to their
// default in it (SIGCHLD at its default first).
ToolStart prepared(const std::string& path, std::vector<char*>& argp, std::vector<char*>& envp)
{
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    ToolStart s{.path = path.c_str(),
                .argv = argp.data(),
                .envp = envp.data(),
                .caller = ::getpid(),
                .mask = {},
                .defaults = {},
                .defaultCount = 0,
                .input = -1,
                .output = -1,
                .failure = -1,
                .watch = -1,
                .watched = nullptr,
                .maxFd = openMax > 0 && openMax < INT_MAX ? static_cast<int>(openMax) : 65536};
    defaultChildSignal();
    s.defaultCount = signalsToDefault(s.defaults);
    return s;
}

int cannotRun(const char* path, std::string& why)
{
    why = format("cannot run %s: %s", printable(path).c_str(), std::strerror(errno));
    return -1;
}

// Starts the tool's child with the watcher ready (a new one when `newWatcher`) and the start's
// descriptors made (after the watcher's start, so that it never holds one of their ends): the
// child's pid, noted as the running tool, or -1 with the reason in `why`. Standard output and
// error go into a pipe drained while the tool runs: no file system holds them.
pid_t launch(ToolStart& s, const std::string& writes, bool newWatcher, RunDescriptors& d,
             std::string& why)
{
    d.input = aboveStandard(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (d.input < 0) return cannotRun(s.path, why);
    s.input = d.input;
    const EndingSignalsHeld held;
    if (writes.size() < sizeof g_toolWrites)
        std::memcpy(g_toolWrites, writes.c_str(), writes.size() + 1);
    else
        g_toolWrites[0] = '\0';
    s.mask = held.previous();
    if (!watcherReady(s.path, s.maxFd, newWatcher, why)) return -1;
    if (detail::watcherReadyHook) detail::watcherReadyHook(g_watcher);
    if (!makePipe(d.output) || !makePipe(d.failure) ||
        ::fcntl(d.output[0], F_SETFL, O_NONBLOCK) != 0)
        return cannotRun(s.path, why);
    s.output = d.output[1];
    s.failure = d.failure[1];
    s.watch = g_watchSocket.load();
    s.watched = g_watched.load();
    const pid_t tool = startChild(s, why);
    if (tool >= 0) g_runningTool.store(tool);
    return tool;
}

// How a start of the tool ended.
struct ToolEnd {
    pid_t tool = 0;
    bool started = false;  // the child ran the tool
    int error = 0;         // else its errno (negated: the watcher could not be told)
    int status = -1;       // the tool's exit status, -1 when it cannot be waited for
    std::string printed, said;
};

// Waits for the started child, ends its group and reaps it.
ToolEnd awaitTool(pid_t tool, RunDescriptors& d)
{
    RunDescriptors::close(d.input);
    RunDescriptors::close(d.output[1]);
    RunDescriptors::close(d.failure[1]);
    ToolEnd end;
    end.tool = tool;
    ssize_t got = 0;
    while ((got = ::read(d.failure[0], &end.error, sizeof end.error)) < 0 && errno == EINTR) {}
    end.started = got != static_cast<ssize_t>(sizeof end.error);
    d.ended = static_cast<int>(::syscall(SYS_pidfd_open, tool, 0));
    const bool ended = waitDraining(tool, d, end.printed);
    const int waitError = errno;
    g_runningTool.store(0);
    const int waited = endGroup(tool);
    const int reapError = errno;
    // What the group still had to say.
    if (d.output[0] >= 0) drain(d.output[0], end.printed);
    if (!ended || waited < 0)
        end.said =
            format("waiting for the tool failed: %s", std::strerror(ended ? reapError : waitError));
    else
        end.status = exitStatus(waited, end.said);
    return end;
}

// The tool's status and, in `output`, what it printed and what the host says about its end, or
// -1 and why it could not be started. A tool that failed or was killed may have left a temporary
// file of its own: it is removed before the failure is reported.
int reported(const std::string& path, const std::string& writes, ToolEnd& end, std::string& output)
{
    if (!end.started) {
        output = format("cannot start %s: %s%s", printable(path).c_str(),
                        end.error < 0 ? "its watcher cannot be told: " : "",
                        std::strerror(end.error < 0 ? -end.error : end.error));
        return -1;
    }
    if (end.status != 0) removeTemporariesOf(end.tool, writes.c_str());
    output = toolOutput(std::move(end.printed), end.said);
    return end.status;
}

}  // namespace

void endRunningTool(int signal) noexcept
{
    const pid_t tool = g_runningTool.load();
    if (tool <= 0) return;
    const int saved = errno;
    // To the tool's group: a stopped tool takes the signal once it is woken.
    ::kill(-tool, signal);
    ::kill(-tool, SIGCONT);
    if (!endedWithin(tool, kToolEndingGraceMs)) {
        ::kill(-tool, SIGKILL);
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(tool), &info, WEXITED | WNOWAIT) != 0 &&
               errno == EINTR) {}
    }
    // Whatever the tool started and left in its group ends with it.
    endGroup(tool);
    removeTemporariesOf(tool, g_toolWrites);
    errno = saved;
}

EndingSignalsHeld::EndingSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int s : kEndingSignals) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int runningTool() noexcept
{
    return g_runningTool.load();
}

int runTool(const char* command, const std::vector<std::string>& args, std::string& output)
{
    output.clear();
    detail::record(Stream::Command, "system", args, command ? command : "");
    std::string path;
    if (!toolPath(args, path, output)) return -1;
    std::string userdirEntry;
    std::vector<char*> argp = pointers(args), envp = toolEnvironment(userdirEntry);
    // The generator writes into the user directory's shape library.
    const std::string writes = userdir.empty() ? std::string() : userdir + "/shapelib";
    ToolStart s = prepared(path, argp, envp);
    ToolEnd end;
    for (int start = 1;; ++start) {
        RunDescriptors d;
        const pid_t tool = launch(s, writes, start > 1, d, output);
        if (tool < 0) return -1;
        end = awaitTool(tool, d);
        if (end.started || end.error >= 0 || start == 2) break;  // else the watcher replaced once
    }
    return reported(path, writes, end, output);
}

}  // namespace host
