#include "base/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "base/error.h"

namespace orv {

namespace {

// The temporary files open now, for a signal handler to remove. Fixed slots, so the handler
// walks static memory only: a path is copied in before its slot is marked in use, and a slot is
// marked free only after its file is gone (renamed or removed); the handler calls nothing but
// async-signal-safe functions (the end of the running tool, unlink, _exit). A process has one or
// two of these files open at a time; one beyond the slots is written all the same, unregistered.
constexpr int kSlots = 16;
constexpr std::size_t kSlotPath = 4096;
struct Slot {
    volatile std::sig_atomic_t used;
    char path[kSlotPath];
};
Slot slots[kSlots];

int registerTemporary(const std::string& path)
{
    if (path.size() >= kSlotPath) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void unregisterTemporary(int slot)
{
    if (slot >= 0) slots[slot].used = 0;
}

using host::kEndingSignals;

// What the process's streams still hold, written out by the end of an ending signal.
std::atomic<EndingWrite> endingWrite{nullptr};
// While a stream is written: the ending signal that came meanwhile, to end the process with once
// the write returns.
volatile std::sig_atomic_t deferring = 0;
volatile std::sig_atomic_t deferredSignal = 0;

// The end by an ending signal, async-signal-safe, with the ending signals held (by the handler's
// mask, or by the caller).
[[noreturn]] void endBySignal(int signal) noexcept
{
    // The tool the run waits for ends with it, within a grace, so that nothing it writes lands
    // after the run.
    host::endRunningTool(signal);
    if (const EndingWrite write = endingWrite.load()) write();
    for (Slot& s : slots)
        if (s.used) ::unlink(s.path);
    ::_exit(128 + signal);
}

extern "C" void endOnSignal(int signal)
{
    // A stream being written: the write returns (interrupted) and the process ends then, so that
    // the end's write does not write its bytes a second time.
    if (deferring) {
        deferredSignal = signal;
        return;
    }
    endBySignal(signal);
}

}  // namespace

// The host's comparison: a file the run has compared or read and that has not changed since is
// answered without opening it; any other is opened without following a link or waiting (a FIFO
// or a device of that name is never read) and its bytes compared.
bool holdsText(const std::string& path, std::string_view text)
{
    return host::inputHolds(path, text);
}

namespace {

// Writes all of `text` to `fd`; false with errno set when a write fails.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path))
{
    static unsigned long counter = 0;
    // A short name of its own in the destination's directory, so that the rename stays within
    // one file system and a long destination name cannot make it too long.
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string tmp = dir + "/" + host::kTemporaryPrefix +
                          std::to_string(static_cast<long>(::getpid())) + "." +
                          std::to_string(++counter);
        const host::EndingSignalsHeld held;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            why_ = std::strerror(errno);
            return;
        }
        fd_ = fd;
        slot_ = registerTemporary(tmp);
        tmp_ = std::move(tmp);
    }
    if (fd_ < 0 && why_.empty()) why_ = "no free temporary name";
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) discard();
}

// Closes and removes the temporary file.
void ReplacingFile::discard()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
    unregisterTemporary(slot_);
    slot_ = -1;
}

bool ReplacingFile::write(std::string_view text)
{
    if (fd_ < 0 || failed_) return false;
    text_ += text;
    return true;
}

bool ReplacingFile::printf(const char* format, ...)
{
    if (fd_ < 0 || failed_) return false;
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) {
        failed_ = true;
        why_ = std::strerror(errno);
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        text_.append(small, static_cast<std::size_t>(n));
    } else {
        const std::size_t at = text_.size();
        text_.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text_.data() + at, static_cast<std::size_t>(n) + 1, format, again);
        text_.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    return !failed_;
}

bool ReplacingFile::commit()
{
    if (fd_ < 0 || committed_) return false;
    if (failed_) {
        discard();
        return false;
    }
    // The same bytes are the same file: an arrayed run then does not rewrite at every element
    // what it wrote at the first, and a full file system does not fail a file it already holds.
    if (holdsText(path_, text_)) {
        discard();
        committed_ = leftInPlace_ = true;
        std::string().swap(text_);
        return true;
    }
    const bool written = writeAll(fd_, text_);
    std::string().swap(text_);
    if (!written) {
        why_ = std::strerror(errno);
        discard();
        return false;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
        why_ = std::strerror(errno);
        discard();
        return false;
    }
    committed_ = true;
    unregisterTemporary(slot_);
    slot_ = -1;
    host::forgetInput(path_);
    return true;
}

bool writeFileReplacing(const std::string& path, std::string_view contents, std::string* why)
{
    ReplacingFile file(path);
    if (file.isOpen() && file.write(contents) && file.commit()) return true;
    if (why) *why = file.why();
    return false;
}

EndingWrite setEndingWrite(EndingWrite write) noexcept
{
    return endingWrite.exchange(write);
}

EndingSignalsDeferred::EndingSignalsDeferred() noexcept
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    deferring = deferring + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

EndingSignalsDeferred::~EndingSignalsDeferred()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    deferring = deferring - 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (deferring != 0 || deferredSignal == 0) return;
    // The handler runs no more once the signals are held: the end is this one.
    const host::EndingSignalsHeld held;
    endBySignal(deferredSignal);
}

bool EndingSignalsDeferred::signalled() const noexcept
{
    return deferredSignal != 0;
}

void handleRunSignals()
{
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits for the first to end the process.
    for (const int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kEndingSignals) {
        // Ignored at start (nohup, a shell's background job): so that a closed terminal or a
        // Ctrl-C there does not end the process, which it keeps.
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 &&
            now.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

int openClosedStandardDescriptors() noexcept
{
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor, which is this one: those below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened < 0) return -1;
        if (opened != fd) {
            const int moved = ::dup2(opened, fd);
            ::close(opened);
            if (moved != fd) return -1;
        }
        closed |= 1 << fd;
    }
    return closed;
}

static_assert(kMaxTextLength == 255, "kNameTooLong names the bound");

bool warnUnusableName(const char* what, const std::string& name, std::size_t fileLength)
{
    const char* rule = fileLength > kMaxTextLength        ? kNameTooLong
                       : !name.empty() && !safeName(name) ? kNameNotSafe
                                                          : nullptr;
    if (!rule) return false;
    host::warn_message("%s %s refused: %s", what, host::quoted(name).c_str(), rule);
    return true;
}

std::string userPath(std::string_view relative)
{
    if (host::userdir.empty()) refuse("no user directory is set: host::setDirectories");
    std::string path = host::userdir;
    path += '/';
    path += relative;
    return path;
}

}  // namespace orv
