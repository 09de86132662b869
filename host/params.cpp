// Parameter sets: the file format, the expansion of "array" into elements, the host globals
// loaded afresh for every element, and the getters by name.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>

#include "host/internal.h"

namespace host {

// ---- the globals, at their process-start values (the defaults of a set that lacks them) ----
double gmax = 0, trise = 0, rof1 = 0, rof2 = 0, np = 0, nt = 0, nv = 0, nv2 = 0, nv3 = 0, ns = 0,
       sw = 0, at = 0, tr = 0, te = 0, thk = 0, lro = 0, lpe = 0, pro = 0, ppe = 0, psi = 0, phi = 0,
       theta = 0, p1 = 0, tep = 0, gpropdelay = 0, roff = 0, ticks = 0, alfa = 0, arraydim = 0;
// Like the globals above (other than arraydim), each of these is listed in realGlobals, so
// beginElement overwrites it with the current element's value, or with 0 when the set lacks it.
double offsetx = 0, offsety = 0, offsetz = 0;
double p3 = 0, pw = 0, psat = 0, pi = 0, ti = 0, d1 = 0, pmt = 0, aqtm = 0, sfrq = 0, pos1 = 0,
       pos2 = 0, pos3 = 0, vpsi = 0, vphi = 0, vtheta = 0;
double gcrush = 0, tcrush = 0, gspoil = 0, tspoil = 0, gdiff = 0, tdelta = 0, tDELTA = 0;
// Never read from a set, since parseText refuses "ix": beginElement sets it to the element number
// and resetHost sets it to 0.
int ix = 0;
int checkflag = 0;
// Its start value 1 matches its default in intGlobals, so a set without "OBSch" and resetHost both
// give 1.
int OBSch = 1;
// Shared by the initializer of seqcon and by its entry in textGlobals, so a missing "seqcon" and a
// reset restore the same text as process start.
const char* const defaultSeqcon = "nccnn";
// userdir and systemdir are not in textGlobals: setDirectories, beginElement and resetHost set
// them directly.
std::string seqcon = defaultSeqcon, seqfil, orient, userdir, systemdir, ir, petable;
std::string p1pat, satpat, pipat, mt, mtpat, ws;
// beginElement fills this from the whole "pss" list rather than from one element's value;
// parseText refuses more than maxSlices values.
double pss[maxSlices] = {};
// beginElement copies at most the first four values of "coilLimits" here and zeroes the rest.
double coilLimits[4] = {};

namespace {

// Ties a parameter name to the double it feeds; beginElement and resetHost write through address,
// and isRealGlobal reads name.
struct RealGlobal {
    const char* name;
    double* address;
};
// The order of this table is the order beginElement loads these globals in.
const RealGlobal realGlobals[] = {
    {"gmax", &gmax}, {"trise", &trise}, {"rof1", &rof1}, {"rof2", &rof2}, {"np", &np},
    {"nt", &nt}, {"nv", &nv}, {"nv2", &nv2}, {"nv3", &nv3}, {"ns", &ns}, {"sw", &sw},
    {"at", &at}, {"tr", &tr}, {"te", &te}, {"thk", &thk}, {"lro", &lro}, {"lpe", &lpe},
    {"pro", &pro}, {"ppe", &ppe}, {"psi", &psi}, {"phi", &phi}, {"theta", &theta}, {"p1", &p1},
    {"tep", &tep}, {"gpropdelay", &gpropdelay}, {"roff", &roff}, {"ticks", &ticks},
    {"alfa", &alfa}, {"offsetx", &offsetx}, {"offsety", &offsety}, {"offsetz", &offsetz},
    {"p3", &p3}, {"pw", &pw}, {"psat", &psat}, {"pi", &pi}, {"ti", &ti}, {"d1", &d1},
    {"pmt", &pmt}, {"aqtm", &aqtm}, {"sfrq", &sfrq}, {"pos1", &pos1}, {"pos2", &pos2},
    {"pos3", &pos3}, {"vpsi", &vpsi}, {"vphi", &vphi}, {"vtheta", &vtheta},
    {"gcrush", &gcrush}, {"tcrush", &tcrush}, {"gspoil", &gspoil}, {"tspoil", &tspoil},
    {"gdiff", &gdiff}, {"tdelta", &tdelta}, {"tDELTA", &tDELTA},
};
struct IntGlobal {
    const char* name;
    int* address;
    // The value beginElement stores when the set has no number for the name, and the value
    // resetHost restores.
    int def;
};
// beginElement converts their numbers to int by truncation toward zero.
const IntGlobal intGlobals[] = {{"checkflag", &checkflag, 0}, {"OBSch", &OBSch, 1}};
struct TextGlobal {
    const char* name;
    std::string* address;
    // Used both for a missing parameter in beginElement and by resetHost.
    const char* def;
};
const TextGlobal textGlobals[] = {
    {"seqcon", &seqcon, defaultSeqcon}, {"seqfil", &seqfil, ""}, {"orient", &orient, ""},
    {"ir", &ir, ""}, {"petable", &petable, ""}, {"p1pat", &p1pat, ""},
    {"satpat", &satpat, ""}, {"pipat", &pipat, ""}, {"mt", &mt, ""}, {"mtpat", &mtpat, ""},
    {"ws", &ws, ""},
};
// Numbers that are lists rather than one value.
const char* const realLists[] = {"pss", "coilLimits", "gradenergy", "nucgamma"};
// Texts the stand-in reads itself.
const char* const textParams[] = {"array", "tn", "option", "userdir", "systemdir"};

// One entry of the table nuc_gamma and the "tn" check in parseText search by exact, case-sensitive
// name.
struct Nucleus {
    const char* name;
    double gamma;  // Hz/G
};
// Gyromagnetic ratios gamma/2pi of the nuclei an imaging host observes.
const Nucleus nuclei[] = {
    {"H1", 4257.7478}, {"H2", 653.59}, {"He3", -3243.6}, {"C13", 1070.84}, {"F19", 4007.8},
    {"Na23", 1126.2}, {"P31", 1723.5}, {"Xe129", -1177.6},
};
// The fallback of nuc_gamma when neither "nucgamma" nor a known "tn" is found; equal to the "H1"
// entry.
constexpr double protonGamma = 4257.7478;

// The set every getter, beginElement and the derived values read; replaced whole by
// loadParameterSet and resetHost.
ParameterSet installed;
// currentElement maps 0 to 1, so getters called before any element answer as for element 1.
int element = 0;  // the element begun last (0: none)
// Set only by setDirectories and cleared by resetHost; while set, the runner's directories
// override any "userdir" or "systemdir" in the set.
bool haveDirectories = false;
std::string directoryUser, directorySystem;

// A letter or '_' first, then letters, digits or '_'. For example "_a1" passes, while "1a" and
// "a-b" fail. The cast keeps isalpha and isalnum defined for negative char values.
bool isName(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Exact comparison against each entry; the array size is deduced from the table.
template <std::size_t N>
bool listed(const char* const (&names)[N], const std::string& name)
{
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// These names must hold numbers: parseText refuses a text value for any of them, including the
// list parameters.
bool isRealGlobal(const std::string& name)
{
    for (const auto& g : realGlobals)
        if (name == g.name) return true;
    for (const auto& g : intGlobals)
        if (name == g.name) return true;
    return listed(realLists, name);
}

// These names must hold texts; parseText refuses numbers for them.
bool isTextGlobal(const std::string& name)
{
    for (const auto& g : textGlobals)
        if (name == g.name) return true;
    return listed(textParams, name);
}

// Returns null for an unknown name, which parseText turns into an error unless "nucgamma" is
// given.
const Nucleus* findNucleus(const std::string& name)
{
    for (const auto& n : nuclei)
        if (name == n.name) return &n;
    return nullptr;
}

// Reads one number token; from_chars ignores the locale.
bool parseNumber(const std::string& token, double& value)
{
    const char* b = token.data();
    const char* e = b + token.size();
    // std::from_chars accepts '-' but not a leading '+', so one '+' is skipped here first.
    if (b != e && *b == '+') {
        ++b;
        if (b != e && (*b == '-' || *b == '+')) return false;  // "+-1" is no number
    }
    // A token that is just "+" leaves nothing to parse.
    if (b == e) return false;
    const auto r = std::from_chars(b, e, value, std::chars_format::general);
    // The whole token must be consumed, so "1.5x" and "0x10" fail (general format reads "0" and
    // stops at 'x'). An out-of-range value fails through ec. "inf" and "nan" pass here and are
    // caught by the isfinite check in parseText.
    return r.ec == std::errc() && r.ptr == e;
}

}  // namespace

ParameterError::ParameterError(std::string f, int l, std::string why)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + why),
      file(std::move(f)),
      line(l),
      reason(std::move(why))
{
}

// ---- the file format ----

ParameterSet ParameterSet::parseFile(const std::string& path)
{
    // Read through stdio so that a read error (a directory opens but cannot be read) is seen
    // rather than taken for an empty set.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) throw ParameterError(path, 0, "cannot be opened for reading");
    std::string text;
    char buf[4096];
    std::size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, in.get())) > 0) text.append(buf, got);
    // fread returns 0 both at the end and on an error, so ferror is what tells the two apart after
    // the loop.
    if (std::ferror(in.get())) throw ParameterError(path, 0, "cannot be read");
    return parseText(text, path);
}

// Each line is split into a name token, then either number tokens or quoted texts, with '#'
// starting a comment outside quotes. Every check throws ParameterError with the line number. After
// all lines, each "tn" nucleus is checked against the table, and expandArray may still throw on
// the finished set.
ParameterSet ParameterSet::parseText(const std::string& text, const std::string& fileName)
{
    ParameterSet set;
    set.file_ = fileName;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Drops the '\r' of CRLF line ends, so files written on either convention parse alike.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Captures lineNo by reference, so each throw reports the line being read.
        auto fail = [&](const std::string& why) { throw ParameterError(fileName, lineNo, why); };
        std::vector<std::string> numbers, texts;
        std::string name;
        bool haveName = false;
        std::size_t i = 0;
        const std::size_t n = raw.size();
        while (true) {
            while (i < n && (raw[i] == ' ' || raw[i] == '\t')) ++i;
            // A '#' inside quotes never reaches this test, because the quoted branch consumes it
            // as text.
            if (i >= n || raw[i] == '#') break;
            if (raw[i] == '"') {
                // A quoted text cannot stand as the first token, because the name must come first.
                if (!haveName) fail("a line must begin with a parameter name");
                std::string value;
                ++i;
                bool closed = false;
                while (i < n) {
                    const char c = raw[i++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\') {
                        // A backslash at the end of the line leaves closed false, which is
                        // reported below as an unterminated text.
                        if (i >= n) break;
                        const char esc = raw[i++];
                        if (esc == '"' || esc == '\\') {
                            value += esc;
                        } else {
                            fail(std::string("unknown escape \\") + esc + " in a text of '" + name + "'");
                        }
                    } else if (c == '\0') {
                        // A C text would end there: the host would read less than the file says.
                        fail("a text of '" + name + "' holds a NUL character");
                    } else {
                        value += c;
                    }
                }
                if (!closed) fail("unterminated text in '" + name + "'");
                // For example, "a"b is refused, while "a" "b" and "a"#c are accepted.
                if (i < n && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '#')
                    fail("a text of '" + name + "' must be followed by a blank");
                texts.push_back(std::move(value));
            } else {
                std::size_t j = i;
                while (j < n && raw[j] != ' ' && raw[j] != '\t' && raw[j] != '#' && raw[j] != '"') ++j;
                std::string token = raw.substr(i, j - i);
                i = j;
                if (!haveName) {
                    if (!isName(token)) fail("'" + token + "' is not a parameter name");
                    name = token;
                    haveName = true;
                } else {
                    double v = 0;
                    if (!parseNumber(token, v)) fail("the number '" + token + "' of '" + name + "' does not parse");
                    if (!std::isfinite(v)) fail("the number '" + token + "' of '" + name + "' is not finite");
                    // The token text is kept and parsed again further down, once the parameter is
                    // known to be numeric.
                    numbers.push_back(token);
                    (void)v;
                }
            }
        }
        if (!haveName) continue;  // blank or comment line
        if (numbers.empty() && texts.empty()) fail("parameter '" + name + "' has no value");
        if (!numbers.empty() && !texts.empty()) fail("parameter '" + name + "' mixes numbers and texts");
        // Both are answered by the host from "array" (see derivedReal and beginElement).
        if (name == "ix" || name == "arraydim")
            fail("'" + name + "' follows from 'array' and cannot be set");
        // Names are unique within a set; find and put rely on this.
        if (const Parameter* before = set.find(name))
            fail("parameter '" + name + "' is given twice (first on line " + std::to_string(before->line) + ")");
        Parameter p;
        p.name = name;
        p.line = lineNo;
        p.isText = !texts.empty();
        if (p.isText) {
            p.texts = std::move(texts);
            // Checked after texts are assigned, but the throw discards p, so the order has no
            // effect.
            if (isRealGlobal(name)) fail("parameter '" + name + "' must be a number");
        } else {
            for (const auto& t : numbers) {
                double v = 0;
                // The token already parsed above, so the result is not checked again.
                parseNumber(t, v);
                p.reals.push_back(v);
            }
            if (isTextGlobal(name)) fail("parameter '" + name + "' must be a text");
        }
        // beginElement copies "pss" into an array of maxSlices entries.
        if (name == "pss" && p.reals.size() > static_cast<std::size_t>(maxSlices))
            fail("'pss' holds more than " + std::to_string(maxSlices) + " slice positions");
        // reals is not empty here, since "nucgamma" is in realLists and a text value was refused
        // above. Only the first value is checked.
        if (name == "nucgamma" && p.reals[0] == 0) fail("'nucgamma' must not be 0");
        // P_getVarInfo reports the size as an int16_t, so 32767 values is the most a parameter may
        // hold.
        if (p.count() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max()))
            fail("parameter '" + name + "' has more values than the host holds (32767)");
        set.params_.push_back(std::move(p));
    }
    // Without "nucgamma", every value of "tn" must name a nucleus of the table, because nuc_gamma
    // would otherwise silently use the proton ratio. The error reports the line of "tn".
    if (const Parameter* tn = set.find("tn"); tn && !set.find("nucgamma"))
        for (const auto& name : tn->texts)
            if (!findNucleus(name))
                throw ParameterError(fileName, tn->line,
                                     "unknown nucleus '" + name + "' (give its ratio as 'nucgamma')");
    set.expandArray();
    return set;
}

// A linear search that returns the first match; this is enough because names are unique.
const Parameter* ParameterSet::find(const std::string& name) const
{
    for (const auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

// The value is not checked against isTextGlobal or the other rules of parseText.
void ParameterSet::setReal(const std::string& name, std::vector<double> values)
{
    Parameter p;
    p.name = name;
    p.reals = std::move(values);
    put(std::move(p));
}

void ParameterSet::setText(const std::string& name, std::vector<std::string> values)
{
    Parameter p;
    p.name = name;
    p.isText = true;
    p.texts = std::move(values);
    put(std::move(p));
}

// Replaces the parameter of the same name in place (keeping its line) or adds it at the end.
void ParameterSet::put(Parameter p)
{
    // The replacement keeps the old position, so the order of params_ is stable.
    for (auto& q : params_)
        if (q.name == p.name) {
            p.line = q.line;
            q = std::move(p);
            // Re-expanded because the change may alter the count of an arrayed parameter or
            // "array" itself. A ParameterError thrown here leaves the change already made.
            expandArray();
            return;
        }
    params_.push_back(std::move(p));
    expandArray();
}

// "array": names separated by commas, names in parentheses arrayed together; the last listed
// varies fastest. Everything a host would not write is refused with the line of "array".
void ParameterSet::expandArray()
{
    // With no "array", or an empty one, the set has a single element and no groups.
    groups_.clear();
    elements_ = 1;
    const Parameter* a = find("array");
    if (!a) return;
    const int line = a->line;
    auto fail = [&](const std::string& why) { throw ParameterError(file_, line, "array: " + why); };
    if (!a->isText) fail("must be a text");
    if (a->texts.size() != 1) fail("must have exactly one value");
    const std::string& text = a->texts[0];
    std::vector<Group> groups;
    std::vector<std::string> seen;
    std::string current;
    bool inGroup = false;
    bool groupClosed = false;  // just after ')': only ',' or the end may follow
    Group group;
    // Trims blanks, then refuses empty, invalid, repeated or "array" names, and adds the name to
    // the open group.
    auto finishName = [&]() {
        std::string s = current;
        const auto b = s.find_first_not_of(" \t");
        const auto e = s.find_last_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        if (s.empty()) fail("an empty name in '" + text + "'");
        if (!isName(s)) fail("'" + s + "' is not a parameter name");
        if (std::find(seen.begin(), seen.end(), s) != seen.end()) fail("'" + s + "' is listed twice");
        if (s == "array") fail("'array' cannot be arrayed");
        seen.push_back(s);
        group.names.push_back(s);
        current.clear();
    };
    // Only blanks counts as not arrayed rather than as an empty name.
    if (text.find_first_not_of(" \t") == std::string::npos) return;  // empty: not arrayed
    for (char c : text) {
        if (groupClosed) {
            if (c == ' ' || c == '\t') continue;
            if (c != ',') fail("',' expected after ')' in '" + text + "'");
            groupClosed = false;
            continue;
        }
        if (c == '(') {
            if (inGroup) fail("nested parentheses in '" + text + "'");
            // For example, "a(b)" is refused because text precedes '('.
            if (current.find_first_not_of(" \t") != std::string::npos)
                fail("'(' inside a name in '" + text + "'");
            current.clear();
            inGroup = true;
        } else if (c == ')') {
            if (!inGroup) fail("unbalanced ')' in '" + text + "'");
            finishName();
            groups.push_back(std::move(group));
            group = Group{};
            inGroup = false;
            groupClosed = true;
        } else if (c == ',') {
            finishName();
            if (!inGroup) {
                groups.push_back(std::move(group));
                group = Group{};
            }
        } else {
            current += c;
        }
    }
    if (inGroup) fail("unbalanced '(' in '" + text + "'");
    // After a final ')' the group is already stored. Otherwise the last name is still pending, so
    // "a," fails here as an empty name.
    if (!groupClosed) {
        finishName();
        groups.push_back(std::move(group));
    }
    // For example, "(a,b),c" with a and b holding 3 values and c holding 2 gives groups {a,b} of 3
    // and {c} of 2, for 6 elements in total.
    long long total = 1;
    for (auto& g : groups) {
        for (std::size_t k = 0; k < g.names.size(); ++k) {
            const Parameter* p = find(g.names[k]);
            if (!p) fail("'" + g.names[k] + "' is not a parameter of the set");
            if (k == 0) {
                g.count = p->count();
            } else if (p->count() != g.count) {
                fail("'" + g.names[k] + "' has " + std::to_string(p->count()) + " values but '" +
                     g.names[0] + "', arrayed with it, has " + std::to_string(g.count));
            }
        }
        // Checked after each group; each count is at most 32767, so the product cannot overflow
        // long long before the check.
        total *= static_cast<long long>(g.count);
        if (total > 1000000) fail("more than 1000000 array elements");
    }
    groups_ = std::move(groups);
    elements_ = static_cast<int>(total);
}

// Mixed-radix digits taken from the last group, which varies fastest. With the groups {a,b} of 3
// and {c} of 2, element 4 gives idx 3: for c, 3%2 is 1 and idx becomes 1; for {a,b}, 1%3 is 1.
// Element 4 therefore uses the second value of a, b and c.
std::size_t ParameterSet::valueIndex(const std::string& name, int ixElement) const
{
    long long idx = ixElement > 0 ? ixElement - 1 : 0;
    for (auto g = groups_.rbegin(); g != groups_.rend(); ++g) {
        const long long count = static_cast<long long>(g->count);
        const long long vi = count > 0 ? idx % count : 0;
        if (std::find(g->names.begin(), g->names.end(), name) != g->names.end())
            return static_cast<std::size_t>(vi);
        if (count > 0) idx /= count;
    }
    // A name in no group uses its first value; an element of 0 or less counts as element 1.
    return 0;
}

// ---- the installed set and its elements ----

const ParameterSet& parameterSet() { return installed; }
int arrayElements() { return installed.elements(); }

// Starting element 1 at once loads the globals from the new set.
void loadParameterSet(ParameterSet set)
{
    installed = std::move(set);
    beginElement(1);
}

// Changes the set only: the globals keep their values until the next beginElement.
void setParameter(const std::string& name, double value) { installed.setReal(name, {value}); }
void setParameter(const std::string& name, std::vector<double> values)
{
    installed.setReal(name, std::move(values));
}
void setTextParameter(const std::string& name, const std::string& value)
{
    installed.setText(name, {value});
}

// Also updates the userdir and systemdir globals at once, without waiting for beginElement.
void setDirectories(const std::string& user, const std::string& system)
{
    haveDirectories = true;
    directoryUser = user;
    directorySystem = system;
    userdir = user;
    systemdir = system;
}

namespace {

// Element 0 (none begun yet) reads as element 1.
int currentElement() { return element > 0 ? element : 1; }

// Returns null for a missing, text or empty parameter. An index beyond the list falls back to the
// first value.
const double* realValue(const Parameter* p)
{
    if (!p || p->isText || p->reals.empty()) return nullptr;
    std::size_t k = installed.valueIndex(p->name, currentElement());
    if (k >= p->reals.size()) k = 0;
    return &p->reals[k];
}

const std::string* textValue(const Parameter* p)
{
    if (!p || !p->isText || p->texts.empty()) return nullptr;
    std::size_t k = installed.valueIndex(p->name, currentElement());
    if (k >= p->texts.size()) k = 0;
    return &p->texts[k];
}

}  // namespace

// element must be set before the globals load, because realValue and textValue pick each value
// through currentElement. detail::beginRun comes last, after every global holds the new element's
// values.
void beginElement(int e)
{
    element = e;
    ix = e;
    for (const auto& g : realGlobals) {
        const double* v = realValue(installed.find(g.name));
        *g.address = v ? *v : 0.0;
    }
    for (const auto& g : intGlobals) {
        const double* v = realValue(installed.find(g.name));
        *g.address = v ? static_cast<int>(*v) : g.def;  // truncated toward zero, as the host does
    }
    for (const auto& g : textGlobals) {
        const std::string* v = textValue(installed.find(g.name));
        *g.address = v ? *v : g.def;
    }
    // Normally the element count. A program may still put "arraydim" into the set with
    // setParameter, and that value then wins.
    arraydim = installed.elements();
    if (const double* v = realValue(installed.find("arraydim"))) arraydim = *v;
    std::fill(std::begin(pss), std::end(pss), 0.0);
    if (const Parameter* p = installed.find("pss"); p && !p->isText)
        for (std::size_t k = 0; k < p->reals.size() && k < static_cast<std::size_t>(maxSlices); ++k)
            pss[k] = p->reals[k];
    std::fill(std::begin(coilLimits), std::end(coilLimits), 0.0);
    if (const Parameter* p = installed.find("coilLimits"); p && !p->isText)
        for (std::size_t k = 0; k < p->reals.size() && k < 4; ++k) coilLimits[k] = p->reals[k];
    // Restores the runner's directories over any "userdir" or "systemdir" that textValue might
    // otherwise have reached.
    if (haveDirectories) {
        userdir = directoryUser;
        systemdir = directorySystem;
    }
    detail::beginRun();
}

// ---- getters ----

namespace {

// The parameters the host answers itself.
bool derivedReal(const std::string& name, double& value)
{
    // Derived only while the set lacks the name, so a value added by a program takes precedence.
    if (name == "ix" && !installed.find("ix")) {
        value = currentElement();
        return true;
    }
    if (name == "arraydim" && !installed.find("arraydim")) {
        value = installed.elements();
        return true;
    }
    return false;
}

bool derivedText(const std::string& name, std::string& value)
{
    // The runner's directories win over a set's own "userdir" and "systemdir".
    if (haveDirectories && (name == "userdir" || name == "systemdir")) {
        value = name == "userdir" ? directoryUser : directorySystem;
        return true;
    }
    // A parameter that the set itself holds is read normally instead.
    if (installed.find(name)) return false;
    if (name == "userdir") {
        value = userdir;
        return true;
    }
    if (name == "systemdir") {
        value = systemdir;
        return true;
    }
    return false;
}

// Checks derived values first, then missing or text parameters, which warn and give 0, then reads
// the current element's value.
double readReal(const char* name, bool warn)
{
    // A null name is looked up as the empty name.
    const std::string n = name ? name : "";
    double value = 0;
    if (derivedReal(n, value)) return value;
    const Parameter* p = installed.find(n);
    if (!p) {
        if (warn) warn_message("Parameter '%s' does not exist", n.c_str());
        return 0;
    }
    if (p->isText) {
        if (warn) warn_message("Parameter '%s' is not a number", n.c_str());
        return 0;
    }
    const double* v = realValue(p);
    return v ? *v : 0;
}

int readText(const char* name, char* buf, std::size_t cap, bool warn)
{
    const std::string n = name ? name : "";
    // Cleared first, so every failing path leaves an empty C string.
    if (buf && cap > 0) buf[0] = '\0';
    std::string value;
    if (!derivedText(n, value)) {
        const Parameter* p = installed.find(n);
        if (!p) {
            if (warn) warn_message("Parameter '%s' does not exist", n.c_str());
            return -1;
        }
        if (!p->isText) {
            if (warn) warn_message("Parameter '%s' is not a text", n.c_str());
            return -1;
        }
        const std::string* v = textValue(p);
        if (!v) {  // a text parameter without values (set by a program) counts as missing
            if (warn) warn_message("Parameter '%s' does not exist", n.c_str());
            return -1;
        }
        value = *v;
    }
    // With no buffer, the call only reports whether the text exists.
    if (!buf || cap == 0) return 0;
    std::size_t len = value.size();
    // For example, cap 4 and "abcdef" copy "abc" plus NUL. The warning is given even by
    // getstrnwarn.
    if (len + 1 > cap) {
        len = cap - 1;
        warn_message("Text of parameter '%s' cut to %zu characters", n.c_str(), len);
    }
    std::memcpy(buf, value.data(), len);
    buf[len] = '\0';
    return 0;
}

}  // namespace

double getval(const char* name) { return readReal(name, true); }
double getvalnwarn(const char* name) { return readReal(name, false); }
int getstr(const char* name, char* buf, std::size_t cap) { return readText(name, buf, cap, true); }
int getstrnwarn(const char* name, char* buf, std::size_t cap) { return readText(name, buf, cap, false); }

// Copies the whole list rather than the current element's value, up to the room in buf, and always
// returns the full count, so a smaller return never means truncation. A derived value counts as
// one.
int S_getarray(const char* name, double* buf, int sizeBytes)
{
    const std::string n = name ? name : "";
    const Parameter* p = installed.find(n);
    double derived = 0;
    if (!p && derivedReal(n, derived)) {
        if (buf && sizeBytes >= static_cast<int>(sizeof(double))) buf[0] = derived;
        return 1;
    }
    if (!p || p->isText) return 0;
    // For example, 20 bytes hold 2 doubles; the leftover 4 bytes are ignored.
    const std::size_t room = buf && sizeBytes > 0 ? static_cast<std::size_t>(sizeBytes) / sizeof(double) : 0;
    for (std::size_t k = 0; k < room && k < p->reals.size(); ++k) buf[k] = p->reals[k];
    return static_cast<int>(p->reals.size());
}

// Returns 0 and the found value, or -1 with def written, so callers may test either. The first
// argument is unused.
int getRealSetDefault(int, const char* name, double* address, double def)
{
    const std::string n = name ? name : "";
    double value = 0;
    const Parameter* p = installed.find(n);
    bool found = derivedReal(n, value);
    if (!found && p && !p->isText) {
        if (const double* v = realValue(p)) {
            value = *v;
            found = true;
        }
    }
    if (address) *address = found ? value : def;
    return found ? 0 : -1;
}

// Splits the current element's "option" text at commas, trims blanks, and compares each word
// exactly. With option "a, bc", "bc" gives 1 but "b" gives 0.
int option_check(const char* name)
{
    if (!name || !*name) return 0;
    const std::string* options = textValue(installed.find("option"));
    if (!options) return 0;
    std::size_t start = 0;
    // After the last word, start becomes size+1 and the loop ends. A trailing comma yields an
    // empty word that matches nothing.
    while (start <= options->size()) {
        std::size_t end = options->find(',', start);
        if (end == std::string::npos) end = options->size();
        std::string word = options->substr(start, end - start);
        const auto b = word.find_first_not_of(" \t");
        const auto e = word.find_last_not_of(" \t");
        if (b != std::string::npos && word.substr(b, e - b + 1) == name) return 1;
        start = end + 1;
    }
    return 0;
}

// Returns -1 only for a name neither in the set nor derived. basicType is 2 for text and 1 for
// numbers, and a derived value has size 1.
int P_getVarInfo(int, const char* name, VarInfo* info)
{
    const std::string n = name ? name : "";
    const Parameter* p = installed.find(n);
    double derived = 0;
    if (!p && !derivedReal(n, derived)) return -1;
    if (!info) return 0;
    info->active = 1;
    info->basicType = p && p->isText ? 2 : 1;
    info->size = static_cast<std::int16_t>(p ? p->count() : 1);
    info->subtype = 0;
    return 0;
}

// Unknown names give 0 rather than an error.
int P_getVarInfoCount(const char* name)
{
    VarInfo info{0, 0, 0, 0};
    if (P_getVarInfo(1, name, &info) != 0) return 0;
    return info.size;
}

// ---- figures ----

double nuc_gamma()
{
    // "nucgamma" wins, then the current element's "tn" from the table, then the proton.
    if (const double* v = realValue(installed.find("nucgamma"))) return *v;
    if (const std::string* tn = textValue(installed.find("tn")))
        if (const Nucleus* n = findNucleus(*tn)) return n->gamma;
    return protonGamma;
}

// Values missing from "gradenergy" stay 0; values beyond three are ignored.
void getgradpowerintegral(double energy[3])
{
    if (!energy) return;
    energy[0] = energy[1] = energy[2] = 0;
    if (const Parameter* p = installed.find("gradenergy"); p && !p->isText)
        for (std::size_t k = 0; k < 3 && k < p->reals.size(); ++k) energy[k] = p->reals[k];
}

namespace {
// The directory that toolDirectory returns; it is empty until setToolDirectory is called and again
// after resetHost.
std::string tools;
}

const std::string& toolDirectory() { return tools; }
void setToolDirectory(std::string dir) { tools = std::move(dir); }

// ---- reset ----

void resetHost()
{
    // Returns every global, table default and piece of state to its process-start value, then
    // clears the log and the statements.
    installed = ParameterSet();
    element = 0;
    haveDirectories = false;
    directoryUser.clear();
    directorySystem.clear();
    for (const auto& g : realGlobals) *g.address = 0;
    // OBSch returns to 1 here, not 0, through its default.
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
}

}  // namespace host
