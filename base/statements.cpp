#include "base/statements.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/physical.h"
#include "base/state.h"
#include "base/text.h"
#include "host/host.h"
#include "host/statements.h"
#include "host/waits.h"

namespace orv {

double singlePrecision(double value)
{
    if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) return value;
    return static_cast<double>(static_cast<float>(value));
}

namespace {

// The sum of the open counting pass, null while the statements are issued, and the issuer it
// counts.
constinit double* tally = nullptr;
constinit const char* counted = nullptr;

}  // namespace

CountingPass::CountingPass(const char* issuer) : outer_(tally), outerIssuer_(counted)
{
    const host::Rotation r = host::rotationInEffect();
    outerRotated_ = r.set;
    outerAngles_[0] = r.psi;
    outerAngles_[1] = r.phi;
    outerAngles_[2] = r.theta;
    host::setRotationInEffect({});
    tally = &played_;
    counted = issuer ? issuer : "";
}

CountingPass::~CountingPass()
{
    tally = outer_;
    counted = outerIssuer_;
    host::setRotationInEffect({outerRotated_, outerAngles_[0], outerAngles_[1], outerAngles_[2]});
}

bool counting()
{
    return tally != nullptr;
}

namespace {

using host::ZEVtimer;

bool acquisition()
{
    return currentBuild() == Build::Acquisition;
}
bool display()
{
    return currentBuild() == Build::Display;
}

// No NaN or infinity reaches the host: the run ends with a message naming the value.
void finite(const char* statement, const char* what, double value)
{
    if (std::isfinite(value)) return;
    refuse("%s: %s is not a finite number (%g)", buildName(statement).c_str(), what, value);
}

// Where a wait's refusal finds the statement's label: the expression text that the call site's
// display template shows before one of the statement's values (a delay's or a sample's time,
// startacq's time, an acquisition's dwell, a pulse's or a gradient's width), so that the refusal
// says which of a program's statements it is ("te_delay1/2"); a list statement's source text of
// its width is the label itself.
struct Label {
    const char* text = nullptr;  // the display template; with conversion -1, the label itself
    int conversion = -1;         // the conversion (from 0) whose value the label stands before
};

// The label, or "" where the template shows the value without one ("10 delay  1 0 1 %.10f").
std::string labelOf(const host::Statement& statement, Label label)
{
    if (!label.text) return "";
    const std::string_view text = label.text;
    if (label.conversion < 0) return std::string(text);
    // The label lies after the header (the longest of the statement's headers the text shows).
    std::size_t start = 0;
    for (std::string_view header : host::recordsOf(statement).shown)
        if (!header.empty() && text.substr(0, header.size()) == header)
            start = std::max(start, header.size());
    std::size_t at = start;
    for (int n = 0;; ++at) {
        at = text.find('%', at);
        if (at == std::string_view::npos) return "";
        if (at + 1 < text.size() && text[at + 1] == '%') {
            ++at;  // a literal '%'
            continue;
        }
        if (n++ == label.conversion) break;
    }
    if (at <= start || text[at - 1] != ' ') return "";
    const std::size_t end = at - 1;
    std::size_t begin = end;
    while (begin > start && text[begin - 1] != ' ' && text[begin - 1] != '\n') --begin;
    const std::string_view word = text.substr(begin, end - begin);
    // A blank before the value, or another value's conversion: no label of its own.
    if (word.empty() || word.find('%') != std::string_view::npos) return "";
    return std::string(word);
}

// A wait (a delay, a gate, a pulse, an acquisition's dwell) is finite and not below zero
// beyond rounding: a negative one would make the host's timing disagree with the sequence's.
// The refusal names the statement and its label ("delay 'te_delay1/2': the delay is a negative
// time (-0.009 s)"), or the statement alone where its template shows no label.
void wait(const host::Statement& timed, Label label, const char* what, double value)
{
    if (std::isfinite(value) && value >= -kWaitRounding) return;
    const std::string statement = buildName(std::string(timed.name).c_str());
    const std::string name = labelOf(timed, label);
    const std::string place = name.empty() ? statement : statement + " " + host::quoted(name);
    if (!std::isfinite(value))
        refuse("%s: %s is not a finite number (%g)", place.c_str(), what, value);
    refuse("%s: %s is a negative time (%g s)", place.c_str(), what, value);
}

// An amplitude as the physical check's refusal shows it: to three decimals, no trailing zeros.
std::string amplitudeText(double value)
{
    std::string t = sformat("%.3f", value);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t == "-0" ? "0" : t;
}

// The amplitudes an axis plays at: one, a sign's two ("+-2"), or a range. Built in steps (GCC 12
// at -O2 takes a literal joined to a string for an overlapping copy, host.h says).
std::string rangeText(double lowest, double highest)
{
    if (lowest == highest) return amplitudeText(lowest);
    std::string t;
    if (lowest == -highest) {
        t = "+-";
    } else {
        t = amplitudeText(lowest);
        t += " to ";
    }
    t += amplitudeText(highest);
    return t;
}

// The intervals the layer found within the limits lately, by what the verdict comes from: the
// bytes of each axis's shape (their version), its amplitudes, the rotation and the limits. A kept
// element plays the same statements again, and an oblique plane's samples are then not rotated
// one by one again for the same verdict.
struct HeldInterval {
    std::uint64_t versions[3];
    double lowest[3], highest[3];
    double psi, phi, theta, gmax, trise;
    bool operator==(const HeldInterval&) const = default;
};
constexpr std::size_t kHeldIntervals = 32;
std::vector<HeldInterval> heldIntervals;

// The gradient statement's axes held on the physical ones (base/physical.h; statements.h says
// how). `shapes` holds no null.
void holdOnPhysicalAxes(const char* statement, Label label, const char* const (&shapes)[3],
                        const double (&amps)[3], const double (&steps)[3],
                        const int (&multipliers)[3])
{
    double lowest[3] = {}, highest[3] = {};
    int played = 0;
    for (int c = 0; c < 3; ++c) {
        if (!*shapes[c]) continue;
        const double step = multipliers[c] != 0 ? std::fabs(steps[c]) : 0.0;
        lowest[c] = amps[c] - step;
        highest[c] = amps[c] + step;
        if (lowest[c] != 0 || highest[c] != 0) ++played;
    }
    if (played < 2) return;  // one axis alone is within gmax on every physical one
    // The bound first, from the shapes' figures alone: a long train's samples are read only where
    // it does not hold (an oblique plane near a limit).
    AxisSamples axes[3];
    double raster = 0;
    played = 0;
    bool versioned = true;
    HeldInterval interval{};
    for (int c = 0; c < 3; ++c) {
        if (lowest[c] == 0 && highest[c] == 0) continue;
        const std::optional<host::GradientShapeFigures> f = host::gradientShapeFigures(shapes[c]);
        if (!f || f->count == 0) continue;
        axes[c] = {nullptr, f->count, 1.0, lowest[c], highest[c], f->largest, f->steepest};
        raster = raster > 0 ? std::min(raster, f->resolution) : f->resolution;
        interval.versions[c] = f->version;
        interval.lowest[c] = lowest[c];
        interval.highest[c] = highest[c];
        versioned = versioned && f->version != 0;
        ++played;
    }
    if (played < 2) return;
    const host::Rotation r = host::rotationInEffect();
    const Orientation o = r.set ? Orientation{r.psi, r.phi, r.theta} : imagingOrientation();
    const AxisLimits limits = physicalAxisLimits();
    constexpr double kDacStep = 1.0 / 32767.0;
    if (withinByBound(axes, o, limits, raster, kDacStep)) return;
    interval.psi = o.psi;
    interval.phi = o.phi;
    interval.theta = o.theta;
    interval.gmax = limits.gmax;
    interval.trise = limits.trise;
    if (versioned) {
        const auto it = std::find(heldIntervals.begin(), heldIntervals.end(), interval);
        if (it != heldIntervals.end()) {
            std::rotate(heldIntervals.begin(), it, it + 1);
            return;
        }
    }
    std::shared_ptr<const host::GradientShape> files[3];
    for (int c = 0; c < 3; ++c) {
        if (axes[c].count == 0) continue;
        for (int b = 0; b < c && !files[c]; ++b)
            if (std::strcmp(shapes[b], shapes[c]) == 0) files[c] = files[b];
        if (!files[c]) files[c] = host::gradientShape(shapes[c]);
        // Read between the two looks, a file that is no longer a shape plays as none.
        if (!files[c] || files[c]->samples.empty()) {
            axes[c] = {};
            continue;
        }
        axes[c].samples = files[c]->samples.data();
        axes[c].count = files[c]->samples.size();
    }
    const PhysicalExcess e = excessOf(axes, o, limits, raster, kDacStep);
    if (!e.beyond) {
        if (versioned) {
            if (heldIntervals.size() == kHeldIntervals) heldIntervals.pop_back();
            heldIntervals.insert(heldIntervals.begin(), interval);
        }
        return;
    }
    // The shapes with their amplitudes, one entry for each shape and range on several axes.
    static const char* const kAxes[3] = {"x", "y", "z"};
    std::vector<std::string> entries;
    bool named[3] = {};
    for (int c = 0; c < 3; ++c) {
        if (!axes[c].samples || named[c]) continue;
        std::vector<std::string> on;
        for (int d = c; d < 3; ++d) {
            if (!axes[d].samples || std::strcmp(shapes[d], shapes[c]) != 0 ||
                lowest[d] != lowest[c] || highest[d] != highest[c])
                continue;
            named[d] = true;
            on.emplace_back(kAxes[d]);
        }
        entries.push_back(sformat("%s at %s G/cm on %s", host::quoted(shapes[c]).c_str(),
                                  rangeText(lowest[c], highest[c]).c_str(),
                                  orv::listed(on).c_str()));
    }
    const std::string name = labelOf(*host::describedStatement(statement), label);
    std::string place = buildName(statement);
    if (!name.empty()) {
        place += ' ';
        place += host::quoted(name);
    }
    const std::string pass = counting() ? sformat("playedTime(%s): ", counted) : "";
    refuse("%s%s: %s together: %s", pass.c_str(), place.c_str(), orv::listed(entries).c_str(),
           excessText(e, o, limits, "lower its amplitudes").c_str());
}

// Whether the statement `s` is counted rather than issued: in a counting pass it issues nothing.
// One whose played time the host's run decides (its description says so, host/waits.h) cannot be
// counted: the pass ends the run rather than return a time that does not play.
bool countedHere(const host::Statement& s)
{
    if (!counting()) return false;
    if (!s.runDecidesTime) return true;
    refuse(
        "playedTime(%s): %s plays for as long as the host's run decides (a real-time loop, a "
        "branch, a wait for outside events), which a count of the issued statements cannot tell; "
        "a module whose issuer plays it reports its time by a formula (as irTime does)",
        counted, buildName(std::string(s.name).c_str()).c_str());
}
bool countedHere(std::string_view statement)
{
    const host::Statement* s = host::describedStatement(statement);
    return counting() && (!s || countedHere(*s));
}

template <class T>
double asNumber(const T& value)
{
    if constexpr (std::is_arithmetic_v<T>)
        return static_cast<double>(value);
    else
        return 0.0;  // a shape name: no wait is one
}

// The waits of a statement, as the host's description of it names them (host/waits.h), given
// its arguments in the host's order; in a counting pass, how long the statement lasts is added.
template <class... Args>
void waits(const char* statement, Label label, const Args&... args)
{
    const host::Statement* timed = host::timedStatement(statement);
    if (!timed) return;
    const double values[] = {asNumber(args)...};
    const auto value = [&values](int i) {
        // A description naming an argument the statement lacks: nothing that could pass.
        return i >= 0 && static_cast<std::size_t>(i) < std::size(values)
                   ? values[i]
                   : std::numeric_limits<double>::quiet_NaN();
    };
    if (!host::waitsNow(*timed, value)) return;
    for (const host::Wait& w : timed->waits)
        if (w.argument >= 0) wait(*timed, label, w.what, value(w.argument));
    if (tally) *tally += host::duration(*timed, value);
}

// The number of list entries a count (a real, as the host takes it) stands for.
long entries(double count)
{
    if (!(count > 0)) return 0;
    if (count >= 2147483647.0) return 2147483647L;
    return static_cast<long>(count);
}

void finiteArray(const char* statement, const char* what, const double* values, double count)
{
    if (!values) return;
    const long n = entries(count);
    for (long i = 0; i < n; ++i) {
        if (std::isfinite(values[i])) continue;
        finite(statement, sformat("%s[%ld]", what, i).c_str(), values[i]);
    }
}

const char* text(const char* s)
{
    return s ? s : "";
}

double f(double v)
{
    return singlePrecision(v);
}

// Formats a record whose template takes no values; kept apart so the format is never mistaken
// for one built at run time.
int print0(double duration, const char* tmpl)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return host::ZEVprint(duration, tmpl);
#pragma GCC diagnostic pop
}

template <class... V>
int print(double duration, const char* tmpl, V... values)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return host::ZEVprint(duration, tmpl, values...);
#pragma GCC diagnostic pop
}

void timer(int code, int sub, int nInts, std::array<int, 4> ints,
           std::initializer_list<double> reals)
{
    ZEVtimer(code, sub, nInts, static_cast<int>(reals.size()), ints.data(),
             reals.size() ? reals.begin() : nullptr);
}

// The timing record of the statement `s`, with the code and sub-code the host's description
// gives it (host/waits.h); `mode` is a slice loop's.
void timer(const host::Statement& s, int nInts, std::array<int, 4> ints,
           std::initializer_list<double> reals, int mode = 0)
{
    timer(host::timingCode(s), host::timingSub(s, mode), nInts, ints, reals);
}

// A timing record of the code and sub-code alone.
void timer0(const host::Statement& s)
{
    ZEVtimer(host::timingCode(s), host::timingSub(s), 0, 0);
}

// The timing record of a pulse: its width and the two gate times.
void timePulse(const host::Statement& s, double width, double rof1, double rof2)
{
    timer(s, 0, {}, {width, rof1, rof2});
}

// The timing record of a statement on real-time handles: how many integers the host times, and
// the four slots.
struct Slots {
    int nInts;
    std::array<int, 4> ints;
};

// A statement on real-time handles alone: the acquisition build hands the handles to the host,
// the display build prints them into the record, the timing build reports the given slots.
template <auto HostCall, class R, class... Handles>
void onHandles(R shown, Slots timed, Handles... handles)
{
    if (countedHere(R::statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: HostCall(handles...); break;
    case Build::Display: print(0.0, shown.text, handles...); break;
    case Build::Timing: timer(R::statement, timed.nInts, timed.ints, {}); break;
    }
}

// A statement whose record is its template alone and whose timing record its code alone.
template <auto HostCall, class R, class... Args>
void bare(R shown, Args... args)
{
    if (countedHere(R::statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: HostCall(args...); break;
    case Build::Display: print0(0.0, shown.text); break;
    case Build::Timing: timer0(R::statement); break;
    }
}

// A statement whose record shows one value and whose timing record is its code alone.
template <auto HostCall, class R, class Shown, class... Args>
void untimed(R shown, double duration, Shown value, Args... args)
{
    if (countedHere(R::statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: HostCall(args...); break;
    case Build::Display: print(duration, shown.text, value); break;
    case Build::Timing: timer0(R::statement); break;
    }
}

// A statement of one duration: the record shows it (and takes it as its duration), the timing
// record carries it.
template <auto HostCall, class R>
void lasting(R shown, double time)
{
    if (countedHere(R::statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: HostCall(time); break;
    case Build::Display: print(time, shown.text, f(time)); break;
    case Build::Timing: timer(R::statement, 0, {}, {time}); break;
    }
}

// A loop's records, with the host call given (the loop the host does not wait on is shown and
// timed as a loop).
template <auto HostCall, class R>
void looped(R shown, int countVariable, int counter)
{
    onHandles<HostCall>(shown, {3, {countVariable, counter, 0, 0}}, countVariable, counter);
}

}  // namespace

void status(int state, Record<"status", "d"> shown)
{
    untimed<host::status>(shown, 0.0, state, state);
}

void set_rotation_matrix(double psi, double phi, double theta,
                         Record<"set_rotation_matrix", "ffffff"> shown)
{
    finite("set_rotation_matrix", "psi", psi);
    finite("set_rotation_matrix", "phi", phi);
    finite("set_rotation_matrix", "theta", theta);
    if (countedHere(shown.statement)) {
        host::setRotationInEffect({true, psi, phi, theta});
        return;
    }
    switch (currentBuild()) {
    case Build::Acquisition: host::set_rotation_matrix(psi, phi, theta); break;
    case Build::Display:
        print(0.0, shown.text, f(psi), f(phi), f(theta), f(host::offsetx), f(host::offsety),
              f(host::offsetz));
        host::setRotationInEffect({true, psi, phi, theta});
        break;
    case Build::Timing:
        timer0(shown.statement);
        host::setRotationInEffect({true, psi, phi, theta});
        break;
    }
}

void delay(double time, Record<"delay", "f"> shown)
{
    waits("delay", {shown.text, 0}, time);
    lasting<host::delay>(shown, time);
}

void genPower(double power, int channel, Record<"genPower", "f"> shown)
{
    finite("genPower", "the coarse power", power);
    untimed<host::genPower>(shown, 0.0, f(power), power, channel);
}

void genPowerF(double power, int channel, Record<"genPowerF", "f"> shown)
{
    finite("genPowerF", "the fine power", power);
    untimed<host::genPowerF>(shown, 0.0, f(power), power, channel);
}

void genPhase(int phase, int channel, Record<"genPhase", "d"> shown)
{
    untimed<host::genPhase>(shown, 0.0, phase, phase, channel);
}

void rcvroff(Record<"rcvroff", ""> shown)
{
    bare<host::rcvroff>(shown);
}

void splineon(int number, Record<"splineon", ""> shown)
{
    bare<host::splineon>(shown, number);
}

void splineoff(int number, Record<"splineoff", ""> shown)
{
    bare<host::splineoff>(shown, number);
}

void xgate(double events, Record<"xgate", "f"> shown)
{
    finite("xgate", "the event count", events);
    untimed<host::xgate>(shown, events, f(events), events);
}

void grad_advance(double time)
{
    finite("grad_advance", "the time", time);
    if (acquisition() && !countedHere("grad_advance")) host::grad_advance(time);
}

void ifzero(int variable, Record<"ifzero", "d"> shown)
{
    onHandles<host::ifzero>(shown, {1, {variable, 0, 0, 0}}, variable);
}

void elsenz(int variable, Record<"elsenz", "d"> shown)
{
    onHandles<host::elsenz>(shown, {1, {variable, 0, 0, 0}}, variable);
}

void endif(int variable, Record<"endif", "d"> shown)
{
    onHandles<host::endif>(shown, {1, {variable, 0, 0, 0}}, variable);
}

void ifrtEQ(int a, int b, int result, Record<"ifrtEQ", "ddd"> shown)
{
    onHandles<host::ifrtEQ>(shown, {1, {a, 0, 0, 0}}, a, b, result);
}

void loop(int countVariable, int counter, Record<"loop", "dd"> shown)
{
    looped<host::loop>(shown, countVariable, counter);
}

void endloop(int counter, Record<"endloop", "d"> shown)
{
    onHandles<host::endloop>(shown, {1, {counter, 0, 0, 0}}, counter);
}

void nowait_loop(double count, int countVariable, int counter, Record<"nowait_loop", "dd"> shown)
{
    finite("nowait_loop", "the count", count);
    if (countedHere(shown.statement)) return;
    // Shown and timed as a loop (host/waits.h); only the host's statement takes the count.
    if (acquisition())
        host::nowait_loop(count, countVariable, counter);
    else
        looped<host::loop>(shown, countVariable, counter);
}

void nowait_endloop(int counter, Record<"nowait_endloop", "d"> shown)
{
    onHandles<host::nowait_endloop>(shown, {1, {counter, 0, 0, 0}}, counter);
}

void msloop(int mode, double count, int countVariable, int counter, Record<"msloop", "cdddf"> shown)
{
    finite("msloop", "the count", count);
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: host::msloop(mode, count, countVariable, counter); break;
    case Build::Display:
        print(0.0, shown.text, mode, countVariable, countVariable, counter, f(count));
        break;
    case Build::Timing:
        timer(shown.statement, 2, {countVariable, counter, 0, 0}, {count}, mode);
        break;
    }
}

void endmsloop(int mode, int counter, Record<"endmsloop", "cdd"> shown)
{
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: host::endmsloop(mode, counter); break;
    case Build::Display: print(0.0, shown.text, mode, counter, counter); break;
    case Build::Timing: timer(shown.statement, 1, {counter, 0, 0, 0}, {}, mode); break;
    }
}

void F_initval(double value, int variable, Record<"F_initval", "df"> shown)
{
    finite("F_initval", "the value", value);
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: host::F_initval(value, variable); break;
    case Build::Display: print(0.0, shown.text, variable, f(value)); break;
    case Build::Timing: timer(shown.statement, 1, {variable, 0, 0, 0}, {value}); break;
    }
}

void assign(int source, int destination, Record<"assign", "dd"> shown)
{
    // The timing record leaves the destination out.
    onHandles<host::assign>(shown, {1, {source, 0, 0, 0}}, source, destination);
}

void add(int a, int b, int destination, Record<"add", "ddd"> shown)
{
    onHandles<host::add>(shown, {3, {a, b, destination, 0}}, a, b, destination);
}

void sub(int a, int b, int destination, Record<"sub", "ddd"> shown)
{
    onHandles<host::sub>(shown, {3, {a, b, destination, 0}}, a, b, destination);
}

void dbl(int a, int destination, Record<"dbl", "dd"> shown)
{
    onHandles<host::dbl>(shown, {2, {a, destination, 0, 0}}, a, destination);
}

void incr(int variable, Record<"incr", "d"> shown)
{
    onHandles<host::incr>(shown, {1, {variable, 0, 0, 0}}, variable);
}

void mod2(int a, int destination, Record<"mod2", "dd"> shown)
{
    onHandles<host::mod2>(shown, {2, {a, destination, 0, 0}}, a, destination);
}

void modn(int a, int b, int destination, Record<"modn", "ddd"> shown)
{
    onHandles<host::modn>(shown, {3, {a, b, destination, 0}}, a, b, destination);
}

void getelem(int table, int index, int destination, Record<"getelem", "ddd"> shown)
{
    onHandles<host::getelem>(shown, {3, {table, index, destination, 0}}, table, index, destination);
}

void startacq(double time, Record<"startacq", "f"> shown)
{
    waits("startacq", {shown.text, 0}, time);
    untimed<host::startacq>(shown, 0.0, f(time), time);
}

void acquire(double points, double dwell, Record<"acquire", "ff"> shown)
{
    finite("acquire", "the number of points", points);
    waits("acquire", {shown.text, 1}, points, dwell);
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: host::acquire(points, dwell); break;
    case Build::Display: print(dwell, shown.text, f(points), f(dwell)); break;
    case Build::Timing: timer(shown.statement, 0, {}, {points, dwell}); break;
    }
}

void sample(double time, Record<"sample", "f"> shown)
{
    waits("sample", {shown.text, 0}, time);
    lasting<host::sample>(shown, time);
}

void endacq(Record<"endacq", ""> shown)
{
    bare<host::endacq>(shown);
}

void genRFShapedPulse(double width, const char* shape, int phase, double rof1, double rof2,
                      double g1, double g2, int channel, Record<"genRFShapedPulse", "ffsdf"> shown)
{
    waits("genRFShapedPulse", {shown.text, 4}, width, shape, phase, rof1, rof2, g1, g2, channel);
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition:
        host::genRFShapedPulse(width, text(shape), phase, rof1, rof2, g1, g2, channel);
        break;
    case Build::Display:
        print(width, shown.text, f(rof1), f(rof2), text(shape), phase, f(width));
        break;
    case Build::Timing: timePulse(shown.statement, width, rof1, rof2); break;
    }
}

namespace {
void rfPulse(double width, int phase, double rof1, double rof2, int channel,
             Record<"genRFPulse", "ffdf"> shown, bool roundGates)
{
    waits("genRFPulse", {shown.text, 3}, width, phase, rof1, rof2, channel);
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: host::genRFPulse(width, phase, rof1, rof2, channel); break;
    case Build::Display:
        if (roundGates)
            print(width, shown.text, f(rof1), f(rof2), phase, f(width));
        else
            print(width, shown.text, rof1, rof2, phase, f(width));
        break;
    case Build::Timing: timePulse(shown.statement, width, rof1, rof2); break;
    }
}
}  // namespace

void genRFPulse(double width, int phase, double rof1, double rof2, int channel,
                Record<"genRFPulse", "ffdf"> shown)
{
    rfPulse(width, phase, rof1, rof2, channel, shown, true);
}

void genRFPulseExactGates(double width, int phase, double rof1, double rof2, int channel,
                          Record<"genRFPulse", "ffdf"> shown)
{
    rfPulse(width, phase, rof1, rof2, channel, shown, false);
}

void gen_shapedpulseoffset(const char* shape, double width, int phase, double rof1, double rof2,
                           double offset, int channel,
                           Record<"gen_shapedpulseoffset", "ffdsdff"> shown)
{
    waits("gen_shapedpulseoffset", {shown.text, 5}, shape, width, phase, rof1, rof2, offset,
          channel);
    finite("gen_shapedpulseoffset", "the frequency offset", offset);
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition:
        host::gen_shapedpulseoffset(text(shape), width, phase, rof1, rof2, offset, channel);
        break;
    case Build::Display:
        print(width, shown.text, f(rof1), f(rof2), channel, text(shape), phase, f(width),
              f(offset));
        break;
    // A shaped pulse with offset is timed as a hard pulse, not by its display code (host/waits.h).
    case Build::Timing: timePulse(shown.statement, width, rof1, rof2); break;
    }
}

namespace {

// The display and timing builds compute no frequency list: it holds zeros, and the record is the
// template alone.
template <class R>
void listNotComputed(double* list, double count, R shown)
{
    if (list)
        for (long i = 0; i < entries(count); ++i) list[i] = 0.0;
    if (display())
        print0(0.0, shown.text);
    else
        timer0(R::statement);
}

// One axis line of a "36 pe_shaped3gradient" record: the shape name, on z the wait flag, then the
// optional multiplier, width, static amplitude and the optional step, as the template asks.
template <bool Z, class K>
void peAxis(bool hasMultiplier, bool hasStep, const char* name, int wait, int multiplier,
            double width, double amp, double step, K&& k)
{
    auto head = [&] {
        if constexpr (Z)
            return std::tuple<const char*, int>(name, wait);
        else
            return std::tuple<const char*>(name);
    }();
    if (hasMultiplier) {
        if (hasStep)
            k(std::tuple_cat(
                head, std::tuple<int, double, double, double>(multiplier, width, amp, step)));
        else
            k(std::tuple_cat(head, std::tuple<int, double, double>(multiplier, width, amp)));
    } else {
        if (hasStep)
            k(std::tuple_cat(head, std::tuple<double, double, double>(width, amp, step)));
        else
            k(std::tuple_cat(head, std::tuple<double, double>(width, amp)));
    }
}

}  // namespace

void phase_encode3_oblshapedgradient(const char* shapeX, const char* shapeY, const char* shapeZ,
                                     double width, double ampX, double ampY, double ampZ,
                                     double stepX, double stepY, double stepZ, int multX, int multY,
                                     int multZ, double limX, double limY, double limZ, int loops,
                                     int wait, int tag, GradientRecord shown)
{
    const char* statement = "phase_encode3_oblshapedgradient";
    // A gradient that does not wait takes no time of the stream; one that waits lasts its width.
    // Labelled by the width of the first line: its third value, or in a phase-encoding record
    // its second unless a multiplier comes first.
    const int widthShown = shown.phaseEncode && !shown.multiplier[0] ? 1 : 2;
    waits(statement, {shown.text, widthShown}, shapeX, shapeY, shapeZ, width, ampX, ampY, ampZ,
          stepX, stepY, stepZ, multX, multY, multZ, limX, limY, limZ, loops, wait, tag);
    finite(statement, "the width", width);
    finite(statement, "the x amplitude", ampX);
    finite(statement, "the y amplitude", ampY);
    finite(statement, "the z amplitude", ampZ);
    finite(statement, "the x step", stepX);
    finite(statement, "the y step", stepY);
    finite(statement, "the z step", stepZ);
    finite(statement, "the x limit", limX);
    finite(statement, "the y limit", limY);
    finite(statement, "the z limit", limZ);
    shapeX = text(shapeX);
    shapeY = text(shapeY);
    shapeZ = text(shapeZ);
    holdOnPhysicalAxes(statement, {shown.text, widthShown}, {shapeX, shapeY, shapeZ},
                       {ampX, ampY, ampZ}, {stepX, stepY, stepZ}, {multX, multY, multZ});
    if (countedHere(statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition:
        host::phase_encode3_oblshapedgradient(shapeX, shapeY, shapeZ, width, ampX, ampY, ampZ,
                                              stepX, stepY, stepZ, multX, multY, multZ, limX, limY,
                                              limZ, loops, wait, tag);
        break;
    case Build::Display: {
        const double w = f(width);
        if (!shown.phaseEncode) {
            print(width, shown.text, shapeX, loops, w, f(ampX), f(host::psi), shapeY, loops, w,
                  f(ampY), f(host::phi), shapeZ, loops, wait, w, f(ampZ), f(host::theta));
            break;
        }
        const char* tmpl = shown.text;
        peAxis<false>(shown.multiplier[0], shown.step[0], shapeX, 0, multX, w, f(ampX), f(stepX),
                      [&](auto x) {
                          peAxis<false>(
                              shown.multiplier[1], shown.step[1], shapeY, 0, multY, w, f(ampY),
                              f(stepY), [&](auto y) {
                                  peAxis<true>(shown.multiplier[2], shown.step[2], shapeZ, wait,
                                               multZ, w, f(ampZ), f(stepZ), [&](auto z) {
                                                   std::apply(
                                                       [&](auto... v) { print(width, tmpl, v...); },
                                                       std::tuple_cat(x, y, z));
                                               });
                              });
                      });
        break;
    }
    // The timing record's first integer is always 1, whatever the loop count.
    case Build::Timing: timer(shown.code, 0, 2, {1, wait, 0, 0}, {width}); break;
    }
}

void gen_offsetlist(const double* positions, double gradient, double offset, double* list,
                    double count, int mode, int channel, Record<"gen_offsetlist", ""> shown)
{
    finite("gen_offsetlist", "the gradient", gradient);
    finite("gen_offsetlist", "the offset", offset);
    finite("gen_offsetlist", "the count", count);
    if (countedHere(shown.statement)) return;
    if (acquisition()) {
        finiteArray("gen_offsetlist", "the positions", positions, count);
        host::gen_offsetlist(positions, gradient, offset, list, count, mode, channel);
        return;
    }
    listNotComputed(list, count, shown);
}

void gen_offsetglist(const double* positions, const double* gradients, double offset, double* list,
                     double count, int mode, int channel, Record<"gen_offsetglist", ""> shown)
{
    finite("gen_offsetglist", "the offset", offset);
    finite("gen_offsetglist", "the count", count);
    if (countedHere(shown.statement)) return;
    if (acquisition()) {
        finiteArray("gen_offsetglist", "the positions", positions, count);
        finiteArray("gen_offsetglist", "the gradients", gradients, count);
        host::gen_offsetglist(positions, gradients, offset, list, count, mode, channel);
        return;
    }
    listNotComputed(list, count, shown);
}

double gen_poffset(double position, double gradient, int channel, double resto,
                   Record<"gen_poffset", "fff"> shown)
{
    finite("gen_poffset", "the position", position);
    finite("gen_poffset", "the gradient", gradient);
    if (countedHere(shown.statement)) return 0.0;
    switch (currentBuild()) {
    case Build::Acquisition: return host::gen_poffset(position, gradient, channel);
    case Build::Display:
        // resto keeps its double value in this record.
        finite("gen_poffset", "resto", resto);
        return static_cast<double>(print(0.0, shown.text, f(position), f(gradient), resto));
    case Build::Timing: timer0(shown.statement); return 0.0;
    }
    return 0.0;
}

void S_position_offset_list(const double* positions, double gradient, double count, double resto,
                            int channel, int shapeList, int index, const ListTexts<6>& texts)
{
    const char* statement = "S_position_offset_list";
    finite(statement, "the gradient", gradient);
    finite(statement, "the count", count);
    finite(statement, "resto", resto);
    finiteArray(statement, "the positions", positions, count);
    if (countedHere(statement)) return;
    if (acquisition()) {
        host::S_position_offset_list(positions, gradient, count, resto, channel, shapeList, index);
        return;
    }
    host::zev_poffset_list("S_position_offset_list", 99, channel, positions, f(gradient), f(count),
                           f(resto), shapeList, index, text(texts[0]), text(texts[1]),
                           text(texts[2]), text(texts[3]), text(texts[4]), text(texts[5]));
}

int gen_shapelist_init(const char* shape, double width, const double* offsets, double count,
                       double fraction, int mode, int channel, double listFraction,
                       const ListTexts<6>& texts)
{
    const char* statement = "gen_shapelist_init";
    finite(statement, "the width", width);
    finite(statement, "the count", count);
    finite(statement, "the fraction", fraction);
    finite(statement, "the fraction", listFraction);
    finiteArray(statement, "the offsets", offsets, count);
    if (countedHere(statement)) return 0;
    if (acquisition())
        return host::gen_shapelist_init(text(shape), width, offsets, count, fraction, mode,
                                        channel);
    return host::zev_shapelist("shapelist", 156, 10, text(shape), width, offsets, count,
                               listFraction, mode, text(texts[0]), text(texts[1]), text(texts[2]),
                               text(texts[3]), text(texts[4]), text(texts[5]));
}

void gen_shapedpulselist(int shapeList, double width, int phase, double rof1, double rof2, int mode,
                         int index, int channel, const ListTexts<7>& texts)
{
    waits("gen_shapedpulselist", {texts[1], -1}, shapeList, width, phase, rof1, rof2, mode, index,
          channel);
    if (countedHere("gen_shapedpulselist")) return;
    if (acquisition()) {
        host::gen_shapedpulselist(shapeList, width, phase, rof1, rof2, mode, index, channel);
        return;
    }
    host::zev_shapedpulselist("shapedpulselist", 136, 10, shapeList, width, phase, rof1, rof2, mode,
                              index, text(texts[0]), text(texts[1]), text(texts[2]), text(texts[3]),
                              text(texts[4]), text(texts[5]), text(texts[6]));
}

void rotateInEveryBuild(double psi, double phi, double theta)
{
    if (counting())
        host::setRotationInEffect({true, psi, phi, theta});
    else
        host::set_rotation_matrix(psi, phi, theta);
}

void loadtable(const char* name)
{
    if (countedHere("loadtable")) return;
    if (acquisition())
        host::loadtable(text(name));
    else
        host::zev_loadtable(text(name));
}

void S_getarray_record(Record<"S_getarray_record", ""> shown)
{
    if (countedHere(shown.statement)) return;
    switch (currentBuild()) {
    case Build::Acquisition: break;
    case Build::Display: print0(0.0, shown.text); break;
    case Build::Timing: timer0(shown.statement); break;
    }
}

}  // namespace orv
