#include "base/state.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/constinit.h"
#include "base/params.h"
#include "host/host.h"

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

// The sequence's own timing: read by no gated record, so an element that changes only these
// plays the records of the element before it.
constexpr std::array<std::string_view, 3> kNeverGated = {"te", "tr", "nt"};

// What the gated records were last computed from: the set and element, the host globals and the
// library's parameter globals as they stood when the element's first block asked, and how many
// runs had been aborted by then (a run ended half-way leaves records half-computed).
struct ComputedFrom {
    bool known;
    host::ElementValues values;
    host::GlobalsSnapshot globals;
    host::GlobalsSnapshot parameters;
    std::uint64_t aborts;
};
ORV_CONSTINIT ComputedFrom g_computed = {};

// The gate's answer, decided once per element (and per ix and orvarray, which a program of its
// own may set between calls), so that every block of one run computes or none does.
struct Decision {
    bool made;
    std::uint64_t element;
    int ix, array;
    bool open;
};
constinit Decision g_decision = {};

bool onlyNeverGated(const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (std::find(kNeverGated.begin(), kNeverGated.end(), n) == kNeverGated.end()) return false;
    return true;
}

// True when everything the records were computed from is as it was: the same set, no arrayed
// parameter but the never-gated ones taking another value, the same globals, no abort since.
bool unchangedSinceComputed()
{
    if (!g_computed.known || g_computed.aborts != host::abortsSoFar()) return false;
    std::vector<std::string> differing;
    if (!host::parametersDiffering(g_computed.values, differing) || !onlyNeverGated(differing))
        return false;
    return host::snapshotGlobals(kNeverGated) == g_computed.globals &&
           snapshotParameterGlobals() == g_computed.parameters;
}

}  // namespace

bool firstElementGate()
{
    const std::uint64_t element = host::elementSerial();
    if (g_decision.made && g_decision.element == element && g_decision.ix == host::ix &&
        g_decision.array == orvarray)
        return g_decision.open;
    // ix 0 or 1 is the first element (compared unsigned: a negative ix is a later one).
    const bool open =
        static_cast<unsigned>(host::ix) <= 1u || orvarray != 0 || !unchangedSinceComputed();
    if (open)
        g_computed = {true, host::elementValues(), host::snapshotGlobals(kNeverGated),
                      snapshotParameterGlobals(), host::abortsSoFar()};
    g_decision = {true, element, host::ix, orvarray, open};
    return open;
}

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
    g_computed = {};
    g_decision = {};
}

}  // namespace orv
