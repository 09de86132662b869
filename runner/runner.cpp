// The run: the parameter set, the directories, the streams, then the entry point once per array
// element; every way it ends becomes an exit status.
#include "runner/runner.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/output.h"
#include "host/host.h"
#include "host/standin.h"
#include "runner/internal.h"
#include "sequence/entry.h"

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

// Runs the entry point once per array element, each from fresh globals; an abort ends the
// experiment (no later element runs). `element` names the element running, for the messages.
// `note` is added to the closing line of an aborted run.
int runElements(void (*entry)(), std::FILE* err, int& element,
                const std::function<std::string()>& note)
{
    const int elements = host::arrayElements();
    for (element = 1; element <= elements; ++element) {
        host::beginElement(element);
        try {
            entry();
        } catch (const host::RunAborted& a) {
            printLine(err, a.what());
            std::fprintf(err, "orv-run: the run of array element %d of %d was aborted%s\n", element,
                         elements, note().c_str());
            return exitAborted;
        }
    }
    return exitOk;
}

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    Options o;
    if (const std::optional<int> done = readCommandLine(args, out, err, o)) return *done;

    host::resetHost();
    int element = 0;
    // Held until the run ends, the lock the longest: the stream files are closed under it.
    std::optional<UserDirectoryLock> lock;
    std::optional<Writer> writer;
    // With --out, a failed run's closing line points to its warnings: the path and the reason
    // of a failed write of a shape file or table stand there.
    const auto note = [&]() -> std::string {
        if (o.out.empty() || !writer || !writer->warned()) return "";
        return " (warnings in " +
               host::printable((fs::path(o.out) / "messages.txt").string(), host::kFileNameShown) +
               ")";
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
        const int status = runElements(entry, err, element, note);
        host::setLogSink({});
        writer->close();
        return status;
    } catch (const host::ProcessExit& e) {
        printLine(err, e.what());
        // The process ends because something failed: never with a status the shell reads as 0.
        const int status = e.status & 0xff;
        return status != 0 ? status : exitAborted;
    } catch (const std::bad_alloc&) {
        std::fputs("Insufficient memory\n", err);
        return exitNoMemory;
    } catch (const fs::filesystem_error& e) {
        // Its text names the paths as they are.
        std::fprintf(err, "orv-run: %s%s\n",
                     host::printable(e.what(), host::kFileNameShown).c_str(), note().c_str());
        return exitFailure;
    } catch (const std::exception& e) {
        if (element > 0)
            std::fprintf(err, "orv-run: array element %d: %s%s\n", element, e.what(),
                         note().c_str());
        else
            std::fprintf(err, "orv-run: %s%s\n", e.what(), note().c_str());
        return exitFailure;
    }
}

}  // namespace host::runner
