#include "base/state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/constinit.h"
#include "base/error.h"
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

// The parameters the sequence declared its gated blocks never read, and views of them for the
// host's snapshot.
ORV_CONSTINIT std::vector<std::string> g_unread = {};
ORV_CONSTINIT std::vector<std::string_view> g_unreadNames = {};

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

// Every decision has a serial of its own, never reused in the process (not even after a reset),
// so that a record noted with the serial of an earlier decision is never taken for one of this.
// A record noted with the serial of the last decision that computed is what the gate keeps.
constinit std::uint64_t g_serial = 0;
constinit std::uint64_t g_keptFrom = 0;

bool onlyUnread(const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (std::find(g_unread.begin(), g_unread.end(), n) == g_unread.end()) return false;
    return true;
}

// True when everything the records were computed from is as it was: the same set, no arrayed
// parameter but the declared ones taking another value, the same globals, no abort since.
bool unchangedSinceComputed()
{
    if (!g_computed.known || g_computed.aborts != host::abortsSoFar()) return false;
    std::vector<std::string> differing;
    if (!host::parametersDiffering(g_computed.values, differing) || !onlyUnread(differing))
        return false;
    return host::snapshotGlobals(g_unreadNames) == g_computed.globals &&
           snapshotParameterGlobals() == g_computed.parameters;
}

void appendBytes(std::string& key, std::uint64_t bits)
{
    for (int i = 0; i < 8; ++i) key += static_cast<char>((bits >> (8 * i)) & 0xffu);
}

}  // namespace

void declareUnreadByBlocks(std::initializer_list<std::string_view> names)
{
    if (std::equal(g_unread.begin(), g_unread.end(), names.begin(), names.end())) return;
    g_unread.assign(names.begin(), names.end());
    g_unreadNames.assign(g_unread.begin(), g_unread.end());
}

bool blocksComputeThisElement()
{
    const std::uint64_t element = host::elementSerial();
    if (g_decision.made && g_decision.element == element && g_decision.ix == host::ix &&
        g_decision.array == orvarray)
        return g_decision.open;
    // ix 0 or 1 is the first element (compared unsigned: a negative ix is a later one).
    const bool open =
        static_cast<unsigned>(host::ix) <= 1u || orvarray != 0 || !unchangedSinceComputed();
    ++g_serial;
    if (open) {
        g_computed = {true, host::elementValues(), host::snapshotGlobals(g_unreadNames),
                      snapshotParameterGlobals(), host::abortsSoFar()};
        g_keptFrom = g_serial;
    }
    g_decision = {true, element, host::ix, orvarray, open};
    return open;
}

BlockCall::BlockCall(const char* block) : block_(block), values_{block, {}}
{
    values_.exact += '\0';
}

BlockCall& BlockCall::operator<<(double value)
{
    values_.exact += 'd';
    values_.numbers.push_back(value);
    return *this;
}

BlockCall& BlockCall::operator<<(std::int32_t value)
{
    values_.exact += 'i';
    appendBytes(values_.exact, static_cast<std::uint32_t>(value));
    return *this;
}

BlockCall& BlockCall::operator<<(const char* text)
{
    values_.exact += 's';
    if (text) values_.exact += text;
    values_.exact += '\0';
    return *this;
}

namespace {

// What the gate keeps: a record noted by the last decision that computed.
bool kept(const BlockMemo& memo)
{
    return memo.computedIn != 0 && memo.computedIn == g_keptFrom;
}

// Equal to within a recomputation's rounding (a NaN equals only a NaN of the same bits).
bool sameNumber(double a, double b)
{
    if (std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b)) return true;
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

bool same(const BlockValues& a, const BlockValues& b)
{
    return a.exact == b.exact && std::equal(a.numbers.begin(), a.numbers.end(), b.numbers.begin(),
                                            b.numbers.end(), sameNumber);
}

bool gives(const BlockMemo& memo, const BlockCall& call)
{
    return std::any_of(memo.given.begin(), memo.given.end(),
                       [&call](const BlockValues& v) { return same(v, call.values()); });
}

void note(BlockMemo& memo, const BlockCall& call)
{
    if (memo.computedIn != g_serial) {
        memo.computedIn = g_serial;
        memo.element = host::ix;
        memo.given.clear();
    }
    if (!gives(memo, call)) memo.given.push_back(call.values());
}

}  // namespace

bool blockComputes(std::initializer_list<GatedRecord> records, const BlockCall& call)
{
    if (!blocksComputeThisElement() &&
        std::all_of(records.begin(), records.end(),
                    [](const GatedRecord& r) { return kept(*r.memo); })) {
        for (const GatedRecord& r : records) {
            if (gives(*r.memo, call)) continue;
            refuse(
                "%s: element %d gives the record '%s' other values than element %d computed it "
                "from, and later elements whose parameters are unchanged keep the records: "
                "orvarray 1 computes every element",
                buildName(call.block()).c_str(), host::ix, host::printable(*r.name).c_str(),
                r.memo->element);
        }
        return false;
    }
    for (const GatedRecord& r : records) note(*r.memo, call);
    return true;
}

bool computedThisElement(const BlockMemo& memo)
{
    blocksComputeThisElement();
    return memo.computedIn != 0 && memo.computedIn == g_serial;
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
    g_keptFrom = 0;
    g_unread.clear();
    g_unreadNames.clear();
}

}  // namespace orv
