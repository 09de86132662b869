// Heap-string handles: a handle (char*) owns one heap text or holds nothing (nullptr), and is
// changed only through these operations. Texts come from malloc and go back through free.
// Running out of memory reports error 33 and ends the process (host::ProcessExit).
#pragma once

#include <cstddef>

namespace orv {

// A new heap buffer of `size` bytes, not initialised.
char* allocateString(std::size_t size);
// A heap copy of `text`; nothing (nullptr) for nothing.
char* duplicateString(const char* text);
// A new heap text: `a` directly followed by `b` (a null text counts as empty).
char* concatenateStrings(const char* a, const char* b);
// The handle afterwards holds its old text followed by `text` (a null text counts as empty).
void appendString(char** handle, const char* text);
// Appends the formatted text. The piece is formatted into a buffer of 256 characters in the
// acquisition build and 512 in the others; a longer piece is cut to fit, with a warning.
void appendFormattedString(char** handle, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The handle afterwards holds a copy of `text`, or nothing for nothing.
void replaceString(char** handle, const char* text);
// Releases the handle's text and leaves it empty.
void freeString(char** handle);

}  // namespace orv
