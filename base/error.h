// Numbered library errors, report blocks and aborts.
#pragma once

namespace orv {

// Marks the error state and, as orvabort says, prints the report block and may end the run.
// `function` is the plain name; the running build's prefix is added here.
void displayError(int code, const char* file, const char* function, long line);
// The message text of a code (one or two lines, each ending in '\n'); panic text otherwise.
const char* errorMessage(int code);
void orv_error_check(int state);
void orv_abort_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void nomem();

}  // namespace orv

// Report `code` from the calling function and line.
#define ORV_REPORT(code, file) ::orv::displayError((code), (file), __func__, __LINE__)
// Store `code` in the record's error field, then report it.
#define ORV_ERROR(record, code, file)           \
    do {                                        \
        (record).error = (code);                \
        ::orv::displayError((code), (file), __func__, __LINE__); \
    } while (0)
