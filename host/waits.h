// The host's one description of its statements (host/README.md): for each statement the program
// issues, its name, the header of its display record, the code and sub-code of its timing record,
// for one that takes time which of its arguments are waits and how long it lasts, and whether the
// host's run decides how long it plays. The statement layer takes its headers and codes from here
// (every call site's display template is checked against the header at compile time), its guard
// on waits and its count of played time, the played-stream tests and the parameter sweep read the
// waits, and the statement tests hold a row for every statement here. A statement with no waits
// takes no time of the stream (grad_advance included: it shifts the gradients against the RF, it
// is no wait).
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

// A timing record's sub-code: the number that follows the name in the display record's header
// (the arithmetic statements'; 0 where that field is blank), or the slice-loop mode the
// statement is given; any other value is the sub-code itself.
inline constexpr int subOfHeader = -1;
inline constexpr int subIsMode = -2;

struct Statement {
    std::string_view name;  // the host's, and the statement layer's function's
    // The headers its display records begin with: the code, the name and the counts, as in
    // "10 delay  1 0 1 ". A gradient statement prints one of three kinds of record, the third the
    // phase-encoding one (multipliers and steps), each three lines (x, y, z) whose later lines
    // have one blank fewer after the name. None for a statement that prints no record of its own
    // (a list statement hands its values to the host's display-side list call).
    std::array<std::string_view, 3> shown{};
    // Shown and timed as this statement (a loop the host does not wait on is shown as a loop).
    std::string_view as{};
    // Timed with this statement's code (a shaped pulse with offset is timed as a hard pulse).
    std::string_view timedAs{};
    int sub = subOfHeader;
    // Its waits, given as {argument, what} (and false where a wait does not last).
    std::array<Wait, 5> waits{};
    // The waits that last are taken this many times over: half the value of this argument (an
    // acquisition's np/2 complex points of one dwell each); -1 for once.
    int timesHalfOf = -1;
    // The statement waits, and lasts, only when this argument is not 0 (a gradient's wait flag:
    // one that does not wait runs on while the next statements play); -1 for always.
    int onlyIf = -1;
    // How long it, or the statements it encloses, plays is the host's run's to decide: a
    // real-time loop or branch, or a wait for outside events. A count of the issued statements
    // cannot tell it, so a counting pass refuses it (base/statements.h).
    bool runDecidesTime = false;
};

inline constexpr Statement describedStatements[] = {
    {.name = "status", .shown = {"87 status  0 1 0 "}},
    {.name = "set_rotation_matrix", .shown = {"120 rotate  1 0 6 "}},
    {.name = "delay", .shown = {"10 delay  1 0 1 "}, .waits = {{{0, "the delay"}}}},
    {.name = "genPower", .shown = {"60 obspower  1 0 1 "}},
    {.name = "genPowerF", .shown = {"61 obspwrf  1 0 1 "}},
    {.name = "genPhase", .shown = {"41 txphase  1 1 0 "}},
    {.name = "rcvroff", .shown = {"53 rcvroff  1 2 0 "}},
    {.name = "splineon", .shown = {"84 sp1on  1 1 0 "}},
    {.name = "splineoff", .shown = {"84 sp1off  1 1 0 "}},
    // Its record's duration counts gate events, not time.
    {.name = "xgate", .shown = {"93 xgate  1 0 1 "}, .runDecidesTime = true},
    // Acquisition build only: the display and timing builds issue neither a record nor a call.
    {.name = "grad_advance"},
    {.name = "ifzero", .shown = {"23 ifzero  0 1 0 "}, .runDecidesTime = true},
    {.name = "elsenz", .shown = {"13 elsenz  0 1 0 "}, .runDecidesTime = true},
    {.name = "endif", .shown = {"15 endif  0 1 0 "}, .runDecidesTime = true},
    {.name = "ifrtEQ", .shown = {"143 ifrtEQ  0 4 0 "}, .runDecidesTime = true},
    {.name = "loop", .shown = {"81 loop  1 2 0 "}, .sub = 2, .runDecidesTime = true},
    {.name = "endloop", .shown = {"16 endloop  1 1 0 "}, .runDecidesTime = true},
    {.name = "nowait_loop", .as = "loop", .runDecidesTime = true},
    {.name = "nowait_endloop", .as = "endloop", .runDecidesTime = true},
    {.name = "msloop", .shown = {"30 msloop  1 3 1 "}, .sub = subIsMode, .runDecidesTime = true},
    {.name = "endmsloop",
     .shown = {"17 endmsloop  1 2 0 "},
     .sub = subIsMode,
     .runDecidesTime = true},
    {.name = "F_initval", .shown = {"74 F_initval  0 1 1 "}},
    {.name = "assign", .shown = {"70 assign 52 2 0 "}},
    {.name = "add", .shown = {"70 add 51 3 0 "}},
    {.name = "sub", .shown = {"70 sub 69 3 0 "}},
    {.name = "dbl", .shown = {"70 dbl 54 2 0 "}},
    {.name = "incr", .shown = {"70 incr 59 1 0 "}},
    {.name = "mod2", .shown = {"70 mod2 63 2 0 "}},
    {.name = "modn", .shown = {"70 modn 65 3 0 "}},
    {.name = "getelem", .shown = {"18 getelem  0 3 0 "}},
    {.name = "startacq", .shown = {"137 startacq  1 0 1 "}, .waits = {{{0, "the time"}}}},
    {.name = "acquire",
     .shown = {"1 acquire  1 0 2 "},
     .waits = {{{1, "the dwell time"}}},
     .timesHalfOf = 0},
    {.name = "sample", .shown = {"158 sample  1 0 1 "}, .waits = {{{0, "the time"}}}},
    {.name = "endacq", .shown = {"12 endacq  0 0 0 "}},
    {.name = "genRFShapedPulse",
     .shown = {"77 shapedpulse  1 1 1 "},
     .waits = {{{0, "the width"},
                {3, "rof1"},
                {4, "rof2"},
                {5, "the first gate time", false},
                {6, "the second gate time", false}}}},
    {.name = "genRFPulse",
     .shown = {"48 pulse  1 0 1 "},
     .waits = {{{0, "the width"}, {2, "rof1"}, {3, "rof2"}}}},
    {.name = "gen_shapedpulseoffset",
     .shown = {"136 shapedpulseoffset  1 1 1 "},
     .timedAs = "genRFPulse",
     .waits = {{{1, "the width"}, {3, "rof1"}, {4, "rof2"}}}},
    {.name = "phase_encode3_oblshapedgradient",
     .shown = {"31 obl_shapedgradient  12 2 3 ", "31 obl_shaped3gradient  12 2 3 ",
               "36 pe_shaped3gradient  12 3 4 "},
     .waits = {{{3, "the width"}}},
     .onlyIf = 17},
    {.name = "gen_offsetlist", .shown = {"12 offsetlist  0 0 0 "}},
    {.name = "gen_offsetglist", .shown = {"12 offsetglist  0 0 0 "}},
    {.name = "gen_poffset", .shown = {"44 poffset  1 0 3 "}},
    {.name = "S_position_offset_list"},
    {.name = "gen_shapelist_init"},
    {.name = "gen_shapedpulselist", .waits = {{{1, "the width"}, {3, "rof1"}, {4, "rof2"}}}},
    {.name = "loadtable"},
    // The frame's array reads of the TR and NT averages, outside the acquisition build.
    {.name = "S_getarray_record", .shown = {"12 S_getarray  0 0 0 "}},
};

// The place of the statement `name` in the description; notDescribed for one the host does not
// know. (Compile-time checks look statements up by place: GCC's undefined-behaviour sanitizer
// makes a pointer's comparison with null no constant expression.)
inline constexpr std::size_t notDescribed = std::size(describedStatements);
constexpr std::size_t placeOf(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(describedStatements); ++i)
        if (describedStatements[i].name == name) return i;
    return notDescribed;
}

// The description of the statement `name`; null for one the host does not know.
constexpr const Statement* describedStatement(std::string_view name)
{
    const std::size_t i = placeOf(name);
    return i == notDescribed ? nullptr : &describedStatements[i];
}

// Whether the statement takes time: it has a wait.
constexpr bool takesTime(const Statement& s)
{
    return s.waits[0].argument >= 0;
}

// The description of the statement `name` when it takes time; null for one that does not.
constexpr const Statement* timedStatement(std::string_view name)
{
    const Statement* s = describedStatement(name);
    return s && takesTime(*s) ? s : nullptr;
}

// The statement whose records `s` prints and reports (itself, or the one it is shown as).
constexpr const Statement& recordsOf(const Statement& s)
{
    return s.as.empty() ? s : describedStatements[placeOf(s.as)];
}

namespace detail {
// The number that starts `text` (0 for none).
constexpr int leadingNumber(std::string_view text)
{
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}
}  // namespace detail

// The code a display record header begins with.
constexpr int headerCode(std::string_view header)
{
    return detail::leadingNumber(header);
}

// The number that follows the name in a display record header; 0 where that field is blank.
constexpr int headerSub(std::string_view header)
{
    const std::size_t name = header.find(' ');
    if (name == std::string_view::npos) return 0;
    const std::size_t field = header.find(' ', name + 1);
    if (field == std::string_view::npos) return 0;
    return detail::leadingNumber(header.substr(field + 1));
}

// The code of the statement's timing record (of its display record but where it is timed as
// another statement).
constexpr int timingCode(const Statement& s)
{
    const Statement& r = recordsOf(s);
    return headerCode(
        recordsOf(r.timedAs.empty() ? r : describedStatements[placeOf(r.timedAs)]).shown[0]);
}

// The sub-code of the statement's timing record, issued with the slice-loop mode `mode`.
constexpr int timingSub(const Statement& s, int mode = 0)
{
    const Statement& r = recordsOf(s);
    if (r.sub == subOfHeader) return headerSub(r.shown[0]);
    if (r.sub == subIsMode) return mode;
    return r.sub;
}

// Whether the statement, issued with the arguments `value(i)` gives, waits at all.
template <class Value>
bool waitsNow(const Statement& s, Value&& value)
{
    return takesTime(s) && (s.onlyIf < 0 || value(s.onlyIf) != 0);
}

// How long the statement, issued with the arguments `value(i)` gives, lasts (s).
template <class Value>
double duration(const Statement& s, Value&& value)
{
    if (!waitsNow(s, value)) return 0;
    double sum = 0;
    for (const Wait& w : s.waits)
        if (w.argument >= 0 && w.lasts) sum += value(w.argument);
    return s.timesHalfOf < 0 ? sum : value(s.timesHalfOf) / 2 * sum;
}

namespace detail {
// A header is a code, a blank, the record's name, the field after it and the counts, ending in a
// blank.
constexpr bool wellFormedHeader(std::string_view h)
{
    return !h.empty() && h[0] >= '0' && h[0] <= '9' && headerCode(h) > 0 && h.back() == ' ' &&
           h.find(' ') != std::string_view::npos;
}

// Every name once; what a statement is shown or timed as is described and prints its own
// records, and a statement shown as another has its time decided as that one has; every header
// well formed.
constexpr bool descriptionHolds()
{
    for (const Statement& s : describedStatements) {
        int same = 0;
        for (const Statement& t : describedStatements) same += t.name == s.name;
        if (same != 1) return false;
        for (const std::string_view* other : {&s.as, &s.timedAs}) {
            if (other->empty()) continue;
            const std::size_t o = placeOf(*other);
            if (o == notDescribed) return false;
            if (!describedStatements[o].as.empty() || describedStatements[o].shown[0].empty())
                return false;
        }
        if (!s.as.empty() && (!s.shown[0].empty() || !s.timedAs.empty())) return false;
        if (!s.as.empty() && describedStatements[placeOf(s.as)].runDecidesTime != s.runDecidesTime)
            return false;
        for (const std::string_view& h : s.shown)
            if (!h.empty() && !wellFormedHeader(h)) return false;
    }
    return true;
}
static_assert(descriptionHolds(), "host/waits.h: the description of the statements is not whole");
}  // namespace detail

}  // namespace host
