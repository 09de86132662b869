#include "base/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace orv {

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path))
{
    static unsigned long counter = 0;
    // A short name of its own in the destination's directory, so that the rename stays within
    // one file system and a long destination name cannot make it too long.
    const std::size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        std::string tmp = dir + "/.orv-tmp." + std::to_string(static_cast<long>(::getpid())) + "." +
                          std::to_string(++counter);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            why_ = std::strerror(errno);
            return;
        }
        file_ = ::fdopen(fd, "w");
        if (!file_) {
            why_ = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return;
        }
        tmp_ = std::move(tmp);
    }
    if (!file_ && why_.empty()) why_ = "no free temporary name";
}

ReplacingFile::~ReplacingFile()
{
    if (file_) std::fclose(file_);
    if (!tmp_.empty() && !committed_) ::unlink(tmp_.c_str());
}

bool ReplacingFile::write(std::string_view text)
{
    if (!file_ || failed_) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        failed_ = true;
        why_ = std::strerror(errno);
    }
    return !failed_;
}

bool ReplacingFile::printf(const char* format, ...)
{
    if (!file_ || failed_) return false;
    va_list ap;
    va_start(ap, format);
    const int n = std::vfprintf(file_, format, ap);
    va_end(ap);
    if (n < 0) {
        failed_ = true;
        why_ = std::strerror(errno);
    }
    return !failed_;
}

bool ReplacingFile::commit()
{
    if (!file_) return false;
    if (std::fflush(file_) != 0 || std::ferror(file_)) {
        failed_ = true;
        if (why_.empty()) why_ = std::strerror(errno);
    }
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0 && !failed_) {
        failed_ = true;
        why_ = std::strerror(errno);
    }
    if (failed_) return false;
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
        why_ = std::strerror(errno);
        return false;
    }
    committed_ = true;
    return true;
}

bool writeFileReplacing(const std::string& path, std::string_view contents, std::string* why)
{
    ReplacingFile file(path);
    if (file.isOpen() && file.write(contents) && file.commit()) return true;
    if (why) *why = file.why();
    return false;
}

}  // namespace orv
