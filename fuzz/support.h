// What every harness shares: a scratch directory of its own (the user and system directories
// the library reads and writes), a fresh host and library for every input, and the report of a
// finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::fuzz {

// Made under the system's temporary directory on first use and removed when the harness ends:
// root/user (shapelib, tablib), root/system (a copy of the bundled system directory when one
// is named by ORV_SHARE_DIR, else empty shapelib and tablib) and root/work.
struct Scratch {
    std::filesystem::path root, user, system, work;
};
const Scratch& scratch();

// Puts the host and the library back to their process-start state, sets the scratch user and
// system directories and sends the library's output nowhere: every input starts alike.
void freshRun();

// The input as text (it may hold any byte, NUL included).
inline std::string_view text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

void writeFile(const std::filesystem::path& path, std::string_view contents);
std::string readFile(const std::filesystem::path& path);

// A message shown to people holds printable ASCII and newlines alone, and is of a readable
// length: anything else is a finding.
void checkMessage(std::string_view message, std::size_t maxLength = 8192);

// Reports a finding (a broken invariant) and aborts, so that libFuzzer keeps the input.
[[noreturn]] void finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orv::fuzz
