#include "base/gate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/constinit.h"
#include "base/error.h"
#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "host/host.h"

namespace orv {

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

// The gate's answer, decided once per element (and per ix and orvarray), and the declared
// parameters whose values differ from those the records were computed from where it keeps them
// (for the refusal).
struct Decision {
    bool made;
    std::uint64_t element;
    int ix, array;
    bool open;
};
constinit Decision g_decision = {};
ORV_CONSTINIT std::vector<std::string> g_declaredChanged = {};

// Every decision has a serial of its own, never reused in the process (not even after a reset),
// so that a record noted with the serial of an earlier decision is never taken for one of this.
// A record noted with the serial of the last decision that computed is what the gate keeps.
constinit std::uint64_t g_serial = 0;
constinit std::uint64_t g_keptFrom = 0;

// A record is noted call by call up to this many calls an element; beyond, it computes on every
// call (a program that never begins a new element would otherwise note without end).
constexpr std::size_t kMaxNotedCalls = 256;
// A call that leaves more samples than this in its record's arrays keeps no state: a later
// element computes it again (silently), so that a long waveform (a train's z gradient at a high
// np) is held once, in the record, and not again in its memo. The bundled sets' records hold a
// few thousand samples.
constexpr std::size_t kMaxNotedSamples = 32768;

bool onlyUnread(const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (std::find(g_unread.begin(), g_unread.end(), n) == g_unread.end()) return false;
    return true;
}

// True when everything the records were computed from is as it was: the same set, no arrayed
// parameter but the declared ones (left in `differing`) taking another value, the same globals,
// no abort since.
bool unchangedSinceComputed(std::vector<std::string>& differing)
{
    if (!g_computed.known || g_computed.aborts != host::abortsSoFar()) return false;
    if (!host::parametersDiffering(g_computed.values, differing) || !onlyUnread(differing))
        return false;
    return host::snapshotGlobals(g_unreadNames) == g_computed.globals &&
           snapshotParameterGlobals() == g_computed.parameters;
}

void appendBytes(std::string& key, std::uint64_t bits)
{
    for (int i = 0; i < 8; ++i) key += static_cast<char>((bits >> (8 * i)) & 0xffu);
}

// What the gate keeps: a record noted by the last decision that computed, call by call.
bool kept(const BlockMemo& memo)
{
    return memo.computedIn != 0 && memo.computedIn == g_keptFrom && !memo.unnoted;
}

bool same(const BlockValues& a, const BlockValues& b)
{
    return a.exact == b.exact && std::equal(a.numbers.begin(), a.numbers.end(), b.numbers.begin(),
                                            b.numbers.end(), gate::sameNumber);
}

// Ends the run: element ix gives the record other values than the element that computed it,
// `which` (empty, or a parenthesis naming the field that differs).
[[noreturn]] void refuseOtherValues(const BlockMemo& memo, const BlockCall& call,
                                    const std::string& which = "")
{
    const std::string block = buildName(call.block());
    const std::string record =
        sformat("the %s '%s'", memo.kind, host::printable(memo.name).c_str());
    if (g_declaredChanged.empty())
        refuse(
            "%s: element %d gives %s other values than element %d computed it from%s, and later "
            "elements whose parameters are unchanged keep the records: orvarray 1 computes every "
            "element",
            block.c_str(), host::ix, record.c_str(), memo.element, which.c_str());
    const bool one = g_declaredChanged.size() == 1;
    std::vector<std::string> shown;
    for (const std::string& name : g_declaredChanged) shown.push_back(host::printable(name));
    refuse(
        "%s: element %d gives %s other values than element %d computed it from%s, and the "
        "records are kept because the %s that changed (%s) %s declared unread by the blocks "
        "(declareUnreadByBlocks): declare only what no block's values come from, or orvarray 1 "
        "computes every element",
        block.c_str(), host::ix, record.c_str(), memo.element, which.c_str(),
        one ? "parameter" : "parameters", listed(shown).c_str(), one ? "is" : "are");
}

}  // namespace

void declareUnreadByBlocks(std::initializer_list<std::string_view> names)
{
    if (std::equal(g_unread.begin(), g_unread.end(), names.begin(), names.end())) return;
    g_unread.assign(names.begin(), names.end());
    g_unreadNames.assign(g_unread.begin(), g_unread.end());
}

const std::vector<std::string>& declaredUnreadByBlocks()
{
    return g_unread;
}

bool blocksComputeThisElement()
{
    const std::uint64_t element = host::elementSerial();
    if (g_decision.made && g_decision.element == element && g_decision.ix == host::ix &&
        g_decision.array == orvarray)
        return g_decision.open;
    // ix 0 or 1 is the first element (compared unsigned: a negative ix is a later one).
    g_declaredChanged.clear();
    const bool open = static_cast<unsigned>(host::ix) <= 1u || orvarray != 0 ||
                      !unchangedSinceComputed(g_declaredChanged);
    ++g_serial;
    if (open) {
        g_declaredChanged.clear();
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
    finite_ = finite_ && std::isfinite(value);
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

bool computedThisElement(const BlockMemo& memo)
{
    blocksComputeThisElement();
    return memo.computedIn != 0 && memo.computedIn == g_serial;
}

namespace gate {

bool decide(std::span<BlockMemo* const> memos, const BlockCall& call)
{
    if (blocksComputeThisElement() || !call.finite()) return true;
    if (!std::all_of(memos.begin(), memos.end(), [](const BlockMemo* m) { return kept(*m); }))
        return true;
    // Every record kept: the call is the next of each record's calls on this element, and is to
    // be the same call as that one was on the element that computed it.
    for (BlockMemo* m : memos) {
        if (m->replayedIn != g_serial) {
            m->replayedIn = g_serial;
            m->next = 0;
        }
        if (m->next >= m->noted || !same(m->calls[m->next].values, call.values()))
            refuseOtherValues(*m, call);
    }
    for (BlockMemo* m : memos) ++m->next;
    return false;
}

NotedCall& keptCall(BlockMemo& memo)
{
    return memo.calls[memo.next - 1];
}

std::any* nextState(BlockMemo& memo)
{
    return memo.next < memo.noted ? &memo.calls[memo.next].state : nullptr;
}

bool sameBytes(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool sameNumber(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b) &&
           std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

void refuseOtherField(const BlockMemo& memo, const BlockCall& call, const OtherField& other)
{
    refuseOtherValues(memo, call,
                      sformat(" (its %s enters as %s, on element %d as %s)", other.field.c_str(),
                              other.now.c_str(), memo.element, other.then.c_str()));
}

std::string shownValue(double v)
{
    return asGiven(v);
}

std::string shownValue(std::int32_t v)
{
    return std::to_string(v);
}

std::string shownValue(const std::string& v)
{
    return host::quoted(v);
}

Noting note(BlockMemo& memo, const BlockCall& call, const char* kind, const std::string& name,
            std::size_t samples)
{
    if (memo.computedIn != g_serial) {
        memo.computedIn = g_serial;
        memo.element = host::ix;
        memo.unnoted = false;
        memo.noted = 0;
        memo.kind = kind;
        memo.name = name;
    }
    if (memo.unnoted) return {nullptr, false};
    if (memo.noted == kMaxNotedCalls) {
        memo.unnoted = true;
        memo.calls.clear();
        memo.calls.shrink_to_fit();
        memo.spare.clear();
        memo.spare.shrink_to_fit();
        memo.noted = 0;
        return {nullptr, false};
    }
    if (memo.noted == memo.calls.size()) memo.calls.emplace_back();
    NotedCall& noted = memo.calls[memo.noted++];
    noted.values = call.values();
    return {&noted, samples <= kMaxNotedSamples};
}

}  // namespace gate

void resetGate()
{
    g_computed = {};
    g_decision = {};
    g_declaredChanged.clear();
    g_keptFrom = 0;
    g_unread.clear();
    g_unreadNames.clear();
}

}  // namespace orv
