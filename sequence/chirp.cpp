// The chirp refocusing pulses' shape: the template rewritten for this run, the hard reference
// pulse calibrated, the host's shape generator run and the generated shape read back and checked.
#include "sequence/chirp.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/params.h"
#include "base/text.h"
#include "modules/globals.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

namespace {

constexpr const char* kPattern = "pwbw \t= 92";
constexpr double kMaxChirpPower = 50;  // dB

// The host formats paths and the command into 256-character buffers: a text that would not fit
// ends the run rather than being cut (a cut path opens another file).
void requireFits(const std::string& text, const char* what)
{
    if (text.size() > kMaxTextLength)
        refuse("%s is longer than %zu characters: %s", what, kMaxTextLength,
               host::printable(text).c_str());
}

void requireFinite(double value, const char* what)
{
    if (!std::isfinite(value)) refuse("%s is not a finite number (%f)", what, value);
}

std::string templatePath(const char* file)
{
    std::string path = userPath(sformat("wavelib/decoupling/%s", file));
    requireFits(path, "Chirp template path");
    return path;
}

// A path as a message quotes it (the user directory comes from outside).
std::string shown(const std::string& path)
{
    return host::printable(path);
}

// One piece of the template as a 256-character line buffer takes it: up to and including the
// next newline, at most 255 characters. False at the end of the file.
bool readPiece(std::FILE* in, std::string& piece)
{
    piece.clear();
    int c = 0;
    while (piece.size() < kMaxTextLength && (c = getc_unlocked(in)) != EOF) {
        piece += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !piece.empty();
}

}  // namespace

void checkChirpPaths()
{
    templatePath(kChirpTemplate);
    templatePath(kChirpTemplateCopy);
    requireFits(userPath(sformat("shapelib/%s.RF", kChirpShapeName)), "Chirp shape path");
}

void rewriteChirpTemplate(double Rvalue)
{
    const std::string from = templatePath(kChirpTemplate);
    const std::string to = templatePath(kChirpTemplateCopy);
    requireFinite(Rvalue, "Chirp template: Rvalue");
    const std::string line =
        sformat("pwbw \t= %f\t(pulsewidth to bandwidth product)\n", kPwbwFactor * Rvalue);
    requireFits(line, "Chirp template: the time-bandwidth line");

    // Through the host's opener: a FIFO or a device planted as the template is refused at once,
    // never waited on or copied without end.
    host::Input opened = host::openInput(from, host::InputKind::Template);
    const FilePtr in = std::move(opened.file);
    if (!in) refuse("Chirp template %s %s", shown(from).c_str(), opened.why.c_str());
    std::string text, piece;
    while (readPiece(in.get(), piece))
        text += piece.find(kPattern) != std::string::npos ? line : piece;
    if (std::ferror(in.get()))
        refuse("Chirp template %s cannot be read (read error)", shown(from).c_str());
    // The copy of a later array element of the same length is in place already: no temporary
    // file for it.
    if (holdsText(to, text)) return;
    ReplacingFile out(to);
    if (!out.isOpen())
        refuse("Chirp template copy %s cannot be written (%s)", shown(to).c_str(),
               out.why().c_str());
    if (!out.write(text) || !out.commit())
        refuse("Chirp template copy %s cannot be written (%s)", shown(to).c_str(),
               out.why().c_str());
}

double chirpReferencePower(const RfPulse& reference)
{
    if (!(reference.powerFine > 0))
        refuse(
            "Chirp reference pulse: fine power %f is not above 0, so the generator has no power to "
            "refer to (is the power calibration off? rfcoil '%s')",
            reference.powerFine, host::printable(rfcoil).c_str());
    const double power =
        20 * std::log(reference.powerFine / 4095) / std::numbers::ln10 + reference.powerCoarse;
    requireFinite(power, "Chirp reference power");
    return power;
}

ChirpCommand chirpCommand(double Tp, double referencePower, double referenceLength)
{
    requireFinite(Tp, "Chirp length Tp");
    requireFinite(referencePower, "Chirp reference power");
    requireFinite(referenceLength, "Chirp reference length");
    ChirpCommand c;
    c.text = sformat("Rudo jHAXOchirp180.RF -w \"WURST180tmp %f \" -s 4.0 -p %f -l %f -header i -0",
                     Tp, referencePower, referenceLength);
    requireFits(c.text, "Chirp generator command");
    // The same values as the text, one argument each, as the shell would split the text.
    c.args = {"Rudo",    "jHAXOchirp180.RF",
              "-w",      sformat("WURST180tmp %f ", Tp),
              "-s",      "4.0",
              "-p",      sformat("%f", referencePower),
              "-l",      sformat("%f", referenceLength),
              "-header", "i",
              "-0"};
    return c;
}

host::GeneratedShape runChirpGenerator(const ChirpCommand& command)
{
    // A generator that fails must not leave the previous run's chirp to be played.
    const std::string previous = userPath(sformat("shapelib/%s.RF", kChirpShapeName));
    requireFits(previous, "Chirp shape path");
    if (std::remove(previous.c_str()) != 0 && errno != ENOENT)
        refuse("Chirp shape %s: the previous shape cannot be removed (%s)", shown(previous).c_str(),
               std::strerror(errno));
    // The tool's output is relayed as it is: the generator escapes what it quotes, and the host
    // adds only its own words (host/README.md).
    std::string output;
    const int status = host::runTool(command.text.c_str(), command.args, output);
    if (status < 0)
        refuse("Chirp generator %s could not be run: %s", command.args[0].c_str(), output.c_str());
    if (status != 0)
        refuse("Chirp generator %s failed (exit status %d): %s", command.args[0].c_str(), status,
               output.c_str());
    host::GeneratedShape shape = host::getRsh(kChirpShapeName);
    if (shape.status != 0)
        refuse("Chirp shape %s: the generator left no usable record in %s%s%s", kChirpShapeName,
               shown(previous).c_str(), output.empty() ? "" : ": ", output.c_str());
    return shape;
}

void checkChirpShape(const host::GeneratedShape& shape, double Tp)
{
    if (!std::memchr(shape.name, '\0', sizeof shape.name))
        refuse("Chirp shape: the record's name is not terminated within %zu characters",
               sizeof shape.name);
    const std::string name = host::printable(shape.name);
    if (!std::isfinite(shape.pwr))
        refuse("Chirp shape %s: its power pwr is not a finite number (%f)", name.c_str(),
               shape.pwr);
    if (!(shape.pw > 0) || !std::isfinite(shape.pw))
        refuse("Chirp shape %s: its pulse width pw %g s is not above 0", name.c_str(), shape.pw);
    // The refocusing pulses are timed with the record's width and played for Tp: the two must be
    // one width.
    const double played = host::gen_shapelistpw(shape.name, Tp, host::OBSch);
    if (shape.pw != played)
        refuse(
            "Chirp shape %s: its pulse width pw %.17g s is not the %.17g s the host plays for "
            "the chirp length Tp %.9g s",
            name.c_str(), shape.pw, played, Tp);
    if (!(shape.pwrf >= 0 && shape.pwrf <= 4095))
        refuse("Chirp shape %s: its fine power pwrf %f is outside 0 ... 4095", name.c_str(),
               shape.pwrf);
}

// The generator sets the chirp's power from the reference pulse's: 20 log10 of the chirp's peak
// B1 (the root of a band of 0.8574 Rvalue / Tp swept in Tp: as sqrt(Rvalue) / Tp) over the
// reference's (1 / (4 cpcor p3 / 2)), added to the reference's calibrated power (which rises as
// p3 shortens, by as much as the ratio falls: p3 cancels). So cpcor counts 20 dB a decade,
// Rvalue 10 dB and Tp -20 dB; with Resmod "FT", Rvalue follows belta too, and a lower belta
// still lowers the power.
void checkChirpPower(const host::GeneratedShape& shape, double Rvalue, double Tp, double cpcor,
                     const ChirpOrigin& origin)
{
    if (!(shape.pwr > kMaxChirpPower)) return;
    const std::string rvalue =
        origin.RvalueFromResmod
            ? sformat("Rvalue (%s = nv/nseg * 0.25 / belta / (1 - belta), Resmod \"FT\")",
                      asGiven(Rvalue).c_str())
            : sformat("Rvalue (%s)", asGiven(Rvalue).c_str());
    const bool lengthKnown = origin.Ta > 0 && origin.belta > 0;
    const std::string length = lengthKnown ? sformat("Tp %g s = Ta %g s * 0.25 / belta %s", Tp,
                                                     origin.Ta, asGiven(origin.belta).c_str())
                                           : sformat("Tp %g s", Tp);
    const char* lower = !lengthKnown              ? "lower cpcor or Rvalue, or lengthen the chirp"
                        : origin.RvalueFromResmod ? "lower cpcor or belta"
                                                  : "lower cpcor, Rvalue or belta";
    warnRefusal(
        "the chirp's power (%s dB) is above %g dB: on the calibration of rfcoil '%s' it rises "
        "with cpcor (%s) by 20 dB a decade and with %s by 10 dB, and falls with the chirp's "
        "length (%s) by 20 dB: %s",
        asGiven(shape.pwr).c_str(), kMaxChirpPower, host::printable(rfcoil).c_str(),
        asGiven(cpcor).c_str(), rvalue.c_str(), length.c_str(), lower);
    host::abort_message("Chirp power: %f maybe too high\n, please check", shape.pwr);
}

host::GeneratedShape generateChirp(double Rvalue, double Tp, double cpcor,
                                   const ChirpOrigin& origin)
{
    rewriteChirpTemplate(Rvalue);
    // Before the reference pulse: a p3 of 0 would otherwise surface as its fine power.
    if (!(cpcor * host::p3 > 0))
        refuse("Chirp reference length: cpcor * p3 (%s * %s s) is not above 0",
               asGiven(cpcor).c_str(), asGiven(host::p3).c_str());
    if (!(cpcor * host::p3 * 1e6 * 0.5 >= host::minReferenceLength))
        refuse("the chirp's reference length cpcor * p3 / 2 (%s * %s s / 2) is below %g us",
               asGiven(cpcor).c_str(), asGiven(host::p3).c_str(), host::minReferenceLength);
    init_rf(p3_rf, "hard", host::p3 * 0.5, 90.0, host::rof1, host::rof2);
    calc_rf(p3_rf, "", "");
    const double power = chirpReferencePower(p3_rf);
    const double length = cpcor * host::p3 * 1e6 * 0.5;
    const host::GeneratedShape shape = runChirpGenerator(chirpCommand(Tp, power, length));
    checkChirpShape(shape, Tp);
    checkChirpPower(shape, Rvalue, Tp, cpcor, origin);
    return shape;
}

}  // namespace orv
