#include "rf/synth.h"

#include <cmath>
#include <span>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "engine/primitive.h"
#include "host/host.h"
#include "rf/generators.h"
#include "rf/source.h"

namespace orv {

namespace {

// Host parameter names are identifiers; anything else could break the macro line it is put in.
bool identifier(const std::string& name)
{
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The lobe count of a settings value, clamped first: a huge value would not convert to an integer.
std::int32_t lobesSetting(double value)
{
    double lobes = orvRoundPositive(value);
    if (lobes > kRfMaxLobes) lobes = kRfMaxLobes;
    return static_cast<std::int32_t>(lobes);
}

// The one list of the generators: genRf dispatches through it, and the tests walk it.
constexpr RfGenerator kGenerators[] = {
    {"HS-AFP", RF_HS_AFP, hsafpRf},    {"HS", RF_HS, hsRf},
    {"HT-AHP", RF_HT_AHP, htahpRf},    {"mao", RF_MAO, maoRf},
    {"ORVgauss", RF_GAUSS, gaussRf},   {"ORVsinc", RF_SINC, sincRf},
    {"HT-BIR4", RF_HT_BIR4, htbir4Rf},
};

}  // namespace

std::span<const RfGenerator> rfGenerators()
{
    return kGenerators;
}

void genRf(RfPulse& rf)
{
    rf.generatorType = RF_FROM_FILE;
    // Each test sees the name as it then is: a generator renames the pulse, so one runs at most.
    for (const RfGenerator& g : kGenerators)
        if (rf.pulseName == g.name) g.generate(rf);
}

int setshapeRf(RfPulse& rf)
{
    std::string name = rf.pulseName + "_" + rf.stem;
    // The name becomes "<name>.RF" in the user's shape library. Refused, the pulse's messages
    // say its shape cannot be found: the warning names the stem and the rule first.
    const std::string what = "RF stem " + host::quoted(rf.stem) + ": the shape name";
    if (warnUnusableName(what.c_str(), name, name.size() + 3) || !safeName(name))
        ORV_FAIL(rf, Err::RfShapeMissing, rf.error);
    rf.shapeFile = std::move(name);
    return 0;
}

int getparsRf(RfPulse& rf)
{
    for (double& p : rf.pars) p = 0;
    const std::string name = rf.stem + "pars";
    if (name.size() > kMaxTextLength) {
        rf.numPars = 0;
        ORV_FAIL(rf, Err::InvalidInput, rf.error);
    }
    double values[20] = {};
    int n = host::S_getarray(name.c_str(), values, static_cast<int>(sizeof values));
    // The host reports how many values the array has; only 20 fit.
    if (n < 0) n = 0;
    if (n > 20) n = 20;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) {
            rf.numPars = 0;
            host::warn_message("Warning: value %d of parameter '%s' is not a finite number\n",
                               i + 1, name.c_str());
            ORV_FAIL(rf, Err::InvalidInput, rf.error);
        }
    }
    for (int i = 0; i < 20; ++i) rf.pars[i] = values[i];
    rf.numPars = n;
    // The settings in array order, as far as the array delivers them.
    rf.resolution = rf.pars[0];
    if (n > 1) rf.bandwidth = rf.pars[1];
    if (n > 2) rf.lobes = lobesSetting(rf.pars[2]);
    if (n > 3) rf.cutoff = rf.pars[3];
    if (n > 4) rf.hsMu = rf.pars[4];
    if (n > 5) rf.hsBeta = rf.pars[5];
    return 0;
}

int putparsRf(RfPulse& rf)
{
    const std::string name = rf.stem + "pars";
    const double res = rf.resolution * 1e6;
    const bool finite = std::isfinite(res) && std::isfinite(rf.bandwidth) &&
                        std::isfinite(rf.cutoff) && std::isfinite(rf.hsMu) &&
                        std::isfinite(rf.hsBeta);
    if (!finite || !identifier(name) || name.size() > kMaxTextLength)
        ORV_FAIL(rf, Err::InvalidInput, rf.error);
    host::putCmd("%s[1] = %f\n", name.c_str(), res);
    host::putCmd("%s[2] = %f\n", name.c_str(), rf.bandwidth);
    host::putCmd("%s[3] = %d\n", name.c_str(), static_cast<int>(rf.lobes));
    host::putCmd("%s[4] = %f\n", name.c_str(), rf.cutoff);
    host::putCmd("%s[5] = %f\n", name.c_str(), rf.hsMu);
    host::putCmd("%s[6] = %f\n", name.c_str(), rf.hsBeta);
    return 0;
}

namespace {

// Spacing on the 0.2 µs grid, at least 0.4 µs (r in µs).
double roundSpacing(double resolutionUs)
{
    double r = 0.2 * orvRoundPositive(resolutionUs / 0.2);
    if (r < 0.4) r = 0.4;
    return r;
}

// The rounding of roundparsRf (group 1) and roundpars4Rf (group 4): the sample count a whole
// number of groups. Returns the code for the caller to report, the record untouched then.
Err roundToGroups(RfPulse& rf, std::int32_t minPoints, int group)
{
    const double r = roundSpacing(rf.resolution);
    const double duration = rf.rfDuration;
    const double groups = orvRoundPositive(duration * 1e6 / (group * r));
    if (!(duration > 0) || !std::isfinite(duration) || !std::isfinite(r) || groups < 1)
        return Err::InvalidRfDuration;
    const double n = group * groups;
    if (n < minPoints || n > kRfMaxPoints) return Err::InvalidPointCount;
    rf.numPoints = static_cast<std::int32_t>(n);
    rf.rfDuration = n * r * 1e-6;
    rf.resolution = r * 1e-6;
    return Err::None;
}

}  // namespace

int roundparsRf(RfPulse& rf, std::int32_t minPoints)
{
    if (const Err failed = roundToGroups(rf, minPoints, 1); failed != Err::None)
        ORV_FAIL(rf, failed, rf.error);
    return 0;
}

int roundpars4Rf(RfPulse& rf, std::int32_t minPoints)
{
    if (const Err failed = roundToGroups(rf, minPoints, 4); failed != Err::None)
        ORV_FAIL(rf, failed, rf.error);
    return 0;
}

void allocateRfSamples(RfPulse& rf, bool withFrequency)
{
    const std::size_t n = rf.numPoints > 0 ? static_cast<std::size_t>(rf.numPoints) : 0;
    rf.amplitude.assign(n, 0.0);
    rf.phase.assign(n, 0.0);
    if (withFrequency)
        rf.frequency.assign(n, 0.0);
    else
        rf.frequency.clear();
}

void releaseRfSamples(RfPulse& rf)
{
    std::vector<double>().swap(rf.amplitude);
    std::vector<double>().swap(rf.phase);
    std::vector<double>().swap(rf.frequency);
}

namespace {
std::size_t sampleCount(const RfPulse& rf)
{
    if (rf.numPoints <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(rf.numPoints);
    return n < rf.amplitude.size() ? n : rf.amplitude.size();
}
}  // namespace

int scaleampRf(RfPulse& rf)
{
    const std::size_t n = sampleCount(rf);
    if (n == 0) return 0;
    double largest = 0;
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
        finite = finite && std::isfinite(rf.amplitude[i]);
        largest = std::fmax(largest, std::fabs(rf.amplitude[i]));
    }
    const double factor = 1023.0 / largest;
    if (!finite || !(largest > 0) || !std::isfinite(factor))
        ORV_FAIL(rf, Err::DacOverflow, rf.error);
    for (std::size_t i = 0; i < n; ++i) rf.amplitude[i] *= factor;
    return 0;
}

int rmcutoffRf(RfPulse& rf)
{
    const std::size_t n = sampleCount(rf);
    if (n < 2) ORV_FAIL(rf, Err::InvalidPointCount, rf.error);
    double mx = std::fabs(rf.amplitude[0]);
    double mn = mx;
    bool finite = std::isfinite(mx);
    for (std::size_t i = 1; i < n; ++i) {
        const double m = std::fabs(rf.amplitude[i]);
        finite = finite && std::isfinite(m);
        mx = std::fmax(mx, m);
        mn = std::fmin(mn, m);
    }
    const double span = mx - mn;
    if (!finite || !(span > 0) || !std::isfinite(span)) ORV_FAIL(rf, Err::DacOverflow, rf.error);
    for (std::size_t i = 0; i < n; ++i) rf.amplitude[i] = (rf.amplitude[i] - mn) / span;
    return 0;
}

int calcintRf(RfPulse& rf)
{
    const std::size_t n = sampleCount(rf);
    if (n == 0) {
        rf.header.integral = 0;
        return 0;
    }
    if (!(rf.rfDuration > 0) || !std::isfinite(rf.rfDuration))
        ORV_FAIL(rf, Err::InvalidRfDuration, rf.error);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += rf.amplitude[i];
    rf.header.integral = sum * rf.resolution / rf.rfDuration;
    return 0;
}

void absampRf(RfPulse& rf)
{
    std::size_t n = sampleCount(rf);
    if (n > rf.phase.size()) n = rf.phase.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (rf.amplitude[i] < 0) {
            rf.amplitude[i] = -rf.amplitude[i];
            rf.phase[i] += 180;
        }
    }
}

}  // namespace orv
