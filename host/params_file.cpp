// The parameter-file format: one parameter a line, `name value [value ...]`, numbers or texts
// in double quotes, '#' starting a comment; and the set's own additions and replacements.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

#include "host/internal.h"

namespace host {

using detail::isParameterName;
using detail::isRealGlobal;
using detail::isTextGlobal;

namespace {

// Reads one number token: the set's own rule allows one leading '+' ("+-1" is none).
NumberRead parseNumber(std::string_view token, double& value)
{
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (!token.empty() && token.front() == '-') return NumberRead::Malformed;
    }
    return readNumber(token, value);
}

// Where a line is: a fault in it is reported with the file and the line.
struct Where {
    const std::string& file;
    int line;
    [[noreturn]] void fail(const std::string& why) const { throw ParameterError(file, line, why); }
};

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// One line taken apart: the name and its values.
struct Line {
    std::string name;
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

std::string quotedName(std::string_view name)
{
    return quoted(name, kTokenShown);
}

// The text in double quotes that starts at raw[i] ('"'); i is left after the closing quote.
std::string readQuoted(std::string_view raw, std::size_t& i, const std::string& name,
                       const Where& where)
{
    const std::size_t n = raw.size();
    std::string value;
    ++i;
    bool closed = false;
    while (i < n) {
        const char c = raw[i++];
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\') {
            if (i >= n) break;
            const char esc = raw[i++];
            if (esc == '"' || esc == '\\')
                value += esc;
            else
                where.fail("unknown escape \\" + printable(std::string_view(&esc, 1)) +
                           " in a text of " + quotedName(name));
        } else if (c == '\0') {
            // A C text would end there: the host would read less than the file says.
            where.fail("a text of " + quotedName(name) + " holds a NUL character");
        } else {
            value += c;
        }
        // No caller keeps more, and every message that quotes the text would repeat it whole.
        if (value.size() > maxTextValue)
            where.fail("a text of " + quotedName(name) + " is longer than " +
                       std::to_string(maxTextValue) + " characters, the most the host keeps");
    }
    if (!closed) where.fail("unterminated text in " + quotedName(name));
    if (i < n && !blank(raw[i]) && raw[i] != '#')
        where.fail("a text of " + quotedName(name) + " must be followed by a blank");
    return value;
}

// One number of a line, or the reason it is none.
double readNumber(std::string_view token, const std::string& name, const Where& where)
{
    double v = 0;
    const NumberRead r = parseNumber(token, v);
    if (r == NumberRead::Ok) return v;
    const std::string what = "the number " + quotedName(token) + " of " + quotedName(name);
    where.fail(what + (r == NumberRead::OutOfRange  ? " is out of range"
                       : r == NumberRead::NotFinite ? " is not finite"
                                                    : " does not parse"));
}

// The name and the values of one line; false for a blank or comment line.
bool splitLine(std::string_view raw, const Where& where, Line& line)
{
    bool haveName = false;
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (true) {
        while (i < n && blank(raw[i])) ++i;
        if (i >= n || raw[i] == '#') break;
        if (raw[i] == '"') {
            if (!haveName) where.fail("a line must begin with a parameter name");
            line.texts.push_back(readQuoted(raw, i, line.name, where));
            continue;
        }
        std::size_t j = i;
        while (j < n && !blank(raw[j]) && raw[j] != '#' && raw[j] != '"') ++j;
        const std::string_view token = raw.substr(i, j - i);
        i = j;
        if (haveName) {
            line.numbers.push_back(readNumber(token, line.name, where));
            continue;
        }
        if (!isParameterName(token)) where.fail(quotedName(token) + " is not a parameter name");
        line.name = token;
        haveName = true;
    }
    return haveName;
}

// The parameter of a line, checked against the set so far and against what the host reads.
Parameter makeParameter(Line line, const ParameterSet& set, const Where& where)
{
    Parameter p;
    p.name = std::move(line.name);
    p.line = where.line;
    const std::string& name = p.name;
    // The reason is formed only for a refusal: most lines pass.
    auto refuse = [&](const std::string& why) {
        where.fail("parameter " + quotedName(name) + why);
    };
    if (line.numbers.empty() && line.texts.empty()) refuse(" has no value");
    if (!line.numbers.empty() && !line.texts.empty()) refuse(" mixes numbers and texts");
    if (name == "ix" || name == "arraydim")
        where.fail("'" + name + "' follows from 'array' and cannot be set");
    if (const Parameter* before = set.find(name))
        refuse(" is given twice (first on line " + std::to_string(before->line) + ")");
    p.isText = !line.texts.empty();
    if (p.isText) {
        p.texts = std::move(line.texts);
        if (isRealGlobal(name)) refuse(" must be a number");
    } else {
        p.reals = std::move(line.numbers);
        if (isTextGlobal(name)) refuse(" must be a text");
    }
    if (name == "pss" && p.reals.size() > static_cast<std::size_t>(maxSlices))
        where.fail("'pss' holds more than " + std::to_string(maxSlices) + " slice positions");
    if (name == "nucgamma" && p.reals[0] == 0) where.fail("'nucgamma' must not be 0");
    if (p.count() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        refuse(" has more values than the host holds (32767)");
    return p;
}

// The whole of a parameter file, read once, through the host's opener: only a regular file (a
// FIFO would block, a device never end) of at most maxParameterFileBytes. A read that fails is an
// error, never the end of the file.
std::string readSetFile(const std::string& path)
{
    auto fail = [&path](const std::string& why) { throw ParameterError(path, 0, why); };
    // Each reason ends with the system's own words for it.
    auto failed = [&fail](const char* what, int error) {
        fail(std::string(what) + " (" + std::strerror(error) + ")");
    };
    const Input in = openInput(path, InputKind::ParameterSet);
    if (in.refusal == Refusal::Directory) failed("cannot be read", EISDIR);
    if (in.refusal == Refusal::NotRegular || in.refusal == Refusal::TooLarge) fail(in.why);
    if (!in.file) failed("cannot be opened for reading", in.error != 0 ? in.error : EIO);
    const int fd = fileno(in.file.get());
    struct stat st {};
    if (::fstat(fd, &st) != 0) failed("cannot be read", errno);
    const std::string limit = "larger than " + std::to_string(maxParameterFileBytes) +
                              " bytes, the most a parameter set may hold";
    // One byte more than the file's size: a file that grows while it is read is still seen.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    while (true) {
        if (got == text.size()) {
            if (text.size() > maxParameterFileBytes) fail("is " + limit);
            text.resize(std::min(2 * text.size(), maxParameterFileBytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed("cannot be read", errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

}  // namespace

bool detail::isParameterName(std::string_view s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

ParameterError::ParameterError(std::string f, int l, std::string why)
    : std::runtime_error(printable(f, kFileNameShown) + ":" + std::to_string(l) + ": " + why),
      file(std::move(f)),
      line(l),
      reason(std::move(why))
{
}

ParameterSet ParameterSet::parseFile(const std::string& path)
{
    ParameterSet set = parseText(readSetFile(path), path);
    // A set without parameters would run on the defaults alone, with a warning for every
    // parameter the sequence reads.
    if (set.params_.empty()) throw ParameterError(path, 0, "holds no parameter");
    return set;
}

ParameterSet ParameterSet::parseText(const std::string& text, const std::string& fileName)
{
    ParameterSet set;
    set.file_ = fileName;
    const std::string_view all(text);
    // Room for a parameter on every line (one takes at least "a 1\n"), so that a large set is
    // neither moved as it grows nor its index rebuilt: memory and time follow the file.
    const std::size_t lines = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    const std::size_t room = std::min(lines + 1, all.size() / 4 + 1);
    set.params_.reserve(room);
    set.slots_.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * room + 2)), 0);
    int lineNo = 0;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view raw = all.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const Where where{fileName, lineNo};
        Line line;
        if (!splitLine(raw, where, line)) continue;  // blank or comment line
        set.add(makeParameter(std::move(line), set, where));
    }
    if (const Parameter* tn = set.find("tn"); tn && !set.find("nucgamma"))
        for (const auto& name : tn->texts)
            if (!detail::nucleusGamma(name))
                throw ParameterError(
                    fileName, tn->line,
                    "tn: unknown nucleus " + quotedName(name) + " (give its ratio as 'nucgamma')");
    set.expandArray();
    return set;
}

namespace {

// The upper half of a name's hash: where its slot lies and what a probe compares first.
std::uint64_t hashHalf(std::string_view name)
{
    const std::uint64_t h = std::hash<std::string_view>()(name);
    return (h >> 32) ^ (h & 0xffffffffu);
}

constexpr std::uint64_t kIndexMask = 0xffffffffu;

}  // namespace

const Parameter* ParameterSet::find(const std::string& name) const
{
    if (slots_.empty()) return nullptr;
    const std::uint64_t half = hashHalf(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = half & mask; slots_[s] != 0; s = (s + 1) & mask) {
        if (slots_[s] >> 32 != half) continue;
        const Parameter& p = params_[(slots_[s] & kIndexMask) - 1];
        if (p.name == name) return &p;
    }
    return nullptr;
}

// Enters a slot value (hash half and index + 1) at its place or the next free one after it.
void ParameterSet::index(std::uint64_t slot)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = (slot >> 32) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = slot;
}

// Appends a parameter whose name the set does not hold; the slots (a power of two, for the mask)
// stay at most half full.
void ParameterSet::add(Parameter p)
{
    const std::uint64_t slot = hashHalf(p.name) << 32 | (params_.size() + 1);
    params_.push_back(std::move(p));
    if (2 * params_.size() > slots_.size()) {
        std::vector<std::uint64_t> old(slots_.empty() ? 16 : 2 * slots_.size());
        old.swap(slots_);
        for (const std::uint64_t v : old)
            if (v != 0) index(v);
    }
    index(slot);
}

void ParameterSet::setReal(const std::string& name, std::vector<double> values)
{
    Parameter p;
    p.name = name;
    p.reals = std::move(values);
    put(std::move(p));
}

void ParameterSet::setText(const std::string& name, std::vector<std::string> values)
{
    Parameter p;
    p.name = name;
    p.isText = true;
    p.texts = std::move(values);
    put(std::move(p));
}

// Replaces the parameter of the same name in place (keeping its line) or adds it at the end.
void ParameterSet::put(Parameter p)
{
    if (const Parameter* q = find(p.name)) {
        Parameter& same = params_[static_cast<std::size_t>(q - params_.data())];
        p.line = same.line;
        same = std::move(p);
    } else {
        add(std::move(p));
    }
    expandArray();
}

}  // namespace host
