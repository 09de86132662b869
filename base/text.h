// Formatting into strings ("C" locale, printf rules), for every text the library builds.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace orv {

// printf into a new string, whatever its length.
std::string sformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vsformat(const char* format, va_list args);
// printf appended to `out`.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// `value` appended as "%*.1f" prints it with this field width, digit for digit, without printf's
// cost for the thousands of sample lines of a shape file.
void appendFixed1(std::string& out, double value, int width);
// `value` as a refusal quotes it: as "%g" prints it when that text reads back as the value,
// else with the fewest digits ("%.7g" to "%.17g") that do, so a value just beyond a bound is
// never shown as the bound itself. NaN and infinities as "%g" prints them.
std::string asGiven(double value);
// A figure the library computed (a time of k raster steps, 20 * 4e-6 = 7.999999999999999e-05) with
// the fewest digits, from "%g"'s six, that read back within the computation's rounding (4 units
// in the last place), else as asGiven. Never for a value compared against a bound it may lie a
// hair beyond: a refusal shows that as given.
std::string asComputed(double value);
// `value`, known to lie above `bound`, with `decimals` digits after the point, or as many more as
// show it above the bound (a value a hair above gmax is not shown as gmax itself).
std::string shownAbove(double value, double bound, int decimals);
// `x` (> 0) rounded up, or down, to three significant digits, a quotient that only a rounding
// error lifts past a step staying on it: the least, or the most, a refusal offers still plays as
// "%g" prints it.
double upToThreeDigits(double x);
double downToThreeDigits(double x);
// The words as a sentence lists them: "a", "a and b", "a, b and c" (with `last` "or": "a, b or
// c").
std::string listed(const std::vector<std::string>& words, const char* last = "and");

}  // namespace orv
