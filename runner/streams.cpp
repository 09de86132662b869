// The run's streams: to standard output, or one file per stream created new in --out.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/files.h"
#include "host/host.h"
#include "runner/internal.h"

namespace host::runner::detail {

namespace fs = std::filesystem;

// The stream files of a build in --out: the statements (or records), the commands, the messages.
std::array<const char*, 3> streamFiles(const std::string& build)
{
    const char* first = build == "display"  ? "display.txt"
                        : build == "timing" ? "timing.txt"
                                            : "statements.txt";
    return {first, "commands.txt", "messages.txt"};
}

// The stream files are created new (never through a link, never truncating a file that is not
// the run's): an output directory that already holds one of them, or a link of that name, is
// refused before anything runs.
void refuseExistingStreamFiles(const std::string& outDir, const std::string& build)
{
    for (const char* name : streamFiles(build)) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(fs::path(outDir) / name, ec);
        if (fs::exists(st) || fs::is_symlink(st))
            throw UsageError("output directory " + shownPath(outDir) + " already holds '" + name +
                             "' (a run creates its stream files new: remove it or choose "
                             "another directory)");
    }
}

std::string writeFailure(const std::string& what, int error)
{
    return writeFailure(what, "", error);
}

std::string writeFailure(const std::string& what, const std::string& where, int error)
{
    // A stream can fail without a system error (a stdio buffer that could not be had).
    return what + " could not be written" + (where.empty() ? "" : " to " + where) +
           (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
}

namespace {

// Creates a stream file that must not exist yet: O_EXCL refuses an existing file or link and
// O_NOFOLLOW a link (so nothing is written through a link planted there). nullptr on failure.
std::FILE* createStreamFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) ::close(fd);
    return f;
}

// What a channel holds and has not written yet, where the end by an ending signal finds it: a
// buffer allocated once and never moved, and the counts of what is in it. bytes[from, to) waits;
// the counts change only where the end cannot run between (bytes copied in before `to` grows, a
// write's progress under orv::EndingSignalsDeferred).
constexpr std::size_t kHeldBytes = 64 * 1024;
struct Held {
    std::atomic<int> fd{-1};  // -1: a free slot, or a stream without a descriptor
    std::atomic<char*> bytes{nullptr};
    std::atomic<std::size_t> from{0}, to{0};
    std::atomic<const char*> name{nullptr};  // as a message names the stream
};
Held held[3];

long long monotonicMs() noexcept
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

constexpr long long kNoDeadline = -1;

// Waits (async-signal-safe) until `fd` can take bytes, without end for kNoDeadline, else at most
// until `deadline` (monotonicMs): true when it can, or when it cannot be written at all (its
// reader gone: the write says why); false with errno EAGAIN at the deadline, EINTR when a signal
// came first, or poll's own.
bool awaitWritable(int fd, long long deadline) noexcept
{
    pollfd p{fd, POLLOUT, 0};
    int timeout = -1;
    if (deadline != kNoDeadline) {
        const long long left = deadline - monotonicMs();
        timeout = left > 0 ? static_cast<int>(std::min(left, 1LL << 30)) : 0;
    }
    const int n = ::poll(&p, 1, timeout);
    if (n > 0) return true;
    if (n == 0) errno = EAGAIN;
    return false;
}

// Waits without end until `fd` can take bytes (as awaitWritable), or until an ending signal
// that `deferred` holds off comes (false, errno EINTR). The ending signals are held from the
// check to the wait, which lets them in as it starts, so one that comes just before the wait
// ends it too: a wait begun after it would last as long as the reader takes nothing.
bool awaitWritableOrSignal(int fd, const orv::EndingSignalsDeferred& deferred) noexcept
{
    sigset_t ending, before;
    ::sigemptyset(&ending);
    for (const int s : host::kEndingSignals) ::sigaddset(&ending, s);
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &ending, &before); error != 0) {
        errno = error;
        return false;
    }
    int n = -1;
    if (deferred.signalled()) {
        errno = EINTR;
    } else {
        pollfd p{fd, POLLOUT, 0};
        n = ::ppoll(&p, 1, nullptr, &before);
    }
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n > 0;
}

// Appends `text` to buf[at, size) as far as it fits (async-signal-safe).
std::size_t appendText(char* buf, std::size_t at, std::size_t size, const char* text) noexcept
{
    while (*text && at < size) buf[at++] = *text++;
    return at;
}

std::size_t appendNumber(char* buf, std::size_t at, std::size_t size, unsigned long long n) noexcept
{
    char digits[24];
    std::size_t k = 0;
    do digits[k++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    while (k > 0 && at < size) buf[at++] = digits[--k];
    return at;
}

// The line on standard error of a stream the end gave up at the grace (async-signal-safe): what
// its reader took in that time, and what is lost. Written only where standard error takes it at
// once (it may be the pipe that takes nothing).
void reportGivenUp(const char* name, std::size_t taken, std::size_t lost) noexcept
{
    char line[512];
    constexpr std::size_t size = sizeof line - 1;
    std::size_t at = appendText(line, 0, size, "orv-run: the reader of ");
    at = appendText(line, at, size, name ? name : "a stream");
    if (taken == 0) {
        at = appendText(line, at, size, " took nothing");
    } else {
        at = appendText(line, at, size, " took only ");
        at = appendNumber(line, at, size, taken);
        at = appendText(line, at, size, " bytes");
    }
    at = appendText(line, at, size, " in the ");
    at = appendNumber(line, at, size, static_cast<unsigned long long>(kStreamEndingGraceMs / 1000));
    at = appendText(line, at, size, " s after the ending signal: its last ");
    at = appendNumber(line, at, size, lost);
    at = appendText(line, at, size, " bytes are not written");
    line[at++] = '\n';
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0) {
        const ssize_t written = ::write(STDERR_FILENO, line, at);
        static_cast<void>(written);
    }
}

// The end by an ending signal (async-signal-safe): writes what the channels hold, a piece at a
// time once the stream can take one, within the grace: a reader that takes nothing (asleep,
// stopped, or never reading) must not keep the signal from ending the run.
void writeHeldOnSignal() noexcept
{
    const long long deadline = monotonicMs() + kStreamEndingGraceMs;
    for (Held& h : held) {
        const int fd = h.fd.load();
        const char* const bytes = h.bytes.load();
        if (fd < 0 || !bytes) continue;
        const std::size_t start = h.from.load();
        const std::size_t to = h.to.load();
        for (std::size_t from = start; from < to;) {
            if (!awaitWritable(fd, deadline)) {
                if (errno == EAGAIN) reportGivenUp(h.name.load(), from - start, to - from);
                break;
            }
            // A pipe that polls writable takes PIPE_BUF bytes without blocking.
            const ssize_t n = ::write(fd, bytes + from, std::min<std::size_t>(to - from, PIPE_BUF));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            from += static_cast<std::size_t>(n);
        }
    }
}

// Writes bytes[from, to) to `fd`, `from` following what was written (and `progress`, when
// given, for the end by a signal). A descriptor that is non-blocking (a pipe whose other users
// set O_NONBLOCK on it) and full is waited for as a blocking one would be, however long its
// reader takes or the job is stopped, until it takes bytes again or its reader is gone (the
// write then fails). Returns early when an ending signal came while `deferred` holds it off;
// else false with errno on a failed write (0 when the stream took nothing without a reason).
bool writeWaiting(int fd, const char* bytes, std::size_t& from, std::size_t to,
                  const orv::EndingSignalsDeferred* deferred, std::atomic<std::size_t>* progress)
{
    while (from < to && !(deferred && deferred->signalled())) {
        const ssize_t n = ::write(fd, bytes + from, to - from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const bool writable =
                deferred ? awaitWritableOrSignal(fd, *deferred) : awaitWritable(fd, kNoDeadline);
            if (writable || errno == EINTR) continue;
            return false;
        }
        if (n <= 0) {
            if (n == 0) errno = 0;
            return false;
        }
        from += static_cast<std::size_t>(n);
        if (progress) progress->store(from);
    }
    return true;
}

}  // namespace

void printLine(std::FILE* f, const std::string& text)
{
    writeWhole(f, text.empty() || text.back() != '\n' ? text + '\n' : text);
}

bool writeWhole(std::FILE* f, std::string_view text)
{
    errno = 0;
    if (std::fflush(f) != 0) return false;
    const int fd = ::fileno(f);
    if (fd < 0)
        return std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    std::size_t from = 0;
    return writeWaiting(fd, text.data(), from, text.size(), nullptr, nullptr);
}

Channel::~Channel()
{
    if (slot_ >= 0) {
        Held& h = held[slot_];
        h.fd.store(-1);
        h.name.store(nullptr);
        delete[] h.bytes.exchange(nullptr);
        h.from.store(0);
        h.to.store(0);
    }
    if (owned_ && f_) std::fclose(f_);
}

void Channel::open(std::FILE* f, bool owned, std::string shownName, int slot)
{
    f_ = f;
    owned_ = owned;
    shownName_ = std::move(shownName);
    slot_ = slot;
    Held& h = held[slot];
    h.from.store(0);
    h.to.store(0);
    h.bytes.store(new char[kHeldBytes]);
    h.name.store(shownName_.c_str());
    // Anything the stream's own buffer holds goes first; the channel then writes the descriptor.
    std::fflush(f);
    h.fd.store(::fileno(f));
    orv::setEndingWrite(writeHeldOnSignal);
}

void Channel::add(std::string_view text)
{
    Held& h = held[slot_];
    char* const bytes = h.bytes.load();
    while (!text.empty()) {
        std::size_t to = h.to.load();
        if (to == kHeldBytes) {
            flush();
            to = 0;
        }
        const std::size_t n = std::min(text.size(), kHeldBytes - to);
        std::memcpy(bytes + to, text.data(), n);
        h.to.store(to + n);
        text.remove_prefix(n);
    }
}

void Channel::flush()
{
    Held& h = held[slot_];
    const char* const bytes = h.bytes.load();
    const int fd = h.fd.load();
    errno = 0;
    if (fd < 0) {
        // A stream without a descriptor (a memory stream a test hands over): through its buffer,
        // which no signal's end writes.
        const std::size_t to = h.to.load();
        const bool ok = std::fwrite(bytes, 1, to, f_) == to && std::fflush(f_) == 0;
        h.to.store(0);
        if (!ok) throw std::runtime_error(writeFailure(shownName_, errno));
        return;
    }
    const orv::EndingSignalsDeferred deferred;
    std::size_t from = h.from.load();
    const std::size_t to = h.to.load();
    if (!writeWaiting(fd, bytes, from, to, &deferred, &h.from))
        throw std::runtime_error(writeFailure(shownName_, errno));
    // An ending signal came: the end of `deferred` ends the run, writing the rest.
    if (deferred.signalled()) return;
    h.to.store(0);
    h.from.store(0);
}

void Channel::close()
{
    flush();
    if (owned_ && f_) {
        errno = 0;
        const int r = std::fclose(f_);
        f_ = nullptr;
        if (r != 0) throw std::runtime_error(writeFailure(shownName_, errno));
    }
}

void Channel::discard(const std::string& path)
{
    if (owned_ && f_) std::fclose(f_);
    f_ = nullptr;
    std::error_code ec;
    fs::remove(path, ec);
}

Writer::Writer(std::FILE* out, const std::string& outDir, const std::string& build) : out_(out)
{
    if (outDir.empty()) {
        channels_[0].open(out, false, "standard output", 0);
        output_ = &channels_[0];
        return;
    }
    std::error_code ec, isDirectory;
    fs::create_directories(outDir, ec);
    if (!fs::is_directory(outDir, isDirectory))
        throw std::runtime_error("cannot create the output directory " + shownPath(outDir) +
                                 (ec ? ": " + ec.message() : std::string()));
    const auto names = streamFiles(build);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string path = (fs::path(outDir) / names[k]).string();
        std::FILE* f = createStreamFile(path);
        if (!f) {
            const int error = errno;
            // The files made so far are the run's own and empty: none is left half-made.
            for (std::size_t j = 0; j < k; ++j)
                channels_[j].discard((fs::path(outDir) / names[j]).string());
            throw std::runtime_error("cannot create " + shownPath(path) +
                                     " for writing: " + std::strerror(error));
        }
        channels_[k].open(f, true, "the stream file " + shownPath(path), static_cast<int>(k));
    }
}

Channel& Writer::channelOf(host::Stream stream)
{
    return output_ ? *output_ : channels_[static_cast<int>(stream)];
}

void Writer::write(const host::LogEntry& e)
{
    Channel& c = channelOf(e.stream);
    if (e.call == "warn_message") ++warnings_;
    c.add(e.text);
    if (e.text.empty() || e.text.back() != '\n') c.add("\n");
    // The host logs a tool's command line just before it starts the tool: what the run said so
    // far is written before the tool may say anything.
    if (e.stream == host::Stream::Command && e.call == "system") flush();
}

void Writer::writeOutput(std::string_view text)
{
    if (output_) {
        output_->add(text);
        return;
    }
    if (!writeWhole(out_, text)) throw std::runtime_error(writeFailure("standard output", errno));
}

void Writer::flush()
{
    for (Channel& c : channels_)
        if (c.isOpen()) c.flush();
}

void Writer::flushQuietly() noexcept
{
    for (Channel& c : channels_) {
        try {
            if (c.isOpen()) c.flush();
        } catch (const std::exception&) {
            // The run ends with the failure it has.
        }
    }
}

void Writer::close()
{
    for (Channel& c : channels_)
        if (c.isOpen()) c.close();
}

}  // namespace host::runner::detail
