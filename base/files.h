// Files the library writes and reads: names that become paths, whole-file replacement, and the
// owner of an open C stream.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace orv {

// Names, paths and tokens must fit the host's 256-character buffers (255 characters and the
// terminator).
inline constexpr std::size_t kMaxTextLength = 255;

// The owner of an open stream: the same type as the host opener's (host::openInput), so what it
// opens is held as any other stream of the library.
using FileCloser = host::InputCloser;
using FilePtr = host::InputFile;

// A name that may become one component of a path: the host's one rule (host.h).
using host::safeName;

// A file written under a temporary name in the destination's directory and renamed into place
// by commit(), so a reader never sees a half-written file and a failed write leaves the previous
// file as it was. Destroyed without a successful commit, it removes the temporary file.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // The open stream, for writers that print into it directly; check with commit().
    std::FILE* get() const { return file_; }
    // Appends text; false once any write has failed.
    bool write(std::string_view text);
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes, closes and renames into place; false (and why()) when any step failed.
    bool commit();
    // Why opening, a write, the close or the rename failed.
    const std::string& why() const { return why_; }

private:
    std::string path_;
    std::string tmp_;
    std::string why_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool committed_ = false;
};

// Writes `contents` as the whole of `path` through a ReplacingFile. False on failure, with the
// reason in `why` when given.
bool writeFileReplacing(const std::string& path, std::string_view contents,
                        std::string* why = nullptr);

}  // namespace orv
