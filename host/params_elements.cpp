// The host globals and the installed parameter set: every array element starts with the globals
// loaded afresh from the set with that element's values.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "host/internal.h"

namespace host {

// ---- the globals, at their process-start values (the defaults of a set that lacks them) ----
double gmax = 0, trise = 0, rof1 = 0, rof2 = 0, np = 0, nt = 0, nv = 0, nv2 = 0, nv3 = 0, ns = 0,
       sw = 0, at = 0, tr = 0, te = 0, thk = 0, lro = 0, lpe = 0, pro = 0, ppe = 0, psi = 0,
       phi = 0, theta = 0, p1 = 0, tep = 0, gpropdelay = 0, roff = 0, ticks = 0, alfa = 0,
       arraydim = 0;
double offsetx = 0, offsety = 0, offsetz = 0;
double p3 = 0, pw = 0, psat = 0, pi = 0, ti = 0, d1 = 0, pmt = 0, aqtm = 0, sfrq = 0, pos1 = 0,
       pos2 = 0, pos3 = 0, vpsi = 0, vphi = 0, vtheta = 0;
double gcrush = 0, tcrush = 0, gspoil = 0, tspoil = 0, gdiff = 0, tdelta = 0, tDELTA = 0;
double resto = 0;
int ix = 0;
int checkflag = 0;
int OBSch = 1;
const char* const defaultSeqcon = "nccnn";
std::string seqcon = defaultSeqcon, seqfil, orient, userdir, systemdir, ir, petable;
std::string p1pat, satpat, pipat, mt, mtpat, ws;
double pss[maxSlices] = {};
double coilLimits[4] = {};

namespace {

// Binds each numeric global to the parameter of the same name. beginElement, snapshotGlobals,
// resetHost and globalParameterNames walk this table in its order, so that order also fixes the
// order of a snapshot's numbers.
struct RealGlobal {
    const char* name;
    double* address;
};
const RealGlobal realGlobals[] = {
    {"gmax", &gmax},
    {"trise", &trise},
    {"rof1", &rof1},
    {"rof2", &rof2},
    {"np", &np},
    {"nt", &nt},
    {"nv", &nv},
    {"nv2", &nv2},
    {"nv3", &nv3},
    {"ns", &ns},
    {"sw", &sw},
    {"at", &at},
    {"tr", &tr},
    {"te", &te},
    {"thk", &thk},
    {"lro", &lro},
    {"lpe", &lpe},
    {"pro", &pro},
    {"ppe", &ppe},
    {"psi", &psi},
    {"phi", &phi},
    {"theta", &theta},
    {"p1", &p1},
    {"tep", &tep},
    {"gpropdelay", &gpropdelay},
    {"roff", &roff},
    {"ticks", &ticks},
    {"alfa", &alfa},
    {"offsetx", &offsetx},
    {"offsety", &offsety},
    {"offsetz", &offsetz},
    {"p3", &p3},
    {"pw", &pw},
    {"psat", &psat},
    {"pi", &pi},
    {"ti", &ti},
    {"d1", &d1},
    {"pmt", &pmt},
    {"aqtm", &aqtm},
    {"sfrq", &sfrq},
    {"pos1", &pos1},
    {"pos2", &pos2},
    {"pos3", &pos3},
    {"vpsi", &vpsi},
    {"vphi", &vphi},
    {"vtheta", &vtheta},
    {"gcrush", &gcrush},
    {"tcrush", &tcrush},
    {"gspoil", &gspoil},
    {"tspoil", &tspoil},
    {"gdiff", &gdiff},
    {"tdelta", &tdelta},
    {"tDELTA", &tDELTA},
    {"resto", &resto},
};
// def is what the global takes when the set has no number for it, and what resetHost restores;
// OBSch starts at 1, not 0.
struct IntGlobal {
    const char* name;
    int* address;
    int def;
};
const IntGlobal intGlobals[] = {{"checkflag", &checkflag, 0}, {"OBSch", &OBSch, 1}};
// def is the text a global takes when the set lacks it or gives it as a number; seqcon falls back
// to defaultSeqcon.
struct TextGlobal {
    const char* name;
    std::string* address;
    const char* def;
};
const TextGlobal textGlobals[] = {
    {"seqcon", &seqcon, defaultSeqcon},
    {"seqfil", &seqfil, ""},
    {"orient", &orient, ""},
    {"ir", &ir, ""},
    {"petable", &petable, ""},
    {"p1pat", &p1pat, ""},
    {"satpat", &satpat, ""},
    {"pipat", &pipat, ""},
    {"mt", &mt, ""},
    {"mtpat", &mtpat, ""},
    {"ws", &ws, ""},
};
// Numbers that are lists rather than one value.
const char* const realLists[] = {"pss", "coilLimits", "gradenergy", "nucgamma"};
// Texts the stand-in reads itself.
const char* const textParams[] = {"array", "tn", "option", "userdir", "systemdir"};

// The one set every getter reads. loadParameterSet and resetHost replace it whole, and the
// setParameter calls edit it in place.
ParameterSet installed;
int element = 0;  // the element begun last (0: none)
// Renewed by every load and edit of the installed set, and by every beginElement.
std::uint64_t setSerial = 0;
// Counts beginElement calls since the last resetHost and is returned by elementSerial. Unlike
// setSerial, it is zeroed on reset.
std::uint64_t elementsBegun = 0;
// Once setDirectories has run, its directories win over any userdir or systemdir in the set, at
// every beginElement.
bool haveDirectories = false;
std::string directoryUser, directorySystem;
std::string tools;

template <std::size_t N>
bool listed(const char* const (&names)[N], const std::string& name)
{
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// An integer global from its number: truncated toward zero, as the host does; beyond the int
// range it saturates (a plain conversion would be undefined), NaN gives 0. The library's own
// integers are read the same way.
int saturatedInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// The values of a list parameter, as many as fit, after zeros. An arrayed one gives its
// element's value alone, as a single-valued global does: an array of slice positions places
// each element's slice at its own position.
template <std::size_t N>
void loadList(double (&list)[N], const char* name)
{
    // Zeroed first, so a shorter or missing list leaves nothing behind from the previous element.
    std::fill(std::begin(list), std::end(list), 0.0);
    const Parameter* p = installed.find(name);
    if (!p || p->isText) return;
    if (installed.isArrayed(name)) {
        if (const double* v = detail::realValue(p)) list[0] = *v;
        return;
    }
    // Values past N are dropped without a fault; makeParameter alone caps pss at maxSlices.
    for (std::size_t k = 0; k < p->reals.size() && k < N; ++k) list[k] = p->reals[k];
}

}  // namespace

// Integer globals count as numbers because they are loaded from numbers through saturatedInt.
// makeParameter uses this to refuse a text for any of these names.
bool detail::isRealGlobal(const std::string& name)
{
    for (const auto& g : realGlobals)
        if (name == g.name) return true;
    for (const auto& g : intGlobals)
        if (name == g.name) return true;
    return listed(realLists, name);
}

// makeParameter uses this to refuse numbers for any of these names.
bool detail::isTextGlobal(const std::string& name)
{
    for (const auto& g : textGlobals)
        if (name == g.name) return true;
    return listed(textParams, name);
}

// ---- the installed set and its elements ----

const ParameterSet& parameterSet()
{
    return installed;
}
int arrayElements()
{
    return installed.elements();
}

// The serial is bumped before element 1 begins, so an ElementValues taken under the old set never
// compares with the new one, and the globals show the new set at once.
void loadParameterSet(ParameterSet set)
{
    installed = std::move(set);
    ++setSerial;
    beginElement(1);
}

// The globals are not reloaded here. put re-expands the array, and the new value reaches the
// globals only at the next beginElement.
void setParameter(const std::string& name, double value)
{
    installed.setReal(name, {value});
    ++setSerial;
}
void setParameter(const std::string& name, std::vector<double> values)
{
    installed.setReal(name, std::move(values));
    ++setSerial;
}
void setTextParameter(const std::string& name, const std::string& value)
{
    installed.setText(name, {value});
    ++setSerial;
}

void setDirectories(const std::string& user, const std::string& system)
{
    haveDirectories = true;
    directoryUser = user;
    directorySystem = system;
    userdir = user;
    systemdir = system;
}

// Null until setDirectories has run, so callers fall back to what the set itself holds.
const std::string* detail::runnerDirectory(const std::string& name)
{
    if (!haveDirectories) return nullptr;
    if (name == "userdir") return &directoryUser;
    if (name == "systemdir") return &directorySystem;
    return nullptr;
}

// Before any element has begun, values are read as for element 1.
int detail::currentElement()
{
    return element > 0 ? element : 1;
}

// A parameter that is not arrayed has index 0 from valueIndex and gives its first value. An index
// past the values also falls back to the first.
const double* detail::realValue(const Parameter* p)
{
    if (!p || p->isText || p->reals.empty()) return nullptr;
    std::size_t k = installed.valueIndex(p->name, currentElement());
    if (k >= p->reals.size()) k = 0;
    return &p->reals[k];
}

// Counts the 'y' characters, and a null pointer counts none. For example, "yny" gives 2.
int receiversInUse(const char* rcvrs)
{
    int n = 0;
    for (const char* c = rcvrs; c && *c; ++c)
        if (*c == 'y') ++n;
    return n;
}

// The element count times the receivers in use, times nv, nv2 or nv3 where seqcon has 's' at
// position 2, 3 or 4. For example, 6 elements, rcvrs "yy", seqcon "nccsn" and nv2 64 give 6 * 2 *
// 64 = 768. A seqcon shorter than the position is skipped.
double detail::hostArraydim()
{
    double n = installed.elements();
    const std::string* rcvrs = textValue(installed.find("rcvrs"));
    if (const int receivers = rcvrs ? receiversInUse(rcvrs->c_str()) : 0; receivers > 0)
        n *= receivers;
    const std::string* sc = textValue(installed.find("seqcon"));
    const std::string& mode = sc ? *sc : std::string(defaultSeqcon);
    // The counts the frame divides out; one that is 0 or missing it leaves in, and so does this.
    const char* const counts[] = {"nv", "nv2", "nv3"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (mode.size() <= i + 2 || mode[i + 2] != 's') continue;
        const double* v = realValue(installed.find(counts[i]));
        if (v && *v != 0.0) n *= *v;
    }
    return n;
}

const std::string* detail::textValue(const Parameter* p)
{
    if (!p || !p->isText || p->texts.empty()) return nullptr;
    std::size_t k = installed.valueIndex(p->name, currentElement());
    if (k >= p->texts.size()) k = 0;
    return &p->texts[k];
}

// element must be set before any value is read, since realValue and textValue pick values by
// currentElement.
void beginElement(int e)
{
    using detail::realValue;
    element = e;
    ix = e;
    for (const auto& g : realGlobals) {
        const double* v = realValue(installed.find(g.name));
        *g.address = v ? *v : 0.0;
    }
    for (const auto& g : intGlobals) {
        const double* v = realValue(installed.find(g.name));
        *g.address = v ? saturatedInt(*v) : g.def;
    }
    for (const auto& g : textGlobals) {
        const std::string* v = detail::textValue(installed.find(g.name));
        *g.address = v ? *v : g.def;
    }
    // An arraydim parameter in the set overrides the computed value.
    arraydim = detail::hostArraydim();
    if (const double* v = realValue(installed.find("arraydim"))) arraydim = *v;
    loadList(pss, "pss");
    loadList(coilLimits, "coilLimits");
    // userdir and systemdir are not in the text table, so only this step keeps them at the
    // runner's values.
    if (haveDirectories) {
        userdir = directoryUser;
        systemdir = directorySystem;
    }
    ++elementsBegun;
    // The run begins only after every global holds this element's values.
    detail::beginRun();
}

// ---- what a run's values come from ----

ElementValues elementValues()
{
    // The set serial and the element together name the values a run was given; parametersDiffering
    // compares two of these.
    return {setSerial, detail::currentElement()};
}

std::uint64_t elementSerial()
{
    return elementsBegun;
}

// Returns false when other came from another set or edit, or from no element; names is then left
// untouched. Values are compared by bits, so 0 and -0 differ while equal NaNs match. An index past
// a parameter's values is skipped.
bool parametersDiffering(const ElementValues& other, std::vector<std::string>& names)
{
    if (other.set != setSerial || other.element < 1) return false;
    const int now = detail::currentElement();
    for (const Parameter& p : installed.parameters()) {
        const std::size_t a = installed.valueIndex(p.name, now);
        const std::size_t b = installed.valueIndex(p.name, other.element);
        if (a == b || a >= p.count() || b >= p.count()) continue;
        const bool same = p.isText ? p.texts[a] == p.texts[b]
                                   : std::bit_cast<std::uint64_t>(p.reals[a]) ==
                                         std::bit_cast<std::uint64_t>(p.reals[b]);
        if (!same) names.push_back(p.name);
    }
    return true;
}

// except drops table globals only. arraydim, pss, coilLimits, userdir and systemdir are always
// kept, in a fixed order after the table entries, so two snapshots taken with the same except list
// can be compared entry by entry.
GlobalsSnapshot snapshotGlobals(std::span<const std::string_view> except)
{
    const auto kept = [&except](std::string_view name) {
        return std::find(except.begin(), except.end(), name) == except.end();
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    GlobalsSnapshot s;
    for (const auto& g : realGlobals)
        if (kept(g.name)) s.numbers.push_back(bits(*g.address));
    for (const auto& g : intGlobals)
        if (kept(g.name)) s.numbers.push_back(static_cast<std::uint64_t>(*g.address));
    s.numbers.push_back(bits(arraydim));
    for (double v : pss) s.numbers.push_back(bits(v));
    for (double v : coilLimits) s.numbers.push_back(bits(v));
    for (const auto& g : textGlobals)
        if (kept(g.name)) s.texts.push_back(*g.address);
    s.texts.push_back(userdir);
    s.texts.push_back(systemdir);
    return s;
}

const std::string& toolDirectory()
{
    return tools;
}
void setToolDirectory(std::string dir)
{
    tools = std::move(dir);
}

// ---- reset ----

void resetHost()
{
    installed = ParameterSet();
    element = 0;
    // The serial is bumped rather than zeroed, so an ElementValues taken before the reset never
    // matches a later set.
    ++setSerial;
    elementsBegun = 0;
    haveDirectories = false;
    directoryUser.clear();
    directorySystem.clear();
    for (const auto& g : realGlobals) *g.address = 0;
    for (const auto& g : intGlobals) *g.address = g.def;
    for (const auto& g : textGlobals) *g.address = g.def;
    arraydim = 0;
    ix = 0;
    userdir.clear();
    systemdir.clear();
    std::fill(std::begin(pss), std::end(pss), 0.0);
    std::fill(std::begin(coilLimits), std::end(coilLimits), 0.0);
    tools.clear();
    detail::resetLog();
    detail::resetStatements();
    detail::forgetAskedNames();
    detail::forgetInputs();
    detail::forgetGradientShapes();
}

// The names the host loads into globals. The texts it reads itself are left out;
// hostParameterNames adds them.
std::vector<std::string> globalParameterNames()
{
    std::vector<std::string> names;
    for (const auto& g : realGlobals) names.emplace_back(g.name);
    for (const auto& g : intGlobals) names.emplace_back(g.name);
    for (const auto& g : textGlobals) names.emplace_back(g.name);
    for (const char* list : realLists) names.emplace_back(list);
    return names;
}

std::vector<std::string> hostParameterNames()
{
    // Every name the host reads from a set: the globals, the texts it reads itself, and rcvrs.
    std::vector<std::string> names = globalParameterNames();
    for (const char* text : textParams) names.emplace_back(text);
    // Read for arraydim, without a getter.
    names.emplace_back("rcvrs");
    return names;
}

}  // namespace host
