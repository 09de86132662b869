// The ordered log of every host call, its views, the command channel and the messages.
#include <cfenv>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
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

namespace {

// A conversion of the plain kind: its letter ('d' with `size` 0, 1 or 2 for int, long and long
// long; 'z' for %zu; 's'; 'f' with its precision) and where the format goes on after it.
struct Conversion {
    char kind = 0;
    int size = 0;
    int precision = 6;
    const char* next = nullptr;
};

// The conversion at `p` (just after its '%') when it is one the plain formatter writes as printf
// would: no flag, no width, and a precision for 'f' only. Null `next` otherwise.
Conversion plainConversion(const char* p)
{
    Conversion c;
    if (*p == 's') return {'s', 0, 0, p + 1};
    if (*p == 'z') return p[1] == 'u' ? Conversion{'z', 0, 0, p + 2} : c;
    if (*p == '.') {
        ++p;
        int precision = 0;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p, ++digits) {
            if (digits == 2) return c;
            precision = precision * 10 + (*p - '0');
        }
        return *p == 'f' ? Conversion{'f', 0, precision, p + 1} : c;
    }
    if (*p == 'f') return {'f', 0, 6, p + 1};
    int size = 0;
    while (*p == 'l' && size < 2) ++size, ++p;
    if (*p == 'd' || *p == 'i') return {'d', size, 0, p + 1};
    return c;
}

// printf's "%.Nf" for a finite number, where printf itself would write it so: the "C" form and
// rounding to nearest (printf follows the locale's decimal point and the rounding mode).
bool appendFixed(std::string& out, double value, int precision)
{
    if (!std::isfinite(value) || std::fegetround() != FE_TONEAREST) return false;
    const char* point = std::localeconv()->decimal_point;
    if (point[0] != '.' || point[1] != '\0') return false;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return false;
    out.append(buf, r.ptr);
    return true;
}

template <typename Integer>
void appendInteger(std::string& out, Integer value)
{
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// The text of a format made only of plain conversions (%s of a text, %d, %i, %ld, %lld, %zu,
// %f, %.Nf, %%), written as printf writes it; false for any other format, which printf writes.
bool formatPlain(const char* fmt, va_list args, std::string& out)
{
    for (const char* p = fmt; *p;) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.append(p);
            break;
        }
        out.append(p, percent);
        if (percent[1] == '%') {
            out += '%';
            p = percent + 2;
            continue;
        }
        const Conversion c = plainConversion(percent + 1);
        if (!c.next) return false;
        switch (c.kind) {
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) return false;
            out.append(text);
            break;
        }
        case 'z': appendInteger(out, va_arg(args, std::size_t)); break;
        case 'd':
            if (c.size == 0)
                appendInteger(out, va_arg(args, int));
            else if (c.size == 1)
                appendInteger(out, va_arg(args, long));
            else
                appendInteger(out, va_arg(args, long long));
            break;
        default:
            if (!appendFixed(out, va_arg(args, double), c.precision)) return false;
            break;
        }
        p = c.next;
    }
    return true;
}

}  // namespace

std::string vformat(const char* fmt, va_list args)
{
    // The common plain formats without printf; any other through it.
    {
        std::string out;
        va_list copy;
        va_copy(copy, args);
        const bool plain = formatPlain(fmt, copy, out);
        va_end(copy);
        if (plain) return out;
    }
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
