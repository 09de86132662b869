// Who designs a shared global record in an element: the claims and the refusal.
#include "modules/designers.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/text.h"
#include "host/host.h"
#include "modules/globals.h"

namespace orv {

namespace {

// One run of the program: the element begun, its ix and the build (a program of its own may
// set ix, or run another build of the element, without beginning it again).
struct Run {
    std::uint64_t element = 0;
    int ix = 0;
    Build build = Build::Acquisition;
    bool operator==(const Run&) const = default;
};

Run thisRun()
{
    return {host::elementSerial(), host::ix, currentBuild()};
}

// The claim on each row of kSharedRecords.
struct Claim {
    const Designer* owner = nullptr;
    Run run;
};
constexpr std::size_t kRows = std::size(kSharedRecords);
Claim g_claims[kRows];
int g_buildersRunning = 0;

bool designs(const SharedRecord& row, const Designer& d)
{
    for (const Designer* each : row.designers)
        if (each == &d) return true;
    return false;
}

// "the QUIPSS slab (create_asl, quipss)", "the ASL label (create_asl)".
std::string named(const Designer& d)
{
    if (!d.builder) return d.what;
    if (!d.switchName) return sformat("%s (%s)", d.what, d.builder);
    return sformat("%s (%s, %s)", d.what, d.builder, d.switchName);
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& words)
{
    std::string out;
    for (std::size_t k = 0; k < words.size(); ++k) {
        if (k > 0) out += k + 1 == words.size() ? " and " : ", ";
        out += words[k];
    }
    return out;
}

// What to change: the switches of both, then what stands for a switch where one has none.
std::string remedy(const Designer& first, const Designer& second)
{
    std::vector<std::string> switches, others;
    for (const Designer* d : {&first, &second}) {
        if (d->builder && d->switchName)
            switches.emplace_back(d->switchName);
        else if (d->builder)
            others.push_back(sformat("leave out %s", d->builder));
        else
            others.emplace_back("give the sequence's own design a record of its own");
    }
    std::string out;
    for (std::size_t k = 0; k < switches.size(); ++k)
        out += (k == 0 ? "turn off " : " or ") + switches[k];
    for (const std::string& o : others) out += (out.empty() ? "" : ", or ") + o;
    return out;
}

[[noreturn]] void refuseBoth(const Designer& first, const Designer& second,
                             const std::vector<std::string>& records)
{
    host::abort_message("Can not do both %s and %s, select one or the other: both design %s; %s.",
                        named(first).c_str(), named(second).c_str(), listed(records).c_str(),
                        remedy(first, second).c_str());
}

// Claims the rows `takes` says for `d`, or ends the run where another designer holds one of
// them in this run (every row it shares with that designer named).
template <class Takes>
void claim(const Designer& d, Takes takes)
{
    const Run now = thisRun();
    const Designer* other = nullptr;
    std::vector<std::string> shared;
    for (std::size_t k = 0; k < kRows; ++k) {
        if (!takes(kSharedRecords[k])) continue;
        const Claim& c = g_claims[k];
        if (!c.owner || c.owner == &d || !(c.run == now)) continue;
        if (other && c.owner != other) continue;
        other = c.owner;
        shared.emplace_back(kSharedRecords[k].name);
    }
    if (other) refuseBoth(*other, d, shared);
    for (std::size_t k = 0; k < kRows; ++k)
        if (takes(kSharedRecords[k])) g_claims[k] = {&d, now};
}

}  // namespace

Designing::Designing(std::initializer_list<const Designer*> parts)
{
    for (const Designer* d : parts)
        if (d) claim(*d, [d](const SharedRecord& row) { return designs(row, *d); });
    ++g_buildersRunning;
}

Designing::~Designing()
{
    --g_buildersRunning;
}

void noteBlockDesign(const void* record)
{
    if (g_buildersRunning > 0) return;
    for (const SharedRecord& row : kSharedRecords) {
        if (row.record != record) continue;
        claim(kSequenceOwn, [record](const SharedRecord& r) { return r.record == record; });
        return;
    }
}

void resetDesigners()
{
    for (Claim& c : g_claims) c = {};
    g_buildersRunning = 0;
}

}  // namespace orv
