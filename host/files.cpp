// Outside input as messages quote it, the rule for names that become paths, and the one way a
// file from outside is opened for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/internal.h"

namespace host {

std::string printable(std::string_view text, std::size_t limit)
{
    std::string out;
    char hex[8];
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        std::string_view shown;
        switch (c) {
        case '\\': shown = "\\\\"; break;
        case '\n': shown = "\\n"; break;
        case '\r': shown = "\\r"; break;
        case '\t': shown = "\\t"; break;
        case '\0': shown = "\\0"; break;
        default:
            if (u >= 0x20 && u < 0x7f) {
                shown = std::string_view(&c, 1);
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02x", u);
                shown = hex;
            }
        }
        if (out.size() + shown.size() > limit) return out + "...";
        out += shown;
    }
    return out;
}

std::string quoted(std::string_view text, std::size_t limit)
{
    std::string out(1, '\'');
    out += printable(text, limit);
    out += '\'';
    return out;
}

bool safeName(std::string_view name)
{
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

std::uintmax_t maxInputBytes(InputKind kind)
{
    constexpr std::uintmax_t MiB = 1024 * 1024;
    switch (kind) {
    case InputKind::ParameterSet: return maxParameterFileBytes;
    case InputKind::Template: return 1 * MiB;
    case InputKind::Calibration: return 1 * MiB;
    case InputKind::Shape: return 64 * MiB;
    }
    return 0;
}

const char* inputKindName(InputKind kind)
{
    switch (kind) {
    case InputKind::ParameterSet: return "parameter set";
    case InputKind::Template: return "template";
    case InputKind::Calibration: return "calibration file";
    case InputKind::Shape: return "shape file";
    }
    return "file";
}

namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused by its type after the
// open); O_NOCTTY: a terminal named as a file never becomes the controlling one.
int openWithoutWaiting(const std::string& path, bool followLink = true)
{
    return ::open(path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

}  // namespace

Input openInput(const std::string& path, InputKind kind, bool followLink)
{
    Input in;
    const int fd = openWithoutWaiting(path, followLink);
    if (fd < 0) {
        const int error = errno;
        in.refusal = error == ENOENT || error == ENOTDIR ? Refusal::Missing
                     : error == ELOOP && !followLink     ? Refusal::Link
                                                         : Refusal::CannotOpen;
        in.error = error;
        in.why = detail::format("cannot be read (%s)", std::strerror(error));
        return in;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        in.refusal = Refusal::CannotOpen;
        in.why = detail::format("cannot be read (%s)", std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        in.refusal = Refusal::Directory;
        in.why = "cannot be read (a directory)";
    } else if (!S_ISREG(st.st_mode)) {
        in.refusal = Refusal::NotRegular;
        in.why = "is not a regular file (a FIFO, a device or a socket)";
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxInputBytes(kind)) {
        in.refusal = Refusal::TooLarge;
        in.why = detail::format("is larger than %ju bytes, the most a %s may hold",
                                maxInputBytes(kind), inputKindName(kind));
    } else {
        // A regular file never blocks; the flag is taken off all the same, so the stream's reads
        // are the ordinary ones.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (std::FILE* f = ::fdopen(fd, "r")) {
            in.file.reset(f);
            return in;
        }
        in.refusal = Refusal::CannotOpen;
        in.why = detail::format("cannot be read (%s)", std::strerror(errno));
    }
    ::close(fd);
    return in;
}

bool openableForReading(const std::string& path)
{
    const int fd = openWithoutWaiting(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace host
