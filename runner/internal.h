// What the runner's own sources share (not part of its interface): the command line, the
// directories a run uses, the stream writer and the element loop, each in a file of its own.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/standin.h"
#include "runner/runner.h"

namespace host::runner::detail {

// The command line (options.cpp).
extern const char* const usage;

struct Options {
    std::string build = "acquisition";
    std::string userdir, systemdir, out, params;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Command-line words in messages: escaped, an option cut to a readable length, a path whole.
std::string shown(const std::string& word);
std::string shownPath(const std::string& path);

// A byte below 0x20 or 0x7f: what would break a line of a file a path is written into.
bool holdsControlByte(const std::string& text);

// What the command line asks for: a run, or a text (--help, --version) instead of one.
enum class Request { Run, Help, Version };
// "--" ends the options: every word after it is the parameter file.
Options parseOptions(const std::vector<std::string>& args, Request& request);

// The options of the command line; a status when the runner is done with it already (--help,
// --version, a bad command line).
std::optional<int> readCommandLine(const std::vector<std::string>& args, std::FILE* out,
                                   std::FILE* err, Options& o);

// The full text of --help (help.cpp).
void printHelp(std::FILE* out);

// The directories a run uses (directories.cpp).
void checkDirectories(const Options& o, std::string& user, std::string& system);
void fillMissingDirectories(std::string& user, std::string& system, std::FILE* err);

// The stream files of a build in --out: the statements (or records), the commands, the messages
// (streams.cpp).
std::array<const char*, 3> streamFiles(const std::string& build);
void refuseExistingStreamFiles(const std::string& outDir, const std::string& build);

// How long the end by an ending signal waits for the streams to take what they hold (a pipe
// nobody reads takes nothing) before it gives the rest up: an ending signal always ends the run.
// Before a signal, a stream whose reader is there is waited for without a bound.
inline constexpr long kStreamEndingGraceMs = 1000;

// One destination of the streams: a stream file of --out, or standard output, which the streams
// and the record dumps share without --out. What it is handed waits in a buffer of fixed size
// (written when full) until the element ends, a tool is started or the run ends; the end by an
// ending signal writes it out as well (base/files.h, setEndingWrite), so nothing logged is lost.
class Channel {
public:
    Channel() = default;
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // `owned`: a stream file the channel closes. `slot` (0 .. 2): where the end by a signal finds
    // what it holds.
    void open(std::FILE* f, bool owned, std::string shownName, int slot);
    bool isOpen() const { return f_ != nullptr; }
    void add(std::string_view text);
    // Writes what it holds; a failure ends the run naming the stream and the system's reason.
    void flush();
    // Flushes, then closes a stream file.
    void close();
    // Closes a stream file made new, and removes it, on a failed set-up.
    void discard(const std::string& path);
    const std::string& shownName() const { return shownName_; }

private:
    std::FILE* f_ = nullptr;
    bool owned_ = false;
    int slot_ = -1;
    std::string shownName_;  // as a message names it
};

// Writes each log entry, to one stream or one file per stream, holding an element's entries
// until the element ends or a tool starts (the host logs the tool's command line just before).
class Writer {
public:
    Writer(std::FILE* out, const std::string& outDir, const std::string& build);
    // Ends the run naming the stream (its file, or standard output) and the system's reason
    // when a write fails.
    void write(const host::LogEntry& e);
    // A record dump or a report block: to standard output, in order with the streams written
    // there.
    void writeOutput(std::string_view text);
    // Writes what every stream holds: at the end of an element, before a message of the runner's
    // own, and when the run ends.
    void flush();
    // The same, a write that fails being left to the failure that ends the run.
    void flushQuietly() noexcept;
    void close();
    // How many warnings (warn_message) the run gave so far.
    std::size_t warnings() const { return warnings_; }

private:
    Channel& channelOf(host::Stream stream);

    Channel channels_[3];
    Channel* output_ = nullptr;  // where the streams and dumps share standard output, or null
    std::FILE* out_;
    std::size_t warnings_ = 0;
};

// Writes `text` whole to `f` (after what its buffer holds), through its descriptor: one that is
// non-blocking and full is waited for as a blocking one is, until it takes bytes again however
// long that takes, or its reader is gone. False with errno when it cannot.
bool writeWhole(std::FILE* f, std::string_view text);

// A line of the runner's own on standard error (`f`), its line end added when it has none,
// written whole as writeWhole writes; a failure to write it is not the run's.
void printLine(std::FILE* f, const std::string& text);

// What a message says for a failed write or close of `what` (to `where`, a stream): it and the
// system's reason.
std::string writeFailure(const std::string& what, int error);
std::string writeFailure(const std::string& what, const std::string& where, int error);

// The user directory's lock, held from before anything is written there until the run ends:
// U/.orv-lock (created when missing, never through a link, kept after the run: removing it
// would race with the next run's open) under an exclusive flock, with the holder's process id
// in it. A lock another process holds, or a file that cannot be made, is a UsageError.
class UserDirectoryLock {
public:
    explicit UserDirectoryLock(const std::string& userdir);
    ~UserDirectoryLock();
    UserDirectoryLock(const UserDirectoryLock&) = delete;
    UserDirectoryLock& operator=(const UserDirectoryLock&) = delete;

private:
    void release();
    int fd_ = -1;
};

}  // namespace host::runner::detail
