// What the preparation modules share: their text parameters, the yes/no switch test and the
// check of the fine powers they compute.
#pragma once

#include <string>

namespace orv {

// A text parameter of 256 characters (at most 255 and the terminator), "" when missing.
std::string readModuleText(const char* name);

// Switches are on when their first character is 'y'.
inline bool switchedOn(const std::string& text) { return !text.empty() && text[0] == 'y'; }

// The fine powers a module plays lie on the transmitter's 0..4095 scale (within the library
// tolerance): any other ends the run, naming the entry, its value and where it came from.
void requireFinePowers(const char* function, const char* table, const double* powers, int count,
                       const char* origin);

}  // namespace orv
