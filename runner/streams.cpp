// The run's streams: to standard output, or one file per stream created new in --out.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>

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

}  // namespace

Writer::Writer(std::FILE* out, const std::string& outDir, const std::string& build)
{
    if (outDir.empty()) {
        for (auto& s : streams_) s.f = out;
        for (auto& n : shownNames_) n = "standard output";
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
        streams_[k].f = createStreamFile(path);
        if (!streams_[k].f) {
            const int error = errno;
            // The files made so far are the run's own and empty: none is left half-made.
            removeCreated(outDir, names, k);
            throw std::runtime_error("cannot create " + shownPath(path) +
                                     " for writing: " + std::strerror(error));
        }
        streams_[k].owned = true;
        shownNames_[k] = "the stream file " + shownPath(path);
    }
}

void Writer::write(const host::LogEntry& e)
{
    const int k = static_cast<int>(e.stream);
    std::FILE* f = streams_[k].f;
    if (e.call == "warn_message") ++warnings_;
    errno = 0;
    bool ok = std::fwrite(e.text.data(), 1, e.text.size(), f) == e.text.size();
    if (e.text.empty() || e.text.back() != '\n') ok = ok && std::fputc('\n', f) != EOF;
    ok = ok && std::fflush(f) == 0;
    if (!ok) throw std::runtime_error(writeFailure(shownNames_[k], errno));
}

void Writer::close()
{
    for (std::size_t k = 0; k < std::size(streams_); ++k) {
        File& s = streams_[k];
        if (s.owned && s.f) {
            errno = 0;
            const int r = std::fclose(s.f);
            s.f = nullptr;
            if (r != 0) throw std::runtime_error(writeFailure(shownNames_[k], errno));
        }
    }
}

void Writer::removeCreated(const std::string& outDir, const std::array<const char*, 3>& names,
                           std::size_t count)
{
    for (std::size_t k = 0; k < count; ++k) {
        std::fclose(streams_[k].f);
        streams_[k].f = nullptr;
        std::error_code ec;
        fs::remove(fs::path(outDir) / names[k], ec);
    }
}

}  // namespace host::runner::detail
