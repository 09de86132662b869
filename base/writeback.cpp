/*
 * Writes computed values back to host parameters as host macro lines sent through host::putCmd.
 * Each write is guarded: the current value is set only if the parameter exists, and the processed
 * copy only if that exists. A count of live SilentComputation scopes suppresses every write while
 * it is above zero. A name or text holding a quote, backslash or line break gets a warning and is
 * not written.
 */
#include "base/writeback.h"
#include "base/error.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/state.h"
#include "host/host.h"

namespace orv {

namespace {

// The SilentComputation scopes alive.
constinit int g_silent = 0;

// A quote, a backslash or a line break in a name or text would end the macro's quoting and let
// the rest run as host macro code.
bool safeForMacro(const char* text)
{
    return std::strpbrk(text, "'\\\n\r") == nullptr;
}

// Returns true, after one warning naming the parameter, when either string is unsafe; callers then
// write nothing.
bool refuseUnsafe(const char* what, const char* name, const char* text)
{
    if (safeForMacro(name) && safeForMacro(text)) return false;
    host::warn_message(
        "%s: the parameter name or value of '%s' contains a quote, backslash or "
        "line break; it is not written back\n",
        buildName(what).c_str(), name);
    return true;
}

}  // namespace

SilentComputation::SilentComputation()
{
    ++g_silent;
}

SilentComputation::~SilentComputation()
{
    --g_silent;
}

// Scopes nest through the count: with two alive it is 2, and ending one leaves 1, still silent.
bool computingSilently()
{
    return g_silent > 0;
}

void putarray(const char* name, const double* values, int count)
{
    if (computingSilently()) return;
    // A null name or array, or a count below 1, writes nothing and warns of nothing.
    if (!name || !values || count < 1) return;
    if (refuseUnsafe("putarray", name, "")) return;
    // Checked whole before the first line: a partial array would shift the indices.
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            refuse("%s: value %d of parameter '%s' is not a finite number",
                   buildName("putarray").c_str(), i + 1, name);
    }

    host::putCmd("exists('%s','parameter'):$ex\n", name);
    host::putCmd("if ($ex > 0) then \n");
    // values[0] goes to the bare name and values[i-1] to index i from 2: a count of 3 writes name,
    // name[2], name[3].
    host::putCmd("  %s = %.10f\n", name, values[0]);
    for (int i = 2; i <= count; ++i) host::putCmd("  %s[%d] = %.10f\n", name, i, values[i - 1]);
    host::putCmd("endif\n");
    host::putCmd("exists('%s','parameter','processed'):$ex\n", name);
    host::putCmd("if ($ex > 0) then \n");
    // The processed copy gets the same values, the first with index 0 and the rest with their
    // 1-based index.
    host::putCmd("  setvalue('%s',%.10f,0,'processed')\n", name, values[0]);
    for (int i = 2; i <= count; ++i)
        host::putCmd("  setvalue('%s',%.10f,%d,'processed')\n", name, values[i - 1], i);
    host::putCmd("endif\n");
}

void putvalue(const char* name, double value)
{
    putarray(name, &value, 1);
}

void putstring(const char* name, const char* value)
{
    if (!name || computingSilently()) return;
    // A null value is written as an empty string.
    if (!value) value = "";
    if (refuseUnsafe("putstring", name, value)) return;
    host::putCmd("exists('%s','parameter'):$ex\n", name);
    host::putCmd("if ($ex > 0) then %s='%s' endif\n", name, value);
    host::putCmd("exists('%s','parameter','processed'):$ex\n", name);
    host::putCmd("if ($ex > 0) then setvalue('%s','%s','processed') endif\n", name, value);
}

}  // namespace orv
