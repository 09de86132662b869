// What the preparation modules share: their text parameters, the yes/no switch test and the
// check of the fine powers they compute.
#pragma once

#include <initializer_list>
#include <string>

namespace orv {

// One host parameter of a module and the global it fills: a text of 256 characters (at most
// 255 and the terminator, "" when missing), or a number that is 0 when missing, with a warning
// when `warn` is set.
struct ModuleParameter {
    const char* name;
    std::string* text;
    double* number;
    bool warn;
};
inline ModuleParameter textParameter(const char* name, std::string& global)
{
    return {name, &global, nullptr, false};
}
inline ModuleParameter numberParameter(const char* name, double& global, bool warn = false)
{
    return {name, nullptr, &global, warn};
}
// Reads the parameters in the order given.
void readModuleParameters(std::initializer_list<ModuleParameter> parameters);

// Switches are on when their first character is 'y'.
inline bool switchedOn(const std::string& text)
{
    return !text.empty() && text[0] == 'y';
}

// The fine powers a module plays lie on the transmitter's 0..4095 scale (within the library
// tolerance): any other ends the run, naming the entry, its value and where it came from.
void requireFinePowers(const char* function, const char* table, const double* powers, int count,
                       const char* origin);

}  // namespace orv
