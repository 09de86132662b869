#include "base/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

namespace orv {

namespace {
// Function-local so that nothing is constructed before an entry point runs.
OutputSink& sink()
{
    static OutputSink s;
    return s;
}
}  // namespace

void outputText(std::string_view text)
{
    OutputSink& s = sink();
    if (s) {
        s(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void outputf(const char* format, ...)
{
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(ap);
        return;
    }
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    va_end(ap);
    text.resize(static_cast<std::size_t>(n));
    outputText(text);
}

OutputSink setOutputSink(OutputSink s)
{
    return std::exchange(sink(), std::move(s));
}

}  // namespace orv
