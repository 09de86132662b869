// One run at a time per user directory: two runs writing one directory's shape files and tables
// would mix their files and remove each other's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>

#include "runner/internal.h"

namespace host::runner::detail {

namespace {

// The process id the holder wrote into the lock file, 0 when there is none yet (it is written
// just after the lock is taken) or the file holds something else.
long holderOf(int fd)
{
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    if (n <= 0) return 0;
    const char* end = text + n;
    long pid = 0;
    const auto [stop, ec] = std::from_chars(text, end, pid);
    if (ec != std::errc() || stop == text || stop == end || *stop != '\n' || pid <= 0) return 0;
    return pid;
}

}  // namespace

UserDirectoryLock::UserDirectoryLock(const std::string& userdir)
{
    const std::string path = (std::filesystem::path(userdir) / ".orv-lock").string();
    // O_NONBLOCK: a FIFO planted under the name never blocks the open.
    fd_ = ::open(path.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw UsageError("the lock file " + shownPath(path) +
                             " is a link: a run locks a file of its own, never through a link");
        throw UsageError("the lock file " + shownPath(path) +
                         " cannot be created: " + std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        release();
        throw UsageError("the lock file " + shownPath(path) + " is not a regular file");
    }
    // It is the one file a run writes in place (every other is replaced by a rename): through a
    // hard link the id would overwrite the file it shares with (a user directory copied with
    // cp -al or rsync --link-dest).
    if (st.st_nlink != 1) {
        release();
        throw UsageError("the lock file " + shownPath(path) +
                         " has other links: a run locks a file of its own; remove it");
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const long pid = error == EWOULDBLOCK ? holderOf(fd_) : 0;
        release();
        if (error != EWOULDBLOCK)
            throw UsageError("the lock file " + shownPath(path) +
                             " cannot be locked: " + std::strerror(error));
        const std::string holder =
            pid > 0 ? "process " + std::to_string(pid) : std::string("another process");
        throw UsageError("user directory " + shownPath(userdir) + " is in use by " + holder + " (" +
                         host::printable(path, host::kFileNameShown) + ")");
    }
    // Written over the previous run's id, then cut to it, so that a reader never meets an
    // empty file on the way; the lock holds without it (a full disk may refuse the bytes).
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::pwrite(fd_, id.data(), id.size(), 0) == static_cast<ssize_t>(id.size()))
        (void)::ftruncate(fd_, static_cast<off_t>(id.size()));
}

UserDirectoryLock::~UserDirectoryLock()
{
    release();
}

void UserDirectoryLock::release()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace host::runner::detail
