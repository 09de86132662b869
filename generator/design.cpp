#include "generator/design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "host/host.h"
#include "rf/power.h"
#include "rf/writerf.h"

namespace rudo {

namespace {

using orv::appendf;
using orv::asGiven;
using orv::sformat;

constexpr double kFullAmplitude = 1023;

[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error(why);
}

// Outside input (a name, a path, a template's text) as a message quotes it: escaped, whole.
std::string shown(const std::string& text)
{
    return host::printable(text);
}

std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") + 1 - b);
}

double positiveValue(const std::string& where, const std::string& key, const std::string& text)
{
    double v = 0;
    if (!parseNumber(text, v))
        fail(where + ": " + key + " '" + shown(text) + "' is not a finite number");
    if (!(v > 0)) fail(where + ": " + key + " " + shown(text) + " is not above 0");
    return v;
}

// One "key = value (comment)" line of a template.
void templateLine(const std::string& where, const std::string& line, Template& t,
                  std::vector<std::string>& seen)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) fail(where + ": not a 'key = value' line");
    const std::string key = trimmed(line.substr(0, eq));
    const std::string rest = trimmed(line.substr(eq + 1));
    const std::string value = rest.substr(0, rest.find_first_of(" \t"));
    if (key.empty() || value.empty()) fail(where + ": not a 'key = value' line");
    for (const std::string& k : seen)
        if (k == key) fail(where + ": " + shown(key) + " is given twice");
    seen.push_back(key);
    if (key == "shape") {
        if (value != "wurst") fail(where + ": shape '" + shown(value) + "': only wurst is made");
        t.shape = value;
    } else if (key == "sweep") {
        if (value != "linear") fail(where + ": sweep '" + shown(value) + "': only linear is made");
        t.sweep = value;
    } else if (key == "wurst") {
        t.exponent = positiveValue(where, key, value);
    } else if (key == "pwbw") {
        t.pwbw = positiveValue(where, key, value);
    } else if (key == "adiab") {
        t.adiabaticity = positiveValue(where, key, value);
    } else {
        fail(where + ": unknown key '" + shown(key) + "'");
    }
}

// The chirp as designed: one amplitude (0..1023) and phase (degrees) per sample.
struct Chirp {
    long steps = 0;
    double width = 0;      // s, as the host plays it
    double bandwidth = 0;  // Hz, swept over the played width
    double peakB1 = 0;     // Hz
    double level = 0;      // dB, before the split into coarse and fine
    double coarse = 0, fine = 0;
    double integral = 0;  // relative to a hard pulse of the same peak
    std::vector<double> amplitude, phase;
};

// Number of samples and the width the host plays them in (each sample a whole number of ticks,
// at least one: host/README.md, gen_shapelistpw), so the sweep is designed for the played time.
void timing(const Request& r, Chirp& c)
{
    const std::string length = asGiven(r.length), step = asGiven(r.step);
    if (!(r.length > 0)) fail(sformat("pulse length %s s is not above 0", length.c_str()));
    if (!(r.step > 0)) fail(sformat("step %s us is not above 0", step.c_str()));
    if (!(r.referenceLength > 0))
        fail(sformat("reference length %s us is not above 0", asGiven(r.referenceLength).c_str()));
    const double samples = std::round(r.length / (r.step * 1e-6));
    if (!(samples >= host::minChirpSteps))
        fail(sformat("pulse length %s s holds fewer than %ld steps of %s us", length.c_str(),
                     host::minChirpSteps, step.c_str()));
    if (samples > host::maxChirpSteps)
        fail(sformat("pulse length %s s needs more than %ld steps of %s us", length.c_str(),
                     host::maxChirpSteps, step.c_str()));
    c.steps = static_cast<long>(samples);
    c.width = host::playedWidth(r.length, samples);
}

// Peak B1 from the adiabaticity factor Q = ω1² / (dω/dt) at the centre, and its power against the
// reference hard pulse (B1ref = 1 / (4 l)), split as the library splits a calibrated power.
void power(const Request& r, const Template& t, Chirp& c)
{
    c.peakB1 = std::sqrt(t.adiabaticity * c.bandwidth / (2 * std::numbers::pi * c.width));
    const double reference = 1 / (4 * r.referenceLength * 1e-6);
    c.level = r.power + 20 * std::log10(c.peakB1 / reference);
    if (!std::isfinite(c.level))
        fail(sformat("the shape's power is not a finite number (reference power %g dB)", r.power));
    // Split as the library splits a calibrated power, without its limits: a level above what
    // the library accepts is written as it is, and the sequence refuses it by its power check.
    const orv::PowerSplit split = orv::splitPower(c.level);
    c.coarse = split.coarse;
    c.fine = split.fine;
}

Chirp design(const Request& r, const Template& t)
{
    Chirp c;
    timing(r, c);
    c.bandwidth = t.pwbw / r.length;
    const double dt = c.width / static_cast<double>(c.steps);
    // Each step's phase advance at the band's edge stays below half a turn.
    if (!(c.bandwidth * dt < 1))
        fail(sformat("a band of %g Hz cannot be swept in steps of %g us", c.bandwidth, r.step));
    power(r, t, c);
    double sum = 0;
    for (long i = 0; i < c.steps; ++i) {
        const double time = (static_cast<double>(i) + 0.5) * dt;
        const double a =
            1 - std::pow(std::fabs(std::cos(std::numbers::pi * time / c.width)), t.exponent);
        // Frequency -BW/2 .. +BW/2 over the pulse; the phase is its integral from the start.
        const double turns = c.bandwidth * time * (time / c.width - 1) / 2;
        double degrees = std::fmod(360 * turns, 360.0);
        if (degrees < 0) degrees += 360;
        c.amplitude.push_back(kFullAmplitude * a);
        c.phase.push_back(degrees);
        sum += a;
    }
    c.integral = sum / static_cast<double>(c.steps);
    return c;
}

// A sample line as " %11.1f %11.1f %11.1f\n" prints it.
constexpr std::string_view kSampleLine = "       358.1         0.0         1.0\n";

std::string shapeFile(const Request& r, const Template& t, const Chirp& c, const std::string& stem)
{
    const char* rule = "# ***************************************************\n";
    std::string out = rule;
    out += orv::commentedLines(orv::rfKeywordLines({.version = "1.0",
                                                    .type = "inversion",
                                                    .modulation = "adiabatic",
                                                    .exciteWidth = t.pwbw,
                                                    .invertWidth = t.pwbw,
                                                    .integral = c.integral,
                                                    .rfFraction = 0.5,
                                                    .steps = c.steps}));
    out += rule;
    appendf(out, "# %s: WURST-%g adiabatic inversion, linear sweep (Rudo)\n", r.output.c_str(),
            t.exponent);
    appendf(out, "#   template %s, length %.6f s, step %g us\n", r.templateName.c_str(), r.length,
            r.step);
    appendf(out, "#   pwbw %g, swept band %.3f Hz, adiabaticity %g, peak B1 %.3f Hz\n", t.pwbw,
            c.bandwidth, t.adiabaticity, c.peakB1);
    appendf(out, "#   reference: 90 degrees in %g us at %.6f dB; shape at %.6f dB\n",
            r.referenceLength, r.power, c.level);
    out += rule;
    out += host::generatedShapeRecord(stem, c.width, c.coarse, c.fine, c.steps);
    out += rule;
    out.reserve(out.size() + static_cast<std::size_t>(c.steps) * kSampleLine.size());
    for (long i = 0; i < c.steps; ++i) {
        const auto k = static_cast<std::size_t>(i);
        orv::appendRfSample(out, c.phase[k], c.amplitude[k]);
    }
    return out;
}

// The shape's name without ".RF": a single word that is a file name.
std::string outputStem(const std::string& output)
{
    const std::string suffix = ".RF";
    const bool named = output.size() > suffix.size() &&
                       output.compare(output.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!named) fail("output name '" + shown(output) + "' does not end in .RF");
    const std::string stem = output.substr(0, output.size() - suffix.size());
    // The record holds the name as one word that getRsh reads back whole, which the name rule
    // keeps (no blank, no control byte). The whole name too: "x..RF" holds "..", which the host's
    // readers refuse as a file name.
    if (!orv::safeName(stem) || !orv::safeName(output))
        fail("output name '" + shown(output) + "' is not a plain file name");
    return stem;
}

}  // namespace

bool parseNumber(const std::string& text, double& value)
{
    return host::readNumber(text, value) == host::NumberRead::Ok;
}

Template readTemplate(const std::string& path)
{
    const host::Input opened = host::openInput(path, host::InputKind::Template);
    switch (opened.refusal) {
    case host::Refusal::None: break;
    case host::Refusal::Directory:
    case host::Refusal::NotRegular: fail("the template " + shown(path) + " is not a file");
    case host::Refusal::TooLarge: fail("the template " + shown(path) + " " + opened.why);
    default: fail("cannot read the template " + shown(path) + ": " + std::strerror(opened.error));
    }
    std::FILE* in = opened.file.get();
    Template t;
    std::vector<std::string> seen;
    std::string line;
    for (int number = 1;; ++number) {
        line.clear();
        int c = 0;
        while ((c = std::getc(in)) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF && line.empty()) break;
        const std::string text = trimmed(line);
        if (!text.empty() && text[0] != '#')
            templateLine(sformat("template %s, line %d", shown(path).c_str(), number), text, t,
                         seen);
        if (c == EOF) break;
    }
    if (std::ferror(in)) fail("cannot read the template " + shown(path));
    if (!(t.pwbw > 0)) fail("the template " + shown(path) + " has no pwbw key");
    return t;
}

Generated generate(const Request& request, const std::string& userdir)
{
    const std::string stem = outputStem(request.output);
    if (!orv::safeName(request.templateName))
        fail("template name '" + shown(request.templateName) + "' is not a plain file name");
    const Template t = readTemplate(userdir + "/wavelib/decoupling/" + request.templateName);
    const Chirp chirp = design(request, t);
    const std::string path = userdir + "/shapelib/" + request.output;
    if (path.size() > orv::kMaxTextLength)
        fail(sformat("the shape's path is longer than %zu characters: %s", orv::kMaxTextLength,
                     shown(path).c_str()));
    orv::ReplacingFile file(path);
    if (!file.isOpen()) fail("cannot write " + shown(path) + ": " + file.why());
    if (!file.write(shapeFile(request, t, chirp, stem)) || !file.commit())
        fail("cannot write " + shown(path) + ": " + file.why());
    Generated g;
    g.name = stem;
    g.steps = chirp.steps;
    g.width = chirp.width;
    g.coarse = chirp.coarse;
    g.fine = chirp.fine;
    g.pwbw = t.pwbw;
    return g;
}

}  // namespace rudo
