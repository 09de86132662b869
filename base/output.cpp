/*
 * Routes all formatted text through one replaceable sink. outputf formats and hands the text to
 * outputText. outputText drops it while computing silently; otherwise it passes the text to the
 * installed function or, when none is installed, writes and flushes standard output.
 */
#include "base/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "base/text.h"
#include "base/writeback.h"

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
    if (computingSilently()) return;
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
    const std::string text = vsformat(format, ap);
    va_end(ap);
    outputText(text);
}

OutputSink setOutputSink(OutputSink s)
{
    // Returns the old sink, so a caller such as a test can put it back afterwards.
    return std::exchange(sink(), std::move(s));
}

}  // namespace orv
