// The host's tools (the external shape generator) run without a shell, and the record of a
// generated shape read back from the shape file the generator wrote.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/internal.h"

extern char** environ;

namespace host {

using detail::format;

namespace {

// What a tool printed is kept up to this many bytes (a message, not a data channel).
constexpr std::size_t kMaxToolOutput = 4096;
constexpr std::string_view kUserdirVariable = "ORV_USERDIR=";

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// The caller's environment with the user directory the tools write into.
std::vector<std::string> toolEnvironment()
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, kUserdirVariable.size()) != kUserdirVariable)
            env.emplace_back(*e);
    env.push_back(std::string(kUserdirVariable) + userdir);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// A scratch file for what the tool prints: close-on-exec (no other program started meanwhile
// inherits it) and without a name (removed at once; gone when it is closed).
std::FILE* captureFile()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern;
    int fd = -1;
    for (const char* dir : {tmpdir && *tmpdir ? tmpdir : "/tmp", "/tmp"}) {
        pattern = std::string(dir) + "/orv-tool-XXXXXX";
        if ((fd = ::mkostemp(pattern.data(), O_CLOEXEC)) >= 0) break;
    }
    if (fd < 0) return nullptr;
    ::unlink(pattern.c_str());
    std::FILE* f = ::fdopen(fd, "w+");
    if (!f) ::close(fd);
    return f;
}

std::string readCaptured(std::FILE* file)
{
    std::string out(kMaxToolOutput, '\0');
    std::rewind(file);
    out.resize(std::fread(out.data(), 1, out.size(), file));
    if (out.size() == kMaxToolOutput) out += "...";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Lock-free, so that a signal handler may read it.
std::atomic<int> g_runningTool{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The directory the running tool writes into (the user directory's shapelib/), for the handler
// that removes what a killed tool left: static memory, filled before the tool starts.
char g_toolWrites[4096];

bool ignored(int signal)
{
    struct sigaction now {};
    return ::sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
           now.sa_handler == SIG_IGN;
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

// What the tool starts with: the signal mask of the run as it was, every signal the run handles
// or ignores for itself at its default (a tool sets up its own), an ending signal the run was
// started with ignored (nohup, a background job) still ignored, and a process group of its own,
// so that an ending signal reaches whatever the tool started too.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    explicit SpawnAttributes(const sigset_t& mask)
    {
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int s : {SIGPIPE, SIGXFSZ}) sigaddset(&defaults, s);
        // The run never ignores one of these itself: one ignored now was ignored at its start.
        for (const int s : kEndingSignals)
            if (!ignored(s)) sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &mask);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

int waitFor(pid_t pid, std::string& output)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno == EINTR) continue;
        output = format("waiting for the tool failed: %s", std::strerror(errno));
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!output.empty()) output += '\n';
    output += format("ended by signal %d", signal);
    return 128 + signal;
}

// ---- ending the running tool from a signal handler: async-signal-safe calls only ----

long millisecondsSince(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Whether the tool ended (and was reaped) within `ms` milliseconds.
bool endedWithin(pid_t tool, long ms)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(tool, &status, WNOHANG);
        if (r == tool || (r < 0 && errno != EINTR)) return true;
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
// memory (opendir and readdir may allocate).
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
        while (::waitpid(tool, nullptr, 0) < 0 && errno == EINTR) {}
    }
    // Whatever the tool started and left in its group ends with it.
    ::kill(-tool, SIGKILL);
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
    if (args.empty() || !safeName(args[0])) {
        output = "the tool to run is not a plain program name";
        return -1;
    }
    if (toolDirectory().empty()) {
        output =
            format("no tool directory is set, so %s cannot be found", printable(args[0]).c_str());
        return -1;
    }
    const std::string path = toolDirectory() + "/" + args[0];
    // Standard output and error go to a scratch file read after the tool has ended, so a tool
    // that prints much can never block on a full pipe.
    const std::unique_ptr<std::FILE, FileCloser> capture(captureFile());
    if (!capture) {
        output = format("cannot run %s: no scratch file (%s)", printable(path).c_str(),
                        std::strerror(errno));
        return -1;
    }
    const int fd = fileno(capture.get());
    // The tool gets its three standard streams and no other descriptor of this process, whether
    // or not it is close-on-exec (one inherited from the runner's own parent included).
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, fd, 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, fd, 2);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
    std::vector<std::string> argv = args, env = toolEnvironment();
    std::vector<char*> argp = pointers(argv), envp = pointers(env);
    // The generator writes into the user directory's shape library.
    const std::string writes = userdir.empty() ? std::string() : userdir + "/shapelib";
    defaultChildSignal();
    pid_t pid = 0;
    {
        const EndingSignalsHeld held;
        if (writes.size() < sizeof g_toolWrites)
            std::memcpy(g_toolWrites, writes.c_str(), writes.size() + 1);
        else
            g_toolWrites[0] = '\0';
        const SpawnAttributes attributes(held.previous());
        const int failed = ::posix_spawn(&pid, path.c_str(), &spawn.actions, &attributes.attributes,
                                         argp.data(), envp.data());
        if (failed != 0) {
            output = format("cannot start %s: %s", printable(path).c_str(), std::strerror(failed));
            return -1;
        }
        g_runningTool.store(pid);
    }
    const int status = waitFor(pid, output);
    g_runningTool.store(0);
    const std::string printed = readCaptured(capture.get());
    output = printed.empty() ? output : output.empty() ? printed : printed + "\n" + output;
    return status;
}

// ---- the record of a generated shape ----

namespace {

constexpr int kRecordRead = 0, kNoShapeFile = 1, kRecordUnusable = 2;
constexpr std::string_view kRecordMarker = "# Generated shape record:";
// A header line is a comment of the generator's: one longer than this is no record's.
constexpr std::size_t kMaxHeaderLine = 1024;

// The whole token is a finite number.
bool finiteNumber(std::string_view token, double& value)
{
    return readNumber(token, value) == NumberRead::Ok;
}

// The words of a record line after its '#', split at blanks (space and tab); false when the line
// holds any other control byte (a NUL, a form feed, ...), which no record value may hold.
bool words(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    std::size_t i = 1;
    while (i < line.size()) {
        const auto u = static_cast<unsigned char>(line[i]);
        if (u == ' ' || u == '\t') {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) {
            const auto v = static_cast<unsigned char>(line[i]);
            if (v < 0x20 || v == 0x7f) return false;
        }
        out.push_back(line.substr(begin, i - begin));
    }
    return true;
}

// One "#   key value [unit]" line of the record block; false when the line is unusable: a value
// that is not whole (a name longer than the record's field, a number that is not finite, a
// count that is not a whole number in 32 bits), a unit other than the key's, anything after it,
// or a key given twice.
bool recordLine(std::string_view line, GeneratedShape& shape, unsigned& seen)
{
    std::vector<std::string_view> w;
    if (!words(line, w) || w.empty()) return false;
    struct Field {
        std::string_view key;
        double GeneratedShape::*field;  // null for name and steps
        std::string_view unit;
        unsigned bit;
    };
    static constexpr Field kFields[] = {{"name", nullptr, "", 1},
                                        {"pw", &GeneratedShape::pw, "s", 2},
                                        {"pwr", &GeneratedShape::pwr, "dB", 4},
                                        {"pwrf", &GeneratedShape::pwrf, "", 8},
                                        {"steps", nullptr, "", 16}};
    const Field* f = nullptr;
    for (const Field& k : kFields)
        if (w[0] == k.key) f = &k;
    if (!f) return true;  // other keys are the generator's own
    if ((seen & f->bit) != 0) return false;
    seen |= f->bit;
    const bool unitOk = w.size() == 2 || (w.size() == 3 && !f->unit.empty() && w[2] == f->unit);
    if (!unitOk) return false;
    const std::string_view v = w[1];
    if (f->key == "name") {
        if (v.size() >= sizeof shape.name) return false;
        std::memcpy(shape.name, v.data(), v.size());
        shape.name[v.size()] = '\0';
        return true;
    }
    double number = 0;
    if (!finiteNumber(v, number)) return false;
    if (f->field) {
        shape.*f->field = number;
        return true;
    }
    if (!(number >= 0 && number <= 2147483647.0 && number == std::floor(number))) return false;
    shape.numPoints = static_cast<std::int32_t>(number);
    return true;
}

// The next line of the header into `line` (without its line end); false at the end of the file.
// Of a line longer than a header line can be only the first kMaxHeaderLine characters are kept
// (`tooLong`); the rest of it is passed over.
bool headerLine(std::FILE* in, std::string& line, bool& tooLong)
{
    line.clear();
    tooLong = false;
    int c = 0;
    bool any = false;
    while ((c = std::getc(in)) != EOF && c != '\n') {
        any = true;
        if (line.size() < kMaxHeaderLine)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (!tooLong && !line.empty() && line.back() == '\r') line.pop_back();
    return c != EOF || any;
}

}  // namespace

std::string generatedShapeRecord(std::string_view name, double pw, double pwr, double pwrf,
                                 long steps)
{
    std::string out(kRecordMarker);
    out += '\n';
    out += format("#   name          %s\n", std::string(name).c_str());
    out += format("#   pw            %.17g s\n", pw);
    out += format("#   pwr           %.17g dB\n", pwr);
    out += format("#   pwrf          %.17g\n", pwrf);
    out += format("#   steps         %ld\n", steps);
    return out;
}

// The record sits in the comment header of "<userdir>/shapelib/<name>.RF", in the block after
// the marker line up to the next rule line; the first sample line ends the header. The file is
// opened through the host's opener (a FIFO or a device of that name is never waited on or read).
GeneratedShape getRsh(const char* name)
{
    GeneratedShape shape{};
    shape.status = kNoShapeFile;
    if (!name) return shape;
    const std::string file = std::string(name) + ".RF";
    if (!safeName(file)) return shape;
    const std::string path = userdir + "/shapelib/" + file;
    if (userdir.empty() || !fitsHostBuffer(path)) return shape;
    const Input opened = openInput(path, InputKind::Shape);
    if (opened.refusal == Refusal::Missing) return shape;
    shape.status = kRecordUnusable;
    if (!opened.file) return shape;
    bool inRecord = false, usable = true, tooLong = false;
    unsigned seen = 0;
    std::string line;
    while (headerLine(opened.file.get(), line, tooLong)) {
        if (line.empty() || line[0] != '#') break;
        if (tooLong) {
            // A comment of the generator's may be long; a record line may not.
            if (inRecord) usable = false;
        } else if (line.rfind(kRecordMarker, 0) == 0) {
            inRecord = true;
        } else if (inRecord && line.rfind("# ***", 0) == 0) {
            break;
        } else if (inRecord && !recordLine(line, shape, seen)) {
            usable = false;
        }
    }
    if (std::ferror(opened.file.get())) usable = false;
    if (usable && (seen & 15) == 15) shape.status = kRecordRead;
    return shape;
}

}  // namespace host
