// Engineering-notation number texts and the display texts of the engine's enumerations.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// Sign, mantissa of nine significant digits, exponent a multiple of three ("4.00000000e-06",
// "-123.456000e+00"); "0.00000000" below 1e-12; "NaN     " for NaN; for |value| >= 1e15 the
// out-of-range text (ending in a newline) and one host warning. The decade is chosen before the
// mantissa is rounded, so a mantissa that rounds up to the next decade keeps its decade's digits
// after the point and its exponent: 999.9999999 gives "1000.000000e+00".
void doubleToScientificString(double value, std::string& out);
std::string doubleToScientificString(double value);

// Texts of CalcFlag (multi-line texts continue at the dump's value column), flags,
// PadLocation, MathFunction and GenericShape; "UNKNOWN" for values without a text.
void getCalcFlagString(std::int32_t flag, std::string& out);
void getTrueFalseString(std::int32_t flag, std::string& out);
void getPadLocation(std::int32_t location, std::string& out);
void getFunction(std::int32_t function, std::string& out);
void getGenericShape(std::int32_t shape, std::string& out);

std::string getCalcFlagString(std::int32_t flag);
std::string getTrueFalseString(std::int32_t flag);
std::string getPadLocation(std::int32_t location);
std::string getFunction(std::int32_t function);
std::string getGenericShape(std::int32_t shape);

}  // namespace orv
