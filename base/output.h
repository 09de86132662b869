// The library's output sink: record dumps and error report blocks. Standard output by default;
// tests capture it.
#pragma once

#include <functional>
#include <string_view>

namespace orv {

void outputText(std::string_view text);
void outputf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replace the sink (an empty function restores standard output); returns the previous one.
using OutputSink = std::function<void(std::string_view)>;
OutputSink setOutputSink(OutputSink sink);

}  // namespace orv
