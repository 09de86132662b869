// How the host plays its statements in time (host/README.md): for each statement that takes
// time, which of its arguments are waits and how long it lasts. The one description that the
// statement layer's guard on waits, the played-stream tests and the parameter sweep read, so a
// new timed statement is described here once and every one of them sees it. A statement that
// is not here takes no time of the stream (grad_advance included: it shifts the gradients
// against the RF, it is no wait).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace host {

// How far below zero a wait may lie from rounding before the statement layer refuses it.
inline constexpr double waitRounding = 1e-9;

// One argument that is a wait: finite and not below zero (beyond rounding) when it reaches the
// host.
struct Wait {
    int argument = -1;      // its position in the host's argument order, from 0; -1 ends the list
    const char* what = "";  // how a refusal names it
    bool lasts = true;      // adds to how long the statement lasts (a shaped pulse's gates do not)
};

struct TimedStatement {
    std::string_view name;
    std::array<Wait, 5> waits;
    // The waits that last are taken this many times over: half the value of this argument (an
    // acquisition's np/2 complex points of one dwell each); -1 for once.
    int timesHalfOf = -1;
    // The statement waits, and lasts, only when this argument is not 0 (a gradient's wait flag:
    // one that does not wait runs on while the next statements play); -1 for always.
    int onlyIf = -1;
};

// Waits are given as {argument, what} (and false where a wait does not last).
inline constexpr TimedStatement timedStatements[] = {
    {.name = "delay", .waits = {{{0, "the delay"}}}},
    {.name = "startacq", .waits = {{{0, "the time"}}}},
    {.name = "sample", .waits = {{{0, "the time"}}}},
    {.name = "acquire", .waits = {{{1, "the dwell time"}}}, .timesHalfOf = 0},
    {.name = "genRFPulse", .waits = {{{0, "the width"}, {2, "rof1"}, {3, "rof2"}}}},
    {.name = "genRFShapedPulse",
     .waits = {{{0, "the width"},
                {3, "rof1"},
                {4, "rof2"},
                {5, "the first gate time", false},
                {6, "the second gate time", false}}}},
    {.name = "gen_shapedpulseoffset", .waits = {{{1, "the width"}, {3, "rof1"}, {4, "rof2"}}}},
    {.name = "gen_shapedpulselist", .waits = {{{1, "the width"}, {3, "rof1"}, {4, "rof2"}}}},
    {.name = "phase_encode3_oblshapedgradient", .waits = {{{3, "the width"}}}, .onlyIf = 17},
};

// The description of the statement `name`; null for a statement that takes no time.
constexpr const TimedStatement* timedStatement(std::string_view name)
{
    for (const TimedStatement& s : timedStatements)
        if (s.name == name) return &s;
    return nullptr;
}

// Whether the statement, issued with the arguments `value(i)` gives, waits at all.
template <class Value>
bool waitsNow(const TimedStatement& s, Value&& value)
{
    return s.onlyIf < 0 || value(s.onlyIf) != 0;
}

// How long the statement, issued with the arguments `value(i)` gives, lasts (s).
template <class Value>
double duration(const TimedStatement& s, Value&& value)
{
    if (!waitsNow(s, value)) return 0;
    double sum = 0;
    for (const Wait& w : s.waits)
        if (w.argument >= 0 && w.lasts) sum += value(w.argument);
    return s.timesHalfOf < 0 ? sum : value(s.timesHalfOf) / 2 * sum;
}

}  // namespace host
