#include "base/text.h"

#include <cstdio>

namespace orv {

namespace {
void vappend(std::string& out, const char* format, va_list args)
{
    if (!format) return;
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args);
    out.resize(at + static_cast<std::size_t>(n));
}
}  // namespace

std::string vsformat(const char* format, va_list args)
{
    std::string out;
    vappend(out, format, args);
    return out;
}

std::string sformat(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string out = vsformat(format, ap);
    va_end(ap);
    return out;
}

void appendf(std::string& out, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vappend(out, format, ap);
    va_end(ap);
}

}  // namespace orv
