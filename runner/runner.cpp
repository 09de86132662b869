// The run: the parameter set, the directories, the streams, then the entry point once per array
// element; every way it ends becomes an exit status.
#include "runner/runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

void printLine(std::FILE* err, const std::string& text)
{
    std::fputs(text.c_str(), err);
    if (text.empty() || text.back() != '\n') std::fputc('\n', err);
    std::fflush(err);
}

// An element whose run ended through abort_message, and the number of elements.
struct Abort {
    int element, elements;
};

// Runs the entry point once per array element, each from fresh globals; an abort ends the
// experiment (no later element runs): its message is printed, and the element returned for the
// closing line. `element` names the element running, for the messages.
std::optional<Abort> runElements(void (*entry)(), std::FILE* err, int& element)
{
    const int elements = host::arrayElements();
    for (element = 1; element <= elements; ++element) {
        host::beginElement(element);
        try {
            entry();
        } catch (const host::RunAborted& a) {
            printLine(err, a.what());
            return Abort{element, elements};
        }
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

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool outputOpen)
{
    Options o;
    {
        // A closed standard output takes no text: what the command line prints there (the help
        // text) fails as a write to a stream that cannot be written.
        const host::InputFile unwritable(outputOpen ? nullptr : std::fopen("/dev/null", "r"));
        std::FILE* printed = outputOpen || !unwritable ? out : unwritable.get();
        if (const std::optional<int> done = readCommandLine(args, printed, err, o)) return *done;
    }
    // Refused before the lock is taken and anything is written: the streams would be lost.
    if (!outputOpen && o.out.empty()) {
        std::fputs(
            "orv-run: standard output is not open, and the streams go there without "
            "--out\n",
            err);
        return exitFailure;
    }

    host::resetHost();
    int element = 0;
    // Held until the run ends, the lock the longest: the stream files are closed under it.
    std::optional<UserDirectoryLock> lock;
    std::optional<Writer> writer;
    // A failed run's closing line points to its warnings: with --out to messages.txt, where the
    // path and the reason of a failed write of a shape file or table stand; without, it counts
    // those that went to standard output among the streams.
    const auto note = [&]() -> std::string {
        const std::size_t warnings = writer ? writer->warnings() : 0;
        if (warnings == 0) return "";
        if (o.out.empty())
            return " (" + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                   " on standard output)";
        return " (warnings in " +
               host::printable((fs::path(o.out) / "messages.txt").string(), host::kFileNameShown) +
               ")";
    };
    // At the end of every run that loaded its set, a failed one too (before its closing line):
    // the set's parameters that no part of the program reads, on standard error and, with --out,
    // in messages.txt. A failed run keeps its own failure: a write of the warning that fails then
    // adds none.
    bool loaded = false, reported = false;
    const auto reportUnread = [&](bool failed) {
        if (!loaded || reported) return;
        reported = true;
        const std::string text =
            unreadWarning(host::unreadParameters(orv::readableParameterNames()));
        if (text.empty()) return;
        printLine(err, text);
        if (o.out.empty() || !writer) return;
        const host::LogEntry entry{host::Stream::Message, "warn_message", {text}, text};
        try {
            writer->write(entry);
        } catch (const std::exception&) {
            if (!failed) throw;
        }
    };
    try {
        host::ParameterSet set;
        std::string user, system;
        try {
            set = host::ParameterSet::parseFile(o.params);
            checkDirectories(o, user, system);
            fillMissingDirectories(user, system, err);
            // Before anything is written into the user directory (a fresh run directory is the
            // run's own, locked all the same) and before the stream files are made.
            lock.emplace(user);
        } catch (const host::ParameterError& e) {
            std::fprintf(err, "orv-run: %s\n", e.what());
            return exitUsage;
        } catch (const UsageError& e) {
            std::fprintf(err, "orv-run: %s\n", e.what());
            return exitUsage;
        }
        host::setDirectories(user, system);
        host::setToolDirectory(defaultDirectories().tools);

        writer.emplace(out, o.out, o.build);
        SinkGuard guard;
        host::setLogSink([&writer](const host::LogEntry& e) { writer->write(e); });
        // Record dumps and error reports go to the runner's standard output, in order with the
        // streams written there.
        guard.previousOutput = orv::setOutputSink([out](std::string_view text) {
            errno = 0;
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
                std::fflush(out) != 0)
                throw std::runtime_error(writeFailure("standard output", errno));
        });

        void (*entry)() = o.build == "display"  ? x_pulsesequence
                          : o.build == "timing" ? t_pulsesequence
                                                : pulsesequence;
        host::loadParameterSet(std::move(set));
        loaded = true;
        const std::optional<Abort> aborted = runElements(entry, err, element);
        host::setLogSink({});
        reportUnread(aborted.has_value());
        if (aborted) {
            std::fprintf(err, "orv-run: the run of array element %d of %d was aborted%s\n",
                         aborted->element, aborted->elements, note().c_str());
            return exitAborted;
        }
        writer->close();
        return exitOk;
    } catch (const host::ProcessExit& e) {
        printLine(err, e.what());
        reportUnread(true);
        // The process ends because something failed: never with a status the shell reads as 0.
        const int status = e.status & 0xff;
        return status != 0 ? status : exitAborted;
    } catch (const std::bad_alloc&) {
        std::fputs("Insufficient memory\n", err);
        try {
            reportUnread(true);
        } catch (const std::bad_alloc&) {
            // Memory is short still: the run ends with its own message alone.
        }
        return exitNoMemory;
    } catch (const fs::filesystem_error& e) {
        reportUnread(true);
        // Its text names the paths as they are.
        std::fprintf(err, "orv-run: %s%s\n",
                     host::printable(e.what(), host::kFileNameShown).c_str(), note().c_str());
        return exitFailure;
    } catch (const std::exception& e) {
        reportUnread(true);
        if (element > 0)
            std::fprintf(err, "orv-run: array element %d: %s%s\n", element, e.what(),
                         note().c_str());
        else
            std::fprintf(err, "orv-run: %s%s\n", e.what(), note().c_str());
        return exitFailure;
    }
}

}  // namespace host::runner
