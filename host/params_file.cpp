// The parameter-file format: one parameter a line, `name value [value ...]`, numbers or texts
// in double quotes, '#' starting a comment; and the set's own additions and replacements.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>

#include "host/internal.h"

namespace host {

using detail::isParameterName;
using detail::isRealGlobal;
using detail::isTextGlobal;

namespace {

// Reads one number token; from_chars ignores the locale.
bool parseNumber(const std::string& token, double& value)
{
    const char* b = token.data();
    const char* e = b + token.size();
    if (b != e && *b == '+') {
        ++b;
        if (b != e && (*b == '-' || *b == '+')) return false;  // "+-1" is no number
    }
    if (b == e) return false;
    const auto r = std::from_chars(b, e, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == e;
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

// One line taken apart: the name and its values as written.
struct Line {
    std::string name;
    std::vector<std::string> numbers, texts;
};

// The text in double quotes that starts at raw[i] ('"'); i is left after the closing quote.
std::string readQuoted(const std::string& raw, std::size_t& i, const std::string& name,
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
                where.fail(std::string("unknown escape \\") + esc + " in a text of '" + name + "'");
        } else if (c == '\0') {
            // A C text would end there: the host would read less than the file says.
            where.fail("a text of '" + name + "' holds a NUL character");
        } else {
            value += c;
        }
    }
    if (!closed) where.fail("unterminated text in '" + name + "'");
    if (i < n && !blank(raw[i]) && raw[i] != '#')
        where.fail("a text of '" + name + "' must be followed by a blank");
    return value;
}

// The name and the values of one line; false for a blank or comment line.
bool splitLine(const std::string& raw, const Where& where, Line& line)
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
        std::string token = raw.substr(i, j - i);
        i = j;
        if (!haveName) {
            if (!isParameterName(token)) where.fail("'" + token + "' is not a parameter name");
            line.name = token;
            haveName = true;
            continue;
        }
        double v = 0;
        const std::string what = "the number '" + token + "' of '" + line.name + "'";
        if (!parseNumber(token, v)) where.fail(what + " does not parse");
        if (!std::isfinite(v)) where.fail(what + " is not finite");
        line.numbers.push_back(token);
    }
    return haveName;
}

// The parameter of a line, checked against the set so far and against what the host reads.
Parameter makeParameter(Line line, const ParameterSet& set, const Where& where)
{
    const std::string& name = line.name;
    const std::string what = "parameter '" + name + "'";
    if (line.numbers.empty() && line.texts.empty()) where.fail(what + " has no value");
    if (!line.numbers.empty() && !line.texts.empty()) where.fail(what + " mixes numbers and texts");
    if (name == "ix" || name == "arraydim")
        where.fail("'" + name + "' follows from 'array' and cannot be set");
    if (const Parameter* before = set.find(name))
        where.fail(what + " is given twice (first on line " + std::to_string(before->line) + ")");
    Parameter p;
    p.name = name;
    p.line = where.line;
    p.isText = !line.texts.empty();
    if (p.isText) {
        p.texts = std::move(line.texts);
        if (isRealGlobal(name)) where.fail(what + " must be a number");
    } else {
        for (const auto& t : line.numbers) {
            double v = 0;
            parseNumber(t, v);
            p.reals.push_back(v);
        }
        if (isTextGlobal(name)) where.fail(what + " must be a text");
    }
    if (name == "pss" && p.reals.size() > static_cast<std::size_t>(maxSlices))
        where.fail("'pss' holds more than " + std::to_string(maxSlices) + " slice positions");
    if (name == "nucgamma" && p.reals[0] == 0) where.fail("'nucgamma' must not be 0");
    if (p.count() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
        where.fail(what + " has more values than the host holds (32767)");
    return p;
}

}  // namespace

bool detail::isParameterName(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

ParameterError::ParameterError(std::string f, int l, std::string why)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + why),
      file(std::move(f)),
      line(l),
      reason(std::move(why))
{
}

ParameterSet ParameterSet::parseFile(const std::string& path)
{
    // Read through stdio so that a read error (a directory opens but cannot be read) is seen
    // rather than taken for an empty set.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) throw ParameterError(path, 0, "cannot be opened for reading");
    std::string text;
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0) text.append(buf, got);
    if (std::ferror(in.get())) throw ParameterError(path, 0, "cannot be read");
    return parseText(text, path);
}

ParameterSet ParameterSet::parseText(const std::string& text, const std::string& fileName)
{
    ParameterSet set;
    set.file_ = fileName;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const Where where{fileName, lineNo};
        Line line;
        if (!splitLine(raw, where, line)) continue;  // blank or comment line
        set.params_.push_back(makeParameter(std::move(line), set, where));
    }
    if (const Parameter* tn = set.find("tn"); tn && !set.find("nucgamma"))
        for (const auto& name : tn->texts)
            if (!detail::nucleusGamma(name))
                throw ParameterError(
                    fileName, tn->line,
                    "unknown nucleus '" + name + "' (give its ratio as 'nucgamma')");
    set.expandArray();
    return set;
}

const Parameter* ParameterSet::find(const std::string& name) const
{
    for (const auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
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
    for (auto& q : params_)
        if (q.name == p.name) {
            p.line = q.line;
            q = std::move(p);
            expandArray();
            return;
        }
    params_.push_back(std::move(p));
    expandArray();
}

}  // namespace host
