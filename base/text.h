// Formatting into strings ("C" locale, printf rules), for every text the library builds.
#pragma once

#include <cstdarg>
#include <string>

namespace orv {

// printf into a new string, whatever its length.
std::string sformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vsformat(const char* format, va_list args);
// printf appended to `out`.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace orv
