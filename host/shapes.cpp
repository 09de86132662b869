#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host.h"

namespace host {

namespace {

constexpr double kTicksPerSecond = 2e7;  // 50 ns ticks

bool readableRegularFile(const std::string& path, int mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), mode) == 0;
}

// Sample lines of a shape file: every non-blank line that is not a '#' comment. A file the opener
// refuses (replaced by a FIFO or a device since it was found, or too large) has none.
long countSampleLines(const char* path)
{
    const InputFile in = std::move(openInput(path, InputKind::Shape).file);
    if (!in) return 0;
    long count = 0;
    bool seen = false;  // the line's first character that is not a blank has been seen
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
        for (std::size_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                seen = false;
            } else if (!seen && c != ' ' && c != '\t' && c != '\r') {
                seen = true;
                if (c != '#') ++count;
            }
        }
    }
    return count;
}

}  // namespace

bool fitsHostBuffer(const std::string& path, std::size_t cap)
{
    if (path.size() < cap) return true;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        warn_message(
            "path '%s' is longer than %zu characters, the most a host buffer holds: the "
            "file there is not used",
            printable(path).c_str(), cap > 0 ? cap - 1 : 0);
    return false;
}

// The user's directory, then the system's. A hit is a regular file that access() allows for
// `mode`; a file name (with its suffix) or a subdirectory that is no safe name, or a path that
// does not fit `cap`, finds nothing (the file a path too long leads to is named in a warning).
int appdirFind(const char* file, const char* subdir, char* path, const char* suffix, int mode,
               std::size_t cap)
{
    if (!file || !subdir || !path || cap == 0) return 0;
    if (!suffix) suffix = "";
    if (!safeName(std::string(file) + suffix) || !safeName(subdir)) return 0;
    for (const std::string* dir : {&userdir, &systemdir}) {
        if (dir->empty()) continue;
        std::string candidate = *dir + "/" + subdir + "/" + file + suffix;
        if (!fitsHostBuffer(candidate, cap)) continue;
        if (!readableRegularFile(candidate, mode)) continue;
        std::memcpy(path, candidate.c_str(), candidate.size() + 1);
        return 1;
    }
    return 0;
}

// The host steps through the N sample lines of "<shape>.RF" (found in "shapelib"), each step a
// whole number of 50 ns ticks and at least one: width -> N * max(1, round(width / (N * 50 ns)))
// * 50 ns. A shape without a file or without sample lines is played on the tick alone (N = 1);
// a width that is not a positive finite number comes back as it is.
double gen_shapelistpw(const char* shape, double width, int /*channel*/)
{
    if (!(width > 0) || !std::isfinite(width)) return width;
    double steps = 1;
    char path[256];
    if (shape) {
        const std::string file = std::string(shape) + ".RF";
        if (appdirFind(file.c_str(), "shapelib", path, "", 4, sizeof path)) {
            const long n = countSampleLines(path);
            if (n > 0) steps = static_cast<double>(n);
        }
    }
    return playedWidth(width, steps);
}

double playedWidth(double width, double steps)
{
    if (!(width > 0) || !std::isfinite(width)) return width;
    double perStep = std::floor(width * kTicksPerSecond / steps + 0.5);
    if (perStep < 1) perStep = 1;
    // Whole ticks divided once, so a width that already is on the tick comes back unchanged.
    return perStep * steps / kTicksPerSecond;
}

}  // namespace host
