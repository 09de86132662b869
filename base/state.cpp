/*
 * Holds the library's switches, error flags and current build as process-wide globals. BuildScope
 * sets a build and restores the earlier one on destruction, so nested scopes unwind in reverse
 * order. textCapacity, buildPrefix and buildName all derive from whichever build is current at the
 * moment of the call.
 */
#include "base/state.h"

#include <string>

namespace orv {

// Zero at process start; nothing runs before an entry point is called.
constinit int orverror = 0;
constinit int orvabort = 0;
constinit int orvdisplay = 0;
constinit int orvarray = 0;
constinit int orvpower = 0;
constinit int orvEventDebug = 0;
constinit double trampfixed = 0.0;

namespace {
constinit Build g_build = Build::Acquisition;
}

Build currentBuild()
{
    return g_build;
}

std::size_t textCapacity()
{
    return g_build == Build::Acquisition ? 256 : 512;
}

const char* buildPrefix()
{
    switch (g_build) {
    case Build::Display: return "x_";
    case Build::Timing: return "t_";
    case Build::Acquisition: break;
    }
    return "";
}

std::string buildName(const char* plainName)
{
    std::string name = buildPrefix();
    // A null name gives the bare prefix, for example "t_" in the timing build.
    if (plainName) name += plainName;
    return name;
}

BuildScope::BuildScope(Build b) : previous_(g_build)
{
    g_build = b;
}
BuildScope::~BuildScope()
{
    g_build = previous_;
}

void resetLibraryState()
{
    orverror = 0;
    orvabort = 0;
    orvdisplay = 0;
    orvarray = 0;
    orvpower = 0;
    orvEventDebug = 0;
    trampfixed = 0.0;
    g_build = Build::Acquisition;
}

}  // namespace orv
