// The ordered log of every host call, its views, the command channel and the messages.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "host/internal.h"

namespace host {

namespace {
std::vector<LogEntry> entries;
std::uint64_t aborts = 0;  // runs ended through abort_message
LogSink sink;
// Where messages are echoed while no sink is set: standard error until a caller chooses.
bool echoChosen = false;
std::FILE* echoTo = nullptr;

std::FILE* echoStream()
{
    return echoChosen ? echoTo : stderr;
}

// A program of its own sees the host's messages as they come, one line each, as the runner's
// message stream shows them.
void echo(const LogEntry& e)
{
    std::FILE* to = echoStream();
    if (e.stream != Stream::Message || !to) return;
    std::fwrite(e.text.data(), 1, e.text.size(), to);
    if (e.text.empty() || e.text.back() != '\n') std::fputc('\n', to);
    std::fflush(to);
}
}  // namespace

namespace detail {

std::string vformat(const char* fmt, va_list args)
{
    // Formatted once where it fits a line: a second pass only for a longer text.
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

std::string num(double value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string num(long long value)
{
    return std::to_string(value);
}

std::string quoted(const char* text)
{
    if (!text) return "null";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += format("\\x%02x", static_cast<unsigned>(c));
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string mode(int character)
{
    if (character > 0x20 && character < 0x7f)
        return std::string("'") + static_cast<char>(character) + "'";
    return num(character);
}

std::string array(const double* values, double count)
{
    if (!values) return "null";
    std::string out = "[";
    const long n = std::isfinite(count) && count > 0 ? static_cast<long>(count) : 0;
    for (long i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += num(values[i]);
    }
    return out + "]";
}

std::string array(const int* values, int count)
{
    if (!values) return "null";
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += num(values[i]);
    }
    return out + "]";
}

void record(Stream stream, std::string call, std::vector<std::string> args, std::string text,
            double duration)
{
    LogEntry e{stream, std::move(call), std::move(args), std::move(text), duration, ix};
    // Written through, the entry is not kept: a run of many array elements holds no log.
    if (sink) {
        sink(e);
        return;
    }
    echo(e);
    entries.push_back(std::move(e));
}

void statement(std::string call, std::vector<std::string> args)
{
    std::string text = call + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) text += ", ";
        text += args[i];
    }
    text += ")";
    record(Stream::Statement, std::move(call), std::move(args), std::move(text));
}

void requireFinite(const char* call, const char* what, double value)
{
    if (!std::isfinite(value))
        abort_message("%s: %s is not a finite number (%g)", call, what, value);
}

}  // namespace detail

const std::vector<LogEntry>& callLog()
{
    return entries;
}

namespace {
std::vector<std::string> view(Stream s)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.stream == s) out.push_back(e.text);
    return out;
}
}  // namespace

std::vector<std::string> statements()
{
    return view(Stream::Statement);
}
std::vector<std::string> commands()
{
    return view(Stream::Command);
}
std::vector<std::string> messages()
{
    return view(Stream::Message);
}

std::string streamText(Stream stream)
{
    std::string out;
    for (const auto& e : entries) {
        if (e.stream != stream) continue;
        out += e.text;
        if (e.text.empty() || e.text.back() != '\n') out += '\n';
    }
    return out;
}

void clearLog()
{
    entries.clear();
}

LogSink setLogSink(LogSink s)
{
    LogSink previous = std::move(sink);
    sink = std::move(s);
    return previous;
}

std::FILE* setMessageEcho(std::FILE* to)
{
    std::FILE* previous = echoStream();
    echoChosen = true;
    echoTo = to;
    return previous;
}

void detail::resetLog()
{
    aborts = 0;
    entries.clear();
    sink = nullptr;
    echoChosen = false;
    echoTo = nullptr;
}

// ---- command channel and messages ----

void putCmd(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = detail::vformat(fmt, args);
    va_end(args);
    detail::record(Stream::Command, "putCmd", {text}, text);
}

namespace {
void message(const char* call, std::string text)
{
    std::string rendered = std::string(call) + ": " + text;
    detail::record(Stream::Message, call, {std::move(text)}, std::move(rendered));
}
}  // namespace

std::uint64_t abortsSoFar()
{
    return aborts;
}

void abort_message(const char* fmt, ...)
{
    ++aborts;
    va_list args;
    va_start(args, fmt);
    std::string text = detail::vformat(fmt, args);
    va_end(args);
    message("abort_message", text);
    throw RunAborted(text);
}

void warn_message(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = detail::vformat(fmt, args);
    va_end(args);
    message("warn_message", std::move(text));
}

void text_message(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = detail::vformat(fmt, args);
    va_end(args);
    message("text_message", std::move(text));
}

}  // namespace host
