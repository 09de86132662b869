/*
 * Makes one scratch directory per process on first use, copies the system directory named by
 * ORV_SHARE_DIR into it when there is one, and removes the whole tree at exit. freshRun must run
 * before each input, since it resets the host and library and points both at that scratch. The
 * file helpers write and read whole files as raw bytes. checkMessage and every other failed check
 * end in finding, which prints its report and aborts the process.
 */
#include "support.h"

#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/output.h"
#include "host/standin.h"
#include "sequence/reset.h"

namespace orv::fuzz {

namespace fs = std::filesystem;

namespace {

// Declared ahead because make registers it with atexit before its definition appears.
void removeScratch();

Scratch make()
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    // mkdtemp replaces the six X's in place, so the buffer of pattern becomes the new directory's
    // path.
    std::string pattern = (base / "orv-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) finding("cannot make a scratch directory in %s", base.c_str());
    Scratch s{pattern, fs::path(pattern) / "user", fs::path(pattern) / "system",
              fs::path(pattern) / "work"};
    const char* share = std::getenv("ORV_SHARE_DIR");
    // A failed copy only sets ec, which is not checked, so the system directory is then just what
    // the loop below creates.
    if (share && *share && fs::is_directory(fs::path(share) / "system", ec))
        fs::copy(fs::path(share) / "system", s.system, fs::copy_options::recursive, ec);
    for (const fs::path& dir : {s.user, s.system})
        for (const char* sub : {"shapelib", "tablib"}) fs::create_directories(dir / sub);
    fs::create_directories(s.work);
    // make runs once, through the static in theScratch, so removal is registered only once.
    std::atexit(removeScratch);
    return s;
}

// Never destroyed: removeScratch runs at exit and still reads it.
const Scratch& theScratch()
{
    static const Scratch* const s = new Scratch(make());
    return *s;
}

void removeScratch()
{
    std::error_code ec;
    // Errors go into ec and are dropped, so a partly removed tree does not stop the exit.
    fs::remove_all(theScratch().root, ec);
}

}  // namespace

const Scratch& scratch()
{
    return theScratch();
}

void freshRun()
{
    host::resetHost();
    // The harnesses read the messages from the log; echoed, every input would print them.
    host::setMessageEcho(nullptr);
    orv::resetLibrary();
    // The sink discards every piece of output.
    orv::setOutputSink([](std::string_view) {});
    host::setDirectories(scratch().user.string(), scratch().system.string());
}

void writeFile(const fs::path& path, std::string_view contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A file that could not be opened also leaves the stream failed, so that case is reported here
    // too.
    if (!out) finding("cannot write %s", path.c_str());
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkMessage(std::string_view message, std::size_t maxLength)
{
    if (message.size() > maxLength)
        finding("a message of %zu characters: %.200s", message.size(),
                std::string(message).c_str());
    for (const char c : message) {
        const auto u = static_cast<unsigned char>(c);
        // A newline is the one control byte allowed; 0x7f and every byte above it are refused, so
        // non-ASCII UTF-8 is a finding too.
        if (c != '\n' && (u < 0x20 || u >= 0x7f))
            finding("a message holds the raw byte 0x%02x: %s", u,
                    host::printable(message, 400).c_str());
    }
}

void finding(const char* format, ...)
{
    std::va_list ap;
    va_start(ap, format);
    std::fputs("FINDING: ", stderr);
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
    va_end(ap);
    // abort rather than exit, so libFuzzer counts the input as a crash and keeps it.
    std::abort();
}

}  // namespace orv::fuzz
