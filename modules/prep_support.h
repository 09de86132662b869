// What the preparation modules share: their text parameters, the yes/no switch test, the check
// of the fine powers they compute, and the host's slice positions and slice-loop mode.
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

// The host's slice positions (pss) and the modules' per-slice lists hold host::maxSlices
// entries: a larger slice count ns ends the run, naming the function.
void requireSlicePositions(const char* function);
// The slice-loop mode that the per-slice list statements take: the second character of the
// host's seqcon. A seqcon too short to have one ends the run, naming the function.
char sliceListMode(const char* function);

}  // namespace orv
