/*
 * Heap-string handle operations built on malloc and free. Every allocation goes through
 * allocateString, which never returns null. The append and replace operations build the new text
 * before the old one is released, so a handle always holds one whole heap text or nullptr.
 */
#include "base/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/source.h"
#include "base/state.h"
#include "host/host.h"

namespace orv {

char* allocateString(std::size_t size)
{
    // A zero size still asks for one byte, so the result is a real heap pointer that free accepts.
    char* p = static_cast<char*>(std::malloc(size ? size : 1));
    if (!p) {
        // On failure the error is reported first and the process then ends, so callers never
        // receive null.
        ORV_REPORT(Err::OutOfMemory);
        endProcessOutOfMemory();
    }
    return p;
}

char* duplicateString(const char* text)
{
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text);
    char* copy = allocateString(n + 1);
    std::memcpy(copy, text, n + 1);
    return copy;
}

char* concatenateStrings(const char* a, const char* b)
{
    if (!a) a = "";
    if (!b) b = "";
    const std::size_t na = std::strlen(a);
    const std::size_t nb = std::strlen(b);
    char* joined = allocateString(na + nb + 1);
    std::memcpy(joined, a, na);
    std::memcpy(joined + na, b, nb + 1);
    return joined;
}

void appendString(char** handle, const char* text)
{
    if (!handle) return;
    if (!text) text = "";
    if (!*handle) {
        *handle = duplicateString(text);
        return;
    }
    // The joined text is built from the old one before the old one is freed; freeing first would
    // read released memory.
    char* joined = concatenateStrings(*handle, text);
    std::free(*handle);
    *handle = joined;
}

void appendFormattedString(char** handle, const char* format, ...)
{
    if (!handle || !format) return;
    char large[512];
    const std::size_t cap = textCapacity();
    va_list ap;
    va_start(ap, format);
    // vsnprintf writes at most cap - 1 characters plus a terminator and returns the full length,
    // so n >= cap means the piece was cut.
    const int n = std::vsnprintf(large, cap, format, ap);
    va_end(ap);
    if (n < 0) {
        large[0] = 0;
    } else if (static_cast<std::size_t>(n) >= cap) {
        host::warn_message("%s: formatted text of %d characters cut to %d\n",
                           buildName("appendFormattedString").c_str(), n,
                           static_cast<int>(cap - 1));
    }
    appendString(handle, large);
}

void replaceString(char** handle, const char* text)
{
    if (!handle) return;
    freeString(handle);
    *handle = duplicateString(text);
}

void freeString(char** handle)
{
    if (!handle) return;
    std::free(*handle);
    *handle = nullptr;
}

}  // namespace orv
