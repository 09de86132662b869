// The run: the parameter set, the directories, the streams, then the entry point once per array
// element; every way it ends becomes an exit status.
#include "runner/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/output.h"
#include "host/host.h"
#include "host/standin.h"
#include "runner/internal.h"
#include "sequence/entry.h"
#include "sequence/parameter_names.h"

namespace host::runner {

namespace fs = std::filesystem;

using namespace detail;

namespace {

// Removes the log sink and gives the library's output back however the run ends.
struct SinkGuard {
    orv::OutputSink previousOutput;
    ~SinkGuard()
    {
        host::setLogSink({});
        orv::setOutputSink(std::move(previousOutput));
    }
};

// An element whose run ended through abort_message, and the number of elements.
struct Abort {
    int element, elements;
};

// Runs the entry point once per array element, each from fresh globals, the streams written at
// the end of each; an abort ends the experiment (no later element runs): its message is printed,
// after the streams, and the element returned for the closing line. `element` names the element
// running, for the messages.
std::optional<Abort> runElements(void (*entry)(), Writer& writer, std::FILE* err, int& element)
{
    const int elements = host::arrayElements();
    for (element = 1; element <= elements; ++element) {
        host::beginElement(element);
        try {
            entry();
        } catch (const host::RunAborted& a) {
            writer.flush();
            printLine(err, a.what());
            return Abort{element, elements};
        }
        writer.flush();
    }
    element = 0;  // no element runs: a failure after the last one names none
    return std::nullopt;
}

// The warning about the set's parameters that no part of the program reads (a misspelt name
// leaves the parameter it meant at its default), "" when there are none. Ten names at most, then
// how many more: "'tee' is", "'tee' and 'nvv' are", "'a', 'b', ..., 'j' and 2 more are".
std::string unreadWarning(const std::vector<std::string>& names)
{
    constexpr std::size_t kShown = 10;
    if (names.empty()) return "";
    const std::size_t shown = std::min(names.size(), kShown);
    std::string list;
    for (std::size_t k = 0; k < shown; ++k) {
        if (k > 0) list += k + 1 == names.size() ? " and " : ", ";
        list += '\'';
        list += host::printable(names[k], host::kTokenShown);
        list += '\'';
    }
    if (shown < names.size()) list += " and " + std::to_string(names.size() - shown) + " more";
    return "orv-run: the set's " + list + (names.size() == 1 ? " is" : " are") +
           " read by no part of the program (misspelt?)\n";
}

// A run of the command line's parameter set, step by step: its set-up (the set, the
// directories, the lock), its elements (the streams connected, the entry point once per element),
// and the closing line of a run that failed. What the steps share lives here, the lock the
// longest: the stream files are closed under it.
class Run {
public:
    Run(const Options& o, std::FILE* out, std::FILE* err) : o_(o), out_(out), err_(err) {}

    // Loads the parameter set, settles the user and system directories (a fresh run directory
    // filled from the bundled one for a missing one) and locks the user directory, before
    // anything is written there and before the stream files are made. A status when the command
    // line or the set is refused.
    std::optional<int> setUp(host::ParameterSet& set)
    {
        std::string user, system;
        try {
            set = host::ParameterSet::parseFile(o_.params);
            checkDirectories(o_, user, system);
            fillMissingDirectories(user, system, err_);
            // A fresh run directory is the run's own, locked all the same.
            lock_.emplace(user);
        } catch (const host::ParameterError& e) {
            printLine(err_, std::string("orv-run: ") + e.what());
            return exitUsage;
        } catch (const UsageError& e) {
            printLine(err_, std::string("orv-run: ") + e.what());
            return exitUsage;
        }
        host::setDirectories(user, system);
        host::setToolDirectory(defaultDirectories().tools);
        return std::nullopt;
    }

    // Connects the streams (to their files with --out, else to standard output, with the
    // library's record dumps and reports), then runs the entry point of the build once per array
    // element; an abort ends the experiment with its closing line.
    int elements(host::ParameterSet set)
    {
        writer_.emplace(out_, o_.out, o_.build);
        SinkGuard guard;
        host::setLogSink([this](const host::LogEntry& e) { writer_->write(e); });
        // Record dumps and error reports go to the runner's standard output, in order with the
        // streams written there.
        guard.previousOutput =
            orv::setOutputSink([this](std::string_view text) { writer_->writeOutput(text); });
        void (*entry)() = o_.build == "display"  ? x_pulsesequence
                          : o_.build == "timing" ? t_pulsesequence
                                                 : pulsesequence;
        host::loadParameterSet(std::move(set));
        loaded_ = true;
        const std::optional<Abort> aborted = runElements(entry, *writer_, err_, element_);
        host::setLogSink({});
        reportUnread(aborted.has_value());
        if (aborted) {
            writer_->flush();
            printLine(err_, "orv-run: the run of array element " +
                                std::to_string(aborted->element) + " of " +
                                std::to_string(aborted->elements) + " was aborted" +
                                warningsNote());
            return exitAborted;
        }
        writer_->close();
        return exitOk;
    }

    // The closing line and status of a run that a failure ended.
    int failed(const std::exception_ptr& failure)
    {
        // What the streams hold is written before the closing line, a write that fails again
        // adding nothing to the failure.
        if (writer_) writer_->flushQuietly();
        try {
            std::rethrow_exception(failure);
        } catch (const host::ProcessExit& e) {
            printLine(err_, e.what());
            reportUnread(true);
            // The process ends because something failed: never with a status the shell reads
            // as 0.
            const int status = e.status & 0xff;
            return status != 0 ? status : exitAborted;
        } catch (const std::bad_alloc&) {
            // Nothing allocated: memory is short.
            writeWhole(err_, "Insufficient memory\n");
            try {
                reportUnread(true);
            } catch (const std::bad_alloc&) {
                // Memory is short still: the run ends with its own message alone.
            }
            return exitNoMemory;
        } catch (const fs::filesystem_error& e) {
            reportUnread(true);
            // Its text names the paths as they are.
            printLine(err_, "orv-run: " + host::printable(e.what(), host::kFileNameShown) +
                                warningsNote());
            return exitFailure;
        } catch (const std::exception& e) {
            reportUnread(true);
            printLine(err_, "orv-run: " +
                                (element_ > 0 ? "array element " + std::to_string(element_) + ": "
                                              : std::string()) +
                                e.what() + warningsNote());
            return exitFailure;
        }
    }

private:
    // A failed run's closing line points to its warnings: with --out to messages.txt, where the
    // path and the reason of a failed write of a shape file or table stand; without, it counts
    // those that went to standard output among the streams.
    std::string warningsNote() const
    {
        const std::size_t warnings = writer_ ? writer_->warnings() : 0;
        if (warnings == 0) return "";
        if (o_.out.empty())
            return " (" + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                   " on standard output)";
        return " (warnings in " +
               host::printable((fs::path(o_.out) / "messages.txt").string(), host::kFileNameShown) +
               ")";
    }

    // At the end of every run that loaded its set, a failed one too (before its closing line):
    // the set's parameters that no part of the program reads, on standard error and, with --out,
    // in messages.txt. A failed run keeps its own failure: a write of the warning that fails then
    // adds none.
    void reportUnread(bool failed)
    {
        if (!loaded_ || reported_) return;
        reported_ = true;
        const std::string text =
            unreadWarning(host::unreadParameters(orv::readableParameterNames()));
        if (text.empty()) return;
        // The streams before the runner's own line, in order where they share a terminal.
        if (writer_ && failed) writer_->flushQuietly();
        if (writer_ && !failed) writer_->flush();
        printLine(err_, text);
        if (o_.out.empty() || !writer_) return;
        const host::LogEntry entry{host::Stream::Message, "warn_message", {text}, text};
        try {
            writer_->write(entry);
            writer_->flush();
        } catch (const std::exception&) {
            if (!failed) throw;
        }
    }

    const Options& o_;
    std::FILE* out_;
    std::FILE* err_;
    std::optional<UserDirectoryLock> lock_;
    std::optional<Writer> writer_;
    int element_ = 0;  // the element running, for the messages
    bool loaded_ = false, reported_ = false;
};

// The command line's options; a status when the runner is done with it (a text asked for, a bad
// command line, streams that would go to a closed standard output).
std::optional<int> readOptions(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                               bool outputOpen, Options& o)
{
    {
        // A closed standard output takes no text: what the command line prints there (the help
        // text) fails as a write to a stream that cannot be written.
        const host::InputFile unwritable(outputOpen ? nullptr : std::fopen("/dev/null", "r"));
        std::FILE* printed = outputOpen || !unwritable ? out : unwritable.get();
        if (const std::optional<int> done = readCommandLine(args, printed, err, o)) return done;
    }
    // Refused before the lock is taken and anything is written: the streams would be lost.
    if (!outputOpen && o.out.empty()) {
        std::fputs(
            "orv-run: standard output is not open, and the streams go there without "
            "--out\n",
            err);
        return exitFailure;
    }
    return std::nullopt;
}

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool outputOpen)
{
    Options o;
    if (const std::optional<int> done = readOptions(args, out, err, outputOpen, o)) return *done;
    host::resetHost();
    Run r(o, out, err);
    try {
        host::ParameterSet set;
        if (const std::optional<int> refused = r.setUp(set)) return *refused;
        return r.elements(std::move(set));
    } catch (...) {
        return r.failed(std::current_exception());
    }
}

}  // namespace host::runner
