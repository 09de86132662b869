/*
 * Renders numbers in engineering notation and maps enumeration values to display texts.
 * doubleToScientificString first screens out NaN, near-zero values and magnitudes that are too
 * large, and handles the smallest decades with fixed limits. It then scans a table of decades from
 * 1e-8 to 1e14, where each row gives the digits before the point, the scale and the exponent, and
 * formatMantissa prints nine significant digits. The enumeration texts are value-indexed tables
 * read through textAt, which turns out-of-range values or missing entries into "UNKNOWN". Each
 * text function has an output-parameter form and a returning form generated by a macro.
 */
#include "engine/format.h"

#include <cmath>
#include <cstddef>

#include "base/text.h"
#include "host/host.h"

namespace orv {

namespace {

// This is an absolute tolerance, used for decade edges and for deciding whether to print a minus
// sign.
constexpr double kFmtTol = 1e-9;

const char* const kOutOfRange =
    "ERROR: Input number out of range - FUNCTION INTENDED FOR INTERNAL ORV USE ONLY !\n";

// One row of the notation table: a decade's mantissa format, scale and exponent text.
struct Row {
    double decade;  // P: the row holds P <= a < 10 P, with the tolerance at both ends
    int digits;     // 1, 2 or 3 digits before the point
    double scale;   // mantissa = a * scale (negative exponents) or a / scale (positive)
    // True for exponents of +03 and above, where the value is divided down to its mantissa instead
    // of multiplied up.
    bool divide;
    const char* exponent;
};

// There are three rows per exponent, one for each count of digits before the point. Example:
// 123456 lies in the 1e5 decade, so it is divided by 1e3 to 123.456 and prints as
// "123.456000e+03".
constexpr Row kRows[] = {
    {1e-8, 2, 1e9, false, "e-09"}, {1e-7, 3, 1e9, false, "e-09"}, {1e-6, 1, 1e6, false, "e-06"},
    {1e-5, 2, 1e6, false, "e-06"}, {1e-4, 3, 1e6, false, "e-06"}, {1e-3, 1, 1e3, false, "e-03"},
    {1e-2, 2, 1e3, false, "e-03"}, {1e-1, 3, 1e3, false, "e-03"}, {1e0, 1, 1.0, false, "e+00"},
    {1e1, 2, 1.0, false, "e+00"},  {1e2, 3, 1.0, false, "e+00"},  {1e3, 1, 1e3, true, "e+03"},
    {1e4, 2, 1e3, true, "e+03"},   {1e5, 3, 1e3, true, "e+03"},   {1e6, 1, 1e6, true, "e+06"},
    {1e7, 2, 1e6, true, "e+06"},   {1e8, 3, 1e6, true, "e+06"},   {1e9, 1, 1e9, true, "e+09"},
    {1e10, 2, 1e9, true, "e+09"},  {1e11, 3, 1e9, true, "e+09"},  {1e12, 1, 1e12, true, "e+12"},
    {1e13, 2, 1e12, true, "e+12"}, {1e14, 3, 1e12, true, "e+12"},
};

void formatMantissa(std::string& out, const char* sign, int digits, double mantissa,
                    const char* exponent)
{
    // Each format gives nine significant digits: one, two or three before the point and eight,
    // seven or six after it. The width is only a minimum, so nothing is padded.
    switch (digits) {
    case 1: out = sformat("%s%1.8f", sign, mantissa); break;
    case 2: out = sformat("%s%2.7f", sign, mantissa); break;
    default: out = sformat("%s%3.6f", sign, mantissa); break;
    }
    out += exponent;
}

bool inDecade(double a, double p)
{
    const double top = 10.0 * p;
    // A value within kFmtTol below the decade's top is left for the next row. A value within
    // kFmtTol of its bottom counts as inside this decade.
    return (a > p || std::fabs(a - p) <= kFmtTol) && (a < top && std::fabs(a - top) > kFmtTol);
}

// The display texts of the enumerations, by value; a value without a text is "UNKNOWN".
// Multi-line calc-flag texts continue at the dump's value column.
constexpr const char* kCalcFlagTexts[] = {
    "Moment from duration &\n\t\t\tamplitude",
    "Amplitude from moment &\n\t\t\tduration",
    "Duration from moment &\n\t\t\tamplitude",
    "Shortest duration &\n\t\t\tamplitude from moment",
    "Moment from duration &\n\t\t\tamplitude & ramp time",
    "Amplitude from moment,\n\t\t\tduration & ramp time",
    "Duration from moment,\n\t\t\tamplitude & ramp time",
    "Shortest duration &\n\t\t\tamplitude from moment &\n\t\t\tramp time",
};
constexpr const char* kPadLocationTexts[] = {"Back", "Front", "Both"};
constexpr const char* kFunctionTexts[] = {"Linear", nullptr, "Sine", nullptr, nullptr, "Gauss"};
constexpr const char* kGenericShapeTexts[] = {nullptr,   "Trapezoid", "Sine",      "Ramp",
                                              "Plateau", "Gauss",     "Triangular"};

template <std::size_t N>
const char* textAt(const char* const (&texts)[N], std::int32_t value)
{
    // Example: function 1 lies inside the table but its entry is null, so it reads "UNKNOWN". A
    // negative value or one past the end also reads "UNKNOWN".
    const bool known = value >= 0 && static_cast<std::size_t>(value) < N && texts[value] != nullptr;
    return known ? texts[value] : "UNKNOWN";
}

}  // namespace

void doubleToScientificString(double value, std::string& out)
{
    // NaN is checked first because every comparison below would be false for it.
    if (std::isnan(value)) {
        out = "NaN     ";
        return;
    }
    const double a = std::fabs(value);
    const char* sign = (value < 0.0 && a > kFmtTol) ? "-" : "";
    if (a < 1e-12) {
        out = "0.00000000";
        return;
    }
    if (a >= 1e15) {
        out = kOutOfRange;
        host::warn_message("%s",
                           "WARNING: Function <doubleToScientificString> detected a value GTE "
                           "1e+15 --> out of range!");
        return;
    }
    // The four smallest rows have exact limits.
    if (a < 1e-11) return formatMantissa(out, sign, 1, a * 1e12, "e-12");
    if (a < 1e-10) return formatMantissa(out, sign, 2, a * 1e12, "e-12");
    if (a < 1e-9) return formatMantissa(out, sign, 3, a * 1e12, "e-12");
    if (a < 1e-8) return formatMantissa(out, sign, 1, a * 1e9, "e-09");
    for (const Row& row : kRows) {
        if (inDecade(a, row.decade)) {
            // Example: 4e-6 matches the 1e-6 row, is multiplied by 1e6 to 4, and prints as
            // "4.00000000e-06".
            const double mantissa = row.divide ? a / row.scale : a * row.scale;
            return formatMantissa(out, sign, row.digits, mantissa, row.exponent);
        }
    }
    // Not reached: the decades cover 1e-8 up to 1e15 without a gap.
    formatMantissa(out, sign, 3, a / 1e12, "e+12");
}

std::string doubleToScientificString(double value)
{
    std::string out;
    doubleToScientificString(value, out);
    return out;
}

void getCalcFlagString(std::int32_t flag, std::string& out)
{
    out = textAt(kCalcFlagTexts, flag);
}
void getTrueFalseString(std::int32_t flag, std::string& out)
{
    out = flag != 0 ? "True" : "False";
}
void getPadLocation(std::int32_t location, std::string& out)
{
    out = textAt(kPadLocationTexts, location);
}
void getFunction(std::int32_t function, std::string& out)
{
    out = textAt(kFunctionTexts, function);
}
void getGenericShape(std::int32_t shape, std::string& out)
{
    out = textAt(kGenericShapeTexts, shape);
}

// For each text function, this generates the form that returns the text by calling the
// output-parameter form.
#define ORV_TEXT_RETURNING(fn)         \
    std::string fn(std::int32_t value) \
    {                                  \
        std::string out;               \
        fn(value, out);                \
        return out;                    \
    }
ORV_TEXT_RETURNING(getCalcFlagString)
ORV_TEXT_RETURNING(getTrueFalseString)
ORV_TEXT_RETURNING(getPadLocation)
ORV_TEXT_RETURNING(getFunction)
ORV_TEXT_RETURNING(getGenericShape)
#undef ORV_TEXT_RETURNING

}  // namespace orv
