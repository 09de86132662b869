// The getters by name: they read the installed set for the current element (never the globals a
// run has changed), with the host's own answers for "ix", "arraydim" and the directories.
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/internal.h"

namespace host {

using detail::currentElement;
using detail::realValue;
using detail::textValue;

namespace {

struct Nucleus {
    const char* name;
    double gamma;  // Hz/G
};
// Gyromagnetic ratios gamma/2pi of the nuclei an imaging host observes.
const Nucleus nuclei[] = {
    {"H1", 4257.7478}, {"H2", 653.59},   {"He3", -3243.6}, {"C13", 1070.84},
    {"F19", 4007.8},   {"Na23", 1126.2}, {"P31", 1723.5},  {"Xe129", -1177.6},
};
constexpr double protonGamma = 4257.7478;

// The parameters the host answers itself.
bool derivedReal(const std::string& name, double& value)
{
    const ParameterSet& installed = parameterSet();
    if (name == "ix" && !installed.find("ix")) {
        value = currentElement();
        return true;
    }
    if (name == "arraydim" && !installed.find("arraydim")) {
        value = detail::hostArraydim();
        return true;
    }
    return false;
}

bool derivedText(const std::string& name, std::string& value)
{
    // The runner's directories win over a set's own "userdir" and "systemdir".
    if (const std::string* dir = detail::runnerDirectory(name)) {
        value = *dir;
        return true;
    }
    if (parameterSet().find(name)) return false;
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

// Every name a getter was asked for, so that a sweep can cover each parameter the program reads
// (hashed: every read of an element notes its name).
std::unordered_set<std::string>& asked()
{
    static std::unordered_set<std::string> names;
    return names;
}
const char* noted(const std::string& name)
{
    return asked().insert(name).first->c_str();
}

double readReal(const char* name, bool warn)
{
    const std::string n = name ? name : "";
    noted(n);
    double value = 0;
    if (derivedReal(n, value)) return value;
    const Parameter* p = parameterSet().find(n);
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

// The text value of a parameter; false (with a warning when asked) when there is none.
bool textOf(const std::string& n, bool warn, std::string& value)
{
    noted(n);
    if (derivedText(n, value)) return true;
    const Parameter* p = parameterSet().find(n);
    if (!p) {
        if (warn) warn_message("Parameter '%s' does not exist", n.c_str());
        return false;
    }
    if (!p->isText) {
        if (warn) warn_message("Parameter '%s' is not a text", n.c_str());
        return false;
    }
    const std::string* v = textValue(p);
    if (!v) {  // a text parameter without values (set by a program) counts as missing
        if (warn) warn_message("Parameter '%s' does not exist", n.c_str());
        return false;
    }
    value = *v;
    return true;
}

int readText(const char* name, char* buf, std::size_t cap, bool warn)
{
    const std::string n = name ? name : "";
    if (buf && cap > 0) buf[0] = '\0';
    std::string value;
    if (!textOf(n, warn, value)) return -1;
    if (!buf || cap == 0) return 0;
    std::size_t len = value.size();
    if (len + 1 > cap) {
        len = cap - 1;
        warn_message("Text of parameter '%s' cut to %zu characters", n.c_str(), len);
    }
    std::memcpy(buf, value.data(), len);
    buf[len] = '\0';
    return 0;
}

}  // namespace

std::set<std::string> askedParameterNames()
{
    return {asked().begin(), asked().end()};
}
void detail::forgetAskedNames()
{
    asked().clear();
}

std::vector<std::string> unreadParameters(const std::vector<std::string>& readable)
{
    std::unordered_set<std::string> known(readable.begin(), readable.end());
    for (std::string& name : hostParameterNames()) known.insert(std::move(name));
    std::vector<std::string> unread;
    for (const Parameter& p : parameterSet().parameters())
        if (!asked().count(p.name) && !known.count(p.name)) unread.push_back(p.name);
    return unread;
}

const double* detail::nucleusGamma(const std::string& name)
{
    for (const auto& n : nuclei)
        if (name == n.name) return &n.gamma;
    return nullptr;
}

double getval(const char* name)
{
    return readReal(name, true);
}
double getvalnwarn(const char* name)
{
    return readReal(name, false);
}
int getstr(const char* name, char* buf, std::size_t cap)
{
    return readText(name, buf, cap, true);
}
int getstrnwarn(const char* name, char* buf, std::size_t cap)
{
    return readText(name, buf, cap, false);
}

int S_getarray(const char* name, double* buf, int sizeBytes)
{
    const std::string n = name ? name : "";
    noted(n);
    const Parameter* p = parameterSet().find(n);
    double derived = 0;
    if (!p && derivedReal(n, derived)) {
        if (buf && sizeBytes >= static_cast<int>(sizeof(double))) buf[0] = derived;
        return 1;
    }
    if (!p || p->isText) return 0;
    const std::size_t room =
        buf && sizeBytes > 0 ? static_cast<std::size_t>(sizeBytes) / sizeof(double) : 0;
    for (std::size_t k = 0; k < room && k < p->reals.size(); ++k) buf[k] = p->reals[k];
    return static_cast<int>(p->reals.size());
}

int getRealSetDefault(int, const char* name, double* address, double def)
{
    const std::string n = name ? name : "";
    noted(n);
    double value = 0;
    const Parameter* p = parameterSet().find(n);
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

int option_check(const char* name)
{
    if (!name || !*name) return 0;
    const std::string* options = textValue(parameterSet().find(noted("option")));
    if (!options) return 0;
    std::size_t start = 0;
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

// Not noted as a read: what a parameter is (how many values it has, as the library's array
// expansion asks of every name "array" lists) is not what it holds, so a name only arrayed is
// still named as read by no part of the program.
int P_getVarInfo(int, const char* name, VarInfo* info)
{
    const std::string n = name ? name : "";
    const Parameter* p = parameterSet().find(n);
    double derived = 0;
    if (!p && !derivedReal(n, derived)) return -1;
    if (!info) return 0;
    info->active = 1;
    info->basicType = p && p->isText ? 2 : 1;
    info->size = static_cast<std::int16_t>(p ? p->count() : 1);
    info->subtype = 0;
    return 0;
}

int P_getVarInfoCount(const char* name)
{
    VarInfo info{0, 0, 0, 0};
    if (P_getVarInfo(1, name, &info) != 0) return 0;
    return info.size;
}

// ---- figures ----

double nuc_gamma()
{
    if (const double* v = realValue(parameterSet().find(noted("nucgamma")))) return *v;
    if (const std::string* tn = textValue(parameterSet().find(noted("tn"))))
        if (const double* gamma = detail::nucleusGamma(*tn)) return *gamma;
    return protonGamma;
}

void getgradpowerintegral(double energy[3])
{
    if (!energy) return;
    energy[0] = energy[1] = energy[2] = 0;
    if (const Parameter* p = parameterSet().find(noted("gradenergy")); p && !p->isText)
        for (std::size_t k = 0; k < 3 && k < p->reals.size(); ++k) energy[k] = p->reals[k];
}

}  // namespace host
