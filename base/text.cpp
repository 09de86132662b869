/*
 * Text formatting over std::string: printf-style formatting that grows the string, one-decimal
 * fixed output rounded as printf rounds, short decimal texts that read back to a double exactly or
 * nearly, rounding to three significant digits, and joining word lists for messages.
 */
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orv {

namespace {
void vappend(std::string& out, const char* format, va_list args)
{
    if (!format) return;
    char small[256];
    // The trial run uses a copy, so args stays unread for the second vsnprintf when the text does
    // not fit.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    // This leaves room for the terminator vsnprintf writes, which is cut off afterwards. For a
    // 300-character result, 256 is too small, so the string grows by 301 and then shrinks to 300.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args);
    out.resize(at + static_cast<std::size_t>(n));
}
}  // namespace

std::string vsformat(const char* format, va_list args)
{
    std::string out;
    vappend(out, format, args);
    return out;
}

std::string sformat(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string out = vsformat(format, ap);
    va_end(ap);
    return out;
}

void appendf(std::string& out, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vappend(out, format, ap);
    va_end(ap);
}

void appendFixed1(std::string& out, double value, int width)
{
    // Tenths as whole numbers are exact below 2^52; beyond that (and for NaN or infinity)
    // printf itself.
    if (!(std::fabs(value) < 1e14)) {
        appendf(out, "%*.1f", width, value);
        return;
    }
    // printf rounds the exact binary value, halves to even. value·10 is rounded once: when it
    // lands on a half, the product's exact remainder (fma) says on which side the value lies;
    // elsewhere the remainder is too small to cross a half.
    const double scaled = value * 10;
    double tenths = std::nearbyint(scaled);
    if (std::fabs(scaled - tenths) == 0.5) {
        // 0.35 is stored just below 0.35, so scaled rounds to exactly 3.5, rest is negative, and
        // tenths becomes 3, giving "0.3" as printf does.
        const double rest = std::fma(value, 10, -scaled);
        if (rest > 0) tenths = std::floor(scaled) + 1;
        if (rest < 0) tenths = std::floor(scaled);
    }
    const auto whole = static_cast<long long>(std::fabs(tenths));
    char digits[32];
    char* end = digits;
    // The sign comes from the value itself, so -0.04 prints as "-0.0", as printf does.
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, digits + 28, whole / 10).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + whole % 10);
    const auto n = static_cast<int>(end - digits);
    if (n < width) out.append(static_cast<std::size_t>(width - n), ' ');
    out.append(digits, static_cast<std::size_t>(n));
}

std::string asGiven(double value)
{
    std::string text = sformat("%g", value);
    if (!std::isfinite(value)) return text;
    // Tries %g (six digits), then 7, 8 and more digits until the text reads back to the same
    // double; 17 always does. 0.1 stops at "0.1", while 1.0/3 needs 17 digits.
    for (int digits = 7;; ++digits) {
        double back = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        if ((ec == std::errc() && end == text.data() + text.size() && back == value) || digits > 17)
            return text;
        text = sformat("%.*g", digits, value);
    }
}

std::string asComputed(double value)
{
    if (!std::isfinite(value)) return asGiven(value);
    // Accepts a text within about four units in the last place, so 0.1 + 0.2 gives "0.3", where
    // asGiven gives "0.30000000000000004".
    const double within = 4 * std::numeric_limits<double>::epsilon() * std::fabs(value);
    for (int digits = 6; digits <= 17; ++digits) {
        const std::string text = sformat("%.*g", digits, value);
        double back = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        if (ec == std::errc() && end == text.data() + text.size() &&
            std::fabs(back - value) <= within)
            return text;
    }
    return asGiven(value);
}

std::string shownAbove(double value, double bound, int decimals)
{
    std::string shown = sformat("%.*f", decimals, value);
    // Adds decimals until the text reads above bound: 4.0004 against 4 at three decimals gives
    // "4.0004", not "4.000".
    for (int digits = decimals + 1; !(std::strtod(shown.c_str(), nullptr) > bound); ++digits) {
        if (digits > 17) return asGiven(value);
        shown = sformat("%.*f", digits, value);
    }
    return shown;
}

namespace {
double threeDigitUnit(double x)
{
    // Gives the place value of the third significant digit, so 4047 gives 10; x must be positive
    // for log10.
    return std::pow(10.0, std::floor(std::log10(x)) - 2);
}
}  // namespace

double upToThreeDigits(double x)
{
    const double unit = threeDigitUnit(x);
    // The 1e-12 nudge keeps a value already at three digits from moving up a step when the
    // quotient lands a hair above a whole number; 4047 rises to 4050.
    return std::ceil(x / unit * (1 - 1e-12)) * unit;
}

double downToThreeDigits(double x)
{
    const double unit = threeDigitUnit(x);
    return std::floor(x / unit * (1 + 1e-12)) * unit;
}

std::string listed(const std::vector<std::string>& words, const char* last)
{
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && i + 1 == words.size()) {
            out += ' ';
            out += last;
            out += ' ';
        } else if (i > 0) {
            out += ", ";
        }
        // {"a", "b", "c"} with "and" gives "a, b and c"; a single word stands alone, and an empty
        // list gives an empty text.
        out += words[i];
    }
    return out;
}

}  // namespace orv
