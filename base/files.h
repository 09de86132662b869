// Files the library writes and reads: names that become paths, whole-file replacement, and the
// owner of an open C stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace orv {

// Names, paths and tokens must fit the host's 256-character buffers (255 characters and the
// terminator).
inline constexpr std::size_t kMaxTextLength = 255;

// The owner of an open stream: the same type as the host opener's (host::openInput), so what it
// opens is held as any other stream of the library.
using FileCloser = host::InputCloser;
using FilePtr = host::InputFile;

// A name that may become one component of a path: the host's one rule (host.h).
using host::safeName;

// The rules a name that becomes a file name can break, as the warnings before a refusal or a
// miss name them.
inline constexpr const char* kNameTooLong = "a name longer than 255 characters";
inline constexpr const char* kNameNotSafe =
    "a name that holds '/', '..', a blank or a control byte";
// Warns "<what> '<name>' refused: <rule>" when the file name that `name` becomes (`fileLength`
// characters: the name with its suffix or number) is longer than kMaxTextLength, or when the
// name is no safe name (an empty one is simply not found, and not warned about), so that the
// code or message that follows (a shape "not found", too many names) is never the only reason
// given. Returns whether it warned.
bool warnUnusableName(const char* what, const std::string& name, std::size_t fileLength);

// `relative` in the user directory (host::userdir), where the library writes its shapes, tables
// and templates: a program that never set one (host::setDirectories) is refused, naming it,
// before anything is opened, so nothing is written at the file-system root.
std::string userPath(std::string_view relative);

// A file written whole or not at all: the text is gathered in memory and commit() compares it
// with the file in place. The same bytes in a regular file there (opened through host::openInput
// without following a link) leave that file as it is, its inode and times with it; otherwise the
// text goes to a temporary file in the destination's directory, which is renamed into place only
// when the write and the close succeeded, so a reader never sees a half-written file and a failed
// write leaves the previous one as it was. A link, FIFO or device in place is replaced, never
// compared or written through. The temporary file is made by the constructor (so that a
// directory that cannot take it is said at once) and removed by the destructor unless committed,
// and by the handlers of handleRunSignals() when a signal ends the process meanwhile.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Appends text; false when the file is not open (or a format failed).
    bool write(std::string_view text);
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Leaves the file in place when it holds the same bytes, else writes, closes and renames into
    // place; false (and why()) when any step failed.
    bool commit();
    // After a successful commit: the file in place held the same bytes and was left untouched.
    bool leftInPlace() const { return leftInPlace_; }
    // Why opening, a write, the close or the rename failed.
    const std::string& why() const { return why_; }

private:
    void discard();

    std::string path_;
    std::string tmp_;
    std::string why_;
    std::string text_;
    int fd_ = -1;
    int slot_ = -1;  // in the registry of temporary files a signal removes
    bool failed_ = false;
    bool committed_ = false;
    bool leftInPlace_ = false;
};

// True when `path` is a regular file (not a link) holding exactly `text`: a writer of those bytes
// leaves it as ReplacingFile::commit() would, without making a temporary file for them.
bool holdsText(const std::string& path, std::string_view text);

// Writes `contents` as the whole of `path` through a ReplacingFile. False on failure, with the
// reason in `why` when given.
bool writeFileReplacing(const std::string& path, std::string_view contents,
                        std::string* why = nullptr);

// The signal handling of a process that writes through ReplacingFile (orv-run, Rudo): SIGTERM,
// SIGINT and SIGHUP remove the temporary files open at that moment and end the process with
// _exit(128 + the signal); SIGXFSZ is ignored, so a file-size limit fails a write with EFBIG
// ("File too large") as a full disk does with ENOSPC.
// A signal ignored when the process started (nohup, a shell's background job) stays ignored,
// and the tools it starts keep it ignored too.
void handleRunSignals();

// What an ending signal still writes out before the process ends: a function that writes,
// async-signal-safe, what the process's streams hold (the runner's), called by the end of
// handleRunSignals() after the running tool has ended and before the temporary files are removed;
// nullptr for none. Returns the one set before.
using EndingWrite = void (*)() noexcept;
EndingWrite setEndingWrite(EndingWrite write) noexcept;

// Alive while the process writes what its EndingWrite would write: an ending signal that comes
// meanwhile is only noted, the write it interrupts returns, and the end of the scope ends the
// process with that signal (the EndingWrite then writes what is left). So no byte is written
// twice, and a write that blocks (a pipe nobody reads) still lets the signal end the run.
class EndingSignalsDeferred {
public:
    EndingSignalsDeferred() noexcept;
    ~EndingSignalsDeferred();
    EndingSignalsDeferred(const EndingSignalsDeferred&) = delete;
    EndingSignalsDeferred& operator=(const EndingSignalsDeferred&) = delete;
    // An ending signal came while the scope was alive: stop writing, the scope's end ends the
    // process.
    bool signalled() const noexcept;
};

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed (a job runner
// or a daemon may start a program so), so that no file the process opens is taken for a standard
// stream. The first thing a program of the project does, before it opens anything. Returns which
// were closed (bit k for descriptor k), or -1 when /dev/null could not be opened on one.
int openClosedStandardDescriptors() noexcept;

}  // namespace orv
